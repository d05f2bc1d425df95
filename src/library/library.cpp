// Opening libraries, finding members and the library-first search for inputs.
#include "library/library.h"

#include <algorithm>

#include "library/library_format.h"
#include "library/substitution.h"
#include "pc/machine.h"

namespace kesto {
namespace {

// Opens a library through the file layer, keeps its joined directory in a memory handle and looks
// for inputs there before trying the disk. OpenLibrary hands a FileLibrarySource to ReadDirectory,
// which calls back into it for the bytes; FindMember later searches the stored copy. OpenInput
// runs TryLibrary and then TryDisk on file_name_buffer_, and the one that succeeds sets
// current_input_ and leaves that file positioned at its content. FindMember and WriteTrack share
// buffer_ as scratch memory, so nothing may be kept there between calls.
constexpr uint16_t kMaxRead = 0x8000;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Takes the text from the last dot, in either letter case, so "PLAY.EXE" passes and "play.exe.kl"
// does not.
bool HasExeExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && Lower(name.substr(dot)) == ".exe";
}

// The library as the directory reader sees it: reads go through the file layer (and so
// through its substitution tables) into a transfer buffer of machine memory.
class FileLibrarySource : public LibrarySource {
 public:
  FileLibrarySource(pc::Machine& machine, FileLayer& files, uint16_t number, uint32_t base,
                    pc::FarPtr transfer)
      : machine_(machine), files_(files), number_(number), base_(base), transfer_(transfer) {}

  bool Seek(uint32_t offset) override {
    const uint32_t at = base_ + offset;
    // The first test catches a 32-bit wrap: base 0x10000 plus offset 0xFFFFFFFF gives 0xFFFF,
    // which is below the base. The second keeps the position within the signed range FileSeek
    // takes, where -1 means failure.
    if (at < base_ || at > 0x7FFFFFFFu) return false;
    return files_.FileSeek(number_, static_cast<int32_t>(at), 0) == static_cast<int32_t>(at);
  }
  bool Read(std::span<uint8_t> out) override {
    while (!out.empty()) {
      // A piece of at most 32,768 bytes fits the 34,816-byte directory block that OpenLibrary
      // lends as transfer, and its count can never equal kReadError.
      const uint16_t n = static_cast<uint16_t>(std::min<size_t>(out.size(), kMaxRead));
      if (files_.FileRead(number_, transfer_, n) != n) return false;
      machine_.memory().ReadBlock(transfer_.Linear(), out.first(n));
      out = out.subspan(n);
    }
    return true;
  }
  bool SetSeed(uint16_t stored_seed) override {
    files_.FileSetSeed(number_, SeedState(stored_seed));
    // FileSetSeed returns nothing, so the presence of tables is the only sign that it worked.
    return files_.HasTables(number_);
  }

 private:
  pc::Machine& machine_;
  FileLayer& files_;
  uint16_t number_;
  uint32_t base_;
  pc::FarPtr transfer_;
};

}  // namespace

Library::Library(pc::Machine& machine, FileLayer& files, TableMemory& memory, pc::FarPtr buffer)
    : machine_(machine), files_(files), memory_(memory), buffer_(buffer) {}

void Library::set_file_name_buffer(std::string_view name) {
  file_name_buffer_ = name.substr(0, kFileNameBufferBytes - 1);
}

int32_t Library::OpenLibrary(std::string_view name) {
  CloseLibrary();
  // CloseLibrary leaves the base as it was, and a plain library file must not inherit the offset
  // of an earlier program file.
  base_ = 0;
  files_.set_dos_error(0);  // only an error of this opening counts against the library
  const uint16_t number = files_.FileOpen(name, "rb");
  if (number == 0) return 0;
  if (files_.TakeDosError()) {
    files_.FileClose(number);
    return -1;
  }
  // The block is taken at full size because it first serves as the transfer buffer for reading; it
  // is cut to the real directory size at the end.
  directory_ = memory_.AllocateFixed(kDirectoryBytes);
  if (directory_ == 0) {
    files_.FileClose(number);
    return -1;
  }
  const pc::FarPtr transfer = memory_.Open(directory_);
  // Set before anything can call fail, since CloseLibrary closes the file only through this
  // member.
  library_number_ = number;
  auto fail = [this] {
    memory_.Close(directory_, false);
    CloseLibrary();
    return -1;
  };
  if (HasExeExtension(name)) {
    if (files_.FileSeek(number, 0, 0) != 0 || files_.FileRead(number, transfer, 6) != 6) {
      return fail();
    }
    uint8_t header[6];
    machine_.memory().ReadBlock(transfer.Linear(), header);
    const std::optional<uint32_t> size = MzImageSize(header);
    if (!size) return fail();
    // The appended library starts right after the program image, and all offsets in its directory
    // count from there.
    base_ = *size;
  }
  FileLibrarySource source(machine_, files_, number, base_, transfer);
  const Directory dir = ReadDirectory(source);
  if (!dir.ok()) return fail();
  seed_ = dir.seed;
  // Reading used this block as scratch space, so the joined directory can go in only after
  // ReadDirectory has returned.
  machine_.memory().WriteBlock(transfer.Linear(), dir.bytes);
  memory_.Close(directory_, true);
  directory_bytes_ = static_cast<uint32_t>(dir.bytes.size());
  memory_.Resize(directory_, directory_bytes_);
  return number;
}

void Library::CloseLibrary() {
  if (library_number_ != 0) {
    files_.FileClose(library_number_);
    if (current_input_ == library_number_) current_input_ = 0;
    library_number_ = 0;
  }
  if (directory_ != 0) memory_.Free(directory_);
  directory_ = 0;
  directory_bytes_ = 0;
}

