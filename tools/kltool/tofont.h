// kltool tofont: converts a BDF or PCF bitmap font into a font file of the interpreter.
#pragma once

#include <filesystem>
#include <ostream>

namespace kltool {

struct ToFontArgs {
  std::filesystem::path in, out;
  int layout = 1;              // 1 header and glyphs, 2 width table, 3 positioned glyphs
  bool proportional = false;   // widths trimmed to each glyph's ink (else the font's advances)
  bool whole = false;          // layout 3: whole glyphs at byte positions (else trimmed)
  int first = 32, last = 126;  // the codes (code page 437 for Unicode fonts)
};
// 0 when written, 1 (with one line on `err`) when it failed.
int ToFont(const ToFontArgs& args, std::ostream& err);

}  // namespace kltool
