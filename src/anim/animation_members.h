// The members "->" reads from an animation buffer: frames (the frame count), and for the
// buffer indexed by a frame number that frame's xsize, ysize, xoff and yoff.
#pragma once

#include <cstdint>
#include <string_view>

#include "expr/references.h"

namespace kesto {

class Program;

// kWrongKind when `name` holds no animation; kBadMember for any other member or a frame
// number outside the animation.
ObjectMembers::Result AnimationMemberOf(Program& program, std::string_view name, int32_t frame,
                                        uint16_t member, int32_t& value);

}  // namespace kesto
