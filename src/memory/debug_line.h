// The two lines `set debug` shows at the bottom of the screen before each statement: the
// statement text, and the memory figures (handle count, free XMS + EMS, free near bytes, the
// largest far block). The text module draws them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

class HandleManager;
class NearHeap;

struct MemoryFigures {
  uint16_t handle_count = 0;
  uint32_t swap_free_bytes = 0;  // the XMS and EMS stores' free figures together
  uint16_t near_free_bytes = 0;
  uint16_t far_largest_paragraphs = 0;
};

// The statement up to its line end or `columns` characters, tabs expanded to the next
// multiple of 8, padded with blanks to `columns`.
std::string DebugStatementRow(std::string_view statement, uint16_t columns);
// "HAN:nnnn  X+E:nnnnnK" blanks " NEAR:nnnnn FAR:nnnK", exactly `columns` long.
std::string DebugMemoryRow(const MemoryFigures& figures, uint16_t columns);
MemoryFigures CurrentMemoryFigures(HandleManager& handles, NearHeap& heap);

}  // namespace kesto
