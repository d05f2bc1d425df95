// Drawing a text: the control sequences, the line rules shared by both renderers (line
// feeds, wrap, breaking at the window's edge, clipping, centring, right alignment) and the
// pixel renderer's glyphs with their shadows.
#include <algorithm>
#include <functional>
#include <vector>

#include "expr/settings.h"
#include "text/text_module.h"
#include "video/video.h"

namespace kesto {
namespace {

constexpr uint8_t kCtrlZ = 26;
constexpr uint8_t kStepLeft = 0xFF;  // moves the pen one pixel to the left

// The shadow direction (dx, dy) of each style, x to the right and y upwards.
constexpr int kStyleDx[9] = {0, 0, -1, -1, -1, 0, 1, 1, 1};
constexpr int kStyleDy[9] = {0, -1, -1, 0, 1, 1, 1, 0, -1};

struct Item {
  enum Kind : uint8_t { kChar, kForeground, kBackground, kLineEnd } kind = kChar;
  uint8_t code = 0;
  uint32_t colour = 0;
};

// The text as characters, colour changes and line ends: Ctrl-Z ends it, carriage returns are
// dropped, and with wrap on a line feed inside a paragraph reads as a blank.
std::vector<Item> ReadItems(std::string_view text, bool wrap) {
  std::vector<Item> items;
  bool line_has_text = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c == kCtrlZ) break;
    if (c == '\r') continue;
    if (c == '\n') {
      const bool flows =
          wrap && line_has_text && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) >= ' ';
      if (!flows) {
        items.push_back({Item::kLineEnd, 0, 0});
        line_has_text = false;
      } else if (items.empty() || items.back().kind != Item::kChar || items.back().code != ' ') {
        items.push_back({Item::kChar, ' ', 0});
      }
      continue;
    }
    if (c == '\\') {
      // a backslash, decimal digits and "." (foreground) or "!" (background)
      size_t j = i + 1;
      uint32_t number = 0;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
        number = std::min<uint32_t>(number * 10 + static_cast<uint32_t>(text[j] - '0'), 0xFFFFFF);
        ++j;
      }
      if (j > i + 1 && j < text.size() && (text[j] == '.' || text[j] == '!')) {
        items.push_back({text[j] == '.' ? Item::kForeground : Item::kBackground, 0, number});
        i = j;
        continue;
      }
    }
    items.push_back({Item::kChar, c, 0});
    line_has_text = true;
  }
  return items;
}

// What the line rules need of a renderer, in its units (pixels, or columns in text modes).
struct Pen {
  int left = 0, right = 0;  // the window's edges, inclusive
  int line_step = 1;        // how far a new line goes down
  bool cells = false;
  std::function<int(uint8_t)> advance;  // how far a character moves the pen
  std::function<int(uint8_t)> extent;   // how far its ink reaches, for the edge
  std::function<void(uint8_t, int, int)> draw;
};

bool IsBreak(uint8_t c, bool cells) {
  return c == ' ' || c == ',' || c == '-' || (cells && c == ';');
}

}  // namespace

void TextModule::PutGlyph(const FontCopy& font, int32_t x, int32_t y, uint8_t code,
                          uint32_t colour) {
  if (!font.Covers(code)) return;
  const FontData& f = font.font;
  const int start = font.Start(code), end = font.End(code);
  if (settings_.monospace != 0) x += (f.max_width - (end - start)) / 2;
  const int row_bytes = RowBytes(f.width);
  const uint8_t* glyph = font.Glyph(code);
  if (RowSpans()) {
    // a row of the glyph at a time; clear bits leave the screen as it is
    for (int r = 0; r < f.height; ++r) {
      row_colours_.assign(static_cast<size_t>(std::max(0, end - start)), -1);
      bool any = false;
      for (int column = start; column < end; ++column) {
        if (glyph[r * row_bytes + column / 8] & (0x80 >> (column % 8))) {
          row_colours_[static_cast<size_t>(column - start)] = colour;
          any = true;
        }
      }
      if (any) PutRow(x, y + f.height - 1 - r, row_colours_);
    }
    return;
  }
  for (int column = start; column < end; ++column) {
    const int px = x + column - start;
    if (px < -0x8000 || px > 0x7FFF) continue;
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (column % 8));
    for (int r = 0; r < f.height; ++r) {
      if ((glyph[r * row_bytes + column / 8] & bit) == 0) continue;
      const int py = y + f.height - 1 - r;
      if (py < -0x8000 || py > 0x7FFF) continue;
      surface_.PlotPixelColour(static_cast<int16_t>(px), static_cast<int16_t>(py), colour);
    }
  }
}

