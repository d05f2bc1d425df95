// The adapter probes, in the order that keeps each from mistaking another card for its own.
#include "video/display_detection.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "pc/machine.h"
#include "video/bank_switch.h"
#include "video/video_hardware.h"

namespace kesto {
namespace {

// Identifies the display adapter, and on an analog card with the enhanced flag the super-VGA
// chipset, from ROM bytes, BIOS answers and registers written and read back. DetectAdapters fills
// adapter_ in a fixed order, since later probes read flags that earlier ones set. ProbePs2Bios can
// go on to DetectSvga, which fills svga_: ProbeVbe first, then the chipset probes until one
// returns true. Probes that need proof of working banks use BankTest. Both detections raise a done
// flag before testing, so their probes run once.
constexpr uint16_t kBdaEquipment = 0x10;
constexpr uint16_t kBdaEgaInfo = 0x87;
constexpr uint16_t kBdaEgaSwitches = 0x88;
constexpr uint16_t kBdaSavePointer = 0xA8;

struct VbeSize {
  uint16_t mode, width, height, bits;
};
// Modes that differ just in 15 or 16 colour bits, such as 0x110 and 0x111, both carry 16, because
// a 15-bit pixel also takes two bytes and ProbeVbe uses bits to work out memory.
constexpr std::array<VbeSize, 23> kVbeSizes = {{
    {0x100, 640, 400, 8},    {0x101, 640, 480, 8},    {0x102, 800, 600, 4},
    {0x103, 800, 600, 8},    {0x104, 1024, 768, 4},   {0x105, 1024, 768, 8},
    {0x106, 1280, 1024, 4},  {0x107, 1280, 1024, 8},  {0x10D, 320, 200, 16},
    {0x10E, 320, 200, 16},   {0x10F, 320, 200, 24},   {0x110, 640, 480, 16},
    {0x111, 640, 480, 16},   {0x112, 640, 480, 24},   {0x113, 800, 600, 16},
    {0x114, 800, 600, 16},   {0x115, 800, 600, 24},   {0x116, 1024, 768, 16},
    {0x117, 1024, 768, 16},  {0x118, 1024, 768, 24},  {0x119, 1280, 1024, 16},
    {0x11A, 1280, 1024, 16}, {0x11B, 1280, 1024, 24},
}};

// A near block lent to one BIOS call that fills a buffer at ES:DI. Free gives it back; the
// destructor does not, as freeing can meet a fatal condition whose report ends the program
// (and a BIOS call that ends the program leaves it to the near heap's end anyway).
class CallBuffer {
 public:
  CallBuffer(NearHeap& heap, uint16_t bytes) : heap_(heap), block_(heap.ByteBuffer(bytes)) {}
  // The owner calls this after reading the results. ProbePs2Bios and ProbeVbe do their work inside
  // a lambda, so an early return there still arrives at the Free that follows it.
  void Free() {
    heap_.NearFree(block_);
    block_ = 0;
  }
  // A copy would hold the same block_, and freeing both would give one block back twice.
  CallBuffer(const CallBuffer&) = delete;
  CallBuffer& operator=(const CallBuffer&) = delete;
  uint16_t offset() const { return block_; }

