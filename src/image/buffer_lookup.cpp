// Buffer names, the images they hold, and the lookup that loads files into buffers.
#include "image/buffer_lookup.h"

#include <array>
#include <optional>
#include <span>

#include "expr/expressions.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "image/clip_copies.h"
#include "image/image_create.h"
#include "image/image_record.h"
#include "image/picture_file.h"
#include "image/pictures.h"
#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"
#include "script/error_messages.h"
#include "startup/program.h"
#include "video/video.h"

namespace kesto {

// Resolves a buffer word to a lower-case variable name and then to the image list that variable
// holds. LookupBuffer takes a given file first, then an existing list, then a file named like the
// buffer, or a new screen-sized image for "p0". Loaded and created images are both bound to the
// variable and looked up again, so it returns the list, while FindImageBuffer returns the image in
// slot 0 and never loads anything.
std::string BufferVariableName(std::string_view name, char class_letter) {
  // An empty or longer name starts as false, so "1234" stays as it is while "12" with 'c' becomes
  // "c12".
  bool digits = !name.empty() && name.size() <= 3;
  for (const char c : name) digits = digits && c >= '0' && c <= '9';
  std::string variable(name);
  for (char& c : variable) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return digits ? std::string(1, class_letter) + variable : variable;
}

uint16_t FindImageBuffer(Program& program, std::string_view name, char class_letter) {
  if (name.empty()) return 0;
  Values& values = program.expr().values();
  const uint16_t field =
      program.expr().variables().FindVariable(BufferVariableName(name, class_letter));
  if (field == 0) return 0;
  const uint16_t list = values.Get(field);
  // The empty and borrowed values are ruled out before the heap is asked for a kind, since neither
  // stands for a list of the buffer's own.
  if (list == 0 || list == kNearBorrowed || program.heap().Kind(list) != kKindImageList) return 0;
  return program.data().Read16(list);
}

namespace {

// Both lists hold the same five extensions; only the order of the first two differs between
// pictures and clips.
constexpr std::array<std::string_view, 5> kPictureExtensions = {".pic", ".clp", ".pcx", ".gif",
                                                                ".tga"};
constexpr std::array<std::string_view, 5> kClipExtensions = {".clp", ".pic", ".pcx", ".gif",
                                                             ".tga"};

// 5-6: loads `file` into the buffer; reports the load error and gives 0 on failure.
uint16_t LoadIntoBuffer(Program& program, const std::string& buffer, std::string_view file,
                        char class_letter) {
  const std::span<const std::string_view> extensions =
      class_letter == 'p' ? std::span<const std::string_view>(kPictureExtensions)
                          : std::span<const std::string_view>(kClipExtensions);
  LoadResult result;
  const std::optional<uint32_t> size = program.OpenInput(file, extensions);
  // A file that does not open and an empty one both count as a format failure, so they are
  // reported as a picture error, not a memory error.
  if (size && *size != 0) {
    result = LoadPicture(program);
  } else {
    result.failure = LoadFailure::kFormat;
  }
  program.CloseInput();
  if (result.image != 0) {
    ImageRecordView rec(program.data(), result.image);
    // A picture loses the offsets stored in its file; a clip keeps them and may get a mask plane.
    if (class_letter == 'p') {
      rec.set_xoff(0);
      rec.set_yoff(0);
    } else if (!AddMaskPlane(program, result.image)) {
      // The loaded image is not bound to a variable yet, so it is freed here; the replaced result
      // makes the check below report a memory error.
      program.heap().NearFree(result.image);
      result = {0, LoadFailure::kMemory};
    }
  }
  if (result.image == 0) {
    program.ReportScriptError(result.failure == LoadFailure::kMemory ? kLoadErrorMemory
                                                                     : kLoadErrorPicture);
    return 0;
  }
  if (!BindImage(program, buffer, class_letter, result.image)) {
    program.ReportScriptError(kLoadErrorMemory);
    return 0;
  }
  return FindImageList(program, buffer, class_letter);
}

}  // namespace

uint16_t LookupBuffer(Program& program, std::string_view name, char class_letter,
                      std::string_view file) {
  // 1-3
  if (name.empty() && file.empty()) return 0;
  // "p0" contains a letter, so it gets no class letter in front, whatever the class is.
  const std::string buffer = BufferVariableName(name.empty() ? "p0" : name, class_letter);
  if (!file.empty()) return LoadIntoBuffer(program, buffer, file, class_letter);  // 5
  // 4: an existing buffer first, also for "p0" (making a blank "p0" over a loaded one would
  // lose it)
  if (const uint16_t field = program.expr().variables().FindVariable(buffer); field != 0) {
    // An empty or borrowed value falls through to loading or creating, but an object of another
    // kind is an error and is left in place.
    const uint16_t held = program.expr().values().Get(field);
    if (held != 0 && held != kNearBorrowed) {
      if (program.heap().Kind(held) == kKindImageList) return held;
      program.ReportScriptError(kErrorMismatchedObject);
      return 0;
    }
  }
  // a buffer not loaded yet is loaded from the file named like it
  if (buffer != "p0") return LoadIntoBuffer(program, buffer, buffer, class_letter);
  const DrawingSurface& s = program.video().surface();
  // The limits are the last column and row, so a max_x of 639 gives a width of 640.
  const uint16_t image =
      CreateImage(program.heap(), program.handles(), static_cast<uint16_t>(s.limits.max_x + 1),
                  static_cast<uint16_t>(s.limits.max_y + 1), s.bits_per_pixel, s.extra_planes());
  if (image == 0) {
    program.ReportScriptError(kErrorMemory);
    return 0;
  }
  ImageRecordView(program.data(), image).set_mode_name(s.current_mode);
  FillImage(program, image, s.colours.drawing);
  // Only "p0" gets this far, so the class is 'p' even if the caller passed another letter.
  if (!BindImage(program, buffer, 'p', image)) {
    program.ReportScriptError(kErrorMemory);
    return 0;
  }
  return FindImageList(program, buffer, 'p');
}

}  // namespace kesto
