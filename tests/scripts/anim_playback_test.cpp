// Frame animations through kestort: FLI files from a small writer here and FLC files from
// kltool toflc, each frame shown by putdff compared pixel for pixel with ffmpeg's decode of the
// same file; DFF codes against the rule; frame order, hold, timing on the virtual clock, and
// broken files failing cleanly without a write outside the frame.
#include <string>

#include "anim_support.h"

namespace {

using anim_test::AnimRunTest;
using anim_test::Bytes;
using anim_test::Image;
using video_test::Lit;
using video_test::Points;
using video_test::Rect;
using video_test::VideoRun;

// Compares the screen rectangle of a frame shown at (x, y) (bottom-left) with ffmpeg's frame.
// How a screen shows an 8-bit level of ffmpeg's frame: as it is, through the 6-bit colour
// table, or through the table and then a 5-6-5 HiColor pixel.
enum class Shown { kExact, kTable, kHiColor };
// For example, 200 stays 200 when exact and becomes 203 through the table. In HiColor red and blue
// then drop to five bits, giving 206, while green keeps six and stays 203.
uint8_t Level(uint8_t v, Shown shown, int component) {
  if (shown == Shown::kExact) return v;
  const uint8_t e = anim_test::Dac(v);
  if (shown == Shown::kTable) return e;
  if (component == 1) return static_cast<uint8_t>(((e >> 2) << 2) | (e >> 6));
  return static_cast<uint8_t>(((e >> 3) << 3) | (e >> 5));
}

void ExpectFrame(const VideoRun& run, const Bytes& rgb, int width, int height, int x, int y,
                 Shown shown, const std::string& what) {
  // A fatal assertion leaves only this function, so the calling test goes on with its next frame.
  ASSERT_EQ(run.err, "") << what;
  // The screenshot counts rows from the top while y counts from the bottom. On a screen of 200
  // rows, a frame 50 high at y 40 covers screenshot rows 110 to 159.
  const int top = run.screen.height - 1 - (y + height - 1);
  int wrong = 0;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const uint8_t* p = &rgb[(static_cast<size_t>(row) * width + col) * 3];
      uint32_t want = 0;
      // Packs red, green and blue into one number, red highest, as the screenshot's pixels are.
      for (int c = 0; c < 3; ++c) want = (want << 8) | Level(p[c], shown, c);
      // The count rises only on a mismatch, because the right side of the && is skipped otherwise;
      // after three reports the rest are just counted.
      if (run.screen.At(x + col, top + row) != want && ++wrong <= 3)
        ADD_FAILURE() << what << ": pixel " << col << "," << row << " is " << std::hex
                      << run.screen.At(x + col, top + row) << " not " << want;
    }
  }
  EXPECT_EQ(wrong, 0) << what;
}

