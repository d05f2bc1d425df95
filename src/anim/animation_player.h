// Showing the frames of an animation: one frame decoded onto the drawing surface at a place,
// and putdff's loop over a range of frames with its delay on the timer.
#pragma once

#include <cstdint>

namespace kesto {

class Program;

// Draws frame `frame` of the animation record with its offsets added to (x, y) and flips the
// pages when drawing goes to a page that is not on view.
void ShowFrame(Program& program, uint16_t record, uint16_t frame, int16_t x, int16_t y);

// Plays frames first ... last (each clamped to the animation) stepping towards last, waiting
// `delay` hundredths from the start of each frame when `timed`.
void PlayFrames(Program& program, uint16_t record, int32_t first, int32_t last, int16_t x,
                int16_t y, bool timed, uint16_t delay);

}  // namespace kesto
