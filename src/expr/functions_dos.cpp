// int 21h wrappers of the built-in functions.
#include "expr/functions_dos.h"

#include "library/file_layer.h"
#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "pc/machine.h"
#include "pc/regs.h"

namespace kesto {
namespace {

constexpr uint16_t kDosInvalidDrive = 15;
constexpr uint16_t kNameBytes = FunctionDos::kMaxPath + 1;

}  // namespace

// DOS signals failure with the carry flag and puts the code in AX. After success AX can hold
// anything, so 0 is stored, which also clears an earlier error.
void FunctionDos::Record(const pc::Regs& regs) {
  files_.set_dos_error(regs.carry() ? regs.ax() : 0);
}

// Over-long names are refused before anything is allocated or DOS is called, so WriteString cannot
// run past its half of the buffer.
bool FunctionDos::NameCall(uint8_t function, std::string_view name, std::string_view second) {
  if (name.size() > kMaxPath || second.size() > kMaxPath) {
    files_.set_dos_error(kDosPathNotFound);
    return false;
  }
  // One block of 256 bytes holds both names, the second at offset 128. For calls with one name the
  // second half holds an empty string.
  uint16_t buffer = heap_.NearAlloc(kKindBytes, 2 * kNameBytes);
  if (buffer == 0) {
    files_.set_dos_error(kDosNoMemory);
    return false;
  }
  const uint16_t second_at = static_cast<uint16_t>(buffer + kNameBytes);
  data_.WriteString(buffer, name);
  data_.WriteString(second_at, second);
  pc::Regs r;
  r.set_ah(function);
  r.ds = data_.segment();
  r.es = data_.segment();
  r.set_dx(buffer);
  r.set_di(second_at);
  r.set_cx(0);
  machine_.Int(0x21, r);
  heap_.NearReleaseHeld(buffer);
  Record(r);
  return !r.carry();
}

bool FunctionDos::Rename(std::string_view from, std::string_view to) {
  return NameCall(0x56, from, to);
}

bool FunctionDos::Delete(std::string_view name) {
  return NameCall(0x41, name);
}

bool FunctionDos::MakeDirectory(std::string_view path) {
  return NameCall(0x39, path);
}

bool FunctionDos::RemoveDirectory(std::string_view path) {
  return NameCall(0x3A, path);
}

bool FunctionDos::ChangeDirectory(std::string_view path) {
  return NameCall(0x3B, path);
}

uint8_t FunctionDos::CurrentDrive() {
  pc::Regs r;
  r.set_ah(0x19);
  machine_.Int(0x21, r);
  return r.al();
}

bool FunctionDos::SelectDrive(uint8_t drive) {
  pc::Regs r;
  r.set_ah(0x0E);
  r.set_dl(drive);
  machine_.Int(0x21, r);
  // Function 0Eh does not report a bad drive through the carry flag, so reading the current drive
  // back is the test.
  if (CurrentDrive() != drive) {
    files_.set_dos_error(kDosInvalidDrive);
    return false;
  }
  files_.set_dos_error(0);
  return true;
}

std::optional<std::string> FunctionDos::CurrentDirectory(uint8_t drive) {
  // 64 bytes is what DOS fills at most
  uint16_t buffer = heap_.NearAlloc(kKindBytes, 64);
  if (buffer == 0) {
    files_.set_dos_error(kDosNoMemory);
    return std::nullopt;
  }
  // The buffer starts as an empty string, so ReadString finds an end even if the call writes
  // nothing.
  data_.Write8(buffer, 0);
  pc::Regs r;
  r.set_ah(0x47);
  r.set_dl(drive);
  r.ds = data_.segment();
  r.set_si(buffer);
  machine_.Int(0x21, r);
  Record(r);
  std::optional<std::string> path;
  // The path has to be copied out before the buffer is released below.
  if (!r.carry()) path = data_.ReadString(buffer, 64);
  heap_.NearReleaseHeld(buffer);
  return path;
}

}  // namespace kesto
