// The two 8259 interrupt controllers (ports 20h/21h and A0h/A1h): request, mask and
// in-service registers, non-specific end of interrupt. IRQ 0-7 use vectors 08h-0Fh,
// IRQ 8-15 vectors 70h-77h, as the BIOS programs them.
#pragma once

#include <cstdint>

#include "pc/port_bus.h"

namespace pc {

class Pic : public PortDevice {
 public:
  explicit Pic(PortBus& ports);

  void Raise(int irq);  // edge: the request stays pending until acknowledged
  void Lower(int irq);
  // The vector of the highest-priority unmasked pending request that is not blocked by one in
  // service, marking it in service; -1 when none.
  int Acknowledge();
  bool HasDeliverable() const;
  uint8_t mask(int chip) const { return chip_[chip].imr; }

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

 private:
  struct Chip {
    uint8_t irr = 0;  // requests
    uint8_t isr = 0;  // in service
    uint8_t imr = 0;  // masked
    uint8_t vector_base = 0;
    bool read_isr = false;  // OCW3 selected the ISR for reads of the command port
    int init_step = 0;      // ICW sequence position, 0 when not initialising
  };
  int BestOn(const Chip& c) const;

  Chip chip_[2];
};

}  // namespace pc
