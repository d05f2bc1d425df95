// Finding the display hardware: the adapter classes of the PC family, and on a VGA the VESA
// BIOS and the super-VGA chipset with its memory and bank granularity. The probes read ROM
// signatures and the BIOS data area, call BIOS services and test registers, all through the
// machine, as they would on a real PC.
#pragma once

#include <cstdint>

#include "video/display_records.h"

namespace kesto {

class VideoHardware;
class NearHeap;
class DataSegment;

class DisplayDetection {
 public:
  DisplayDetection(VideoHardware& hw, NearHeap& heap, DataSegment& data)
      : hw_(hw), heap_(heap), data_(data) {}

  // Start-up options the super-VGA tests read.
  void SetOptions(bool no_svga, bool vesa_only) {
    no_svga_ = no_svga;
    vesa_only_ = vesa_only;
  }

  // The tests run once; later calls refresh only the active-display fields from the BIOS
  // equipment word.
  void DetectAdapters();
  void DetectSvga();

  // Switching between the colour and the monochrome display (the set routines).
  void UseColourEquipment();
  void UseMonoEquipment();

  AdapterRecord& adapter() { return adapter_; }
  const AdapterRecord& adapter() const { return adapter_; }
  SvgaRecord& svga() { return svga_; }
  const SvgaRecord& svga() const { return svga_; }

 private:
  bool MemoryTest(uint16_t segment);
  bool CrtcTest(uint16_t crtc_port);
  bool RomTextAt(uint16_t segment, uint16_t offset, const char* text);
  void ProbeEga();
  void ProbeHercules();
  void ProbePs2Bios();
  void ProbeTandy();
  void RefreshActiveDisplay();

  void ProbeVbe();
  bool ProbeAti();
  void ProbeEverex();
  bool ProbeCompaq();
  bool ProbeNcr();
  bool ProbeTrident();
  bool ProbeVideo7();
  bool ProbeGenoa();
  bool ProbeCirrusOld();
  bool ProbeParadise();
  bool ProbeChips();
  bool ProbeTseng();
  bool ProbeAhead();
  bool ProbeCirrus();
  void ProbeOak();
  bool BankTest(BankRoutine routine);

  VideoHardware& hw_;
  NearHeap& heap_;
  DataSegment& data_;
  AdapterRecord adapter_;
  SvgaRecord svga_;
  bool adapters_done_ = false;
  bool svga_done_ = false;
  bool no_svga_ = false;
  bool vesa_only_ = false;
};

}  // namespace kesto
