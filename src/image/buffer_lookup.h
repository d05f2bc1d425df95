// Finding the image a buffer name stands for: a name of 1 to 3 digits gets the class letter in
// front ("3" with "p" is the variable "p3"), and the variable must hold an image list whose
// slot 0 is the image.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

class Program;

// The variable name a buffer word stands for.
std::string BufferVariableName(std::string_view name, char class_letter);
// The slot-0 image record of an existing buffer, or 0 when there is none.
uint16_t FindImageBuffer(Program& program, std::string_view name, char class_letter);

// The buffer lookup of every command that names a buffer and may load it: gives the image
// list (eight slots) of buffer `name` (empty: "p0"). With a file name the file is loaded into
// the buffer (a clip gets a mask plane while transparency is on); without one an existing
// buffer is used, "p0" is made as a picture of the whole screen in the drawing colour, and
// any other buffer is loaded from the file named like it. Failures are reported (load error 4 or 5,
// script error 25 for a variable that holds no image list) and give 0.
uint16_t LookupBuffer(Program& program, std::string_view name, char class_letter,
                      std::string_view file);

}  // namespace kesto