// Cells of 4 x 3 pixels in the colours 1, 41, 81, 121, 161 and 201. None is 0, so the pattern
// stands out from BLACK, and none is 200, so the block drawn over it below changes each pixel it
// covers.
Image Pattern(int w, int h, int k) {
  Image im{w, h, Bytes(static_cast<size_t>(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      im.At(x, y) = static_cast<uint8_t>(((x / 4 + y / 3 + k) % 6) * 40 + 1);
  return im;
}

// The FLI corpus: 64-level colours, BRUN, LC deltas (a moving block), COPY, BLACK and a partial
// palette change.
Bytes FliCorpus(int w, int h, std::vector<Image>& shown) {
  // Colour levels run from 0 to 63, as the 64-level chunk stores them.
  std::vector<std::array<uint8_t, 3>> levels(256);
  for (int i = 0; i < 256; ++i)
    levels[static_cast<size_t>(i)] = {static_cast<uint8_t>(i % 64),
                                      static_cast<uint8_t>((i * 7) % 64),
                                      static_cast<uint8_t>(63 - i % 64)};
  levels[0] = {0, 0, 0};  // the screen around the frame stays black
  std::vector<anim_test::Chunks> frames;
  Image im = Pattern(w, h, 0);
  shown.push_back(im);
  // A palette and a full picture come first, since the later deltas build on both.
  frames.push_back({{11, anim_test::Colour64(0, levels)}, {15, anim_test::BrunFills(im)}});
  for (int k = 1; k <= 2; ++k) {
    // Each block is painted over the previous picture, so the old one stays as a trail. The second
    // block reaches x 29 and y 16, so frames must be at least 30 x 17.
    Image next = im;
    for (int y = 5; y < 15; ++y)
      for (int x = 0; x < 12; ++x) next.At(x + k * 9, y + k) = 200;
    // In the second delta, rows that already hold the first block differ only from x 21 to 29,
    // because x 18 to 20 are 200 before and after.
    frames.push_back({{12, anim_test::LcLiterals(im, next)}});
    // The next delta is taken against this picture; without the update it would describe changes
    // from the wrong frame.
    im = next;
    shown.push_back(im);
  }
  im = Pattern(w, h, 3);
  frames.push_back({{16, im.pixels}});
  shown.push_back(im);
  // BLACK carries no data and clears the frame to colour 0, which the picture kept here must
  // follow.
  frames.push_back({{13, {}}});
  im.pixels.assign(im.pixels.size(), 0);
  shown.push_back(im);
  Image last = im;
  for (int x = 0; x < w; ++x) last.At(x, h / 2) = 3;
  // Four colours from number 2 on turn red. The last frame's line is drawn in colour 3, so it
  // comes out red only if the start number is honoured and the palette changes along with the
  // pixels.
  std::vector<std::array<uint8_t, 3>> change(4, {63, 0, 0});
  frames.push_back({{11, anim_test::Colour64(2, change)}, {12, anim_test::LcLiterals(im, last)}});
  shown.push_back(last);
  // Six frames in all, numbered 0 to 5; tests below rely on both the count and the order.
  return anim_test::Flic(0xAF11, w, h, frames);
}

TEST_F(AnimRunTest, FliFramesEqualFfmpegFrames) {
  std::vector<Image> shown;
  const int w = 88, h = 50;  // ffmpeg reads COPY lines padded to 4 bytes
  WriteFile("walk.fli", FliCorpus(w, h, shown));
  const std::vector<Bytes> peer = anim_test::FfmpegFrames(dir_, "walk.fli", w, h);
  // The loop indexes the peer's frames by number, so too few of them must end the test here.
  ASSERT_GE(peer.size(), shown.size());
  // Each frame gets a run of its own that plays from 0 to k, so the screen left at the end depends
  // on all the deltas before it.
  for (size_t k = 0; k < shown.size(); ++k) {
    const VideoRun run =
        RunWith("video l\r\ndload walk walk\r\nputdff walk 1 0 " + std::to_string(k) + " 30 40\r\n",
                {"walk.fli"});
    // No rounding is expected, since the file's 64 levels pass through the 6-bit colour table
    // unchanged.
    ExpectFrame(run, peer[k], w, h, 30, 40, Shown::kExact, "frame " + std::to_string(k));
  }
}

TEST_F(AnimRunTest, FliFramesInHiColorAndTrueColourModesShowTheirColours) {
  std::vector<Image> shown;
  const int w = 88, h = 50;
  WriteFile("walk.fli", FliCorpus(w, h, shown));
  const std::vector<Bytes> peer = anim_test::FfmpegFrames(dir_, "walk.fli", w, h);
  ASSERT_GE(peer.size(), shown.size());
  // Each mode is paired with the rounding its screen applies to a colour.
  for (const auto& [mode, conversion] :
       {std::pair{"s2", Shown::kHiColor}, std::pair{"l3", Shown::kTable}}) {
    // Frame 0 uses the full palette, frame 5 the partly changed one.
    for (const size_t k : {size_t{0}, size_t{5}}) {
      const VideoRun run =
          RunWith(std::string("video ") + mode + "\r\ndload walk walk\r\nputdff walk 1 0 " +
                      std::to_string(k) + " 30 40\r\n",
                  {"walk.fli"});
      ExpectFrame(run, peer[k], w, h, 30, 40, conversion,
                  std::string(mode) + " frame " + std::to_string(k));
    }
  }
}

TEST_F(AnimRunTest, KltoolFlcFramesEqualFfmpegFrames) {
  // palette PNGs of 640 x 480 (frames of 300 KB) and of an odd size, a palette change on frame 2
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{75, 41}}) {
    std::array<uint8_t, 768> palette{};
    for (int i = 0; i < 256; ++i) {
      palette[i * 3] = static_cast<uint8_t>(i);
      palette[i * 3 + 1] = static_cast<uint8_t>(255 - i);
      palette[i * 3 + 2] = static_cast<uint8_t>((i * 5) & 255);
    }
    std::vector<std::string> args = {host::test::ToolPath("kltool").string(), "toflc"};
    for (int k = 0; k < 4; ++k) {
      Image im{w, h, Bytes(static_cast<size_t>(w) * h)};
      // The first three frames share an xor texture with a block that moves 50 pixels right each
      // time; the fourth is new all over. At 75 wide the block lies outside, so frames 0 to 2 have
      // equal pixels and frame 2 differs by its palette alone.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          im.At(x, y) = static_cast<uint8_t>(
              k < 3 ? (x ^ y) + (x > 100 + k * 50 && x < 170 + k * 50 && y < 90 ? 77 : 0)
                    : (x * 3 + y * k) & 255);
      // Red of colour 9 goes from 9 to 13, which the 6-bit table shows as 8 and 12, so the change
      // is visible on screen. The palette is not set back, so frame 3 has it as well.
      if (k == 2) palette[9 * 3] = 13;
      const std::string name = "f" + std::to_string(k) + ".png";
      ASSERT_TRUE(anim_test::WritePalettePng(dir_ / name, im, palette));
      // The order of the arguments is the order of the frames, with the output file last.
      args.push_back(name);
    }
    args.push_back("big.flc");
    const host::test::ProcessResult made = host::test::RunProcess(args, dir_);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::vector<Bytes> peer = anim_test::FfmpegFrames(dir_, "big.flc", w, h);
    // The count must match exactly: one frame for each PNG.
    ASSERT_EQ(peer.size(), 4u);
    for (int k = 0; k < 4; ++k) {
      const VideoRun run = RunWith(
          "video s\r\ndload big big\r\nputdff big 1 0 " + std::to_string(k) + "\r\n", {"big.flc"});
      // The palette has full 8-bit levels, so the screen shows them rounded by the table.
      ExpectFrame(run, peer[static_cast<size_t>(k)], w, h, 0, 0, Shown::kTable,
                  "frame " + std::to_string(k));
    }
  }
}

