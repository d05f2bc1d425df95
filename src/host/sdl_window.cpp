// SDL2 window: texture upload, aspect-correct placement, and input translation.
#include "host/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/picture_scaler.h"

namespace host {
namespace {

// Runs an SDL2 window that shows frames and turns host input into events for the PC. Open settles
// on one of two drawing paths, an accelerated renderer or the window's own surface, and from then
// on a null renderer_ means the surface path. Present stores each frame in shown_ and draws it.
// Redraw repaints from that copy after exposure, resizing or a full screen switch, and Translate
// uses its size to map mouse positions back to display pixels. NextEvent feeds SDL events through
// Translate, which may also queue events in pending_, and those are handed out before SDL is asked
// again.
struct ScanRow {
  SDL_Scancode sdl;
  uint8_t scan;
  // Tells apart keys that share a code: Return and keypad Enter are both 0x1C, and only this flag
  // differs.
  bool extended;
};

// US PC keyboard, scan code set 1.
constexpr ScanRow kScanTable[] = {
    {SDL_SCANCODE_A, 0x1E, false},
    {SDL_SCANCODE_B, 0x30, false},
    {SDL_SCANCODE_C, 0x2E, false},
    {SDL_SCANCODE_D, 0x20, false},
    {SDL_SCANCODE_E, 0x12, false},
    {SDL_SCANCODE_F, 0x21, false},
    {SDL_SCANCODE_G, 0x22, false},
    {SDL_SCANCODE_H, 0x23, false},
    {SDL_SCANCODE_I, 0x17, false},
    {SDL_SCANCODE_J, 0x24, false},
    {SDL_SCANCODE_K, 0x25, false},
    {SDL_SCANCODE_L, 0x26, false},
    {SDL_SCANCODE_M, 0x32, false},
    {SDL_SCANCODE_N, 0x31, false},
    {SDL_SCANCODE_O, 0x18, false},
    {SDL_SCANCODE_P, 0x19, false},
    {SDL_SCANCODE_Q, 0x10, false},
    {SDL_SCANCODE_R, 0x13, false},
    {SDL_SCANCODE_S, 0x1F, false},
    {SDL_SCANCODE_T, 0x14, false},
    {SDL_SCANCODE_U, 0x16, false},
    {SDL_SCANCODE_V, 0x2F, false},
    {SDL_SCANCODE_W, 0x11, false},
    {SDL_SCANCODE_X, 0x2D, false},
    {SDL_SCANCODE_Y, 0x15, false},
    {SDL_SCANCODE_Z, 0x2C, false},
    {SDL_SCANCODE_1, 0x02, false},
    {SDL_SCANCODE_2, 0x03, false},
    {SDL_SCANCODE_3, 0x04, false},
    {SDL_SCANCODE_4, 0x05, false},
    {SDL_SCANCODE_5, 0x06, false},
    {SDL_SCANCODE_6, 0x07, false},
    {SDL_SCANCODE_7, 0x08, false},
    {SDL_SCANCODE_8, 0x09, false},
    {SDL_SCANCODE_9, 0x0A, false},
    {SDL_SCANCODE_0, 0x0B, false},
    {SDL_SCANCODE_RETURN, 0x1C, false},
    {SDL_SCANCODE_ESCAPE, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, 0x0E, false},
    {SDL_SCANCODE_TAB, 0x0F, false},
    {SDL_SCANCODE_SPACE, 0x39, false},
    {SDL_SCANCODE_MINUS, 0x0C, false},
    {SDL_SCANCODE_EQUALS, 0x0D, false},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, false},
    {SDL_SCANCODE_BACKSLASH, 0x2B, false},
    {SDL_SCANCODE_NONUSHASH, 0x2B, false},
    {SDL_SCANCODE_SEMICOLON, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, 0x28, false},
    {SDL_SCANCODE_GRAVE, 0x29, false},
    {SDL_SCANCODE_COMMA, 0x33, false},
    {SDL_SCANCODE_PERIOD, 0x34, false},
    {SDL_SCANCODE_SLASH, 0x35, false},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, false},
    {SDL_SCANCODE_F1, 0x3B, false},
    {SDL_SCANCODE_F2, 0x3C, false},
    {SDL_SCANCODE_F3, 0x3D, false},
    {SDL_SCANCODE_F4, 0x3E, false},
    {SDL_SCANCODE_F5, 0x3F, false},
    {SDL_SCANCODE_F6, 0x40, false},
    {SDL_SCANCODE_F7, 0x41, false},
    {SDL_SCANCODE_F8, 0x42, false},
    {SDL_SCANCODE_F9, 0x43, false},
    {SDL_SCANCODE_F10, 0x44, false},
    {SDL_SCANCODE_F11, 0x57, false},
    {SDL_SCANCODE_F12, 0x58, false},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, false},
    {SDL_SCANCODE_INSERT, 0x52, true},
    {SDL_SCANCODE_HOME, 0x47, true},
    {SDL_SCANCODE_PAGEUP, 0x49, true},
    {SDL_SCANCODE_DELETE, 0x53, true},
    {SDL_SCANCODE_END, 0x4F, true},
    {SDL_SCANCODE_PAGEDOWN, 0x51, true},
    {SDL_SCANCODE_RIGHT, 0x4D, true},
    {SDL_SCANCODE_LEFT, 0x4B, true},
    {SDL_SCANCODE_DOWN, 0x50, true},
    {SDL_SCANCODE_UP, 0x48, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, false},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, true},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, 0x4A, false},
    {SDL_SCANCODE_KP_PLUS, 0x4E, false},
    {SDL_SCANCODE_KP_ENTER, 0x1C, true},
    {SDL_SCANCODE_KP_1, 0x4F, false},
    {SDL_SCANCODE_KP_2, 0x50, false},
    {SDL_SCANCODE_KP_3, 0x51, false},
    {SDL_SCANCODE_KP_4, 0x4B, false},
    {SDL_SCANCODE_KP_5, 0x4C, false},
    {SDL_SCANCODE_KP_6, 0x4D, false},
    {SDL_SCANCODE_KP_7, 0x47, false},
    {SDL_SCANCODE_KP_8, 0x48, false},
    {SDL_SCANCODE_KP_9, 0x49, false},
    {SDL_SCANCODE_KP_0, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, 0x53, false},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, false},
    {SDL_SCANCODE_LCTRL, 0x1D, false},
    {SDL_SCANCODE_LSHIFT, 0x2A, false},
    {SDL_SCANCODE_LALT, 0x38, false},
    {SDL_SCANCODE_RCTRL, 0x1D, true},
    {SDL_SCANCODE_RSHIFT, 0x36, false},
    {SDL_SCANCODE_RALT, 0x38, true},
};

