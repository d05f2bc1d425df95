// Port dispatch. Accesses to unowned ports are reported once on the "ports" debug channel.
#include "pc/port_bus.h"

#include "pc/debug_log.h"

namespace pc {

// Each byte access goes to the observer first, then to the device in a table with one slot per
// port; word accesses are built from byte accesses, so they notify it twice.
PortBus::PortBus() = default;

void PortBus::Register(uint16_t port, PortDevice* device) { devices_[port] = device; }

void PortBus::RegisterRange(uint16_t first, uint16_t last, PortDevice* device) {
  // The 32-bit counter can pass FFFFh; a 16-bit one would wrap to 0 and never end the loop when
  // last is FFFFh.
  for (uint32_t p = first; p <= last; ++p) devices_[p] = device;
}

void PortBus::Unregister(uint16_t port) { devices_[port] = nullptr; }

uint8_t PortBus::In8(uint16_t port) {
  if (observer_) observer_(port, false);
  if (PortDevice* d = devices_[port]) return d->In(port);
  if (reported_unknown_.insert(port).second) DebugLog("ports", "read of unowned port %04Xh", port);
  return 0xFF;
}

void PortBus::Out8(uint16_t port, uint8_t value) {
  if (observer_) observer_(port, true);
  if (PortDevice* d = devices_[port]) {
    d->Out(port, value);
    return;
  }
  // Reads and writes share this set, so a port already reported by In8 stays silent here.
  if (reported_unknown_.insert(port).second)
    DebugLog("ports", "write %02Xh to unowned port %04Xh", value, port);
}

uint16_t PortBus::In16(uint16_t port) {
  // A separate statement fixes the order: low port first.
  uint8_t low = In8(port);
  return static_cast<uint16_t>(low | (In8(static_cast<uint16_t>(port + 1)) << 8));
}

void PortBus::Out16(uint16_t port, uint16_t value) {
  Out8(port, static_cast<uint8_t>(value));
  Out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

}  // namespace pc
