// Assembles the display hardware of the profile and answers the host's frame requests.
#include "pc/video/video_system.h"

#include "pc/bios/int10.h"
#include "pc/debug_log.h"
#include "pc/machine.h"
#include "pc/video/vga.h"

namespace pc::video {

VideoSystem::VideoSystem(pc::Machine& machine) : machine_(machine) {
  const Profile& profile = machine.profile();
  if (profile.adapter != AdapterKind::kVga)
    DebugLog("video", "adapter of profile %s not built yet: a VGA stands in\n",
             profile.name.c_str());
  vga_ = std::make_unique<Vga>(machine, profile);
  bios_ = std::make_unique<bios::VideoBios>(machine, *vga_, profile);
  display_ = vga_.get();
}

VideoSystem::~VideoSystem() = default;

void VideoSystem::RenderFrame(Frame& frame) {
  display_->Render(frame);
}

uint64_t VideoSystem::change_serial() const {
  return display_->serial();
}

uint64_t VideoSystem::NextBlinkTicks() const {
  return display_->NextBlinkTicks(machine_.clock().now());
}

bool VideoSystem::TextScreen(std::vector<std::string>& rows_cp437) {
  return display_->TextRows(rows_cp437);
}

}  // namespace pc::video
