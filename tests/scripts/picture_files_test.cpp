// The picture and clip files through kestort: files written here from the format (unpacked,
// packed with marker runs, clips in both forms), loaded, put and saved again with psave; the
// saved bytes are decoded here and must give back the pixels, and the header what the format
// says. Broken files fail with the load error and the file name.
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "video_run_support.h"

namespace {

using video_test::VideoRun;
using video_test::VideoRunTest;
using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
uint16_t Get16(const Bytes& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// An 8-bit picture for mode L: `pixels` bottom row first; unpacked, or one marker-run block per
// `rows_per_block` rows where every byte is written as a run of one.
Bytes Picture8(uint16_t w, uint16_t h, const Bytes& pixels, int rows_per_block) {
  Bytes b = {0x34, 0x12};
  Put16(b, w);
  Put16(b, h);
  Put16(b, 0);
  Put16(b, 0);
  b.push_back(8);
  b.push_back(0xFF);
  b.push_back('L');
  Put16(b, 0);  // palette type
  Put16(b, 0);  // no palette
  if (rows_per_block == 0) {
    Put16(b, 0);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
  }
  const int blocks = (h + rows_per_block - 1) / rows_per_block;
  Put16(b, static_cast<uint16_t>(blocks));
  for (int k = 0; k < blocks; ++k) {
    const size_t first = size_t(k) * rows_per_block * w;
    const size_t count = std::min<size_t>(size_t(rows_per_block) * w, pixels.size() - first);
    const uint8_t marker = 0xE7;
    Bytes block;
    Put16(block, 0);
    Put16(block, static_cast<uint16_t>(count));
    block.push_back(marker);
    for (size_t i = 0; i < count; ++i) block.insert(block.end(), {marker, 1, pixels[first + i]});
    block[0] = static_cast<uint8_t>(block.size());
    block[1] = static_cast<uint8_t>(block.size() >> 8);
    b.insert(b.end(), block.begin(), block.end());
  }
  return b;
}

// Decodes the marker-run blocks of a saved 8-bit picture.
Bytes DecodeSaved(const Bytes& file, size_t pixel_count) {
  const size_t palette = Get16(file, 15);
  size_t at = 17 + palette;
  const uint16_t blocks = Get16(file, at);
  at += 2;
  Bytes out;
  for (uint16_t k = 0; k < blocks; ++k) {
    const uint16_t total = Get16(file, at), unpacked = Get16(file, at + 2);
    const uint8_t marker = file[at + 4];
    const size_t end = at + total, start = out.size();
    for (size_t i = at + 5; i < end;) {
      if (file[i] != marker) {
        out.push_back(file[i++]);
        continue;
      }
      size_t count = file[i + 1];
      i += 2;
      if (count == 0) count = Get16(file, i), i += 2;
      out.insert(out.end(), count, file[i++]);
    }
    EXPECT_EQ(out.size() - start, unpacked);
    at = end;
  }
  EXPECT_EQ(at, file.size());
  EXPECT_EQ(out.size(), pixel_count);
  return out;
}

class PictureFileTest : public VideoRunTest {
 protected:
  void WriteMember(const std::string& name, const Bytes& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  Bytes ReadBytes(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(PictureFileTest, PicturesLoadAndSaveTheirPixels) {
  // a 320 x 200 picture in mode L: band rows 50, so psave writes 4 blocks
  const uint16_t w = 320, h = 200;
  Bytes pixels(size_t(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<uint8_t>((i % w) * 3 + (i / w) * 7);
  for (const int rows_per_block : {0, 50, 37}) {
    WriteMember("castle.pic", Picture8(w, h, pixels, rows_per_block));
    const VideoRun run =
        Run("video l\r\npload castle\r\nputup p0\r\npgetbuf 2 0 0 319 199\r\n"
            "psave out.pic 2\r\n",
            {});
    ASSERT_EQ(run.err, "") << rows_per_block;
    const Bytes saved = ReadBytes("out.pic");
    ASSERT_GT(saved.size(), 17u + 768 + 2);
    EXPECT_EQ(Get16(saved, 0), 0x1234);
    EXPECT_EQ(Get16(saved, 2), w);
    EXPECT_EQ(Get16(saved, 4), h);
    EXPECT_EQ(saved[10], 8);
    EXPECT_EQ(saved[11], 0xFF);
    EXPECT_EQ(saved[12], 'L');
    EXPECT_EQ(Get16(saved, 13), 4);  // 256 colour triples
    EXPECT_EQ(Get16(saved, 15), 768);
    EXPECT_EQ(Get16(saved, 17 + 768), 4);  // one block a band of 50 rows
    EXPECT_EQ(DecodeSaved(saved, pixels.size()), pixels) << rows_per_block;
  }
}

TEST_F(PictureFileTest, ClipFilesInBothForms) {
  // a 1-bit 4-plane clip of 16 x 2 in mode M with offsets (5, 7), unpacked and packed
  const uint8_t planes[4][4] = {{0xF0, 0x0F, 0xFF, 0x00}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  Bytes raw;
  for (const auto& plane : planes) raw.insert(raw.end(), plane, plane + 4);
  Bytes unpacked;
  Put16(unpacked, static_cast<uint16_t>(11 + raw.size()));
  for (uint16_t v : {16, 2, 5, 7}) Put16(unpacked, v);
  unpacked.push_back(0x31);
  unpacked.insert(unpacked.end(), raw.begin(), raw.end());
  // packed: marker 0x55, plane 0 literal, then a run of zeros through plane 0's paragraph
  // padding into the other planes (each plane starts at a paragraph)
  Bytes packed;
  Put16(packed, 0);
  for (uint16_t v : {16, 2, 5, 7}) Put16(packed, v);
  packed.push_back(0xFF);
  packed.push_back(0x31);
  packed.push_back(0x55);
  packed.insert(packed.end(), {0xF0, 0x0F, 0xFF, 0x00});
  packed.insert(packed.end(), {0x55, 0, 60, 0, 0x00});
  packed[0] = static_cast<uint8_t>(packed.size());
  for (const Bytes* file : {&unpacked, &packed}) {
    WriteMember("ball.clp", *file);
    const VideoRun run = Run("video m\r\ncload ball 1\r\nputup 100 100 1\r\n");
    ASSERT_EQ(run.err, "");
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < run.screen.height; ++y)
      for (int x = 0; x < run.screen.width; ++x)
        if (run.screen.At(x, y) != 0) lit.insert({x, run.screen.height - 1 - y});
    std::set<std::pair<int, int>> expected;
    for (int row = 0; row < 2; ++row)
      for (int x = 0; x < 16; ++x)
        if (planes[0][row * 2 + x / 8] & (0x80 >> (x % 8))) expected.insert({105 + x, 107 + row});
    EXPECT_EQ(lit, expected);
  }
}

TEST_F(PictureFileTest, BrokenFilesFailWithTheLoadError) {
  const uint16_t w = 16, h = 4;
  const Bytes good = Picture8(w, h, Bytes(w * h, 9), 2);
  Bytes truncated(good.begin(), good.begin() + 30);
  Bytes bad_count = good;
  bad_count[17] = 3;  // three blocks announced, two present
  Bytes code3 = {0x0D, 0x00, 0x02, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0x03, 0xAA, 0xBB};
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {{"truncated", truncated}, {"block count", bad_count}, {"clip format 3", code3}};
  for (const auto& c : cases) {
    WriteMember("bad.pic", c.bytes);
    const VideoRun run = Run("video l\r\npload bad\r\n");
    EXPECT_EQ(run.err, "intro.txt(2): Error loading picture   File \"BAD.PIC\"\r\n") << c.name;
  }
  const std::string missing = Run("video l\r\npload nosuch\r\n").err;
  EXPECT_EQ(missing.rfind("intro.txt(2): Error loading picture   File \"NOSUCH", 0), 0u) << missing;
}

}  // namespace
