// Assembles the display hardware of the profile and answers the host's frame requests.
#include "pc/video/video_system.h"

#include "pc/bios/int10.h"
#include "pc/machine.h"
#include "pc/video/vga.h"

namespace pc::video {

VideoSystem::VideoSystem(pc::Machine& machine)
    : machine_(machine),
      vga_(std::make_unique<Vga>(machine, machine.profile())),
      bios_(std::make_unique<bios::VideoBios>(machine, *vga_, machine.profile())) {}

VideoSystem::~VideoSystem() = default;

void VideoSystem::RenderFrame(Frame& frame) {
  vga_->Render(frame);
}

uint64_t VideoSystem::change_serial() const {
  return vga_->serial();
}

bool VideoSystem::TextScreen(std::vector<std::string>& rows_cp437) {
  return vga_->TextRows(rows_cp437);
}

}  // namespace pc::video
