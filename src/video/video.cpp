// The video module's parts wired together, and its start-up.
#include "video/video.h"

#include "memory/near_heap.h"
#include "pc/debug_log.h"

namespace kesto {

// Builds the video parts so that each is given references to the ones before it, then detects the
// adapter and adopts the mode already on screen. Members are built in the order Video declares
// them, so that order must keep hardware, detection and surface ahead of their users.
Video::Video(pc::Machine& machine, NearHeap& heap, HandleManager& handles)
    : hardware_(machine),
      detection_(hardware_, heap, heap.data()),
      surface_(hardware_, heap, handles, detection_.svga(), detection_.adapter().ega_64k),
      palette_(hardware_, detection_, surface_, heap),
      modes_(hardware_, detection_, surface_, palette_, heap),
      primitives_(surface_),
      pages_(hardware_, detection_, surface_) {}

ModeName Video::StartUp(bool no_svga, bool vesa_only) {
  surface_.ForgetNearBlocks();
  detection_.SetOptions(no_svga, vesa_only);
  detection_.DetectAdapters();
  ReportDetection();
  const ModeName on_screen = modes_.IdentifyCurrentMode();
  // An unrecognised mode is not adopted, so the surface then gets no mode description here.
  if (on_screen != kNoMode) modes_.AdoptMode(on_screen);
  surface_.bank_routine = detection_.svga().bank_routine;
  return on_screen;
}

void Video::ReportDetection() const {
  pc::DebugLog("video", "%s", DescribeAdapter(detection_.adapter()).c_str());
  pc::DebugLog("video", "%s", DescribeSvga(detection_.svga()).c_str());
}

}  // namespace kesto
