// Reading the picture through the file layer: small reads go through the call buffer of the
// data segment, bulk reads straight into the caller's far memory.
#include "image/picture_input.h"

#include <algorithm>

#include "library/file_layer.h"
#include "memory/data_segment.h"
#include "pc/machine.h"
#include "startup/program.h"

namespace kesto {

PictureInput::PictureInput(Program& program) : program_(program), file_(program.input_file()) {
  FileLayer& files = program.files();
  const int32_t here = files.FileSeek(file_, 0, 1);
  start_ = here < 0 ? 0 : static_cast<uint32_t>(here);
  size_ = program.input_size();
  if (size_ == 0 && here >= 0) {
    // not opened through OpenInput: the picture runs to the end of the file
    const int32_t end = files.FileSeek(file_, 0, 2);
    if (end > here) size_ = static_cast<uint32_t>(end - here);
    files.FileSeek(file_, here, 0);
  }
}

bool PictureInput::Read(uint8_t* out, uint32_t count) {
  if (count > remaining()) return false;
  DataSegment& data = program_.data();
  const pc::FarPtr buffer = data.Far(data_layout::kCallBuffer);
  while (count > 0) {
    const uint16_t n =
        static_cast<uint16_t>(std::min<uint32_t>(count, data_layout::kCallBufferSize));
    if (program_.files().FileRead(file_, buffer, n) != n) return false;
    program_.machine().memory().ReadBlock(buffer.Linear(), {out, n});
    position_ += n;
    out += n;
    count -= n;
  }
  return true;
}

uint16_t PictureInput::ReadFar(pc::FarPtr to, uint16_t count) {
  count = static_cast<uint16_t>(std::min<uint32_t>(count, remaining()));
  if (count == 0) return 0;
  const uint16_t got = program_.files().FileRead(file_, to, count);
  if (got == kReadError) return 0;
  position_ += got;
  return got;
}

bool PictureInput::Seek(uint32_t position) {
  if (position > size_) return false;
  if (position == position_) return true;
  if (program_.files().FileSeek(file_, static_cast<int32_t>(start_ + position), 0) < 0)
    return false;
  position_ = position;
  return true;
}

}  // namespace kesto
