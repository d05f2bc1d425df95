// The settings the set keywords change and that no other module keeps: the text layout flags,
// the mouse and picture settings, the memory limits. The modules that act on them read them
// here; keywords whose state lives elsewhere (abort and pause keys, clear-key, debug, exit
// restore, near segment size) go to their owners. Each flag holds the 16-bit value it was set
// to, as the system variables read it back.
#pragma once

#include <cstdint>
#include <optional>

namespace kesto {

struct ScriptSettings {
  uint16_t abort_disabled = 0;  // set abort off: a key no longer ends a wait early
  uint16_t biospal = 0;         // stored only; nothing reads it
  uint16_t blink = 0;           // text blink/intensity attribute (blinking is off from start)
  uint16_t center = 0;          // text centring
  uint16_t right = 0;           // right-aligned text
  uint16_t cgetshift = 0;       // read by cgetbuf
  uint16_t cliptext = 0;        // text clipped at the window instead of broken
  uint16_t wrap = 1;            // text wrapping
  uint16_t maxcall = 0;         // a script call moves the caller's text into a handle
  uint16_t monospace = 0;
  uint16_t mouse_available = 0;  // the mouse system variable; set fakemouse on makes it 1
  uint16_t ifmouseget = 1;
  uint8_t mouse_accel = 1;
  uint8_t mouse_driver = 0;  // driver-present byte
  uint16_t msvert = 1;
  uint16_t nocli = 0;      // no interrupt masking around register sequences
  uint16_t preload = 1;    // picture loaders read and unpack at once
  uint16_t quicktext = 0;  // cell renderer in graphics modes
  uint16_t retrace = 1;    // wait for the retrace before putting images
  uint16_t xor_draw = 0;   // XOR drawing, 1 or 0
  // Store limits in bytes, set by diskmax, emsmax and xmsmax (the stores take them at once).
  std::optional<uint32_t> disk_limit_bytes, ems_limit_bytes, xms_limit_bytes;
};

}  // namespace kesto
