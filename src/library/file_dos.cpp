// int 21h calls of the file layer.
#include "library/file_dos.h"

#include "pc/machine.h"
#include "pc/regs.h"

namespace kesto {

namespace {
constexpr uint16_t kDosPathNotFound = 3;
}

DosReply FileDos::Call(pc::Regs& regs) {
  machine_.Int(0x21, regs);
  // Success is told by error being 0, so a failure that leaves AX at 0 is turned into error 1.
  if (regs.carry()) return DosReply{0, regs.ax() == 0 ? uint16_t{1} : regs.ax()};
  return DosReply{regs.ax(), 0};
}

// Passes the name in DS:DX, with room kept for its ending zero. A name holding a NUL is refused,
// because DOS would stop there and act on a shorter name. The one buffer is shared, so each call
// overwrites the name before it.
bool FileDos::PutName(std::string_view path, pc::Regs& regs) {
  if (path.size() + 1 > buffer_bytes_ || path.find('\0') != std::string_view::npos) return false;
  machine_.memory().WriteString(buffer_.Linear(), path);
  regs.ds = buffer_.seg;
  regs.set_dx(buffer_.off);
  return true;
}

DosReply FileDos::Create(std::string_view path) {
  pc::Regs r;
  if (!PutName(path, r)) return DosReply{0, kDosPathNotFound};
  r.set_ah(0x3C);
  r.set_cx(0);
  return Call(r);
}

DosReply FileDos::Open(std::string_view path, uint8_t mode) {
  pc::Regs r;
  if (!PutName(path, r)) return DosReply{0, kDosPathNotFound};
  r.set_ah(0x3D);
  r.set_al(mode);
  return Call(r);
}

DosReply FileDos::Close(uint16_t handle) {
  pc::Regs r;
  r.set_ah(0x3E);
  r.set_bx(handle);
  return Call(r);
}

// DOS moves the bytes straight to the given address. At the end of a file it returns fewer than
// count, or 0, without an error, so callers must look at the value.
DosReply FileDos::Read(uint16_t handle, pc::FarPtr to, uint16_t count) {
  pc::Regs r;
  r.set_ah(0x3F);
  r.set_bx(handle);
  r.set_cx(count);
  r.ds = to.seg;
  r.set_dx(to.off);
  return Call(r);
}

DosReply FileDos::Write(uint16_t handle, pc::FarPtr from, uint16_t count) {
  pc::Regs r;
  r.set_ah(0x40);
  r.set_bx(handle);
  r.set_cx(count);
  r.ds = from.seg;
  r.set_dx(from.off);
  return Call(r);
}

DosReply FileDos::Seek(uint16_t handle, uint8_t origin, int32_t offset) {
  pc::Regs r;
  r.set_ah(0x42);
  r.set_al(origin);
  r.set_bx(handle);
  // Made unsigned so that a negative offset splits cleanly: -2 is FFFFFFFEh, giving CX = FFFFh and
  // DX = FFFEh.
  const uint32_t u = static_cast<uint32_t>(offset);
  r.set_cx(static_cast<uint16_t>(u >> 16));
  r.set_dx(static_cast<uint16_t>(u));
  DosReply reply = Call(r);
  // The new position comes back in DX:AX, so the AX that Call stored is only its low half.
  if (reply.ok()) reply.value = (uint32_t{r.dx()} << 16) | r.ax();
  return reply;
}

DosReply FileDos::DeviceInfo(uint16_t handle) {
  pc::Regs r;
  r.set_ax(0x4400);
  r.set_bx(handle);
  DosReply reply = Call(r);
  if (reply.ok()) reply.value = r.dx();
  return reply;
}

uint8_t FileDos::CurrentDrive() {
  pc::Regs r;
  r.set_ah(0x19);
  machine_.Int(0x21, r);
  return r.al();
}

std::optional<std::string> FileDos::CurrentDirectory(uint8_t drive) {
  // Function 47h may fill 64 bytes, the ending zero included.
  if (buffer_bytes_ < 64) return std::nullopt;
  pc::Regs r;
  r.set_ah(0x47);
  r.set_dl(drive);
  r.ds = buffer_.seg;
  r.set_si(buffer_.off);
  if (!Call(r).ok()) return std::nullopt;
  return machine_.memory().ReadString(buffer_.Linear(), 64);
}

}  // namespace kesto
