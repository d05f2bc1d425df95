// int 21h wrappers of the interpreter.
#include "startup/dos_calls.h"

#include <algorithm>

#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/regs.h"
#include "pc/run_result.h"

namespace kesto {
namespace {

// Turns the registers after a call into a DosResult. A failed call whose AX is 0 is given error 1,
// because error 0 would make ok() report success.
DosResult Outcome(const pc::Regs& r) {
  if (r.carry()) return DosResult{0, r.ax() == 0 ? uint16_t{1} : r.ax()};
  return DosResult{r.ax(), 0};
}

}  // namespace

void DosCalls::Call(pc::Regs& regs) {
  machine_.Int(0x21, regs);
}

bool DosCalls::PutString(std::string_view text) {
  // The extra byte is for the ending NUL, so a 64-byte scratch takes 63 characters at most. Calls
  // share this memory, so a string lasts only until the next one uses it.
  if (scratch_bytes_ == 0 || text.size() + 1 > scratch_bytes_) return false;
  machine_.memory().WriteString(scratch_.Linear(), text);
  return true;
}

DosResult DosCalls::Write(uint16_t handle, std::string_view bytes) {
  // Written in pieces through the scratch memory, as a program writes from its own buffer.
  if (scratch_bytes_ == 0) return DosResult{0, 5};
  size_t done = 0;
  while (done < bytes.size()) {
    // The piece is capped by the scratch size, so its count fits the 16 bits of CX: 600 bytes
    // through a scratch of 256 go as 256, 256 and 88.
    const size_t piece = std::min<size_t>(bytes.size() - done, scratch_bytes_);
    machine_.memory().WriteBlock(
        scratch_.Linear(), std::span(reinterpret_cast<const uint8_t*>(bytes.data() + done), piece));
    pc::Regs r;
    r.set_ah(0x40);
    r.set_bx(handle);
    r.set_cx(static_cast<uint16_t>(piece));
    r.ds = scratch_.seg;
    r.set_dx(scratch_.off);
    Call(r);
    if (r.carry()) return Outcome(r);
    done += piece;
    if (r.ax() < piece) break;  // disk full or device refused
  }
  return DosResult{static_cast<uint16_t>(done), 0};
}

DosResult DosCalls::Create(std::string_view path) {
  // A path that does not fit the scratch memory fails as error 3, DOS's path not found, without
  // calling DOS.
  if (!PutString(path)) return DosResult{0, 3};
  pc::Regs r;
  r.set_ah(0x3C);
  r.set_cx(0);
  r.ds = scratch_.seg;
  r.set_dx(scratch_.off);
  Call(r);
  return Outcome(r);
}

DosResult DosCalls::Delete(std::string_view path) {
  if (!PutString(path)) return DosResult{0, 3};
  pc::Regs r;
  r.set_ah(0x41);
  r.ds = scratch_.seg;
  r.set_dx(scratch_.off);
  Call(r);
  return Outcome(r);
}

std::optional<uint64_t> DosCalls::FreeBytes(uint8_t drive) {
  pc::Regs r;
  r.set_ah(0x36);
  r.set_dl(drive);
  Call(r);
  // Function 36h signals a bad drive by AX = FFFFh, not by the carry flag.
  if (r.ax() == 0xFFFF) return std::nullopt;
  // Sectors per cluster times free clusters times bytes per sector, widened first because the
  // product can pass 32 bits: 8 * 1000 * 512 is 4,096,000.
  return uint64_t{r.ax()} * r.bx() * r.cx();
}

DosCalls::Time DosCalls::TimeOfDay() {
  pc::Regs r;
  r.set_ah(0x2C);
  Call(r);
  return Time{r.ch(), r.cl(), r.dh(), r.dl()};
}

DosResult DosCalls::Close(uint16_t handle) {
  pc::Regs r;
  r.set_ah(0x3E);
  r.set_bx(handle);
  Call(r);
  return Outcome(r);
}

DosResult DosCalls::Open(std::string_view path, uint8_t access) {
  if (!PutString(path)) return DosResult{0, 3};
  pc::Regs r;
  r.set_ah(0x3D);
  r.set_al(access);
  r.ds = scratch_.seg;
  r.set_dx(scratch_.off);
  Call(r);
  return Outcome(r);
}

DosResult DosCalls::Read(uint16_t handle, pc::FarPtr buffer, uint16_t count) {
  pc::Regs r;
  r.set_ah(0x3F);
  r.set_bx(handle);
  r.set_cx(count);
  r.ds = buffer.seg;
  r.set_dx(buffer.off);
  Call(r);
  return Outcome(r);
}

std::optional<uint32_t> DosCalls::Seek(uint16_t handle, int32_t offset, uint8_t origin) {
  pc::Regs r;
  r.set_ah(0x42);
  r.set_al(origin);
  r.set_bx(handle);
  // The signed offset travels as two halves, the high word in CX: -2 becomes FFFFh and FFFEh. The
  // new position returns the same way in DX:AX, too wide for the 16-bit value that Outcome gives.
  r.set_cx(static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16));
  r.set_dx(static_cast<uint16_t>(offset));
  Call(r);
  if (r.carry()) return std::nullopt;
  return (uint32_t{r.dx()} << 16) | r.ax();
}

