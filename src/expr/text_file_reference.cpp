// "@name" for a text file: the last place a name is looked for.
#include "expr/references.h"

namespace kesto {

std::optional<uint16_t> References::LoadTextFile(const std::string& name,
                                                 const std::string& reduced) {
  (void)name;
  (void)reduced;
  return std::nullopt;  // NOT DONE: needs the library and handles reachable from Program
}

}  // namespace kesto
