// kltool's picture commands: topic turns a PNG into a picture (".pic") or clip (".clp") for a
// video mode; topng draws a picture or clip into a PNG through the interpreter's own readers.
// Each returns 0 when done or 1 when it failed, with one line on `err`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace kltool {

struct TopicArgs {
  std::filesystem::path in;   // a PNG
  std::filesystem::path out;  // ".clp" writes a clip, anything else a picture
  std::string mode;           // a mode name of the table, e.g. "L", "M", "S2"
  int16_t xoff = 0, yoff = 0;
};
int Topic(const TopicArgs& args, std::ostream& err);

struct TopngArgs {
  std::filesystem::path in;
  std::filesystem::path out;
  std::string mode;  // empty: the mode named in a picture file
};
int Topng(const TopngArgs& args, std::ostream& err);

}  // namespace kltool
