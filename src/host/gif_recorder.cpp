// GIF encoding: changed rectangle, a local colour table per image (exact when the image
// has at most 256 colours, a 6x7x6 colour cube otherwise), delays in hundredths of a second.
#include "host/gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "host/frame_fit.h"
#include "pc/clock.h"

namespace host {
namespace {

// Turns timed pictures into the images of a GIF, holding one picture back because its delay is
// known only when the next different one comes. AddFrame scales each picture to the first one's
// size, skips repeats and has WritePending store the held picture; Close stores the last.
// WritePending compares the held picture with shown_ to find the changed rectangle and splits long
// delays at this limit, the most a 16-bit delay field holds. An error on the way goes through
// Fail, which clears gif_, so that later AddFrame calls return false.
constexpr uint16_t kMaxDelayCs = 65535;

// Rounds to the nearest hundredth. Delays are differences of these rounded times, so errors do not
// add up: pictures 1/30 second apart fall on 0, 3, 7 and 10 and get delays of 3, 4 and 3.
uint64_t Centiseconds(uint64_t ticks) {
  return (ticks * 100 + pc::kPitHz / 2) / pc::kPitHz;
}

}  // namespace

// Ends the held picture at its own start time, so it is stored with a delay of 0.
GifRecorder::~GifRecorder() {
  std::string ignored;
  if (gif_) Close(pending_ticks_, ignored);
}

// The write callback of giflib, which takes a result other than length as an error. Once a write
// has failed, nothing more is written, so no data follows a gap.
int GifRecorder::WriteBytes(GifFileType* gif, const unsigned char* bytes, int length) {
  auto* self = static_cast<GifRecorder*>(gif->UserData);
  if (self->write_failed_) return 0;
  if (std::fwrite(bytes, 1, size_t(length), self->file_) != size_t(length)) {
    self->write_failed_ = true;
    return 0;
  }
  return length;
}

bool GifRecorder::Open(const std::string& path, std::string& error) {
  path_ = path;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error = path + ": cannot write: " + std::strerror(errno);
    return false;
  }
  int err = 0;
  gif_ = EGifOpen(this, &GifRecorder::WriteBytes, &err);
  if (!gif_) {
    error = path + ": " + GifErrorString(err);
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  // True selects GIF89a, the version that has the delay and loop extensions.
  EGifSetGifVersion(gif_, true);
  return true;
}

void GifRecorder::Fail(std::string& error, const std::string& what) {
  error = path_ + ": " + what + "; the recording ended";
  // Closing the encoder may still call WriteBytes, so the file has to stay open until after it.
  if (gif_) {
    int err = 0;
    EGifCloseFile(gif_, &err);
    gif_ = nullptr;
  }
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool GifRecorder::WriteImage(int x0, int y0, int w, int h, uint16_t delay_cs) {
  // Colour table: exact when it fits.
  std::unordered_map<uint32_t, uint8_t> index;
  std::vector<uint32_t> colours;
  bool exact = true;
  for (int y = y0; y < y0 + h && exact; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      // The top byte is ignored; red is in the lowest byte, then green, then blue.
      uint32_t c = pending_[size_t(y) * size_t(width_) + size_t(x)] & 0xFFFFFFu;
      if (index.count(c)) continue;
      // Reached by the 257th different colour, which no longer fits a GIF colour table.
      if (colours.size() == 256) {
        exact = false;
        break;
      }
      index.emplace(c, uint8_t(colours.size()));
      colours.push_back(c);
    }
  }
  if (!exact) {
    // Builds 6 x 7 x 6 = 252 colours. The nesting order fixes each index as (r * 7 + g) * 6 + b,
    // which the pixel loop below computes too.
    colours.clear();
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 7; ++g)
        for (int b = 0; b < 6; ++b)
          colours.push_back(uint32_t(r * 51) | uint32_t(g * 255 / 6) << 8 | uint32_t(b * 51) << 16);
  }
  // GIF table sizes are powers of two: 5 colours take a table of 8, and the 252 of the cube take
  // 256.
  int table_size = 2;
  while (table_size < int(colours.size())) table_size *= 2;
  ColorMapObject* map = GifMakeMapObject(table_size, nullptr);
  if (!map) return false;
  for (size_t i = 0; i < colours.size(); ++i) {
    map->Colors[i] =
        GifColorType{uint8_t(colours[i]), uint8_t(colours[i] >> 8), uint8_t(colours[i] >> 16)};
  }

