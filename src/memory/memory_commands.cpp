// alloc, realloc, unlock, free, load and save: handle lists bound to variables, read from a
// library member or a file, and written to a file.
#include "memory/memory_commands.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "expr/expressions.h"
#include "library/library.h"
#include "memory/data_segment.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "script/word_list.h"
#include "startup/program.h"

namespace kesto {
namespace {

// Each command walks its words from index 1 up to the first zero word. Alloc and load build a
// handle, wrap it in a one-entry handle list and store that list in a variable; realloc and save
// find the variable again and work on the first handle of its list, while unlock and free act on
// the variable's whole value. A reported error ends the command at once, so what was done for
// earlier words stays done.
constexpr int kMemoryError = 21;
constexpr int kUndefinedVariable = 24;
constexpr int kMismatchedType = 25;
constexpr int kErrorLoadingFile = 128 + 6;
constexpr uint16_t kSavePiece = 0x6000;
constexpr std::array<std::string_view, 4> kLoadExtensions = {".grp", ".txt", ".hlp", ".snd"};

// Whether the last component of a DOS path has an extension.
bool HasExtension(std::string_view name) {
  // The dot has to come after the last colon or backslash, so a dot in a directory name does not
  // count: in "A.B\FILE" the dot is at 1 and the backslash at 3, which gives false.
  const size_t start = name.find_last_of(":\\");
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && (start == std::string_view::npos || dot > start);
}

// A one-entry handle list holding `handle`, or 0 when the near heap has no room.
uint16_t OneEntryList(Program& program, uint16_t handle) {
  const uint16_t list = program.heap().NearAllocZero(kKindHandleList, 1);
  if (list != 0) program.data().Write16(list, handle);
  return list;
}

// The value field of the variable of that base name, made global when there is none.
uint16_t FieldFor(Variables& variables, const std::string& base) {
  const uint16_t field = variables.FindVariable(base);
  return field != 0 ? field : variables.NewGlobal(base);
}

// The first handle of the handle list in a variable's field, 0 when it holds none.
uint16_t FirstHandle(Program& program, uint16_t field) {
  Values& values = program.expr().values();
  const uint16_t value = values.Get(field);
  // Kind and count belong to a block, so an empty field is ruled out first, and a list of no
  // entries before its first word is read.
  if (value == 0 || values.Kind(value) != kKindHandleList || values.Count(value) == 0) return 0;
  return program.data().Read16(value);
}

}  // namespace

void CommandAlloc(Program& program, WordList& words) {
  Values& values = program.expr().values();
  // Words are taken in pairs of name and size, and a name without a size ends the loop without an
  // error: a, 100, b allocates for a only.
  for (int i = 1; words[i] != 0 && words[i + 1] != 0; i += 2) {
    const std::string base = BaseName(values.TextOf(words[i]));
    const int32_t size = values.ValueToNumber(words[i + 1]);
    const uint16_t handle = program.handles().HandleAllocSized(static_cast<uint32_t>(size));
    if (handle == 0) {
      program.ReportScriptError(kMemoryError);
      return;
    }
    const uint16_t list = OneEntryList(program, handle);
    const uint16_t field = list != 0 ? FieldFor(program.expr().variables(), base) : 0;
    if (field == 0) {
      if (list != 0) program.heap().NearFree(list);
      program.handles().HandleFree(handle);
      program.ReportScriptError(kMemoryError);
      return;
    }
    // The old value is released only now that the handle, the list and the field are all there; a
    // failure above leaves it in place.
    values.Release(field);
    values.Set(field, list);
  }
}

void CommandRealloc(Program& program, WordList& words) {
  Values& values = program.expr().values();
  for (int i = 1; words[i] != 0 && words[i + 1] != 0; i += 2) {
    const uint16_t field =
        program.expr().variables().FindVariable(BaseName(values.TextOf(words[i])));
    if (field == 0) {
      program.ReportScriptError(kUndefinedVariable);
      return;
    }
    // Only the first handle of the list is resized; the list is not rewritten, so it holds the
    // same handle number afterwards.
    const uint16_t handle = FirstHandle(program, field);
    if (handle == 0) {
      program.ReportScriptError(kMismatchedType);
      return;
    }
    const int32_t size = values.ValueToNumber(words[i + 1]);
    if (program.handles().HandleResize(handle, static_cast<uint32_t>(size)) != 0) {
      program.ReportScriptError(kMemoryError);
      return;
    }
  }
}

void CommandUnlock(Program& program, WordList& words) {
  Values& values = program.expr().values();
  for (int i = 1; words[i] != 0; ++i) {
    const uint16_t field =
        program.expr().variables().FindVariable(BaseName(values.TextOf(words[i])));
    // An unknown name is passed over here, while realloc, free and save report it and stop.
    if (field == 0) continue;
    const uint16_t value = values.Get(field);
    if (value != 0 && value != kNearBorrowed) program.heap().NearUnlock(value);
  }
}

void CommandFree(Program& program, WordList& words) {
  Values& values = program.expr().values();
  for (int i = 1; words[i] != 0; ++i) {
    const uint16_t field =
        program.expr().variables().FindVariable(BaseName(values.TextOf(words[i])));
    if (field == 0) {
      program.ReportScriptError(kUndefinedVariable);
      return;
    }
    values.Release(field);
  }
}

void CommandLoad(Program& program, WordList& words) {
  Values& values = program.expr().values();
  Library& library = program.library();
  HandleManager& handles = program.handles();
  for (int i = 1; words[i] != 0; ++i) {
    const std::string word = values.TextOf(words[i]);
    const uint32_t size = library.OpenInput(word, kLoadExtensions);
    if (size == 0) {
      program.ReportScriptError(kErrorLoadingFile);
      return;
    }
    uint16_t input = library.current_input();
    const uint16_t handle = handles.HandleAllocSized(size);
    if (handle == 0) {
      library.CloseInput(input);
      program.ReportScriptError(kMemoryError);
      return;
    }
    // read it all now, from where the search left the file
    const int32_t position = program.files().FileSeek(input, 0, 1);
    // The handle is tied to the file at its current position, with a failed seek (below 0) taken
    // as 0. Opening it has to come before CloseInput, while the file can still be read.
    handles.HandleMap(handle, input, static_cast<uint32_t>(std::max(position, 0)));
    handles.HandleOpen(handle);
    handles.HandleClose(handle);
    library.CloseInput(input);
    const uint16_t list = OneEntryList(program, handle);
    if (list == 0) {
      handles.HandleFree(handle);
      program.ReportScriptError(kMemoryError);
      return;
    }
    if (!program.expr().variables().SetGlobal(BaseName(word), list)) {
      program.ReportScriptError(kMemoryError);
      return;
    }
  }
}

void CommandSave(Program& program, WordList& words) {
  Values& values = program.expr().values();
  HandleManager& handles = program.handles();
  FileLayer& files = program.files();
  for (int i = 1; words[i] != 0; ++i) {
    const std::string word = values.TextOf(words[i]);
    const uint16_t field = program.expr().variables().FindVariable(BaseName(word));
    if (field == 0) {
      program.ReportScriptError(kUndefinedVariable);
      return;
    }
    const uint16_t handle = FirstHandle(program, field);
    if (handle == 0) {
      program.ReportScriptError(kMismatchedType);
      return;
    }
    // Saving has to open the handle to get an address; the earlier state is kept so that the end
    // of the loop closes it only if this command opened it.
    const bool was_open = handles.HandleIsOpen(handle) != 0;
    const pc::FarPtr data = handles.HandleOpen(handle);
    const std::string name = HasExtension(word) ? word : word + ".grp";
    const uint16_t file = files.FileOpen(name, "wb");
    if (file != 0) {
      uint32_t at = data.Linear();
      for (uint32_t left = handles.HandleChainSize(handle); left > 0;) {
        // Pieces of at most 0x6000 (24,576) bytes keep the count within 16 bits: 60,000 bytes go
        // out as 24,576, 24,576 and 10,848.
        const uint16_t piece = static_cast<uint16_t>(std::min<uint32_t>(left, kSavePiece));
        // The address is split anew for each piece, so the offset is at most 15 and a piece cannot
        // run past the end of its segment: linear 0x12345 becomes 1234:0005.
        const pc::FarPtr from{static_cast<uint16_t>(at >> 4), static_cast<uint16_t>(at & 15)};
        const uint16_t written = files.FileWrite(file, from, piece);
        if (written != piece) break;
        at += piece;
        left -= piece;
      }
      files.FileClose(file);
    }
    if (!was_open) handles.HandleClose(handle);
  }
}

}  // namespace kesto
