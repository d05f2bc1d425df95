// Loading from the fill store and from a region of a file.
#include "memory/basic_stores.h"

#include <algorithm>

#include "memory/file_functions.h"
#include "memory/handle_manager.h"
#include "pc/machine.h"

namespace kesto {

void FillStore::Load(uint16_t handle, pc::FarPtr destination, uint32_t count) {
  pc::Memory& memory = handles_.machine().memory();
  const uint16_t value = handles_.Entry(handle).fill();
  const uint32_t words = (count + 1) / 2;
  uint32_t at = destination.Linear();
  for (uint32_t i = 0; i < words; ++i, at += 2) memory.Write16(at, value);
}

void FileStore::SetLimit(uint32_t file) {
  if (files_ != nullptr) files_->FileAddUser(static_cast<uint16_t>(file));
}

void FileStore::Load(uint16_t handle, pc::FarPtr destination, uint32_t count) {
  if (files_ == nullptr) return;
  HandleEntry e = handles_.Entry(handle);
  const uint16_t file = e.store_param();
  if (files_->FileSeek(file, static_cast<int32_t>(e.location()), 0) < 0) return;
  uint32_t at = destination.Linear();
  while (count > 0) {
    const uint16_t piece = static_cast<uint16_t>(std::min<uint32_t>(count, kMaxRead));
    const pc::FarPtr buffer{static_cast<uint16_t>(at >> 4), static_cast<uint16_t>(at & 15)};
    const uint16_t got = files_->FileRead(file, buffer, piece);
    if (got == 0xFFFF || got == 0) return;
    at += got;
    count -= got;
  }
}

void FileStore::Release(uint16_t handle) {
  if (files_ != nullptr) files_->FileDropUser(handles_.Entry(handle).store_param());
}

}  // namespace kesto
