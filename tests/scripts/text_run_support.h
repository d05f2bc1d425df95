// Text cases: fonts written by the test from the font layouts' description, whole runs of
// kestort with those fonts in the library, and the pixels a text must light, worked out from
// the drawing rules independently of the program.
#pragma once

#include <array>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "video_run_support.h"

namespace text_test {

namespace fs = std::filesystem;
using video_test::Points;

// A glyph as rows from the top, '#' for a set pixel.
using Glyph = std::vector<std::string>;

struct TestFont {
  int width = 8, height = 8;
  std::map<uint8_t, Glyph> glyphs;  // codes without a glyph are blank cells

  int RowBytes() const { return (width + 7) / 8; }
  int CellBytes() const { return RowBytes() * height; }
  // The cell bytes of one code.
  std::string Cell(uint8_t code) const {
    std::string cell(static_cast<size_t>(CellBytes()), '\0');
    auto it = glyphs.find(code);
    if (it == glyphs.end()) return cell;
    for (int r = 0; r < height && r < static_cast<int>(it->second.size()); ++r)
      for (int c = 0; c < width && c < static_cast<int>(it->second[r].size()); ++c)
        if (it->second[r][c] == '#')
          cell[r * RowBytes() + c / 8] =
              static_cast<char>(cell[r * RowBytes() + c / 8] | (0x80 >> (c % 8)));
    return cell;
  }
  // First and one past the last ink column of a code (0, 0 when blank).
  std::pair<int, int> Ink(uint8_t code) const {
    int lo = -1, hi = -1;
    auto it = glyphs.find(code);
    if (it == glyphs.end()) return {0, 0};
    for (int c = 0; c < width; ++c)
      for (const std::string& row : it->second)
        if (c < static_cast<int>(row.size()) && row[c] == '#') {
          if (lo < 0) lo = c;
          hi = c;
        }
    return lo < 0 ? std::pair{0, 0} : std::pair{lo, hi + 1};
  }
};

inline void Put16(std::string& s, int v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Layout 1: length, count, first, width, height, bytes per character, glyphs.
inline std::string Layout1(const TestFont& f, int first, int count) {
  std::string s;
  const int bytes = f.CellBytes();
  const bool wide = bytes > 255;
  const int header = wide ? 9 : 7;
  Put16(s, header + count * bytes);
  s.push_back(static_cast<char>(count & 0xFF));
  s.push_back(static_cast<char>(first));
  s.push_back(static_cast<char>(f.width));
  s.push_back(static_cast<char>(f.height));
  s.push_back(static_cast<char>(wide ? 0 : bytes));
  if (wide) Put16(s, bytes);
  for (int i = 0; i < count; ++i) s += f.Cell(static_cast<uint8_t>(first + i));
  return s;
}

// Layout 2: 160 + width, height, 256 widths, one glyph per code from 0 to the last present.
inline std::string Layout2(const TestFont& f, const std::map<uint8_t, int>& widths) {
  std::string s;
  s.push_back(static_cast<char>(160 + f.width));
  s.push_back(static_cast<char>(f.height));
  int last = 0;
  for (int c = 0; c < 256; ++c) {
    auto it = widths.find(static_cast<uint8_t>(c));
    s.push_back(static_cast<char>(it == widths.end() ? 0 : it->second));
    if (it != widths.end()) last = c;
  }
  for (int c = 0; c <= last; ++c) s += f.Cell(static_cast<uint8_t>(c));
  return s;
}

// Layout 3, kind 0xBA: whole glyphs at byte positions, with widths when given.
inline std::string Layout3Whole(const TestFont& f, int first, int stored,
                                const std::vector<int>& widths = {}) {
  std::string s(59, '\0');
  s[14] = static_cast<char>(0xBA);
  s[16] = static_cast<char>(stored);
  s[17] = static_cast<char>(first - 32);
  s[18] = static_cast<char>(widths.empty() ? 0 : 1);
  s[19] = static_cast<char>(f.width);
  s[20] = static_cast<char>(f.height);
  s += std::string(2, '\0');
  const int table_end = 61 + 94 * 2 + 1 + 94;
  for (int i = 0; i < 94; ++i) Put16(s, i < stored ? table_end + i * f.CellBytes() : 0);
  s.push_back('\0');
  for (int i = 0; i < 94; ++i)
    s.push_back(static_cast<char>(i < static_cast<int>(widths.size()) ? widths[i] : 0));
  for (int i = 0; i < stored; ++i) s += f.Cell(static_cast<uint8_t>(first + i));
  return s;
}

// Layout 3, kind 0xDC: each glyph trimmed to its rows with ink, stored at 16-byte positions.
inline std::string Layout3Trimmed(const TestFont& f, int first, int stored,
                                  const std::vector<int>& widths) {
  std::string s(59, '\0');
  s[14] = static_cast<char>(0xDC);
  s[16] = static_cast<char>(stored);
  s[17] = static_cast<char>(first - 32);
  s[19] = static_cast<char>(f.width);
  s[20] = static_cast<char>(f.height);
  s += std::string(2, '\0');
  std::vector<int> top(stored), rows(stored);
  std::string data;
  std::string positions;
  for (int i = 0; i < stored; ++i) {
    const std::string cell = f.Cell(static_cast<uint8_t>(first + i));
    int lo = -1, hi = -1;
    for (int r = 0; r < f.height; ++r)
      for (int b = 0; b < f.RowBytes(); ++b)
        if (cell[r * f.RowBytes() + b] != 0) {
          if (lo < 0) lo = r;
          hi = r;
        }
    if (lo < 0) lo = hi = 0;
    top[i] = lo;
    rows[i] = hi - lo + 1;
    while (data.size() % 16 != 0) data.push_back('\0');
    Put16(positions, static_cast<int>(data.size() / 16));
    data += cell.substr(static_cast<size_t>(lo * f.RowBytes()),
                        static_cast<size_t>(rows[i] * f.RowBytes()));
  }
  s += positions;
  s += std::string(2, '\0');
  for (int i = 0; i < stored; ++i) Put16(s, widths[i]);
  s += std::string(4 + 2 * stored, '\0');
  for (int i = 0; i < stored; ++i) Put16(s, f.RowBytes());
  s += std::string(2, '\0');
  for (int i = 0; i < stored; ++i) Put16(s, rows[i]);
  s += std::string(2, '\0');
  for (int i = 0; i < stored; ++i) Put16(s, top[i]);
  return s + data;
}

// The pixels the pixel renderer lights for `text` on one line from (x, y) (y the bottom row
// of the cells), with the font's own widths or, when `ink` is set, the ones its glyphs give.
struct Pen {
  int x = 0, y = 0;
  int gap = 1, space = 4;
};
inline Points DrawLine(const TestFont& f, const std::string& text, Pen& pen,
                       const std::map<uint8_t, std::pair<int, int>>* columns = nullptr) {
  Points lit;
  for (const char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    std::pair<int, int> span = f.Ink(c);
    if (columns != nullptr) {
      auto it = columns->find(c);
      span = it == columns->end() ? std::pair{0, 0} : it->second;
    }
    auto it = f.glyphs.find(c);
    if (it != f.glyphs.end()) {
      for (int col = span.first; col < span.second; ++col)
        for (int r = 0; r < f.height; ++r)
          if (col < static_cast<int>(it->second[r].size()) && it->second[r][col] == '#')
            lit.insert({pen.x + col - span.first, pen.y + f.height - 1 - r});
    }
    pen.x += (c == ' ' ? pen.space : span.second - span.first) + pen.gap;
  }
  return lit;
}

class TextRunTest : public video_test::VideoRunTest {
 protected:
  // Runs `script` with the named files packed into the library beside it.
  video_test::VideoRun RunWith(const std::string& script,
                               const std::map<std::string, std::string>& files,
                               const std::vector<std::string>& host = {}) {
    std::vector<std::string> argv = {host::test::ToolPath("kltool").string(), "create", "show.kl",
                                     "intro.txt"};
    for (const auto& [name, bytes] : files) {
      std::ofstream(dir_ / name, std::ios::binary) << bytes;
      argv.push_back(name);
    }
    std::ofstream(dir_ / "intro.txt", std::ios::binary) << script;
    const host::test::ProcessResult made = host::test::RunProcess(argv, dir_);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    for (const auto& [name, bytes] : files) fs::remove(dir_ / name);
    return RunLibrary(host);
  }

  video_test::VideoRun RunLibrary(const std::vector<std::string>& host) {
    fs::remove(dir_ / "out.txt");
    fs::remove(dir_ / "screen.png");
    fs::remove(dir_ / "screen.txt");
    std::vector<std::string> argv = {host::test::ToolPath("kestort").string(), "--headless",
                                     "--max-time=30", "--screenshot=screen.png"};
    if (want_text_dump) argv.push_back("--text-dump=screen.txt");
    argv.insert(argv.end(), host.begin(), host.end());
    for (const char* w : {"show", "intro", "/s", "/e"}) argv.push_back(w);
    if (batch_errors) argv.push_back("/d");
    argv.insert(argv.end(), extra_words.begin(), extra_words.end());
    const host::test::ProcessResult run = host::test::RunProcess(argv, dir_);
    video_test::VideoRun result;
    result.exit_code = run.exit_code;
    result.err = run.err;
    if (fs::exists(dir_ / "out.txt")) result.out = host::test::ReadFile(dir_ / "out.txt");
    if (fs::exists(dir_ / "screen.txt")) text_dump = host::test::ReadFile(dir_ / "screen.txt");
    video_test::ReadPng(dir_ / "screen.png", result.screen);
    return result;
  }

  bool want_text_dump = false;           // the text screen too (text modes only)
  bool batch_errors = true;              // errors on standard error (else on the screen)
  std::vector<std::string> extra_words;  // more options for the program
  std::string text_dump;
};

}  // namespace text_test
