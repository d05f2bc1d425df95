// Recordings in whole runs: an animated GIF and a WAV finished cleanly when SIGTERM ends the
// run, and MP4 recording through a stand-in ffmpeg (frames down the pipe; a pipe that
// breaks ends only the recording).
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "process_support.h"

namespace host {
namespace {

namespace fs = std::filesystem;

class CaptureRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kesto_caprun_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
    ASSERT_FALSE(test::AssembleCom("keys", dir_).empty());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A stand-in ffmpeg on the PATH for the child processes.
  void FakeFfmpeg(const std::string& body) {
    fs::path script = dir_ / "bin" / "ffmpeg";
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(script, fs::perms::owner_all);
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ((dir_ / "bin").string() + ":" + saved_path_).c_str(), 1);
  }
  void RestorePath() { ::setenv("PATH", saved_path_.c_str(), 1); }

  fs::path dir_;
  std::string saved_path_;
};

TEST_F(CaptureRunTest, SigtermFinishesGifAndWav) {
  // The program waits for a key that never comes; virtual time runs on.
  pid_t pid = test::SpawnProcess(
      {test::ToolPath("dosrun").string(), "--record=rec.gif", "--audio=snd.wav", "KEYS.COM"}, dir_);
  ASSERT_GT(pid, 0);
  // The files exist once the run has started (its signal handlers are in place by then).
  for (int i = 0; i < 500 && !(fs::exists(dir_ / "rec.gif") && fs::exists(dir_ / "snd.wav")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::kill(pid, SIGTERM);
  test::ProcessResult r = test::WaitProcess(pid, dir_);
  EXPECT_EQ(r.exit_code, 128 + SIGTERM);
  EXPECT_NE(r.err.find("SIGTERM"), std::string::npos) << r.err;

  int err = 0;
  GifFileType* gif = DGifOpenFileName((dir_ / "rec.gif").c_str(), &err);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);  // complete, trailer included
  EXPECT_EQ(gif->SWidth, 720);
  EXPECT_GE(gif->ImageCount, 2);  // the picture, then the cursor blinking
  DGifCloseFile(gif, &err);

  std::string wav = test::ReadFile(dir_ / "snd.wav");
  ASSERT_GE(wav.size(), 44u);
  uint32_t data = uint8_t(wav[40]) | uint8_t(wav[41]) << 8 | uint8_t(wav[42]) << 16 |
                  uint32_t(uint8_t(wav[43])) << 24;
  EXPECT_EQ(data, wav.size() - 44);  // sizes filled in at the end
}

TEST_F(CaptureRunTest, Mp4FramesGoToFfmpeg) {
  FakeFfmpeg("echo \"$@\" > args.txt\ncat > frames.raw");
  test::ProcessResult r = test::RunProcess(
      {test::ToolPath("dosrun").string(), "--record=v.mp4", "--max-time=0.2", "KEYS.COM"}, dir_);
  RestorePath();
  EXPECT_EQ(r.exit_code, 124) << r.err;
  std::string args = test::ReadFile(dir_ / "args.txt");
  EXPECT_NE(args.find("-s 720x400"), std::string::npos) << args;
  EXPECT_NE(args.find("file:" + (dir_ / "v.mp4").string()), std::string::npos) << args;
  // 0.2 s at 30 frames per second.
  EXPECT_EQ(fs::file_size(dir_ / "frames.raw"), 6u * 720 * 400 * 4);
}

TEST_F(CaptureRunTest, BrokenFfmpegPipeEndsOnlyTheRecording) {
  FakeFfmpeg("exit 0");
  test::ProcessResult r = test::RunProcess(
      {test::ToolPath("dosrun").string(), "--record=v.mp4", "--keys=@0.5 q @1 a", "KEYS.COM"},
      dir_);
  RestorePath();
  EXPECT_EQ(r.exit_code, 'q');  // the program ran to its end
  EXPECT_NE(r.err.find("the recording ended"), std::string::npos) << r.err;
}

TEST_F(CaptureRunTest, FullDiskEndsTheCapturesNotTheRun) {
  ASSERT_FALSE(test::AssembleCom("tone", dir_).empty());
  fs::create_symlink("/dev/full", dir_ / "full.wav");
  fs::create_symlink("/dev/full", dir_ / "full.gif");
  test::ProcessResult r = test::RunProcess(
      {test::ToolPath("dosrun").string(), "--audio=full.wav", "--record=full.gif", "TONE.COM"},
      dir_);
  EXPECT_EQ(r.exit_code, 0) << r.err;  // the program ran to its end
  EXPECT_NE(r.err.find("full.wav"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("full.gif"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace host
