// Members of image buffers.
#include "image/image_members.h"

#include "anim/animation_members.h"
#include "expr/keyword_tables.h"
#include "image/buffer_lookup.h"
#include "image/image_record.h"
#include "memory/data_segment.h"
#include "memory/handle_manager.h"
#include "startup/program.h"

namespace kesto {

// Answers member reads on buffers for the expression code. Animation reads are passed on to the
// animation module, while image reads find the buffer's list, take the image in its first slot and
// pick a field from its record. Addresses are returned as packed far pointers in the 32-bit value.
ObjectMembers::Result ImageMembers::AnimationMember(std::string_view name, int32_t frame,
                                                    uint16_t member, int32_t& value) {
  return AnimationMemberOf(program_, name, frame, member, value);
}

// The value is written only when the result is kValue. The frames member is refused before the
// lookup, so asking for it cannot cause a load.
ObjectMembers::Result ImageMembers::ImageMember(std::string_view name, uint16_t member,
                                                int32_t& value) {
  if (member == kMemberFrames) return Result::kBadMember;
  // by name, or by number as a clip buffer, loaded when it is not there yet
  const uint16_t list = LookupBuffer(program_, name, 'c', "");
  DataSegment& data = program_.data();
  // An empty lookup must not be read through, so a missing list and an empty first slot both end
  // as kNone.
  const uint16_t image = list != 0 ? data.Read16(list) : 0;
  if (image == 0) return Result::kNone;
  ImageRecordView rec(data, image);
  auto far = [&](uint16_t near) { return static_cast<int32_t>(data.Far(near).Packed()); };
  switch (member) {
    case kMemberAdr:
      // the first band, opened and left open for the script
      value = rec.handle() != 0
                  ? static_cast<int32_t>(program_.handles().HandleOpen(rec.handle()).Packed())
                  : 0;
      break;
    case kMemberHead:
      value = far(image);
      break;
    case kMemberLen:
      value = static_cast<int32_t>(rec.row_bytes() * rec.ysize() +
                                   uint32_t{rec.plane_paragraphs()} * 16 * rec.extra_planes());
      break;
    case kMemberPalette:
      // No palette reads as 0 rather than as a far pointer to offset 0.
      value = rec.palette() != 0 ? far(rec.palette()) : 0;
      break;
    case kMemberXoff:
      value = rec.xoff();
      break;
    case kMemberXsize:
      value = rec.xsize();
      break;
    case kMemberYoff:
      value = rec.yoff();
      break;
    case kMemberYsize:
      value = rec.ysize();
      break;
    default:
      return Result::kBadMember;
  }
  return Result::kValue;
}

}  // namespace kesto
