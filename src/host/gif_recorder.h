// Animated GIF recording through giflib: one image per changed display, each shown for the
// virtual time until the next change. Only the rectangle that changed is stored; frames of
// another size than the first (after a mode switch) are scaled to the first frame's size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/video/frame.h"

struct GifFileType;

namespace host {

class GifRecorder {
 public:
  GifRecorder() = default;
  ~GifRecorder();
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  bool Open(const std::string& path, std::string& error);
  // The display shows `frame` from clock time `ticks` on. False (and the recording ended)
  // after a write error.
  bool AddFrame(const pc::video::Frame& frame, uint64_t ticks, std::string& error);
  // Writes the last frame, shown until `end_ticks`, and closes the file.
  bool Close(uint64_t end_ticks, std::string& error);
  bool is_open() const { return gif_ != nullptr; }
  int frames_written() const { return frames_written_; }

 private:
  bool WritePending(uint64_t until_ticks, std::string& error);
  bool WriteImage(int x0, int y0, int w, int h, uint16_t delay_cs);
  void Fail(std::string& error, const std::string& what);
  static int WriteBytes(GifFileType* gif, const unsigned char* bytes, int length);

  std::string path_;
  std::FILE* file_ = nullptr;
  GifFileType* gif_ = nullptr;
  bool write_failed_ = false;
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> pending_;  // the frame waiting for its delay, at the GIF's size
  std::vector<uint32_t> incoming_;
  uint64_t pending_ticks_ = 0;
  bool has_pending_ = false;
  std::vector<uint32_t> shown_;  // what the GIF shows after the images written so far
  bool has_shown_ = false;
  int frames_written_ = 0;
};

}  // namespace host
