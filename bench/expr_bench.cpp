// Words evaluated per second for a mixed arithmetic and text expression, against the same
// computation in tclsh (an interpreter that also evaluates text), measured in the same run.
// The "tcl_ratio" counter is Kesto's rate divided by tclsh's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "expr/expressions.h"
#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "pc/machine.h"
#include "startup/program.h"

namespace {

constexpr const char* kWord = "(@n*7+3)%1000$\":\"$@name$(@n>>1)==\"418:widget6172\"";
constexpr const char* kTclLoop =
    "set n 12345; set name widget; "
    "puts [lindex [time {set r [expr {\"[expr {($n*7+3)%1000}]:$name[expr {$n>>1}]\" eq "
    "\"418:widget6172\"}]} 200000] 0]";

// Microseconds per evaluation in tclsh, or a negative number when tclsh cannot be run.
double TclMicroseconds() {
  const std::string command = std::string("echo '") + kTclLoop + "' | tclsh 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return -1;
  double us = -1;
  if (std::fscanf(pipe.get(), "%lf", &us) != 1) return -1;
  return us;
}

void BM_MixedExpression(benchmark::State& state) {
  pc::Machine machine;
  kesto::Program program(machine, kesto::BuildSettings{});
  program.data().Place(0x2000, 0x10000);
  program.heap().Reset();
  kesto::Expressions& x = program.expr();
  kesto::Values& values = x.values();
  x.variables().SetGlobal("n", values.MakeText("12345"));
  x.variables().SetGlobal("name", values.MakeText("widget"));
  const uint16_t text = values.MakeText(kWord);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    uint16_t cursor = text;
    const uint16_t value = x.evaluator().EvaluateExpression(cursor);
    if (values.ValueToNumber(value) != 1) {
      state.SkipWithError("wrong result");
      break;
    }
    values.Free(value);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.SetItemsProcessed(state.iterations());
  const double tcl_us = TclMicroseconds();
  if (tcl_us > 0 && elapsed.count() > 0) {
    const double kesto_per_s = static_cast<double>(state.iterations()) / elapsed.count();
    state.counters["tcl_per_s"] = 1e6 / tcl_us;
    state.counters["tcl_ratio"] = kesto_per_s * tcl_us / 1e6;
  }
}

}  // namespace

BENCHMARK(BM_MixedExpression);
