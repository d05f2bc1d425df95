// The ffmpeg pipe: spawn, frame pacing, and a pipe that breaks ending only the recording.
#include "host/ffmpeg_recorder.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "host/frame_fit.h"
#include "pc/clock.h"

// Streams display pictures to a child ffmpeg process as raw video at a constant rate. AddFrame
// starts the process on the first picture; for each later one it first sends the previous picture
// for all slots up to the new time, then replaces it. Close fills the slots up to the end time,
// closes the pipe and waits for ffmpeg to finish the file; only then can AddAudio work on it. The
// clock times are expected not to go backwards. A pid_ of -1 means that no process is running, and
// a failure goes through Fail, which resets the pipe, the process and the open state.
extern char** environ;

namespace host {
namespace {

// The output named so that ffmpeg takes it as a plain file whatever its characters: a name
// like "-y.mp4" is no option and "pipe:1.mp4" no protocol.
std::string OutputUrl(const std::string& path) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  return "file:" + (ec ? path : full.string());
}

// Runs ffmpeg with `args` (after its name), standard input and output closed, and gives
// whether it ended with exit code 0.
bool RunFfmpeg(std::vector<std::string> args, std::string& why) {
  // The arguments are taken by value because argv points into these strings; the vector must not
  // change once the pointers are collected.
  args.insert(args.begin(), "ffmpeg");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // An empty input keeps ffmpeg from reading the terminal's keys. Standard error is inherited, so
  // its messages still show.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number instead of setting errno.
  if (rc != 0) {
    why = std::string("cannot start ffmpeg: ") + std::strerror(rc);
    return false;
  }
  int status = 0;
  // A signal can interrupt the wait; without the retry the status would be read before it is
  // filled.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = "ffmpeg failed";
    return false;
  }
  return true;
}

}  // namespace

