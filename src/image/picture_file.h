// The system's own picture and clip files: recognising a picture file by its first bytes,
// reading the picture format (magic 1234h, packed or unpacked bands, a palette) and the older
// clip format, and writing the picture format (psave).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kesto {

class Program;

// Why a load failed: 1 an unknown format or a read error, 3 out of memory.
enum class LoadFailure : uint8_t { kNone = 0, kFormat = 1, kMemory = 3 };

struct LoadResult {
  uint16_t image = 0;
  LoadFailure failure = LoadFailure::kNone;
};

// Loads the picture from the program's current input (a member or a file just opened).
LoadResult LoadPicture(Program& program);

// Writes the picture format of `image` to the open file `file` (of the file layer); false on
// a short write.
bool SavePicture(Program& program, uint16_t file, uint16_t image);

// The two packings of picture blocks, with their headers: marker-byte runs (method 1) and runs
// of 16-bit words (method 2).
std::vector<uint8_t> PackMarkerRuns(std::span<const uint8_t> in);
std::vector<uint8_t> PackWordRuns(std::span<const uint8_t> in);

}  // namespace kesto
