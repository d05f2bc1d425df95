// Loading GIF, PCX and TGA pictures with the program's readers, in this process, against
// their peers in the same run: a 1024x768 GIF and a 640x480 interlaced GIF decoded by ReadGif
// (in mode X, through the file layer into the bands) and by giflib's DGifSlurp ("giflib_ratio"
// is how many times longer ReadGif takes; below 1 is faster); a 1024x768 256-colour PCX and a
// 1024x768 24-bit TGA loaded, next to a memcpy of the picture's bytes ("memcpy_ratio").
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/program/image/picture_process.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A picture of 256 colours with smooth areas and some noise, as scanned pictures have.
Bytes Indices(int width, int height) {
  // Widening before the multiplication keeps the size, like the index further down, out of int
  // arithmetic.
  Bytes out(size_t(width) * height);
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The fixed seed and the wrap of unsigned arithmetic give the same noise on every call, so
      // pictures of equal size hold the same indices whatever format they are written in.
      noise = noise * 1103515245 + 12345;
      const int smooth = ((x / 3) ^ (y / 5)) + (x * y) / 4096;
      // About one pixel in 16 has its top four bits clear and gets noise; those clear bits also
      // keep noise >> 20 within 0..255. The sum wraps to a byte, so 250 + 10 is stored as 4.
      out[size_t(y) * width + x] = uint8_t(smooth + ((noise >> 28) == 0 ? (noise >> 20) : 0));
    }
  return out;
}

