// The library tool's commands. Libraries are read and built by the same format code the
// interpreter uses, so the two cannot disagree about a library.
#include "kltool_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <optional>
#include <set>

#include "library/bound_image.h"
#include "library/library_format.h"

namespace kltool {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// A file's bytes; none for a folder or anything that cannot be read to its end.
std::optional<Bytes> ReadFile(const fs::path& path) {
  // The error_code form keeps the test from throwing; a path that cannot be examined goes on to
  // open, which then fails.
  std::error_code ec;
  if (fs::is_directory(path, ec)) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  Bytes bytes;
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal may interrupt the read before any data arrives; that is not an error, so it is
    // tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      // Tests n and not errno, which close may have changed. Bytes already read are dropped on an
      // error, so a caller never takes part of a file for the whole.
      if (n < 0) return std::nullopt;
      return bytes;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

// Rewrites an existing file in place, unlike WriteNewFile, which puts a new one in its place.
bool WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for negative values, which a plain char above 7Fh can
  // be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Looks only at the last dot, in either case: A.EXE matches, a.exe.bak does not.
bool HasExeExtension(const fs::path& path) {
  const std::string name = path.filename().string();
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && Lower(name.substr(dot)) == ".exe";
}

const char* DirectoryProblem(kesto::DirectoryError e) {
  switch (e) {
    case kesto::DirectoryError::kNone:
      return "";
    case kesto::DirectoryError::kReadFailed:
      return "the file ends inside the directory";
    case kesto::DirectoryError::kBadBlockLength:
      return "a directory block length is not between 17 and 34816";
    case kesto::DirectoryError::kTooLarge:
      return "the directory exceeds 34816 bytes";
    case kesto::DirectoryError::kNoEndEntry:
      return "a directory block has no end entry";
  }
  return "";
}

// A library file read whole, with its directory; the base follows the interpreter's rule
// (the MZ image size for ".exe" names, else 0).
struct OpenedLibrary {
  Bytes file;
  // Where the library starts in `file`. MemberContent reads from here, and Bind copies from here
  // to the end.
  uint32_t base = 0;
  kesto::Directory directory;
  std::vector<kesto::DirectoryEntry> entries;
};

// Reports its own problem to `err` and returns nullopt, so the commands just return 1.
std::optional<OpenedLibrary> OpenLibrary(const fs::path& path, std::ostream& err) {
  OpenedLibrary lib;
  std::optional<Bytes> file = ReadFile(path);
  if (!file) {
    std::error_code ec;
    err << "kltool: cannot read " << path.string()
        << (fs::is_directory(path, ec) ? ": it is a folder" : "") << "\n";
    return std::nullopt;
  }
  lib.file = std::move(*file);
  if (HasExeExtension(path)) {
    const std::optional<uint32_t> size = kesto::MzImageSize(lib.file);
    // An image size larger than the file would put the base past the end of the data.
    if (!size || *size > lib.file.size()) {
      err << "kltool: " << path.string() << ": not a program with a library behind it\n";
      return std::nullopt;
    }
    lib.base = *size;
  }
  kesto::ByteLibrarySource source(lib.file, lib.base);
  lib.directory = kesto::ReadDirectory(source);
  if (!lib.directory.ok()) {
    err << "kltool: " << path.string() << ": not a valid library ("
        << DirectoryProblem(lib.directory.error) << ")\n";
    return std::nullopt;
  }
  lib.entries = kesto::ListEntries(lib.directory.bytes);
  return lib;
}

// Each call builds a new source over the bytes in memory, so no read position or seed is carried
// from one member to the next. A seed of 0 in the directory means none is set.
std::optional<Bytes> MemberContent(const OpenedLibrary& lib, const kesto::DirectoryEntry& e,
                                   const fs::path& path, std::ostream& err) {
  kesto::ByteLibrarySource source(lib.file, lib.base);
  if (lib.directory.seed != 0) source.SetSeed(lib.directory.seed);
  std::optional<Bytes> content = kesto::ReadMember(source, e);
  if (!content) err << "kltool: " << path.string() << ": member " << e.name << " is cut short\n";
  return content;
}

// Creates `path` for writing without following a symbolic link placed there.
// Writes a new file beside `path` and renames it into place, so a file that is there already
// is replaced, never written through: not a symbolic link (refused, errno ELOOP), nor a hard
// link to a file elsewhere.
bool WriteNewFile(const fs::path& path, const Bytes& bytes) {
  std::error_code ec;
  if (fs::is_symlink(path, ec)) {
    // Set by hand so that Extract can tell this refusal from other write errors.
    errno = ELOOP;
    return false;
  }
  // In the target's own folder, because rename cannot move a file between file systems. For a bare
  // file name the parent is empty and the current folder is used.
  std::string temp = (path.parent_path() / ".kltool-XXXXXX").string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from where it stopped. An error
  // leaves `done` short, which fails the test below; empty content skips the loop and succeeds.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::fchmod(fd, 0644);
  // close comes first in the condition, so the descriptor is released even after a short write,
  // and an error it reports counts as a failure.
  bool ok = ::close(fd) == 0 && done == bytes.size();
  // The target name changes only here, once the content is complete; until then an older file
  // stays as it was.
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// A member name as it can be shown: control bytes, bytes above 7Eh and backslashes escaped.
std::string Shown(std::string_view name) {
  // Names come from the library file and could hold terminal control codes. Byte 1Bh is shown as
  // \x1B, and a backslash as \x5C so that it cannot be mistaken for an escape.
  std::string out;
  for (char c : name) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F || b == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// Returns the command's exit status. Nothing is written if the library cannot be built.
int WriteLibrary(const fs::path& out, const std::vector<kesto::LibraryMember>& members,
                 const kesto::LibraryLayout& layout, std::ostream& err) {
  const kesto::BuiltLibrary built = kesto::BuildLibrary(members, layout);
  if (!built.error.empty()) {
    err << "kltool: " << built.error << "\n";
    return 1;
  }
  if (!WriteFile(out, built.bytes)) {
    err << "kltool: cannot write " << out.string() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int Create(const CreateArgs& args, std::ostream& err) {
  std::vector<kesto::LibraryMember> members;
  for (const fs::path& file : args.files) {
    kesto::LibraryMember m;
    // The folder part is dropped and the name lowered before the check, so DIR/README.TXT is
    // stored as readme.txt. A bad name or an unreadable file ends the command before any output is
    // made.
    m.name = Lower(file.filename().string());
    if (!kesto::IsMemberName(m.name)) {
      err << "kltool: " << file.string()
          << ": member names must be 8.3 names (1-8 characters, optionally a dot and 1-3 more)\n";
      return 1;
    }
    std::optional<Bytes> content = ReadFile(file);
    if (!content) {
      std::error_code ec;
      err << "kltool: cannot read " << file.string()
          << (fs::is_directory(file, ec) ? ": it is a folder" : "") << "\n";
      return 1;
    }
    m.content = std::move(*content);
    members.push_back(std::move(m));
  }
  return WriteLibrary(args.out, members, {args.seed, args.entries_per_block}, err);
}

int List(const fs::path& library, std::ostream& out, std::ostream& err) {
  std::optional<OpenedLibrary> lib = OpenLibrary(library, err);
  if (!lib) return 1;
  for (const kesto::DirectoryEntry& e : lib->entries) {
    // The size shown is that of the content actually read, so a member that is cut short ends the
    // listing with status 1 after the lines already printed.
    std::optional<Bytes> content = MemberContent(*lib, e, library, err);
    if (!content) return 1;
    // Twelve columns hold a full 8.3 name (8 + 1 + 3); a longer escaped name is not cut but pushes
    // the size to the right.
    out << std::left << std::setw(12) << Shown(e.name) << " " << std::right << std::setw(10)
        << content->size() << "\n";
  }
  return 0;
}

int Extract(const ExtractArgs& args, std::ostream& err) {
  std::optional<OpenedLibrary> lib = OpenLibrary(args.library, err);
  if (!lib) return 1;
  std::set<std::string> wanted;
  // Requested names are lowered, then compared exactly with the names as stored. With none
  // requested, every member is taken.
  for (const std::string& m : args.members) wanted.insert(Lower(m));
  std::error_code ec;
  // The error is not examined here: if the folder cannot be made, the writes into it fail and are
  // reported.
  fs::create_directories(args.dir, ec);
  int status = 0;
  std::set<std::string> found;
  for (const kesto::DirectoryEntry& e : lib->entries) {
    if (!wanted.empty() && !wanted.count(e.name)) continue;
    // Recorded before the name check, so a member skipped for its name is not also reported as
    // missing at the end.
    if (!found.insert(e.name).second) continue;  // a later duplicate is never read
    // Only plain 8.3 names are written: no path, no "..", nothing outside the folder.
    if (!kesto::IsMemberName(e.name)) {
      err << "kltool: member name \"" << Shown(e.name) << "\" is not an 8.3 file name; skipped\n";
      status = 1;
      continue;
    }
    std::optional<Bytes> content = MemberContent(*lib, e, args.library, err);
    // A cut member stops the command, while a bad name or a failed write only sets the status and
    // lets the remaining members be extracted.
    if (!content) return 1;
    if (!WriteNewFile(args.dir / e.name, *content)) {
      err << "kltool: cannot write " << (args.dir / e.name).string()
          << (errno == ELOOP ? " (a symbolic link is not followed)" : "") << "\n";
      status = 1;
    }
  }
  for (const std::string& m : wanted) {
    if (!found.count(m)) {
      err << "kltool: " << args.library.string() << " has no member " << m << "\n";
      status = 1;
    }
  }
  return status;
}

// Reads the members back to plain content and builds a new library from them under the new seed.
// Input is wholly in memory before the output is opened, so both paths may name the same file. A
// program in front of the input library is not carried over.
int Scramble(const fs::path& in, const fs::path& out, uint16_t seed, std::ostream& err) {
  std::optional<OpenedLibrary> lib = OpenLibrary(in, err);
  if (!lib) return 1;
  std::vector<kesto::LibraryMember> members;
  for (const kesto::DirectoryEntry& e : lib->entries) {
    std::optional<Bytes> content = MemberContent(*lib, e, in, err);
    if (!content) return 1;
    members.push_back({e.name, std::move(*content)});
  }
  return WriteLibrary(out, members, {seed, 0}, err);
}

int Bind(const BindArgs& args, std::ostream& err) {
  std::optional<OpenedLibrary> lib = OpenLibrary(args.library, err);
  if (!lib) return 1;
  // Without a name given, the output's own file name is used, so it must then pass the same test.
  const std::string name =
      Lower(args.program_name.empty() ? args.out.filename().string() : args.program_name);
  if (!kesto::IsMemberName(name) || !HasExeExtension(name)) {
    err << "kltool: the program name \"" << name
        << "\" must be an 8.3 file name ending in .exe (the program opens itself by it)\n";
    return 1;
  }
  Bytes program = kesto::MakeBoundImage({name, args.ignore_command_line});
  // The library bytes are copied as they are, with their seed and layout unchanged. Starting at
  // the base leaves out the program image of an .exe input, so binding again replaces the stub and
  // does not stack a second one.
  program.insert(program.end(), lib->file.begin() + lib->base, lib->file.end());
  if (!WriteFile(args.out, program)) {
    err << "kltool: cannot write " << args.out.string() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace kltool
