// Mode selection: whether the hardware can show a mode (and the message when it cannot),
// putting the hardware into a mode through the BIOS, VBE, the chipsets' own BIOS calls or
// registers, adopting a mode's description for the drawing surface, and naming the mode that
// is on the screen when the program starts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "video/mode_table.h"

namespace kesto {

class VideoHardware;
class DisplayDetection;
class DrawingSurface;
class Palette;
class NearHeap;
class DataSegment;

class VideoModes {
 public:
  VideoModes(VideoHardware& hw, DisplayDetection& detection, DrawingSurface& surface,
             Palette& palette, NearHeap& heap);

  // The message when the hardware cannot show the mode, or nothing when it can.
  std::optional<std::string> CheckMode(ModeName name);
  const ModeRecord* LookupMode(ModeName name);
  void SetMode(ModeName name);
  void AdoptMode(ModeName name);
  // 0 keeps the present width or height.
  void SetScreenSize(uint16_t width, uint16_t height);
  void WidenPitch();
  // The table name of the BIOS mode on the screen, or kNoMode.
  ModeName IdentifyCurrentMode();
  // Waits until the display is out of vertical retrace and then for the next one to begin.
  void WaitRetrace();

  bool keep_screen = false;
  bool pitch_widened = false;
  bool pitch_not_widened = false;

  // Called after the screen size changed (text cursor, font) and after a mode was adopted
  // (drawing state), for the modules built on the surface.
  void OnScreenSize(std::function<void()> hook) { on_screen_size_.push_back(std::move(hook)); }
  void OnAdopt(std::function<void()> hook) { on_adopt_.push_back(std::move(hook)); }

 private:
  // Set routines (video_set_routines.cpp); false when the routine found no way to set it.
  bool RunSetRoutine(const ModeRecord& mode);
  // Whether the chipset table has a BIOS call for a super-VGA mode on the detected chipset.
  bool HasChipsetCall(ModeName name) const;
  bool SetSuperVga(ModeName name);
  bool SetVbe(uint16_t number);
  bool SetHiColour(ModeName name);
  void SetHerculesGraphics();
  void SetUnchained();
  void SetText8x8();
  void BrightBackgrounds();
  ModeName IdentifyChipsetMode(uint16_t number);
  ModeName IdentifyStandardMode(uint8_t number);

  VideoHardware& hw_;
  DisplayDetection& detection_;
  DrawingSurface& surface_;
  Palette& palette_;
  NearHeap& heap_;
  std::vector<std::function<void()>> on_screen_size_;
  std::vector<std::function<void()>> on_adopt_;
};

}  // namespace kesto
