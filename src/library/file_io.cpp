// Reading, writing and seeking through file numbers, and the substitution tables that code
// and decode the bytes of a scrambled file on the way.
#include <vector>

#include "library/file_layer.h"
#include "library/substitution.h"
#include "pc/machine.h"

namespace kesto {

namespace {
constexpr uint32_t kBiosTickCount = 0x046C;
}

// Numbers below kFirstTableFile are DOS handles themselves and go to DOS as they are. Higher ones
// are looked up in the file table, where EnsureOpen may first have to open the file again.
uint16_t FileLayer::FileRead(uint16_t number, pc::FarPtr buffer, uint16_t count) {
  const bool table_file = number >= kFirstTableFile;
  const uint8_t handle = table_file ? EnsureOpen(number) : static_cast<uint8_t>(number);
  if (table_file && handle == 0) return kReadError;
  const DosReply reply = dos_.Read(handle, buffer, count);
  if (!reply.ok()) {
    dos_error_ = reply.error;
    return kReadError;
  }
  // Decodes the bytes that arrived, not the whole count, so the rest of the caller's buffer stays
  // untouched after a short read.
  if (table_file && reply.value > 0) {
    if (const uint16_t tables = LoadEntry(number).tables; tables != 0) {
      Substitute(tables, buffer, reply.value, true);
    }
  }
  return static_cast<uint16_t>(reply.value);
}

uint16_t FileLayer::FileWrite(uint16_t number, pc::FarPtr buffer, uint16_t count) {
  // A DOS write of 0 bytes cuts the file off at its current position, so it must not reach DOS.
  if (count == 0) return 0;
  // The console hook sees standard output first. When it returns true the bytes count as written;
  // otherwise they go on to DOS.
  if (number == kStandardOutput && console_) {
    std::vector<uint8_t> bytes(count);
    machine_.memory().ReadBlock(buffer.Linear(), bytes);
    if (console_(bytes)) return count;
  }
  const bool table_file = number >= kFirstTableFile;
  const uint8_t handle = table_file ? EnsureOpen(number) : static_cast<uint8_t>(number);
  if (table_file && handle == 0) return kReadError;
  const uint16_t tables = table_file ? LoadEntry(number).tables : 0;
  std::vector<uint8_t> original;
  if (tables != 0) {
    // code the caller's bytes in place for the write, then put them back
    original.resize(count);
    machine_.memory().ReadBlock(buffer.Linear(), original);
    Substitute(tables, buffer, count, false);
  }
  const DosReply reply = dos_.Write(handle, buffer, count);
  // Put back before the error check, so the caller has its plain bytes again whether or not the
  // write succeeded.
  if (tables != 0) machine_.memory().WriteBlock(buffer.Linear(), original);
  if (!reply.ok()) {
    dos_error_ = reply.error;
    return kReadError;
  }
  return static_cast<uint16_t>(reply.value);
}

int32_t FileLayer::FileSeek(uint16_t number, int32_t offset, uint8_t origin) {
  const bool table_file = number >= kFirstTableFile;
  const uint8_t handle = table_file ? EnsureOpen(number) : static_cast<uint8_t>(number);
  if (table_file && handle == 0) return -1;
  const DosReply reply = dos_.Seek(handle, origin, offset);
  if (!reply.ok()) {
    dos_error_ = reply.error;
    return -1;
  }
  return static_cast<int32_t>(reply.value);
}

bool FileLayer::IsDevice(uint16_t number) {
  const bool table_file = number >= kFirstTableFile;
  const uint8_t handle = table_file ? EnsureOpen(number) : static_cast<uint8_t>(number);
  if (table_file && handle == 0) return false;
  const DosReply reply = dos_.DeviceInfo(handle);
  // Bit 7 of the information word is set for a character device and clear for a disk file.
  return reply.ok() && (reply.value & 0x80) != 0;
}

// Gives the file a code table and its inverse made from value; 0 turns the coding off. The old
// tables go first in either case, so when memory runs out the file is left with none and
// dos_error_ tells why.
void FileLayer::FileSetSeed(uint16_t number, uint32_t value) {
  if (!IsTableFile(number)) return;
  DropTables(number);
  if (value == 0) return;
  const SubstitutionTables t = BuildSubstitution(random_, value);
  // Building the tables used the shared generator, so it is seeded from the clock again instead of
  // going on from a state that follows from the file's value.
  random_.SeedRandom(machine_.memory().Read32(kBiosTickCount));
  const uint16_t tables = memory_.AllocateFixed(kSubstitutionBytes);
  if (tables == 0) {
    dos_error_ = kDosNoMemory;
    return;
  }
  // One block holds both tables: code at 0 to 255, decode at 256 to 511. Substitute picks its half
  // by the same offset.
  const uint32_t at = memory_.Open(tables).Linear();
  machine_.memory().WriteBlock(at, t.code);
  machine_.memory().WriteBlock(at + 256, t.decode);
  memory_.Close(tables, true);
  Entry e = LoadEntry(number);
  e.tables = tables;
  StoreEntry(number, e);
}

void FileLayer::DropTables(uint16_t number) {
  Entry e = LoadEntry(number);
  if (e.tables == 0) return;
  memory_.Free(e.tables);
  e.tables = 0;
  StoreEntry(number, e);
}

// Replaces each byte by the table entry it indexes. The result does not depend on the byte's
// position in the file, so reads may start anywhere and have any length.
void FileLayer::Substitute(uint16_t tables, pc::FarPtr at, uint32_t count, bool decode) {
  uint8_t table[256];
  machine_.memory().ReadBlock(memory_.Open(tables).Linear() + (decode ? 256 : 0), table);
  memory_.Close(tables, false);
  std::vector<uint8_t> bytes(count);
  machine_.memory().ReadBlock(at.Linear(), bytes);
  for (uint8_t& b : bytes) b = table[b];
  machine_.memory().WriteBlock(at.Linear(), bytes);
}

}  // namespace kesto
