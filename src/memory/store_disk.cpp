// The swap file: its name, creation, limit, pieced writes and reads, and deletion.
#include "memory/store_disk.h"

#include <algorithm>

#include "memory/handle_manager.h"

namespace kesto {

// Keeps evicted handle data in one swap file, with the inherited map deciding which offsets are in
// use. Init makes the file and sizes the map, WriteArea and ReadArea then move bytes at offsets in
// the file, and ShutDown drops the map and deletes the file. A zero file_ means that no file is
// open, and ShutDown zeroes limit_ along with it, so saves are refused until Init succeeds again.
std::string DiskStore::FileNameFor(const SwapFileAccess::TimeOfDay& time) {
  std::string name;
  for (uint8_t part : {time.hours, time.minutes, time.seconds, time.hundredths}) {
    name += static_cast<char>('0' + part / 10 % 10);
    name += static_cast<char>('0' + part % 10);
  }
  return name + ".TMP";
}

// Carries like a clock: 10:15:59.99 becomes 10:16:00.00, and 23:59:59.99 wraps to 00:00:00.00.
SwapFileAccess::TimeOfDay DiskStore::NextHundredth(SwapFileAccess::TimeOfDay t) {
  if (++t.hundredths < 100) return t;
  t.hundredths = 0;
  if (++t.seconds < 60) return t;
  t.seconds = 0;
  if (++t.minutes < 60) return t;
  t.minutes = 0;
  t.hours = static_cast<uint8_t>((t.hours + 1) % 24);
  return t;
}

void DiskStore::Init() {
  if (access_ == nullptr || file_ != 0 || initializing_) return;
  // making the file can need memory, and so an eviction that asks for the file again
  initializing_ = true;
  // Clears the flag on every way out, the return after a failed Create included; left set, it
  // would turn each later Init into a no-op.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{initializing_};
  ShutDown();
  std::string path = access_->Environment("SWAPPATH").value_or("\\");
  // C:\TEMP gains a backslash, while C: stays bare and means the current directory of that drive.
  if (!path.empty() && path.back() != '\\' && path.back() != ':' && path.back() != '/') {
    path += '\\';
  }
  SwapFileAccess::TimeOfDay time = access_->Now();
  for (int tries = 1; tries < kNameTries && access_->Exists(path + FileNameFor(time)); ++tries) {
    time = NextHundredth(time);
  }
  const SwapFileAccess::Created made = access_->Create(path + FileNameFor(time));
  if (made.file == 0) return;
  file_ = made.file;
  name_ = made.name;
  limit_ = kLimit;
  if (!map_.New(limit_)) ShutDown();
}

void DiskStore::SetLimit(uint32_t bytes) {
  if (file_ == 0) Init();
  if (file_ == 0) return;
  int64_t wanted = static_cast<int32_t>(bytes);
  if (wanted < 0) {
    // Read as signed, 0xFFF00000 is -1048576, so 10485760 free bytes give a limit of 9437184.
    // Counting back past the free space gives 0.
    wanted = std::max<int64_t>(
        static_cast<int64_t>(std::min<uint64_t>(access_->FreeBytes(), SwapMap::kUsed)) + wanted, 0);
  }
  limit_ = static_cast<uint32_t>(std::min<int64_t>(wanted, SwapMap::kUsed - 1));
  map_.SetEnd(limit_);
}

void DiskStore::ShutDown() {
  map_.Drop();
  if (file_ != 0) {
    access_->Close(file_);
    access_->Delete(name_);
  }
  file_ = 0;
  name_.clear();
  limit_ = 0;
}

// Seeks once and relies on each write to move the file position on, so pieces go in order: 70000
// bytes go as 32768, 32768 and 4464.
bool DiskStore::WriteArea(uint32_t offset, pc::FarPtr from, uint32_t count) {
  if (file_ == 0 || !access_->Seek(file_, offset)) return false;
  for (uint32_t done = 0; done < count;) {
    const uint16_t piece = static_cast<uint16_t>(std::min<uint32_t>(count - done, kPiece));
    if (access_->Write(file_, FarAdvance(from, done), piece) != piece) return false;
    done += piece;
  }
  return true;
}

void DiskStore::ReadArea(uint32_t offset, pc::FarPtr to, uint32_t count) {
  if (file_ == 0 || !access_->Seek(file_, offset)) return;
  for (uint32_t done = 0; done < count;) {
    const uint16_t piece = static_cast<uint16_t>(std::min<uint32_t>(count - done, kPiece));
    if (access_->Read(file_, FarAdvance(to, done), piece) != piece) return;
    done += piece;
  }
}

}  // namespace kesto
