// Bands of picture files through kestort with `set preload` on and off: unpacked data, blocks
// of whole rows (kept on the file and read when drawn) and blocks that end inside rows
// (unpacked at load) all show the same pixels; a broken block fails the load only when it is
// read at load; the files of freed pictures are closed.
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "picture_file_writer.h"
#include "video_run_support.h"

namespace {

using picture_test::Bytes;
using picture_test::PictureFile;
using picture_test::PictureLayout;
using video_test::Picture;
using video_test::VideoRun;
using video_test::VideoRunTest;

// Screen pixels (y = 0 the bottom row) must show `indexes` (xsize x ysize, bottom row first)
// at (x0, y0): pixels of one index all one colour, different indexes different colours.
::testing::AssertionResult ShowsIndexes(const Picture& screen, int x0, int y0, int xsize, int ysize,
                                        const Bytes& indexes) {
  std::map<uint8_t, uint32_t> colour_of;
  std::map<uint32_t, uint8_t> index_of;
  for (int y = 0; y < ysize; ++y) {
    for (int x = 0; x < xsize; ++x) {
      const uint8_t index = indexes[size_t(y) * xsize + x];
      const uint32_t rgb = screen.At(x0 + x, screen.height - 1 - (y0 + y));
      const auto [c, new_index] = colour_of.emplace(index, rgb);
      const auto [i, new_colour] = index_of.emplace(rgb, index);
      if (c->second != rgb || i->second != index)
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") index "
                                             << int(index) << " colour " << std::hex << rgb;
    }
  }
  return ::testing::AssertionSuccess();
}

// A colour table whose 256 colours all differ.
Bytes DistinctPalette() {
  Bytes p;
  for (int i = 0; i < 256; ++i) p.insert(p.end(), {uint8_t(i / 4), uint8_t(i % 4 * 16), 0});
  return p;
}

class PictureBandsTest : public VideoRunTest {
 protected:
  void WriteMember(const std::string& name, const Bytes& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
};

TEST_F(PictureBandsTest, EveryLayoutShowsTheSamePixelsWithPreloadOnAndOff) {
  // 8-bit pictures in mode L (320 x 200: band rows 50) and 16-colour planar ones in mode M
  struct Case {
    const char* name;
    PictureLayout layout;
    uint32_t block_bytes;  // 0 unpacked
  };
  PictureLayout l;
  l.xsize = 300, l.ysize = 180, l.bits = 8, l.mode = 'L';
  l.palette_type = 4, l.palette = DistinctPalette();
  PictureLayout m;
  m.xsize = 200, m.ysize = 150, m.bits = 1, m.extra_planes = 3, m.mode = 'M';
  const uint32_t l_row = 300, m_row = 25;
  const Case cases[] = {
      {"8-bit unpacked", l, 0},
      {"8-bit blocks of 50 rows", l, 50 * l_row},
      {"8-bit blocks of 7 rows", l, 7 * l_row},
      {"8-bit blocks inside rows", l, 1000},
      {"planar unpacked", m, 0},
      {"planar blocks of 150 rows", m, 150 * m_row},
      {"planar blocks of 40 rows", m, 40 * m_row},
      {"planar blocks inside rows", m, 333},
  };
  for (const Case& c : cases) {
    const PictureLayout& s = c.layout;
    const int planes = s.extra_planes + 1;
    const uint32_t row = picture_test::RowBytes(s);
    // pixel indexes from the position, then the planes (or bytes) that hold them
    Bytes indexes(size_t(s.xsize) * s.ysize);
    for (int y = 0; y < s.ysize; ++y)
      for (int x = 0; x < s.xsize; ++x)
        indexes[size_t(y) * s.xsize + x] =
            static_cast<uint8_t>(s.bits == 8 ? (x * 7 + y * 3) % 251 : (x / 9 + y / 5) % 16);
    std::vector<Bytes> plane_bytes(planes, Bytes(size_t(row) * s.ysize));
    for (int y = 0; y < s.ysize; ++y) {
      for (int x = 0; x < s.xsize; ++x) {
        const uint8_t index = indexes[size_t(y) * s.xsize + x];
        if (s.bits == 8) {
          plane_bytes[0][size_t(y) * row + x] = index;
          continue;
        }
        for (int p = 0; p < planes; ++p)
          if (index & (1 << p)) plane_bytes[p][size_t(y) * row + x / 8] |= 0x80 >> (x % 8);
      }
    }
    WriteMember("castle.pic", PictureFile(s, plane_bytes, c.block_bytes));
    for (const char* preload : {"on", "off"}) {
      const std::string script = std::string("video ") + s.mode + "\r\nset preload " + preload +
                                 "\r\npload castle\r\npalette p0\r\nputup 10 20 p0\r\n";
      const VideoRun run = Run(script);
      ASSERT_EQ(run.err, "") << c.name << " preload " << preload;
      EXPECT_TRUE(ShowsIndexes(run.screen, 10, 20, s.xsize, s.ysize, indexes))
          << c.name << " preload " << preload;
    }
  }
}

TEST_F(PictureBandsTest, APictureLargerThanTheScreenShowsItsPart) {
  // 400 x 260 in mode L, put at (-20, -30): the screen shows columns 20-339, rows 30-229
  PictureLayout s;
  s.xsize = 400, s.ysize = 260;
  s.palette_type = 4, s.palette = DistinctPalette();
  Bytes pixels(size_t(400) * 260);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<uint8_t>((i % 400) / 3 + (i / 400) * 5);
  WriteMember("castle.pic", PictureFile(s, {pixels}, 40 * 400));
  Bytes visible(320 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) visible[y * 320 + x] = pixels[size_t(y + 30) * 400 + x + 20];
  for (const char* preload : {"on", "off"}) {
    const VideoRun run = Run(std::string("video l\r\nset preload ") + preload +
                             "\r\npload castle\r\npalette p0\r\nputup -20 -30 p0\r\n");
    ASSERT_EQ(run.err, "") << preload;
    EXPECT_TRUE(ShowsIndexes(run.screen, 0, 0, 320, 200, visible)) << preload;
  }
}

TEST_F(PictureBandsTest, ABrokenBlockFailsTheLoadOnlyWhenReadAtLoad) {
  // band 1 of a 64 x 40 picture (bands of 10 rows) unpacks 2 bytes short
  PictureLayout s;
  s.xsize = 64, s.ysize = 40;
  s.palette_type = 4, s.palette = DistinctPalette();
  Bytes pixels(64 * 40);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(1 + i % 200);
  Bytes file = PictureFile(s, {pixels}, 640);
  // the second block starts after the header (19 bytes) and the first block
  const size_t second = 19 + 768 + picture_test::Get16(file, 19 + 768);
  const uint16_t length = picture_test::Get16(file, second);
  file.erase(file.begin() + second + length - 2, file.begin() + second + length);
  file[second] = static_cast<uint8_t>(length - 2);
  file[second + 1] = static_cast<uint8_t>((length - 2) >> 8);
  WriteMember("castle.pic", file);
  const VideoRun on = Run("video l\r\nset preload on\r\npload castle\r\n");
  EXPECT_EQ(on.err, "intro.txt(3): Error loading picture   File \"CASTLE.PIC\"\r\n");
  // kept on the file, the band reads short when drawn: its last two pixels come out as 0
  const VideoRun off =
      Run("video l\r\nset preload off\r\npload castle\r\npalette p0\r\nputup 0 0 p0\r\n");
  ASSERT_EQ(off.err, "");
  Bytes shown = pixels;
  shown[1279] = shown[1278] = 0;
  EXPECT_TRUE(ShowsIndexes(off.screen, 0, 0, 64, 40, shown));
}

TEST_F(PictureBandsTest, TruncatedAndMiscountedBlocksFailWithPreloadOff) {
  PictureLayout s;
  s.xsize = 64, s.ysize = 40;
  const Bytes good = PictureFile(s, {Bytes(64 * 40, 5)}, 640);
  const Bytes truncated(good.begin(), good.end() - 3);
  Bytes too_many = good;
  too_many[17] = 5;  // five blocks announced for four bands
  Bytes too_few = good;
  too_few[17] = 3;
  Bytes long_block = good;
  long_block[19 + 2] = static_cast<uint8_t>(641 & 0xFF);  // unpacks past its band's rows
  long_block[19 + 3] = static_cast<uint8_t>(641 >> 8);
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {{"truncated", truncated},
               {"five blocks", too_many},
               {"three blocks", too_few},
               {"block past its band", long_block}};
  for (const auto& c : cases) {
    WriteMember("castle.pic", c.bytes);
    const VideoRun run = Run("video l\r\nset preload off\r\npload castle\r\n");
    EXPECT_EQ(run.err, "intro.txt(3): Error loading picture   File \"CASTLE.PIC\"\r\n") << c.name;
  }
}

TEST_F(PictureBandsTest, FreedPicturesCloseTheirFiles) {
  // forty files kept on the file one after another: each is closed when its picture goes
  PictureLayout s;
  s.xsize = 16, s.ysize = 8;
  std::string script = "video l\r\nset preload off\r\n";
  for (int k = 0; k < 40; ++k) {
    WriteMember("pic" + std::to_string(k) + ".pic", PictureFile(s, {Bytes(16 * 8, 15)}, 4 * 16));
    script +=
        "pload pic" + std::to_string(k) + " 1\r\nputup " + std::to_string(k * 8) + " 0 p1\r\n";
    if (k % 2 == 1) script += "pfree p1\r\n";
  }
  const VideoRun run = Run(script);
  ASSERT_EQ(run.err, "");
  for (int k = 0; k < 40; ++k) EXPECT_NE(run.screen.At(k * 8, run.screen.height - 1), 0u) << k;
}

}  // namespace
