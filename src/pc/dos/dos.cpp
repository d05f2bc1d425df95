// The kernel object: its parts, the interrupt vectors it owns and the int 21h dispatcher.
#include "pc/dos/dos.h"

#include <cstdio>

#include "pc/debug_log.h"
#include "pc/dos/file_system.h"
#include "pc/dos/memory_arena.h"
#include "pc/dos/processes.h"

namespace pc::dos {
namespace {

constexpr uint16_t kFirstMcb = 0x0100;

void Fail(Regs& r, uint16_t error) {
  r.set_ax(error);
  r.set_carry(true);
}

}  // namespace

Dos::Dos(pc::Machine& machine)
    : machine_(machine),
      arena_(std::make_unique<MemoryArena>(
          machine.memory(), kFirstMcb,
          static_cast<uint16_t>(uint32_t{machine.profile().conventional_kb} * 64))),
      files_(std::make_unique<FileSystem>(machine)) {
  arena_->Reset();
  console_ = [](int handle, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), handle == 2 ? stderr : stdout);
  };
  processes_ = std::make_unique<Processes>(machine, *this);
  InstallVectors();
}

Dos::~Dos() = default;

void Dos::InstallVectors() {
  machine_.SetVector(
      0x21, machine_.AddTrap("int 21h", TrapReturn::kInterrupt, [this](Regs& r) { Int21(r); }));
}

void Dos::ReportUnknown(const Regs& r) {
  uint8_t ah = r.ah();
  uint32_t bit = 1u << (ah % 32);
  if (reported_unknown_[ah / 32] & bit) return;
  reported_unknown_[ah / 32] |= bit;
  DebugLog("dos", "int 21h function %02Xh (AX=%04X) not supported", ah, r.ax());
}

void Dos::Int21(Regs& r) {
  switch (r.ah()) {
    case 0x30:  // version
      r.set_ax(0x0005);
      r.set_bx(0);
      r.set_cx(0);
      break;
    case 0x48: {  // allocate memory
      MemoryArena::Result res = arena_->Allocate(r.bx(), current_psp());
      if (res.error) {
        Fail(r, res.error);
        if (res.error == kErrNoMemory) r.set_bx(res.largest);
      } else {
        r.set_ax(res.segment);
        r.set_carry(false);
      }
      break;
    }
    case 0x49: {  // free memory
      MemoryArena::Result res = arena_->Free(r.es);
      if (res.error) {
        Fail(r, res.error);
      } else {
        r.set_carry(false);
      }
      break;
    }
    case 0x4A: {  // resize memory
      MemoryArena::Result res = arena_->Resize(r.es, r.bx());
      if (res.error) {
        Fail(r, res.error);
        if (res.error == kErrNoMemory) r.set_bx(res.largest);
      } else {
        r.set_carry(false);
      }
      break;
    }
    default:
      ReportUnknown(r);
      r.set_al(0);
      break;
  }
}

bool Dos::MapDrive(char letter, const std::filesystem::path& host_dir) {
  return files_->MapDrive(letter, host_dir);
}
bool Dos::IsDriveMapped(char letter) const {
  return files_->IsDriveMapped(letter);
}
std::optional<std::filesystem::path> Dos::DriveFolder(char letter) const {
  return files_->DriveFolder(letter);
}
uint8_t Dos::current_drive() const {
  return files_->current_drive();
}
bool Dos::SetCurrentDrive(uint8_t drive) {
  return files_->SetCurrentDrive(drive);
}
void Dos::SetConsoleSink(ConsoleSink sink) {
  console_ = std::move(sink);
}
uint16_t Dos::current_psp() const {
  return processes_->current_psp();
}
void Dos::SetCurrentPsp(uint16_t psp) {
  processes_->set_current_psp(psp);
}
uint16_t Dos::root_psp() const {
  return processes_->root_psp();
}
uint16_t Dos::last_return_code() const {
  return processes_->return_code();
}
const std::string& Dos::last_child_failure() const {
  return processes_->last_failure();
}

}  // namespace pc::dos

// Being filled in: the process and path services below answer with failures until then.
namespace pc::dos {
std::optional<std::string> Dos::DosPathOf(const std::filesystem::path&) const {
  return std::nullopt;
}
Dos::HostPath Dos::ResolveDosPath(std::string_view) {
  return HostPath{{}, kErrPathNotFound};
}
void Dos::SetStartDateTime(const DateTime& start) {
  start_ = start;
}
DateTime Dos::Now() const {
  return start_;
}
void Dos::SetMasterEnvironment(const std::vector<std::string>&) {}
uint8_t Dos::RunNativeProgram(const NativeProgram&, std::string_view) {
  return 255;
}
ProgramOutcome Dos::LoadAndRun(std::string_view, std::string_view, uint64_t) {
  ProgramOutcome o;
  o.dos_error = kErrFileNotFound;
  return o;
}
}  // namespace pc::dos
