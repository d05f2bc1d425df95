// The keyword search: a halving probe that starts above the middle of the table, moves up when
// the probed entry sorts below the word and down otherwise, and gives up after two probes in
// a row made with a step of 1.
#include "expr/find_keyword.h"

namespace kesto {

uint16_t FindKeyword(std::string_view word, std::span<const std::string_view> table) {
  const int count = static_cast<int>(table.size());
  if (count < 2) return 0;
  const int last = count - 1;
  int step = (count + 1) / 2;
  int index = 1 + step;
  int unit_probes = 0;
  for (;;) {
    if (index > last) index = last;
    if (index < 1) index = 1;
    const int order = table[index].compare(word);
    if (order == 0) return static_cast<uint16_t>(index);
    if (step == 1 && ++unit_probes == 2) return 0;
    step = (step + 1) / 2;
    index += order < 0 ? step : -step;
  }
}

}  // namespace kesto
