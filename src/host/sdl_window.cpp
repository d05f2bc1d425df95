// SDL2 window: texture upload, aspect-correct placement, and input translation.
#include "host/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace host {
namespace {

struct ScanRow {
  SDL_Scancode sdl;
  uint8_t scan;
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

std::optional<ScanEvent> PcScanCode(int sdl_scancode) {
  for (const ScanRow& row : kScanTable) {
    if (row.sdl == sdl_scancode) return ScanEvent{row.scan, row.extended, false};
  }
  return std::nullopt;
}

SdlWindow::~SdlWindow() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (window_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlWindow::Open(const std::string& title, int scale, std::string& error) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  scale_ = scale;
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 720,
                             540, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (window_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!window_ || !renderer_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
  return true;
}

void SdlWindow::Present(const pc::video::Frame& frame) {
  if (!renderer_ || frame.width <= 0 || frame.height <= 0) return;
  if (frame.width != texture_w_ || frame.height != texture_h_) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                 frame.width, frame.height);
    texture_w_ = frame.width;
    texture_h_ = frame.height;
  }
  if (!texture_) return;
  frame_w_ = frame.width;
  frame_h_ = frame.height;
  aspect_ = frame.pixel_aspect > 0 ? frame.pixel_aspect : 1.0;
  SDL_UpdateTexture(texture_, nullptr, frame.rgba.data(), frame.width * 4);
  if (!sized_) {
    // The first picture decides the window's size: the largest whole multiple of the
    // aspect-corrected picture that fits most of the desktop (or the scale asked for).
    sized_ = true;
    double pw = frame_w_, ph = frame_h_ * aspect_;
    int s = scale_;
    if (s == 0) {
      SDL_DisplayMode desktop;
      s = 1;
      if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        while (pw * (s + 1) <= desktop.w * 0.85 && ph * (s + 1) <= desktop.h * 0.85) ++s;
      }
    }
    SDL_SetWindowSize(window_, int(std::lround(pw * s)), int(std::lround(ph * s)));
  }
  Redraw();
}

void SdlWindow::Redraw() {
  if (!renderer_) return;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (texture_ && frame_w_ > 0) {
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    double pw = frame_w_, ph = frame_h_ * aspect_;
    double fit = std::min(out_w / pw, out_h / ph);
    double s = fit >= 1.0 ? std::floor(fit) : fit;  // whole steps when the picture fits
    int w = int(std::lround(pw * s)), h = int(std::lround(ph * s));
    SDL_Rect dest{(out_w - w) / 2, (out_h - h) / 2, w, h};
    // Nearest pixels when every display pixel covers whole window pixels, smooth otherwise.
    bool whole = w % frame_w_ == 0 && h % frame_h_ == 0;
    SDL_SetTextureScaleMode(texture_, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
  }
  SDL_RenderPresent(renderer_);
}

void SdlWindow::ToggleFullscreen() {
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  Redraw();
}

std::optional<WindowEvent> SdlWindow::Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      return Event(WindowEvent::Kind::kQuit);
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) return Event(WindowEvent::Kind::kQuit);
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        Redraw();
      return std::nullopt;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = e.type == SDL_KEYDOWN;
      int code = e.key.keysym.scancode;
      SDL_Keymod mod = SDL_Keymod(e.key.keysym.mod);
      if (!down && code == swallowed_scancode_) {
        swallowed_scancode_ = -1;
        return std::nullopt;
      }
      if (down && (mod & KMOD_ALT) && code == SDL_SCANCODE_RETURN) {
        swallowed_scancode_ = code;
        if (!e.key.repeat) ToggleFullscreen();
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
      SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
      SDL_GetWindowSize(window_, &win_w, &win_h);
      if (frame_w_ <= 0 || win_w <= 0 || win_h <= 0) return std::nullopt;
      double pw = frame_w_, ph = frame_h_ * aspect_;
      double fit = std::min(out_w / pw, out_h / ph);
      double s = fit >= 1.0 ? std::floor(fit) : fit;
      double w = pw * s, h = ph * s;
      int wx = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
      int wy = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
      double ox = wx * double(out_w) / win_w - (out_w - w) / 2;
      double oy = wy * double(out_h) / win_h - (out_h - h) / 2;
      WindowEvent out = Event(e.type == SDL_MOUSEMOTION ? WindowEvent::Kind::kMouseMove
                                                        : WindowEvent::Kind::kMouseButton);
      out.x = std::clamp(int(ox / w * frame_w_), 0, frame_w_ - 1);
      out.y = std::clamp(int(oy / h * frame_h_), 0, frame_h_ - 1);
      if (e.type != SDL_MOUSEMOTION) {
        out.pressed = e.type == SDL_MOUSEBUTTONDOWN;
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
    bool got = timeout_ms > 0 ? SDL_WaitEventTimeout(&e, timeout_ms) != 0 : SDL_PollEvent(&e) != 0;
    if (!got) return std::nullopt;
    if (std::optional<WindowEvent> out = Translate(e)) return out;
    // Housekeeping only: look at what else is queued, without waiting again.
    timeout_ms = 0;
  }
}

}  // namespace host
