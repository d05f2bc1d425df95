// Formatting of the debug lines.
#include "memory/debug_line.h"

#include <cstdio>

#include "memory/handle_manager.h"
#include "memory/near_heap.h"

namespace kesto {
namespace {

std::string RightAligned(uint32_t value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%*u", width, static_cast<unsigned>(value));
  return text;
}

}  // namespace

std::string DebugStatementRow(std::string_view statement, uint16_t columns) {
  std::string row;
  for (char c : statement) {
    if (c == '\r' || c == '\n' || c == '\0' || row.size() >= columns) break;
    if (c == '\t') {
      // With 10 characters in the row this adds 6 blanks to reach 16; at 16 it adds 8.
      row.append(8 - row.size() % 8, ' ');
    } else {
      row.push_back(c);
    }
  }
  // Also cuts off a tab that ran past `columns`.
  row.resize(columns, ' ');
  return row;
}

std::string DebugMemoryRow(const MemoryFigures& f, uint16_t columns) {
  std::string row = "HAN:" + RightAligned(f.handle_count, 4) +
                    "  X+E:" + RightAligned(f.swap_free_bytes / 1024, 5) + "K";
  // The fixed parts take 20 characters on each side, so 80 columns put 40 blanks between them; the
  // test keeps the unsigned subtraction from wrapping.
  if (columns > 40) row.append(columns - 40u, ' ');
  // 64 paragraphs of 16 bytes make 1 KB, rounded down: 1000 show as 15K.
  row += " NEAR:" + RightAligned(f.near_free_bytes, 5) +
         " FAR:" + RightAligned(f.far_largest_paragraphs / 64u, 3) + "K";
  row.resize(columns, ' ');
  return row;
}

MemoryFigures CurrentMemoryFigures(HandleManager& handles, NearHeap& heap) {
  MemoryFigures f;
  f.handle_count = handles.handle_count();
  f.swap_free_bytes =
      handles.store(StoreId::kXms).FreeFigure() + handles.store(StoreId::kEms).FreeFigure();
  f.near_free_bytes = heap.NearFreeBytes();
  // Merges neighbouring free blocks while measuring, so taking the figures can rewrite the block
  // chain.
  f.far_largest_paragraphs = handles.arena().FarLargest();
  return f;
}

}  // namespace kesto
