// The window under an X server (a private Xvfb when there is no display): a frame shown,
// the screenshot key, keys reaching the virtual keyboard, closing the window; and a whole
// dosrun --window run of a text-mode program. Skipped when no X server can be had.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <filesystem>

#include "host/run_plan.h"
#include "host/sdl_window.h"
#include "host/session.h"
#include "pc/bios/bios_data_area.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/video/video_system.h"
#include "process_support.h"
#include "xvfb_support.h"

namespace host {
namespace {

namespace fs = std::filesystem;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!display_.Start(why)) GTEST_SKIP() << why;
    dir_ = fs::temp_directory_path() / ("kesto_window_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  test::XDisplay display_;
  fs::path dir_;
};

void PushKey(SDL_Scancode code, bool down, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

// Polls until `done` holds; a bound on the rounds keeps a broken build from hanging.
template <typename Done>
bool PollUntil(pc::Machine& machine, Done done) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    machine.Poll();
  }
  return true;
}

TEST_F(WindowTest, ShowsFramesTakesScreenshotsPassesKeysAndCloses) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  fs::path here = fs::current_path();
  fs::current_path(dir_);  // the screenshot key saves into the current folder
  pc::MachineOptions options;
  options.clock_mode = pc::ClockMode::kReal;
  pc::Machine machine(options);
  RunPlan plan;
  plan.window = true;
  plan.clock_mode = pc::ClockMode::kReal;
  Session session(plan, "test");
  std::string error;
  ASSERT_TRUE(session.Start(machine, error)) << error;
  machine.SetHostHooks(&session);
  // Something on the text screen: "Hi" in yellow on blue.
  machine.memory().Write16(0xB8000, 0x1E48);
  machine.memory().Write16(0xB8002, 0x1E69);

  // Ctrl+Alt+S saves the display as a PNG; the S never reaches the PC.
  PushKey(SDL_SCANCODE_S, true, KMOD_LCTRL | KMOD_LALT);
  PushKey(SDL_SCANCODE_S, false, KMOD_LCTRL | KMOD_LALT);
  ASSERT_TRUE(PollUntil(machine, [&] { return session.screenshots_saved() == 1; }));
  EXPECT_TRUE(machine.keyboard().ReadyForKey());
  pc::video::Frame frame;
  machine.video().RenderFrame(frame);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir_ / "kesto000.png").c_str()));
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint32_t> pixels(size_t(image.width) * image.height);
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(int(image.width), frame.width);
  EXPECT_EQ(pixels, frame.rgba);

  // A key typed in the window lands in the BIOS buffer as the PC's key word.
  PushKey(SDL_SCANCODE_A, true);
  PushKey(SDL_SCANCODE_A, false);
  ASSERT_TRUE(PollUntil(machine, [&] { return !machine.keyboard().BiosBufferEmpty(); }));
  uint16_t head = machine.memory().Read16(pc::bios::bda::At(pc::bios::bda::kKeyBufferHead));
  EXPECT_EQ(machine.memory().Read16(pc::bios::bda::At(head)), 0x1E61);

  // Alt held when the window loses the focus is released on the PC's keyboard.
  auto alt_down = [&] {
    return (machine.memory().Read8(pc::bios::bda::At(pc::bios::bda::kKeyFlags)) & 0x08) != 0;
  };
  PushKey(SDL_SCANCODE_LALT, true);
  ASSERT_TRUE(PollUntil(machine, alt_down));
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&focus);
  ASSERT_TRUE(PollUntil(machine, [&] { return !alt_down(); }));

  // Closing the window ends the run as an exit does.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  int exit_code = -1;
  try {
    PollUntil(machine, [] { return false; });
  } catch (const pc::MachineStop& stop) {
    exit_code = stop.exit_code;
  }
  EXPECT_EQ(exit_code, 0);
  machine.SetHostHooks(nullptr);
  EXPECT_TRUE(session.Finish(machine));
  fs::current_path(here);
}

