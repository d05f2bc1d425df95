// Cursor, pages, scrolling and character output of the video BIOS.
#include <algorithm>

#include "pc/bios/bios_data_area.h"
#include "pc/bios/int10.h"
#include "pc/machine.h"
#include "pc/video/vga.h"

namespace pc::bios {

// The page size comes from the data area in bytes, and the page number wraps at 8.
uint32_t VideoBios::PageOffset(uint8_t page) const {
  return uint32_t(page & 7) * Bda16(bda::kVideoPageSize);
}

// The VGA keeps characters in plane 0 and attributes in plane 1 at the even offset; the
// other cards see the bytes through the window as the processor does.
uint8_t VideoBios::CellByte(uint32_t offset) const {
  // Bit 0 of the offset selects the plane and is then cleared: offset A1h is the attribute in
  // plane 1 at A0h.
  if (vga_) return vga_->PlaneByte(int(offset & 1), offset & ~1u);
  return machine_.memory().Read8(uint32_t(mode_.segment()) * 16 + (offset & 0xFFFF));
}

void VideoBios::SetCellByte(uint32_t offset, uint8_t value) {
  if (vga_) {
    vga_->SetPlaneByte(int(offset & 1), offset & ~1u, value);
    return;
  }
  machine_.memory().Write8(uint32_t(mode_.segment()) * 16 + (offset & 0xFFFF), value);
}

uint16_t VideoBios::CrtcPort() const {
  return vga_ ? vga_->crtc_port() : Bda16(bda::kCrtcPort);
}

// The CRTC takes the register index at the base port and the value at the next one, so the index
// must go first. Without a VGA object the writes go through the machine's port space.
void VideoBios::CrtcWrite(uint8_t index, uint8_t value) {
  uint16_t port = CrtcPort();
  if (vga_) {
    vga_->Out(port, index);
    vga_->Out(uint16_t(port + 1), value);
    return;
  }
  machine_.ports().Out8(port, index);
  machine_.ports().Out8(uint16_t(port + 1), value);
}

// The data area receives the shape in every mode, start line in the high byte, but with a VGA the
// hardware is programmed in text modes alone.
void VideoBios::SetCursorShape(uint8_t start, uint8_t end) {
  SetBda16(bda::kCursorShape, uint16_t((start << 8) | end));
  if (!vga_) {
    // The 6845's cursor registers take the lines as given.
    CrtcWrite(0x0A, start);
    CrtcWrite(0x0B, end);
    return;
  }
  if (mode_.text()) ProgramCursorShape();
}

// Each page has its own two-byte cursor, row high and column low. The hardware cursor moves only
// when the page is the active one in the data area.
void VideoBios::SetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  page &= 7;
  SetBda16(uint16_t(bda::kCursorPositions + 2 * page), uint16_t((row << 8) | column));
  if (page == Bda8(bda::kActivePage)) ProgramCursorPosition();
}

void VideoBios::ProgramCursorPosition() {
  if (!mode_.text()) return;
  uint8_t page = Bda8(bda::kActivePage);
  uint16_t pos = Bda16(uint16_t(bda::kCursorPositions + 2 * page));
  // The CRTC counts cells, so the page start in bytes is halved. With 80 columns and a page at
  // 1000h, row 2, column 5 gives 800h + 165 = 8A5h.
  uint32_t location = Bda16(bda::kVideoPageStart) / 2 + (pos >> 8) * mode_.columns() + (pos & 0xFF);
  CrtcWrite(0x0E, uint8_t(location >> 8));
  CrtcWrite(0x0F, uint8_t(location));
}

// A page that would not fit in the display memory is refused with nothing changed: with 8000h
// bytes per page and 64 KB, pages 0 and 1 are accepted and page 2 is not.
void VideoBios::SelectPage(uint8_t page) {
  uint32_t size = Bda16(bda::kVideoPageSize);
  if (page > 7 || size == 0 || (page + 1) * size > (vga_ ? 0x10000u : CrtPageMemory()) ||
      mode_.kind == ModeKind::kCga4 || mode_.kind == ModeKind::kCga2)
    return;
  // The active page and its start must be stored before ProgramCursorPosition is called, as it
  // reads both back.
  SetBda8(bda::kActivePage, page);
  SetBda16(bda::kVideoPageStart, uint16_t(page * size));
  // The start address counts cells in text modes and bytes in graphics modes.
  uint32_t start = mode_.text() ? page * size / 2 : page * size;
  CrtcWrite(0x0C, uint8_t(start >> 8));
  CrtcWrite(0x0D, uint8_t(start));
  ProgramCursorPosition();
}

