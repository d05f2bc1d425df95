// The VGA: sequencer, graphics controller, CRT controller, attribute controller and DAC
// behind ports 3B4h-3DFh, display memory in four planes seen through the A0000h-BFFFFh
// window, and the retrace timing of input status 1. Display memory is kept with the four
// planes interleaved (byte 4 * offset + plane), so chain-4 and super-VGA packed pixels are
// simply linear and a planar access reaches the four latches at once. Its size is a power
// of two (the profile's memory rounded up).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/port_bus.h"
#include "pc/video/adapter.h"
#include "pc/video/chipset.h"
#include "pc/video/dac.h"
#include "pc/video/frame.h"
#include "pc/video/vga_registers.h"
#include "pc/video/vga_scan.h"

namespace pc::video {

// The chips built on this core: the VGA itself, the EGA (the same register files with fewer
// bits, most of them write-only, no DAC) and the MCGA (a DAC, a small CRT controller and 64 KB
// of linear memory, no planes).
enum class VgaVariant { kVga, kEga, kMcga };

class Vga : public Adapter, public PortDevice, public MemoryDevice, public TimedDevice {
 public:
  Vga(pc::Machine& machine, const Profile& profile);
  ~Vga() override;
  Vga(const Vga&) = delete;
  Vga& operator=(const Vga&) = delete;

  // --- ports: In/Out are the bus's; the BIOS programs the chip through the same calls ------
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // --- the A0000h-BFFFFh window ----------------------------------------------------------
  uint8_t Read(uint32_t linear) override;
  void Write(uint32_t linear, uint8_t value) override;
  // Runs of bytes (vga_runs.cpp): direct copies where the registers make every byte a plain
  // store or load, byte by byte otherwise.
  void ReadRun(uint32_t linear, uint8_t* out, uint32_t count) override;
  void WriteRun(uint32_t linear, const uint8_t* in, uint32_t count) override;

  // --- retrace timing ----------------------------------------------------------------------
  void Update(uint64_t now) override;
  uint64_t NextEventTicks(uint64_t now) override;
  bool InVerticalRetrace(uint64_t now) const;
  // When the blinking cursor or characters of a text mode next change, or kNever.
  uint64_t NextBlinkTicks(uint64_t now) const override;

  // --- state the BIOS and the renderer use ---------------------------------------------
  VgaVariant variant() const { return variant_; }
  bool ega() const { return variant_ == VgaVariant::kEga; }
  bool mcga() const { return variant_ == VgaVariant::kMcga; }
  Monitor monitor() const { return monitor_; }
  // Display memory in KB as the card has it (64 to 256 on an EGA, 64 on an MCGA).
  uint32_t memory_kb() const { return memory_kb_; }
  McgaRegisters& mcga_registers() { return mcga_; }
  const McgaRegisters& mcga_registers() const { return mcga_; }
  Sequencer& sequencer() { return seq_; }
  GraphicsController& graphics() { return gc_; }
  Crtc& crtc() { return crtc_; }
  AttributeController& attribute() { return attr_; }
  Dac& dac() { return dac_; }
  SvgaState& svga() { return svga_; }
  ChipsetPersonality* chipset() { return chipset_.get(); }
  const Sequencer& sequencer() const { return seq_; }
  const GraphicsController& graphics() const { return gc_; }
  const Crtc& crtc() const { return crtc_; }
  const AttributeController& attribute() const { return attr_; }
  const Dac& dac() const { return dac_; }
  const SvgaState& svga() const { return svga_; }
  uint8_t misc_output() const { return misc_; }
  bool colour_io() const { return misc_ & 0x01; }
  uint16_t crtc_port() const { return colour_io() ? 0x3D4 : 0x3B4; }

  // Display memory, planes interleaved; the BIOS writes fonts and pixels here directly.
  std::span<uint8_t> vram() { return vram_; }
  std::span<const uint8_t> vram() const { return vram_; }
  // The size is a power of two, so offsets wrap with a mask.
  uint32_t plane_size() const { return static_cast<uint32_t>(vram_.size() / 4); }
  uint32_t plane_mask() const { return plane_size() - 1; }
  uint32_t vram_mask() const { return static_cast<uint32_t>(vram_.size() - 1); }
  // On the MCGA, whose memory is linear, planes 0 and 1 are the even and odd bytes of the
  // CGA-compatible window at B800h (characters and attributes).
  uint8_t PlaneByte(int plane, uint32_t offset) const { return vram_[PlaneIndex(plane, offset)]; }
  void SetPlaneByte(int plane, uint32_t offset, uint8_t v) {
    uint8_t& b = vram_[PlaneIndex(plane, offset)];
    if (b != v) b = v, ++serial_;
  }
  size_t PlaneIndex(int plane, uint32_t offset) const {
    if (variant_ == VgaVariant::kMcga)
      return kMcgaCgaBase | (((offset & ~1u) | (plane & 1)) & 0x7FFF);
    return (size_t(offset & plane_mask()) << 2) | size_t(plane & 3);
  }
  // Where the MCGA's B800h window starts in its memory.
  static constexpr uint32_t kMcgaCgaBase = 0x8000;
  void MarkChanged() { ++serial_; }

  // Incremented by every change that can alter the picture.
  uint64_t serial() const override { return serial_ + dac_.serial(); }