TEST_F(AnimRunTest, KltoolFlcFromTrueColourFrames) {
  // few colours keep their exact values; a gradient of more than 256 takes the colour cube
  const int w = 64, h = 32;
  for (const bool gradient : {false, true}) {
    std::vector<std::string> args = {host::test::ToolPath("kltool").string(), "toflc"};
    std::vector<Bytes> sources;
    for (int k = 0; k < 2; ++k) {
      // Rows are packed, three bytes to a pixel, as the zero row stride given to libpng below
      // expects.
      Bytes rgb(static_cast<size_t>(w) * h * 3);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
          if (gradient) {
            // Red follows x and green follows y, so all 2048 pixels of a frame have different
            // colours, far more than a palette of 256 can hold.
            p[0] = static_cast<uint8_t>(x * 4), p[1] = static_cast<uint8_t>(y * 8 + k);
            p[2] = static_cast<uint8_t>(x * y);
          } else {
            // Five colours in tiles of 8 x 8, shifted by one between the two frames; every level
            // stays within 0 to 255.
            const int c = (x / 8 + y / 8 + k) % 5;
            p[0] = static_cast<uint8_t>(c * 60), p[1] = static_cast<uint8_t>(255 - c * 50);
            p[2] = static_cast<uint8_t>(c * 17);
          }
        }
      // The structure must start zeroed with the version set, or libpng refuses it.
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      image.width = w;
      image.height = h;
      image.format = PNG_FORMAT_RGB;
      const std::string name = "t" + std::to_string(k) + ".png";
      ASSERT_TRUE(
          png_image_write_to_file(&image, (dir_ / name).c_str(), 0, rgb.data(), 0, nullptr));
      args.push_back(name);
      sources.push_back(rgb);
    }
    args.push_back("rgb.flc");
    const host::test::ProcessResult made = host::test::RunProcess(args, dir_);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::vector<Bytes> peer = anim_test::FfmpegFrames(dir_, "rgb.flc", w, h);
    ASSERT_EQ(peer.size(), 2u);
    for (int k = 0; k < 2; ++k) {
      // A gradient loses exact values when it is cut down to 256 colours, so only the few-colour
      // frames are compared with their sources. Both kinds are still compared on screen with
      // ffmpeg's decode.
      if (!gradient) {
        EXPECT_EQ(peer[static_cast<size_t>(k)], sources[static_cast<size_t>(k)]) << k;
      }
      const VideoRun run = RunWith(
          "video l\r\ndload rgb r\r\nputdff r 1 0 " + std::to_string(k) + " 5 5\r\n", {"rgb.flc"});
      ExpectFrame(run, peer[static_cast<size_t>(k)], w, h, 5, 5, Shown::kTable,
                  "true colour frame");
    }
  }
}

