// The root process, PSPs, environments, native programs and termination.
#include "pc/dos/processes.h"

#include <algorithm>

#include "pc/debug_log.h"
#include "pc/dos/dos.h"
#include "pc/dos/file_system.h"
#include "pc/dos/memory_arena.h"
#include "pc/machine.h"

namespace pc::dos {
namespace {

// Gives programs a DOS process context in emulated memory: an environment block, a PSP, inherited
// handles and a DTA. CreateRoot comes first, because children copy their environment and handles
// from the current process. RunNative pushes an entry that remembers the parent and its DTA; End
// releases the child's resources and makes the parent current again, and Pop drops the entry.
// Termination reaches a native program's caller as a ProcessExit exception, while an emulated
// program is stopped through the machine.
constexpr size_t kMaxEnvironmentBytes = 32768;
constexpr uint16_t kRootEnvironmentParagraphs = 32;  // 512 bytes, as a shell's /E:512

}  // namespace

// The length byte, 126 characters and the CR fill the 128 bytes exactly, which is why longer text
// is cut. The length leaves out the CR: "/C" is stored as 2, '/', 'C', CR.
void ExecRequest::SetTail(std::string_view text) {
  tail.fill(0);
  size_t n = std::min<size_t>(text.size(), 126);
  tail[0] = static_cast<uint8_t>(n);
  for (size_t i = 0; i < n; ++i) tail[1 + i] = static_cast<uint8_t>(text[i]);
  tail[1 + n] = '\r';
}

// Bytes 1 to 11 are the 8-character name and 3-character extension, padded with spaces.
void ExecRequest::BlankFcbs() {
  fcb1.fill(0);
  fcb2.fill(0);
  for (size_t i = 1; i < 12; ++i) fcb1[i] = fcb2[i] = ' ';
}

Processes::Processes(pc::Machine& machine, MemoryArena& arena, FileSystem& files)
    : machine_(machine), arena_(arena), files_(files) {
  // Held only as a list for now; CreateRoot writes it into emulated memory once the root's
  // environment block exists.
  master_environment_ = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"};
}

Processes::~Processes() = default;

void Processes::CreateRoot() {
  constexpr uint16_t kSystemOwner = 0x0008;  // until the root's own PSP segment is known
  MemoryArena::Result psp = arena_.Allocate(kPspParagraphs, kSystemOwner);
  MemoryArena::Result env = arena_.Allocate(kRootEnvironmentParagraphs, kSystemOwner);
  root_psp_ = psp.segment;
  root_env_ = env.segment;
  arena_.SetOwner(root_psp_, root_psp_);
  arena_.SetOwner(root_env_, root_psp_);
  arena_.SetName(root_psp_, "COMMAND");
  ExecRequest request;
  request.SetTail("");
  request.BlankFcbs();
  BuildPsp(root_psp_, root_psp_, arena_.top(), root_env_, request);
  // Must follow BuildPsp, which resets the whole handle table to kNoFile.
  files_.OpenStandardHandles(root_psp_);
  current_psp_ = root_psp_;
  dta_ = FarPtr{root_psp_, kPspTail};
  SetMasterEnvironment(master_environment_);
}

void Processes::SetMasterEnvironment(const std::vector<std::string>& entries) {
  master_environment_ = entries;
  if (root_env_ == 0) return;
  std::string block;
  for (const std::string& e : entries) {
    // An empty string would mark the end of the environment and hide the entries after it.
    if (e.empty()) continue;
    block += e;
    block += '\0';
  }
  block += '\0';
  uint32_t need = static_cast<uint32_t>((block.size() + 15) / 16);
  if (need > arena_.SizeOf(root_env_)) {
    // The new block is allocated before the old one is freed, so on failure the root keeps its old
    // environment block.
    MemoryArena::Result bigger = arena_.Allocate(static_cast<uint16_t>(need), root_psp_);
    if (bigger.error) {
      DebugLog("dos", "master environment of %zu bytes does not fit", block.size());
      return;
    }
    arena_.Free(root_env_);
    root_env_ = bigger.segment;
    // Children find the environment to copy through this PSP field, so it has to follow the move.
    machine_.memory().Write16(FarPtr{root_psp_, kPspEnvironment}, root_env_);
  }
  uint32_t at = FarPtr{root_env_, 0}.Linear();
  machine_.memory().Fill(at, uint32_t{arena_.SizeOf(root_env_)} * 16, 0);
  machine_.memory().WriteBlock(
      at, std::span(reinterpret_cast<const uint8_t*>(block.data()), block.size()));
}

// Returns the strings with their closing NULs: "A=1" comes back as 5 bytes. Without a double NUL
// within kMaxEnvironmentBytes the result is empty, and MakeEnvironment reports a bad environment.
std::optional<std::vector<uint8_t>> Processes::EnvironmentStrings(uint16_t env) const {
  std::vector<uint8_t> out;
  if (env == 0) {
    out.push_back(0);
    return out;
  }
  const Memory& m = machine_.memory();
  uint32_t at = FarPtr{env, 0}.Linear();
  // The strings end with an empty one; an environment that starts empty is one NUL.
  if (m.Read8(at) == 0) {
    out.push_back(0);
    return out;
  }
  for (size_t i = 0; i + 1 < kMaxEnvironmentBytes; ++i) {
    uint8_t b = m.Read8(at + static_cast<uint32_t>(i));
    out.push_back(b);
    if (b == 0 && m.Read8(at + static_cast<uint32_t>(i) + 1) == 0) {
      out.push_back(0);
      return out;
    }
  }
  return std::nullopt;
}

uint16_t Processes::MakeEnvironment(uint16_t source, const std::string& program_path,
                                    uint16_t& error) {
  std::optional<std::vector<uint8_t>> strings = EnvironmentStrings(source);
  if (!strings) {
    error = kErrBadEnvironment;
    return 0;
  }
  std::vector<uint8_t> block = std::move(*strings);
  block.push_back(1);  // one string follows: the program's own path
  block.push_back(0);
  block.insert(block.end(), program_path.begin(), program_path.end());
  block.push_back(0);
  // Owned by the current process for now, since the child has no PSP yet; RunNative hands it over
  // later.
  MemoryArena::Result env =
      arena_.Allocate(static_cast<uint16_t>((block.size() + 15) / 16), current_psp_);
  if (env.error) {
    error = env.error;
    return 0;
  }
  machine_.memory().WriteBlock(FarPtr{env.segment, 0}.Linear(), block);
  error = 0;
  return env.segment;
}

void Processes::BuildPsp(uint16_t psp, uint16_t parent, uint16_t top, uint16_t env,
                         const ExecRequest& request) {
  Memory& m = machine_.memory();
  auto at = [psp](uint16_t offset) { return FarPtr{psp, offset}; };
  m.Fill(at(0).Linear(), 256, 0);
  m.Write8(at(0), 0xCD);  // int 20h
  m.Write8(at(1), 0x20);
  m.Write16(at(kPspTopOfMemory), top);
  // The three vectors are saved here so that End can put them back, whatever the program installed
  // meanwhile.
  m.WriteFarPtr(at(kPspTerminate).Linear(), machine_.GetVector(0x22));
  m.WriteFarPtr(at(kPspBreak).Linear(), machine_.GetVector(0x23));
  m.WriteFarPtr(at(kPspCriticalError).Linear(), machine_.GetVector(0x24));
  m.Write16(at(kPspParent), parent);
  m.Fill(at(kPspHandles).Linear(), kHandlesPerProcess, kNoFile);
  m.Write16(at(kPspEnvironment), env);
  m.Write16(at(kPspHandleCount), kHandlesPerProcess);
  m.WriteFarPtr(at(kPspHandlePointer).Linear(), at(kPspHandles));
  m.Write32(at(0x38), 0xFFFFFFFF);  // previous PSP: none
  m.Write16(at(0x40), 0x0005);      // version reported to this program
  m.Write8(at(0x50), 0xCD);         // int 21h; retf
  m.Write8(at(0x51), 0x21);
  m.Write8(at(0x52), 0xCB);
  m.WriteBlock(at(kPspFcb1).Linear(), request.fcb1);
  m.WriteBlock(at(kPspFcb2).Linear(), request.fcb2);
  m.WriteBlock(at(kPspTail).Linear(), request.tail);
}

std::string Processes::CanonicalPath(std::string_view dos_path) {
  ResolvedPath r = files_.Resolve(dos_path);
  if (!r.error) return r.DosPath();
  std::string path = UpperAscii(dos_path);
  if (path.size() < 2 || path[1] != ':')
    path = std::string(1, static_cast<char>('A' + files_.current_drive())) + ":\\" + path;
  return path;
}

// A second call gives 0 until another process ends.
uint16_t Processes::TakeReturnCode() {
  uint16_t code = return_code_;
  return_code_ = 0;
  return code;
}

// The pointer refers into `stack_`, so it is good only until an entry is pushed or erased.
Processes::Process* Processes::Find(uint16_t psp) {
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
    if (it->psp == psp) return &*it;
  return nullptr;
}

void Processes::Pop(uint16_t psp) {
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    if (it->psp == psp) {
      // A reverse iterator's base() is one element further on, hence the step before converting.
      stack_.erase(std::next(it).base());
      return;
    }
  }
}

