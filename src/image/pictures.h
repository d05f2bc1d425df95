// Buffers of pictures and clips: finding a buffer's image list, binding a new image to a
// buffer, filling an image, and capturing the screen into a buffer with its palette.
#pragma once

#include <cstdint>
#include <string_view>

namespace kesto {

class Program;
class WordList;

// The image list (eight slots, kind 36) a buffer holds, or 0.
uint16_t FindImageList(Program& program, std::string_view name, char class_letter);
// Frees what the buffer variable held (or makes it a global) and binds a new list with
// `image` in slot 0. False (image freed) when the near heap has no room.
bool BindImage(Program& program, std::string_view name, char class_letter, uint16_t image);
// Fills the whole image with `colour` by drawing into it.
void FillImage(Program& program, uint16_t image, uint32_t colour);
// pgetbuf and cgetbuf: buffer [x1 y1 x2 y2]; a clip keeps the corner as its offsets.
void CaptureBuffer(Program& program, WordList& words, bool clip);
// The palette block of the kind that fits the current mode, read from the hardware (0 when
// the mode keeps none).
uint16_t ScreenPalette(Program& program);

}  // namespace kesto
