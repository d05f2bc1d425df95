// send: one line written to a file or device through the file layer.
#include "script/send_command.h"

#include <string>

#include "library/file_layer.h"
#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "script/word_list.h"
#include "startup/program.h"

namespace kesto {

void CommandSend(Program& program, WordList& words) {
  FileLayer& files = program.files();
  const uint16_t file = files.FileOpen(program.TextOf(words[1]), "wb");
  if (file == 0) return;
  std::string line;
  for (int i = 2; i < WordList::kSlots && words[i] != 0; ++i) line += program.TextOf(words[i]);
  line += "\r\n";
  // Written from a near buffer of the interpreter's own, as any file write is.
  NearHeap& heap = program.heap();
  DataSegment& data = program.data();
  size_t done = 0;
  while (done < line.size()) {
    const uint16_t piece = static_cast<uint16_t>(std::min<size_t>(line.size() - done, 0x4000));
    uint16_t buffer = heap.NearAlloc(kKindBytes, piece);
    if (buffer == 0) break;
    data.WriteString(buffer, std::string_view(line).substr(done, piece), false);
    const uint16_t written = files.FileWrite(file, data.Far(buffer), piece);
    heap.NearReleaseHeld(buffer);
    if (written != piece) break;
    done += piece;
  }
  files.FileClose(file);
}

}  // namespace kesto