TEST_F(AnimRunTest, HoldReadsFramesOnlyInOrder) {
  std::vector<Image> shown;
  const int w = 88, h = 50;  // ffmpeg reads COPY lines padded to 4 bytes
  WriteFile("walk.fli", FliCorpus(w, h, shown));
  const std::vector<Bytes> peer = anim_test::FfmpegFrames(dir_, "walk.fli", w, h);
  ASSERT_GE(peer.size(), 4u);
  // frame 3 before frames 0 to 2 draws nothing
  VideoRun run = RunWith("video l\r\ndload walk 1 1\r\nputdff 1 1 3 3 30 40\r\n", {"walk.fli"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Lit(run.screen), Points{});
  // Playing 0 to 3 reads the frames in order; asking for frame 3 once more must give no error and
  // leave it on the screen.
  run = RunWith("video l\r\ndload walk 1 1\r\nputdff 1 1 0 3 30 40\r\nputdff 1 1 3 3 30 40\r\n",
                {"walk.fli"});
  ExpectFrame(run, peer[3], w, h, 30, 40, Shown::kExact, "held frame 3");
}

TEST_F(AnimRunTest, FramesTakeTheirDelayOnTheVirtualClock) {
  std::vector<Image> shown;
  WriteFile("walk.fli", FliCorpus(40, 30, shown));
  // With no frame range putdff plays the whole file, and the delay of 20 is in hundredths of a
  // second.
  const VideoRun run =
      RunWith("video l\r\ndload walk walk\r\ntimer\r\nputdff walk 20\r\nsend out.txt @elapsed\r\n",
              {"walk.fli"});
  ASSERT_EQ(run.err, "");
  // six frames of a fifth of a second each
  const int ms = std::stoi(run.out);
  // The wait after the last frame counts too, 6 x 200 ms; the slack of 100 ms is half a frame, so
  // a seventh wait would fail.
  EXPECT_GE(ms, 1200);
  EXPECT_LT(ms, 1300);
}

// DFF: a frame per case in mode L, drawn over a screen cleared to colour 5.
TEST_F(AnimRunTest, DffCodesFollowTheRule) {
  // 0x80 plus a count copies that many bytes, 0x40 plus a count fills with the next byte, and a
  // smaller value skips.
  Bytes copy_skip = {0x8A};  // copy 10, then skip 30: bytes 10 to 39 stay
  for (int i = 0; i < 10; ++i) copy_skip.push_back(9);
  copy_skip.push_back(30);
  // A skip with no count takes it from the next word; a word of 0 then means whole rows, and the
  // word after it says how many. Row 0 is filled, five are passed over, and the second fill lands
  // in row 6, at y 56.
  Bytes row_skip = {0x40 | 40, 9, 0, 0, 0, 5, 0, 0x40 | 40, 9};  // rows 1 to 5 skipped
  // A copy or fill code with no count of its own reads it from the next word, low byte first: 3
  // copied and 37 filled make the 40 of the row.
  Bytes word_counts = {0x80, 3, 0, 9, 9, 9, 0x40, 37, 0, 9};     // counts from words
  struct Case {
    const char* name;
    uint16_t ysize;
    Bytes data;
    Points nines;
  } cases[] = {
      {"copy then skip", 1, copy_skip, Rect(100, 50, 109, 50)},
      {"a row skip moves rows up", 7, row_skip,
       video_test::Union(Rect(100, 50, 139, 50), Rect(100, 56, 139, 56))},
      {"counts in the next word", 1, word_counts, Rect(100, 50, 139, 50)},
  };
  for (const Case& c : cases) {
    WriteFile("frame.dff", anim_test::Dff(8, {{40, c.ysize, 100, 50, c.data}}));
    // The point at the top left is drawn in colour 9 as a sample, so the test need not know which
    // RGB value that colour has.
    const VideoRun run = RunWith(
        "video l\r\nclearscr 5\r\ncolor 9\r\npoint 0 199\r\ndload frame frame\r\nputdff frame\r\n",
        {"frame.dff"});
    ASSERT_EQ(run.err, "") << c.name;
    const uint32_t nine = run.screen.At(0, 0), five = run.screen.At(1, 0);
    Points got;
    for (int y = 0; y < run.screen.height; ++y)
      for (int x = 0; x < run.screen.width; ++x) {
        const uint32_t v = run.screen.At(x, y);
        // The sample point is left out, and the row is turned round to count from the bottom like
        // the expected points.
        if (v == nine && !(x == 0 && y == 0)) got.insert({x, run.screen.height - 1 - y});
        // Anything but 9 or 5 would mean that a skipped byte was written instead of left alone.
        EXPECT_TRUE(v == nine || v == five) << c.name;
      }
    EXPECT_EQ(got, c.nines) << c.name;
  }
}

TEST_F(AnimRunTest, DffFramesFillEveryPlaneOfAPlanarMode) {
  // 16 pixels at 1 bit per plane: plane 0 all set, plane 1 the right half, planes 2 and 3
  // skipped; with set xor on a second showing clears them again
  const Bytes codes = {0x42, 0xFF, 0x80 | 2, 0x00, 0xFF, 2, 2};
  WriteFile("planes.dff", anim_test::Dff(1, {{16, 1, 0, 0, codes}}));
  for (const bool twice : {false, true}) {
    const VideoRun run = RunWith(
        std::string("video m\r\ncolor 1\r\npoint 0 479\r\ncolor 3\r\npoint 1 479\r\n"
                    "dload planes p\r\n") +
            (twice ? "set xor on\r\nputdff p 0 0 0 40 100\r\n" : "") + "putdff p 0 0 0 40 100\r\n",
        {"planes.dff"});
    ASSERT_EQ(run.err, "");
    // The two points drawn at the top left serve as samples of colours 1 and 3.
    const uint32_t one = run.screen.At(0, 0), three = run.screen.At(1, 0);
    // Were the samples equal, the check of the two halves below would prove nothing.
    ASSERT_NE(one, three);
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(run.screen.At(40 + x, 479 - 100), twice ? 0u : x < 8 ? one : three) << x;
  }
}

TEST_F(AnimRunTest, FramesDrawnOnAHiddenPageAreFlippedIntoView) {
  // Only plane 0 is written, so all 16 pixels from x 40 to 55 light up in one colour.
  WriteFile("planes.dff", anim_test::Dff(1, {{16, 1, 0, 0, {0x42, 0xFF, 2, 2, 2}}}));
  const VideoRun run = RunWith(
      "video g\r\nsetpage 0 1\r\ndload planes p\r\nputdff p 0 0 0 40 100\r\n"
      "send out.txt @viewpage @drawpage\r\n",
      {"planes.dff"});
  ASSERT_EQ(run.err, "");
  // The script views page 0 and draws on page 1; after one frame the two have changed places.
  EXPECT_EQ(run.out, "10\r\n");
  EXPECT_EQ(Lit(run.screen), Rect(40, 100, 55, 100));
}

TEST_F(AnimRunTest, FramesPlayTowardsTheLastAndStopThere) {
  // frame k puts colour k + 1 into column 4k and into the shared column 60
  std::vector<anim_test::DffFrame> frames;
  for (int k = 0; k < 7; ++k) {
    Bytes codes;
    // A zero skip cannot be written as a 0 byte, because that would announce a count in the next
    // word, so frame 0 starts straight with its fill.
    if (k > 0) codes.push_back(static_cast<uint8_t>(4 * k));
    // Frame 5, for example, skips 20, sets column 20 to colour 6, skips 39 and sets column 60 to
    // colour 6.
    codes.insert(codes.end(),
                 {0x41, static_cast<uint8_t>(k + 1), static_cast<uint8_t>(60 - 4 * k - 1), 0x41,
                  static_cast<uint8_t>(k + 1)});
    frames.push_back({61, 1, 0, 0, codes});
  }
  WriteFile("order.dff", anim_test::Dff(8, frames));
  // The first frame, 5, is above the last, 2, so the animation runs backwards; delay 0 keeps it
  // from waiting.
  const VideoRun run =
      RunWith("video l\r\ndload order order\r\nputdff order 0 5 2 0 10\r\n", {"order.dff"});
  ASSERT_EQ(run.err, "");
  // Columns 8 to 20 belong to frames 2 to 5; nothing at 0, 4 or 24 shows that no frame outside the
  // range was drawn.
  EXPECT_EQ(Lit(run.screen), (Points{{8, 10}, {12, 10}, {16, 10}, {20, 10}, {60, 10}}));
  // frames 5, 4, 3, 2: the last one shown was frame 2
  EXPECT_EQ(run.screen.At(60, 189), run.screen.At(8, 189));
  // Column 12 holds the colour of frame 3, so playing in the wrong order or stopping early would
  // make this fail.
  EXPECT_NE(run.screen.At(60, 189), run.screen.At(12, 189));
}

TEST_F(AnimRunTest, AnimationBuffers) {
  // One frame, four pixels wide: the only valid frame number is 0, and the members case reads back
  // 1 and 4.
  WriteFile("one.dff", anim_test::Dff(8, {{4, 1, 0, 0, {0x44, 9}}}));
  const struct {
    const char* name;
    std::string script, err;
  } cases[] = {
      {"numbered buffers take the letter d", "dload one 3\r\nputdff d3\r\nputdff 3\r\n", ""},
      {"no buffer name means p0", "dload one\r\nputdff p0\r\n", ""},
      {"a freed animation is gone", "dload one 3\r\ndfree 3\r\nputdff 3\r\n",
       "intro.txt(4): Illegal buffer\r\n"},
      {"a buffer holding a picture is no animation", "pnewbuf 3 4 4\r\ndload one p3\r\n",
       "intro.txt(3): Mismatched object type\r\n"},
      {"members", "dload one 3\r\nsend out.txt d3->frames \",\" d3[0]->xsize\r\n", ""},
      {"a frame past the last is an illegal argument",
       "dload one 3\r\nsend out.txt d3[1]->xsize\r\n", "intro.txt(3): Illegal argument(s)\r\n"},
      {"a loaded animation replaces the one before", "dload one 3\r\ndload one 3\r\nputdff 3\r\n",
       ""},
  };
  for (const auto& c : cases) {
    const VideoRun run = RunWith("video l\r\n" + c.script, {"one.dff"});
    EXPECT_EQ(run.err, c.err) << c.name;
    if (std::string(c.name) == "members") {
      EXPECT_EQ(run.out, "1,4\r\n");
    }
  }
}

TEST_F(AnimRunTest, BrokenFilesFailCleanlyOrKeepTheirGoodFrames) {
  std::vector<Image> shown;
  const int w = 32, h = 20;
  const Bytes good = FliCorpus(w, h, shown);
  // an LC chunk addressing far outside the frame, a truncated second frame, a zero count
  anim_test::Chunks wild = {
      {12, {15, 0, 1, 0, 3, 2, 3, 1, 2, 3, 250, 5, 1, 2, 3, 4, 5, 10, 0x81, 7}},
      {12, {0xF4, 0x01, 3, 0, 2, 250, 5, 1, 2, 3, 4, 5, 10, 0x81, 7}}};
  Bytes outside = anim_test::Flic(0xAF11, w, h, {wild});
  // The cut falls inside the LC chunk of the last frame, 45 bytes long at this size, so the five
  // frames before it stay whole.
  Bytes truncated(good.begin(), good.end() - 40);
  Bytes zero = good;
  // Bytes 6 and 7 of the header hold the number of frames.
  zero[6] = zero[7] = 0;
  Bytes empty_dff = {0, 0, 8, 0};
  Bytes dff_past_end = anim_test::Dff(8, {{40, 1, 0, 0, {0x41, 9}}});
  // The first frame's entry begins at byte 4 with its offset, and its size follows at byte 8. The
  // size becomes 255 while only 2 bytes of data exist.
  dff_past_end[8] = 0xFF;  // data size past the file
  struct Case {
    const char* name;
    Bytes bytes;
    bool loads;
  } cases[] = {{"outside", outside, true},
               {"truncated", truncated, true},
               {"zero frames", zero, false},
               {"empty dff", empty_dff, false},
               {"dff data past the end", dff_past_end, false}};
  for (const Case& c : cases) {
    WriteFile("bad.fli", c.bytes);
    // Frame 9 is beyond the end of both files that load, and asking for it must not be an error.
    const VideoRun run =
        RunWith("video l\r\ndload bad.fli bad\r\nputdff bad 0 0 9 100 100\r\n", {"bad.fli"});
    if (!c.loads) {
      // Only the beginning of the message is fixed; rfind with position 0 tests for a prefix.
      EXPECT_EQ(run.err.rfind("intro.txt(2): Error loading DFF", 0), 0u) << c.name << run.err;
      continue;
    }
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.screen.height, 200) << c.name;
    // The frame is shown at 100,100, so any lit pixel outside its 32 x 20 area is a stray write.
    for (const auto& [x, y] : Lit(run.screen)) {
      EXPECT_TRUE(x >= 100 && x < 100 + w && y >= 100 && y < 100 + h)
          << c.name << " " << x << "," << y;
    }
  }
}

}  // namespace
