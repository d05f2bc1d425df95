// Broken GIF, PCX, TGA and TIFF files through kestort: files cut short at each part of the
// format, codes and sizes out of range, directory chains that loop or point past the end, and
// what the readers refuse (compression, several strips, depths no mode shows). Each fails with
// the load error and the file name; a picture too large for the handle table is a memory error.
#include <cstdint>
#include <string>
#include <vector>

#include "picture_peers.h"
#include "video_run_support.h"

namespace {

using picture_peers::Bytes;
using video_test::VideoRunTest;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A 4 x 2 GIF of two colours whose data sub-block holds `codes`, 3 bits each (a clear code
// after every two literals keeps the code size at 3), with minimum code size `min_code`.
Bytes TinyGif(const std::vector<int>& codes, uint8_t min_code = 2, uint16_t width = 4,
              uint16_t height = 2) {
  Bytes b = {'G', 'I', 'F', '8', '7', 'a'};
  Put16(b, width);
  Put16(b, height);
  b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
  b.push_back(0x2C);
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, width);
  Put16(b, height);
  b.push_back(0);
  b.push_back(min_code);
  Bytes data;
  uint32_t acc = 0;
  int bits = 0;
  for (const int code : codes) {
    acc |= uint32_t(code) << bits;
    bits += 3;
    while (bits >= 8) {
      data.push_back(uint8_t(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) data.push_back(uint8_t(acc));
  b.push_back(uint8_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  b.push_back(0);
  b.push_back(0x3B);
  return b;
}

// An uncompressed 8-bit TIFF of 4 x 2 in Intel order; `extra` entries go into its directory.
struct TiffEntry {
  uint16_t tag, type;
  uint32_t count, value;
};
Bytes TinyTiff(const std::vector<TiffEntry>& extra = {}, uint32_t next = 0) {
  std::vector<TiffEntry> entries = {{256, 3, 1, 4}, {257, 3, 1, 2}, {258, 3, 1, 8}};
  entries.insert(entries.end(), extra.begin(), extra.end());
  Bytes b = {'I', 'I', 42, 0};
  Put32(b, 8);
  Put16(b, uint16_t(entries.size() + 1));
  const uint32_t strip = 8 + 2 + uint32_t(entries.size() + 1) * 12 + 4;
  for (const TiffEntry& e : entries) {
    Put16(b, e.tag);
    Put16(b, e.type);
    Put32(b, e.count);
    Put32(b, e.value);
  }
  Put16(b, 273);
  Put16(b, 4);
  Put32(b, 1);
  Put32(b, strip);
  Put32(b, next);
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(i * 30));
  return b;
}

// A 24-bit TGA of 3 x 2.
Bytes TinyTga(uint8_t depth = 24, uint8_t descriptor = 0) {
  Bytes b(18, 0);
  b[2] = 2;
  b[12] = 3;
  b[14] = 2;
  b[16] = depth;
  b[17] = descriptor;
  b.insert(b.end(), size_t(3) * 2 * (depth / 8), 0x40);
  return b;
}

// A 256-colour PCX of 4 x 2 with its palette after the marker.
Bytes TinyPcx(uint8_t bits = 8, uint8_t planes = 1) {
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = 1;
  b[3] = bits;
  b[8] = 3;   // xmax
  b[10] = 1;  // ymax
  b[65] = planes;
  b[66] = 4;  // bytes per line
  for (int line = 0; line < 2 * planes; ++line) b.insert(b.end(), {0xC4, uint8_t(line + 1)});
  b.push_back(12);
  for (int i = 0; i < 768; ++i) b.push_back(uint8_t(i));
  return b;
}

Bytes Cut(Bytes b, size_t size) {
  b.resize(size);
  return b;
}

class PictureFormatErrorTest : public VideoRunTest {
 protected:
  std::string Load(const std::string& name, const Bytes& bytes) {
    picture_peers::WriteBytes(dir_ / name, bytes);
    return Run("video l\r\npload " + name + "\r\n").err;
  }
};

TEST_F(PictureFormatErrorTest, GoodTinyFilesLoad) {
  // the files the broken ones are made from load as they are
  const struct {
    const char* name;
    Bytes bytes;
  } good[] = {{"ok.gif", TinyGif({4, 1, 0, 4, 1, 0, 4, 1, 0, 4, 1, 0, 5})},
              {"ok.tif", TinyTiff()},
              {"ok.tga", TinyTga()},
              {"ok.pcx", TinyPcx()}};
  for (const auto& c : good) EXPECT_EQ(Load(c.name, c.bytes), "") << c.name;
}

TEST_F(PictureFormatErrorTest, BrokenFilesFailWithTheLoadError) {
  const Bytes gif = TinyGif({4, 1, 0, 4, 1, 0, 4, 1, 0, 4, 1, 0, 5});
  const Bytes pcx = TinyPcx(), tga = TinyTga(), tiff = TinyTiff();
  Bytes tga_with_id = tga;
  tga_with_id[0] = 1;  // an identification field: not taken for a TGA file
  const struct {
    const char* what;
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"gif cut in the screen descriptor", "bad.gif", Cut(gif, 12)},
      {"gif cut in the colour table", "bad.gif", Cut(gif, 16)},
      {"gif cut in the image descriptor", "bad.gif", Cut(gif, 24)},
      {"gif cut in the data", "bad.gif", Cut(gif, gif.size() - 4)},
      {"gif whose data ends before the last pixel", "bad.gif", TinyGif({4, 1, 0, 4, 1, 0, 5})},
      {"gif without its trailer", "bad.gif", Cut(gif, gif.size() - 1)},
      {"gif with a code not yet defined", "bad.gif", TinyGif({4, 1, 7, 0, 5})},
      {"gif starting with a code above the roots", "bad.gif", TinyGif({4, 6, 5})},
      {"gif with code size 1", "bad.gif", TinyGif({4, 1, 5}, 1)},
      {"gif with code size 10", "bad.gif", TinyGif({4, 1, 5}, 10)},
      {"gif of no rows", "bad.gif", TinyGif({4, 5}, 2, 4, 0)},
      {"pcx cut in the header", "bad.pcx", Cut(pcx, 100)},
      {"pcx cut in the runs", "bad.pcx", Cut(pcx, 131)},
      {"pcx cut in the palette", "bad.pcx", Cut(pcx, pcx.size() - 100)},
      {"pcx of 24 bits", "bad.pcx", TinyPcx(8, 3)},
      {"pcx lines shorter than a row", "bad.pcx",
       [&] {
         Bytes b = pcx;
         b[66] = 2;
         return b;
       }()},
      {"tga cut in the pixels", "bad.tga", Cut(tga, tga.size() - 1)},
      {"tga of 32 bits", "bad.tga", TinyTga(32)},
      {"tga from right to left", "bad.tga", TinyTga(24, 0x10)},
      {"tga with an identification field", "bad.tga", tga_with_id},
      {"tiff cut in the directory", "bad.tif", Cut(tiff, 20)},
      {"tiff cut in the strip", "bad.tif", Cut(tiff, tiff.size() - 1)},
      {"tiff directory chain looping", "bad.tif", TinyTiff({}, 8)},
      {"tiff directory past the end", "bad.tif", TinyTiff({}, 100000)},
      {"tiff first directory past the end", "bad.tif",
       [&] {
         Bytes b = tiff;
         b[4] = 0xF0;
         return b;
       }()},
      {"tiff compressed", "bad.tif", TinyTiff({{259, 3, 1, 5}})},
      {"tiff of several strips", "bad.tif",
       [&] {
         Bytes b = tiff;
         b[8 + 2 + 3 * 12 + 4] = 2;  // StripOffsets count
         return b;
       }()},
      {"tiff turned round", "bad.tif", TinyTiff({{274, 3, 1, 3}})},
      {"tiff of 3 bits", "bad.tif", TinyTiff({{258, 3, 1, 3}})},
      {"tiff without a strip past the end", "bad.tif",
       [&] {
         Bytes b = tiff;
         b[8 + 2 + 3 * 12 + 8] = 0xFF;  // StripOffsets value
         return b;
       }()},
  };
  for (const auto& c : cases) {
    std::string upper = c.name;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(Load(c.name, c.bytes),
              "intro.txt(2): Error loading picture   File \"" + upper + "\"\r\n")
        << c.what;
  }
}

TEST_F(PictureFormatErrorTest, PicturesTooLargeForMemoryAreMemoryErrors) {
  // 65,535 rows of 65,535 bytes need more bands than the handle table holds
  EXPECT_EQ(Load("huge.gif", TinyGif({4, 1, 5}, 2, 0xFFFF, 0xFFFF)),
            "intro.txt(2): Memory error   File \"HUGE.GIF\"\r\n");
  Bytes tga = TinyTga();
  tga[12] = 0xFF;
  tga[13] = 0xFF;  // rows of 196,605 bytes
  EXPECT_EQ(Load("huge.tga", tga), "intro.txt(2): Memory error   File \"HUGE.TGA\"\r\n");
}

}  // namespace
