// Making canonical file names.
#include "library/canonical_name.h"

#include <vector>

namespace kesto {
namespace {

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Adds the components of `path` to `parts`, resolving "." and "..".
void AddComponents(std::string_view path, std::vector<std::string>& parts) {
  size_t start = 0;
  // The last part sets start to size + 1, which ends the loop. An empty path makes one pass and
  // adds nothing.
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // At the root there is nothing left to remove, so a surplus ".." is dropped.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
}

}  // namespace

std::optional<std::string> CanonicalName(std::string_view name, char current_drive,
                                         const DirectoryOfDrive& directory_of) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  char drive = Upper(current_drive);
  if (name.size() >= 2 && name[1] == ':') {
    drive = Upper(name[0]);
    name.remove_prefix(2);
  }
  if (drive < 'A' || drive > 'Z') return std::nullopt;
  // With drive C in WORK\DATA, the name "..\a.txt" gives the parts WORK, DATA, then loses DATA and
  // gains a.txt: "C:\WORK\A.TXT".
  std::vector<std::string> parts;
  if (name.empty() || (name[0] != '\\' && name[0] != '/')) {
    const std::optional<std::string> current = directory_of(drive);
    if (!current) return std::nullopt;
    // The directory goes in first, so that ".." in the name can climb out of it.
    AddComponents(*current, parts);
  }
  AddComponents(name, parts);
  std::string out{drive, ':'};
  // The loop below puts a backslash before each part, so a bare root needs its own.
  if (parts.empty()) out += '\\';
  for (const std::string& part : parts) out += '\\' + part;
  for (char& c : out) c = Upper(c);
  return out;
}

}  // namespace kesto