WindowEvent Event(WindowEvent::Kind kind) {
  WindowEvent e;
  e.kind = kind;
  return e;
}

}  // namespace

// Searches the table in order and returns the first match, marked as a press; Translate sets the
// release flag afterwards. Two SDL keys may give the same code, as BACKSLASH and NONUSHASH both do
// with 0x2B.
std::optional<ScanEvent> PcScanCode(int sdl_scancode) {
  for (const ScanRow& row : kScanTable) {
    if (row.sdl == sdl_scancode) return ScanEvent{row.scan, row.extended, false};
  }
  return std::nullopt;
}

// Goes from the dependent object to its owner: texture, renderer, window. A failed Open leaves
// window_ null and has already given the video subsystem back, so it is not released a second time
// here.
SdlWindow::~SdlWindow() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) {
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last one out shuts SDL down (its D-Bus connection included).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }
}

namespace {

// A renderer that draws on the CPU gains nothing over our own scaling, and presents whole
// windows where we update only what changed.
bool DrawsInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  // A renderer that cannot be queried counts as software, which sends Open to the surface path.
  if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  // The flag alone decides for other backends. An OpenGL one can run on a CPU rasterizer without
  // setting the flag, so its driver name is looked at below; the six-letter prefix also takes in
  // the OpenGL ES backends.
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  // Looked up at run time, so the host needs no link to a GL library. glGetString answers for the
  // current context, here that of the renderer just created.
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  const char* name = reinterpret_cast<const char*>(get_string(0x1F01));  // GL_RENDERER
  if (!name) return false;
  return std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
         std::strstr(name, "Software Rasterizer") || std::strstr(name, "swrast");
}

}  // namespace

void SdlWindow::ToggleGrab() {
  // grabbed_ flips only once SDL has accepted the change, so it keeps matching the real mouse
  // mode.
  if (SDL_SetRelativeMouseMode(grabbed_ ? SDL_FALSE : SDL_TRUE) != 0) return;
  grabbed_ = !grabbed_;
}

void SdlWindow::SetPointerHidden(bool hidden) {
  SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE);
}

