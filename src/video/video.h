// The video module: the display hardware as the program reaches it, what detection found, the
// drawing surface, the palette and mode selection, built together and handed to the commands.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "video/display_detection.h"
#include "video/pages.h"
#include "video/palette.h"
#include "video/primitives.h"
#include "video/surface.h"
#include "video/video_hardware.h"
#include "video/video_modes.h"

namespace pc {
class Machine;
}

namespace kesto {

class NearHeap;
class HandleManager;

class Video {
 public:
  Video(pc::Machine& machine, NearHeap& heap, HandleManager& handles);

  VideoHardware& hardware() { return hardware_; }
  DisplayDetection& detection() { return detection_; }
  DrawingSurface& surface() { return surface_; }
  Palette& palette() { return palette_; }
  VideoModes& modes() { return modes_; }
  DrawingPrimitives& primitives() { return primitives_; }
  DisplayPages& pages() { return pages_; }

  // Start-up: detection with the options, then the description of the mode on screen.
  // Returns the mode's name (kNoMode when no table mode matches).
  ModeName StartUp(bool no_svga, bool vesa_only);
  // What the modules built on the surface do after `video` set a mode (the text position
  // and font, the mouse, the remembered screen size), in the order they were added.
  void OnModeSet(std::function<void()> hook) { mode_set_hooks_.push_back(std::move(hook)); }
  void RunModeSetHooks() {
    for (const auto& hook : mode_set_hooks_) hook();
  }
  // What follows a new clip window (the text position goes to its top left).
  void OnWindow(std::function<void()> hook) { window_hooks_.push_back(std::move(hook)); }
  void RunWindowHooks() {
    for (const auto& hook : window_hooks_) hook();
  }
  // Prints the detection records on the video debug channel.
  void ReportDetection() const;

 private:
  VideoHardware hardware_;
  DisplayDetection detection_;
  DrawingSurface surface_;
  Palette palette_;
  VideoModes modes_;
  DrawingPrimitives primitives_;
  DisplayPages pages_;
  std::vector<std::function<void()>> window_hooks_;
  std::vector<std::function<void()>> mode_set_hooks_;
};

}  // namespace kesto
