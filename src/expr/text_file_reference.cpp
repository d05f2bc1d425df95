// "@name" for a text file, the last place a name is looked for: the library member or disk
// file (default extensions .grp, .txt, .hlp, .snd) is mapped into a memory handle, read in
// once, and bound to a new local, so later references find the variable directly.
#include <array>

#include "expr/references.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "library/file_layer.h"
#include "library/library.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "startup/program.h"

namespace kesto {
namespace {
constexpr std::array<std::string_view, 4> kTextExtensions = {".grp", ".txt", ".hlp", ".snd"};
constexpr int kMemoryError = 21;
}  // namespace

std::optional<uint16_t> References::LoadTextFile(const std::string& name,
                                                 const std::string& reduced) {
  Library& library = program_.library();
  const uint32_t size = library.OpenInput(name, kTextExtensions);
  uint16_t input = library.current_input();
  auto close_input = [&] {
    library.CloseInput(input);
    library.set_current_input(input);
  };
  if (size == 0) {
    close_input();
    return std::nullopt;
  }
  // Where the member's bytes begin: the library is left at them, a disk file at its start.
  const int32_t offset = program_.files().FileSeek(input, 0, 1);
  HandleManager& handles = program_.handles();
  const uint16_t handle = offset < 0 ? 0 : handles.HandleAllocSized(size);
  if (handle == 0) {
    close_input();
    Fail(kMemoryError);
    return 0;
  }
  handles.HandleMap(handle, input, static_cast<uint32_t>(offset));
  handles.HandleOpen(handle);  // reads the data in
  handles.HandleClose(handle);
  close_input();
  NearHeap& heap = values_.heap();
  const uint16_t list = heap.NearAllocZero(kKindHandleList, 1);
  values_.ds().Write16(list, handle);
  const uint16_t field = variables_.NewLocal(reduced);
  if (field == 0) {
    heap.NearFree(list);  // frees the handle with it
    Fail(kMemoryError);
    return 0;
  }
  values_.Set(field, list);
  const uint16_t copy = values_.Copy(list);
  if (copy == 0) Fail(kMemoryError);
  return copy;
}

}  // namespace kesto