std::vector<uint8_t> Library::DirectoryBytes() {
  std::vector<uint8_t> bytes(directory_bytes_);
  if (directory_ == 0) return bytes;
  machine_.memory().ReadBlock(memory_.Open(directory_).Linear(), bytes);
  memory_.Close(directory_, false);
  return bytes;
}

uint32_t Library::FindMember(std::string_view name) {
  if (library_number_ == 0) return 0;
  const std::optional<DirectoryEntry> entry = FindEntry(DirectoryBytes(), Lower(name));
  if (!entry) return 0;
  // Added in 64 bits so that the sum cannot wrap before the range check. With base 1124 and offset
  // 89 the record is at 1213, and after its 4-byte length the file stands at 1217, the first
  // content byte.
  const int64_t at = int64_t{base_} + entry->offset;
  if (at > 0x7FFFFFFF || files_.FileSeek(library_number_, static_cast<int32_t>(at), 0) != at ||
      files_.FileRead(library_number_, buffer_, 4) != 4) {
    return 0;
  }
  return machine_.memory().Read32(buffer_.Linear());
}

std::optional<std::string> Library::FirstMemberWithExtension(std::string_view extension) {
  for (const DirectoryEntry& e : ListEntries(DirectoryBytes())) {
    const size_t dot = e.name.find('.');
    if (dot != std::string::npos && std::string_view(e.name).substr(dot) == extension) {
      return e.name;
    }
  }
  return std::nullopt;
}

uint32_t Library::TryLibrary() {
  file_name_buffer_ = Lower(file_name_buffer_);
  const uint32_t size = FindMember(file_name_buffer_);
  if (size != 0) current_input_ = library_number_;
  return size;
}

uint32_t Library::TryDisk() {
  // Each try starts clean, so a failure of an earlier try does not count against this one;
  // after a failed try the code holds its error for the load error report.
  files_.set_dos_error(0);
  const uint16_t number = files_.FileOpen(file_name_buffer_, "rb");
  if (number == 0) return 0;
  if (number == library_number_ && seed_ != 0) {
    // Opening the library file by name dropped its tables; its members must stay readable.
    files_.FileSetSeed(number, SeedState(seed_));
  }
  // A device name can open without an error, so one is set here to make the next test reject it.
  if (files_.IsDevice(number)) files_.set_dos_error(kDosFileIsDevice);
  if (files_.TakeDosError()) {
    files_.FileClose(number);
    return 0;
  }
  const int32_t size = files_.FileSeek(number, 0, 2);
  // An empty file counts as not found, because a size of 0 is how OpenInput reports failure.
  if (size <= 0 || files_.FileSeek(number, 0, 0) != 0) {
    files_.FileClose(number);
    return 0;
  }
  current_input_ = number;
  return static_cast<uint32_t>(size);
}

uint32_t Library::OpenInput(std::string_view name, std::span<const std::string_view> extensions) {
  files_.set_dos_error(0);
  // The longest name accepted has 123 characters: with a 4-character extension it makes 127, the
  // most set_file_name_buffer keeps.
  if (name.size() + 4 >= kFileNameBufferBytes) {  // no room for the name and an extension
    set_file_name_buffer(name);
    files_.set_dos_error(kDosPathNotFound);
    return 0;
  }
  const bool has_dot = name.find('.') != std::string_view::npos;
  for (const bool from_library : {true, false}) {
    if (from_library && library_number_ == 0) continue;
    size_t next = 0;
    // Restores the bare name in its original letter case for the disk pass, since TryLibrary
    // lower-cases the buffer and the last extension tried is still attached.
    set_file_name_buffer(name);
    for (;;) {
      const uint32_t size = from_library ? TryLibrary() : TryDisk();
      if (size != 0) {
        // Logging overwrites the member length in buffer_, but the size has already been copied
        // out.
        if (track_file_ != 0) WriteTrack(file_name_buffer_ + "\r\n");
        return size;
      }
      if (has_dot || next == extensions.size()) break;
      set_file_name_buffer(std::string(name) + std::string(extensions[next++]));
    }
  }
  return 0;
}

void Library::CloseInput(uint16_t& number) {
  if (number != library_number_) files_.FileClose(number);
  if (current_input_ == number) current_input_ = 0;
  number = 0;
}

bool Library::OpenKl(std::string_view name) {
  const bool has_dot = name.find('.') != std::string_view::npos;
  for (std::string_view extension : {".kl", ".ovr"}) {
    set_file_name_buffer(has_dot ? std::string(name) : std::string(name) + std::string(extension));
    // OpenLibrary closes the old library first, so after a failure no library is open at all.
    if (OpenLibrary(file_name_buffer_) > 0) {
      current_input_ = library_number_;
      return true;
    }
  }
  return false;
}

bool Library::ResetKl() {
  set_file_name_buffer(current_library_name_);
  if (OpenLibrary(current_library_name_) <= 0) return false;
  current_input_ = library_number_;
  return true;
}

bool Library::StartTracking() {
  track_file_ = files_.FileOpen("track.txt", "wb");
  return track_file_ != 0;
}

void Library::EndTracking() {
  if (track_file_ == 0) return;
  WriteTrack("\r\n\x1A");
  files_.FileClose(track_file_);
  track_file_ = 0;
}

void Library::WriteTrack(std::string_view text) {
  while (!text.empty()) {
    // A name of 127 characters plus the line end makes 129 bytes, written as pieces of 128 and 1,
    // because buffer_ is only promised to hold 128.
    const std::string_view piece = text.substr(0, kFileNameBufferBytes);
    machine_.memory().WriteString(buffer_.Linear(), piece, false);
    files_.FileWrite(track_file_, buffer_, static_cast<uint16_t>(piece.size()));
    text.remove_prefix(piece.size());
  }
}

}  // namespace kesto
