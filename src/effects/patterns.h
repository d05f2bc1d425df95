// The 25 numbered transition patterns: wipes and blinds of columns and rows (1 to 19), the
// dissolve (20), the diagonal sweep (21), boxes (22, 23), the clock sweep (24) and the two fans
// (25). Each reveals the context's whole rectangle through its primitives.
#pragma once

#include <cstdint>

namespace kesto {

class EffectContext;

inline constexpr int32_t kFirstPattern = 1;
inline constexpr int32_t kLastPattern = 25;

// Runs pattern `effect` (1 to 25); false for another number.
bool RunPattern(int32_t effect, EffectContext& c);

// The groups, one file each.
void RunStripPattern(int32_t effect, EffectContext& c);  // 1 to 19
void RunDissolve(EffectContext& c);                      // 20
void RunSweepPattern(int32_t effect, EffectContext& c);  // 21 to 25

// The taps of the dissolve's shift register of n bits (1 to 32).
uint32_t DissolveTaps(int n);

}  // namespace kesto