bool SdlWindow::Open(const Setup& setup, std::string& error) {
  // Keeps SDL from turning SIGINT and SIGTERM into quit events. It has to come before the init
  // call, which is where SDL would install its handlers.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  scale_ = setup.scale;
  square_pixels_ = setup.square_pixels;
  // Shared by both attempts, so that the fallback window gets the same title, size and flags. The
  // 720 by 540 size only lasts until the first frame, when Present picks the real one.
  auto create = [&] {
    return SDL_CreateWindow(setup.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            720, 540, SDL_WINDOW_RESIZABLE);
  };
  window_ = create();
  if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (renderer_ && DrawsInSoftware(renderer_)) {
    // Draw into the window's own surface instead, on a fresh window without a GL context.
    SDL_DestroyRenderer(renderer_);
    // Must be null from here on, since OutputSize, Present and Redraw choose their path by this
    // pointer.
    renderer_ = nullptr;
    SDL_DestroyWindow(window_);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window system's own buffer
    window_ = create();
  }
  // Having no renderer is not a failure as long as the window can supply a surface to draw on.
  if (!window_ || (!renderer_ && !SDL_GetWindowSurface(window_))) {
    // The message is taken before the cleanup calls, which could replace SDL's last error.
    error = std::string("cannot open a window: ") + SDL_GetError();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  if (setup.fullscreen) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  Redraw();
  return true;
}

// Size of the drawing area in pixels, which can differ from the window size that mouse events are
// measured in; Translate converts between the two. Both values stay 0 when there is no surface.
void SdlWindow::OutputSize(int& w, int& h) {
  w = h = 0;
  if (renderer_) {
    SDL_GetRendererOutputSize(renderer_, &w, &h);
  } else if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
    w = surface->w;
    h = surface->h;
  }
}

void SdlWindow::Present(const pc::video::Frame& frame) {
  // Frames that arrive without an open window, or with no pixels, are dropped, and the last
  // picture stays.
  if (!window_ || frame.width <= 0 || frame.height <= 0) return;
  // Has to be worked out before shown_ is overwritten further down.
  bool same_size = frame.width == shown_.width && frame.height == shown_.height;
  aspect_ = frame.pixel_aspect > 0 && !square_pixels_ ? frame.pixel_aspect : 1.0;
  if (!sized_) {
    // The first picture decides the window's size: the largest whole multiple of the
    // aspect-corrected picture that fits most of the desktop (or the scale asked for).
    sized_ = true;
    // Only the height is stretched: a 320x200 frame with a pixel aspect of 1.2 counts as 320x240.
    double pw = frame.width, ph = frame.height * aspect_;
    int s = scale_;
    if (s == 0) {
      SDL_DisplayMode desktop;
      // Starts at 1, so a picture too large for the desktop, or a failed query, still gets a
      // usable size. For 320x240 on a 1920x1080 desktop the limits are 1632 and 918: a scale of 3
      // gives 960x720 and fits, while 4 would need a height of 960, so s ends at 3.
      s = 1;
      if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        while (pw * (s + 1) <= desktop.w * 0.85 && ph * (s + 1) <= desktop.h * 0.85) ++s;
      }
    }
    SDL_SetWindowSize(window_, int(std::lround(pw * s)), int(std::lround(ph * s)));
    // Resizing leaves nothing valid on the window surface to update in part, so this frame must
    // take the full redraw.
    same_size = false;
  }
  if (renderer_) {
    // A texture's size is fixed when it is created, so a new frame size needs a new texture;
    // otherwise the old one is refilled.
    if (frame.width != texture_w_ || frame.height != texture_h_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                   frame.width, frame.height);
      texture_w_ = frame.width;
      texture_h_ = frame.height;
    }
    if (texture_) SDL_UpdateTexture(texture_, nullptr, frame.rgba.data(), frame.width * 4);
    shown_ = frame;
    Redraw();
    return;
  }
  // Software: rescale only what changed since the last picture.
  Rect changed = same_size ? ChangedRegion(frame, shown_) : Rect{0, 0, frame.width, frame.height};
  // With a different size the two pictures cannot be compared row by row, so the whole frame is
  // copied and drawn.
  if (!same_size) {
    shown_ = frame;
    Redraw();
    return;
  }
  // Only the changed rows differ from what is shown.
  shown_.pixel_aspect = frame.pixel_aspect;
  // Whole rows are copied even when the changed area is narrower, as the rest of each row is equal
  // anyway. This must come before ScaleRegion, which reads from shown_.
  for (int y = changed.y; y < changed.y + changed.h; ++y) {
    // Offset in pixels, not bytes: row 10 of a 640 pixel wide frame starts at 6400.
    size_t at = size_t(y) * size_t(frame.width);
    std::copy(frame.rgba.begin() + ptrdiff_t(at), frame.rgba.begin() + ptrdiff_t(at + frame.width),
              shown_.rgba.begin() + ptrdiff_t(at));
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  // An unchanged frame costs no drawing at all. Without a surface that can be written directly,
  // the partial update is left for Redraw.
  if (changed.empty() || !surface || !SurfaceIsRgb32(surface)) {
    if (!changed.empty()) Redraw();
    return;
  }
  Rect place = PlacePicture(shown_.width, shown_.height, aspect_, surface->w, surface->h);
  SDL_LockSurface(surface);
  // The pitch is in bytes and the target is addressed as 32-bit pixels, hence the division by 4.
  // The returned rectangle is the window area written, and only that is pushed to the screen.
  Rect done = ScaleRegion(shown_, changed, place, static_cast<uint32_t*>(surface->pixels),
                          surface->pitch / 4, RgbOrder(surface));
  SDL_UnlockSurface(surface);
  SDL_Rect r{done.x, done.y, done.w, done.h};
  if (!done.empty()) SDL_UpdateWindowSurfaceRects(window_, &r, 1);
}

