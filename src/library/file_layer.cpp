// The file layer's tables and the opening and closing of files.
#include "library/file_layer.h"

#include <algorithm>

#include "library/canonical_name.h"
#include "pc/machine.h"

namespace kesto {
namespace {

// Field offsets of a file table entry and of a reverse table entry.
constexpr uint32_t kEntryDosHandle = 0;
constexpr uint32_t kEntryFlags = 1;
constexpr uint32_t kEntryTables = 2;
constexpr uint32_t kEntryUsers = 4;
// The reverse table is indexed by DOS handle; a number of 0 marks a handle that belongs to no
// table file.
constexpr uint32_t kReverseNumber = 0;
constexpr uint32_t kReverseOlder = 2;
constexpr uint32_t kReverseNewer = 3;

// With its ending zero the longest name takes 128 bytes, the smallest call buffer FileDos asks
// for.
constexpr size_t kMaxCanonicalName = 127;

// Letters count in either case and any order, except that only a leading w creates: "w" gives
// create and write, "rw" gives read and write on an existing file. A mode without a, r or w gives
// 0, which FileOpen refuses.
uint8_t ModeFlags(std::string_view mode) {
  uint8_t flags = 0;
  auto has = [mode](char c) {
    return std::any_of(mode.begin(), mode.end(), [c](char m) { return (m | 0x20) == c; });
  };
  if (!mode.empty() && (mode[0] | 0x20) == 'w') flags |= file_flags::kCreate;
  if (has('a')) flags |= file_flags::kAppend;
  if (has('w') || has('a')) flags |= file_flags::kWrite;
  if (has('r')) flags |= file_flags::kRead;
  return flags;
}

}  // namespace

FileLayer::FileLayer(pc::Machine& machine, FileDos& dos, TableMemory& memory,
                     RandomGenerator& random)
    : machine_(machine), dos_(dos), memory_(memory), random_(random) {}

// --- tables ----------------------------------------------------------------------------

bool FileLayer::Start() {
  if (started()) return true;
  reverse_table_ = memory_.AllocateFixed(kReverseEntries * kReverseEntryBytes);
  file_table_ = reverse_table_ ? memory_.AllocateFixed(kFileTableEntries * kFileEntryBytes) : 0;
  // Both tables or neither: if the second allocation fails the first is given back, so Start can
  // be tried again.
  if (file_table_ == 0) {
    if (reverse_table_) memory_.Free(reverse_table_);
    reverse_table_ = 0;
    return false;
  }
  // Zero is the empty state in both tables: no file for a DOS handle, and no open handle, modes,
  // tables or users for a file.
  for (auto [handle, bytes] : {std::pair{reverse_table_, kReverseEntries * kReverseEntryBytes},
                               std::pair{file_table_, kFileTableEntries * kFileEntryBytes}}) {
    machine_.memory().Fill(memory_.Open(handle).Linear(), bytes, 0);
    memory_.Close(handle, true);
  }
  name_table_ = 0;
  name_bytes_ = 0;
  next_number_ = kFirstTableFile;
  oldest_ = newest_ = 0;
  dos_error_ = 0;
  return true;
}

void FileLayer::FileCloseAll() {
  if (!started()) return;
  // The DOS handles are closed while the reverse table can still be read. Handles below
  // kFirstTableFile are left open.
  for (uint32_t h = kFirstTableFile; h < kReverseEntries; ++h) {
    const Reverse r = LoadReverse(static_cast<uint8_t>(h));
    if (r.number != 0) dos_.Close(static_cast<uint16_t>(h));
  }
  // The substitution blocks are known only from the file table, so they must be freed before it
  // is.
  for (uint16_t k = kFirstTableFile; k < next_number_; ++k) {
    const Entry e = LoadEntry(k);
    if (e.tables) memory_.Free(e.tables);
  }
  for (uint16_t h : {file_table_, reverse_table_, name_table_}) {
    if (h) memory_.Free(h);
  }
  file_table_ = reverse_table_ = name_table_ = 0;
  name_bytes_ = 0;
  next_number_ = kFirstTableFile;
  oldest_ = newest_ = 0;
}

// Returns a copy. Changes take effect through StoreEntry, and a copy held across a call that
// stores the same entry is out of date and would undo that call's work.
FileLayer::Entry FileLayer::LoadEntry(uint16_t number) {
  const uint32_t at = memory_.Open(file_table_).Linear() + uint32_t{number} * kFileEntryBytes;
  const pc::Memory& m = machine_.memory();
  Entry e{m.Read8(at + kEntryDosHandle), m.Read8(at + kEntryFlags), m.Read16(at + kEntryTables),
          m.Read32(at + kEntryUsers)};
  memory_.Close(file_table_, false);
  return e;
}

void FileLayer::StoreEntry(uint16_t number, const Entry& e) {
  const uint32_t at = memory_.Open(file_table_).Linear() + uint32_t{number} * kFileEntryBytes;
  pc::Memory& m = machine_.memory();
  m.Write8(at + kEntryDosHandle, e.dos_handle);
  m.Write8(at + kEntryFlags, e.flags);
  m.Write16(at + kEntryTables, e.tables);
  m.Write32(at + kEntryUsers, e.users);
  memory_.Close(file_table_, true);
}

FileLayer::Reverse FileLayer::LoadReverse(uint8_t handle) {
  const uint32_t at = memory_.Open(reverse_table_).Linear() + uint32_t{handle} * kReverseEntryBytes;
  const pc::Memory& m = machine_.memory();
  Reverse r{m.Read16(at + kReverseNumber), m.Read8(at + kReverseOlder),
            m.Read8(at + kReverseNewer)};
  memory_.Close(reverse_table_, false);
  return r;
}

void FileLayer::StoreReverse(uint8_t handle, const Reverse& r) {
  const uint32_t at = memory_.Open(reverse_table_).Linear() + uint32_t{handle} * kReverseEntryBytes;
  pc::Memory& m = machine_.memory();
  m.Write16(at + kReverseNumber, r.number);
  m.Write8(at + kReverseOlder, r.older);
  m.Write8(at + kReverseNewer, r.newer);
  memory_.Close(reverse_table_, true);
}

// --- recency chain ---------------------------------------------------------------------

void FileLayer::Unlink(uint8_t handle) {
  Reverse r = LoadReverse(handle);
  // Joins the two neighbours: in the chain 5, 6, 7, taking out 6 makes 7 the newer of 5 and 5 the
  // older of 7. At an end of the chain oldest_ or newest_ moves instead; comparing them with the
  // handle leaves them alone when it was not linked at all.
  if (r.older) {
    Reverse o = LoadReverse(r.older);
    o.newer = r.newer;
    StoreReverse(r.older, o);
  } else if (oldest_ == handle) {
    oldest_ = r.newer;
  }
  if (r.newer) {
    Reverse n = LoadReverse(r.newer);
    n.older = r.older;
    StoreReverse(r.newer, n);
  } else if (newest_ == handle) {
    newest_ = r.older;
  }
  // Only the links are cleared; the file number stays, because Touch links the same handle again
  // right away.
  r.older = r.newer = 0;
  StoreReverse(handle, r);
}

// The handle must not be in the chain already, and its reverse entry must hold its file number,
// which is kept here.
void FileLayer::LinkNewest(uint8_t handle) {
  Reverse r = LoadReverse(handle);
  r.older = newest_;
  r.newer = 0;
  StoreReverse(handle, r);
  if (newest_) {
    Reverse n = LoadReverse(newest_);
    n.newer = handle;
    StoreReverse(newest_, n);
  } else {
    oldest_ = handle;
  }
  newest_ = handle;
}

void FileLayer::Touch(uint8_t handle) {
  if (newest_ == handle) return;
  Unlink(handle);
  LinkNewest(handle);
}

std::vector<uint8_t> FileLayer::RecencyOrder() {
  std::vector<uint8_t> order;
  // Handle 0 ends the chain. The size limit ends the walk even if the links should form a ring.
  for (uint8_t h = oldest_; h != 0 && order.size() < kReverseEntries; h = LoadReverse(h).newer) {
    order.push_back(h);
  }
  return order;
}

// --- names -----------------------------------------------------------------------------

std::vector<uint8_t> FileLayer::NameBytes() {
  // The names lie end to end, each closed by a zero, in the order of their file numbers.
  std::vector<uint8_t> bytes(name_bytes_);
  if (name_table_ == 0) return bytes;
  machine_.memory().ReadBlock(memory_.Open(name_table_).Linear(), bytes);
  memory_.Close(name_table_, false);
  return bytes;
}

// The number is not stored but counted: the first name belongs to kFirstTableFile, the second to
// the number after it. A name may therefore be taken out only at the end, or later files would
// change numbers.
uint16_t FileLayer::LookupName(std::string_view canonical) {
  const std::vector<uint8_t> bytes = NameBytes();
  uint16_t number = kFirstTableFile;
  for (size_t at = 0; at < bytes.size(); ++number) {
    const auto end = std::find(bytes.begin() + at, bytes.end(), 0);
    if (std::equal(bytes.begin() + at, end, canonical.begin(), canonical.end())) return number;
    at = (end - bytes.begin()) + 1;
  }
  return 0;
}

std::optional<std::string> FileLayer::NameOf(uint16_t number) {
  if (!IsTableFile(number)) return std::nullopt;
  const std::vector<uint8_t> bytes = NameBytes();
  size_t at = 0;
  for (uint16_t k = kFirstTableFile; k < number && at < bytes.size(); ++k) {
    at = std::find(bytes.begin() + at, bytes.end(), 0) - bytes.begin() + 1;
  }
  if (at >= bytes.size()) return std::nullopt;
  const auto end = std::find(bytes.begin() + at, bytes.end(), 0);
  return std::string(bytes.begin() + at, end);
}

// name_bytes_ grows only once the memory is there, so a failure leaves the existing names as they
// were.
bool FileLayer::AppendName(std::string_view canonical) {
  const uint32_t size = name_bytes_ + static_cast<uint32_t>(canonical.size()) + 1;
  if (name_table_ == 0) {
    name_table_ = memory_.AllocateFixed(size);
    if (name_table_ == 0) return false;
  } else if (!memory_.Resize(name_table_, size)) {
    return false;
  }
  machine_.memory().WriteString(memory_.Open(name_table_).Linear() + name_bytes_, canonical);
  memory_.Close(name_table_, true);
  name_bytes_ = size;
  return true;
}

// length must be that of the last name, without its zero; a wrong one would cut into the name
// before it.
void FileLayer::RemoveLastName(size_t length) {
  name_bytes_ -= static_cast<uint32_t>(length + 1);
  if (name_bytes_ == 0) {
    memory_.Free(name_table_);
    name_table_ = 0;
  } else {
    memory_.Resize(name_table_, name_bytes_);
  }
}

std::optional<std::string> FileLayer::Canonical(std::string_view name) {
  const char drive = static_cast<char>('A' + dos_.CurrentDrive());
  return CanonicalName(name, drive, [this](char d) {
    // The two DOS calls count drives differently: the current drive has 0 for A, the directory
    // call 1 for A.
    return dos_.CurrentDirectory(static_cast<uint8_t>(d - 'A' + 1));
  });
}

// --- opening and closing ---------------------------------------------------------------

uint16_t FileLayer::FileOpen(std::string_view name, std::string_view mode) {
  const uint8_t flags = ModeFlags(mode);
  if (flags == 0 || name.empty() || !started()) {
    dos_error_ = kDosFileNotFound;
    return 0;
  }
  const std::optional<std::string> canonical = Canonical(name);
  if (!canonical || canonical->size() > kMaxCanonicalName) {
    dos_error_ = kDosPathNotFound;
    return 0;
  }
  // A file opened before keeps its number, even after it was closed, since its name and entry stay
  // in the tables.
  if (const uint16_t k = LookupName(*canonical); k != 0) {
    Entry e = LoadEntry(k);
    // OpenDosHandle clears kCreate after an opening, so asking for "w" again differs from the
    // stored flags, and the file is closed and created anew.
    if ((e.flags & file_flags::kModes) != flags) {
      CloseDosHandle(k);
      // Loaded again because CloseDosHandle has set the stored handle to 0; the old copy would
      // bring the closed handle back.
      e = LoadEntry(k);
      e.flags = flags;
    }
    // Opening withdraws an earlier close request, so neither ReclaimHandle nor the last
    // FileDropUser closes the file.
    e.flags &= ~file_flags::kCloseRequested;
    StoreEntry(k, e);
    // A seed does not outlast a new opening; the file is plain until FileSetSeed is called again.
    DropTables(k);
    if (LoadEntry(k).dos_handle == 0 && !OpenDosHandle(k)) {
      e = LoadEntry(k);
      // Without modes OpenDosHandle refuses the number, so later use of an entry nobody holds
      // fails instead of trying the open again.
      if (e.users == 0) e.flags &= ~file_flags::kModes;
      StoreEntry(k, e);
      return 0;
    }
    const bool append = (LoadEntry(k).flags & file_flags::kAppend) != 0;
    // The handle may have been open all along with its position anywhere, so it is set as a fresh
    // opening would have it.
    FileSeek(k, 0, append ? 2 : 0);
    return k;
  }
  if (next_number_ >= kFileTableEntries) {
    dos_error_ = 4;  // too many open files: the table is full
    return 0;
  }
  if (!AppendName(*canonical)) {
    dos_error_ = kDosNoMemory;
    return 0;
  }
  const uint16_t k = next_number_++;
  // Stored before the opening, because OpenDosHandle gets the name and flags by number.
  StoreEntry(k, Entry{0, flags, 0, 0});
  if (!OpenDosHandle(k)) {
    // Undoes entry, number and name together, which keeps the order of names in step with the
    // numbers.
    StoreEntry(k, Entry{});
    --next_number_;
    RemoveLastName(canonical->size());
    return 0;
  }
  return k;
}

// Repeats the call as long as DOS is out of handles and one can be freed. Each round closes a
// handle, so the loop comes to an end.
DosReply FileLayer::Reclaiming(const std::function<DosReply()>& call) {
  for (;;) {
    const DosReply reply = call();
    if (reply.error != kDosTooManyOpenFiles || !ReclaimHandle()) return reply;
  }
}

bool FileLayer::ReclaimHandle() {
  // Goes from the least recently used handle to the newest and takes the first file whose close
  // was requested but which still has users. Such a file is opened again by EnsureOpen when it is
  // next used.
  for (uint8_t h = oldest_; h != 0;) {
    const Reverse r = LoadReverse(h);
    if (LoadEntry(r.number).flags & file_flags::kCloseRequested) {
      CloseDosHandle(r.number);
      return true;
    }
    h = r.newer;
  }
  return false;
}

DosReply FileLayer::OpenByMode(const std::string& name, uint8_t flags) {
  using namespace file_flags;
  auto open = [&](uint8_t mode) { return Reclaiming([&] { return dos_.Open(name, mode); }); };
  auto create = [&] { return Reclaiming([&] { return dos_.Create(name); }); };
  const bool read = flags & kRead, write = flags & kWrite, made = flags & kCreate;
  if (read && write && made) {
    // The created file is closed and opened again, so that the handle in use comes from an open
    // with the read and write mode.
    const DosReply c = create();
    if (!c.ok()) return c;
    dos_.Close(static_cast<uint16_t>(c.value));
    return open(kOpenReadWrite);
  }
  if (write && made) return create();
  if (read && write) return open(kOpenReadWrite);
  if (write) return open(kOpenWrite);
  return open(kOpenRead | kDenyWrite);
}

bool FileLayer::OpenDosHandle(uint16_t number) {
  const std::optional<std::string> name = NameOf(number);
  Entry e = LoadEntry(number);
  if (!name || (e.flags & file_flags::kModes) == 0) {
    dos_error_ = kDosInvalidHandle;
    return false;
  }
  const DosReply reply = OpenByMode(*name, e.flags);
  if (!reply.ok()) {
    dos_error_ = reply.error;
    return false;
  }
  // Handle 0 is refused as well, because an entry uses 0 to mean that the file is not open.
  if (reply.value == 0 || reply.value >= kReverseEntries) {
    // a handle the reverse table cannot hold; DOS hands out bytes, so this is a DOS fault
    dos_.Close(static_cast<uint16_t>(reply.value));
    dos_error_ = kDosTooManyOpenFiles;
    return false;
  }
  const uint8_t handle = static_cast<uint8_t>(reply.value);
  if (e.flags & file_flags::kAppend) dos_.Seek(handle, 2, 0);
  // Creating is for the first opening only. If the flag stayed, opening the file again after its
  // handle was reclaimed would empty it.
  e.flags &= ~file_flags::kCreate;
  e.dos_handle = handle;
  StoreEntry(number, e);
  // Must come before LinkNewest, which loads this entry and fills in its links.
  StoreReverse(handle, Reverse{number, 0, 0});
  LinkNewest(handle);
  return true;
}

void FileLayer::CloseDosHandle(uint16_t number) {
  Entry e = LoadEntry(number);
  if (e.dos_handle == 0) return;
  dos_.Close(e.dos_handle);
  // Unlink reads the links, so it has to run before the reverse entry is wiped.
  Unlink(e.dos_handle);
  StoreReverse(e.dos_handle, Reverse{});
  e.dos_handle = 0;
  StoreEntry(number, e);
}

void FileLayer::CloseNow(uint16_t number) {
  DropTables(number);
  CloseDosHandle(number);
}

// With users left, the close is only noted: the file stays usable, its handle may be reclaimed,
// and the last FileDropUser closes it.
void FileLayer::FileClose(uint16_t number) {
  if (!IsTableFile(number)) return;
  Entry e = LoadEntry(number);
  e.flags |= file_flags::kCloseRequested;
  StoreEntry(number, e);
  if (e.users == 0) CloseNow(number);
}

void FileLayer::FileAddUser(uint16_t number) {
  if (!IsTableFile(number)) return;
  Entry e = LoadEntry(number);
  ++e.users;
  StoreEntry(number, e);
}

void FileLayer::FileDropUser(uint16_t number) {
  if (!IsTableFile(number)) return;
  Entry e = LoadEntry(number);
  // A surplus drop is ignored; the unsigned count would otherwise wrap to its largest value and
  // the file would not be closed.
  if (e.users == 0) return;
  --e.users;
  StoreEntry(number, e);
  if (e.users == 0 && (e.flags & file_flags::kCloseRequested)) CloseNow(number);
}

// Returns the DOS handle for a table file, opening it if it has none, or 0 with dos_error_ set.
// The handle may change between calls, so it should be fetched for each operation and not kept.
uint8_t FileLayer::EnsureOpen(uint16_t number) {
  if (!IsTableFile(number)) {
    dos_error_ = kDosInvalidHandle;
    return 0;
  }
  if (LoadEntry(number).dos_handle == 0 && !OpenDosHandle(number)) return 0;
  const uint8_t handle = LoadEntry(number).dos_handle;
  // Being used makes the handle the newest, and so the last one ReclaimHandle looks at.
  Touch(handle);
  return handle;
}

// Reading the error clears it, so a failure is reported once. Running out of files in a search is
// cleared too but does not count as an error.
bool FileLayer::TakeDosError() {
  const bool error = dos_error_ != 0 && dos_error_ != kDosNoMoreFiles;
  dos_error_ = 0;
  return error;
}

uint8_t FileLayer::DosHandleOf(uint16_t number) {
  return IsTableFile(number) ? LoadEntry(number).dos_handle : 0;
}
uint8_t FileLayer::FlagsOf(uint16_t number) {
  return IsTableFile(number) ? LoadEntry(number).flags : 0;
}
uint32_t FileLayer::UserCount(uint16_t number) {
  return IsTableFile(number) ? LoadEntry(number).users : 0;
}
bool FileLayer::HasTables(uint16_t number) {
  return IsTableFile(number) && LoadEntry(number).tables != 0;
}

}  // namespace kesto
