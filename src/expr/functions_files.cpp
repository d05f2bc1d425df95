// The file functions (open, create, append, close, read, write, seek, size, seekkl) through
// the file layer, and the DOS services of names and directories (rename, delete, mkdir, rmdir,
// chdir, getdir).
#include <algorithm>
#include <string>

#include "expr/expressions.h"
#include "expr/function_table.h"
#include "expr/functions.h"
#include "expr/values.h"
#include "library/file_layer.h"
#include "library/library.h"
#include "memory/data_segment.h"
#include "memory/near_kinds.h"
#include "startup/program.h"

namespace kesto {
namespace {

constexpr int kIllegalArguments = 22;
// With an offset of at most 15 after Normalized, a full piece ends at offset 15 + 32768 = 32783,
// well inside the segment.
constexpr uint32_t kTransferPiece = 0x8000;
constexpr size_t kMaxNewName = 63;  // the new name of rename fits a 64-byte buffer

// A far address made to point as close to its segment as it can, so a piece of up to 32 KB
// never wraps inside the segment.
pc::FarPtr Normalized(uint32_t linear) {
  // The linear address 0x12345 becomes 1234:0005.
  return pc::FarPtr{static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 0xF)};
}

}  // namespace

bool Functions::ApplyFile(uint16_t code, std::span<const uint16_t> slots) {
  FileLayer& files = program_.files();
  std::string name;
  switch (code) {
    case kFnOpen:
    case kFnCreate:
    case kFnAppend: {
      if (!Text(slots[0], name)) return false;
      // The three codes differ only in the mode handed to FileOpen; its return value becomes the
      // result as a Short.
      const char* mode = code == kFnOpen ? "rb" : code == kFnCreate ? "wb" : "rab";
      return ShortResult(slots, files.FileOpen(name, mode));
    }
    case kFnClose:
      files.FileClose(static_cast<uint16_t>(Number(slots[0])));
      return ShortResult(slots, 0);
    case kFnSeek: {
      // The arguments are the file, the position and the origin, which follows the DOS numbering:
      // 0 from the start, 1 from the current position, 2 from the end.
      const int32_t position =
          files.FileSeek(static_cast<uint16_t>(Number(slots[0])), Number(slots[1]),
                         static_cast<uint8_t>(Number(slots[2])));
      return LongResult(slots, position);
    }
    // The length is the position reached by seeking to the end, after which the old position is
    // restored. For a file of 5000 bytes read up to 100, the seeks give 100, 5000 and 100 again.
    // If one of them fails the result is -1, and after a failure of the first the others are not
    // tried.
    case kFnSize: {
      const uint16_t file = static_cast<uint16_t>(Number(slots[0]));
      const int32_t here = files.FileSeek(file, 0, 1);
      int32_t length = here < 0 ? -1 : files.FileSeek(file, 0, 2);
      if (here >= 0 && files.FileSeek(file, here, 0) < 0) length = -1;
      return LongResult(slots, length);
    }
    case kFnSeekkl: {
      if (!Text(slots[0], name)) return false;
      Library& library = program_.library();
      // With library number 0 no search is made and the result is 0.
      const uint32_t length = library.library_number() != 0 ? library.FindMember(name) : 0;
      return LongResult(slots, static_cast<int32_t>(length));
    }
    case kFnRead:
      // Reading into a value the evaluator is about to drop would read nowhere useful.
      for (uint16_t slot : slots) values_.Release(slot);
      program_.expr().evaluator().set_pending_error(kIllegalArguments);
      return false;
    case kFnWrite:
      return WriteValue(slots);
    case kFnRead3:
    case kFnRead4:
      return Transfer(slots, false);
    case kFnWrite3:
    case kFnWrite4:
      return Transfer(slots, true);
    default:
      return false;
  }
}

// The byte count comes from the value itself: the characters of a text without its NUL, otherwise
// elements times element size, so 10 elements of 4 bytes make 40.
bool Functions::WriteValue(std::span<const uint16_t> slots) {
  const uint16_t file = static_cast<uint16_t>(Number(slots[0]));
  const uint16_t value = values_.Get(slots[1]);
  uint32_t bytes = 0;
  // Neither of these two values is measured as a block; the count stays 0, FileWrite is not called
  // and the result is 0.
  if (value != 0 && value != kNearBorrowed) {
    bytes = values_.IsText(value)
                ? static_cast<uint32_t>(values_.TextView(value).size())
                : uint32_t{values_.Count(value)} * ElementSize(values_.Kind(value));
  }
  // The count passed to FileWrite has 16 bits, so at most 65534 bytes of a value are written.
  bytes = std::min<uint32_t>(bytes, 0xFFFF - 1);
  uint16_t written = 0;
  if (bytes != 0) {
    written =
        program_.files().FileWrite(file, program_.data().Far(value), static_cast<uint16_t>(bytes));
  }
  // A Long, because the count can exceed what a Short holds.
  return LongResult(slots, written);
}

