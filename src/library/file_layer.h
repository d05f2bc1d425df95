// The file layer: every file the program opens gets a file number that lasts for the whole
// run. Numbers 0-4 are the DOS standard handles; from 5 on they index a file table kept in a
// fixed memory handle, with a name table of canonical names, a reverse table by DOS handle
// that chains the open DOS handles by recency (so a shortage of DOS handles is absorbed by
// closing the least recently used file whose close was requested), user counts for data
// mapped onto files, and per-file substitution tables that undo a library's scrambling.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/file_dos.h"
#include "library/random_generator.h"
#include "library/table_memory.h"
#include "pc/far_ptr.h"

namespace pc {
class Machine;
}

namespace kesto {

inline constexpr uint16_t kFirstTableFile = 5;
inline constexpr uint16_t kStandardOutput = 1;  // the DOS handle of standard output
inline constexpr uint16_t kFileTableEntries = 2048;
inline constexpr uint32_t kFileEntryBytes = 8;
inline constexpr uint32_t kReverseEntries = 256;
inline constexpr uint32_t kReverseEntryBytes = 4;
inline constexpr uint16_t kReadError = 0xFFFF;  // FileRead / FileWrite on failure

// Flags of a file table entry.
namespace file_flags {
inline constexpr uint8_t kCloseRequested = 0x01;
inline constexpr uint8_t kRead = 0x02;
inline constexpr uint8_t kWrite = 0x04;
inline constexpr uint8_t kCreate = 0x08;
inline constexpr uint8_t kAppend = 0x10;
inline constexpr uint8_t kModes = kRead | kWrite | kCreate | kAppend;
}  // namespace file_flags

// DOS error codes the layer sets itself.
inline constexpr uint16_t kDosFileNotFound = 2;
inline constexpr uint16_t kDosPathNotFound = 3;
inline constexpr uint16_t kDosInvalidHandle = 6;
inline constexpr uint16_t kDosNoMemory = 8;
inline constexpr uint16_t kDosNoMoreFiles = 18;
inline constexpr uint16_t kDosFileIsDevice = 29;

class FileLayer {
 public:
  FileLayer(pc::Machine& machine, FileDos& dos, TableMemory& memory, RandomGenerator& random);

  // Allocates the file table and the reverse table (the memory manager's start calls it);
  // false when there is no memory for them.
  bool Start();
  bool started() const { return file_table_ != 0; }
  // Closes every file that holds a DOS handle and frees all tables.
  void FileCloseAll();

  // Mode letters: "r" read, "w" write (as first letter: create), "a" append; others ignored.
  uint16_t FileOpen(std::string_view name, std::string_view mode);
  void FileClose(uint16_t number);
  uint16_t FileRead(uint16_t number, pc::FarPtr buffer, uint16_t count);
  uint16_t FileWrite(uint16_t number, pc::FarPtr buffer, uint16_t count);
  // Origin 0 start, 1 current, 2 end; the new position, or -1.
  int32_t FileSeek(uint16_t number, int32_t offset, uint8_t origin);
  void FileAddUser(uint16_t number);
  void FileDropUser(uint16_t number);
  // Replaces the file's substitution tables with those of generator state `value`; 0 removes
  // them. The shared generator is left seeded from the BIOS tick count.
  void FileSetSeed(uint16_t number, uint32_t value);

  // Standard output (file number 1) drawn on the screen once a video mode is set up: the
  // writer takes the bytes and says whether it did; otherwise they go to DOS.
  using ConsoleWriter = std::function<bool(std::span<const uint8_t> bytes)>;
  void set_console_writer(ConsoleWriter writer) { console_ = std::move(writer); }

  // 1 (and clears the code) when the last DOS error is one other than "No more files".
  bool TakeDosError();
  uint16_t dos_error() const { return dos_error_; }
  void set_dos_error(uint16_t code) { dos_error_ = code; }

  // The canonical name of `name` for the current drive and directories.
  std::optional<std::string> Canonical(std::string_view name);
  // True when the file's DOS handle is a device (it is opened first if needed).
  bool IsDevice(uint16_t number);

  // --- inspection (debug output and tests) -----------------------------------------------
  uint8_t DosHandleOf(uint16_t number);  // 0 when not open
  uint8_t FlagsOf(uint16_t number);
  uint32_t UserCount(uint16_t number);
  bool HasTables(uint16_t number);
  std::optional<std::string> NameOf(uint16_t number);
  // The open DOS handles from the least to the most recently used.
  std::vector<uint8_t> RecencyOrder();
  uint16_t next_number() const { return next_number_; }

 private:
  struct Entry {
    uint8_t dos_handle = 0;
    uint8_t flags = 0;
    uint16_t tables = 0;
    uint32_t users = 0;
  };
  struct Reverse {
    uint16_t number = 0;
    uint8_t older = 0;  // towards the least recently used end
    uint8_t newer = 0;
  };

  Entry LoadEntry(uint16_t number);
  void StoreEntry(uint16_t number, const Entry& entry);
  Reverse LoadReverse(uint8_t handle);
  void StoreReverse(uint8_t handle, const Reverse& reverse);
  bool IsTableFile(uint16_t number) const {
    return started() && number >= kFirstTableFile && number < next_number_;
  }

  // recency chain
  void Unlink(uint8_t handle);
  void LinkNewest(uint8_t handle);
  void Touch(uint8_t handle);

  // names
  std::vector<uint8_t> NameBytes();
  uint16_t LookupName(std::string_view canonical);
  bool AppendName(std::string_view canonical);
  void RemoveLastName(size_t length);

  // DOS handles
  bool OpenDosHandle(uint16_t number);
  DosReply OpenByMode(const std::string& name, uint8_t flags);
  // Runs a DOS open or create, closing reclaimable files while DOS has no handle free.
  DosReply Reclaiming(const std::function<DosReply()>& call);
  ConsoleWriter console_;
  bool ReclaimHandle();
  void CloseDosHandle(uint16_t number);
  void CloseNow(uint16_t number);
  void DropTables(uint16_t number);
  // The entry's DOS handle, opening it when needed; 0 on failure (error code set).
  uint8_t EnsureOpen(uint16_t number);
  // Applies the code (or decode) half of the tables to `count` bytes at `at`.
  void Substitute(uint16_t tables, pc::FarPtr at, uint32_t count, bool decode);

  pc::Machine& machine_;
  FileDos& dos_;
  TableMemory& memory_;
  RandomGenerator& random_;
  uint16_t file_table_ = 0;
  uint16_t reverse_table_ = 0;
  uint16_t name_table_ = 0;
  uint32_t name_bytes_ = 0;
  uint16_t next_number_ = kFirstTableFile;
  uint8_t oldest_ = 0;  // head and tail of the recency chain
  uint8_t newest_ = 0;
  uint16_t dos_error_ = 0;
};

}  // namespace kesto
