// Test support: an X display for window tests. Uses $DISPLAY when it is set; otherwise starts
// a private Xvfb and ends it afterwards. Tests skip themselves when neither is possible.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

namespace host::test {

class XDisplay {
 public:
  XDisplay() = default;
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;
  ~XDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      if (had_display_) {
        ::setenv("DISPLAY", old_display_.c_str(), 1);
      } else {
        ::unsetenv("DISPLAY");
      }
    }
  }

  // Makes $DISPLAY name a running X server. False with `why` when none can be had.
  bool Start(std::string& why) {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) return true;
    const char* xvfb = "/usr/bin/Xvfb";
    if (::access(xvfb, X_OK) != 0) {
      why = "no X display and no Xvfb";
      return false;
    }
    int number = 90 + int(::getpid() % 100);
    while (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) ++number;
    std::string name = ":" + std::to_string(number);
    std::vector<std::string> args = {xvfb, name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 01, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 01, 0);
    int rc = posix_spawn(&pid_, xvfb, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      pid_ = -1;
      why = "Xvfb could not be started";
      return false;
    }
    // Ready once its socket is there (a few hundred milliseconds at most, normally).
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int i = 0; i < 250 && !std::filesystem::exists(socket); ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        why = "Xvfb exited at start";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!std::filesystem::exists(socket)) {
      why = "Xvfb did not come up";
      return false;
    }
    had_display_ = display != nullptr;
    if (display) old_display_ = display;
    ::setenv("DISPLAY", name.c_str(), 1);
    return true;
  }

 private:
  pid_t pid_ = -1;
  bool had_display_ = false;
  std::string old_display_;
};

}  // namespace host::test