void TextModule::DrawText(std::string_view text, const CharacterWait& wait) {
  // text leaves the current point of the drawing commands where it was
  const int16_t point_x = surface_.point_x, point_y = surface_.point_y;
  DrawLines(text, wait);
  surface_.SetCurrentPoint(point_x, point_y);
}

void TextModule::DrawLines(std::string_view text, const CharacterWait& wait) {
  const std::vector<Item> items = ReadItems(text, settings_.wrap != 0);
  Pen pen;
  FontCopy font;
  const bool cells = UsesCells();
  pen.cells = cells;
  if (cells) {
    ComputeCellWindow();
    const bool text_mode = surface_.text_mode();
    const int w = text_mode ? 1 : cell_.width;
    pen.left = window_.left * w;
    pen.right = (window_.right + 1) * w - 1;
    pen.line_step = text_mode ? 1 : cell_.height;
    pen.advance = [w](uint8_t) { return w; };
    pen.extent = pen.advance;
    pen.draw = [this](uint8_t c, int x, int y) { PutCell(x, y, c); };
  } else {
    // a name that names no font draws nothing
    if (!fonts_.Copy(CurrentRecord(), font)) return;
    const bool mono = settings_.monospace != 0;
    pen.left = surface_.clip.min_x;
    pen.right = surface_.clip.max_x;
    pen.line_step = font.font.height + font.line_gap;
    pen.extent = [&font, mono](uint8_t c) -> int {
      if (c == kStepLeft) return 0;
      if (mono) return font.font.max_width;
      if (c == ' ') return font.space_width;
      return font.End(c) - font.Start(c);
    };
    pen.advance = [&pen, &font](uint8_t c) -> int {
      if (c == kStepLeft) return -1;
      return pen.extent(c) + font.char_gap;
    };
    pen.draw = [this, &font](uint8_t c, int x, int y) {
      if (c == kStepLeft) return;
      if (style != 0 && style <= 8) {
        PutGlyph(font, x + shadow_x * kStyleDx[style], y + shadow_y * kStyleDy[style], c,
                 surface_.colours.text_background);
      }
      PutGlyph(font, x, y, c, surface_.colours.text);
    };
  }
  int x = position.x, y = position.y;
  const bool clip = settings_.cliptext != 0;
  bool continued = false;
  size_t i = 0;
  const size_t n = items.size();
  auto is_char = [&](size_t k, uint8_t c) {
    return items[k].kind == Item::kChar && items[k].code == c;
  };
  while (i < n) {
    if (continued) {
      while (i < n && is_char(i, ' ')) ++i;
    }
    size_t end = i;
    while (end < n && items[end].kind != Item::kLineEnd) ++end;
    // measure: break after the last break point that fits, or cut at the edge
    size_t stop = end, next = end;
    bool broke = false;
    if (!clip) {
      int pen_x = x, fitted = 0;
      size_t last_break = n, k = i;
      for (; k < end; ++k) {
        if (items[k].kind != Item::kChar) continue;
        const uint8_t c = items[k].code;
        if (pen_x + pen.extent(c) > pen.right + 1) break;
        pen_x += pen.advance(c);
        ++fitted;
        if (IsBreak(c, pen.cells)) last_break = k;
      }
      if (k < end) {
        broke = true;
        if (last_break != n) {
          next = last_break + 1;
          stop = items[last_break].code == ' ' ? last_break : next;
        } else if (fitted == 0) {
          // nothing fits: a line that began inside the window goes on below; at the left edge
          // the first character is drawn all the same
          stop = next = x > pen.left ? i : k + 1;
        } else {
          stop = next = k;
        }
      }
    }
    int line_width = 0;
    for (size_t k = i; k < stop; ++k) {
      if (items[k].kind == Item::kChar) line_width += pen.advance(items[k].code);
    }
    const int room = pen.right + 1 - x;
    if (settings_.center != 0) {
      x += (room - line_width) / 2;
    } else if (settings_.right != 0) {
      x += room - line_width;
    }
    for (size_t k = i; k < stop; ++k) {
      const Item& item = items[k];
      if (item.kind == Item::kForeground) {
        surface_.colours.text = item.colour;
      } else if (item.kind == Item::kBackground) {
        surface_.colours.text_background = item.colour;
      } else if (item.kind == Item::kChar) {
        pen.draw(item.code, x, y);
        x += pen.advance(item.code);
        if (wait && !wait()) {
          position = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
          return;
        }
      }
    }
    if (broke) {
      i = next;
      continued = true;
    } else if (end < n) {
      i = end + 1;
      continued = false;
    } else {
      i = end;
      break;
    }
    x = pen.left;
    y -= pen.line_step;
  }
  position = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

}  // namespace kesto
