// Reading and building library directories and member records.
#include "library/library_format.h"

#include <algorithm>
#include <set>

#include "library/substitution.h"

namespace kesto {
namespace {

// Reads and builds the library format on plain byte vectors, with the numbers stored low byte
// first. ReadDirectory pulls blocks from a LibrarySource and joins them into one run of 17-byte
// entries, which ListEntries and FindEntry then walk. An entry with offset 0 ends the directory,
// and one with an offset but no name links to the next block. BuildLibrary writes the same layout
// in reverse, and both sides must agree that only the first 6 bytes stay unscrambled.
uint16_t Get16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t Get32(std::span<const uint8_t> b, size_t at) {
  return uint32_t{Get16(b, at)} | (uint32_t{Get16(b, at + 2)} << 16);
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v));
  Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// The loop also stops after 13 bytes, so a name field without a NUL cannot run into the next
// entry.
std::string EntryName(std::span<const uint8_t> directory, size_t entry) {
  std::string name;
  for (size_t i = 0; i < kNameBytes && directory[entry + 4 + i] != 0; ++i) {
    name.push_back(static_cast<char>(directory[entry + 4 + i]));
  }
  return name;
}

bool IsNameChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// Every chain of links adds at least one block; a directory has room for no more blocks
// than entries, so a longer chain is a loop.
constexpr uint32_t kMaxBlocks = kDirectoryBytes / kEntryBytes;

}  // namespace

// Joins the blocks in one buffer by letting each new block start on top of the link that led to
// it. With two members and a link, a first block has length 51 and its link at 34, so the next
// block's entries go in from 34. Any failure returns an empty directory with the error set.
Directory ReadDirectory(LibrarySource& source) {
  Directory dir;
  std::vector<uint8_t> buffer(kDirectoryBytes, 0);
  auto fail = [&dir](DirectoryError e) {
    dir.error = e;
    dir.bytes.clear();
    return dir;
  };
  if (!source.Seek(0)) return fail(DirectoryError::kReadFailed);
  uint32_t position = 0;  // where the block's entries go in the joined directory
  for (uint32_t blocks = 0;; ++blocks) {
    if (blocks == kMaxBlocks) return fail(DirectoryError::kTooLarge);
    uint8_t length_bytes[2];
    if (!source.Read(length_bytes)) return fail(DirectoryError::kReadFailed);
    const uint32_t length = Get16(length_bytes, 0);
    if (length < kMinBlockLength || length > kDirectoryBytes) {
      return fail(DirectoryError::kBadBlockLength);
    }
    // Checked before the span is made, because the block is read straight into the buffer at this
    // position.
    if (position + length > kDirectoryBytes) return fail(DirectoryError::kTooLarge);
    std::span<uint8_t> block(buffer.data() + position, length);
    // These four bytes and the length word make up the 6 unscrambled bytes of a library, so they
    // can be read before the seed is known.
    if (!source.Read(block.first(4))) return fail(DirectoryError::kReadFailed);
    if (const uint16_t seed = Get16(buffer, 2); seed != 0) {
      dir.seed = seed;
      // The seed occupies the upper half of the first offset; clearing it leaves the true offset,
      // or 0 when the first entry is the end entry.
      buffer[2] = buffer[3] = 0;
      if (!source.SetSeed(seed)) return fail(DirectoryError::kReadFailed);
    }
    if (!source.Read(block.subspan(4))) return fail(DirectoryError::kReadFailed);
    const uint32_t end = position + length;
    uint32_t entry = position;
    for (;; entry += kEntryBytes) {
      if (entry + kEntryBytes > end) return fail(DirectoryError::kNoEndEntry);
      const uint32_t offset = Get32(buffer, entry);
      if (offset == 0) {
        // The end entry is kept, so later walks over the joined bytes find their stop.
        buffer.resize(entry + kEntryBytes);
        dir.bytes = std::move(buffer);
        return dir;
      }
      if (buffer[entry + 4] == 0) break;  // a link: the next block replaces this entry
    }
    // The link's offset points at the next block's length word, which is read separately and never
    // enters the joined buffer.
    if (!source.Seek(Get32(buffer, entry))) return fail(DirectoryError::kReadFailed);
    position = entry;
  }
}

std::vector<DirectoryEntry> ListEntries(std::span<const uint8_t> directory) {
  std::vector<DirectoryEntry> entries;
  for (size_t at = 0; at + kEntryBytes <= directory.size(); at += kEntryBytes) {
    const uint32_t offset = Get32(directory, at);
    if (offset == 0) break;
    if (directory[at + 4] == 0) continue;
    entries.push_back({offset, EntryName(directory, at)});
  }
  return entries;
}

std::optional<DirectoryEntry> FindEntry(std::span<const uint8_t> directory, std::string_view name) {
  for (size_t at = 0; at + kEntryBytes <= directory.size(); at += kEntryBytes) {
    const uint32_t offset = Get32(directory, at);
    if (offset == 0) break;
    if (directory[at + 4] != 0 && EntryName(directory, at) == name) {
      return DirectoryEntry{offset, std::string(name)};
    }
  }
  return std::nullopt;
}

// A stored length of 0 gives an empty vector, while nullopt means that a seek or read failed.
std::optional<std::vector<uint8_t>> ReadMember(LibrarySource& source, const DirectoryEntry& entry) {
  uint8_t length_bytes[4];
  if (!source.Seek(entry.offset) || !source.Read(length_bytes)) return std::nullopt;
  // read in pieces, so a length beyond the end of the file fails without a huge buffer
  const uint32_t length = Get32(length_bytes, 0);
  std::vector<uint8_t> content;
  while (content.size() < length) {
    const size_t done = content.size();
    // A length of 100,000 is read as 65,536 and then 34,464 bytes.
    content.resize(done + std::min<size_t>(length - done, 0x10000));
    if (!source.Read(std::span<uint8_t>(content).subspan(done))) return std::nullopt;
  }
  return content;
}

