// Statements per second through the whole interpreter: a library with one long script of
// simple statements is run start to end on a fresh virtual PC; a run of an empty script
// gives the start-up and exit cost to subtract. The counted loops run against the same loop
// at the top level of a tclsh script in the same run: "tcl_ratio" is Kesto's speed divided
// by tclsh's (1 = as fast).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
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

// Seconds tclsh takes for `loop` at the top level of a script, or a negative number when
// tclsh cannot be run.
double TclSeconds(const std::string& loop) {
  const auto path = std::filesystem::temp_directory_path() / "kesto_statements_bench.tcl";
  std::ofstream(path) << "set t0 [clock microseconds]\n"
                      << loop << "\nputs [expr {[clock microseconds] - $t0}]\n";
  const std::string command = "tclsh " + path.string() + " 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return -1;
  double us = -1;
  if (std::fscanf(pipe.get(), "%lf", &us) != 1) return -1;
  return us / 1e6;
}

constexpr int kLoopPasses = 200000;

// A counted loop around `body` (`body_statements` lines ending in CR LF), against `tcl_loop`.
void RunLoop(benchmark::State& state, const std::string& setup, const std::string& body,
             int body_statements, const std::string& tcl_loop) {
  const std::string script =
      setup + "mark 1 " + std::to_string(kLoopPasses) + "\r\n" + body + "loop\r\n";
  const auto dir = MakeLibrary(script);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    RunOnce(dir, state);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const int64_t statements = int64_t{kLoopPasses} * (body_statements + 1);
  state.SetItemsProcessed(state.iterations() * statements);
  const double tcl = TclSeconds(tcl_loop);
  if (tcl > 0 && seconds > 0) {
    const double kesto_per_s = static_cast<double>(state.iterations() * statements) / seconds;
    state.counters["tcl_per_s"] = static_cast<double>(statements) / tcl;
    state.counters["tcl_ratio"] = kesto_per_s * tcl / static_cast<double>(statements);
  }
}

std::string TclFor(const std::string& body) {
  return "for {set i 1} {$i <= " + std::to_string(kLoopPasses) + "} {incr i} {" + body + "}";
}

// mark/loop with nothing inside.
void BM_EmptyLoop(benchmark::State& state) {
  RunLoop(state, "", "", 0, TclFor(""));
}
// One arithmetic statement per pass.
void BM_ArithmeticLoop(benchmark::State& state) {
  RunLoop(state, "set x 0\r\n", "set x @x+3*2-1\r\n", 1,
          "set x 0\n" + TclFor("set x [expr {$x+3*2-1}]"));
}
// Four expressions per pass.
void BM_FourExpressionLoop(benchmark::State& state) {
  RunLoop(state, "set x 0\r\n", "set a @x+1\r\nset b @a*2\r\nset c @b-@a\r\nset x @c\r\n", 4,
          "set x 0\n" + TclFor("set a [expr {$x+1}]; set b [expr {$a*2}]; "
                               "set c [expr {$b-$a}]; set x $c"));
}

}  // namespace

BENCHMARK(BM_EmptyLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArithmeticLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourExpressionLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DotStatements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendStatements)->Unit(benchmark::kMillisecond);