// The host pointer is hidden over the display while the PC has a mouse; Ctrl+Alt+M grabs the
// mouse, and then the window's motion reaches the driver as mickeys (its counters move by
// the motion, not to where the host pointer is) and a click does not move the pointer.
TEST_F(WindowTest, HidesThePointerAndGrabsRelativeMotion) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  pc::MachineOptions options;
  options.clock_mode = pc::ClockMode::kReal;
  pc::Machine machine(options);
  RunPlan plan;
  plan.window = true;
  plan.clock_mode = pc::ClockMode::kReal;
  Session session(plan, "test");
  std::string error;
  ASSERT_TRUE(session.Start(machine, error)) << error;
  machine.SetHostHooks(&session);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  auto call = [&](uint16_t ax) {
    pc::Regs r;
    r.set_ax(ax);
    EXPECT_TRUE(machine.Int(0x33, r).ok());
    return r;
  };
  call(0x00);
  PushKey(SDL_SCANCODE_M, true, KMOD_LCTRL | KMOD_LALT);
  PushKey(SDL_SCANCODE_M, false, KMOD_LCTRL | KMOD_LALT);
  const bool grabbed = PollUntil(machine, [] { return SDL_GetRelativeMouseMode() == SDL_TRUE; });
  if (!grabbed) GTEST_SKIP() << "the X server gives no relative mouse mode";
  EXPECT_TRUE(machine.keyboard().ReadyForKey());  // the M never reaches the PC
  const pc::Regs before = call(0x03);
  int moved_x = 0, moved_y = 0;
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 1;  // where the host pointer is counts for nothing now
  motion.motion.y = 1;
  motion.motion.xrel = 40;
  motion.motion.yrel = 30;
  SDL_PushEvent(&motion);
  ASSERT_TRUE(PollUntil(machine, [&] {
    const pc::Regs counts = call(0x0B);
    moved_x += int16_t(counts.cx());
    moved_y += int16_t(counts.dx());
    return moved_x != 0 && moved_y != 0;
  }));
  EXPECT_GT(moved_x, 0);
  EXPECT_GT(moved_y, 0);
  const pc::Regs after = call(0x03);
  EXPECT_GT(after.cx(), before.cx());
  EXPECT_GT(after.dx(), before.dx());
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.state = SDL_PRESSED;
  SDL_PushEvent(&click);
  ASSERT_TRUE(PollUntil(machine, [&] { return call(0x03).bx() == 1; }));
  EXPECT_EQ(call(0x03).cx(), after.cx());
  EXPECT_EQ(call(0x03).dx(), after.dx());
  machine.SetHostHooks(nullptr);
  EXPECT_TRUE(session.Finish(machine));
}

TEST_F(WindowTest, DosrunInAWindowTakesScriptedKeysAndCaptures) {
  fs::path program = test::AssembleCom("keys", dir_);
  ASSERT_FALSE(program.empty());
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  test::ProcessResult r =
      test::RunProcess({test::ToolPath("dosrun").string(), "--window", "--keys=@0.2 x @0.3 f11",
                        "--screenshot=shot.png", "--text-dump=screen.txt", "KEYS.COM"},
                       dir_);
  EXPECT_EQ(r.exit_code, 'x') << r.err;
  EXPECT_EQ(test::ReadFile(dir_ / "screen.txt").substr(0, 19), "Kesto host\nok\nx \u00E0\n");
  EXPECT_TRUE(fs::exists(dir_ / "shot.png"));
}

TEST(WindowKeys, HostScancodesBecomePcScanCodes) {
  struct Case {
    SDL_Scancode sdl;
    uint8_t scan;
    bool extended;
  };
  for (Case c : {Case{SDL_SCANCODE_ESCAPE, 0x01, false}, Case{SDL_SCANCODE_A, 0x1E, false},
                 Case{SDL_SCANCODE_F11, 0x57, false}, Case{SDL_SCANCODE_LEFT, 0x4B, true},
                 Case{SDL_SCANCODE_KP_4, 0x4B, false}, Case{SDL_SCANCODE_RCTRL, 0x1D, true},
                 Case{SDL_SCANCODE_KP_ENTER, 0x1C, true}, Case{SDL_SCANCODE_SLASH, 0x35, false}}) {
    std::optional<ScanEvent> e = PcScanCode(c.sdl);
    ASSERT_TRUE(e.has_value()) << c.sdl;
    EXPECT_EQ(e->scan, c.scan) << c.sdl;
    EXPECT_EQ(e->extended, c.extended) << c.sdl;
  }
  EXPECT_FALSE(PcScanCode(SDL_SCANCODE_F13).has_value());
}

}  // namespace
}  // namespace host