ByteLibrarySource::ByteLibrarySource(std::span<const uint8_t> file, uint32_t base)
    : library_(base <= file.size() ? file.subspan(base) : std::span<const uint8_t>()) {}

bool ByteLibrarySource::Seek(uint32_t offset) {
  position_ = offset;
  return true;
}

bool ByteLibrarySource::Read(std::span<uint8_t> out) {
  // The position is 64 bits wide, so this sum does not wrap after a seek to a large offset. A
  // failed read leaves the position unchanged.
  if (position_ + out.size() > library_.size()) return false;
  std::copy_n(library_.begin() + position_, out.size(), out.begin());
  if (!decode_.empty()) {
    for (uint8_t& b : out) b = decode_[b];
  }
  position_ += out.size();
  return true;
}

bool ByteLibrarySource::SetSeed(uint16_t stored_seed) {
  RandomGenerator generator;
  const SubstitutionTables t = BuildSubstitution(generator, SeedState(stored_seed));
  decode_.assign(t.decode.begin(), t.decode.end());
  return true;
}

bool IsMemberName(std::string_view name) {
  // Splitting at the first dot leaves a second one in the extension, where IsNameChar refuses it:
  // "a.b.c" fails.
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  return std::all_of(base.begin(), base.end(), IsNameChar) &&
         std::all_of(ext.begin(), ext.end(), IsNameChar);
}

std::optional<uint32_t> MzImageSize(std::span<const uint8_t> header) {
  if (header.size() < 6) return std::nullopt;
  const int64_t last_page_bytes = Get16(header, 2);
  const int64_t pages = Get16(header, 4);
  int64_t size = pages * 512;
  // With 3 pages and 100 bytes in the last one, the size is 1536 - 412 = 1124; a count of 0 means
  // the last page is full.
  if (last_page_bytes != 0) size -= 512 - last_page_bytes;
  if (size < 0 || last_page_bytes > 512) return std::nullopt;
  return static_cast<uint32_t>(size);
}

BuiltLibrary BuildLibrary(std::span<const LibraryMember> members, const LibraryLayout& layout) {
  BuiltLibrary out;
  std::set<std::string> seen;
  for (const LibraryMember& m : members) {
    if (!IsMemberName(m.name)) {
      out.error = "\"" + m.name + "\" is not a lower-case 8.3 member name";
      return out;
    }
    if (!seen.insert(m.name).second) {
      out.error = "member \"" + m.name + "\" is given twice";
      return out;
    }
  }
  if (members.size() > kMaxMembers) {
    out.error = std::to_string(members.size()) + " members: the directory would exceed " +
                std::to_string(kDirectoryBytes) + " bytes (at most " + std::to_string(kMaxMembers) +
                " members)";
    return out;
  }
  // directory blocks: each holds its member entries plus a link or the end entry
  const size_t per_block = layout.entries_per_block == 0 ? std::max<size_t>(members.size(), 1)
                                                         : layout.entries_per_block;
  std::vector<size_t> block_entries;
  // The second condition forces one block even without members, so an empty library still gets its
  // end entry.
  for (size_t left = members.size(); left > 0 || block_entries.empty();) {
    const size_t n = std::min(left, per_block);
    block_entries.push_back(n);
    left -= n;
  }
  uint64_t position = 0;
  std::vector<uint64_t> block_at;
  for (size_t n : block_entries) {
    block_at.push_back(position);
    // The extra entry is the link or end entry. Three members at two per block put the blocks at 0
    // and 53 and the first member record at 89.
    position += 2 + (n + 1) * kEntryBytes;
  }
  // member records
  std::vector<uint64_t> member_at;
  for (const LibraryMember& m : members) {
    member_at.push_back(position);
    position += 4 + m.content.size();
  }
  if (position > 0xFFFFFFFFu) {
    out.error = "the library would exceed 4 GB";
    return out;
  }
  std::vector<uint8_t>& b = out.bytes;
  // The zero fill supplies the end entry, the empty names of links and the NUL padding after
  // member names, none of which are written below.
  b.assign(position, 0);
  size_t member = 0;
  for (size_t k = 0; k < block_entries.size(); ++k) {
    size_t at = block_at[k];
    Put16(b, at, static_cast<uint16_t>((block_entries[k] + 1) * kEntryBytes));
    at += 2;
    for (size_t i = 0; i < block_entries[k]; ++i, ++member, at += kEntryBytes) {
      Put32(b, at, static_cast<uint32_t>(member_at[member]));
      std::copy(members[member].name.begin(), members[member].name.end(), b.begin() + at + 4);
    }
    if (k + 1 < block_entries.size()) Put32(b, at, static_cast<uint32_t>(block_at[k + 1]));
  }
  for (size_t i = 0; i < members.size(); ++i) {
    Put32(b, member_at[i], static_cast<uint32_t>(members[i].content.size()));
    std::copy(members[i].content.begin(), members[i].content.end(), b.begin() + member_at[i] + 4);
  }
  if (layout.seed != 0) {
    Put16(b, 4, layout.seed);  // upper half of the first entry's offset
    RandomGenerator generator;
    const SubstitutionTables tables = BuildSubstitution(generator, SeedState(layout.seed));
    // Coding comes last, once lengths, offsets and contents are all in place, and skips the prefix
    // that ReadDirectory reads before it has the seed.
    CodeBytes(tables, std::span<uint8_t>(b).subspan(kPlainPrefixBytes));
  }
  return out;
}

}  // namespace kesto
