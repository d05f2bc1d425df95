// Patterns 1 to 19: the rectangle revealed column by column (1 to 8) or row by row (9 to 19),
// from one side, from both, from the middle, interlaced or in halves. An edge line, where the
// pattern has one, is drawn before each step but the last on the first part not yet revealed.
#include <algorithm>

#include "effects/effect_context.h"
#include "effects/patterns.h"

namespace kesto {
namespace {

void Wipes(int32_t effect, EffectContext& c) {
  const int32_t x1 = c.rect.x1, y1 = c.rect.y1, x2 = c.rect.x2, y2 = c.rect.y2;
  const int32_t W = c.W(), k = (W + 1) / 2;
  switch (effect) {
    case 1:  // left to right
      c.Begin(W + 1);
      for (int32_t x = x1; x <= x2; ++x) {
        if (x != x2) c.EdgeAtFirstPixel(x + 1);
        c.Column(x, y1, y2);
        c.Step();
      }
      return;
    case 2:  // right to left
      c.Begin(W + 1);
      for (int32_t x = x2; x >= x1; --x) {
        if (x != x1) c.EdgeAtLastPixel(x - 1);
        c.Column(x, y1, y2);
        c.Step();
      }
      return;
    case 3:  // closing in from left and right
      c.Begin(k + 1);
      for (int32_t i = 0; i <= k; ++i) {
        if (i != k) {
          c.EdgeAtFirstPixel(x1 + i + 1);
          c.EdgeAtLastPixel(x2 - i - 1);
        }
        c.Column(x1 + i, y1, y2);
        c.Column(x2 - i, y1, y2);
        c.Step();
      }
      return;
    case 4:  // opening from the middle
      c.Begin(k + 1);
      for (int32_t n = k; n >= 0; --n) {
        if (n != 0) {
          c.EdgeAtLastPixel(x1 + n - 1);
          c.EdgeAtFirstPixel(x2 - n + 1);
        }
        c.Column(x1 + n, y1, y2);
        c.Column(x2 - n, y1, y2);
        c.Step();
      }
      return;
    default:
      return;
  }
}

void Blinds(int32_t effect, EffectContext& c) {
  const int32_t x1 = c.rect.x1, y1 = c.rect.y1, x2 = c.rect.x2, y2 = c.rect.y2;
  const int32_t W = c.W(), H = c.H();
  switch (effect) {
    case 5:  // even rows from the left, odd rows from the right
      c.Begin(W + 1);
      for (int32_t i = 0; i <= W; ++i) {
        c.AlternateColumn(x1 + i, y1, y2);
        c.AlternateColumn(x2 - i, y1 + 1, y2);
        c.Step();
      }
      return;
    case 6:  // even rows left to right, then odd rows right to left
      c.Begin(2 * (W + 1));
      for (int32_t x = x1; x <= x2; ++x) {
        c.AlternateColumn(x, y1, y2);
        c.Step();
      }
      for (int32_t x = x2; x >= x1; --x) {
        c.AlternateColumn(x, y1 + 1, y2);
        c.Step();
      }
      return;
    case 7: {  // the lower part left to right, then the upper part right to left
      const int32_t m = y1 + (H + 1) / 2;
      c.Begin(2 * (W + 1));
      for (int32_t x = x1; x <= x2; ++x) {
        c.Column(x, y1, m);
        c.Step();
      }
      for (int32_t x = x2; x >= x1; --x) {
        c.Column(x, m + 1, y2);
        c.Step();
      }
      return;
    }
    case 8: {  // both halves left to right at once
      // An odd column count leaves the last column out of both halves: it comes with the
      // last step.
      const int32_t k = (W + 1) / 2;
      const bool odd = (W + 1) % 2 != 0;
      c.Begin(k + 1);
      if (k == 0) {
        c.Column(x2, y1, y2);
        c.Step();
      }
      for (int32_t i = 0; i < k; ++i) {
        c.Column(x1 + i, y1, y2);
        c.Column(x1 + k + i, y1, y2);
        if (odd && i == k - 1) c.Column(x2, y1, y2);
        c.Step();
      }
      return;
    }
    default:
      return;
  }
}

void RowWipes(int32_t effect, EffectContext& c) {
  const int32_t x1 = c.rect.x1, y1 = c.rect.y1, x2 = c.rect.x2, y2 = c.rect.y2;
  const int32_t H = c.H(), k = H / 2;
  switch (effect) {
    case 9:  // top to bottom
      c.Begin(H + 1);
      for (int32_t y = y2; y >= y1; --y) {
        if (y != y1) c.EdgeRow(y - 1);
        c.Row(x1, y, x2);
        c.Step();
      }
      return;
    case 10:  // bottom to top
      c.Begin(H + 1);
      for (int32_t y = y1; y <= y2; ++y) {
        if (y != y2) c.EdgeRow(y + 1);
        c.Row(x1, y, x2);
        c.Step();
      }
      return;
    case 11:  // closing in from top and bottom
      c.Begin(k + 1);
      for (int32_t i = 0; i <= k; ++i) {
        if (i != k) {
          c.EdgeRow(y1 + i + 1);
          c.EdgeRow(y2 - i - 1);
        }
        c.Row(x1, y1 + i, x2);
        c.Row(x1, y2 - i, x2);
        c.Step();
      }
      return;
    case 12:  // opening from the middle
      c.Begin(k + 1);
      for (int32_t n = k; n >= 0; --n) {
        if (n != 0) {
          c.EdgeRow(y1 + n - 1);
          c.EdgeRow(y2 - n + 1);
        }
        c.Row(x1, y1 + n, x2);
        c.Row(x1, y2 - n, x2);
        c.Step();
      }
      return;
    default:
      return;
  }
}

void RowBlinds(int32_t effect, EffectContext& c) {
  const int32_t x1 = c.rect.x1, y1 = c.rect.y1, x2 = c.rect.x2, y2 = c.rect.y2;
  const int32_t W = c.W(), H = c.H();
  const int32_t rows = H + 1, k = rows / 2, a = (W + 1) / 2;
  const bool odd = rows % 2 != 0;
  switch (effect) {
    case 13:  // interlaced rows from the top and from the bottom
      // A rectangle one row high still takes one step (its step time is not a division by 0).
      c.Begin(static_cast<uint32_t>(std::max(k, 1)));
      for (int32_t i = 0; i < rows; i += 2) {
        const int32_t d = y1 + i + (odd ? 1 : 0);
        if (d <= y2) c.Row(x1, d, x2);
        c.Row(x1, y2 - i, x2);
        c.Step();
      }
      return;
    case 14:  // both halves from their top downwards at once
      // As for 8, an odd row count leaves the bottom row to the last step; one row high is
      // one step.
      c.Begin(static_cast<uint32_t>(std::max(k, 1)));
      if (k == 0) {
        c.Row(x1, y1, x2);
        c.Step();
      }
      for (int32_t i = 0; i < k; ++i) {
        c.Row(x1, y2 - i, x2);
        c.Row(x1, y2 - k - i, x2);
        if (odd && i == k - 1) c.Row(x1, y1, x2);
        c.Step();
      }
      return;
    case 15:  // left half top to bottom, then right half bottom to top
      c.Begin(2 * rows);
      for (int32_t y = y2; y >= y1; --y) {
        c.Row(x1, y, x1 + a - 1);
        c.Step();
      }
      for (int32_t y = y1; y <= y2; ++y) {
        c.Row(x1 + a, y, x2);
        c.Step();
      }
      return;
    case 16: {  // the halves in a circle: left down, right up, left up, right down
      c.Begin(W + H + 2);
      auto left = [&](int32_t y) {
        c.Row(x1, y, x1 + a - 1);
        c.Step();
      };
      auto right = [&](int32_t y) {
        c.Row(x1 + a, y, x2);
        c.Step();
      };
      for (int32_t j = 0; j <= k; ++j) left(y2 - j);
      for (int32_t n = k - 1; n >= 0; --n) right(y1 + n);
      for (int32_t j = 0; j <= k - 1; ++j) left(y1 + j);
      for (int32_t n = k; n >= 0; --n) right(y2 - n);
      return;
    }
    case 17:  // even columns top to bottom, then odd columns bottom to top
      c.Begin(2 * rows);
      for (int32_t y = y2; y >= y1; --y) {
        c.AlternateRow(x1, y, x2);
        c.Step();
      }
      for (int32_t y = y1; y <= y2; ++y) {
        c.AlternateRow(x1 + 1, y, x2);
        c.Step();
      }
      return;
    case 18: {  // a checkerboard in four interlaced passes
      c.Begin(W + H + 2);
      auto pass = [&](int32_t y, int32_t dy, int32_t column) {
        for (; y >= y1 && y <= y2; y += dy) {
          c.AlternateRow(x1 + column, y, x2);
          c.Step();
        }
      };
      pass(y2, -2, 0);
      pass(y1 + 1, 2, 1);
      pass(y2 - 1, -2, 0);
      pass(y1, 2, 1);
      return;
    }
    case 19:  // rising from the bottom edge, the newest row stretched over the area above
      c.Begin(rows);
      for (int32_t i = 0; i <= H; ++i) {
        for (int32_t y = y2; y >= y1 + i; --y) c.StretchRow(y1 + i, y);
        c.Step();
      }
      return;
    default:
      return;
  }
}

}  // namespace

void RunStripPattern(int32_t effect, EffectContext& c) {
  if (effect <= 4) {
    Wipes(effect, c);
  } else if (effect <= 8) {
    Blinds(effect, c);
  } else if (effect <= 12) {
    RowWipes(effect, c);
  } else {
    RowBlinds(effect, c);
  }
}

bool RunPattern(int32_t effect, EffectContext& c) {
  if (effect < kFirstPattern || effect > kLastPattern) return false;
  if (effect == 20) {
    RunDissolve(c);
  } else if (effect > 20) {
    RunSweepPattern(effect, c);
  } else {
    RunStripPattern(effect, c);
  }
  return true;
}

}  // namespace kesto
