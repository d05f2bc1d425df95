// Formatting and drawing of the debug lines.
#include "memory/debug_line.h"

#include <cstdio>

#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "pc/machine.h"
#include "startup/bios_screen.h"

namespace kesto {
namespace {

constexpr uint8_t kWhiteOnBlack = 0x0F;
constexpr uint32_t kPage0Cursor = 0x450;  // BIOS data area 40:50h: column, row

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
      row.append(8 - row.size() % 8, ' ');
    } else {
      row.push_back(c);
    }
  }
  row.resize(columns, ' ');
  return row;
}

std::string DebugMemoryRow(const MemoryFigures& f, uint16_t columns) {
  std::string row = "HAN:" + RightAligned(f.handle_count, 4) +
                    "  X+E:" + RightAligned(f.swap_free_bytes / 1024, 5) + "K";
  if (columns > 40) row.append(columns - 40u, ' ');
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
  f.far_largest_paragraphs = handles.arena().FarLargest();
  return f;
}

void ShowDebugLines(pc::Machine& machine, HandleManager& handles, NearHeap& heap,
                    std::string_view statement) {
  BiosScreen screen(machine);
  const uint16_t columns = screen.Columns();
  const uint16_t rows = screen.Rows();
  if (columns == 0 || rows < 2) return;
  // the cursor of page 0, as the BIOS keeps it
  const uint16_t cursor = machine.memory().Read16(kPage0Cursor);
  const auto row = static_cast<uint8_t>(rows - 2);
  screen.WriteAt(row, 0, DebugStatementRow(statement, columns), kWhiteOnBlack);
  screen.WriteAt(static_cast<uint8_t>(row + 1), 0,
                 DebugMemoryRow(CurrentMemoryFigures(handles, heap), columns), kWhiteOnBlack);
  screen.SetCursor(static_cast<uint8_t>(cursor >> 8), static_cast<uint8_t>(cursor));
}

}  // namespace kesto