  GraphicsControlBlock gcb{};
  // Each image stays on screen under the next, which is what lets later images hold just the
  // changed rectangle.
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.DelayTime = delay_cs;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  size_t ext_len = EGifGCBToExtension(&gcb, ext);
  bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, int(ext_len), ext) == GIF_OK &&
            EGifPutImageDesc(gif_, x0, y0, w, h, false, map) == GIF_OK;
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  for (int y = y0; ok && y < y0 + h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t c = pending_[size_t(y) * size_t(width_) + size_t(x0 + x)];
      if (exact) {
        line[size_t(x)] = index[c & 0xFFFFFFu];
      } else {
        // Finds the nearest level of each part. Red 200 gives 225 / 51 = 4, green 100 gives 727 /
        // 255 = 2 and blue 0 gives 0, so the index is (4 * 7 + 2) * 6 + 0 = 180.
        int r = (int(c & 0xFF) + 25) / 51, g = (int((c >> 8) & 0xFF) * 6 + 127) / 255,
            b = (int((c >> 16) & 0xFF) + 25) / 51;
        line[size_t(x)] = GifPixelType((r * 7 + g) * 6 + b);
      }
    }
    ok = EGifPutLine(gif_, line.data(), w) == GIF_OK;
  }
  // giflib made its own copy of the map for the image, so this one is freed whether or not the
  // writing worked.
  GifFreeMapObject(map);
  if (ok) ++frames_written_;
  return ok;
}

bool GifRecorder::WritePending(uint64_t until_ticks, std::string& error) {
  if (!has_pending_) return true;
  uint64_t delay = Centiseconds(until_ticks) - Centiseconds(pending_ticks_);
  // Two different times can round to the same hundredth; the picture then still gets the shortest
  // delay.
  if (delay == 0 && until_ticks != pending_ticks_) delay = 1;
  // The rectangle that differs from what is shown.
  int x0 = 0, y0 = 0, x1 = width_ - 1, y1 = height_ - 1;
  if (has_shown_) {
    // Starts from an empty rectangle and widens it. Changes at (10,5) and (20,8) give x 10 to 20
    // and y 5 to 8, an image of 11 x 4.
    x0 = width_, y0 = height_, x1 = -1, y1 = -1;
    for (int y = 0; y < height_; ++y) {
      const uint32_t* a = &pending_[size_t(y) * size_t(width_)];
      const uint32_t* b = &shown_[size_t(y) * size_t(width_)];
      if (std::equal(a, a + width_, b)) continue;
      y0 = std::min(y0, y);
      y1 = y;
      for (int x = 0; x < width_; ++x) {
        if (a[x] != b[x]) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
        }
      }
    }
    if (x1 < 0) x0 = y0 = x1 = y1 = 0;  // unchanged: one pixel carries the delay
  }
  // Delays longer than a GIF can hold are split over repeats of the same image.
  do {
    // A delay of 100000 is stored as 65535 and then 34465. The loop body runs at least once, so a
    // delay of 0 still stores the picture.
    uint16_t d = uint16_t(std::min<uint64_t>(delay, kMaxDelayCs));
    delay -= d;
    if (!WriteImage(x0, y0, x1 - x0 + 1, y1 - y0 + 1, d)) {
      Fail(error, write_failed_ ? std::string("write failed (") + std::strerror(errno) + ")"
                                : std::string("encoding failed"));
      return false;
    }
    // The picture is on screen after the first image, so the repeats need to carry just one pixel.
    x0 = y0 = x1 = y1 = 0;
  } while (delay > 0);
  shown_ = pending_;
  has_shown_ = true;
  return true;
}

bool GifRecorder::AddFrame(const pc::video::Frame& frame, uint64_t ticks, std::string& error) {
  if (!gif_) return false;
  if (frame.width <= 0 || frame.height <= 0) return true;
  // A width of 0 means that no picture has come yet; the first one fixes the size for the whole
  // file.
  if (width_ == 0) {
    width_ = frame.width;
    height_ = frame.height;
    if (EGifPutScreenDesc(gif_, width_, height_, 8, 0, nullptr) != GIF_OK) {
      Fail(error, "cannot write the header");
      return false;
    }
    // Loop forever (the NETSCAPE2.0 application extension).
    const GifByteType loop[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif_, 3, loop) != GIF_OK || EGifPutExtensionTrailer(gif_) != GIF_OK) {
      Fail(error, "cannot write the header");
      return false;
    }
  }
  FitFrame(frame, width_, height_, incoming_);
  if (has_pending_ && incoming_ == pending_) return true;  // the same picture goes on
  if (has_pending_ && Centiseconds(ticks) == Centiseconds(pending_ticks_)) {
    // pending_ticks_ keeps the earlier time, so the delay is still counted from there.
    pending_.swap(incoming_);  // within one hundredth: the later picture wins
    return true;
  }
  if (!WritePending(ticks, error)) return false;
  pending_.swap(incoming_);
  pending_ticks_ = ticks;
  has_pending_ = true;
  return true;
}

bool GifRecorder::Close(uint64_t end_ticks, std::string& error) {
  if (!gif_) return true;
  // An end before the held picture's start would make the unsigned delay wrap around; it counts as
  // that start instead.
  bool ok = WritePending(std::max(end_ticks, pending_ticks_), error);
  if (!ok) return false;
  has_pending_ = false;
  int err = 0;
  bool closed = EGifCloseFile(gif_, &err) == GIF_OK;
  gif_ = nullptr;
  // Buffered bytes may reach the disk only here, so a full disk can show up first in this result.
  // The encoder is closed earlier because it writes the end of the GIF through file_.
  bool flushed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed || !flushed || write_failed_) {
    error = path_ + ": write failed";
    return false;
  }
  return true;
}

}  // namespace host
