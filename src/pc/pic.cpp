// 8259 behaviour as BIOS and DOS programs use it: masks, EOI, and the ICW sequence accepted
// (only the vector base is kept).
#include "pc/pic.h"

namespace pc {

Pic::Pic(PortBus& ports) {
  chip_[0].vector_base = 0x08;
  chip_[1].vector_base = 0x70;
  chip_[1].imr = 0x00;
  for (uint16_t p : {0x20, 0x21, 0xA0, 0xA1}) ports.Register(p, this);
}

// IRQ 8-15 also sets bit 2 on the first chip, since Acknowledge looks at the second chip only
// through that line.
void Pic::Raise(int irq) {
  if (irq < 8) {
    chip_[0].irr |= 1 << irq;
  } else {
    chip_[1].irr |= 1 << (irq - 8);
    chip_[0].irr |= 1 << 2;  // cascade
  }
}

void Pic::Lower(int irq) {
  if (irq < 8) {
    chip_[0].irr &= ~(1 << irq);
  } else {
    chip_[1].irr &= ~(1 << (irq - 8));
  }
}

// The in-service test comes before the ready test, so a line blocks itself and all higher numbers:
// with isr 0x02, IRQ 0 still gets through but IRQ 1 and 3 wait.
int Pic::BestOn(const Chip& c) const {
  uint8_t ready = c.irr & ~c.imr;
  for (int i = 0; i < 8; ++i) {
    if (c.isr & (1 << i)) return -1;  // a higher-priority request is in service
    if (ready & (1 << i)) return i;
  }
  return -1;
}

bool Pic::HasDeliverable() const {
  int best = BestOn(chip_[0]);
  if (best != 2) return best >= 0;
  return BestOn(chip_[1]) >= 0;
}

int Pic::Acknowledge() {
  int best = BestOn(chip_[0]);
  if (best < 0) return -1;
  if (best == 2) {
    int slave = BestOn(chip_[1]);
    if (slave < 0) {
      chip_[0].irr &= ~(1 << 2);
      return -1;
    }
    chip_[1].irr &= ~(1 << slave);
    chip_[1].isr |= 1 << slave;
    if ((chip_[1].irr & ~chip_[1].imr) == 0) chip_[0].irr &= ~(1 << 2);
    // Both chips now hold an in-service bit, so the handler must send an EOI to each. IRQ 12 gives
    // 0x70 + 4 = 0x74.
    chip_[0].isr |= 1 << 2;
    return chip_[1].vector_base + slave;
  }
  chip_[0].irr &= ~(1 << best);
  chip_[0].isr |= 1 << best;
  return chip_[0].vector_base + best;
}

uint8_t Pic::In(uint16_t port) {
  Chip& c = chip_[port >= 0xA0 ? 1 : 0];
  if (port & 1) return c.imr;
  return c.read_isr ? c.isr : c.irr;
}

void Pic::Out(uint16_t port, uint8_t value) {
  Chip& c = chip_[port >= 0xA0 ? 1 : 0];
  if ((port & 1) == 0) {
    if (value & 0x10) {  // ICW1 starts initialisation
      // Until the sequence ends, data port writes are taken as ICWs, not as masks. Pending
      // requests in irr survive.
      c.init_step = 1;
      c.imr = 0;
      c.isr = 0;
      return;
    }
    if ((value & 0x18) == 0x08) {  // OCW3
      // 0x0A selects the IRR and 0x0B the ISR; without bit 1 the earlier choice stays.
      if (value & 0x02) c.read_isr = (value & 0x01) != 0;
      return;
    }
    // OCW2: end of interrupt
    if (value & 0x20) {
      if (value & 0x40) {
        c.isr &= ~(1 << (value & 7));  // specific
      } else {
        // The lowest set bit is the highest priority in service: isr 0x0A becomes 0x08.
        for (int i = 0; i < 8; ++i)
          if (c.isr & (1 << i)) {
            c.isr &= ~(1 << i);
            break;
          }
      }
    }
    return;
  }
  if (c.init_step == 1) {  // ICW2: vector base
    // The low three bits are dropped because Acknowledge adds the line number there.
    c.vector_base = value & 0xF8;
    c.init_step = 2;
    return;
  }
  if (c.init_step == 2) {  // ICW3, then ICW4 follows
    c.init_step = 3;
    return;
  }
  if (c.init_step == 3) {
    c.init_step = 0;
    return;
  }
  c.imr = value;  // OCW1
}

}  // namespace pc
