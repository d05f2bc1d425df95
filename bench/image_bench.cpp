// putup of full-screen pictures through the whole interpreter: a 1024 x 768 x 256 picture
// resident in memory and loaded from its packed file for every put (set preload off, so the
// bands are read and unpacked as the put opens them), a 640 x 480 16-colour planar picture
// and a 640 x 480 HiColor one. Each run loads the picture and puts it N times; the same run
// with no puts is taken off, so "ms_per_picture" is the put alone. "memcpy_ms" copies the
// picture's bytes once in the same run, and "memcpy_ratio" is the one over the other.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "image/image_create.h"
#include "image/picture_file.h"
#include "library/library_format.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "startup/run_interpreter.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

struct Shape {
  const char* mode;
  uint16_t width, height;
  uint8_t bits, extra_planes;
  char name, digit;
};

// A picture file of the shape: a busy pattern, packed one block a band and plane.
Bytes PictureFile(const Shape& s) {
  Bytes b;
  Put16(b, 0x1234);
  Put16(b, s.width);
  Put16(b, s.height);
  Put16(b, 0);
  Put16(b, 0);
  b.push_back(static_cast<uint8_t>(s.extra_planes * 16 + s.bits));
  b.push_back(s.digit != 0 ? static_cast<uint8_t>(s.digit) : 0xFF);
  b.push_back(static_cast<uint8_t>(s.name));
  Put16(b, 0);
  Put16(b, 0);
  const kesto::BandLayout bands = kesto::BandsFor(s.width, s.height, s.bits, s.extra_planes);
  const uint32_t row = (uint32_t{s.bits} * s.width + 7) / 8;
  Put16(b, static_cast<uint16_t>(bands.band_count * (s.extra_planes + 1)));
  for (int p = 0; p <= s.extra_planes; ++p) {
    Bytes plane(size_t{row} * s.height);
    for (size_t i = 0; i < plane.size(); ++i)
      plane[i] = static_cast<uint8_t>((i / 7) * 13 + (i / row) * 5 + p * 29);
    for (uint32_t first = 0; first < s.height; first += bands.band_rows) {
      const uint32_t rows = std::min<uint32_t>(bands.band_rows, s.height - first);
      const std::span<const uint8_t> part(plane.data() + size_t{first} * row, size_t{rows} * row);
      const Bytes block = s.bits == 16 ? kesto::PackWordRuns(part) : kesto::PackMarkerRuns(part);
      b.insert(b.end(), block.begin(), block.end());
    }
  }
  return b;
}

uint32_t PictureBytes(const Shape& s) {
  return (uint32_t{s.bits} * s.width + 7) / 8 * s.height * (s.extra_planes + 1u);
}

class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "kesto_image_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Seconds of one interpreter run of `script` with the picture as a member; `errors` gets what
// the run reported.
double RunSeconds(const Folder& folder, const std::string& script, const Bytes& picture,
                  std::string& errors) {
  const std::vector<kesto::LibraryMember> members = {{"b.txt", Bytes(script.begin(), script.end())},
                                                     {"big.pic", picture}};
  const kesto::BuiltLibrary built = kesto::BuildLibrary(members, kesto::LibraryLayout{});
  std::ofstream(folder.path() / "b.kl", std::ios::binary)
      .write(reinterpret_cast<const char*>(built.bytes.data()),
             static_cast<std::streamsize>(built.bytes.size()));
  const auto start = std::chrono::steady_clock::now();
  pc::Machine machine;
  machine.dos().MapDrive('C', folder.path());
  machine.dos().SetConsoleSink([&errors](int handle, std::string_view text) {
    if (handle == 2) errors += text;
  });
  kesto::InterpreterLaunch launch;
  launch.command_tail = " b.kl b /s /d /e";
  kesto::RunInterpreter(machine, launch);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Putup(benchmark::State& state, const Shape& shape, bool from_file) {
  constexpr int kPuts = 20;
  const Folder folder;
  const Bytes picture = PictureFile(shape);
  const std::string head = std::string("video ") + shape.mode + "\r\nset preload " +
                           (from_file ? "off" : "on") + "\r\npload big\r\n";
  std::string puts;
  for (int i = 0; i < kPuts; ++i) puts += from_file ? "pload big\r\nputup p0\r\n" : "putup p0\r\n";
  std::string loads_only;
  if (from_file)
    for (int i = 0; i < kPuts; ++i) loads_only += "pload big\r\n";
  // memcpy of the picture's bytes, the peer
  const uint32_t bytes = PictureBytes(shape);
  Bytes from(bytes, 0x5A), to(bytes);
  double put_seconds = 0, copy_seconds = 0;
  int runs = 0;
  for (auto _ : state) {
    std::string errors;
    const double with = RunSeconds(folder, head + puts, picture, errors);
    // a run that loads as often but never puts: what is left is the puts (and, from the
    // file, the reading and unpacking they cause)
    const double without = RunSeconds(folder, head + loads_only, picture, errors);
    if (!errors.empty()) {
      state.SkipWithError(errors.c_str());
      return;
    }
    put_seconds += (with - without) / kPuts;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) {
      std::memcpy(to.data(), from.data(), bytes);
      benchmark::DoNotOptimize(to.data());
    }
    copy_seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 20;
    ++runs;
  }
  state.counters["bytes"] = bytes;
  state.counters["ms_per_picture"] = put_seconds / runs * 1000;
  state.counters["memcpy_ms"] = copy_seconds / runs * 1000;
  state.counters["memcpy_ratio"] = put_seconds / copy_seconds;
}

constexpr Shape kPacked256 = {"x", 1024, 768, 8, 0, 'X', 0};
constexpr Shape kPlanar16 = {"m", 640, 480, 1, 3, 'M', 0};
constexpr Shape kHiColor = {"s2", 640, 480, 16, 0, 'S', '2'};

void BM_Putup1024x768x256Resident(benchmark::State& s) {
  Putup(s, kPacked256, false);
}
void BM_Putup1024x768x256FromPackedFile(benchmark::State& s) {
  Putup(s, kPacked256, true);
}
void BM_Putup640x480x16Planar(benchmark::State& s) {
  Putup(s, kPlanar16, false);
}
void BM_Putup640x480HiColor(benchmark::State& s) {
  Putup(s, kHiColor, false);
}
BENCHMARK(BM_Putup1024x768x256Resident)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Putup1024x768x256FromPackedFile)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Putup640x480x16Planar)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Putup640x480HiColor)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
