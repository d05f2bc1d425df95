// Assembles the display hardware of the profile and answers the host's frame requests.
#include "pc/video/video_system.h"

#include "pc/bios/bios_data_area.h"
#include "pc/bios/int10.h"
#include "pc/machine.h"
#include "pc/video/colour_card.h"
#include "pc/video/mono_card.h"
#include "pc/video/vga.h"

namespace pc::video {

// Creates the profile's main adapter and perhaps a second monochrome card, then registers the
// 6845-based cards with the machine. The video BIOS comes last because it is given the finished
// VGA pointer.
VideoSystem::VideoSystem(pc::Machine& machine) : machine_(machine) {
  const Profile& profile = machine.profile();
  switch (profile.adapter) {
    case AdapterKind::kCga:
      colour_ = std::make_unique<ColourCard>(machine, ColourCardKind::kCga, 0);
      break;
    case AdapterKind::kPcjr:
      colour_ =
          std::make_unique<ColourCard>(machine, ColourCardKind::kPcjr, profile.display_ram_base);
      break;
    case AdapterKind::kTandy:
      colour_ =
          std::make_unique<ColourCard>(machine, ColourCardKind::kTandy, profile.display_ram_base);
      break;
    case AdapterKind::kAtt:
      colour_ = std::make_unique<ColourCard>(machine, ColourCardKind::kAtt, 0);
      break;
    case AdapterKind::kToshiba:
      colour_ = std::make_unique<ColourCard>(machine, ColourCardKind::kToshiba, 0);
      break;
    case AdapterKind::kMda:
      mono_ = std::make_unique<MonoCard>(machine, MonoCardKind::kMda);
      break;
    case AdapterKind::kHercules:
      mono_ = std::make_unique<MonoCard>(machine, MonoCardKind::kHercules);
      break;
    case AdapterKind::kInColor:
      mono_ = std::make_unique<MonoCard>(machine, MonoCardKind::kInColor);
      break;
    // One class serves all three adapters and tells them apart by the profile it is given.
    case AdapterKind::kVga:
    case AdapterKind::kEga:
    case AdapterKind::kMcga:
      vga_ = std::make_unique<Vga>(machine, profile);
      break;
  }
  // A monochrome main adapter is kept; the second card is added only when there is none yet.
  if (profile.second_mono && !mono_)
    mono_ = std::make_unique<MonoCard>(machine, MonoCardKind::kMda);
  if (colour_) machine.AddTimedDevice(colour_.get());
  if (mono_) machine.AddTimedDevice(mono_.get());
  // With two cards this object is attached and routes each access by address. A single card is
  // attached directly and skips that step.
  if (colour_ && mono_)
    machine.memory().AttachDevice(this);
  else if (colour_)
    machine.memory().AttachDevice(colour_.get());
  else if (mono_)
    machine.memory().AttachDevice(mono_.get());
  // The VGA pointer is null for profiles that use the 6845-based cards.
  bios_ = std::make_unique<bios::VideoBios>(machine, vga_.get(), profile);
}

// Defined here because the header only forward-declares the card types, and unique_ptr needs them
// complete to delete them.
VideoSystem::~VideoSystem() = default;

// Reached through the memory bus only when both cards exist, so neither pointer is tested. The
// colour card answers from B8000h up, the monochrome card below it.
uint8_t VideoSystem::Read(uint32_t linear) {
  return linear >= 0xB8000 ? colour_->Read(linear) : mono_->Read(linear);
}

void VideoSystem::Write(uint32_t linear, uint8_t value) {
  if (linear >= 0xB8000)
    colour_->Write(linear, value);
  else
    mono_->Write(linear, value);
}

// Decided anew on every call, so a program that rewrites the equipment word switches the picture
// at once. Bits 4 and 5 both set select the monochrome card; any other value selects the colour
// card.
Adapter& VideoSystem::Display() const {
  if (vga_) return *vga_;
  if (colour_ && mono_) {
    uint16_t equipment = machine_.memory().Read16(bios::bda::At(bios::bda::kEquipment));
    return (equipment & 0x30) == 0x30 ? static_cast<Adapter&>(*mono_) : *colour_;
  }
  if (colour_) return *colour_;
  return *mono_;
}

void VideoSystem::RenderFrame(Frame& frame) {
  Display().Render(frame);
}

uint64_t VideoSystem::change_serial() const {
  // Switching between two displays changes the picture too.
  uint64_t serial = Display().serial();
  // The two cards count separately and could reach the same number. The large offset keeps their
  // serials apart, so a switch is noticed even then.
  if (colour_ && mono_ && &Display() == mono_.get()) serial += uint64_t(1) << 62;
  return serial;
}

uint64_t VideoSystem::NextBlinkTicks() const {
  return Display().NextBlinkTicks(machine_.clock().now());
}

bool VideoSystem::TextScreen(std::vector<std::string>& rows_cp437) {
  return Display().TextRows(rows_cp437);
}

}  // namespace pc::video
