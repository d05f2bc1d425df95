// Drives and the system file table.
#include "pc/dos/file_system.h"

#include <cctype>

#include "pc/machine.h"

namespace pc::dos {
namespace {

// Ties drive letters to host folders and keeps the current drive. A letter becomes an index from 0
// to 25, and anything else gives -1, which the callers test before indexing. The constructor maps
// C: to the host's working directory.
int DriveIndex(char letter) {
  int c = std::toupper(static_cast<unsigned char>(letter));
  return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

}  // namespace

FileSystem::FileSystem(pc::Machine& machine) : machine_(machine) {
  std::error_code ec;
  auto here = std::filesystem::current_path(ec);
  // If the working directory cannot be read, C: is left unmapped and construction still completes.
  if (!ec) MapDrive('C', here);
}

FileSystem::~FileSystem() = default;

bool FileSystem::MapDrive(char letter, const std::filesystem::path& host_dir) {
  int i = DriveIndex(letter);
  std::error_code ec;
  if (i < 0 || !std::filesystem::is_directory(host_dir, ec)) return false;
  auto root = std::filesystem::canonical(host_dir, ec);
  if (ec) return false;
  roots_[i] = root;
  return true;
}

bool FileSystem::IsDriveMapped(char letter) const {
  int i = DriveIndex(letter);
  return i >= 0 && roots_[i].has_value();
}

std::optional<std::filesystem::path> FileSystem::DriveFolder(char letter) const {
  int i = DriveIndex(letter);
  if (i < 0) return std::nullopt;
  return roots_[i];
}

bool FileSystem::SetCurrentDrive(uint8_t drive) {
  // The range test must come first, as it guards the array access.
  if (drive >= 26 || !roots_[drive]) return false;
  current_drive_ = drive;
  return true;
}

}  // namespace pc::dos
