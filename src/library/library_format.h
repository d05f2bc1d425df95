// The library archive format as bytes: directory blocks joined through link entries, member
// records, the 8.3 member names, the image size of a program's MZ header, and building a
// library from members. The interpreter and the library tool share this code.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

inline constexpr uint32_t kEntryBytes = 17;         // 32-bit offset, 13-byte name
inline constexpr uint32_t kNameBytes = 13;          // 8.3 name, NUL-terminated and padded
inline constexpr uint32_t kDirectoryBytes = 34816;  // the joined directory's buffer
inline constexpr uint32_t kMinBlockLength = 17;     // one entry
inline constexpr uint32_t kMaxMembers = kDirectoryBytes / kEntryBytes - 1;  // one end entry
// Bytes at the start of a library that are never scrambled: the first length word and the
// first four bytes of the entry area (the seed lives in the upper half of the first offset).
inline constexpr uint32_t kPlainPrefixBytes = 6;

// The library bytes as a reader sees them, relative to the library's base, decoded through
// whatever substitution is in force.
class LibrarySource {
 public:
  virtual ~LibrarySource() = default;
  virtual bool Seek(uint32_t offset) = 0;
  // Reads exactly out.size() bytes; false on a failed or short read.
  virtual bool Read(std::span<uint8_t> out) = 0;
  // Every byte read from now on is decoded with the substitution of this stored seed.
  virtual bool SetSeed(uint16_t stored_seed) = 0;
};

enum class DirectoryError {
  kNone,
  kReadFailed,      // a read or seek failed
  kBadBlockLength,  // a block length of 16 or less, or above 34,816
  kTooLarge,        // the joined directory would not fit its 34,816-byte buffer
  kNoEndEntry,      // the entries of a block ran out without an end entry or link
};

struct Directory {
  DirectoryError error = DirectoryError::kNone;
  uint16_t seed = 0;           // the stored seed, 0 for a plain library
  std::vector<uint8_t> bytes;  // the joined entries, ending after the end entry
  bool ok() const { return error == DirectoryError::kNone; }
};

// Reads the directory from offset 0 of `source`, following links; when the first block
// holds a seed it is cleared in the copy and passed to source.SetSeed before the rest of
// the block is read.
Directory ReadDirectory(LibrarySource& source);

struct DirectoryEntry {
  uint32_t offset = 0;  // of the member record, relative to the base
  std::string name;
};

// The member entries of a joined directory in order, up to its end entry.
std::vector<DirectoryEntry> ListEntries(std::span<const uint8_t> directory);
// The first entry whose name equals `name` byte for byte.
std::optional<DirectoryEntry> FindEntry(std::span<const uint8_t> directory, std::string_view name);

// The content of the member at `entry`: its 32-bit length, then that many bytes.
std::optional<std::vector<uint8_t>> ReadMember(LibrarySource& source, const DirectoryEntry& entry);

// A library held in host memory (a whole file read at once), from `base` on.
class ByteLibrarySource : public LibrarySource {
 public:
  ByteLibrarySource(std::span<const uint8_t> file, uint32_t base);
  bool Seek(uint32_t offset) override;
  bool Read(std::span<uint8_t> out) override;
  bool SetSeed(uint16_t stored_seed) override;

 private:
  std::span<const uint8_t> library_;
  uint64_t position_ = 0;
  std::vector<uint8_t> decode_;  // empty while the library reads plain
};

// True for a lower-case 8.3 name: 1-8 name characters, optionally "." and 1-3 extension
// characters, each a letter, digit or one of !#$%&'()-@^_`{}~.
bool IsMemberName(std::string_view name);

// The size of the program image an MZ header describes (pages x 512, less 512 - the bytes
// in the last page when that count is not 0); nullopt for a header shorter than 6 bytes or
// sizes that make no sense.
std::optional<uint32_t> MzImageSize(std::span<const uint8_t> header);

struct LibraryMember {
  std::string name;  // must satisfy IsMemberName
  std::vector<uint8_t> content;
};

struct LibraryLayout {
  uint16_t seed = 0;               // 0: plain; otherwise scrambled with this stored seed
  uint32_t entries_per_block = 0;  // member entries per directory block; 0: one block
};

struct BuiltLibrary {
  std::vector<uint8_t> bytes;
  std::string error;  // empty on success
};

// Directory blocks first (each ends with a link to the next, the last with the end entry),
// then the member records in the order given.
BuiltLibrary BuildLibrary(std::span<const LibraryMember> members, const LibraryLayout& layout);

}  // namespace kesto
