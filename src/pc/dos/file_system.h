// Files and directories of the DOS kernel on host folders: drives and their current
// directories, path resolution confined to each drive's folder, the system file table and the
// handle table in each process's PSP, and the file, directory and search services on them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/dos_name.h"
#include "pc/dos/drive_access.h"

namespace pc {
class Machine;
}

namespace pc::dos {

class Console;

inline constexpr uint16_t kHandlesPerProcess = 20;
inline constexpr uint8_t kNoFile = 0xFF;  // an unused handle table entry
inline constexpr size_t kSystemFiles = 200;

// A DOS path resolved on the host.
struct ResolvedPath {
  uint16_t error = 0;                   // 3 path not found, 5 refused, ...
  uint8_t drive = 0;                    // 0 = A:
  std::vector<std::string> components;  // upper-case, from the drive's root
  std::filesystem::path host;           // the host object, or where a new one would go
  bool exists = false;
  bool is_directory = false;
  DeviceName device;
  std::string DosPath() const;  // "C:\DIR\FILE.TXT"
};

// Status and a value, the shape of every service result.
struct FileResult {
  uint16_t error = 0;
  uint32_t value = 0;
};

class FileSystem {
 public:
  FileSystem(pc::Machine& machine, Console& console);
  ~FileSystem();
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  // --- drives and paths (drives.cpp) -----------------------------------------------------
  bool MapDrive(char letter, const std::filesystem::path& host_dir, DriveAccess access = {});
  bool IsDriveMapped(char letter) const;
  std::optional<std::filesystem::path> DriveFolder(char letter) const;
  std::optional<std::string> DosPathOf(const std::filesystem::path& host_path) const;
  uint8_t current_drive() const { return current_drive_; }
  bool SetCurrentDrive(uint8_t drive);
  // Number of drive letters DOS reports (0Eh).
  uint8_t drive_count() const;
  bool DriveValid(uint8_t drive) const { return drive < 26 && drives_[drive].root.has_value(); }

  // Resolves a DOS path. The final component need not exist; every directory before it must.
  ResolvedPath Resolve(std::string_view dos_path, bool wildcards = false);

  FileResult MakeDirectory(std::string_view path);
  FileResult RemoveDirectory(std::string_view path);
  FileResult ChangeDirectory(std::string_view path);
  // The current directory of a drive (0 = current, 1 = A:) without drive or leading "\".
  FileResult CurrentDirectory(uint8_t drive, std::string& out) const;
  struct Space {
    uint16_t sectors_per_cluster, free_clusters, bytes_per_sector, total_clusters;
  };
  std::optional<Space> FreeSpace(uint8_t drive) const;  // 0 = current, 1 = A:

  // --- handles and files (file_table.cpp) ------------------------------------------------
  // The standard handles 0-4 of a first process.
  void OpenStandardHandles(uint16_t psp);
  // Copies the inheritable handles of `parent` into `child`'s table.
  void InheritHandles(uint16_t parent, uint16_t child);
  void CloseAll(uint16_t psp);

  FileResult Create(uint16_t psp, std::string_view path, uint16_t attributes, bool must_be_new);
  FileResult Open(uint16_t psp, std::string_view path, uint8_t mode);
  FileResult Close(uint16_t psp, uint16_t handle);
  FileResult Read(uint16_t psp, uint16_t handle, uint32_t linear, uint16_t count);
  FileResult Write(uint16_t psp, uint16_t handle, uint32_t linear, uint16_t count);
  FileResult WriteText(uint16_t psp, uint16_t handle, std::string_view text);
  FileResult Seek(uint16_t psp, uint16_t handle, uint8_t origin, int32_t offset);
  FileResult Duplicate(uint16_t psp, uint16_t handle);
  FileResult ForceDuplicate(uint16_t psp, uint16_t handle, uint16_t target);
  FileResult DeviceInfo(uint16_t psp, uint16_t handle);
  FileResult SetDeviceInfo(uint16_t psp, uint16_t handle, uint16_t info);
  FileResult InputReady(uint16_t psp, uint16_t handle);
  FileResult Commit(uint16_t psp, uint16_t handle);
  // Date and time words of an open file (57h): value = date << 16 | time.
  FileResult FileTime(uint16_t psp, uint16_t handle);
  FileResult SetFileTime(uint16_t psp, uint16_t handle, uint16_t time, uint16_t date);

  FileResult Delete(std::string_view path);
  FileResult Rename(std::string_view from, std::string_view to);
  FileResult GetAttributes(std::string_view path);
  FileResult SetAttributes(std::string_view path, uint16_t attributes);

  // --- searches (find.cpp) ---------------------------------------------------------------
  // 4Eh/4Fh: fills the 43-byte find record at `dta`.
  FileResult FindFirst(uint32_t dta, std::string_view pattern, uint16_t attributes);
  FileResult FindNext(uint32_t dta);

 private:
  struct Drive {
    std::optional<std::filesystem::path> root;  // canonical host folder
    std::vector<std::string> current;           // current directory, from the root
    DriveAccess access;
    int64_t growth_bytes = 0;  // how much the drive's files grew since it was mapped
  };
  struct OpenFile {
    int refs = 0;
    DeviceName device;
    int stream = 0;  // console stream for CON output: 1 or 2
    int fd = -1;
    std::string key;  // host path, for sharing checks
    std::filesystem::path host;
    uint8_t drive = 0;
    uint8_t access = 0;   // 0 read, 1 write, 2 read and write
    uint8_t sharing = 0;  // 0 compatibility, 1 deny all, 2 deny write, 3 deny read, 4 deny none
    bool no_inherit = false;
    bool written = false;
    uint16_t info = 0;  // device information word
    uint32_t position = 0;
  };
  struct Search {
    std::filesystem::path dir;
    uint8_t drive = 0;  // 0 = A:
    bool root = false;
    uint32_t generation = 0;
  };

  // drives.cpp
  std::optional<std::filesystem::path> FindEntry(const std::filesystem::path& dir,
                                                 std::string_view dos_name) const;
  bool Inside(const std::filesystem::path& root, const std::filesystem::path& p) const;

  // file_table.cpp
  OpenFile* FileOf(uint16_t psp, uint16_t handle, uint16_t& error);
  uint32_t JftAddress(uint16_t psp) const;
  uint16_t JftSize(uint16_t psp) const;
  FileResult Install(uint16_t psp, OpenFile file);
  int FreeSystemEntry() const;
  bool SharingConflict(const std::string& key, uint8_t access, uint8_t sharing) const;
  bool OpenAnywhere(const std::string& key) const;
  void Release(uint8_t index);
  bool HaveFreeHandle(uint16_t psp) const;
  FileResult WriteBytes(OpenFile& file, std::string_view bytes);
  // Whether names on drive `drive` may be created, changed or removed.
  bool Writable(uint8_t drive) const { return !drives_[drive].access.read_only; }
  // The bytes the files of `drive` may still grow by (UINT64_MAX without a quota).
  uint64_t Room(uint8_t drive) const;
  // Notes that a file of `drive` changed size from `before` to `after` bytes.
  void NoteGrowth(uint8_t drive, uint64_t before, uint64_t after) {
    drives_[drive].growth_bytes += static_cast<int64_t>(after) - static_cast<int64_t>(before);
  }
  static uint16_t DeviceWord(const DeviceName& device);

  pc::Machine& machine_;
  Console& console_;
  Drive drives_[26];
  uint8_t current_drive_ = 2;
  std::vector<OpenFile> files_;  // the system file table
  std::vector<Search> searches_;
  uint32_t search_generation_ = 0;
};

}  // namespace pc::dos