bool FfmpegRecorder::AddAudio(const std::string& wav_path, std::string& error) {
  std::string muxed = path_ + ".XXXXXX.mp4";
  // The 4 is the length of the ".mp4" suffix that follows the X characters. The file lies in the
  // same folder as the video, so the rename below stays within one file system.
  int fd = ::mkstemps(muxed.data(), 4);
  if (fd < 0) {
    error = path_ + ": no room to add the sound track: " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  std::string why;
  // The picture stream is copied, not encoded again; -y is needed because mkstemps has already
  // made the output file.
  bool ok = RunFfmpeg({"-hide_banner", "-loglevel", "error", "-y", "-i", OutputUrl(path_), "-i",
                       OutputUrl(wav_path), "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a",
                       "aac", "-b:a", "128k", OutputUrl(muxed)},
                      why);
  std::error_code ec;
  // The video is replaced only after a successful run, so a failing ffmpeg leaves it as it was.
  if (ok) std::filesystem::rename(muxed, path_, ec);
  if (!ok || ec) {
    std::filesystem::remove(muxed, ec);
    error = path_ + ": the sound track was not added (" + (ok ? ec.message() : why) +
            "); the video has none";
    return false;
  }
  return true;
}

// An end time of 0 adds no more slots; the pipe is still closed and the process waited for.
FfmpegRecorder::~FfmpegRecorder() {
  std::string ignored;
  Close(0, ignored);
}

bool FfmpegRecorder::Open(const std::string& path, std::string& error) {
  (void)error;
  path_ = path;
  open_ = true;
  return true;
}

// The pipe is closed before the wait: ffmpeg ends when its input ends, so the other order could
// block for good. It returns false so that callers can return its result directly.
bool FfmpegRecorder::Fail(const std::string& what, std::string& error) {
  error = path_ + ": " + what + "; the recording ended";
  if (pipe_fd_ >= 0) ::close(pipe_fd_);
  pipe_fd_ = -1;
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  open_ = false;
  return false;
}

bool FfmpegRecorder::Start(const pc::video::Frame& frame, std::string& error) {
  width_ = frame.width;
  height_ = frame.height;
  // The frames come in the recording's shape; the video needs even sizes and is shown with
  // the pixel aspect they have (square for a 4:3 recording).
  int out_w = (width_ + 1) / 2 * 2;
  // yuv420p stores colour at half resolution in both directions, so odd sizes are rounded up: 321
  // becomes (321 + 1) / 2 * 2 = 322, while 320 stays 320.
  int out_h = (height_ + 1) / 2 * 2;
  // pixel_aspect is the height of a pixel over its width, hence the inverted fraction below: 1.2
  // gives 1000/1200. Zero or less counts as square.
  const double aspect = frame.pixel_aspect > 0 ? frame.pixel_aspect : 1.0;
  // Sample aspect (width over height of a pixel) as a fraction in thousandths.
  const std::string sar = std::to_string(1000) + "/" + std::to_string(std::lround(aspect * 1000));
  std::string size = std::to_string(width_) + "x" + std::to_string(height_);
  std::string rate = std::to_string(kFramesPerSecond);
  std::string filter = "scale=" + std::to_string(out_w) + ":" + std::to_string(out_h) +
                       ":flags=neighbor,setsar=" + sar;
  std::vector<std::string> args = {
      "ffmpeg",   "-hide_banner", "-loglevel", "error",    "-y",         "-f",  "rawvideo",
      "-pix_fmt", "rgba",         "-s",        size,       "-framerate", rate,  "-i",
      "-",        "-vf",          filter,      "-pix_fmt", "yuv420p",    "-an", OutputUrl(path_)};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // ffmpeg gets the read end as its standard input. The write end is marked close-on-exec, because
  // a copy of it in the child would keep the input from ever ending.
  int fds[2];
  if (::pipe(fds) != 0)
    return Fail(std::string("cannot start ffmpeg: ") + std::strerror(errno), error);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawnp(&pid_, "ffmpeg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  // Stored before the result is checked, so that Fail closes it when the start failed.
  pipe_fd_ = fds[1];
  if (rc != 0) {
    // Keeps Fail from waiting for a process that was never started.
    pid_ = -1;
    return Fail(std::string("cannot start ffmpeg: ") + std::strerror(rc), error);
  }
  return true;
}

// Needs a running process and a filled current_. Counting slots from time 0, not from the last
// call, keeps rounding from adding up: one second gives due 30, which is slots 0 to 29. A time
// whose slots are already sent writes nothing.
bool FfmpegRecorder::WriteUntil(uint64_t ticks, std::string& error) {
  // Frame n is due at n / rate seconds; send the current picture for every slot before `ticks`.
  uint64_t due = ticks * kFramesPerSecond / pc::kPitHz;
  const auto* bytes = reinterpret_cast<const uint8_t*>(current_.data());
  size_t size = current_.size() * sizeof(uint32_t);
  for (; frames_sent_ < due; ++frames_sent_) {
    size_t done = 0;
    while (done < size) {
      // A pipe may take part of a picture, so writing goes on from done. A closed reader shows up
      // as EPIPE only while SIGPIPE does not end the process.
      ssize_t n = ::write(pipe_fd_, bytes + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        return Fail(errno == EPIPE ? std::string("ffmpeg stopped reading")
                                   : std::string("write to ffmpeg failed: ") + std::strerror(errno),
                    error);
      }
      done += size_t(n);
    }
  }
  return true;
}

bool FfmpegRecorder::AddFrame(const pc::video::Frame& frame, uint64_t ticks, std::string& error) {
  // An empty picture is passed over, and the picture before it goes on being shown.
  if (!open_ || frame.width <= 0 || frame.height <= 0) return open_;
  if (pid_ < 0) {
    // The time of the first picture is not used: slots are counted from 0, so it also fills the
    // time before it came.
    if (!Start(frame, error)) return false;
  } else if (!WriteUntil(ticks, error)) {
    return false;
  }
  FitFrame(frame, width_, height_, current_);
  return true;
}

bool FfmpegRecorder::Close(uint64_t end_ticks, std::string& error) {
  if (!open_) return true;
  bool ok = true;
  if (pid_ > 0) ok = WriteUntil(std::max<uint64_t>(end_ticks, 1), error);
  // WriteUntil has gone through Fail by then, so nothing is left to close.
  if (!ok) return false;
  open_ = false;
  if (pipe_fd_ >= 0) ::close(pipe_fd_);
  pipe_fd_ = -1;
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      error = path_ + ": ffmpeg failed to write the video";
      return false;
    }
  }
  return true;
}

}  // namespace host
