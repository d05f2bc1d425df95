// Clips beyond their pixels, through kestort: pre-shifted copies put the clip where it belongs
// at every sub-byte column, the mask plane lets the transparent colour show what is below in
// a planar mode, and the members of image buffers read the image in slot 0.
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "picture_file_writer.h"
#include "video_run_support.h"

namespace {

using picture_test::Bytes;
using picture_test::Put16;
using video_test::Picture;
using video_test::VideoRun;
using video_test::VideoRunTest;

// A 16 x 2 clip of four 1-bit planes with offsets (5, 7): colour 1 where plane 0 has its bit.
constexpr uint8_t kPlane0[4] = {0xF0, 0x0F, 0xA5, 0x3C};

Bytes BallClip() {
  Bytes b;
  Put16(b, static_cast<uint16_t>(11 + 16));
  for (uint16_t v : {16, 2, 5, 7}) Put16(b, v);
  b.push_back(0x31);
  b.insert(b.end(), kPlane0, kPlane0 + 4);
  b.insert(b.end(), 12, 0);
  return b;
}

bool BallBit(int x, int row) {
  return (kPlane0[row * 2 + x / 8] & (0x80 >> (x % 8))) != 0;
}

// Pixels of one index one colour, of different indexes different colours; `index` gives the
// index of every screen pixel (y = 0 the bottom row).
template <typename IndexOf>
::testing::AssertionResult ScreenShows(const Picture& screen, IndexOf index) {
  std::map<int, uint32_t> colour_of;
  std::map<uint32_t, int> index_of;
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      const int i = index(x, y);
      const uint32_t rgb = screen.At(x, screen.height - 1 - y);
      const auto [c, new_index] = colour_of.emplace(i, rgb);
      const auto [n, new_colour] = index_of.emplace(rgb, i);
      if (c->second != rgb || n->second != i)
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") index " << i;
    }
  }
  return ::testing::AssertionSuccess();
}

class ClipCopiesTest : public VideoRunTest {
 protected:
  void WriteMember(const std::string& name, const Bytes& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
};

TEST_F(ClipCopiesTest, ShiftedCopiesPutTheClipAtEverySubByteColumn) {
  WriteMember("ball.clp", BallClip());
  // puts at x = 97 + 25k, so the clip (5 further right) starts at every column of a byte
  std::string puts;
  for (int k = 0; k < 8; ++k) puts += "putup " + std::to_string(97 + 25 * k) + " 100 1\r\n";
  auto index = [](int x, int y) {
    for (int k = 0; k < 8; ++k) {
      const int cx = x - (102 + 25 * k), row = y - 107;
      if (cx >= 0 && cx < 16 && row >= 0 && row < 2 && BallBit(cx, row)) return 1;
    }
    return 0;
  };
  for (const char* shifts : {"", " 0", " 2", " 8", " 1", " 12"}) {
    const VideoRun run = Run(std::string("video m\r\ncload ball 1") + shifts + "\r\n" + puts);
    ASSERT_EQ(run.err, "") << shifts;
    EXPECT_TRUE(ScreenShows(run.screen, index)) << "shifts" << shifts;
  }
}

TEST_F(ClipCopiesTest, TheMaskPlaneShowsWhatIsBelowTheTransparentColour) {
  WriteMember("ball.clp", BallClip());
  const std::string background = "video m\r\ncolor 2\r\nrect 0 0 639 479\r\n";
  // with transparency the clip's colour-0 pixels keep the background; without, they are black
  for (const bool transparent : {true, false}) {
    for (const char* shifts : {"", " 0 1"}) {
      for (const int x : {100, 103}) {
        const std::string script = background + (transparent ? "tran on 0\r\n" : "") +
                                   "cload ball 1" + shifts + "\r\nputup " + std::to_string(x) +
                                   " 100 1\r\n";
        const VideoRun run = Run(script);
        ASSERT_EQ(run.err, "") << script;
        auto index = [&](int px, int py) {
          const int cx = px - (x + 5), row = py - 107;
          if (cx < 0 || cx >= 16 || row < 0 || row >= 2) return 2;
          return BallBit(cx, row) ? 1 : transparent ? 2 : 0;
        };
        EXPECT_TRUE(ScreenShows(run.screen, index)) << script;
      }
    }
  }
}

TEST_F(ClipCopiesTest, MembersReadTheImageInSlotZero) {
  // a 64 x 40 picture with a palette, and the clip with offsets (5, 7)
  picture_test::PictureLayout s;
  s.xsize = 64, s.ysize = 40, s.xoff = 3, s.yoff = 4;
  s.palette_type = 4;
  for (int i = 0; i < 768; ++i) s.palette.push_back(static_cast<uint8_t>((i * 7 + 11) % 64));
  Bytes pixels(64 * 40);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 3 + 17);
  WriteMember("castle.pic", picture_test::PictureFile(s, {pixels}, 640));
  WriteMember("ball.clp", BallClip());
  const VideoRun run = Run(
      "video l\r\npload castle 3\r\ncload ball 2\r\n"
      "send out.txt p3->xsize \",\" p3->ysize \",\" p3->xoff \",\" p3->len \",\" "
      "peek(p3->adr) \",\" peek(p3->adr+64) \",\" peekw(p3->head+2) \",\" peek(p3->palette) "
      "\",\" 2->xoff \",\" 2->yoff \",\" 2->len \",\" c2->xsize\r\n");
  ASSERT_EQ(run.err, "");
  // a picture's offsets are 0; a 1-bit 4-plane clip: 2 rows of 2 bytes + 3 planes of 16
  EXPECT_EQ(run.out, "64,40,0,2560,17,209,64,11,5,7,52,16\r\n");
  const VideoRun frames = Run("video l\r\npload castle 3\r\nsend out.txt p3->frames\r\n");
  EXPECT_EQ(frames.err, "intro.txt(3): Illegal argument(s)\r\n");
}

}  // namespace
