// The host's main sequence, shared by kestort and dosrun.
#include "host/host_runner.h"

#include <cstdio>

#include "host/key_stroke.h"
#include "host/run_plan.h"
#include "host/session.h"
#include "host/stop_signals.h"
#include "host/text_dump.h"
#include "pc/debug_log.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/video/video_system.h"

#ifndef KESTO_VERSION
// Fallback for builds that define no version; it is the word --version prints after the tool's
// name.
#define KESTO_VERSION "unknown"
#endif

namespace host {
namespace {

constexpr size_t kEchoLines = 5;

// A run that ends waiting for a key leaves its question on the screen, where headless no one
// sees it: its last lines go to standard error.
void EchoScreen(const std::string& tool, pc::Machine& machine,
                const std::vector<std::string>& shown) {
  // Rows carried by the stop win over the live display; the machine's text screen is read only
  // when there are none. If that read fails too, there is no text to quote, and a hint at
  // --screenshot is printed instead.
  std::vector<std::string> rows = shown;
  if (rows.empty() && !machine.video().TextScreen(rows)) {
    std::fprintf(stderr, "%s: the display is in a graphics mode (--screenshot saves it)\n",
                 tool.c_str());
    return;
  }
  std::vector<std::string> lines = LastNonEmptyLines(rows, kEchoLines);
  if (lines.empty()) return;
  std::fprintf(stderr, "%s: the screen shows:\n", tool.c_str());
  for (const std::string& line : lines) std::fprintf(stderr, "  %s\n", line.c_str());
}

}  // namespace

// Parsing, preparing, mapping drives and starting the session can each end the run with
// kExitBadUsage before the program starts. After that the exit code comes from the program or from
// the stop that ended it.
int RunHostMain(int argc, char** argv, ProgramKind kind, const ProgramEntry& entry) {
  const std::string tool = kind == ProgramKind::kLibrary ? "kestort" : "dosrun";
  auto fail = [&](const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", tool.c_str(), message.c_str());
    return kExitBadUsage;
  };

  std::vector<std::string> args(argv + 1, argv + argc);
  HostOptions options;
  std::string error;
  if (!ParseHostOptions(args, kind, options, error)) return fail(error);
  // The informational options are answered before PrepareRun, so they work without a program word
  // or usable folders.
  if (options.help) {
    std::fputs(HelpText(tool, kind).c_str(), stdout);
    return 0;
  }
  if (options.keys_help) {
    std::fputs(KeyNamesHelp().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s %s\n", tool.c_str(), KESTO_VERSION);
    return 0;
  }
  RunPlan plan;
  if (!PrepareRun(options, kind, plan, error)) return fail(error);
  // Channels are switched on before the machine is built, so they are already active during its
  // construction.
  if (!plan.debug_channels.empty()) pc::EnableDebugChannels(plan.debug_channels);
  InstallStopSignals();

  pc::MachineOptions machine_options;
  machine_options.profile = plan.profile;
  machine_options.clock_mode = plan.clock_mode;
  machine_options.mouse_driver = plan.mouse_driver;
  machine_options.cpu_speed = plan.cpu_speed;
  pc::Machine machine(machine_options);
  for (const DriveMap& d : plan.drives) {
    pc::dos::DriveAccess access{d.read_only, d.read_only ? 0 : plan.disk_quota_bytes};
    if (!machine.dos().MapDrive(d.letter, d.dir, access))
      return fail(std::string("cannot map drive ") + d.letter + ": to " + d.dir.string());
  }

  Session session(plan, tool);
  if (!session.Start(machine, error)) return fail(error);
  // The hooks are attached only after Start succeeds, so a failed start leaves no session pointer
  // in the machine.
  machine.SetHostHooks(&session);

  ProgramStart start{plan.program_dos_path, plan.command_tail, plan.program_words};
  int exit_code = 0;
  try {
    // A MachineStop unwinds the program from wherever it was and then joins the normal path below,
    // so captures are finished either way. Another exception type would pass through and skip
    // them.
    exit_code = entry(machine, start);
  } catch (const pc::MachineStop& stop) {
    session.ClearProgress();
    if (!stop.message.empty()) std::fprintf(stderr, "%s\n", stop.message.c_str());
    if (stop.waiting_for_key) EchoScreen(tool, machine, stop.shown);
    exit_code = stop.exit_code;
  }
  std::fflush(stdout);
  // The session is detached before Finish and before it goes out of scope; being declared after
  // the machine, it is destroyed first.
  machine.SetHostHooks(nullptr);
  session.Finish(machine);
  return exit_code;
}

}  // namespace host
