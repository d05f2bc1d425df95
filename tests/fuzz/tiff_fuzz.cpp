// Fuzz target: TIFF bytes through the TIFF reader (directory chains, strips on the file).
#include "picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::FuzzPictureReader(data, size, "f.tif", [](std::vector<uint8_t>& b) {
    const uint8_t order = (b[0] & 1) ? 'M' : 'I';
    b[0] = b[1] = order;
  });
  return 0;
}
