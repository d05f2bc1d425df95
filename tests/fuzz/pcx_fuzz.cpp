// Fuzz target: PCX bytes through the PCX reader.
#include "picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::FuzzPictureReader(data, size, "f.pcx", [](std::vector<uint8_t>& b) {
    b[0] = 10;
    b[1] = static_cast<uint8_t>(b[1] % 17);
    b[2] = 1;
    b[3] = static_cast<uint8_t>(1 + b[3] % 8);
  });
  return 0;
}
