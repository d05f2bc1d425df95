// The interpreter's DOS services: typed wrappers around int 21h, issued through the vector
// table (machine.Int) so that a program that hooked DOS sees the interpreter's calls too.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pc/far_ptr.h"

namespace pc {
class Machine;
struct Regs;
}  // namespace pc

namespace kesto {

// A DOS call's outcome: the value it gives, or the DOS error code (carry set).
struct DosResult {
  uint16_t value = 0;
  uint16_t error = 0;
  bool ok() const { return error == 0; }
};

class DosCalls {
 public:
  explicit DosCalls(pc::Machine& machine) : machine_(machine) {}

  // Memory the calls that pass strings or buffers use: a spot of the interpreter's own
  // memory (below its stack) that nothing else holds while a call runs.
  void SetScratch(pc::FarPtr at, uint16_t size_bytes) {
    scratch_ = at;
    scratch_bytes_ = size_bytes;
  }

  // 40h: writes bytes to a handle (1 standard output, 2 standard error).
  DosResult Write(uint16_t handle, std::string_view bytes);
  void Print(std::string_view text) { Write(1, text); }
  // 3Ch/3Dh/3Eh: create (truncate) or open a file, and close it.
  DosResult Create(std::string_view path);
  DosResult Close(uint16_t handle);
  // 3Dh: opens a file (access 0 read, 1 write, 2 both); 3Fh: reads into machine memory;
  // 42h: moves the file pointer (origin 0 start, 1 current, 2 end), giving the new position.
  DosResult Open(std::string_view path, uint8_t access);
  DosResult Read(uint16_t handle, pc::FarPtr buffer, uint16_t count);
  std::optional<uint32_t> Seek(uint16_t handle, int32_t offset, uint8_t origin);
  // 44h 00h: the device information word (bit 7: a character device).
  std::optional<uint16_t> DeviceInfo(uint16_t handle);
  // 48h/49h/4Ah: memory blocks. Allocate gives the segment; on failure `value` holds the
  // largest block available.
  DosResult Allocate(uint16_t paragraphs);
  DosResult Free(uint16_t segment);
  DosResult Resize(uint16_t segment, uint16_t paragraphs);
  // 33h 01h: Ctrl-Break checking.
  void SetBreakCheck(bool on);
  // 30h: major version.
  uint8_t Version();
  // 62h: the current program's PSP segment.
  uint16_t CurrentPsp();
  // 19h / 0Eh: current drive (0 = A:), select a drive.
  uint8_t CurrentDrive();
  void SelectDrive(uint8_t drive);
  // 47h: the current directory of a drive (1 = A:, 0 = default), without drive or leading
  // backslash; 3Bh: change directory.
  std::optional<std::string> CurrentDirectory(uint8_t drive);
  DosResult ChangeDirectory(std::string_view path);
  // 41h: deletes a file.
  DosResult Delete(std::string_view path);
  // 36h: free bytes on a drive (0 = current, 1 = A:); nullopt for an invalid drive.
  std::optional<uint64_t> FreeBytes(uint8_t drive);
  // 2Ch: the time of day.
  struct Time {
    uint8_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
  };
  Time TimeOfDay();
  // 4Ch: ends the process. Does not return.
  [[noreturn]] void Exit(uint8_t code);

 private:
  void Call(pc::Regs& regs);
  // Places a NUL-ended string in the scratch memory; false when it does not fit.
  bool PutString(std::string_view text);

  pc::Machine& machine_;
  pc::FarPtr scratch_{};
  uint16_t scratch_bytes_ = 0;
};

}  // namespace kesto