// Does nothing the second time, so RunNative can call it without knowing whether Terminate already
// did. The entry itself stays on the stack until Pop.
void Processes::End(Process& process, uint8_t code, uint8_t type, uint16_t keep_paragraphs) {
  if (process.ended) return;
  process.ended = true;
  Memory& m = machine_.memory();
  uint16_t psp = process.psp;
  machine_.SetVector(0x22, m.ReadFarPtr(FarPtr{psp, kPspTerminate}.Linear()));
  machine_.SetVector(0x23, m.ReadFarPtr(FarPtr{psp, kPspBreak}.Linear()));
  machine_.SetVector(0x24, m.ReadFarPtr(FarPtr{psp, kPspCriticalError}.Linear()));
  if (type == 3) {
    arena_.Resize(psp, std::max<uint16_t>(keep_paragraphs, 6));  // resident: memory and files stay
  } else {
    files_.CloseAll(psp);
    arena_.FreeOwnedBy(psp);
  }
  // The type goes in the high byte: a resident exit with code 5 gives 0305h.
  return_code_ = static_cast<uint16_t>(type << 8 | code);
  current_psp_ = process.parent;
  dta_ = process.parent_dta;
}

void Processes::Terminate(uint8_t code, uint8_t type, uint16_t keep_paragraphs) {
  Process* process = Find(current_psp_);
  // Function 50h can make any segment the current PSP, so when it matches no entry the newest
  // process is ended instead.
  if (!process && !stack_.empty()) process = &stack_.back();
  if (!process || process->ended) {
    DebugLog("dos", "terminate (code %u) with no program running: ignored", code);
    return;
  }
  End(*process, code, type, keep_paragraphs);
  if (process->native) throw ProcessExit{process->psp, code};
  machine_.TerminateRunningProgram();
}

