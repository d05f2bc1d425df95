// pload, cload and psave, and the buffer lookup that loads a file into a buffer.
#include "image/picture_commands.h"

#include <array>
#include <string>
#include <string_view>

#include "expr/expressions.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "image/buffer_lookup.h"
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

constexpr std::array<std::string_view, 5> kPictureExtensions = {".pic", ".clp", ".pcx", ".gif",
                                                                ".tga"};
constexpr std::array<std::string_view, 5> kClipExtensions = {".clp", ".pic", ".pcx", ".gif",
                                                             ".tga"};

std::string Text(Program& program, uint16_t value) {
  return value != 0 ? program.expr().values().TextOf(value) : std::string();
}

// Loads `file` into the buffer `buffer`; reports the load error and gives 0 on failure.
uint16_t LoadIntoBuffer(Program& program, std::string buffer, std::string file, char class_letter) {
  // 1-2
  if (buffer.empty() && file.empty()) return 0;
  if (buffer.empty()) buffer = "p0";
  // 3-5
  const std::span<const std::string_view> extensions =
      class_letter == 'p' ? std::span<const std::string_view>(kPictureExtensions)
                          : std::span<const std::string_view>(kClipExtensions);
  LoadResult result;
  const std::optional<uint32_t> size = program.OpenInput(file.empty() ? "p0" : file, extensions);
  if (size && *size != 0) {
    result = LoadPicture(program);
  } else {
    result.failure = LoadFailure::kFormat;
  }
  program.CloseInput();
  // 6
  if (result.image == 0) {
    program.ReportScriptError(result.failure == LoadFailure::kMemory ? kLoadErrorMemory
                                                                     : kLoadErrorPicture);
    return 0;
  }
  if (class_letter == 'p') {
    ImageRecordView rec(program.data(), result.image);
    rec.set_xoff(0);
    rec.set_yoff(0);
  }
  if (!BindImage(program, buffer, class_letter, result.image)) {
    program.ReportScriptError(kLoadErrorMemory);
    return 0;
  }
  return result.image;
}

}  // namespace

void CommandPload(Program& program, WordList& words) {
  LoadIntoBuffer(program, Text(program, words[2]), Text(program, words[1]), 'p');
}

void CommandCload(Program& program, WordList& words) {
  LoadIntoBuffer(program, Text(program, words[2]), Text(program, words[1]), 'c');
}

void CommandPsave(Program& program, WordList& words) {
  const std::string file = Text(program, words[1]);
  std::string buffer = Text(program, words[2]);
  if (buffer.empty()) {
    // the picture buffer named like the file
    buffer = file.substr(0, file.find('.'));
    const size_t slash = buffer.find_last_of("\\/:");
    if (slash != std::string::npos) buffer = buffer.substr(slash + 1);
  }
  const uint16_t image = FindImageBuffer(program, buffer, 'p');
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
