// The swap file's services on DOS.
#include "startup/swap_file_functions.h"

#include "pc/machine.h"
#include "pc/regs.h"
#include "startup/dos_calls.h"

namespace kesto {
namespace {

// Serves one swap file by turning each request into a DosCalls call, except block transfers, which
// issue interrupt 21h directly on a segment:offset address. Create expands the name to a full path
// and returns it with the handle; Seek, Write, Read and Close work on that handle, Exists and
// Delete on a name. Nothing is remembered between calls, so the caller keeps both. Failures come
// back as plain values: an empty Created, false, 0xFFFF or zero.
constexpr uint16_t kPspEnvironment = 0x2C;
constexpr uint32_t kMaxEnvironment = 0x8000;
constexpr uint16_t kReadError = 0xFFFF;

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

}  // namespace

std::optional<std::string> SwapFileFunctions::Environment(std::string_view name) {
  // "NAME=value" strings in the environment block of the running program, up to an empty one
  const pc::Memory& memory = machine_.memory();
  const uint16_t env = memory.Read16(pc::FarPtr{dos_.CurrentPsp(), kPspEnvironment});
  if (env == 0) return std::nullopt;
  // A segment counts 16-byte paragraphs, so 0x1234 starts at linear address 0x12340.
  const uint32_t start = uint32_t{env} << 4;
  // The size limit ends the scan even if the closing empty string is absent.
  for (uint32_t at = start; at < start + kMaxEnvironment && memory.Read8(at) != 0;) {
    const std::string entry = memory.ReadString(at, start + kMaxEnvironment - at);
    // The '=' must directly follow the name, so TEMP does not match "TEMPDIR=C:\X". Case matters
    // in the comparison.
    if (entry.size() > name.size() && entry[name.size()] == '=' &&
        entry.compare(0, name.size(), name) == 0) {
      return entry.substr(name.size() + 1);
    }
    at += static_cast<uint32_t>(entry.size()) + 1;
  }
  return std::nullopt;
}

SwapFileAccess::TimeOfDay SwapFileFunctions::Now() {
  const DosCalls::Time t = dos_.TimeOfDay();
  return TimeOfDay{t.hours, t.minutes, t.seconds, t.hundredths};
}

// With WORK as the current directory of D, "d:sub/x.tmp" becomes "D:\WORK\SUB\X.TMP". A name
// starting with a slash skips the directory, and a failed directory query is treated as the root.
std::string SwapFileFunctions::FullName(std::string_view name) {
  // drive and directory of the moment, so that a later change of either deletes the same file
  std::string drive(1, static_cast<char>('A' + dos_.CurrentDrive()));
  if (name.size() >= 2 && name[1] == ':') {
    drive = std::string(1, Upper(name[0]));
    name.remove_prefix(2);
  }
  std::string path = drive + ":";
  if (name.empty() || (name[0] != '\\' && name[0] != '/')) {
    const std::string dir =
        dos_.CurrentDirectory(static_cast<uint8_t>(drive[0] - 'A' + 1)).value_or("");
    path += "\\" + dir;
    if (!dir.empty()) path += "\\";
  }
  for (char c : name) path += c == '/' ? '\\' : Upper(c);
  return path;
}

bool SwapFileFunctions::Exists(std::string_view name) {
  const DosResult open = dos_.Open(name, 0);
  if (open.ok()) dos_.Close(open.value);
  return open.ok();
}

SwapFileAccess::Created SwapFileFunctions::Create(std::string_view name) {
  const std::string full = FullName(name);
  const DosResult made = dos_.Create(full);  // open for reading and writing
  if (!made.ok()) return {};
  return Created{made.value, full};
}

bool SwapFileFunctions::Seek(uint16_t file, uint32_t offset) {
  // Success means the position reported back is exactly the one asked for, counted from the start
  // of the file.
  return dos_.Seek(file, static_cast<int32_t>(offset), 0) == offset;
}

// DOS functions 3Fh and 40h take the same registers: handle in BX, count in CX, buffer in DS:DX.
// AX returns the bytes moved, which may be fewer than asked without carry being set, so callers
// must compare the counts. A count of 0xFFFF would be indistinguishable from kReadError.
uint16_t SwapFileFunctions::Transfer(uint8_t function, uint16_t file, pc::FarPtr at,
                                     uint16_t count) {
  pc::Regs r;
  r.set_ah(function);
  r.set_bx(file);
  r.set_cx(count);
  r.ds = at.seg;
  r.set_dx(at.off);
  machine_.Int(0x21, r);
  return r.carry() ? kReadError : r.ax();
}

uint16_t SwapFileFunctions::Write(uint16_t file, pc::FarPtr from, uint16_t count) {
  return Transfer(0x40, file, from, count);
}

uint16_t SwapFileFunctions::Read(uint16_t file, pc::FarPtr to, uint16_t count) {
  return Transfer(0x3F, file, to, count);
}

void SwapFileFunctions::Close(uint16_t file) {
  dos_.Close(file);
}

void SwapFileFunctions::Delete(std::string_view name) {
  dos_.Delete(name);
}

uint64_t SwapFileFunctions::FreeBytes() {
  // A failed query counts as no free space.
  return dos_.FreeBytes(0).value_or(0);
}

}  // namespace kesto
