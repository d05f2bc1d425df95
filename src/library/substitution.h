// The byte substitution of scrambled libraries: a permutation of the 256 byte values built
// from a seed, its inverse, and the multiplier that turns a library's stored seed into the
// generator state. The interpreter and the library tool both build tables here.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "library/random_generator.h"

namespace kesto {

// Turns the 16-bit seed stored in a library's directory into the generator state (the
// product is taken modulo 2^32).
inline constexpr uint32_t kSeedMultiplier = 0x2F6B4E1Du;

constexpr uint32_t SeedState(uint16_t stored_seed) {
  return uint32_t{stored_seed} * kSeedMultiplier;
}

struct SubstitutionTables {
  std::array<uint8_t, 256> code{};    // stored byte = code[plain byte]
  std::array<uint8_t, 256> decode{};  // plain byte = decode[stored byte]
};
inline constexpr uint32_t kSubstitutionBytes = 512;  // code table, then decode table

// Seeds `generator` with `state` and shuffles the identity: entry i is swapped with entry
// (RandomNext() & 0xFF) for i = 0 .. 255. The generator is left where the shuffle ends.
SubstitutionTables BuildSubstitution(RandomGenerator& generator, uint32_t state);

void CodeBytes(const SubstitutionTables& tables, std::span<uint8_t> bytes);
void DecodeBytes(const SubstitutionTables& tables, std::span<uint8_t> bytes);

}  // namespace kesto