  // --- the picture ---------------------------------------------------------------------------
  void Render(Frame& frame) override;
  // Character codes of the visible text rows, or false in a graphics mode.
  bool TextRows(std::vector<std::string>& rows) const override;
  // Whether the text on display shows a blinking cursor or blinking characters.
  bool BlinkVisible() const;

  // Full CRTC values with the chipset's high bits.
  uint32_t StartAddress() const;
  int Offset() const;
  int DisplayEnd() const;  // character clocks per line
  int HorizontalTotal() const;
  int VerticalDisplayEnd() const;
  int VerticalTotal() const;
  int VerticalRetraceStart() const;
  int LineCompare() const;

 private:
  struct Timing {
    uint64_t dot_clock_hz = 0;
    uint64_t dots_per_line = 0;
    uint64_t lines = 0;
    uint64_t display_dots = 0, display_lines = 0;
    uint64_t retrace_start = 0, retrace_end = 0;  // lines
  };
  ScanLayout Layout() const;
  // The plane offset the CRT controller reads for memory address `ma` on row scan `scan`.
  uint32_t PlaneAddress(uint32_t ma, int scan) const;
  AddressMode CurrentAddressMode() const;
  void ForEachLine(const ScanLayout& l, const LineFn& fn) const;
  void RenderText(const ScanLayout& l, const std::array<uint32_t, 16>& lut16, Frame& frame);
  struct TextLineState {
    bool nine = true, cursor_on = false, blink = false, blink_on = true;
    int shift = 0;
    uint32_t cursor = 0, map_a = 0, map_b = 0;
  };
  void RenderTextLine(const ScanLayout& l, const TextLineState& st,
                      const std::array<uint32_t, 16>& lut16, uint32_t row_ma, int scan, bool split,
                      uint32_t* __restrict out) const;
  void RenderPackedLine(const ScanLayout& l, uint32_t row_ma, int skip,
                        const std::array<uint32_t, 256>& dac, uint32_t* __restrict out) const;
  void RenderPlanarLine(const ScanLayout& l, uint32_t row_ma, int scan, int skip,
                        const std::array<uint32_t, 16>& lut16, uint32_t* __restrict out) const;
  bool CursorPhaseOn() const;
  bool BlinkPhaseOn() const;

  Timing CurrentTiming() const;
  uint64_t DotsAt(uint64_t ticks, const Timing& t) const;
  uint64_t TicksAt(uint64_t dots, const Timing& t) const;  // first tick at or after `dots`
  uint8_t InputStatus1(uint64_t now) const;
  uint8_t ReadStatusFromBus();
  uint64_t NextStatusChange(uint64_t now) const;

  uint8_t InternalIn(uint16_t port);
  void VgaOut(uint16_t port, uint8_t value);
  // The EGA personality (ega_ports.cpp): reads of write-only registers, implemented bits.
  uint8_t EgaIn(uint16_t port);
  void EgaOut(uint16_t port, uint8_t value);
  uint8_t InputStatus0() const;
  // The colours the attribute controller's six output lines make on the attached display.
  uint32_t EgaOutputColour(uint8_t lines) const;
  // The MCGA (mcga.cpp, mcga_render.cpp).
  uint8_t McgaIn(uint16_t port);
  void McgaOut(uint16_t port, uint8_t value);
  bool McgaDecode(uint32_t linear, uint32_t& offset) const;
  void RenderMcga(Frame& frame);
  bool McgaTextRows(std::vector<std::string>& rows) const;
  void WriteAttribute(uint8_t value);
  void WriteCrtc(uint8_t value);
  bool DecodeWindow(uint32_t linear, uint32_t& address) const;
  void LoadLatches(uint32_t offset);
  uint32_t OddEvenOffset(uint32_t address) const;
  uint8_t ReadPlanar(uint32_t address);
  void WritePlanar(uint32_t address, uint8_t value, uint8_t planes);

  pc::Machine& machine_;
  VgaVariant variant_ = VgaVariant::kVga;
  Monitor monitor_ = Monitor::kAnalog;
  uint32_t memory_kb_ = 256;
  uint8_t switches_ = 0x9;  // the EGA's configuration switches, read through input status 0
  std::vector<uint8_t> vram_;
  Sequencer seq_;
  GraphicsController gc_;
  Crtc crtc_;
  AttributeController attr_;
  Dac dac_;
  uint8_t misc_ = 0x67;
  uint8_t feature_ = 0;
  uint8_t vga_enable_ = 1;
  uint32_t latches_ = 0;  // the four planes' bytes, plane 0 in the low byte
  SvgaState svga_;
  std::unique_ptr<ChipsetPersonality> chipset_;
  uint64_t serial_ = 1;

  // Polling of input status 1: a tight loop that sees no change lets the clock move on to
  // the next change of the bits it reads.
  bool polled_ = false;
  uint64_t last_status_ticks_ = 0;
  uint8_t last_status_ = 0;
  int tight_status_reads_ = 0;
  bool may_skip_ = true;
  uint64_t blink_frames_ = 0;
  McgaRegisters mcga_;

  // Unknown sequencer (bit 0), CRTC (bit 1) and graphics (bit 2) indexes already reported.
  std::array<uint8_t, 256> reported_{};
};

}  // namespace pc::video
