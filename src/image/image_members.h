// The members "->" reads from picture and clip buffers: adr, head, len, palette, xoff, xsize,
// yoff, ysize of the image in slot 0 (frames belongs to animations).
#pragma once

#include <cstdint>
#include <string_view>

#include "expr/references.h"

namespace kesto {

class Program;

class ImageMembers : public ObjectMembers {
 public:
  explicit ImageMembers(Program& program) : program_(program) {}

  // Animations answer through their own module (frames, and a frame's sizes and offsets).
  Result AnimationMember(std::string_view name, int32_t frame, uint16_t member,
                         int32_t& value) override;
  Result ImageMember(std::string_view name, uint16_t member, int32_t& value) override;

 private:
  Program& program_;
};

}  // namespace kesto
