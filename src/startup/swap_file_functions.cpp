// The swap file's services on the file layer and DOS.
#include "startup/swap_file_functions.h"

#include "library/file_layer.h"
#include "pc/machine.h"
#include "startup/dos_calls.h"

namespace kesto {
namespace {

constexpr uint16_t kPspEnvironment = 0x2C;
constexpr uint32_t kMaxEnvironment = 0x8000;

}  // namespace

std::optional<std::string> SwapFileFunctions::Environment(std::string_view name) {
  // "NAME=value" strings in the environment block of the running program, up to an empty one
  const pc::Memory& memory = machine_.memory();
  const uint16_t env = memory.Read16(pc::FarPtr{dos_.CurrentPsp(), kPspEnvironment});
  if (env == 0) return std::nullopt;
  const uint32_t start = uint32_t{env} << 4;
  for (uint32_t at = start; at < start + kMaxEnvironment && memory.Read8(at) != 0;) {
    const std::string entry = memory.ReadString(at, start + kMaxEnvironment - at);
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

bool SwapFileFunctions::Exists(std::string_view name) {
  const DosResult open = dos_.Open(name, 0);
  if (open.ok()) dos_.Close(open.value);
  return open.ok();
}

SwapFileAccess::Created SwapFileFunctions::Create(std::string_view name) {
  const uint16_t file = files_.FileOpen(name, "wr");
  if (file == 0) return {};
  return Created{file, files_.NameOf(file).value_or(std::string(name))};
}

bool SwapFileFunctions::Seek(uint16_t file, uint32_t offset) {
  return files_.FileSeek(file, static_cast<int32_t>(offset), 0) == static_cast<int32_t>(offset);
}

uint16_t SwapFileFunctions::Write(uint16_t file, pc::FarPtr from, uint16_t count) {
  return files_.FileWrite(file, from, count);
}

uint16_t SwapFileFunctions::Read(uint16_t file, pc::FarPtr to, uint16_t count) {
  return files_.FileRead(file, to, count);
}

void SwapFileFunctions::Close(uint16_t file) {
  files_.FileClose(file);
}

void SwapFileFunctions::Delete(std::string_view name) {
  dos_.Delete(name);
}

uint64_t SwapFileFunctions::FreeBytes() {
  return dos_.FreeBytes(0).value_or(0);
}

}  // namespace kesto
