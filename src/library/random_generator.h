// The program's one pseudo-random generator: a 32-bit state stepped by shifts and XORs. The
// file layer seeds it to build substitution tables, the random function and the drawing
// effects draw from it; the library tool uses a private one to scramble the same way.
#pragma once

#include <cstdint>

namespace kesto {

class RandomGenerator {
 public:
  void SeedRandom(uint32_t value) { state_ = value; }
  uint32_t state() const { return state_; }

  // Bit 31 of the state is cleared before each step.
  uint32_t RandomNext() {
    uint32_t x = state_ & 0x7FFFFFFFu;
    x ^= x >> 13;
    x ^= x << 18;
    state_ = x;
    return x;
  }

  // 0 to n - 1 from the low 16 bits of the next state; 0 when n is 0.
  uint16_t RandomBelow(uint16_t n) {
    return static_cast<uint16_t>((RandomNext() & 0xFFFFu) * n >> 16);
  }

 private:
  uint32_t state_ = 0;
};

}  // namespace kesto
