// Exact palettes for images with few colours, median cut for the others.
#include "quantise.h"

#include <algorithm>
#include <map>

namespace kltool {
namespace {

uint32_t Key(const Rgb& c) {
  return (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
}

struct Box {
  std::vector<Rgb> colours;  // distinct colours, each with its pixel count in `counts`
  std::vector<uint32_t> counts;
  int widest = 0;  // component with the widest range
  int range = 0;
};

void Measure(Box& box) {
  box.range = -1;
  for (int k = 0; k < 3; ++k) {
    int lo = 255, hi = 0;
    for (const Rgb& c : box.colours) lo = std::min<int>(lo, c[k]), hi = std::max<int>(hi, c[k]);
    if (hi - lo > box.range) box.range = hi - lo, box.widest = k;
  }
}

std::vector<Rgb> MedianCut(const std::map<uint32_t, uint32_t>& histogram, size_t max_colours) {
  std::vector<Box> boxes(1);
  for (const auto& [key, count] : histogram) {
    boxes[0].colours.push_back({static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
                                static_cast<uint8_t>(key)});
    boxes[0].counts.push_back(count);
  }
  Measure(boxes[0]);
  while (boxes.size() < max_colours) {
    // the box with the widest range that can still be split
    size_t pick = boxes.size();
    for (size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i].colours.size() > 1 &&
          (pick == boxes.size() || boxes[i].range > boxes[pick].range))
        pick = i;
    if (pick == boxes.size()) break;
    Box& box = boxes[pick];
    const int k = box.widest;
    std::vector<size_t> order(box.colours.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return box.colours[a][k] != box.colours[b][k] ? box.colours[a][k] < box.colours[b][k]
                                                    : Key(box.colours[a]) < Key(box.colours[b]);
    });
    // split where half of the box's pixels lie below (each side keeps at least one colour)
    uint64_t total = 0, below = 0;
    for (uint32_t c : box.counts) total += c;
    size_t cut = 1;
    for (size_t i = 0; i + 1 < order.size(); ++i) {
      below += box.counts[order[i]];
      cut = i + 1;
      if (below * 2 >= total) break;
    }
    Box low, high;
    for (size_t i = 0; i < order.size(); ++i) {
      Box& to = i < cut ? low : high;
      to.colours.push_back(box.colours[order[i]]);
      to.counts.push_back(box.counts[order[i]]);
    }
    Measure(low);
    Measure(high);
    box = std::move(low);
    boxes.push_back(std::move(high));
  }
  std::vector<Rgb> palette;
  for (const Box& box : boxes) {
    uint64_t sum[3] = {0, 0, 0}, n = 0;
    for (size_t i = 0; i < box.colours.size(); ++i) {
      for (int k = 0; k < 3; ++k) sum[k] += uint64_t{box.colours[i][k]} * box.counts[i];
      n += box.counts[i];
    }
    palette.push_back({static_cast<uint8_t>((sum[0] + n / 2) / n),
                       static_cast<uint8_t>((sum[1] + n / 2) / n),
                       static_cast<uint8_t>((sum[2] + n / 2) / n)});
  }
  return palette;
}

uint8_t Nearest(const std::vector<Rgb>& palette, const Rgb& c) {
  size_t best = 0;
  int best_distance = 1 << 30;
  for (size_t i = 0; i < palette.size(); ++i) {
    int d = 0;
    for (int k = 0; k < 3; ++k) d += (int{palette[i][k]} - c[k]) * (int{palette[i][k]} - c[k]);
    if (d < best_distance) best_distance = d, best = i;
  }
  return static_cast<uint8_t>(best);
}

}  // namespace

Quantised Quantise(const std::vector<uint8_t>& rgb, size_t max_colours) {
  Quantised q;
  const size_t pixels = rgb.size() / 3;
  std::map<uint32_t, uint32_t> histogram;
  std::map<uint32_t, uint8_t> exact;  // colour -> index while the colours fit
  bool overflow = false;
  for (size_t i = 0; i < pixels; ++i) {
    const Rgb c = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    ++histogram[Key(c)];
    if (overflow) continue;
    const auto [at, added] = exact.emplace(Key(c), 0);
    if (!added) continue;
    if (q.palette.size() == max_colours) {
      overflow = true;
      continue;
    }
    at->second = static_cast<uint8_t>(q.palette.size());
    q.palette.push_back(c);
  }
  q.indexes.resize(pixels);
  if (histogram.size() <= max_colours) {
    for (size_t i = 0; i < pixels; ++i)
      q.indexes[i] = exact.at(Key({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}));
    return q;
  }
  q.palette = MedianCut(histogram, max_colours);
  std::map<uint32_t, uint8_t> mapped;
  for (size_t i = 0; i < pixels; ++i) {
    const Rgb c = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    auto [at, added] = mapped.emplace(Key(c), 0);
    if (added) at->second = Nearest(q.palette, c);
    q.indexes[i] = at->second;
  }
  return q;
}

}  // namespace kltool
