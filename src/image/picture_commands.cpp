// pload, cload (with its shifted copies) and psave.
#include "image/picture_commands.h"

#include <array>
#include <string>
#include <string_view>

#include "expr/expressions.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "image/buffer_lookup.h"
#include "image/clip_copies.h"
#include "image/image_create.h"
#include "image/image_record.h"
#include "image/picture_file.h"
#include "image/pictures.h"
#include "library/file_layer.h"
#include "library/library.h"
#include "memory/near_heap.h"
#include "script/error_messages.h"
#include "script/word_list.h"
#include "startup/program.h"
#include "video/video.h"

namespace kesto {
namespace {

// Carries out the script commands that load a picture or clip into a buffer and save a picture,
// taking operands from the word list. Both loads go through LookupBuffer with a type letter and a
// file name; psave looks its buffer up with an empty file name and writes the first image of the
// list. A word of 0 is a missing operand and becomes an empty string here.
std::string Text(Program& program, uint16_t value) {
  return value != 0 ? program.expr().values().TextOf(value) : std::string();
}

}  // namespace

void CommandPload(Program& program, WordList& words) {
  LookupBuffer(program, Text(program, words[2]), 'p', Text(program, words[1]));
}

void CommandCload(Program& program, WordList& words) {
  const uint16_t list =
      LookupBuffer(program, Text(program, words[2]), 'c', Text(program, words[1]));
  if (list == 0) return;
  Values& values = program.expr().values();
  // An operand counts only when the optional words before it are present, so leaving out words[3]
  // gives 0 shifts and no mask.
  const int32_t shifts = words[2] != 0 && words[3] != 0 ? values.ValueToNumber(words[3]) : 0;
  const bool mask =
      words[2] != 0 && words[3] != 0 && words[4] != 0 && values.ValueToNumber(words[4]) != 0;
  if (!MakeShiftedCopies(program, list, shifts, mask)) program.ReportScriptError(kLoadErrorMemory);
}

void CommandPsave(Program& program, WordList& words) {
  const std::string file = Text(program, words[1]);
  std::string buffer = Text(program, words[2]);
  // The name is cut at the first dot and then loses its path: "art\cat.pic" becomes "art\cat" and
  // then "cat".
  if (buffer.empty()) {
    // the picture buffer named like the file
    buffer = file.substr(0, file.find('.'));
    const size_t slash = buffer.find_last_of("\\/:");
    if (slash != std::string::npos) buffer = buffer.substr(slash + 1);
  }
  const uint16_t list = LookupBuffer(program, buffer, 'p', "");
  if (program.stopping()) return;  // the lookup reported why it found nothing
  // The first word of the list is the slot-0 image; 0 there is reported like a missing list.
  const uint16_t image = list != 0 ? program.data().Read16(list) : 0;
  if (image == 0) {
    program.ReportScriptError(kErrorIllegalBuffer);
    return;
  }
  FileLayer& files = program.files();
  const uint16_t number = files.FileOpen(file, "wb");
  if (number == 0) return;
  SavePicture(program, number, image);
  files.FileClose(number);
}

}  // namespace kesto
