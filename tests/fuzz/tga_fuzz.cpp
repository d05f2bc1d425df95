// Fuzz target: TGA bytes through the TGA reader (rows mapped onto the file and read at once).
#include "picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::FuzzPictureReader(data, size, "f.tga", [](std::vector<uint8_t>& b) {
    for (int i = 0; i < 8; ++i) b[i] = i == 2 ? 2 : 0;
  });
  return 0;
}
