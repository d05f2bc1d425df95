// Text drawing measured as whole kestort runs: a script draws a screenful of text again and
// again, the same script without the text is the baseline, and the difference gives
// characters per second. The peer is memcpy of the same glyphs' bytes (one glyph's bytes per
// character), in the same run: "memcpy_ratio" is how many times longer the text takes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path BuildDir() {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

fs::path WorkDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("kesto_text_bench_" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Runs `script` under kestort with the shipped 8 x 8 font in the library; the seconds it took.
double RunScript(const std::string& script) {
  const fs::path dir = WorkDir();
  std::ofstream(dir / "intro.txt", std::ios::binary) << script;
  fs::copy_file(BuildDir() / "fonts" / "fixed8.fnt", dir / "fixed8.fnt",
                fs::copy_options::overwrite_existing);
  const std::string kltool = (BuildDir() / "kltool").string();
  const std::string kestort = (BuildDir() / "kestort").string();
  const std::string make = "cd '" + dir.string() + "' && '" + kltool +
                           "' create show.kl intro.txt fixed8.fnt > /dev/null";
  if (std::system(make.c_str()) != 0) return 0;
  const std::string run =
      "cd '" + dir.string() + "' && '" + kestort + "' --headless show.kl /s /d /e > /dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(run.c_str()) != 0) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// memcpy of one glyph's bytes per character, from a font-sized table into a screen-sized one.
double MemcpySeconds(size_t characters, size_t glyph_bytes) {
  std::vector<uint8_t> font(256 * glyph_bytes, 0x5A);
  std::vector<uint8_t> screen(characters * glyph_bytes, 1);
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < characters; ++i) {
    std::memcpy(screen.data() + i * glyph_bytes, font.data() + (i & 0xFF) * glyph_bytes,
                glyph_bytes);
  }
  benchmark::DoNotOptimize(screen.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `rounds` times a screenful of `characters` characters drawn by `draw` after `setup`.
void Measure(benchmark::State& state, const std::string& setup, const std::string& draw, int rounds,
             size_t characters, size_t glyph_bytes) {
  const std::string head = setup + "set s string(" + std::to_string(characters) +
                           ", \"k\")\r\nmark " + std::to_string(rounds) + "\r\n";
  for (auto _ : state) {
    const double with = RunScript(head + draw + "loop\r\n");
    const double without = RunScript(head + "loop\r\n");
    const double seconds = std::max(with - without, 1e-9);
    const double total = static_cast<double>(characters) * rounds;
    const double memcpy = MemcpySeconds(characters * static_cast<size_t>(rounds), glyph_bytes);
    state.SetIterationTime(seconds);
    state.counters["chars_per_s"] = total / seconds;
    state.counters["memcpy_chars_per_s"] = total / memcpy;
    state.counters["memcpy_ratio"] = seconds / memcpy;
  }
}

// 1024 x 768 x 256 with the pixel renderer: 128 x 96 cells' worth of characters of 8 x 8.
void BM_PixelRenderer1024x768x8(benchmark::State& s) {
  Measure(s, "video x\r\nfload fixed8\r\n", "text 0 760 @s\r\n", 5, 128 * 96, 8);
}

// The same screen with quicktext: whole 8 x 8 cells.
void BM_CellRendererQuicktext1024x768x8(benchmark::State& s) {
  Measure(s, "video x\r\nfload fixed8\r\nset quicktext on\r\n", "text 0 760 @s\r\n", 5, 128 * 96,
          8);
}

// 80 x 50 text with the cell renderer: a character and its attribute per cell.
void BM_CellRendererText80x50(benchmark::State& s) {
  Measure(s, "video 3\r\n", "text 0 @maxy @s\r\n", 50, 80 * 50, 2);
}

}  // namespace

BENCHMARK(BM_PixelRenderer1024x768x8)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellRendererQuicktext1024x768x8)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellRendererText80x50)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
