// The video BIOS: int 10h and the ROM it lives in (fonts, tables, VBE).
#pragma once

namespace pc {
class Machine;
}

namespace pc::video {

class Vga;

class VideoBios {
 public:
  VideoBios(pc::Machine& machine, Vga& vga) : machine_(machine), vga_(vga) {}

 private:
  [[maybe_unused]] pc::Machine& machine_;
  [[maybe_unused]] Vga& vga_;
};

}  // namespace pc::video
