// Statements per second through the whole interpreter: a library with one long script of
// simple statements is run start to end on a fresh virtual PC; a run of an empty script
// gives the start-up and exit cost to subtract.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/library_format.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "startup/run_interpreter.h"

namespace {

std::filesystem::path MakeLibrary(const std::string& script) {
  const auto dir = std::filesystem::temp_directory_path() / "kesto_statements_bench";
  std::filesystem::create_directories(dir);
  std::vector<kesto::LibraryMember> members = {
      {"bench.txt", std::vector<uint8_t>(script.begin(), script.end())}};
  const kesto::BuiltLibrary built = kesto::BuildLibrary(members, kesto::LibraryLayout{});
  std::ofstream(dir / "bench.kl", std::ios::binary)
      .write(reinterpret_cast<const char*>(built.bytes.data()),
             static_cast<std::streamsize>(built.bytes.size()));
  return dir;
}

void RunOnce(const std::filesystem::path& dir, benchmark::State& state) {
  pc::Machine machine;
  machine.dos().MapDrive('C', dir);
  machine.dos().SetConsoleSink([](int, std::string_view) {});
  kesto::InterpreterLaunch launch;
  launch.command_tail = " bench /s /d";
  if (kesto::RunInterpreter(machine, launch) != 0) state.SkipWithError("the script failed");
}

void RunScript(benchmark::State& state, const std::string& line, int lines) {
  std::string script;
  for (int i = 0; i < lines; ++i) script += line;
  const auto dir = MakeLibrary(script);
  for (auto _ : state) RunOnce(dir, state);
  state.SetItemsProcessed(state.iterations() * lines);
}

// Start-up, an empty script and the exit.
void BM_EmptyScript(benchmark::State& state) {
  RunScript(state, "", 0);
}
// Lines the loop cuts and splits into words, skipped for their "." command word.
void BM_DotStatements(benchmark::State& state) {
  RunScript(state, ". a 12 \"b c\"\r\n", 4000);
}
// send to the NUL device: word splitting, the command table, a handler and DOS file calls.
void BM_SendStatements(benchmark::State& state) {
  RunScript(state, "send nul a b\r\n", 3000);
}

}  // namespace

BENCHMARK(BM_EmptyScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DotStatements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendStatements)->Unit(benchmark::kMillisecond);
