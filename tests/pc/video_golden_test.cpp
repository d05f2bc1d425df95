// Golden frames: small programs (tests/fixtures/video/*.asm, assembled with nasm here) draw
// through the BIOS, the registers and display memory as DOS software does; the rendered frame
// must equal the PNG beside the program exactly. KESTO_UPDATE_GOLDEN=1 rewrites the PNGs.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/video/video_system.h"

namespace pc::video {
namespace {

namespace fs = std::filesystem;

// Runs each fixture program on an emulated machine and compares the rendered frame pixel by pixel
// with a stored PNG. A case name ties together the assembly source, the golden picture and the
// test name. RunFixture assembles and executes the program, the display is then rendered, and the
// PNG helpers load the expected picture or save a new one.
const fs::path kFixtures = fs::path(KESTO_TEST_FIXTURES) / "video";

bool ReadPng(const fs::path& path, Frame& frame) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // This call reads only the header, which supplies the size for the buffer; the pixels are
  // decoded by the finish call, after the output format has been chosen.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  frame.width = int(image.width);
  frame.height = int(image.height);
  // The buffer has one element per pixel, and libpng fills four bytes for each. The row stride of
  // 0 below means rows follow one another without padding.
  frame.rgba.resize(size_t(image.width) * image.height);
  bool ok = png_image_finish_read(&image, nullptr, frame.rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

bool WritePng(const fs::path& path, const Frame& frame) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(frame.width);
  image.height = png_uint_32(frame.height);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, frame.rgba.data(), 0, nullptr) != 0;
}

// Assembles fixture `name` (a .COM program) and runs it at 2000:0100, called from a stub at
// 2000:00F0 (call 0100h; retf) so that its final near return comes back here, as it would
// reach the program segment prefix under DOS.
void RunFixture(Machine& m, const std::string& name) {
  fs::path out = fs::path(KESTO_BINARY_DIR) / "video_fixtures";
  fs::create_directories(out);
  fs::path com = out / (name + ".com");
  std::string command =
      "nasm -f bin -o '" + com.string() + "' '" + (kFixtures / (name + ".asm")).string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(com, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> code((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(code.empty());
  constexpr uint16_t kSegment = 0x2000;
  m.memory().WriteBlock(FarPtr{kSegment, 0x100}.Linear(), code);
  // The call's displacement counts from the next instruction: F0h + 3 + 0Dh = 100h. The program's
  // near return then reaches the retf at F3h, which ends CallFar.
  m.memory().WriteBlock(FarPtr{kSegment, 0xF0}.Linear(),
                        std::vector<uint8_t>{0xE8, 0x0D, 0x00, 0xCB});
  Regs r;
  r.ds = r.es = kSegment;
  RunResult result = m.CallFar(FarPtr{kSegment, 0xF0}, {}, r, 100'000'000);
  ASSERT_TRUE(result.ok()) << result.message;
}

struct GoldenCase {
  const char* name;
  const char* profile;
  int width, height;
  // Height of a pixel relative to its width on a 4:3 screen: 720 / 400 * 3 / 4 = 1.35, and 320 /
  // 200 * 3 / 4 = 1.2.
  double aspect;
};

class VideoGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(VideoGolden, FrameMatchesThePicture) {
  const GoldenCase& c = GetParam();
  Machine m{MachineOptions{*FindProfile(c.profile)}};
  // An ASSERT inside the helper returns only from the helper, so this wrapper is needed to stop
  // the test as well.
  ASSERT_NO_FATAL_FAILURE(RunFixture(m, c.name));
  Frame frame;
  m.video().RenderFrame(frame);
  ASSERT_EQ(frame.width, c.width);
  ASSERT_EQ(frame.height, c.height);
  EXPECT_NEAR(frame.pixel_aspect, c.aspect, 0.001);
  fs::path golden = kFixtures / (std::string(c.name) + ".png");
  // Size and aspect have already been checked, so a frame of the wrong shape never replaces a
  // golden picture.
  if (std::getenv("KESTO_UPDATE_GOLDEN")) {
    ASSERT_TRUE(WritePng(golden, frame));
    GTEST_SKIP() << "wrote " << golden;
  }
  Frame expected;
  ASSERT_TRUE(ReadPng(golden, expected)) << golden;
  // The loop below indexes both pictures with one counter, so their sizes must match first.
  ASSERT_EQ(expected.width, frame.width);
  ASSERT_EQ(expected.height, frame.height);
  size_t differing = 0;
  for (size_t i = 0; i < frame.rgba.size(); ++i) differing += frame.rgba[i] != expected.rgba[i];
  if (differing) {
    fs::path actual = fs::path(KESTO_BINARY_DIR) / (std::string(c.name) + ".actual.png");
    WritePng(actual, frame);
    ADD_FAILURE() << differing << " pixels differ; the frame is in " << actual;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, VideoGolden,
                         testing::Values(GoldenCase{"text", "vga", 720, 400, 1.35},
                                         GoldenCase{"planar", "vga", 640, 480, 1.0},
                                         GoldenCase{"mode13", "vga", 320, 200, 1.2},
                                         GoldenCase{"vbe101", "svga", 640, 480, 1.0},
                                         GoldenCase{"hicolor", "svga", 640, 480, 1.0}),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                           // The case name becomes part of the test name, so it must be unique and
                           // use only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace pc::video