// A text cell of a page: the character in plane 0 and the attribute in plane 1.
void VideoBios::PutCell(uint8_t page, int column, int row, uint8_t ch, uint8_t attr,
                        bool with_attr) {
  // No range check is made here, so callers keep row and column inside the page.
  uint32_t off = PageOffset(page) + (uint32_t(row) * mode_.columns() + uint32_t(column)) * 2;
  SetCellByte(off, ch);
  if (with_attr) SetCellByte(off + 1, attr);
}

// CH, CL and DH, DL are the inclusive corners. The lower right one is limited to the screen, and
// an area that is empty after that is ignored.
void VideoBios::Scroll(Regs& r, bool up) {
  int cols = int(mode_.columns()), rows = int(mode_.rows());
  int top = r.ch(), left = r.cl(), bottom = std::min<int>(r.dh(), rows - 1),
      right = std::min<int>(r.dl(), cols - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  // A count of 0, or one above the height, blanks the whole area.
  int lines = r.al() == 0 || r.al() > height ? height : r.al();
  if (!mode_.text()) {
    ScrollGraphics(top, left, bottom, right, lines, up, r.bh());
    return;
  }
  uint8_t page = Bda8(bda::kActivePage);
  uint32_t base = PageOffset(page);
  auto cell = [&](int row, int col) {
    return base + (uint32_t(row) * uint32_t(cols) + uint32_t(col)) * 2;
  };
  // Rows are copied in the direction of the scroll so that no source row is overwritten before it
  // is read. Scrolling rows 0-24 up by one fills rows 0-23 from 1-24 and blanks row 24 with
  // attribute BH.
  for (int i = 0; i < height; ++i) {
    int row = up ? top + i : bottom - i;
    int from = up ? row + lines : row - lines;
    bool blank = up ? from > bottom : from < top;
    for (int col = left; col <= right; ++col) {
      uint8_t ch = 0x20, at = r.bh();
      if (!blank) {
        ch = CellByte(cell(from, col));
        at = CellByte(cell(from, col) + 1);
      }
      SetCellByte(cell(row, col), ch);
      SetCellByte(cell(row, col) + 1, at);
    }
  }
}

void VideoBios::ReadCharacter(Regs& r) {
  uint8_t page = r.bh() & 7;
  uint16_t pos = Bda16(uint16_t(bda::kCursorPositions + 2 * page));
  int row = pos >> 8, col = pos & 0xFF;
  if (mode_.text()) {
    uint32_t off = PageOffset(page) + (uint32_t(row) * mode_.columns() + uint32_t(col)) * 2;
    r.set_al(CellByte(off));
    r.set_ah(CellByte(off + 1));
  } else {
    // Graphics memory holds no character codes, so the shape is looked up in the font and no
    // attribute is returned.
    r.set_al(MatchGlyph(col, row, page));
    r.set_ah(0);
  }
}

// Repeats the character CX times from the page's cursor, working on local copies of row and
// column, so the stored cursor does not move.
void VideoBios::WriteCharacters(Regs& r, bool with_attribute) {
  uint8_t page = r.bh() & 7;
  uint16_t pos = Bda16(uint16_t(bda::kCursorPositions + 2 * page));
  int row = pos >> 8, col = pos & 0xFF;
  int cols = int(mode_.columns()), rows = int(mode_.rows());
  for (int n = 0; n < r.cx(); ++n) {
    if (mode_.text()) {
      // Running past the last row ends the output; this service does not scroll.
      if (row >= rows) break;
      PutCell(page, col, row, r.al(), r.bl(), with_attribute);
      if (++col >= cols) col = 0, ++row;  // text output runs on into the next rows
    } else {
      if (col >= cols) break;  // graphics output stops at the end of the row
      DrawGlyph(col++, row, page, r.al(), r.bl());
    }
  }
}

// Scrolls a page up by one line; in text modes the new line takes the attribute of the
// bottom line's cell in column `column`.
void VideoBios::ScrollPageUp(uint8_t page, int column) {
  int cols = int(mode_.columns()), rows = int(mode_.rows());
  Regs s;
  // Stands for a scroll call with AL=1, one line.
  s.set_ax(0x0601);
  uint8_t attr = 0;
  if (mode_.text())
    attr = CellByte(PageOffset(page) +
                    (uint32_t(rows - 1) * uint32_t(cols) + uint32_t(column)) * 2 + 1);
  s.set_bh(attr);
  s.set_dh(uint8_t(rows - 1));
  s.set_dl(uint8_t(cols - 1));
  uint8_t active = Bda8(bda::kActivePage);
  // Scroll works on the active page named in the data area, so the requested page is put there for
  // the call. The CRTC start address is not touched, and the displayed page stays the same.
  SetBda8(bda::kActivePage, page);
  Scroll(s, true);
  SetBda8(bda::kActivePage, active);
}

// Writes at the active page's cursor and moves it. The colour is used in graphics modes; in text
// modes the cell keeps its attribute.
void VideoBios::Teletype(uint8_t ch, uint8_t colour) {
  uint8_t page = Bda8(bda::kActivePage);
  uint16_t pos = Bda16(uint16_t(bda::kCursorPositions + 2 * page));
  int row = pos >> 8, col = pos & 0xFF;
  int cols = int(mode_.columns()), rows = int(mode_.rows());
  switch (ch) {
    case 0x07:
      return;  // bell
    case 0x08:
      // Backspace moves the cursor without erasing and stops at column 0.
      if (col > 0) --col;
      break;
    case 0x0A:
      ++row;
      break;
    case 0x0D:
      col = 0;
      break;
    default:
      if (mode_.text())
        PutCell(page, col, row, ch, 0, false);
      else
        DrawGlyph(col, row, page, ch, colour);
      if (++col >= cols) col = 0, ++row;
      break;
  }
  // Reached by a line feed or by wrapping on the last row. A line feed keeps its column, so the
  // new line's attribute comes from the cell in that column; after a wrap it comes from column 0.
  if (row >= rows) {
    ScrollPageUp(page, col);
    row = rows - 1;
  }
  SetCursorPosition(page, uint8_t(row), uint8_t(col));
}

// Bit 0 of AL leaves the cursor after the text, and bit 1 says that an attribute byte follows each
// character. CX counts characters, so with bit 1 set CX=3 consumes six bytes.
void VideoBios::WriteString(Regs& r) {
  uint8_t page = r.bh() & 7, flags = r.al();
  uint16_t saved = Bda16(uint16_t(bda::kCursorPositions + 2 * page));
  SetCursorPosition(page, r.dh(), r.dl());
  uint8_t active = Bda8(bda::kActivePage);
  // Teletype writes to the active page, so the target page takes its place until the string is
  // done.
  SetBda8(bda::kActivePage, page);
  FarPtr text{r.es, r.bp()};
  for (uint16_t i = 0; i < r.cx(); ++i) {
    uint8_t ch = machine_.memory().Read8(text);
    text.off = uint16_t(text.off + 1);
    uint8_t attr = r.bl();
    // The attribute byte is consumed for control characters too, or the rest of the string would
    // be read out of step.
    if (flags & 0x02) {
      attr = machine_.memory().Read8(text);
      text.off = uint16_t(text.off + 1);
    }
    if (ch == 0x07 || ch == 0x08 || ch == 0x0A || ch == 0x0D || !mode_.text()) {
      Teletype(ch, attr);
      continue;
    }
    // Read afresh for each character, because Teletype may have moved the cursor in between.
    uint16_t pos = Bda16(uint16_t(bda::kCursorPositions + 2 * page));
    int row = pos >> 8, col = pos & 0xFF;
    PutCell(page, col, row, ch, attr, true);
    if (++col >= int(mode_.columns())) {
      col = 0;
      if (++row >= int(mode_.rows())) {
        ScrollPageUp(page, 0);
        row = int(mode_.rows()) - 1;
      }
    }
    SetCursorPosition(page, uint8_t(row), uint8_t(col));
  }
  SetBda8(bda::kActivePage, active);
  // With bit 0 clear, the position saved before the first cursor move is put back.
  if (!(flags & 0x01)) SetCursorPosition(page, uint8_t(saved >> 8), uint8_t(saved));
}

}  // namespace pc::bios
