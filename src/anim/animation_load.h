// dload's loading: an animation record built from a DFF, FLI or FLC file, its frames mapped
// onto the file through memory handles (read at once, or only when shown with the hold
// option), and the late search for FLIC frames that hold left unlocated.
#pragma once

#include <cstdint>
#include <string_view>

namespace kesto {

class Program;

// The animation record of the file `name` (default extensions .dff, .fli, .flc), or 0 when
// the file is missing or holds no frame.
uint16_t LoadAnimation(Program& program, std::string_view name, bool hold);

// With hold, a FLIC frame not yet located is found behind the one before it and mapped; true
// when the frame has data to show.
bool LocateFrame(Program& program, uint16_t record, uint16_t frame);

}  // namespace kesto
