// The FLIC sub-chunk decoder on hand-made chunks: each case's expected picture is written out
// from the published format's rule, and every write must stay inside the frame.
#include "anim/flic_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Canvas the decoder draws on: pixels land in a byte array that Rows() prints for comparison,
// while palette calls are only logged in colours_. Both pixel methods run Check first, so a span
// outside the picture is reported as a failure.
class Picture : public kesto::FlicCanvas {
 public:
  Picture(int w, int h, uint8_t fill) : w_(w), h_(h), pixels_(static_cast<size_t>(w) * h, fill) {}
  void WritePixels(int line, int x, const uint8_t* p, int n) override {
    Check(line, x, n);
    for (int i = 0; i < n; ++i) pixels_[static_cast<size_t>(line) * w_ + x + i] = p[i];
  }
  void FillPixels(int line, int x, uint8_t v, int n) override {
    Check(line, x, n);
    for (int i = 0; i < n; ++i) pixels_[static_cast<size_t>(line) * w_ + x + i] = v;
  }
  void SetColours(int first, const uint8_t* levels, int count) override {
    // Two levels are enough to tell the scaling and the extent of a run. The count must be at
    // least 1, or the last index falls before the array.
    colours_.push_back({first, count, levels[0], levels[count * 3 - 1]});
  }
  // Prints a pixel as '0' plus its value modulo 40, so 0 to 9 read as digits and 40 would look
  // like 0 again. A 6 x 3 picture gives 21 characters, bars included.
  std::string Rows() const {
    std::string s;
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x)
        s += static_cast<char>('0' + pixels_[static_cast<size_t>(y) * w_ + x] % 40);
      s += '|';
    }
    return s;
  }
  struct Colours {
    int first, count, first_level, last_level;
  };
  std::vector<Colours> colours_;

 private:
  void Check(int line, int x, int n) const {
    // An empty span fails too, while one ending exactly at the right edge passes, as x = 4, n = 2
    // does on a width of 6.
    ASSERT_TRUE(line >= 0 && line < h_ && x >= 0 && n > 0 && x + n <= w_)
        << line << " " << x << " " << n;
  }
  int w_, h_;
  std::vector<uint8_t> pixels_;
};

Bytes Frame(const std::vector<std::pair<uint16_t, Bytes>>& chunks) {
  Bytes b(16, 0);
  for (const auto& [type, data] : chunks) {
    // The size counts the chunk's own 6-byte header: 18 data bytes give 24.
    const uint32_t size = static_cast<uint32_t>(data.size() + 6);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(size >> (8 * i)));
    b.push_back(static_cast<uint8_t>(type));
    b.push_back(static_cast<uint8_t>(type >> 8));
    b.insert(b.end(), data.begin(), data.end());
  }
  // The frame's total size is known only after the last chunk is appended, so the header is
  // patched here.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(b.size() >> (8 * i));
  b[4] = 0xFA, b[5] = 0xF1;
  b[6] = static_cast<uint8_t>(chunks.size());
  return b;
}

Bytes PastTheFrame() {
  Bytes f = Frame({{16, Bytes(18, 3)}});
  // Offset 16 is the low byte of the first chunk's size: 24 becomes 255, with only 24 bytes left.
  f[16] = 0xFF;  // the chunk's size runs past the frame
  return f;
}

TEST(FlicDecode, ChunksDrawWhatTheFormatSays) {
  const struct {
    const char* name;
    Bytes frame;
    std::string rows;  // 6 x 3, before: all 0
    bool done;
  } cases[] = {
      {"BRUN fills and copies per line, a run past the line's end cut there",
       Frame({{15, {9, 2, 1, 0xFC, 2, 3, 4, 5, 0, 9, 7, 0, 3, 1, 0xFD, 5, 6, 7}}}),
       "112345|777777|111567|", true},
      {"COPY", Frame({{16, Bytes{1, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 1, 1, 1, 1, 2, 2, 2}}}),
       "123456|654321|111222|", true},
      {"LC from line 1: skip, copy, skip, fill",
       Frame({{12, {1, 0, 2, 0, 2, 1, 2, 9, 8, 2, 0xFE, 7, 1, 4, 1, 3}}}), "000000|098007|000030|",
       true},
      {"DELTA_FLC: a line skip, the last pixel, words copied and repeated",
       Frame({{7,
               {2, 0, 0xFF, 0xFF, 5, 0x80, 2, 0, 0, 1, 1, 2, 0, 0xFF, 3, 4, 1, 0, 0, 0xFE, 9, 8}}}),
       "000000|123405|989800|", true},
      {"BLACK after a fill", Frame({{15, {1, 6, 1, 1, 6, 1, 1, 6, 1}}, {13, {}}}),
       "000000|000000|000000|", true},
      {"a DELTA_FLC word past the line is cut", Frame({{7, {1, 0, 1, 0, 4, 2, 7, 7, 8, 8}}}),
       "000077|000000|000000|", true},
      {"a chunk past the frame stops", PastTheFrame(), "000000|000000|000000|", false},
      {"a truncated LC keeps what it drew", Frame({{12, {0, 0, 3, 0, 1, 0, 2, 5, 5, 1, 0, 4, 6}}}),
       "550000|000000|000000|", false},
  };
  for (const auto& c : cases) {
    Picture p(6, 3, 0);
    const kesto::FlicResult r = kesto::DecodeFlicFrame(c.frame, 6, 3, p);
    // The rows are compared even when decoding is expected to fail: the truncated LC keeps its two
    // 5s, but its last packet, which promises four bytes and has one, draws nothing.
    EXPECT_EQ(p.Rows(), c.rows) << c.name;
    EXPECT_EQ(r == kesto::FlicResult::kDone, c.done) << c.name;
  }
}

TEST(FlicDecode, ColourChunksSetEntriesInSixBitLevels) {
  // chunk 4: 256 levels divided by 4, count 0 = 256 entries; chunk 11: 64 levels
  Bytes all = {1, 0, 0, 0};
  for (int i = 0; i < 768; ++i) all.push_back(static_cast<uint8_t>(i < 3 ? 252 : 8));
  Picture p(2, 2, 0);
  EXPECT_EQ(kesto::DecodeFlicFrame(
                Frame({{4, all}, {11, {2, 0, 3, 1, 7, 8, 9, 1, 2, 10, 11, 12, 0, 0, 0}}}), 2, 2, p),
            kesto::FlicResult::kDone);
  ASSERT_EQ(p.colours_.size(), 3u);
  EXPECT_EQ(p.colours_[0].first, 0);
  EXPECT_EQ(p.colours_[0].count, 256);
  EXPECT_EQ(p.colours_[0].first_level, 63);
  EXPECT_EQ(p.colours_[0].last_level, 2);
  // The skip counts from the end of the previous packet: after entry 3, a skip of 1 leads to entry
  // 5.
  EXPECT_EQ(p.colours_[1].first, 3);
  EXPECT_EQ(p.colours_[1].count, 1);
  EXPECT_EQ(p.colours_[1].first_level, 7);
  EXPECT_EQ(p.colours_[2].first, 5);
  EXPECT_EQ(p.colours_[2].count, 2);
  EXPECT_EQ(p.colours_[2].last_level, 0);
}

}  // namespace
