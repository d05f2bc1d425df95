// Loading from the fill store and from a region of a file.
#include "memory/basic_stores.h"

#include <algorithm>
#include <vector>

#include "memory/file_functions.h"
#include "memory/handle_manager.h"
#include "pc/machine.h"

namespace kesto {

void FillStore::Load(uint16_t handle, pc::FarPtr destination, uint32_t count) {
  const uint16_t value = handles_.Entry(handle).fill();
  // (count + 1) / 2 words of the value, little-endian whatever the host
  const uint8_t word[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  std::vector<uint8_t> pattern(size_t{(count + 1) / 2} * 2, word[0]);
  if (word[1] != word[0]) {
    for (size_t i = 1; i < pattern.size(); i += 2) pattern[i] = word[1];
  }
  handles_.machine().memory().WriteBlock(destination.Linear(), pattern);
}

void FileStore::SetLimit(uint32_t file) {
  if (files_ != nullptr) files_->FileAddUser(static_cast<uint16_t>(file));
}

void FileStore::Load(uint16_t handle, pc::FarPtr destination, uint32_t count) {
  if (files_ == nullptr) return;
  HandleEntry e = handles_.Entry(handle);
  const uint16_t file = e.store_param();
  uint32_t at = destination.Linear();
  if (files_->FileSeek(file, static_cast<int32_t>(e.location()), 0) < 0) {
    handles_.machine().memory().Fill(at, count, 0);
    return;
  }
  while (count > 0) {
    const uint16_t piece = static_cast<uint16_t>(std::min<uint32_t>(count, kMaxRead));
    const pc::FarPtr buffer{static_cast<uint16_t>(at >> 4), static_cast<uint16_t>(at & 15)};
    const uint16_t got = files_->FileRead(file, buffer, piece);
    if (got == 0xFFFF || got == 0) break;
    at += got;
    count -= got;
  }
  // a file that ends early (or fails) leaves zeros, never what the block held before
  if (count > 0) handles_.machine().memory().Fill(at, count, 0);
}

void FileStore::Release(uint16_t handle) {
  if (files_ != nullptr) files_->FileDropUser(handles_.Entry(handle).store_param());
}

}  // namespace kesto
