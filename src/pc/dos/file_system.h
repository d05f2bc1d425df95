// Files and directories of the DOS kernel on host folders: drives, path resolution inside
// each drive's folder, the system file table and the per-process handle tables.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pc {
class Machine;
}

namespace pc::dos {

class FileSystem {
 public:
  explicit FileSystem(pc::Machine& machine);
  ~FileSystem();

  bool MapDrive(char letter, const std::filesystem::path& host_dir);
  bool IsDriveMapped(char letter) const;
  std::optional<std::filesystem::path> DriveFolder(char letter) const;
  uint8_t current_drive() const { return current_drive_; }
  bool SetCurrentDrive(uint8_t drive);

 private:
  pc::Machine& machine_;
  std::optional<std::filesystem::path> roots_[26];
  uint8_t current_drive_ = 2;
};

}  // namespace pc::dos
