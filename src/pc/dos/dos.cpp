// The kernel object: its parts, the interrupt vectors it owns, and the services the host and
// the interpreter call directly.
#include "pc/dos/dos.h"

#include <ctime>

#include "pc/debug_log.h"
#include "pc/dos/console.h"
#include "pc/dos/file_system.h"
#include "pc/dos/memory_arena.h"
#include "pc/dos/processes.h"

namespace pc::dos {
namespace {

// Segment of the arena's first control block: linear address 1000h, above the interrupt vectors
// and the BIOS data area.
constexpr uint16_t kFirstMcb = 0x0100;
constexpr uint16_t kSystemOwner = 0x0008;  // blocks DOS itself holds

}  // namespace

// Members are built in the order the header declares them, and the later ones take references to
// the earlier: the file system needs the console, the processes need the arena and the files. The
// arena's top is a segment, at 64 paragraphs per KB, so 640 KB gives A000h.
Dos::Dos(pc::Machine& machine)
    : machine_(machine),
      console_(std::make_unique<Console>(machine)),
      arena_(std::make_unique<MemoryArena>(
          machine.memory(), kFirstMcb,
          static_cast<uint16_t>(uint32_t{machine.profile().conventional_kb} * 64))),
      files_(std::make_unique<FileSystem>(machine, *console_)),
      processes_(std::make_unique<Processes>(machine, *arena_, *files_)) {
  // Only a machine on the real clock takes the host's local time; otherwise start_ keeps the fixed
  // defaults of DateTime, so the starting moment is the same in each run.
  if (machine.clock().mode() == ClockMode::kReal) {
    time_t now = std::time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);
    start_ = DateTime{static_cast<uint16_t>(tm.tm_year + 1900),
                      static_cast<uint8_t>(tm.tm_mon + 1),
                      static_cast<uint8_t>(tm.tm_mday),
                      static_cast<uint8_t>(tm.tm_hour),
                      static_cast<uint8_t>(tm.tm_min),
                      static_cast<uint8_t>(tm.tm_sec),
                      0};
  }
  // Needs start_ in its final form, as the BIOS clock is set from it. The arena is then reset
  // before the display block is carved out of it, and the root process is created last, when arena
  // and vectors are ready.
  SyncBiosClock();
  arena_->Reset();
  ReserveDisplayMemory();
  InstallVectors();
  processes_->CreateRoot();
}

// Defined here, where Console, MemoryArena, FileSystem and Processes are complete types; the
// header only forward-declares them, and unique_ptr cannot delete an incomplete type.
Dos::~Dos() = default;

// A PCjr shows the last 32 KB of its first 128 KB of RAM: a block owned by DOS keeps
// programs out of it, as the memory below and above stays free.
void Dos::ReserveDisplayMemory() {
  const Profile& p = machine_.profile();
  if (p.adapter != AdapterKind::kPcjr) return;
  // All values are in paragraphs. With a display base of 0 and 32 KB of video memory, end is 2000h
  // and first is 1800h. The lower block's data starts at 101h, after its control block, and one
  // more paragraph goes to the control block of the display block, so before is 1800h - 1 - 101h =
  // 16FEh.
  uint32_t end = (p.display_ram_base + 0x20000) >> 4;
  uint32_t first = end - uint32_t(p.video_memory_kb) * 64;
  uint32_t before = first - 1 - (kFirstMcb + 1u);
  // Leaves when the machine has too little memory to hold the display area, or when no room is
  // left below it. The subtraction above may have wrapped in that second case, but its result is
  // then unused.
  if (end > arena_->top() || first <= kFirstMcb + 2u) return;
  // The lower block is only a spacer: taking it first pushes the next allocation up to start
  // exactly at first. It is freed once the display block is in place, which gives that memory back
  // to programs.
  MemoryArena::Result below = arena_->Allocate(uint16_t(before), kSystemOwner);
  MemoryArena::Result hole = arena_->Allocate(uint16_t(end - first), kSystemOwner);
  if (below.error == 0) arena_->Free(below.segment);
  if (hole.error == 0) arena_->SetName(hole.segment, "SC");
}

