// The DOS kernel of the virtual PC: int 21h and its neighbours (20h, 22h-24h), the memory
// arena, processes (PSP, environment, exec), files and directories on host folders mapped as
// drives, the console and the clock services. Programs reach it through int 21h; the host and
// the interpreter use the methods below.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/drive_access.h"
#include "pc/machine.h"
#include "pc/regs.h"
#include "pc/run_result.h"

namespace pc::dos {

class Console;
class MemoryArena;
class FileSystem;
class Processes;

// Where console output (int 21h 02h, 06h, 09h, and 40h on a console handle) goes: handle 1
// is standard output, 2 standard error.
using ConsoleSink = std::function<void(int handle, std::string_view text)>;

// A calendar date and time of day, as int 21h 2Ah/2Ch report them.
struct DateTime {
  uint16_t year = 1994;
  uint8_t month = 6;
  uint8_t day = 1;
  uint8_t hour = 10;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
};

// A program whose code is native C++ but which runs as a DOS process: it gets a PSP, an
// environment naming it and the memory of a program image of `image_paragraphs` (the rest
// of its block up to the top of memory is its own too, as EXEC gives it).
struct NativeProgram {
  std::string dos_path;  // e.g. "C:\\KESTORT.EXE"; made a full upper-case path
  uint16_t image_paragraphs = 0;
  std::function<void(uint16_t psp)> main;
};

// What LoadAndRun gives back.
struct ProgramOutcome {
  RunResult run;           // ok, or why the emulated program failed
  uint16_t dos_error = 0;  // nonzero when the program could not be loaded (DOS error code)
  uint8_t exit_code = 0;   // the code it ended with (int 21h 4Ch AL)
  uint8_t exit_type = 0;   // 0 normal, 2 failed on the CPU (code 255), 3 stayed resident
  bool ok() const { return run.ok() && dos_error == 0; }
};

class Dos {
 public:
  explicit Dos(pc::Machine& machine);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // --- drives ----------------------------------------------------------------------------
  // Maps drive `letter` (A-Z, either case) to a host folder, which must exist. C: is the
  // host's current folder until mapped otherwise. Every DOS path on the drive resolves
  // inside that folder. `access` makes it read-only or limits how much its files may grow.
  bool MapDrive(char letter, const std::filesystem::path& host_dir, DriveAccess access = {});
  bool IsDriveMapped(char letter) const;
  // The host folder of a mapped drive.
  std::optional<std::filesystem::path> DriveFolder(char letter) const;
  // The DOS path ("C:\DIR\FILE.TXT") of a host file inside a mapped drive, if it is inside one.
  std::optional<std::string> DosPathOf(const std::filesystem::path& host_path) const;
  // The host path a DOS path resolves to (the file need not exist; its folder must), or the
  // DOS error code: 3 (no such folder or drive, a bad name) or 5 (a device, a link out).
  struct HostPath {
    std::filesystem::path path;
    uint16_t error = 0;
  };
  HostPath ResolveDosPath(std::string_view dos_path);
  // Current drive (0 = A:) and directory, as 19h and 47h report them.
  uint8_t current_drive() const;
  bool SetCurrentDrive(uint8_t drive);

  // --- console and clock -----------------------------------------------------------------
  void SetConsoleSink(ConsoleSink sink);
  // The date and time the DOS clock reads at machine clock 0. Default 1994-06-01 10:00:00
  // in virtual time, the host's local time in real time. The BIOS clock is set to match.
  void SetStartDateTime(const DateTime& start);
  DateTime Now() const;

  // --- processes -------------------------------------------------------------------------
  // The master environment ("NAME=value" strings) that the first program inherits. Default:
  // COMSPEC=C:\COMMAND.COM and PATH=C:\. Takes effect for programs started afterwards.
  void SetMasterEnvironment(const std::vector<std::string>& entries);
  // Builds the process as EXEC would (largest free block, PSP, environment naming it,
  // command tail), makes it current and runs main(psp). main ends by returning (exit code 0)
  // or through int 21h 4Ch (pc::ProcessExit, caught here). The process's files are closed
  // and its memory freed afterwards; the parent becomes current again. Gives the exit code,
  // or 255 when the process cannot be built (no memory).
  uint8_t RunNativeProgram(const NativeProgram& program, std::string_view command_tail);
  // Loads a .COM or MZ .EXE from a DOS path and runs it to its end, as a child of the current
  // process (the root when nothing runs). Command tails here and in RunNativeProgram are the
  // text after the program name as a shell passes it (usually starting with a blank), cut at
  // 126 characters.
  ProgramOutcome LoadAndRun(std::string_view dos_path, std::string_view command_tail,
                            uint64_t budget = kDefaultInstructionBudget);
  // The current PSP segment (int 21h 51h/62h). With no program running it is the root
  // process's: the resident shell at the bottom of the arena that owns the standard handles
  // and the master environment.
  uint16_t current_psp() const;
  uint16_t root_psp() const;
  void SetCurrentPsp(uint16_t psp);
  // The return code of the last child process, as int 21h 4Dh gives it (type in the high byte).
  uint16_t last_return_code() const;
  // Why the last exec'd child failed on the CPU (empty when it ended normally).
  const std::string& last_child_failure() const;

  // --- the interrupt services ------------------------------------------------------------
  // int 21h as the trap at vector 21h runs it; native callers normally go through
  // Machine::Int(0x21, regs) so that hooked vectors see the call.
  void Int21(Regs& regs);

  MemoryArena& arena() { return *arena_; }
  FileSystem& files() { return *files_; }

 private:
  void InstallVectors();
  void ReserveDisplayMemory();
  void ReportUnknown(const Regs& regs);
  void Fail(Regs& regs, uint16_t error);
  void Succeed(Regs& regs) { regs.set_carry(false); }
  // int21.cpp
  void ConsoleFunction(Regs& regs);
  void MemoryFunction(Regs& regs);
  void ProcessFunction(Regs& regs);
  void SystemFunction(Regs& regs);
  // file_services.cpp
  void FileFunction(Regs& regs);
  void IoctlFunction(Regs& regs);
  void ExtendedOpen(Regs& regs);
  void SetHandleCount(Regs& regs);
  std::string PathAt(uint16_t segment, uint16_t offset) const;
  // dos_clock.cpp
  int64_t NowHundredths() const;  // since day 0 of the civil calendar in use
  void ClockFunction(Regs& regs);
  // Sets the BIOS clock (tick count and real-time clock) to the DOS date and time, so that
  // programs reading either see the same moment.
  void SyncBiosClock();

  pc::Machine& machine_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<MemoryArena> arena_;
  std::unique_ptr<FileSystem> files_;
  std::unique_ptr<Processes> processes_;
  DateTime start_;
  int64_t offset_hundredths_ = 0;  // moved by the set-date and set-time functions
  bool break_check_ = false;
  bool verify_ = false;
  uint16_t last_error_ = 0;
  uint32_t reported_unknown_[8] = {};  // bit per AH value reported once
};

}  // namespace pc::dos
