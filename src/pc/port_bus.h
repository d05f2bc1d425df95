// The I/O port bus: each device registers the ports it owns; nobody's port reads FFh.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>

namespace pc {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
};

class PortBus {
 public:
  PortBus();

  void Register(uint16_t port, PortDevice* device);
  void RegisterRange(uint16_t first, uint16_t last, PortDevice* device);
  void Unregister(uint16_t port);

  uint8_t In8(uint16_t port);
  void Out8(uint16_t port, uint8_t value);
  // Word accesses are two byte accesses, low port first, as the ISA bus splits them.
  uint16_t In16(uint16_t port);
  void Out16(uint16_t port, uint16_t value);

  // Called before every access, so the machine can treat port reads as poll points.
  void SetAccessObserver(std::function<void(uint16_t port, bool is_write)> observer) {
    observer_ = std::move(observer);
  }

 private:
  std::array<PortDevice*, 0x10000> devices_{};
  std::function<void(uint16_t, bool)> observer_;
  std::set<uint16_t> reported_unknown_;
};

}  // namespace pc