// Each vector gets the address of a trap stub whose handler runs natively. The handlers capture
// this, so the Dos object has to outlive any use of the vectors. The TrapReturn value picks how
// the stub goes back to the caller.
void Dos::InstallVectors() {
  Machine& m = machine_;
  m.SetVector(0x20, m.AddTrap("int 20h", TrapReturn::kInterrupt,
                              [this](Regs&) { processes_->Terminate(0, 0); }));
  m.SetVector(0x21, m.AddTrap("int 21h", TrapReturn::kInterrupt, [this](Regs& r) { Int21(r); }));
  // Where a program's PSP says to go when it ends; exec returns to its caller directly.
  m.SetVector(0x22, m.AddTrap("dos terminate address", TrapReturn::kIret, [](Regs&) {}));
  m.SetVector(0x23, m.AddTrap("dos ctrl-break", TrapReturn::kIret, [](Regs&) {}));
  m.SetVector(0x24, m.AddTrap("dos critical error", TrapReturn::kIret,
                              [](Regs& r) { r.set_al(3); }));  // fail the call
  // Absolute disk read and write: drives are host folders, so there are no sectors to reach.
  // Like DOS's, these return with RETF and leave the caller's flags on its stack.
  for (uint8_t n : {uint8_t{0x25}, uint8_t{0x26}}) {
    m.SetVector(n, m.AddTrap(n == 0x25 ? "int 25h" : "int 26h", TrapReturn::kFar, [](Regs& r) {
      r.set_ax(0x8002);  // attachment failed to respond, drive not ready
      r.set_carry(true);
    }));
  }
  m.SetVector(0x27, m.AddTrap("int 27h", TrapReturn::kInterrupt, [this](Regs& r) {
    // DX counts the bytes to keep, rounded up to whole paragraphs: 0101h gives (257 + 15) / 16 =
    // 17. The sum is made in 32 bits, so FFFFh gives 1000h instead of wrapping to 0. Type 3 marks
    // a program that stayed resident.
    processes_->Terminate(0, 3, static_cast<uint16_t>((uint32_t{r.dx()} + 15) / 16));
  }));
  m.SetVector(0x28, m.AddTrap("dos idle", TrapReturn::kIret, [](Regs&) {}));
  m.SetVector(0x29, m.AddTrap("dos fast console", TrapReturn::kIret, [this](Regs& r) {
    char c = static_cast<char>(r.al());
    console_->Write(1, std::string_view(&c, 1));
  }));
}

void Dos::ReportUnknown(const Regs& r) {
  uint8_t ah = r.ah();
  // One bit for each of the 256 AH values, in eight words: AH = 6Ch (108) is bit 12 of word 3. A
  // program that polls an unsupported function thus logs it once, with the AX of its first call.
  uint32_t bit = 1u << (ah % 32);
  if (reported_unknown_[ah / 32] & bit) return;
  reported_unknown_[ah / 32] |= bit;
  DebugLog("dos", "int 21h function %02Xh (AX=%04X) not supported", ah, r.ax());
}

void Dos::Fail(Regs& r, uint16_t error) {
  last_error_ = error;
  r.set_ax(error);
  r.set_carry(true);
}

bool Dos::MapDrive(char letter, const std::filesystem::path& host_dir, DriveAccess access) {
  return files_->MapDrive(letter, host_dir, access);
}
bool Dos::IsDriveMapped(char letter) const {
  return files_->IsDriveMapped(letter);
}
std::optional<std::filesystem::path> Dos::DriveFolder(char letter) const {
  return files_->DriveFolder(letter);
}
std::optional<std::string> Dos::DosPathOf(const std::filesystem::path& host_path) const {
  return files_->DosPathOf(host_path);
}
Dos::HostPath Dos::ResolveDosPath(std::string_view dos_path) {
  ResolvedPath r = files_->Resolve(dos_path);
  if (r.error) return HostPath{{}, r.error};
  // A device name resolves without an error but has no host file behind it, so it is refused here.
  if (r.device.is_device()) return HostPath{{}, kErrAccessDenied};
  return HostPath{r.host, 0};
}
uint8_t Dos::current_drive() const {
  return files_->current_drive();
}
bool Dos::SetCurrentDrive(uint8_t drive) {
  return files_->SetCurrentDrive(drive);
}
void Dos::SetConsoleSink(ConsoleSink sink) {
  console_->SetSink(std::move(sink));
}
void Dos::SetStartDateTime(const DateTime& start) {
  start_ = start;
  // Drops the shifts made by earlier set-date and set-time calls, which were relative to the old
  // start. Time already elapsed on the machine clock still counts: ten seconds into a run, the
  // clock reads start plus ten seconds.
  offset_hundredths_ = 0;
  SyncBiosClock();
}
void Dos::SetMasterEnvironment(const std::vector<std::string>& entries) {
  processes_->SetMasterEnvironment(entries);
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

uint8_t Dos::RunNativeProgram(const NativeProgram& program, std::string_view command_tail) {
  return processes_->RunNative(program, command_tail);
}

ProgramOutcome Dos::LoadAndRun(std::string_view dos_path, std::string_view command_tail,
                               uint64_t budget) {
  ExecRequest request;
  request.path = std::string(dos_path);
  request.SetTail(command_tail);
  request.BlankFcbs();
  ExecOutcome exec = processes_->Exec(request, budget);
  ProgramOutcome out;
  out.dos_error = exec.error;
  // Nothing ran, so the return code is not read; it would not belong to this program.
  if (exec.error) return out;
  out.run = exec.run;
  // Termination is the normal end of a program, so it is replaced by a default result; other
  // statuses pass through to tell the caller why the run failed.
  if (out.run.status == RunStatus::kTerminated) out.run = RunResult{};
  out.exit_code = static_cast<uint8_t>(processes_->return_code());
  // The type sits in the high byte and the exit code in the low one: 0305h means code 5, stayed
  // resident.
  out.exit_type = static_cast<uint8_t>(processes_->return_code() >> 8);
  return out;
}

}  // namespace pc::dos
