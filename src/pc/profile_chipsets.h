// The profiles of the super-VGA chipset cards (kept apart from the other machines).
#pragma once

#include <vector>

#include "pc/profile.h"

namespace pc {

// Appends one profile per chipset card, each made from `base` (a VGA machine).
void AddChipsetProfiles(std::vector<Profile>& list, const Profile& base);

}  // namespace pc
