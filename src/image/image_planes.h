// A whole plane of an image (rows bottom up, no padding) copied into or out of its bands.
#pragma once

#include <cstdint>
#include <vector>

namespace kesto {

class Program;

// Copies `pixels` (row bytes x ysize) into plane `plane` of the image's bands.
void StorePlane(Program& program, uint16_t image, int plane, const uint8_t* pixels);

// Reads plane `plane` out of the bands.
std::vector<uint8_t> LoadPlane(Program& program, uint16_t image, int plane);

}  // namespace kesto
