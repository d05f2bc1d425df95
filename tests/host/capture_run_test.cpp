// Recordings in whole runs: an animated GIF and a WAV finished cleanly when SIGTERM ends the
// run, and MP4 recording through a stand-in ffmpeg (frames down the pipe; a pipe that
// breaks ends only the recording).
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <png.h>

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
  const struct {
    const char* aspect;
    int height;
    const char* sar;
  } cases[] = {
      {"", 540, "setsar=1000/1000"},  // 4:3 unless asked otherwise
      {"--aspect=4:3", 540, "setsar=1000/1000"},
      {"--aspect=native", 400, "setsar=1000/1350"},  // the display's pixels, shown 4:3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aspect);
    std::vector<std::string> argv = {test::ToolPath("dosrun").string(), "--record=v.mp4",
                                     "--max-time=2"};
    if (*c.aspect) argv.push_back(c.aspect);
    argv.push_back("KEYS.COM");
    test::ProcessResult r = test::RunProcess(argv, dir_);
    EXPECT_EQ(r.exit_code, 124) << r.err;
    std::string args = test::ReadFile(dir_ / "args.txt");
    EXPECT_NE(args.find("-s 720x" + std::to_string(c.height)), std::string::npos) << args;
    EXPECT_NE(args.find(c.sar), std::string::npos) << args;
    EXPECT_NE(args.find("file:" + (dir_ / "v.mp4").string()), std::string::npos) << args;
    // 2 s at 30 frames per second, and the last picture for a second after it came (the
    // cursor blinks about every 0.27 s, so it came at most that long before the end).
    const size_t frame_bytes = 720u * size_t(c.height) * 4;
    const size_t bytes = fs::file_size(dir_ / "frames.raw");
    EXPECT_EQ(bytes % frame_bytes, 0u);
    EXPECT_GE(bytes / frame_bytes, 60u + 30u - 9u);
    EXPECT_LE(bytes / frame_bytes, 60u + 31u);
  }
  RestorePath();
}

TEST_F(CaptureRunTest, Mp4CarriesTheSoundWhenThereIsSome) {
  ASSERT_FALSE(test::AssembleCom("tone", dir_).empty());
  // The second ffmpeg run (video and WAV in, sound added) notes its words and makes the file.
  FakeFfmpeg(
      "case \"$*\" in *'-c:v copy'*) echo \"$@\" > mux.txt; for a; do last=$a; done; "
      "echo muxed > \"${last#file:}\";; *) cat > /dev/null;; esac");
  const struct {
    const char* program;
    std::vector<std::string> extra;
    bool muxed;
  } cases[] = {
      {"TONE.COM", {}, true},                               // the speaker played
      {"KEYS.COM", {"--keys=a b"}, false},                  // silent: no sound track
      {"KEYS.COM", {"--keys=a b", "--audio=s.wav"}, true},  // asked for
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + std::string(c.extra.empty() ? "" : " " + c.extra.back()));
    fs::remove(dir_ / "mux.txt");
    fs::remove(dir_ / "v.mp4");
    std::vector<std::string> argv = {test::ToolPath("dosrun").string(), "--record=v.mp4"};
    argv.insert(argv.end(), c.extra.begin(), c.extra.end());
    argv.push_back(c.program);
    test::ProcessResult r = test::RunProcess(argv, dir_);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(fs::exists(dir_ / "mux.txt"), c.muxed);
    if (c.muxed) {
      std::string mux = test::ReadFile(dir_ / "mux.txt");
      EXPECT_NE(mux.find("-i file:" + (dir_ / "v.mp4").string()), std::string::npos) << mux;
      EXPECT_NE(mux.find("-map 1:a"), std::string::npos) << mux;
      EXPECT_EQ(test::ReadFile(dir_ / "v.mp4"), "muxed\n");  // the muxed file took its place
    }
    // Nothing is left behind but what was asked for.
    for (const auto& e : fs::directory_iterator(dir_)) {
      std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "v.mp4" || name == "s.wav" || name == "mux.txt" || name == "bin" ||
                  name.ends_with(".COM"))
          << name;
    }
  }
  RestorePath();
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

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgba;
};

Picture ReadPngPicture(const fs::path& path) {
  Picture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  image.format = PNG_FORMAT_RGBA;
  p.width = int(image.width);
  p.height = int(image.height);
  p.rgba.resize(size_t(p.width) * size_t(p.height));
  png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr);
  return p;
}

// A 4:3 picture drawn from the native one by the rule: output row y shows display row
// y * height / shaped_height.
Picture RowsRepeated(const Picture& native, int height) {
  Picture p{native.width, height, {}};
  for (int y = 0; y < height; ++y) {
    const int from = int(int64_t(y) * native.height / height);
    p.rgba.insert(p.rgba.end(), native.rgba.begin() + ptrdiff_t(from) * native.width,
                  native.rgba.begin() + ptrdiff_t(from + 1) * native.width);
  }
  return p;
}

TEST_F(CaptureRunTest, AspectShapesScreenshotsAndGifsAlike) {
  const struct {
    const char* aspect;
    int height;
  } cases[] = {{"", 400}, {"--aspect=native", 400}, {"--aspect=4:3", 540}};
  Picture native;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aspect);
    std::vector<std::string> argv = {test::ToolPath("dosrun").string(), "--keys=a b",
                                     "--screenshot=s.png", "--record=r.gif"};
    if (*c.aspect) argv.push_back(c.aspect);
    argv.push_back("KEYS.COM");
    test::ProcessResult r = test::RunProcess(argv, dir_);
    EXPECT_EQ(r.exit_code, 'a') << r.err;
    Picture png = ReadPngPicture(dir_ / "s.png");
    EXPECT_EQ(png.width, 720);
    EXPECT_EQ(png.height, c.height);
    if (c.height == 400) native = png;
    if (c.height == 540) {
      ASSERT_EQ(native.height, 400);
      EXPECT_TRUE(png.rgba == RowsRepeated(native, 540).rgba);
    }
    int err = 0;
    GifFileType* gif = DGifOpenFileName((dir_ / "r.gif").c_str(), &err);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 720);
    EXPECT_EQ(gif->SHeight, c.height);
    // The run ends at once; its last picture is still shown for a second.
    GraphicsControlBlock gcb;
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, gif->ImageCount - 1, &gcb), GIF_OK);
    EXPECT_GE(gcb.DelayTime, 100);
    DGifCloseFile(gif, &err);
  }
}

}  // namespace
}  // namespace host
