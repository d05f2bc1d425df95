// Building the substitution tables and applying them to byte ranges.
#include "library/substitution.h"

#include <utility>

namespace kesto {

SubstitutionTables BuildSubstitution(RandomGenerator& generator, uint32_t state) {
  SubstitutionTables t;
  for (int i = 0; i < 256; ++i) t.code[i] = static_cast<uint8_t>(i);
  generator.SeedRandom(state);
  for (int i = 0; i < 256; ++i) {
    // Swapping only reorders the 256 values, so the table stays a permutation whatever indexes
    // come up, even i itself.
    std::swap(t.code[i], t.code[generator.RandomNext() & 0xFF]);
  }
  // Needs the finished shuffle: if code[3] is 200, decode[200] becomes 3, and no decode entry is
  // left unset.
  for (int i = 0; i < 256; ++i) t.decode[t.code[i]] = static_cast<uint8_t>(i);
  return t;
}

void CodeBytes(const SubstitutionTables& tables, std::span<uint8_t> bytes) {
  for (uint8_t& b : bytes) b = tables.code[b];
}

void DecodeBytes(const SubstitutionTables& tables, std::span<uint8_t> bytes) {
  for (uint8_t& b : bytes) b = tables.decode[b];
}

}  // namespace kesto
