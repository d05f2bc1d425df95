// Canonical file names: the one spelling of a path by which the file layer knows a file, so
// that a file has one file number however it is named.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kesto {

// A drive's current directory (drive as an upper-case letter), without drive or leading "\";
// nullopt for a drive that does not exist.
using DirectoryOfDrive = std::function<std::optional<std::string>(char drive)>;

// "X:" (the current drive when the name has none), the drive's current directory and "\"
// unless the name begins with "\", then the name; "." components are removed and ".."
// removes the directory before it (stopping at the root). "/" counts as "\". Upper case.
// nullopt for an unknown drive or a name with a NUL.
std::optional<std::string> CanonicalName(std::string_view name, char current_drive,
                                         const DirectoryOfDrive& directory_of);

}  // namespace kesto