// Owns a temporary directory for its own lifetime. The name depends only on the process id, so two
// of these alive at once would share one directory, and the first destroyed would delete the
// other's files.
class Folder {
 public:
  Folder() {
    dir_ = fs::temp_directory_path() / ("kesto_formats_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  ~Folder() { fs::remove_all(dir_); }
  const fs::path& dir() const { return dir_; }
  void Write(const std::string& name, const Bytes& b) const {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }

 private:
  fs::path dir_;
};

bool WriteGif(const fs::path& path, int width, int height, bool interlaced) {
  int error = 0;
  // Passing false lets giflib replace a file that already exists.
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (gif == nullptr) return false;
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  ColorMapObject* map = GifMakeMapObject(256, colours);
  bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr) == GIF_OK;
  const Bytes pixels = Indices(width, height);
  // an interlaced file gives the rows pass by pass
  std::vector<int> rows;
  if (!interlaced) {
    for (int r = 0; r < height; ++r) rows.push_back(r);
  } else {
    // Rows 0, 8, 16..., then 4, 12..., then 2, 6..., then 1, 3...: for 480 rows that is 60 + 60 +
    // 120 + 240. The encoder writes lines in the order it is given them, so the reordering has to
    // happen here.
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
      for (int r = start; r < height; r += step) rows.push_back(r);
  }
  for (const int r : rows) {
    if (!ok) break;
    ok = EGifPutLine(gif, const_cast<GifPixelType*>(&pixels[size_t(r) * width]), width) == GIF_OK;
  }
  // The close stands before ok in the condition so that it runs even after an earlier failure.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  // giflib keeps its own copy of the map in the file object, so this one still has to be freed
  // here.
  GifFreeMapObject(map);
  return ok;
}

// A 256-colour PCX with its palette after the marker.
Bytes Pcx(int width, int height) {
  Bytes b(128, 0);
  b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8;
  // The header stores the last column and row, not the size, low byte first: width 1024 becomes
  // 1023, bytes 0xFF 0x03.
  b[8] = uint8_t(width - 1), b[9] = uint8_t((width - 1) >> 8);
  b[10] = uint8_t(height - 1), b[11] = uint8_t((height - 1) >> 8);
  b[65] = 1, b[66] = uint8_t(width), b[67] = uint8_t(width >> 8);
  const Bytes pixels = Indices(width, height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = &pixels[size_t(y) * width];
    // There is no step in the loop header because each pass advances by the run it has written.
    // Runs stop at the row's end.
    for (int x = 0; x < width;) {
      int run = 1;
      while (x + run < width && run < 63 && row[x + run] == row[x]) ++run;
      // A count byte has its top two bits set, leaving six for the count, hence the limit of 63. A
      // single pixel of 0xC0 or more needs a count too, or it would be read as one: 0xC5 becomes
      // C1 C5, five of 0x10 become C5 10, and a lone 0x10 stays as it is.
      if (run > 1 || row[x] >= 0xC0) b.push_back(uint8_t(0xC0 | run));
      b.push_back(row[x]);
      x += run;
    }
  }
  b.push_back(12);
  for (int i = 0; i < 768; ++i) b.push_back(uint8_t(i));
  return b;
}

// Uncompressed true-colour TGA: an 18-byte header, then three bytes a pixel derived from the
// index, so 100 gives 100, 44 (300 wrapped) and 155.
Bytes Tga24(int width, int height) {
  Bytes b(18, 0);
  b[2] = 2, b[12] = uint8_t(width), b[13] = uint8_t(width >> 8);
  b[14] = uint8_t(height), b[15] = uint8_t(height >> 8), b[16] = 24;
  const Bytes pixels = Indices(width, height);
  for (const uint8_t p : pixels) b.insert(b.end(), {p, uint8_t(p * 3), uint8_t(255 - p)});
  return b;
}

// Loads `name` once in the program: open, read, close, free.
bool LoadOnce(kesto::Program& program, const std::string& name) {
  static constexpr std::string_view kNone[] = {""};
  if (!program.OpenInput(name, kNone)) return false;
  const kesto::LoadResult r = kesto::LoadPicture(program);
  // Closing before the result is checked releases the input after a failed load as well.
  program.CloseInput();
  if (r.image == 0) return false;
  // Without this, the pictures of successive iterations would pile up in the near heap.
  program.heap().NearFree(r.image);
  return true;
}

// One iteration holds both loads, so the time the library reports covers the two together; the
// separate figures come from the counters.
void GifAgainstGiflib(benchmark::State& state, int width, int height, bool interlaced) {
  Folder folder;
  const fs::path file = folder.dir() / "pic.gif";
  if (!WriteGif(file, width, height, interlaced)) {
    state.SkipWithError("giflib could not write the picture");
    return;
  }
  pc::Machine machine;
  // The program finds the picture on drive C, while giflib opens the same file by its host path.
  machine.dos().MapDrive('C', folder.dir());
  double ours = 0, peer = 0;
  int64_t loads = 0;
  bool failed = false;
  kesto::testing::RunPictureProcess(machine, kesto::MakeModeName('X'),
                                    [&](kesto::Program& program) {
                                      // Iterating inside the process keeps its start and end out
                                      // of the timings.
                                      for (auto _ : state) {
                                        auto start = std::chrono::steady_clock::now();
                                        failed |= !LoadOnce(program, "pic.gif");
                                        ours += Seconds(start);
                                        start = std::chrono::steady_clock::now();
                                        int error = 0;
                                        GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
                                        // The null test comes first, so DGifSlurp is not called
                                        // when the open failed.
                                        failed |= gif == nullptr || DGifSlurp(gif) != GIF_OK;
                                        if (gif != nullptr)
                                          benchmark::DoNotOptimize(gif->SavedImages);
                                        if (gif != nullptr) DGifCloseFile(gif, &error);
                                        // Open and close are counted for giflib because LoadOnce
                                        // includes them too.
                                        peer += Seconds(start);
                                        ++loads;
                                      }
                                    });
  if (failed) state.SkipWithError("a load failed");
  state.counters["ms_per_load"] = ours / double(loads) * 1000;
  state.counters["giflib_ms"] = peer / double(loads) * 1000;
  state.counters["giflib_ratio"] = ours / peer;
}

void BM_Gif1024x768(benchmark::State& state) {
  GifAgainstGiflib(state, 1024, 768, false);
}
BENCHMARK(BM_Gif1024x768)->Unit(benchmark::kMillisecond);

void BM_Gif640x480Interlaced(benchmark::State& state) {
  GifAgainstGiflib(state, 640, 480, true);
}
BENCHMARK(BM_Gif640x480Interlaced)->Unit(benchmark::kMillisecond);

// `picture_bytes` is the unpacked size, not the file's: 786,432 for the PCX and 2,359,296 for the
// TGA.
void LoadAgainstMemcpy(benchmark::State& state, const std::string& name, const Bytes& bytes,
                       size_t picture_bytes) {
  Folder folder;
  folder.Write(name, bytes);
  pc::Machine machine;
  machine.dos().MapDrive('C', folder.dir());
  Bytes from(picture_bytes, 0x5A), to(picture_bytes);
  double ours = 0, copy = 0;
  int64_t loads = 0;
  bool failed = false;
  kesto::testing::RunPictureProcess(machine, kesto::MakeModeName('X'),
                                    [&](kesto::Program& program) {
                                      for (auto _ : state) {
                                        auto start = std::chrono::steady_clock::now();
                                        // A failure is only remembered here and reported once the
                                        // process has ended.
                                        failed |= !LoadOnce(program, name);
                                        ours += Seconds(start);
                                        start = std::chrono::steady_clock::now();
                                        std::memcpy(to.data(), from.data(), picture_bytes);
                                        // Keeps the compiler from dropping a copy whose result is
                                        // not otherwise used.
                                        benchmark::DoNotOptimize(to.data());
                                        copy += Seconds(start);
                                        ++loads;
                                      }
                                    });
  if (failed) state.SkipWithError("a load failed");
  state.counters["ms_per_load"] = ours / double(loads) * 1000;
  state.counters["memcpy_ms"] = copy / double(loads) * 1000;
  state.counters["memcpy_ratio"] = ours / copy;
}

void BM_Pcx1024x768(benchmark::State& state) {
  LoadAgainstMemcpy(state, "pic.pcx", Pcx(1024, 768), 1024 * 768);
}
BENCHMARK(BM_Pcx1024x768)->Unit(benchmark::kMillisecond);

void BM_Tga1024x768x24(benchmark::State& state) {
  LoadAgainstMemcpy(state, "pic.tga", Tga24(1024, 768), 1024 * 768 * 3);
}
BENCHMARK(BM_Tga1024x768x24)->Unit(benchmark::kMillisecond);

}  // namespace
