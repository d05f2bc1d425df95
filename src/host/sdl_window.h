// The window (SDL2): shows display frames scaled with the picture's aspect (integer steps
// when they fit), through the GPU when there is one and otherwise by updating only the part
// of the window that changed; toggles full screen on Alt+Enter, and turns host keyboard and
// mouse input into events for the virtual PC. Ctrl+Alt+S and PrintScreen ask for a screenshot
// instead of reaching the PC.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/key_stroke.h"
#include "pc/video/frame.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
union SDL_Event;

namespace host {

struct WindowEvent {
  enum class Kind { kKey, kQuit, kScreenshot, kMouseMove, kMouseMotion, kMouseButton };
  Kind kind = Kind::kKey;
  ScanEvent key;          // kKey
  int x = 0, y = 0;       // kMouseMove, kMouseButton: position in display pixels
  double dx = 0, dy = 0;  // kMouseMotion: relative motion in display pixels
  int button = 0;         // kMouseButton: 1 left, 2 right, 3 middle
  bool pressed = false;   // kMouseButton
  bool relative = false;  // kMouseButton: the mouse is grabbed, the position means nothing
};

// The PC scan code (set 1, US layout) of an SDL scancode, if the PC keyboard has that key.
std::optional<ScanEvent> PcScanCode(int sdl_scancode);

class SdlWindow {
 public:
  SdlWindow() = default;
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  struct Setup {
    std::string title;
    int scale = 0;               // 0: a size that fits the desktop
    bool fullscreen = false;     // start full screen (Alt+Enter still toggles)
    bool square_pixels = false;  // show display pixels square instead of on a 4:3 picture
  };
  bool Open(const Setup& setup, std::string& error);
  // Shows a frame (and keeps it to redraw after exposure or resizing).
  void Present(const pc::video::Frame& frame);
  // Over the window the host's pointer is hidden while the program shows its own.
  void SetPointerHidden(bool hidden);
  // Ctrl+Alt+M grabs the mouse (relative motion: the window reports how far the mouse moved,
  // not where the host pointer is) and lets it go again.
  bool mouse_grabbed() const { return grabbed_; }
  // The next input event, waiting up to `timeout_ms` (0: only what is queued). Window
  // housekeeping (resize, exposure, full screen) is done on the way.
  std::optional<WindowEvent> NextEvent(int timeout_ms);

 private:
  void Redraw();
  void OutputSize(int& w, int& h);
  std::optional<WindowEvent> Translate(const SDL_Event& e);
  void ToggleFullscreen();
  void ToggleGrab();
  static bool SurfaceIsRgb32(SDL_Surface* surface);
  static bool RgbOrder(SDL_Surface* surface);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;  // with a renderer; without one we draw on the window surface
  int texture_w_ = 0, texture_h_ = 0;
  pc::video::Frame shown_;  // the picture on show
  double aspect_ = 1.0;
  int scale_ = 0;
  bool square_pixels_ = false;
  bool sized_ = false;
  bool grabbed_ = false;
  // Keys swallowed by the host (the Enter of Alt+Enter, the S of Ctrl+Alt+S): their release
  // is swallowed too.
  int swallowed_scancode_ = -1;
  std::vector<ScanEvent> held_;      // PC keys down, in the order pressed
  std::deque<WindowEvent> pending_;  // events made by housekeeping, given out first
};

}  // namespace host