 private:
  NearHeap& heap_;
  uint16_t block_;
};

}  // namespace

// --- the adapter classes ------------------------------------------------------------------------

bool DisplayDetection::MemoryTest(uint16_t segment) {
  // The two patterns are complements (0x1234 ^ 0xFFFF = 0xEDCB), so each bit has to hold both a 0
  // and a 1; an address that reads as a fixed value fails at least one. The old word goes back
  // whether or not the test passed.
  const pc::FarPtr at{segment, 0};
  const uint16_t saved = hw_.Peek16(at);
  hw_.Poke16(at, 0x1234);
  const bool first = hw_.Peek16(at) == 0x1234;
  hw_.Poke16(at, 0xEDCB);
  const bool second = hw_.Peek16(at) == 0xEDCB;
  hw_.Poke16(at, saved);
  return first && second;
}

// Looks for a CRT controller by writing 0x5A to register 0x0F, the low cursor byte, and reading it
// back. The read needs no new index write, as the index port still selects 0x0F. The old cursor
// byte is restored before the result is returned.
bool DisplayDetection::CrtcTest(uint16_t crtc_port) {
  const uint8_t saved = hw_.ReadIndexed(crtc_port, 0x0F);
  hw_.WriteIndexed(crtc_port, 0x0F, 0x5A);
  for (int turn = 0; turn < 20; ++turn) hw_.machine().Poll();
  const uint8_t read = hw_.In(static_cast<uint16_t>(crtc_port + 1));
  hw_.WriteIndexed(crtc_port, 0x0F, saved);
  return read == 0x5A;
}

// Compares up to the end of text without its closing zero, so the ROM string may run on. The
// offset wraps at 16 bits and stays in the segment.
bool DisplayDetection::RomTextAt(uint16_t segment, uint16_t offset, const char* text) {
  for (size_t i = 0; text[i] != 0; ++i) {
    if (hw_.Peek8({segment, static_cast<uint16_t>(offset + i)}) != static_cast<uint8_t>(text[i]))
      return false;
  }
  return true;
}

void DisplayDetection::DetectAdapters() {
  if (adapters_done_) {
    RefreshActiveDisplay();
    return;
  }
  adapters_done_ = true;
  // The probes raise flags but never lower them, so they have to start from a cleared record.
  adapter_ = AdapterRecord{};
  AdapterRecord& a = adapter_;
  // 1
  a.has_color = MemoryTest(0xB800) && CrtcTest(kColourCrtc);
  a.has_mono = MemoryTest(0xB000) && CrtcTest(kMonoCrtc);
  // 2
  if (a.has_color && hw_.Peek8({0xFE00, 0}) == 'T') {
    // Needs a T and four digits: T1234 passes, T12x4 does not.
    bool digits = true;
    for (uint16_t i = 1; i <= 4; ++i) {
      const uint8_t c = hw_.Peek8({0xFE00, i});
      digits = digits && c >= '0' && c <= '9';
    }
    a.toshiba = digits;
  }
  // 3
  const uint8_t model = hw_.Peek8({0xF000, 0xFFFE});
  // These flags come from the BIOS model byte alone. A ps2_bios set here stays set even if the
  // call in ProbePs2Bios gets no answer, and either flag keeps ProbeTandy from running.
  if (model == 0xFD) a.pcjr = true;
  if (model == 0xFA) a.ps2_bios = true;
  // 4
  ProbeEga();
  // 5
  if (a.has_mono) ProbeHercules();
  // 6
  ProbePs2Bios();
  // 7
  if (a.has_color && !a.ega_color && !a.ps2_bios && !a.toshiba && !a.pcjr) ProbeTandy();
  // 8
  RefreshActiveDisplay();
}

// Leaves the record alone unless the save pointer's low word is nonzero and the video ROM has its
// signature. Info bit 1 picks monochrome over colour, and bits 5 and 6 both clear mean 64 KB: 0x60
// gives a colour card with more than that.
void DisplayDetection::ProbeEga() {
  if (hw_.Bda16(kBdaSavePointer) == 0 || !RomTextAt(0xC000, 0x1E, "IB")) return;
  const uint8_t info = hw_.Bda8(kBdaEgaInfo);
  if (info & 0x02) {
    adapter_.ega_mono = true;
  } else {
    adapter_.ega_color = true;
    adapter_.no_snow = true;
  }
  if ((info & 0x60) == 0) adapter_.ega_64k = true;
  // The upper half of the byte is not part of the switch setting; 0xF9 counts as 9.
  const uint8_t switches = hw_.Bda8(kBdaEgaSwitches) & 0x0F;
  if (switches == 9 || switches == 3) adapter_.ega_enhanced = true;
}

// On a Hercules bit 7 of the status port changes with the vertical sync, while a plain monochrome
// adapter holds it steady. The loop stops at the first change and gives up after 32000 reads.
void DisplayDetection::ProbeHercules() {
  const uint8_t first = hw_.In(kMonoStatus) & 0x80;
  for (int i = 0; i < 32000; ++i) {
    if ((hw_.In(kMonoStatus) & 0x80) != first) {
      adapter_.hercules = true;
      break;
    }
  }
  // Bits 4 to 6 have to read 101, as in 0xD8 & 0x70 = 0x50. ega_mono is consulted, so ProbeEga has
  // to run before this.
  if (!adapter_.ega_mono && (hw_.In(kMonoStatus) & 0x70) == 0x50) adapter_.incolor = true;
}

// Asks the BIOS for its state block, whose first four bytes are a far pointer to a table of
// supported modes. An AL other than 0x1B means the call is not supported, and the record stays as
// it was.
void DisplayDetection::ProbePs2Bios() {
  CallBuffer buffer(heap_, 64);
  [&] {
    pc::Regs r;
    r.set_ax(0x1B00);
    r.set_bx(0);
    r.es = data_.segment();
    r.set_di(buffer.offset());
    hw_.Int10(r);
    if (r.al() != 0x1B) return;
    adapter_.ps2_bios = true;
    const pc::FarPtr table = hw_.machine().memory().ReadFarPtr(data_.Linear(buffer.offset()));
    // Bit b of table byte n stands for mode 8n + b. So byte 1 bit 6 is mode 0Eh, byte 2 bit 0 is
    // mode 10h, and byte 2 bit 3 is mode 13h (2 * 8 + 3 = 19).
    const uint8_t byte1 = hw_.Peek8(table + 1);
    const uint8_t byte2 = hw_.Peek8(table + 2);
    if (byte1 & 0x40) {
      adapter_.ega_color = true;
      adapter_.no_snow = true;
    }
    if (byte2 & 0x01) adapter_.ega_enhanced = true;
    if (byte2 & 0x08) {
      const pc::Regs d = hw_.Int10(0x1A00);
      // Only an answered call with both display codes at 6 or below keeps analog down; BL = 8
      // raises it, and so does a BIOS that does not answer.
      if (d.al() != 0x1A || d.bl() > 6 || d.bh() > 6) adapter_.analog = true;
    }
    // ega_enhanced may also come from ProbeEga. The 64-byte block is still held here, so
    // ProbeVbe's 512 bytes are taken on top of it.
    if (adapter_.analog && adapter_.ega_enhanced) DetectSvga();
  }();
  buffer.Free();
}

// Searches 32 KB of ROM for the five letters. The last start tried is 0x7FFB, which puts the fifth
// letter at 0x7FFF, the final byte of the range.
void DisplayDetection::ProbeTandy() {
  for (uint32_t offset = 0; offset + 5 <= 0x8000; ++offset) {
    if (hw_.Peek8({0xF800, static_cast<uint16_t>(offset)}) == 'T' &&
        RomTextAt(0xF800, static_cast<uint16_t>(offset + 1), "andy")) {
      adapter_.tandy = true;
      return;
    }
  }
}

// Equipment bits 4 and 5 both set mean monochrome; the other settings count as colour. The
// monochrome mask depends on hercules, so this has to follow ProbeHercules. A mask of 0 selects no
// status bit.
void DisplayDetection::RefreshActiveDisplay() {
  if ((hw_.Bda16(kBdaEquipment) & 0x30) == 0x30) {
    adapter_.mono_active = true;
    adapter_.status_port = kMonoStatus;
    adapter_.retrace_mask = adapter_.hercules ? 0x80 : 0;
  } else {
    adapter_.mono_active = false;
    adapter_.status_port = kColourStatus;
    adapter_.retrace_mask = 0x08;
  }
}

// The equipment word is written even when colour is already active: its two display bits become
// 10, so 0x30 and 0x10 both turn into 0x20. RefreshActiveDisplay then reads colour again.
void DisplayDetection::UseColourEquipment() {
  if (adapter_.mono_active) {
    adapter_.mono_active = false;
    adapter_.status_port = kColourStatus;
    adapter_.retrace_mask = 0x08;
  }
  hw_.SetBda16(kBdaEquipment, static_cast<uint16_t>((hw_.Bda16(kBdaEquipment) & ~0x30) | 0x20));
}

// Does nothing if monochrome is already active. Otherwise both display bits are set, so a later
// RefreshActiveDisplay keeps this choice.
void DisplayDetection::UseMonoEquipment() {
  if (!adapter_.mono_active) {
    adapter_.mono_active = true;
    adapter_.status_port = kMonoStatus;
    adapter_.retrace_mask = adapter_.hercules ? 0x80 : 0;
    hw_.SetBda16(kBdaEquipment, static_cast<uint16_t>(hw_.Bda16(kBdaEquipment) | 0x30));
  }
}

// --- super-VGA ----------------------------------------------------------------------------------

void DisplayDetection::DetectSvga() {
  if (svga_done_) return;
  // Raised even when no_svga_ ends the detection, so SetOptions has to come before the first call;
  // options changed later have no effect here.
  svga_done_ = true;
  svga_ = SvgaRecord{};
  if (no_svga_) return;
  // 1
  ProbeVbe();
  // 2-16: the chipset tests; each found chipset ends them
  if (!vesa_only_) {
    if (!ProbeAti()) {
      // This probe returns nothing and does not end the chain. A chipset found after it replaces
      // its bank routine and may replace its memory size, while the everex flag stays.
      ProbeEverex();
      if (!ProbeCompaq() && !ProbeNcr() && !ProbeTrident() && !ProbeVideo7() && !ProbeGenoa() &&
          !ProbeCirrusOld() && !ProbeParadise() && !ProbeChips() && !ProbeTseng() &&
          !ProbeAhead() && !ProbeCirrus()) {
        ProbeOak();
      }
    }
  }
  // 17
  if (svga_.vbe) svga_.bank_routine = BankRoutine::kVbe;
}

void DisplayDetection::ProbeVbe() {
  CallBuffer buffer(heap_, 512);
  [&] {
    pc::Regs r;
    r.set_ax(0x4F00);
    r.es = data_.segment();
    r.set_di(buffer.offset());
    hw_.Int10(r);
    if (r.ax() != 0x004F) return;
    svga_.vbe = true;
    svga_.bank_routine = BankRoutine::kVbe;
    svga_.window_function = {};
    // Memory is estimated from the largest mode the BIOS reports as usable, in KB, and never falls
    // below 256.
    uint32_t largest = 256;
    for (const VbeSize& size : kVbeSizes) {
      pc::Regs m;
      m.set_ax(0x4F01);
      m.set_cx(size.mode);
      m.es = data_.segment();
      m.set_di(buffer.offset());
      hw_.Int10(m);
      // The call fills the same buffer again for each mode. Bit 0 of its first word says whether
      // the hardware supports the mode.
      if (m.ah() != 0 || (data_.Read16(buffer.offset()) & 1) == 0) continue;
      // For mode 0x101 this is 640 * 8 / 8 * 480 = 307200 bytes, or 300 KB. Part of a kilobyte
      // counts as a whole one.
      const uint32_t bytes = uint32_t{size.width} * size.bits / 8 * size.height;
      largest = std::max(largest, (bytes + 1023) / 1024);
    }
    // Rounds up to a likely card size: 300 becomes 512. From 1024 on it goes to whole megabytes,
    // so the 1280 KB of mode 0x107 becomes 2048.
    uint32_t kb = (largest + 255) / 256 * 256;
    if (kb >= 1024) kb = (kb + 1023) / 1024 * 1024;
    svga_.memory_kb = kb;
  }();
  buffer.Free();
}

bool DisplayDetection::ProbeAti() {
  if (!RomTextAt(0xC000, 0x40, "31")) return false;
  svga_.ati = true;
  svga_.granularity_kb = 64;
  svga_.bank_routine = BankRoutine::kAti;
  // Has to be set before the read lambda runs, which addresses the chip through this port.
  svga_.ati_port = hw_.Peek16({0xC000, 0x10});
  const uint8_t revision = hw_.Peek8({0xC000, 0x43});
  auto read = [&](uint8_t index) {
    // Index and data go out in separate port accesses; an interrupt handler that changed the index
    // in between would make the read return another register.
    hw_.DisableInterrupts();
    const uint8_t v = hw_.ReadIndexed(svga_.ati_port, index);
    hw_.EnableInterrupts();
    return v;
  };
  // The revision is an ASCII digit that decides which register holds the memory bits. If no bit
  // matches, memory_kb keeps ProbeVbe's estimate or the default 256.
  if (revision < '3') {
    if (read(0xBB) & 0x20) svga_.memory_kb = 512;
  } else {
    const uint8_t b0 = read(0xB0);
    if (b0 & 0x10) svga_.memory_kb = 512;
    if (revision >= '4' && (b0 & 0x08)) svga_.memory_kb = 1024;
  }
  return true;
}

void DisplayDetection::ProbeEverex() {
  const pc::Regs r = hw_.Int10(0x7000, 0);
  if (r.al() != 0x70) return;
  svga_.everex = true;
  svga_.granularity_kb = 64;
  svga_.bank_routine = BankRoutine::kEverex;
  if (r.ch() & 0xC0) svga_.memory_kb = 512;
}

bool DisplayDetection::ProbeCompaq() {
  const pc::Regs r = hw_.Int10(0xBF03, 0, 0);
  if (r.ax() != 0xBF03 || (r.cl() & 0x40) == 0) return false;
  svga_.compaq = true;
  svga_.granularity_kb = 4;
  svga_.memory_kb = 512;
  svga_.bank_routine = BankRoutine::kCompaq;
  return true;
}

// Register 0x05 acts as a lock on register 0x10, which has to refuse writes while it holds 0 and
// accept them while it holds 1. On success the lock is left at 1.
bool DisplayDetection::ProbeNcr() {
  if (!hw_.FullyWritable(kSequencerIndex, 0x05, 0xFF)) return false;
  hw_.WriteIndexed(kSequencerIndex, 0x05, 0);
  if (hw_.FullyWritable(kSequencerIndex, 0x10, 0xFF)) return false;
  hw_.WriteIndexed(kSequencerIndex, 0x05, 1);
  if (!hw_.FullyWritable(kSequencerIndex, 0x10, 0xFF)) return false;
  svga_.ncr = true;
  svga_.granularity_kb = 16;
  svga_.memory_kb = 512;
  svga_.bank_routine = BankRoutine::kNcr;
  return true;
}

bool DisplayDetection::ProbeTrident() {
  const uint8_t nibble = hw_.ReadIndexed(kSequencerIndex, 0x0B) & 0x0F;
  if (nibble < 2 || nibble > 6) return false;
  svga_.trident = true;
  svga_.granularity_kb = 64;
  svga_.bank_routine = BankRoutine::kTrident;
  // The low two bits count 256 KB steps: 0 gives 256, 1 gives 512, 3 gives 1024. Nibble 2 does not
  // use this register and is taken as 512 KB.
  if (nibble >= 3) {
    svga_.trident_8900 = true;
    svga_.memory_kb = ((hw_.ReadIndexed(kColourCrtc, 0x1F) & 3) + 1) * 256u;
  } else {
    svga_.memory_kb = 512;
  }
  return true;
}

bool DisplayDetection::ProbeVideo7() {
  const pc::Regs r = hw_.Int10(0x6F00, 0);
  if (r.bx() != 0x5637) return false;
  svga_.video7 = true;
  svga_.granularity_kb = 64;
  svga_.bank_routine = BankRoutine::kVideo7;
  const uint8_t memory = hw_.Int10(0x6F07).ah() & 0x7F;
  // The order matters, as the larger size overwrites the smaller: 2 gives 512 and 4 gives 1024.
  if (memory > 1) svga_.memory_kb = 512;
  if (memory > 3) svga_.memory_kb = 1024;
  return true;
}

// All seven conditions have to hold. The first only reads, so a card that fails it is rejected
// before the write tests.
bool DisplayDetection::ProbeGenoa() {
  if ((hw_.ReadIndexed(kColourCrtc, 0x2E) & 0xFC) != 0) return false;
  if (!hw_.FullyWritable(kColourCrtc, 0x2E, 0x03)) return false;
  if ((hw_.ReadIndexed(kSequencerIndex, 0x07) & 0x88) != 0) return false;
  if ((hw_.ReadIndexed(kSequencerIndex, 0x10) & 0x30) != 0x20) return false;
  if (!hw_.FullyWritable(kGraphicsIndex, 0x0B, 0xFF)) return false;
  if (!hw_.FullyWritable(kSequencerIndex, 0x06, 0x3F)) return false;
  if (!hw_.FullyWritable(kGraphicsIndex, 0x0A, 0xFF)) return false;
  svga_.genoa = true;
  svga_.granularity_kb = 64;
  svga_.memory_kb = 512;
  svga_.bank_routine = BankRoutine::kGenoa;
  return true;
}

bool DisplayDetection::ProbeCirrusOld() {
  const uint8_t saved = hw_.ReadIndexed(kColourCrtc, 0x0C);
  hw_.WriteIndexed(kColourCrtc, 0x0C, 0);
  const uint8_t id = hw_.ReadIndexed(kColourCrtc, 0x1F);
  // Writing the id with its halves swapped has to make register 0x06 read 0, and writing the id
  // itself has to make it read 1; an id of 0xEC is swapped to 0xCE. Register 0x0C is held at 0
  // meanwhile and restored before the verdict.
  hw_.WriteIndexed(kSequencerIndex, 0x06, static_cast<uint8_t>((id << 4) | (id >> 4)));
  const bool locked = hw_.In(kSequencerIndex + 1) == 0;
  hw_.WriteIndexed(kSequencerIndex, 0x06, id);
  const bool unlocked = hw_.In(kSequencerIndex + 1) == 1;
  hw_.WriteIndexed(kColourCrtc, 0x0C, saved);
  if (!locked || !unlocked) return false;
  svga_.cirrus_old = true;
  svga_.bank_routine = BankRoutine::kNone;
  return true;
}

bool DisplayDetection::ProbeParadise() {
  if (hw_.ReadIndexed(kGraphicsIndex, 0x09) != 0) return false;
  hw_.WriteIndexed(kGraphicsIndex, 0x0F, 0x05);
  if (!BankTest(BankRoutine::kParadise)) return false;
  svga_.paradise = true;
  svga_.granularity_kb = 4;
  svga_.bank_routine = BankRoutine::kParadise;
  const uint8_t memory = hw_.ReadIndexed(kGraphicsIndex, 0x0B);
  // Bit 6 counts only along with bit 7: 0xC0 gives 1024, 0x80 gives 512, and 0x40 changes nothing.
  if (memory & 0x80) svga_.memory_kb = (memory & 0x40) ? 1024 : 512;
  return true;
}

bool DisplayDetection::ProbeChips() {
  const pc::Regs r = hw_.Int10(0x5F00, 0);
  if (r.al() != 0x5F) return false;
  svga_.chips = true;
  svga_.granularity_kb = 16;
  svga_.bank_routine = BankRoutine::kChips;
  if (r.bh() >= 1) svga_.memory_kb = 512;
  return true;
}

bool DisplayDetection::ProbeTseng() {
  const uint8_t status = hw_.In(kColourStatus);
  // Goes on only when status bits 3 and 7 differ: 0x08 passes, 0x88 does not.
  if (((status >> 3) & 1) == ((status >> 7) & 1)) return false;
  if (hw_.FullyWritable(kColourCrtc, 0x33, 0xFF)) return false;
  // An ET4000 keeps just the low four bits of this register. If port 0x3CD then fails its
  // full-byte test, control falls through to the ET3000 tests instead of giving up.
  if (hw_.FullyWritable(kColourCrtc, 0x33, 0x0F)) {
    hw_.Out(0x3BF, 0x03);
    hw_.Out(0x3D8, 0xA0);
    if (hw_.PortFullyWritable(0x3CD, 0xFF)) {
      svga_.tseng = true;
      svga_.granularity_kb = 64;
      const pc::Regs dac = hw_.Int10(0x10F1);
      if (dac.ax() == 0x0010) svga_.hicolor_dac = dac.bl();
      const uint8_t memory = hw_.ReadIndexed(kColourCrtc, 0x37);
      // The low two bits count only with bit 3 set: 0x0A gives 512 and 0x0B gives 1024. Other
      // values leave memory_kb alone.
      if (memory & 0x08) {
        if ((memory & 3) == 2) svga_.memory_kb = 512;
        if ((memory & 3) == 3) svga_.memory_kb = 1024;
      }
      svga_.et4000 = true;
      svga_.bank_routine = BankRoutine::kEt4000;
      return true;
    }
  }
  if (!hw_.FullyWritable(kColourCrtc, 0x25, 0x1F) || !hw_.PortFullyWritable(0x3CD, 0x3F))
    return false;
  svga_.tseng = true;
  svga_.granularity_kb = 64;
  svga_.bank_routine = BankRoutine::kEt3000;
  // the ET3000 memory test: with attribute register 36h bit 4 set, a 512 KB card shows its
  // second half interleaved at the odd addresses
  hw_.In(kColourStatus);
  // The status read just before resets the attribute port to expect an index. Bit 5 of 0x36 keeps
  // the display on while register 0x16 is selected.
  hw_.Out(kAttributePort, 0x36);
  const uint8_t saved = hw_.In(kAttributePort + 1);
  // Index and data share one port for writing, so the toggle is reset again to make 0x36 land as
  // the index and the next byte as data.
  hw_.In(kColourStatus);
  hw_.Out(kAttributePort, 0x36);
  hw_.Out(kAttributePort, static_cast<uint8_t>(saved | 0x10));
  static constexpr std::array<uint16_t, 4> kSegments = {0xA000, 0xA000, 0xB000, 0xB800};
  // Bits 2 and 3 tell where video memory is mapped: a register value of 0x0E gives 3, hence
  // 0xB800.
  const uint16_t segment = kSegments[(hw_.ReadIndexed(kGraphicsIndex, 0x06) >> 2) & 3];
  const uint16_t saved1 = hw_.Peek16({segment, 1}), saved3 = hw_.Peek16({segment, 3});
  hw_.Poke16({segment, 1}, 0x9C65);
  hw_.Poke16({segment, 3}, 0x9C65);
  // The word at 2 joins the high byte of the first write (0x9C) and the low byte of the second
  // (0x65), which reads as 0x659C.
  if (hw_.Peek16({segment, 2}) == 0x659C) svga_.memory_kb = 512;
  // the bytes of the screen the test wrote over are put back
  hw_.Poke16({segment, 3}, saved3);
  hw_.Poke16({segment, 1}, saved1);
  // The attribute register is restored after the screen words, so those were written back under
  // the same addressing they were read with.
  hw_.In(kColourStatus);
  hw_.Out(kAttributePort, 0x36);
  hw_.Out(kAttributePort, saved);
  return true;
}

bool DisplayDetection::ProbeAhead() {
  if (hw_.FullyWritable(kGraphicsIndex, 0x0F, 0xFF)) return false;
  // The value read back, not the one written, tells the two versions apart: 0x21 for one, 0x20 for
  // the other.
  hw_.WriteIndexed(kGraphicsIndex, 0x0F, 0x20);
  const uint8_t read = hw_.In(kGraphicsIndex + 1);
  if (read == 0x21) {
    svga_.ahead_b = true;
    svga_.bank_routine = BankRoutine::kAheadB;
  } else if (read == 0x20) {
    svga_.ahead_a = true;
    svga_.bank_routine = BankRoutine::kAheadA;
  } else {
    return false;
  }
  svga_.granularity_kb = 64;
  svga_.memory_kb = 512;
  return true;
}

bool DisplayDetection::ProbeCirrus() {
  // Registers 0x09 and 0x0A have to refuse writes after 0 goes to register 0x06 and accept them
  // after 0x12. BankTest comes last, once they are open.
  hw_.WriteIndexed(kSequencerIndex, 0x06, 0);
  if (hw_.FullyWritable(kSequencerIndex, 0x09, 0xFF) ||
      hw_.FullyWritable(kSequencerIndex, 0x0A, 0xFF))
    return false;
  hw_.WriteIndexed(kSequencerIndex, 0x06, 0x12);
  if (!hw_.FullyWritable(kSequencerIndex, 0x09, 0xFF) ||
      !hw_.FullyWritable(kSequencerIndex, 0x0A, 0xFF))
    return false;
  if (!BankTest(BankRoutine::kCirrus)) return false;
  svga_.cirrus = true;
  svga_.granularity_kb = 4;
  svga_.bank_routine = BankRoutine::kCirrus;
  // A value of 0 has no case and keeps the size found earlier.
  switch (hw_.ReadIndexed(kSequencerIndex, 0x0A) & 3) {
    case 1:
      svga_.memory_kb = 512;
      break;
    case 2:
      svga_.memory_kb = 1024;
      break;
    case 3:
      svga_.memory_kb = 2048;
      break;
  }
  return true;
}

void DisplayDetection::ProbeOak() {
  if (!hw_.FullyWritable(0x3DE, 0x11, 0x77)) return;
  const uint8_t id = hw_.ReadIndexed(0x3DE, 0x1A);
  if (id != 0x5A && id != 0x7A) return;
  svga_.oak = true;
  svga_.granularity_kb = 64;
  svga_.bank_routine = BankRoutine::kOak;
  const uint8_t memory = hw_.ReadIndexed(0x3DE, 0x0D);
  // Bit 6 outranks bit 7: 0x80 gives 512, while 0x40 and 0xC0 both end at 1024.
  if (memory & 0xC0) svga_.memory_kb = 512;
  if (memory & 0x40) svga_.memory_kb = 1024;
}

// Checks that banks 1 and 0 are separate memory at one address. For 0x1234, bank 1 gets 0x34 and
// bank 0 gets 0x12; without real banking the second write replaces the first and bank 1 reads
// 0x12. The routine is a parameter because callers have not yet stored it in svga_.
bool DisplayDetection::BankTest(BankRoutine routine) {
  const pc::FarPtr at{0xB800, 0};
  SwitchBank(hw_, svga_, routine, 1);
  const uint8_t saved1 = hw_.Peek8(at);
  SwitchBank(hw_, svga_, routine, 0);
  const uint8_t saved0 = hw_.Peek8(at);
  bool passed = true;
  for (const uint16_t pattern : {uint16_t{0x1234}, uint16_t{0x4321}}) {
    SwitchBank(hw_, svga_, routine, 1);
    hw_.Poke8(at, static_cast<uint8_t>(pattern));
    SwitchBank(hw_, svga_, routine, 0);
    hw_.Poke8(at, static_cast<uint8_t>(pattern >> 8));
    SwitchBank(hw_, svga_, routine, 1);
    const bool low = hw_.Peek8(at) == static_cast<uint8_t>(pattern);
    SwitchBank(hw_, svga_, routine, 0);
    const bool high = hw_.Peek8(at) == static_cast<uint8_t>(pattern >> 8);
    // A failure does not leave the loop early, so both saved bytes are always written back, with
    // bank 0 selected at the end.
    passed = passed && low && high;
  }
  SwitchBank(hw_, svga_, routine, 1);
  hw_.Poke8(at, saved1);
  SwitchBank(hw_, svga_, routine, 0);
  hw_.Poke8(at, saved0);
  return passed;
}

}  // namespace kesto
