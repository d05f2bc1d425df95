// Find first / find next over a host folder. The search state lives in the reserved first
// 21 bytes of the caller's find record (drive, pattern, attributes, position and the slot of
// the folder in a small table), so several searches can run at once as under DOS. The record
// is the program's to change: find next trusts none of its bytes, and a record that no longer
// names a search of the table ends with "no more files".
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "pc/dos/file_system.h"
#include "pc/dos/host_names.h"
#include "pc/dos/memory_arena.h"
#include "pc/machine.h"

namespace pc::dos {
namespace {

namespace fs = std::filesystem;

// Find record fields.
constexpr uint32_t kDrive = 0;        // drive + 1
constexpr uint32_t kPattern = 1;      // 11 characters
constexpr uint32_t kAttrMask = 12;    // attributes searched for
constexpr uint32_t kPosition = 13;    // next entry, 16-bit
constexpr uint32_t kSlot = 15;        // search slot, 16-bit
constexpr uint32_t kGeneration = 17;  // the slot's generation, 32-bit
constexpr uint32_t kFoundAttr = 21;
constexpr uint32_t kFoundTime = 22;
constexpr uint32_t kFoundDate = 24;
constexpr uint32_t kFoundSize = 26;
constexpr uint32_t kFoundName = 30;

struct Entry {
  std::string name;
  fs::path host;
  bool directory = false;
};

}  // namespace

FileResult FileSystem::FindFirst(uint32_t dta, std::string_view pattern, uint16_t attributes) {
  ResolvedPath r = Resolve(pattern, true);
  if (r.error) return {r.error};
  if (r.components.empty()) return {kErrPathNotFound};
  std::string last = r.components.back();
  std::string parent = std::string(1, static_cast<char>('A' + r.drive)) + ":\\";
  for (size_t i = 0; i + 1 < r.components.size(); ++i) {
    if (i) parent += '\\';
    parent += r.components[i];
  }
  ResolvedPath dir = Resolve(parent);
  if (dir.error) return {dir.error};
  if (!dir.exists || !dir.is_directory) return {kErrPathNotFound};

  uint16_t slot = static_cast<uint16_t>(search_generation_ % searches_.size());
  ++search_generation_;
  searches_[slot] = Search{dir.host, r.drive, dir.components.empty(), search_generation_};
  Memory& m = machine_.memory();
  m.Write8(dta + kDrive, static_cast<uint8_t>(r.drive + 1));
  std::string fcb = ToFcbName(last);
  for (uint32_t i = 0; i < 11; ++i) m.Write8(dta + kPattern + i, static_cast<uint8_t>(fcb[i]));
  m.Write8(dta + kAttrMask, static_cast<uint8_t>(attributes));
  m.Write16(dta + kPosition, 0);
  m.Write16(dta + kSlot, slot);
  m.Write32(dta + kGeneration, search_generation_);
  FileResult result = FindNext(dta);
  if (result.error == kErrNoMoreFiles) return {kErrNoMoreFiles};
  return result;
}

FileResult FileSystem::FindNext(uint32_t dta) {
  Memory& m = machine_.memory();
  uint16_t slot = m.Read16(dta + kSlot);
  if (slot >= searches_.size() || searches_[slot].generation == 0 ||
      searches_[slot].generation != m.Read32(dta + kGeneration) ||
      m.Read8(dta + kDrive) != searches_[slot].drive + 1 || !DriveValid(searches_[slot].drive))
    return {kErrNoMoreFiles};
  const Search& search = searches_[slot];
  const std::filesystem::path& root = *drives_[search.drive].root;
  if (!Inside(root, search.dir)) return {kErrNoMoreFiles};  // the drive was mapped anew
  std::string pattern(11, ' ');
  for (uint32_t i = 0; i < 11; ++i) pattern[i] = static_cast<char>(m.Read8(dta + kPattern + i));
  uint8_t mask = m.Read8(dta + kAttrMask);
  if (mask == 0x08) return {kErrNoMoreFiles};  // volume labels: there are none

  std::vector<Entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(search.dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().native();
    std::string bytes = DosBytesOf(name);
    std::optional<std::string> dos = NormalizeComponent(bytes);
    if (!dos || *dos != bytes || DeviceOf(*dos).is_device()) continue;
    fs::path real = fs::canonical(it->path(), ec);
    if (ec || !Inside(root, real)) {
      ec.clear();
      continue;  // links that lead out of the drive are not shown
    }
    entries.push_back(Entry{*dos, it->path(), fs::is_directory(real, ec)});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  if (!search.root) {
    entries.insert(entries.begin(), Entry{"..", search.dir / "..", true});
    entries.insert(entries.begin(), Entry{".", search.dir, true});
  }

  for (uint16_t i = m.Read16(dta + kPosition); i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (e.directory && !(mask & 0x10)) continue;
    if (!FcbMatch(pattern, ToFcbName(e.name))) continue;
    struct stat st {};
    ::stat(e.host.c_str(), &st);
    uint8_t attr = e.directory ? 0x10 : ((st.st_mode & S_IWUSR) ? 0x20 : 0x21);
    struct tm tm {};
    time_t t = st.st_mtime;
    localtime_r(&t, &tm);
    int year = std::clamp(tm.tm_year + 1900, 1980, 2107);
    m.Write8(dta + kFoundAttr, attr);
    m.Write16(dta + kFoundTime,
              static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2));
    m.Write16(dta + kFoundDate,
              static_cast<uint16_t>((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday));
    m.Write32(dta + kFoundSize, e.directory ? 0 : static_cast<uint32_t>(st.st_size));
    m.Fill(dta + kFoundName, 13, 0);
    m.WriteString(dta + kFoundName, e.name);
    m.Write16(dta + kPosition, static_cast<uint16_t>(i + 1));
    return {};
  }
  m.Write16(dta + kPosition, static_cast<uint16_t>(entries.size()));
  return {kErrNoMoreFiles};
}

}  // namespace pc::dos