std::optional<uint16_t> DosCalls::DeviceInfo(uint16_t handle) {
  pc::Regs r;
  r.set_ax(0x4400);
  r.set_bx(handle);
  Call(r);
  if (r.carry()) return std::nullopt;
  return r.dx();
}

DosResult DosCalls::Allocate(uint16_t paragraphs) {
  pc::Regs r;
  r.set_ah(0x48);
  r.set_bx(paragraphs);
  Call(r);
  // On failure BX holds the largest block available, which Outcome would lose by giving value 0.
  if (r.carry()) return DosResult{r.bx(), r.ax()};
  return DosResult{r.ax(), 0};
}

DosResult DosCalls::Free(uint16_t segment) {
  pc::Regs r;
  r.set_ah(0x49);
  r.es = segment;
  Call(r);
  return Outcome(r);
}

DosResult DosCalls::Resize(uint16_t segment, uint16_t paragraphs) {
  pc::Regs r;
  r.set_ah(0x4A);
  r.es = segment;
  r.set_bx(paragraphs);
  Call(r);
  if (r.carry()) return DosResult{r.bx(), r.ax()};
  // DOS returns no new size on success, so the requested one is given back; a failure gives the
  // largest possible size from BX.
  return DosResult{paragraphs, 0};
}

void DosCalls::SetBreakCheck(bool on) {
  pc::Regs r;
  r.set_ax(0x3301);
  r.set_dl(on ? 1 : 0);
  Call(r);
}

uint8_t DosCalls::Version() {
  pc::Regs r;
  r.set_ax(0x3000);
  Call(r);
  return r.al();
}

uint16_t DosCalls::CurrentPsp() {
  pc::Regs r;
  r.set_ah(0x62);
  Call(r);
  return r.bx();
}

uint8_t DosCalls::CurrentDrive() {
  pc::Regs r;
  r.set_ah(0x19);
  Call(r);
  return r.al();
}

void DosCalls::SelectDrive(uint8_t drive) {
  pc::Regs r;
  r.set_ah(0x0E);
  r.set_dl(drive);
  Call(r);
}

std::optional<std::string> DosCalls::CurrentDirectory(uint8_t drive) {
  // Function 47h fills up to 64 bytes and takes no length, so a smaller scratch is refused
  // beforehand.
  if (scratch_bytes_ < 64) return std::nullopt;
  pc::Regs r;
  r.set_ah(0x47);
  r.set_dl(drive);
  r.ds = scratch_.seg;
  r.set_si(scratch_.off);
  // Ends the buffer at its first byte, so a call that writes nothing reads back as an empty string
  // and not as leftover text.
  machine_.memory().Write8(scratch_.Linear(), 0);
  Call(r);
  if (r.carry()) return std::nullopt;
  return machine_.memory().ReadString(scratch_.Linear(), 64);
}

DosResult DosCalls::ChangeDirectory(std::string_view path) {
  if (!PutString(path)) return DosResult{0, 3};
  pc::Regs r;
  r.set_ah(0x3B);
  r.ds = scratch_.seg;
  r.set_dx(scratch_.off);
  Call(r);
  return Outcome(r);
}

void DosCalls::Exit(uint8_t code) {
  pc::Regs r;
  r.set_ah(0x4C);
  r.set_al(code);
  Call(r);
  // DOS ends a native process by unwinding to where it was started; should a hooked vector
  // have swallowed the call, end it the same way.
  throw pc::ProcessExit{machine_.dos().current_psp(), code};
}

}  // namespace kesto
