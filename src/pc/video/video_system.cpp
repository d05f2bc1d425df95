// Assembles the display hardware of the profile and answers the host's frame requests.
#include "pc/video/video_system.h"

#include "pc/machine.h"
#include "pc/video/vga.h"
#include "pc/video/video_bios.h"

namespace pc::video {

VideoSystem::VideoSystem(pc::Machine& machine)
    : machine_(machine),
      vga_(std::make_unique<Vga>(machine)),
      bios_(std::make_unique<VideoBios>(machine, *vga_)) {}

VideoSystem::~VideoSystem() = default;

// The adapter is still being built: until then the display is an empty 640x400 frame.
void VideoSystem::RenderFrame(Frame& frame) {
  frame.width = 640;
  frame.height = 400;
  frame.pixel_aspect = 1.2;
  frame.rgba.assign(size_t{640} * 400, PackRgba(0, 0, 0));
}

uint64_t VideoSystem::change_serial() const {
  return 0;
}

bool VideoSystem::TextScreen(std::vector<std::string>& rows_cp437) {
  rows_cp437.clear();
  return false;
}

}  // namespace pc::video
