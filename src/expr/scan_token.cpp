// Token scanning over text in the data segment.
#include "expr/scan_token.h"

#include "expr/char_class.h"
#include "expr/segment_bytes.h"
#include "memory/data_segment.h"

namespace kesto {
namespace {

// A quoted text: up to the next unescaped double quote or the end of the text. Backslash
// before '"', '\' or '~' stands for that character; a lone '~' is the byte 255; any other
// backslash is kept as it is.
std::string ScanQuoted(const SegmentBytes& ds, uint16_t& cursor) {
  std::string text;
  uint16_t p = static_cast<uint16_t>(cursor + 1);
  for (;;) {
    const uint8_t c = ds.Read8(p);
    if (c == 0) break;
    if (c == '"') {
      ++p;
      break;
    }
    if (c == '\\') {
      const uint8_t next = ds.Read8(static_cast<uint16_t>(p + 1));
      if (next == '"' || next == '\\' || next == '~') {
        text.push_back(static_cast<char>(next));
        p = static_cast<uint16_t>(p + 2);
        continue;
      }
      text.push_back('\\');
    } else if (c == '~') {
      text.push_back(static_cast<char>(0xFF));
    } else {
      text.push_back(static_cast<char>(c));
    }
    ++p;
  }
  cursor = p;
  return text;
}

uint16_t SkipNameRun(const SegmentBytes& ds, uint16_t p, bool dash_is_name) {
  while (IsNameChar(ds.Read8(p), dash_is_name)) ++p;
  return p;
}

}  // namespace

std::optional<std::string> ScanToken(const DataSegment& segment, uint16_t& cursor,
                                     bool dash_is_name) {
  const SegmentBytes ds(segment);
  const uint8_t first = ds.Read8(cursor);
  if (first == '"') return ScanQuoted(ds, cursor);
  if (!IsNameChar(first, dash_is_name)) return std::nullopt;
  uint16_t end = SkipNameRun(ds, cursor, dash_is_name);
  // A "-" followed by a letter joins the name run (my-pic is one word), unless what follows
  // is a function call or a member: a-left(x) is a minus a call, a-b->c is a minus b's member.
  while (ds.Read8(end) == '-' && IsAsciiLetter(ds.Read8(static_cast<uint16_t>(end + 1)))) {
    const uint16_t cont = SkipNameRun(ds, static_cast<uint16_t>(end + 1), dash_is_name);
    const uint8_t after = ds.Read8(cont);
    if (after == '(' || (after == '-' && ds.Read8(static_cast<uint16_t>(cont + 1)) == '>')) break;
    end = cont;
  }
  std::string token;
  token.reserve(end - cursor);
  for (uint16_t p = cursor; p != end; ++p)
    token.push_back(static_cast<char>(LowerAscii(ds.Read8(p))));
  cursor = end;
  return token;
}

}  // namespace kesto
