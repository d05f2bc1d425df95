// Fuzz target: GIF bytes through the GIF reader (in every pixel layout the modes give).
#include "picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::FuzzPictureReader(
      data, size, "f.gif", [](std::vector<uint8_t>& b) { b[0] = 'G', b[1] = 'I', b[2] = 'F'; });
  return 0;
}