// Returns the program's exit code, but also 255 when it could not be started.
uint8_t Processes::RunNative(const NativeProgram& program, std::string_view command_tail) {
  ExecRequest request;
  request.SetTail(command_tail);
  request.BlankFcbs();
  std::string path = CanonicalPath(program.dos_path);
  uint16_t error = 0;
  uint16_t env =
      MakeEnvironment(machine_.memory().Read16(FarPtr{current_psp_, kPspEnvironment}), path, error);
  if (!env) return 255;
  // Measured after the environment is allocated, because the program then takes this entire block.
  // A damaged chain gives a largest size of 0 and fails the check below.
  MemoryArena::Result largest = arena_.Largest();
  if (largest.largest < uint32_t{kPspParagraphs} + program.image_paragraphs) {
    arena_.Free(env);
    return 255;
  }
  MemoryArena::Result block = arena_.Allocate(largest.largest, current_psp_);
  if (block.error) {
    arena_.Free(env);
    return 255;
  }
  uint16_t psp = block.segment;
  // With both blocks owned by the child, FreeOwnedBy releases them together when it ends.
  arena_.SetOwner(env, psp);
  arena_.SetOwner(psp, psp);
  std::string base = path.substr(path.find_last_of('\\') + 1);
  // "C:\TOOLS\EDIT.EXE" is shown as "EDIT".
  arena_.SetName(psp, base.substr(0, std::min<size_t>(base.find('.'), 8)));
  BuildPsp(psp, current_psp_, static_cast<uint16_t>(psp + largest.largest), env, request);
  files_.InheritHandles(current_psp_, psp);

  stack_.push_back(Process{psp, current_psp_, true, false, dta_});
  current_psp_ = psp;
  dta_ = FarPtr{psp, kPspTail};
  auto finish = [&](uint8_t code) {
    if (Process* p = Find(psp)) End(*p, code, 0, 0);
    Pop(psp);
  };
  try {
    program.main(psp);
  } catch (const ProcessExit& exit) {
    if (exit.process_psp == psp) {
      // Terminate ran End before throwing, so only the entry is left to remove.
      Pop(psp);
      return exit.exit_code;
    }
    // The exit belongs to another process: this one is ended with the same code and the exception
    // travels on to its owner.
    finish(exit.exit_code);
    throw;
  } catch (...) {
    finish(255);
    throw;
  }
  // Returning from main without calling Terminate counts as exit code 0.
  finish(0);
  return 0;
}

}  // namespace pc::dos
