// MP4 recording through an ffmpeg process: raw RGBA frames at a constant rate down a pipe,
// each display picture repeated for the virtual time it was shown. ffmpeg is started with an
// argument vector (no shell), so no file name can change what runs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/video/frame.h"

namespace host {

class FfmpegRecorder {
 public:
  static constexpr int kFramesPerSecond = 30;

  FfmpegRecorder() = default;
  ~FfmpegRecorder();
  FfmpegRecorder(const FfmpegRecorder&) = delete;
  FfmpegRecorder& operator=(const FfmpegRecorder&) = delete;

  // Remembers the output; ffmpeg starts with the first frame (which fixes the size).
  bool Open(const std::string& path, std::string& error);
  bool AddFrame(const pc::video::Frame& frame, uint64_t ticks, std::string& error);
  bool Close(uint64_t end_ticks, std::string& error);
  // After Close: puts the sound of a WAV file into the video as its audio track (a second
  // ffmpeg run into a file beside it, which then takes the video's place).
  bool AddAudio(const std::string& wav_path, std::string& error);
  bool is_open() const { return open_; }
  uint64_t frames_sent() const { return frames_sent_; }

 private:
  bool Start(const pc::video::Frame& frame, std::string& error);
  bool WriteUntil(uint64_t ticks, std::string& error);
  bool Fail(const std::string& what, std::string& error);

  std::string path_;
  bool open_ = false;
  int pipe_fd_ = -1;
  pid_t pid_ = -1;
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> current_;  // the picture being shown, at the recording's size
  uint64_t frames_sent_ = 0;
};

}  // namespace host
