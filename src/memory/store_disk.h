// The Disk store: a swap file, named from the time of day, in the directory SWAPPATH names or
// the root of the current drive. It is made when first needed (or at start when neither XMS
// nor EMS came up), written and read in pieces of at most 32 KB, and deleted at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "memory/swap_store.h"
#include "pc/far_ptr.h"

namespace kesto {

// What the swap file needs of DOS.
class SwapFileAccess {
 public:
  struct Created {
    uint16_t file = 0;  // its DOS handle, 0 when the file could not be made
    std::string name;   // its full name, for deleting it
  };
  struct TimeOfDay {
    uint8_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
  };

  virtual ~SwapFileAccess() = default;
  virtual std::optional<std::string> Environment(std::string_view name) = 0;
  virtual TimeOfDay Now() = 0;
  virtual bool Exists(std::string_view name) = 0;
  // Creates the file for reading and writing.
  virtual Created Create(std::string_view name) = 0;
  virtual bool Seek(uint16_t file, uint32_t offset) = 0;
  // Bytes written or read; fewer than asked (or 0xFFFF) is a failure.
  virtual uint16_t Write(uint16_t file, pc::FarPtr from, uint16_t count) = 0;
  virtual uint16_t Read(uint16_t file, pc::FarPtr to, uint16_t count) = 0;
  virtual void Close(uint16_t file) = 0;
  virtual void Delete(std::string_view name) = 0;
  // Free bytes on the current drive.
  virtual uint64_t FreeBytes() = 0;
};

class DiskStore final : public SwapStore {
 public:
  static constexpr uint32_t kLimit = 0x40000000;
  static constexpr uint16_t kPiece = 0x8000;
  static constexpr int kNameTries = 100;

  explicit DiskStore(HandleManager& handles) : SwapStore(handles, StoreId::kDisk, "Disk") {}
  // The file layer arrives after the memory manager is made.
  void SetAccess(SwapFileAccess* access) { access_ = access; }

  // Creates the swap file. An open swap file is kept as it is: it may hold handles. A name
  // that is taken (another run in the same folder at the same time of day) moves on by a
  // hundredth of a second.
  void Init() override;
  // diskmax: a byte count, or a negative one counting back from the drive's free space.
  void SetLimit(uint32_t bytes) override;
  // Closes and deletes the file.
  void ShutDown() override;

  bool WriteArea(uint32_t offset, pc::FarPtr from, uint32_t count) override;
  void ReadArea(uint32_t offset, pc::FarPtr to, uint32_t count) override;

  bool open() const { return file_ != 0; }
  uint16_t file() const { return file_; }
  const std::string& file_name() const { return name_; }

  // "HHMMSSCC.TMP" for a time of day.
  static std::string FileNameFor(const SwapFileAccess::TimeOfDay& time);
  static SwapFileAccess::TimeOfDay NextHundredth(SwapFileAccess::TimeOfDay time);

 private:
  SwapFileAccess* access_ = nullptr;
  uint16_t file_ = 0;
  std::string name_;
  bool initializing_ = false;
};

}  // namespace kesto