// Three slots carry the address as one packed far pointer, four carry segment and offset apart.
// Both become a linear address, so that a transfer can run on past the end of a segment. The
// result is the number of bytes moved, or -1 after an error.
bool Functions::Transfer(std::span<const uint16_t> slots, bool write) {
  const uint16_t file = static_cast<uint16_t>(Number(slots[0]));
  uint32_t linear;
  int32_t length;
  if (slots.size() == 3) {
    linear = pc::FarPtr::FromPacked(static_cast<uint32_t>(Number(slots[1]))).Linear();
    length = Number(slots[2]);
  } else {
    linear =
        pc::FarPtr{static_cast<uint16_t>(Number(slots[1])), static_cast<uint16_t>(Number(slots[2]))}
            .Linear();
    length = Number(slots[3]);
  }
  FileLayer& files = program_.files();
  // A negative length transfers nothing and gives 0.
  uint32_t remaining = length < 0 ? 0 : static_cast<uint32_t>(length);
  int32_t done = 0;
  while (remaining > 0) {
    // A length of 70000 is moved as 32768, 32768 and 4464 bytes.
    const uint16_t piece = static_cast<uint16_t>(std::min(remaining, kTransferPiece));
    const pc::FarPtr at = Normalized(linear);
    const uint16_t moved =
        write ? files.FileWrite(file, at, piece) : files.FileRead(file, at, piece);
    // Tested before the sum, since the error code is not a byte count. The same value marks a
    // failed write, and the bytes of earlier pieces are not reported.
    if (moved == kReadError) return LongResult(slots, -1);
    done += moved;
    // Fewer bytes than asked for, as at the end of a file, end the transfer; the result is what
    // was moved up to there.
    if (moved < piece) break;
    remaining -= piece;
    linear += piece;
  }
  return LongResult(slots, done);
}

// --- DOS services ----------------------------------------------------------------------------

bool Functions::ApplyDos(uint16_t code, std::span<const uint16_t> slots) {
  std::string name;
  switch (code) {
    case kFnChdir:
      return Chdir(slots);
    case kFnGetdir:
      return Getdir(slots);
    case kFnRename: {
      std::string to;
      if (!Text(slots[0], name) || !Text(slots[1], to)) return false;
      // NameCall would accept up to 127 characters, so the tighter limit on the new name is
      // checked here, and the DOS error is set by hand because DOS is not called.
      if (to.size() > kMaxNewName) {
        program_.files().set_dos_error(kDosPathNotFound);
        return ShortResult(slots, -1);
      }
      return ShortResult(slots, dos_.Rename(name, to) ? 0 : -1);
    }
    case kFnDelete:
    case kFnMkdir:
    case kFnRmdir: {
      if (!Text(slots[0], name)) return false;
      const bool ok = code == kFnDelete  ? dos_.Delete(name)
                      : code == kFnMkdir ? dos_.MakeDirectory(name)
                                         : dos_.RemoveDirectory(name);
      return ShortResult(slots, ok ? 0 : -1);
    }
    default:
      return false;
  }
}

// Failure is 1 here, not the -1 of the other directory functions. An empty path changes nothing
// and counts as success.
bool Functions::Chdir(std::span<const uint16_t> slots) {
  std::string path;
  if (!Text(slots[0], path)) return false;
  if (path.empty()) return ShortResult(slots, 0);
  // a drive letter first selects the drive
  if (path.size() >= 2 && path[1] == ':') {
    // Setting bit 0x20 folds upper case to lower: 'C' (0x43) becomes 'c' (0x63), which is drive 2
    // for SelectDrive.
    const char letter = static_cast<char>(path[0] | 0x20);
    if (letter < 'a' || letter > 'z' || !dos_.SelectDrive(static_cast<uint8_t>(letter - 'a'))) {
      return ShortResult(slots, 1);
    }
    // "d:" alone is finished once the drive is selected. A longer path goes on to ChangeDirectory
    // with its letter, and the drive stays selected even if that fails.
    if (path.size() == 2) return ShortResult(slots, 0);
  }
  // a trailing backslash goes, except that of a root ("c:\" or "\")
  if (path.size() > 1 && path.back() == '\\' && path[path.size() - 2] != ':') path.pop_back();
  return ShortResult(slots, dos_.ChangeDirectory(path) ? 0 : 1);
}

bool Functions::Getdir(std::span<const uint16_t> slots) {
  const int32_t drive = Number(slots[0]);
  const uint8_t d = static_cast<uint8_t>(drive);
  // The two numberings differ: CurrentDrive counts from 0, so 2 gives 'C', while the argument
  // counts from 1, so 3 gives '@' + 3, also 'C'.
  const char letter =
      d == 0 ? static_cast<char>('A' + dos_.CurrentDrive()) : static_cast<char>('@' + d);
  std::string text = std::string(1, letter) + ":";
  // a drive that does not exist has no path: the letter and ":" alone
  if (const std::optional<std::string> path = dos_.CurrentDirectory(d)) text += "\\" + *path;
  return TextResult(slots, text);
}

}  // namespace kesto
