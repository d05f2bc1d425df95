// Fuzz target: bytes with the picture format's magic through its reader (blocks of whole rows
// mapped onto the file and read at once, other blocks unpacked at load).
#include "picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::FuzzPictureReader(data, size, "f.pic", [](std::vector<uint8_t>& b) {
    b[0] = 0x34;
    b[1] = 0x12;
    if (b[11] != 0xFF && (b[11] < '0' || b[11] > '9')) b[11] = 0xFF;
  });
  return 0;
}
