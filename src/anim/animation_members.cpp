// Animation members, read from the animation record and its frame records.
#include "anim/animation_members.h"

#include "anim/animation_record.h"
#include "expr/expressions.h"
#include "expr/keyword_tables.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "image/buffer_lookup.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"
#include "startup/program.h"

namespace kesto {

// Resolves the buffer name to a near-heap record through the expression variables, checks that
// record's kind, then reads the asked field through an AnimationView. The frame count is answered
// before the frame number is looked at, so it needs no valid index; the other members come from
// that frame's own record.
ObjectMembers::Result AnimationMemberOf(Program& program, std::string_view name, int32_t frame,
                                        uint16_t member, int32_t& value) {
  const uint16_t field = program.expr().variables().FindVariable(BufferVariableName(name, 'd'));
  const uint16_t record = field != 0 ? program.expr().values().Get(field) : 0;
  // The order matters: Kind is asked only once 0 and kNearBorrowed are ruled out.
  if (record == 0 || record == kNearBorrowed || program.heap().Kind(record) != kKindAnimation)
    return ObjectMembers::Result::kWrongKind;
  const AnimationView anim(program.data(), record);
  if (member == kMemberFrames) {
    value = anim.frames();
    return ObjectMembers::Result::kValue;
  }
  // This check also keeps the narrowing to 16 bits below lossless.
  if (frame < 0 || frame >= anim.frames()) return ObjectMembers::Result::kBadMember;
  const uint16_t n = static_cast<uint16_t>(frame);
  switch (member) {
    case kMemberXsize:
      value = anim.frame_word(n, frame_field::kXsize);
      break;
    case kMemberYsize:
      value = anim.frame_word(n, frame_field::kYsize);
      break;
    case kMemberXoff:
      // Offsets are signed: a stored 0xFFFE must come out as -2, not 65534.
      value = static_cast<int16_t>(anim.frame_word(n, frame_field::kXoff));
      break;
    case kMemberYoff:
      value = static_cast<int16_t>(anim.frame_word(n, frame_field::kYoff));
      break;
    default:
      return ObjectMembers::Result::kBadMember;
  }
  return ObjectMembers::Result::kValue;
}

}  // namespace kesto
