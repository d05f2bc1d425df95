// Drives on host folders and the resolution of DOS paths inside them. Every path stays in its
// drive's folder: ".." stops at the root, a name matches a host entry whose upper-cased name
// equals it, and a symbolic link that leads out of the folder is refused.
#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>

#include "pc/dos/file_system.h"
#include "pc/dos/host_names.h"
#include "pc/dos/memory_arena.h"

namespace pc::dos {
namespace {

namespace fs = std::filesystem;

// Maps drive letters to host folders and turns DOS paths into host paths. Resolve does the central
// work: it builds the component list from the drive's current directory and the given text, then
// walks the host folders, checking after each step that the canonical path is still inside the
// root. The directory services call Resolve first and act on the host path, flags and components
// it returns. Each drive keeps its own root, current directory, access rights and growth count,
// all reset when the letter is mapped again.
int DriveIndex(char letter) {
  int c = std::toupper(static_cast<unsigned char>(letter));
  return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

constexpr size_t kMaxDirectoryText = 63;  // a current directory fits 64 bytes with its NUL
constexpr size_t kMaxPathInput = 127;

// The count lets Resolve measure a path without its last component.
std::string Join(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count && i < parts.size(); ++i) {
    if (i) out += '\\';
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string ResolvedPath::DosPath() const {
  std::string out(1, static_cast<char>('A' + drive));
  out += ":\\";
  out += Join(components, components.size());
  return out;
}

bool FileSystem::MapDrive(char letter, const fs::path& host_dir, DriveAccess access) {
  int i = DriveIndex(letter);
  std::error_code ec;
  if (i < 0 || !fs::is_directory(host_dir, ec)) return false;
  // Inside compares path text, so the root must be stored free of links and "..". The drive is
  // touched only after this succeeds, so a failed call leaves an earlier mapping as it was.
  fs::path root = fs::canonical(host_dir, ec);
  if (ec) return false;
  drives_[i].root = root;
  drives_[i].current.clear();
  drives_[i].access = access;
  drives_[i].growth_bytes = 0;
  return true;
}

// Growth is signed because files can also shrink: with a quota of 1000, a growth of 300 leaves 700
// and a growth of -200 leaves 1200. Read-only is tested first, since a quota of 0 would otherwise
// mean no limit.
uint64_t FileSystem::Room(uint8_t drive) const {
  const Drive& d = drives_[drive];
  if (d.access.read_only) return 0;
  if (d.access.quota_bytes == 0) return UINT64_MAX;
  if (d.growth_bytes >= static_cast<int64_t>(d.access.quota_bytes)) return 0;
  return static_cast<uint64_t>(static_cast<int64_t>(d.access.quota_bytes) - d.growth_bytes);
}

bool FileSystem::IsDriveMapped(char letter) const {
  int i = DriveIndex(letter);
  return i >= 0 && drives_[i].root.has_value();
}

std::optional<fs::path> FileSystem::DriveFolder(char letter) const {
  int i = DriveIndex(letter);
  if (i < 0) return std::nullopt;
  return drives_[i].root;
}

bool FileSystem::SetCurrentDrive(uint8_t drive) {
  if (!DriveValid(drive)) return false;
  current_drive_ = drive;
  return true;
}

uint8_t FileSystem::drive_count() const {
  // Five letters are reported at the least; a drive mapped at G: (index 6) raises the count to 7,
  // gaps included.
  uint8_t count = 5;
  for (uint8_t i = 0; i < 26; ++i)
    if (drives_[i].root) count = std::max<uint8_t>(count, static_cast<uint8_t>(i + 1));
  return count;
}

bool FileSystem::Inside(const fs::path& root, const fs::path& p) const {
  const std::string& r = root.native();
  const std::string& s = p.native();
  // This root already ends in the separator, so the test below for a slash after the root would
  // refuse "/usr".
  if (r == "/") return !s.empty() && s[0] == '/';
  // The character after the root must be a slash; otherwise "/a/bc" would count as inside "/a/b".
  return s == r || (s.size() > r.size() && s.compare(0, r.size(), r) == 0 && s[r.size()] == '/');
}

std::optional<fs::path> FileSystem::FindEntry(const fs::path& dir,
                                              std::string_view dos_name) const {
  std::error_code ec;
  std::optional<fs::path> best;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().native();
    if (DosBytesOf(name) != dos_name) continue;
    // Several host names may differ only in case; take the first in byte order.
    if (!best || name < best->filename().native()) best = it->path();
  }
  return best;
}

std::optional<std::string> FileSystem::DosPathOf(const fs::path& host_path) const {
  std::error_code ec;
  // The weak form also accepts a path whose last parts do not exist yet.
  fs::path p = fs::weakly_canonical(host_path, ec);
  if (ec) return std::nullopt;
  int best = -1;
  for (int i = 0; i < 26; ++i) {
    if (!drives_[i].root || !Inside(*drives_[i].root, p)) continue;
    // Roots may be nested, and the longest one wins. With C: on /home and D: on /home/games, a
    // file in /home/games belongs to D:. For equal roots the lower letter stays.
    if (best < 0 || drives_[i].root->native().size() > drives_[best].root->native().size())
      best = i;
  }
  if (best < 0) return std::nullopt;
  std::string out(1, static_cast<char>('A' + best));
  out += ":\\";
  fs::path rel = p.lexically_relative(*drives_[best].root);
  bool first = true;
  for (const fs::path& part : rel) {
    std::string name = part.native();
    // The relative path of the root itself is ".", which gives just "C:\".
    if (name == "." || name.empty()) continue;
    std::string bytes = DosBytesOf(name);
    std::optional<std::string> dos = NormalizeComponent(bytes);
    // A name that normalizing would cut, such as one with nine characters before the dot, differs
    // from its own bytes here.
    if (!dos || *dos != bytes) return std::nullopt;  // no DOS name reaches it
    if (!first) out += '\\';
    out += *dos;
    first = false;
  }
  return out;
}

ResolvedPath FileSystem::Resolve(std::string_view path, bool wildcards) {
  ResolvedPath r;
  auto fail = [&](uint16_t error) {
    r.error = error;
    return r;
  };
  if (path.empty() || path.size() > kMaxPathInput) return fail(kErrPathNotFound);
  uint8_t drive = current_drive_;
  // A drive prefix does not make a path absolute: "D:FOO" starts from the current directory of D:,
  // "D:\FOO" from its root.
  if (path.size() >= 2 && path[1] == ':') {
    int i = DriveIndex(path[0]);
    if (i < 0) return fail(kErrPathNotFound);
    drive = static_cast<uint8_t>(i);
    path.remove_prefix(2);
  }
  if (!DriveValid(drive)) return fail(kErrPathNotFound);
  r.drive = drive;
  bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
  if (!absolute) r.components = drives_[drive].current;

  // Split into components; "." stays, ".." climbs but never above the root.
  std::vector<std::string_view> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    // Empty pieces are skipped, so leading, doubled and trailing separators add no component.
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    bool last = i + 1 == parts.size();
    if (part == ".") continue;
    if (part == "..") {
      // The climb works on the names, before the host is consulted. From GAMES\SAVE, "..\..\..\X"
      // gives X in the root.
      if (!r.components.empty()) r.components.pop_back();
      continue;
    }
    // Only the last component may hold wildcards; one in a directory name fails as a bad path.
    std::optional<std::string> name = NormalizeComponent(part, wildcards && last);
    if (!name) return fail(kErrPathNotFound);
    if (!last && DeviceOf(*name).is_device()) return fail(kErrPathNotFound);
    r.components.push_back(*name);
  }
  size_t n = r.components.size();
  // Only the directory part is measured here; callers that make or enter a directory measure the
  // full path themselves.
  if (n > 0 && Join(r.components, n - 1).size() > kMaxDirectoryText) return fail(kErrPathNotFound);

  // Walk the directories on the host.
  const fs::path& root = *drives_[drive].root;
  fs::path host = root;
  std::error_code ec;
  for (size_t i = 0; i + 1 < n; ++i) {
    std::optional<fs::path> entry = FindEntry(host, r.components[i]);
    if (!entry || !fs::is_directory(*entry, ec)) return fail(kErrPathNotFound);
    // A link is followed and checked before the walk goes on from its target, so the next name is
    // never looked up outside the root.
    fs::path real = fs::canonical(*entry, ec);
    if (ec || !Inside(root, real)) return fail(kErrAccessDenied);
    host = real;
  }
  // The path named the root itself, so there is no last component to look up; the code below
  // relies on there being one.
  if (n == 0) {
    r.host = root;
    r.exists = r.is_directory = true;
    return r;
  }
  const std::string& last = r.components.back();
  if (wildcards && last.find_first_of("*?") != std::string::npos) {
    // For a pattern, host is the directory to search, and exists stays false.
    r.host = host;
    return r;
  }
  // Devices are tested before the host folder, so a host file called "con" cannot be reached by
  // that name. The host path stays empty, hence callers must test the device before using it.
  r.device = DeviceOf(last);
  if (r.device.is_device()) {
    r.exists = true;
    return r;
  }
  std::optional<fs::path> entry = FindEntry(host, last);
  if (!entry) {
    // Not an error: the caller gets the place where a new file or directory would go and decides
    // from the exists flag.
    r.host = host / HostNameOf(last);
    return r;
  }
  fs::path real = fs::canonical(*entry, ec);
  if (ec || !Inside(root, real)) return fail(kErrAccessDenied);  // a link out, or dangling
  r.host = real;
  r.exists = true;
  r.is_directory = fs::is_directory(real, ec);
  return r;
}

FileResult FileSystem::MakeDirectory(std::string_view path) {
  ResolvedPath r = Resolve(path);
  if (r.error) return {r.error};
  if (r.components.empty() || r.device.is_device() || r.exists) return {kErrAccessDenied};
  // The new directory must itself fit as a current directory, which Resolve did not check.
  if (Join(r.components, r.components.size()).size() > kMaxDirectoryText) return {kErrPathNotFound};
  if (!Writable(r.drive)) return {kErrAccessDenied};
  std::error_code ec;
  // create_directory returns false without an error when the directory is already there, so both
  // results are tested.
  if (!fs::create_directory(r.host, ec) || ec) return {kErrAccessDenied};
  return {};
}

FileResult FileSystem::RemoveDirectory(std::string_view path) {
  ResolvedPath r = Resolve(path);
  if (r.error) return {r.error};
  if (r.device.is_device() || !r.exists || !r.is_directory) return {kErrPathNotFound};
  // The root passes the test above, since Resolve reports it as an existing directory, and is
  // refused here.
  if (r.components.empty()) return {kErrAccessDenied};
  if (drives_[r.drive].current == r.components) return {kErrCurrentDirectory};
  if (!Writable(r.drive)) return {kErrAccessDenied};
  std::error_code ec;
  if (!fs::is_empty(r.host, ec) || ec) return {kErrAccessDenied};
  if (!fs::remove(r.host, ec) || ec) return {kErrAccessDenied};
  return {};
}

FileResult FileSystem::ChangeDirectory(std::string_view path) {
  ResolvedPath r = Resolve(path);
  if (r.error) return {r.error};
  if (r.device.is_device() || !r.exists || !r.is_directory) return {kErrPathNotFound};
  if (Join(r.components, r.components.size()).size() > kMaxDirectoryText) return {kErrPathNotFound};
  // Sets the directory of the drive named in the path; the current drive does not change.
  drives_[r.drive].current = r.components;
  return {};
}

FileResult FileSystem::CurrentDirectory(uint8_t drive, std::string& out) const {
  // 0 means the current drive and 3 means C:, index 2. Numbers too large for a drive are caught by
  // DriveValid.
  uint8_t d = drive == 0 ? current_drive_ : static_cast<uint8_t>(drive - 1);
  if (!DriveValid(d)) return {kErrInvalidDrive};
  out = Join(drives_[d].current, drives_[d].current.size());
  return {};
}

std::optional<FileSystem::Space> FileSystem::FreeSpace(uint8_t drive) const {
  uint8_t d = drive == 0 ? current_drive_ : static_cast<uint8_t>(drive - 1);
  if (!DriveValid(d)) return std::nullopt;
  struct statvfs st {};
  uint64_t total = 0, avail = 0;
  // When the host cannot tell, both sizes stay 0 and the drive reports no clusters instead of
  // failing.
  if (statvfs(drives_[d].root->c_str(), &st) == 0) {
    total = uint64_t{st.f_blocks} * st.f_frsize;
    avail = uint64_t{st.f_bavail} * st.f_frsize;
  }
  avail = std::min(avail, Room(d));  // a quota or a read-only drive leaves less
  // What a FAT16 volume of DOS can report: at most 65,524 clusters of at most 32 KB.
  constexpr uint64_t kMaxClusters = 65524;
  constexpr uint64_t kSector = 512;
  uint64_t sectors_per_cluster = 1;
  // Clusters double until the count fits or they reach 64 sectors. A 1 GB volume still has 65,536
  // clusters at 16 KB, just over the limit, so it gets 32 KB clusters and reports 32,768. Larger
  // volumes are clamped below, which also keeps the counts within 16 bits.
  while (sectors_per_cluster < 64 && total / (sectors_per_cluster * kSector) > kMaxClusters)
    sectors_per_cluster *= 2;
  uint64_t cluster = sectors_per_cluster * kSector;
  uint64_t total_clusters = std::min(total / cluster, kMaxClusters);
  // Free space is bounded by the reported total, so a program never sees more free than total
  // clusters.
  uint64_t free_clusters = std::min(avail / cluster, total_clusters);
  return Space{static_cast<uint16_t>(sectors_per_cluster), static_cast<uint16_t>(free_clusters),
               static_cast<uint16_t>(kSector), static_cast<uint16_t>(total_clusters)};
}

}  // namespace pc::dos
