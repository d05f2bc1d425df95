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

}  // namespace kesto