// The scaler writes whole uint32_t pixels, so only these four layouts of 8 bits per color may
// reach it.
bool SdlWindow::SurfaceIsRgb32(SDL_Surface* surface) {
  Uint32 f = surface->format->format;
  return f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888 ||
         f == SDL_PIXELFORMAT_BGR888 || f == SDL_PIXELFORMAT_ABGR8888;
}

// True when red sits above blue in the pixel value, false for the reverse. The answer only makes
// sense for a surface that passed SurfaceIsRgb32.
bool SdlWindow::RgbOrder(SDL_Surface* surface) {
  Uint32 f = surface->format->format;
  return f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888;
}

void SdlWindow::Redraw() {
  if (!window_) return;
  int out_w = 0, out_h = 0;
  OutputSize(out_w, out_h);
  Rect place = PlacePicture(shown_.width, shown_.height, aspect_, out_w, out_h);
  if (renderer_) {
    // The whole target is cleared each time, because its contents are undefined after a present
    // and the picture may not cover the bars around it.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_ && !place.empty()) {
      SDL_Rect dest{place.x, place.y, place.w, place.h};
      // Nearest pixels when every display pixel covers whole window pixels, smooth otherwise.
      bool whole = place.w % shown_.width == 0 && place.h % shown_.height == 0;
      // A 320x200 picture placed at 960x600 divides evenly and stays sharp; at 960x720 the height
      // leaves a remainder of 120, so it is smoothed.
      SDL_SetTextureScaleMode(texture_, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
      SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    }
    SDL_RenderPresent(renderer_);
    return;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  if (!place.empty() && SurfaceIsRgb32(surface)) {
    SDL_LockSurface(surface);
    ScaleRegion(shown_, Rect{0, 0, shown_.width, shown_.height}, place,
                static_cast<uint32_t*>(surface->pixels), surface->pitch / 4, RgbOrder(surface));
    SDL_UnlockSurface(surface);
  }
  SDL_UpdateWindowSurface(window_);
}

void SdlWindow::ToggleFullscreen() {
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  Redraw();
}

// Gives back at most one event for the caller. An empty result means the event was handled here or
// is of no interest, and NextEvent goes on to the next.
std::optional<WindowEvent> SdlWindow::Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      return Event(WindowEvent::Kind::kQuit);
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) return Event(WindowEvent::Kind::kQuit);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Keys held when the focus went elsewhere are released, or the PC would see them
        // (Alt after Alt+Tab) held down for good.
        for (ScanEvent key : held_) {
          // Changes the loop's copy, not the entry in held_.
          key.release = true;
          WindowEvent out = Event(WindowEvent::Kind::kKey);
          out.key = key;
          pending_.push_back(out);
        }
        held_.clear();
        // Nothing is returned directly; NextEvent finds the queued releases at the top of its next
        // pass.
        return std::nullopt;
      }
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        Redraw();
      return std::nullopt;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = e.type == SDL_KEYDOWN;
      int code = e.key.keysym.scancode;
      SDL_Keymod mod = SDL_Keymod(e.key.keysym.mod);
      // Checked first and by scancode alone, because the modifiers may be up already: if Alt is
      // let go before Enter, the Enter release must still be kept from the PC.
      if (!down && code == swallowed_scancode_) {
        swallowed_scancode_ = -1;
        return std::nullopt;
      }
      if (down && (mod & KMOD_ALT) && code == SDL_SCANCODE_RETURN) {
        swallowed_scancode_ = code;
        // Holding the keys down produces repeats, which are swallowed but must not toggle again.
        if (!e.key.repeat) ToggleFullscreen();
        return std::nullopt;
      }
      if (down && code == SDL_SCANCODE_M && (mod & KMOD_CTRL) && (mod & KMOD_ALT)) {
        swallowed_scancode_ = code;
        if (!e.key.repeat) ToggleGrab();
        return std::nullopt;
      }
      bool shot = code == SDL_SCANCODE_PRINTSCREEN ||
                  (code == SDL_SCANCODE_S && (mod & KMOD_CTRL) && (mod & KMOD_ALT));
      if (down && shot) {
        swallowed_scancode_ = code;
        if (e.key.repeat) return std::nullopt;
        return Event(WindowEvent::Kind::kScreenshot);
      }
      std::optional<ScanEvent> scan = PcScanCode(code);
      if (!scan) return std::nullopt;
      // Entries in held_ are stored as presses, so the lookup uses the scan code before its
      // release flag is set below.
      auto held = std::find(held_.begin(), held_.end(), *scan);
      // A repeat is not entered twice, yet it is still passed on to the PC as another press.
      if (down && held == held_.end()) held_.push_back(*scan);
      if (!down && held != held_.end()) held_.erase(held);
      scan->release = !down;
      WindowEvent out = Event(WindowEvent::Kind::kKey);
      out.key = *scan;
      return out;
    }
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Window position to display pixels, through the picture's placement.
      int out_w = 0, out_h = 0, win_w = 0, win_h = 0;
      OutputSize(out_w, out_h);
      SDL_GetWindowSize(window_, &win_w, &win_h);
      Rect place = PlacePicture(shown_.width, shown_.height, aspect_, out_w, out_h);
      // Also protects the divisions below from a zero width or height.
      if (place.empty() || win_w <= 0 || win_h <= 0) return std::nullopt;
      if (grabbed_ && e.type == SDL_MOUSEMOTION) {
        // grabbed: how far the mouse moved, in display pixels at the picture's scale
        WindowEvent out = Event(WindowEvent::Kind::kMouseMotion);
        // Movement needs no offset for the picture's position. With the picture 960 pixels wide
        // showing 320 display pixels, and output and window equally wide, a move of 30 gives 10.
        // Fractions are kept for the receiver.
        out.dx = e.motion.xrel * double(out_w) / win_w * shown_.width / place.w;
        out.dy = e.motion.yrel * double(out_h) / win_h * shown_.height / place.h;
        return out;
      }
      int wx = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
      int wy = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
      // Example: window and output 1920 wide, picture at x 240 and 1440 wide, frame 320 wide. A
      // pointer at 960 gives 720 here and display pixel 160 below.
      double ox = wx * double(out_w) / win_w - place.x;
      double oy = wy * double(out_h) / win_h - place.y;
      WindowEvent out = Event(e.type == SDL_MOUSEMOTION ? WindowEvent::Kind::kMouseMove
                                                        : WindowEvent::Kind::kMouseButton);
      // A pointer over the bars beside the picture is reported at the nearest edge pixel.
      out.x = std::clamp(int(ox * shown_.width / place.w), 0, shown_.width - 1);
      out.y = std::clamp(int(oy * shown_.height / place.h), 0, shown_.height - 1);
      if (e.type != SDL_MOUSEMOTION) {
        out.relative = grabbed_;
        out.pressed = e.type == SDL_MOUSEBUTTONDOWN;
        // Anything other than left and right is reported as 3, extra buttons included.
        out.button = e.button.button == SDL_BUTTON_LEFT    ? 1
                     : e.button.button == SDL_BUTTON_RIGHT ? 2
                                                           : 3;
      }
      return out;
    }
    default:
      return std::nullopt;
  }
}

std::optional<WindowEvent> SdlWindow::NextEvent(int timeout_ms) {
  SDL_Event e;
  for (;;) {
    // Tested on every pass, so releases queued by Translate during this call go out before newer
    // SDL events.
    if (!pending_.empty()) {
      WindowEvent out = pending_.front();
      pending_.pop_front();
      return out;
    }
    // The wait applies to the first SDL event only. If that one was mere housekeeping, the call
    // may return empty before the timeout has run out.
    bool got = timeout_ms > 0 ? SDL_WaitEventTimeout(&e, timeout_ms) != 0 : SDL_PollEvent(&e) != 0;
    if (!got) return std::nullopt;
    if (std::optional<WindowEvent> out = Translate(e)) return out;
    // Housekeeping only: look at what else is queued, without waiting again.
    timeout_ms = 0;
  }
}

}  // namespace host
