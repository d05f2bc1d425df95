// The system file table and the handle tables in each PSP: opening, creating, reading,
// writing, seeking, duplicating and closing handles, sharing modes, device information, and
// the name services (delete, rename, attributes) that check them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <vector>

#include "pc/dos/console.h"
#include "pc/dos/file_system.h"
#include "pc/dos/memory_arena.h"
#include "pc/machine.h"

namespace pc::dos {
namespace {

namespace fs = std::filesystem;

// Turns a program's handle into a host file or device in two steps: the handle picks a byte in the
// table its PSP points to, and that byte indexes files_, whose entries hold descriptor, position
// and reference count. Create and Open resolve a name, check it and finish in Install; calls on a
// handle start with FileOf; closing ends in Release, which frees an entry with its last reference.
// Duplicated and inherited handles share one entry, and so one position. Sharing, delete and
// rename checks compare the host path kept as the entry's key.
constexpr uint16_t kPspJftSize = 0x32;
constexpr uint16_t kPspJftPointer = 0x34;
constexpr uint16_t kPspJft = 0x18;

// Only regular files are opened: a FIFO, socket or device node in a mapped folder would
// block the run or reach the host's hardware.
bool RegularOnHost(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Opens a file checked to be regular; the open itself cannot block (a FIFO swapped in after
// the check is refused too).
int OpenRegular(const fs::path& p, int flags) {
  if (!RegularOnHost(p)) return -1;
  // O_NONBLOCK makes the open of a FIFO return instead of waiting for a peer, and O_NOFOLLOW
  // refuses a symbolic link as the last component.
  int fd = ::open(p.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  struct stat st {};
  // Checks the descriptor rather than the path, so the answer holds for the object really opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

uint64_t SizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The owner's write bit alone decides: mode 0444 counts as read-only, 0644 does not. A failed stat
// also answers false, so callers still depend on the open itself to fail.
bool ReadOnlyOnHost(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

// Sharing code 1 denies both reading and writing to others, 2 denies writing and 3 reading; 0 and
// 4 deny nothing here.
bool DenyWrite(uint8_t sharing) {
  return sharing == 1 || sharing == 2;
}
bool DenyRead(uint8_t sharing) {
  return sharing == 1 || sharing == 3;
}

// DOS date and time words of a host time.
uint32_t DosStamp(time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  int year = tm.tm_year + 1900;
  if (year < 1980) return (1u << 5 | 1u) << 16;  // 1980-01-01 00:00
  // The year field has seven bits, so 2107 (1980 + 127) is the last year that fits.
  if (year > 2107) year = 2107;
  // 2024-03-15 gives 44 << 9 | 3 << 5 | 15 = 0x586F.
  uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  // Seconds are stored halved, so odd ones are lost: 13:45:30 gives 13 << 11 | 45 << 5 | 15 =
  // 0x6DAF.
  uint32_t time = static_cast<uint32_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  return date << 16 | time;
}

}  // namespace

FileSystem::FileSystem(pc::Machine& machine, Console& console)
    : machine_(machine), console_(console) {
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  if (!ec) MapDrive('C', here);
  // The table gets its size before any handle exists; FileOf hands out pointers into it, which a
  // later resize would leave dangling.
  files_.resize(kSystemFiles);
  // The permanent devices behind the standard handles.
  files_[0].device = DeviceName{DeviceKind::kCon, 0};
  files_[0].stream = 1;
  files_[1].device = DeviceName{DeviceKind::kCon, 0};
  files_[1].stream = 1;
  files_[2].device = DeviceName{DeviceKind::kCon, 0};
  // WriteBytes passes stream 2 on to the console, which keeps handle 2's output apart from that of
  // handles 0 and 1.
  files_[2].stream = 2;
  files_[3].device = DeviceName{DeviceKind::kAux, 0};
  files_[4].device = DeviceName{DeviceKind::kPrn, 0};
  for (int i = 0; i < 5; ++i) {
    files_[i].access = 2;
    files_[i].info = DeviceWord(files_[i].device);
  }
  // FindFirst takes these slots in turn, so a search loses its slot once 64 newer ones have
  // started.
  searches_.resize(64);
}

FileSystem::~FileSystem() {
  for (OpenFile& f : files_)
    if (f.fd >= 0) ::close(f.fd);
}

// Each device word has bit 7 set, the mark by which a program tells a device from a file;
// SetDeviceInfo keeps that bit on.
uint16_t FileSystem::DeviceWord(const DeviceName& device) {
  switch (device.kind) {
    case DeviceKind::kCon:
      return 0x80D3;
    case DeviceKind::kNul:
      return 0x8084;
    case DeviceKind::kClock:
      return 0x8088;
    case DeviceKind::kPrn:
    case DeviceKind::kLpt:
      return 0xA0C0;
    case DeviceKind::kAux:
    case DeviceKind::kCom:
      return 0x80C0;
    case DeviceKind::kNone:
      break;
  }
  return 0;
}

// The pointer is read from the PSP on each call, so a program that moves its handle table is
// followed to the new place.
uint32_t FileSystem::JftAddress(uint16_t psp) const {
  return machine_.memory().ReadFarPtr(FarPtr{psp, kPspJftPointer}.Linear()).Linear();
}

// The cap at 255 bounds the loops over the table, whatever size the program's memory claims.
uint16_t FileSystem::JftSize(uint16_t psp) const {
  uint16_t size = machine_.memory().Read16(FarPtr{psp, kPspJftSize});
  return size > 255 ? 255 : size;
}

// Sets error to "invalid handle" first and clears it only on success, so callers can return it as
// it stands whenever the result is null.
FileSystem::OpenFile* FileSystem::FileOf(uint16_t psp, uint16_t handle, uint16_t& error) {
  error = kErrInvalidHandle;
  if (handle >= JftSize(psp)) return nullptr;
  uint8_t index = machine_.memory().Read8(JftAddress(psp) + handle);
  // The index byte lies in the program's memory and can hold anything, so its range is checked
  // before files_ is indexed. An entry with no references counts as closed.
  if (index == kNoFile || index >= files_.size() || files_[index].refs <= 0) return nullptr;
  error = 0;
  return &files_[index];
}

// The search starts at 5 because entries 0 to 4 belong to the permanent devices, even while their
// reference count is zero.
int FileSystem::FreeSystemEntry() const {
  for (size_t i = 5; i < files_.size(); ++i)
    if (files_[i].refs <= 0) return static_cast<int>(i);
  return -1;
}

// Opening needs both a free system entry and a free byte in the PSP's table. Create asks before it
// touches the host; otherwise it could truncate a file and then have no handle to return.
bool FileSystem::HaveFreeHandle(uint16_t psp) const {
  if (FreeSystemEntry() < 0) return false;
  uint32_t jft = JftAddress(psp);
  for (uint16_t h = 0; h < JftSize(psp); ++h)
    if (machine_.memory().Read8(jft + h) == kNoFile) return true;
  return false;
}

// Takes over the descriptor in file: it ends up in the table or is closed here, so callers must
// not close it after this call. The lowest free handle is used.
FileResult FileSystem::Install(uint16_t psp, OpenFile file) {
  int entry = FreeSystemEntry();
  uint32_t jft = JftAddress(psp);
  for (uint16_t h = 0; entry >= 0 && h < JftSize(psp); ++h) {
    if (machine_.memory().Read8(jft + h) != kNoFile) continue;
    file.refs = 1;
    files_[entry] = std::move(file);
    machine_.memory().Write8(jft + h, static_cast<uint8_t>(entry));
    return {0, h};
  }
  if (file.fd >= 0) ::close(file.fd);
  return {kErrTooManyOpenFiles};
}

// Drops one reference and closes the host file when none are left. The caller clears the handle
// byte itself.
void FileSystem::Release(uint8_t index) {
  if (index >= files_.size()) return;
  OpenFile& f = files_[index];
  if (--f.refs > 0) return;
  f.refs = 0;
  if (index < 5) return;  // the permanent devices stay
  if (f.fd >= 0) ::close(f.fd);
  // The reset forgets the closed descriptor, so the destructor cannot close that number again, and
  // drops the key.
  f = OpenFile{};
}

// Tests both directions: the new access against what each existing open denies, and each existing
// access against what the new open denies. With a file open for reading and sharing 2, a new open
// with access 2 conflicts; with a file open for writing and sharing 0, a new open with sharing 2
// conflicts too.
bool FileSystem::SharingConflict(const std::string& key, uint8_t access, uint8_t sharing) const {
  // Access 0 is read, 1 write and 2 both, so "not 1" means it reads and "not 0" means it writes.
  bool reads = access != 1, writes = access != 0;
  for (const OpenFile& f : files_) {
    if (f.refs <= 0 || f.device.is_device() || f.key != key) continue;
    bool f_reads = f.access != 1, f_writes = f.access != 0;
    if ((writes && DenyWrite(f.sharing)) || (reads && DenyRead(f.sharing)) ||
        (f_writes && DenyWrite(sharing)) || (f_reads && DenyRead(sharing)))
      return true;
  }
  return false;
}

// Unlike SharingConflict this ignores sharing modes: one open handle is enough to stop a delete or
// rename.
bool FileSystem::OpenAnywhere(const std::string& key) const {
  for (const OpenFile& f : files_)
    if (f.refs > 0 && !f.device.is_device() && f.key == key) return true;
  return false;
}

// Old bytes are overwritten without Release, so the table must not hold counted references when
// this runs.
void FileSystem::OpenStandardHandles(uint16_t psp) {
  uint32_t jft = JftAddress(psp);
  for (uint16_t h = 0; h < JftSize(psp); ++h) {
    if (h < 5) {
      machine_.memory().Write8(jft + h, static_cast<uint8_t>(h));
      ++files_[h].refs;
    } else {
      machine_.memory().Write8(jft + h, kNoFile);
    }
  }
}

// The child gets the same entries under the same handle numbers, so parent and child move one
// common position. Each copied byte adds a reference, which the child's CloseAll gives back.
void FileSystem::InheritHandles(uint16_t parent, uint16_t child) {
  uint32_t from = JftAddress(parent);
  uint16_t from_size = JftSize(parent);
  uint32_t to = JftAddress(child);
  for (uint16_t h = 0; h < JftSize(child); ++h) {
    // A child table longer than the parent's has its extra handles marked free.
    uint8_t index = h < from_size ? machine_.memory().Read8(from + h) : kNoFile;
    if (index != kNoFile && index < files_.size() && files_[index].refs > 0 &&
        !files_[index].no_inherit) {
      ++files_[index].refs;
    } else {
      index = kNoFile;
    }
    machine_.memory().Write8(to + h, index);
  }
}

void FileSystem::CloseAll(uint16_t psp) {
  uint32_t jft = JftAddress(psp);
  for (uint16_t h = 0; h < JftSize(psp); ++h) {
    uint8_t index = machine_.memory().Read8(jft + h);
    if (index == kNoFile) continue;
    // The byte is cleared before the release, so no handle is left naming an entry that may be
    // freed and reused.
    machine_.memory().Write8(jft + h, kNoFile);
    Release(index);
  }
}

FileResult FileSystem::Create(uint16_t psp, std::string_view path, uint16_t attributes,
                              bool must_be_new) {
  ResolvedPath r = Resolve(path);
  if (r.error) return {r.error};
  if (!HaveFreeHandle(psp)) return {kErrTooManyOpenFiles};
  OpenFile file;
  file.drive = r.drive;
  file.access = 2;
  if (r.device.is_device()) {
    file.device = r.device;
    file.stream = 1;
    file.info = DeviceWord(r.device);
    return Install(psp, std::move(file));
  }
  // Bits 0x08 (volume label) and 0x10 (directory) cannot be created as files, and an empty
  // component list is the root.
  if (r.components.empty() || (attributes & 0x18) != 0) return {kErrAccessDenied};
  if (!Writable(r.drive)) return {kErrAccessDenied};
  int fd = -1;
  if (r.exists) {
    if (must_be_new) return {kErrFileExists};
    if (r.is_directory || ReadOnlyOnHost(r.host)) return {kErrAccessDenied};
    // A create counts as a read/write open that denies nothing, so an existing open that denies
    // either one keeps its contents from being truncated.
    if (SharingConflict(r.host.native(), 2, 0)) return {kErrAccessDenied};
    fd = OpenRegular(r.host, O_RDWR);
    if (fd < 0) return {kErrAccessDenied};
    // The old length must be read before ftruncate, after which it would be gone.
    NoteGrowth(r.drive, SizeOf(fd), 0);
    if (::ftruncate(fd, 0) != 0) {
      ::close(fd);
      return {kErrAccessDenied};
    }
  } else {
    // O_EXCL makes the call fail if the name has appeared since Resolve looked, so an existing
    // file is not taken over without the checks above.
    fd = ::open(r.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return {kErrAccessDenied};
  }
  if (attributes & 0x01) ::fchmod(fd, 0444);  // read-only for later opens, not for this one
  file.fd = fd;
  file.host = r.host;
  file.key = r.host.native();
  return Install(psp, std::move(file));
}

// The mode byte packs access in bits 0-2, sharing in bits 4-6 and "not inherited" in bit 7: 0xA0
// is read access, sharing 2, not inherited.
FileResult FileSystem::Open(uint16_t psp, std::string_view path, uint8_t mode) {
  uint8_t access = mode & 0x07;
  uint8_t sharing = (mode >> 4) & 0x07;
  if (access > 2 || sharing > 4) return {kErrInvalidAccess};
  ResolvedPath r = Resolve(path);
  if (r.error) return {r.error};
  OpenFile file;
  file.drive = r.drive;
  file.access = access;
  file.sharing = sharing;
  file.no_inherit = (mode & 0x80) != 0;
  if (r.device.is_device()) {
    if (!HaveFreeHandle(psp)) return {kErrTooManyOpenFiles};
    file.device = r.device;
    file.stream = 1;
    file.info = DeviceWord(r.device);
    return Install(psp, std::move(file));
  }
  if (!r.exists) return {kErrFileNotFound};
  if (r.is_directory) return {kErrAccessDenied};
  if (access != 0 && (ReadOnlyOnHost(r.host) || !Writable(r.drive))) return {kErrAccessDenied};
  if (SharingConflict(r.host.native(), access, sharing)) return {kErrAccessDenied};
  // Tested after the name checks, so a missing file is reported as such even when no handle is
  // free.
  if (!HaveFreeHandle(psp)) return {kErrTooManyOpenFiles};
  int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  int fd = OpenRegular(r.host, flags);
  if (fd < 0) return {kErrAccessDenied};
  file.fd = fd;
  file.host = r.host;
  file.key = r.host.native();
  return Install(psp, std::move(file));
}

FileResult FileSystem::Close(uint16_t psp, uint16_t handle) {
  uint16_t error = 0;
  if (!FileOf(psp, handle, error)) return {error};
  // The slot's byte is read before it is overwritten, since it is the only link from this handle
  // to its entry.
  uint32_t slot = JftAddress(psp) + handle;
  uint8_t index = machine_.memory().Read8(slot);
  machine_.memory().Write8(slot, kNoFile);
  Release(index);
  return {};
}

FileResult FileSystem::Read(uint16_t psp, uint16_t handle, uint32_t linear, uint16_t count) {
  uint16_t error = 0;
  OpenFile* f = FileOf(psp, handle, error);
  if (!f) return {error};
  if (f->access == 1) return {kErrAccessDenied};
  if (f->device.is_device()) {
    // Other devices have no input here and report zero bytes, which a program sees as end of file.
    if (f->device.kind != DeviceKind::kCon) return {0, 0};
    std::string text = console_.ReadCooked(count);
    machine_.memory().WriteBlock(
        linear, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return {0, static_cast<uint32_t>(text.size())};
  }
  std::vector<uint8_t> buffer(count);
  // pread leaves the host's own offset alone; f->position is the only cursor, which is what lets
  // Seek merely set a number.
  ssize_t n = ::pread(f->fd, buffer.data(), count, static_cast<off_t>(f->position));
  if (n < 0) return {kErrAccessDenied};
  machine_.memory().WriteBlock(linear, std::span(buffer.data(), static_cast<size_t>(n)));
  f->position += static_cast<uint32_t>(n);
  return {0, static_cast<uint32_t>(n)};
}

// Common end of Write and WriteText. An empty view is a request to set the file's length, so
// callers that don't mean that must not pass one.
FileResult FileSystem::WriteBytes(OpenFile& f, std::string_view bytes) {
  if (f.access == 0) return {kErrAccessDenied};
  if (f.device.is_device()) {
    // Output to other devices is dropped but reported as fully written.
    if (f.device.kind == DeviceKind::kCon) console_.Write(f.stream == 2 ? 2 : 1, bytes);
    return {0, static_cast<uint32_t>(bytes.size())};
  }
  f.written = true;
  // Past the drive's room a write stops short, as on a full disk.
  uint64_t size = SizeOf(f.fd);
  uint64_t room = Room(f.drive);
  // Saturates instead of wrapping when the room is huge. With size 1000 and room 500 the limit is
  // 1500: 200 bytes at position 1400 are cut to 100, and at 1600 to none.
  uint64_t end_allowed = room > UINT64_MAX - size ? UINT64_MAX : size + room;
  if (bytes.empty()) {  // a write of nothing sets the file's length to the position
    if (f.position > end_allowed) return {0, 0};
    if (::ftruncate(f.fd, static_cast<off_t>(f.position)) != 0) return {kErrAccessDenied};
    NoteGrowth(f.drive, size, f.position);
    return {0, 0};
  }
  uint64_t count = bytes.size();
  if (f.position + count > end_allowed)
    count = end_allowed > f.position ? end_allowed - f.position : 0;
  if (count == 0) return {0, 0};
  ssize_t n = ::pwrite(f.fd, bytes.data(), count, static_cast<off_t>(f.position));
  if (n < 0) return {kErrAccessDenied};
  uint64_t end = uint64_t{f.position} + static_cast<uint64_t>(n);
  // Only bytes past the old end use up room: 200 bytes at position 900 of a 1000-byte file count
  // as growth from 1000 to 1100.
  if (end > size) NoteGrowth(f.drive, size, end);
  f.position += static_cast<uint32_t>(n);
  return {0, static_cast<uint32_t>(n)};
}

FileResult FileSystem::Write(uint16_t psp, uint16_t handle, uint32_t linear, uint16_t count) {
  uint16_t error = 0;
  OpenFile* f = FileOf(psp, handle, error);
  if (!f) return {error};
  std::string buffer(count, '\0');
  machine_.memory().ReadBlock(linear,
                              std::span(reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()));
  return WriteBytes(*f, buffer);
}

FileResult FileSystem::WriteText(uint16_t psp, uint16_t handle, std::string_view text) {
  uint16_t error = 0;
  OpenFile* f = FileOf(psp, handle, error);
  if (!f) return {error};
  // Without this return an empty text would reach WriteBytes and cut or extend the file to the
  // current position.
  if (text.empty()) return {};
  return WriteBytes(*f, text);
}

FileResult FileSystem::Seek(uint16_t psp, uint16_t handle, uint8_t origin, int32_t offset) {
  uint16_t error = 0;
  OpenFile* f = FileOf(psp, handle, error);
  if (!f) return {error};
  if (origin > 2) return {kErrInvalidFunction};
  if (f->device.is_device()) return {0, 0};
  // The sum is made in 64 bits and then cut to 32: offset -20 from the end of a 100-byte file
  // gives 80, while offset -1 from the start gives 4294967295.
  int64_t base = 0;
  if (origin == 1) base = f->position;
  if (origin == 2) {
    struct stat st {};
    if (::fstat(f->fd, &st) != 0) return {kErrAccessDenied};
    base = st.st_size;
  }
  // Positions are 32-bit and wrap, as DOS keeps them; reading far past the end gives nothing.
  f->position = static_cast<uint32_t>(base + offset);
  return {0, f->position};
}

// Copies the index byte into the lowest free handle, so both handles share position, access and
// sharing mode. The added reference keeps the entry open until both are closed.
FileResult FileSystem::Duplicate(uint16_t psp, uint16_t handle) {
  uint16_t error = 0;
  if (!FileOf(psp, handle, error)) return {error};
  uint32_t jft = JftAddress(psp);
  uint8_t index = machine_.memory().Read8(jft + handle);
  for (uint16_t h = 0; h < JftSize(psp); ++h) {
    if (machine_.memory().Read8(jft + h) != kNoFile) continue;
    machine_.memory().Write8(jft + h, index);
    ++files_[index].refs;
    return {0, h};
  }
  return {kErrTooManyOpenFiles};
}

FileResult FileSystem::ForceDuplicate(uint16_t psp, uint16_t handle, uint16_t target) {
  uint16_t error = 0;
  if (!FileOf(psp, handle, error)) return {error};
  if (target >= JftSize(psp)) return {kErrInvalidHandle};
  // Going on would close the very handle that is to be copied.
  if (target == handle) return {0, target};
  uint32_t jft = JftAddress(psp);
  uint8_t index = machine_.memory().Read8(jft + handle);
  // If both handles already name one entry, the source's own reference keeps it alive through this
  // close.
  if (machine_.memory().Read8(jft + target) != kNoFile) Close(psp, target);
  machine_.memory().Write8(jft + target, index);
  ++files_[index].refs;
  return {0, target};
}

FileResult FileSystem::DeviceInfo(uint16_t psp, uint16_t handle) {
  uint16_t error = 0;
  OpenFile* f = FileOf(psp, handle, error);
  if (!f) return {error};
  if (f->device.is_device()) return {0, f->info};
  // The low bits carry the drive number and 0x40 means not yet written: a file on C: (drive 2)
  // gives 0x42, and 0x02 after a write.
  return {0, static_cast<uint32_t>(f->drive | (f->written ? 0 : 0x40))};
}

FileResult FileSystem::SetDeviceInfo(uint16_t psp, uint16_t handle, uint16_t info) {
  uint16_t error = 0;
  OpenFile* f = FileOf(psp, handle, error);
  if (!f) return {error};
  if (!f->device.is_device()) return {kErrInvalidFunction};
  if (info >> 8) return {kErrInvalidData};
  // Only the low byte changes and bit 7 stays on: 0x80D3 set with 0x20 becomes 0x80A0. The word
  // belongs to the entry, so other handles on it see the change.
  f->info = static_cast<uint16_t>((f->info & 0xFF00) | (info & 0xFF) | 0x80);
  return {};
}

FileResult FileSystem::InputReady(uint16_t psp, uint16_t handle) {
  uint16_t error = 0;
  OpenFile* f = FileOf(psp, handle, error);
  if (!f) return {error};
  if (f->device.is_device()) {
    if (f->device.kind == DeviceKind::kCon) return {0, console_.KeyAvailable() ? 0xFFu : 0u};
    return {0, f->device.kind == DeviceKind::kNul ? 0u : 0xFFu};
  }
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) return {kErrAccessDenied};
  // A file is ready while the position lies before its end; 0 therefore means end of file.
  return {0, f->position < static_cast<uint64_t>(st.st_size) ? 0xFFu : 0u};
}

FileResult FileSystem::Commit(uint16_t psp, uint16_t handle) {
  uint16_t error = 0;
  OpenFile* f = FileOf(psp, handle, error);
  if (!f) return {error};
  if (f->fd >= 0) ::fsync(f->fd);
  return {};
}

FileResult FileSystem::FileTime(uint16_t psp, uint16_t handle) {
  uint16_t error = 0;
  OpenFile* f = FileOf(psp, handle, error);
  if (!f) return {error};
  // The epoch lies before 1980, so devices report the fixed stamp 1980-01-01 00:00.
  if (f->device.is_device()) return {0, DosStamp(0)};
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) return {kErrAccessDenied};
  return {0, DosStamp(st.st_mtime)};
}

FileResult FileSystem::SetFileTime(uint16_t psp, uint16_t handle, uint16_t time, uint16_t date) {
  uint16_t error = 0;
  OpenFile* f = FileOf(psp, handle, error);
  if (!f) return {error};
  if (f->device.is_device()) return {};
  struct tm tm {};
  // The reverse of DosStamp; tm counts years from 1900 and months from 0, so 0x586F gives year
  // 124, month 2, day 15.
  tm.tm_year = (date >> 9) + 80;
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  // Leaves it to mktime to work out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  struct timespec times[2];
  // mktime normalises fields out of range: a date word of 0 means month -1, day 0 of 1980 and
  // lands on 1979-11-30.
  times[0].tv_sec = times[1].tv_sec = mktime(&tm);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ::futimens(f->fd, times);
  return {};
}

FileResult FileSystem::Delete(std::string_view path) {
  ResolvedPath r = Resolve(path);
  if (r.error) return {r.error};
  if (r.device.is_device() || r.components.empty()) return {kErrAccessDenied};
  if (!r.exists) return {kErrFileNotFound};
  if (r.is_directory || ReadOnlyOnHost(r.host) || OpenAnywhere(r.host.native()) ||
      !Writable(r.drive))
    return {kErrAccessDenied};
  std::error_code ec;
  // The size has to be taken before the removal, for the growth note below; if it can't be read, 0
  // is noted.
  uint64_t size = fs::is_regular_file(r.host, ec) ? fs::file_size(r.host, ec) : 0;
  if (ec) size = 0;
  if (!fs::remove(r.host, ec) || ec) return {kErrAccessDenied};
  NoteGrowth(r.drive, size, 0);
  return {};
}

FileResult FileSystem::Rename(std::string_view from, std::string_view to) {
  ResolvedPath a = Resolve(from);
  if (a.error) return {a.error};
  ResolvedPath b = Resolve(to);
  if (b.error) return {b.error};
  if (a.device.is_device() || b.device.is_device()) return {kErrAccessDenied};
  if (!a.exists) return {kErrFileNotFound};
  if (a.drive != b.drive) return {kErrNotSameDevice};
  // An existing target is refused here because the host's rename would replace it.
  if (a.components.empty() || b.components.empty() || b.exists) return {kErrAccessDenied};
  if (!Writable(a.drive)) return {kErrAccessDenied};
  if (a.is_directory) {
    // A directory can be renamed where it is, not moved.
    std::vector<std::string> pa(a.components.begin(), a.components.end() - 1);
    // Comparing all components but the last lets A\B become A\C but not D\B.
    std::vector<std::string> pb(b.components.begin(), b.components.end() - 1);
    if (pa != pb) return {kErrAccessDenied};
  }
  // An open entry keeps the old path as its key, so a rename would hide that file from later
  // sharing checks.
  if (OpenAnywhere(a.host.native())) return {kErrAccessDenied};
  std::error_code ec;
  fs::rename(a.host, b.host, ec);
  if (ec) return {kErrAccessDenied};
  return {};
}

FileResult FileSystem::GetAttributes(std::string_view path) {
  ResolvedPath r = Resolve(path);
  if (r.error) return {r.error};
  if (r.device.is_device() || r.components.empty() || !r.exists) return {kErrFileNotFound};
  if (r.is_directory) return {0, 0x10};
  // Files always show the archive bit 0x20, with 0x01 added when the host file is read-only.
  return {0, ReadOnlyOnHost(r.host) ? 0x21u : 0x20u};
}

FileResult FileSystem::SetAttributes(std::string_view path, uint16_t attributes) {
  ResolvedPath r = Resolve(path);
  if (r.error) return {r.error};
  if (r.device.is_device() || r.components.empty() || !r.exists) return {kErrFileNotFound};
  if (attributes & 0x18) return {kErrAccessDenied};
  if (!Writable(r.drive)) return {kErrAccessDenied};
  // Directories accept the call but stay unchanged on the host.
  if (r.is_directory) return {};
  // Only read-only has a host equivalent; hidden, system and archive are accepted.
  std::error_code ec;
  fs::permissions(r.host, fs::perms::owner_write,
                  attributes & 0x01 ? fs::perm_options::remove : fs::perm_options::add, ec);
  // Setting read-only takes write permission from everyone, while clearing it gives it back to the
  // owner alone: 0664 becomes 0444, then 0644.
  if (attributes & 0x01)
    fs::permissions(r.host, fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
  if (ec) return {kErrAccessDenied};
  return {};
}

}  // namespace pc::dos
