// The start-up sequence, the main sequence and the end of the program.
#include "startup/startup.h"

#include <algorithm>

#include "expr/expressions.h"
#include "expr/number_text.h"
#include "expr/settings.h"
#include "input/mouse_commands.h"
#include "memory/data_segment.h"
#include "memory/handle_entry.h"
#include "pc/machine.h"
#include "startup/command_line.h"
#include "startup/dos_calls.h"
#include "startup/near_segment_plan.h"
#include "startup/options.h"
#include "startup/program.h"
#include "video/video.h"

namespace kesto {
namespace {

constexpr uint16_t kPspTopOfMemory = 0x02;
constexpr uint16_t kPspEnvironment = 0x2C;
constexpr uint16_t kPspTail = 0x80;
// The data segment starts right after the PSP.
constexpr uint16_t kPspParagraphs = 0x10;
constexpr uint16_t kStaticParagraphs = (data_layout::kStaticEnd + 15) / 16;
constexpr uint16_t kMarkProbeParagraphs = 800;
constexpr size_t kMaxNameLength = 64;

constexpr std::string_view kUsage = "usage: KESTORT libfile [ textnames...]\r\n";

std::string ModeText(uint16_t name) {
  std::string text(1, static_cast<char>(name & 0xFF));
  if (name >> 8) text.push_back(static_cast<char>(name >> 8));
  return text;
}

}  // namespace

Startup::Startup(Program& program) : program_(program) {}

// --- start-up sequence -----------------------------------------------------------------------

void Startup::Main(uint16_t psp) {
  psp_ = psp;
  data_segment_ = static_cast<uint16_t>(psp + kPspParagraphs);
  for (;;) {
    if (!SizeMemory()) {
      program_.dos().Print("Not enough memory to run program");
      program_.dos().Exit(255);
    }
    PrepareSegment();
    program_.StartMemoryManager();
    ReadWords();
    if (MainSequence() == Sequence::kExit) ExitProgram(0);
    // A restart: every file closed and the memory manager down, as at exit, then the
    // sequence again from the memory sizing with the new near space limit.
    ShutDown();
    memory_mark_ = 0;
  }
}

uint16_t Startup::NearRoomFor(uint16_t paragraphs) const {
  if (near_room_ == 0) return paragraphs;  // not sized yet: nothing limits the request
  const uint16_t top = program_.machine().memory().Read16(pc::FarPtr{psp_, kPspTopOfMemory});
  const auto plan = PlanNearSegment(top, data_segment_, kStaticParagraphs, paragraphs);
  return plan ? static_cast<uint16_t>(plan->near_end - data_segment_ - kStaticParagraphs) : 0;
}

bool Startup::SizeMemory() {
  pc::Memory& memory = program_.machine().memory();
  // Until the segment is laid out, DOS calls borrow the PSP's command-tail area; the tail is
  // read again from there only after a successful sizing.
  const uint16_t top = memory.Read16(pc::FarPtr{psp_, kPspTopOfMemory});
  const auto plan = PlanNearSegment(top, data_segment_, kStaticParagraphs, near_space_limit_);
  if (!plan) {
    program_.dos().SetScratch(pc::FarPtr{psp_, kPspTail}, 0x80);
    return false;
  }
  near_end_ = plan->near_end;
  near_room_ = static_cast<uint16_t>(plan->near_end - data_segment_ - kStaticParagraphs);
  DataSegment& data = program_.data();
  data.Place(data_segment_, plan->stack_pointer);
  program_.dos().SetScratch(data.Far(data_layout::kCallBuffer), data_layout::kCallBufferSize);
  // The program's block ends with the near segment; the rest is the far arena's.
  if (!program_.dos().Resize(psp_, static_cast<uint16_t>(plan->near_end - psp_)).ok()) {
    program_.dos().SetScratch(pc::FarPtr{psp_, kPspTail}, 0x80);
    return false;
  }
  program_.machine().SetNativeStack(
      pc::FarPtr{data_segment_, static_cast<uint16_t>(plan->stack_pointer)});
  return true;
}

void Startup::PrepareSegment() {
  DataSegment& data = program_.data();
  // the static data starts cleared
  data.Fill(0, data_layout::kStaticEnd, 0);
  // CPU class: the test routine runs in the free space below the stack
  const uint16_t sp = static_cast<uint16_t>(data.stack_pointer());
  cpu_ = DetectCpuClass(program_.machine(), data.Far(static_cast<uint16_t>(sp - 0x100)),
                        data.Far(static_cast<uint16_t>(sp - 0x10)));
  program_.video().palette().set_cpu_8086(cpu_.i8086);
}

void Startup::ReadWords() {
  pc::Memory& memory = program_.machine().memory();
  const uint8_t length = std::min<uint8_t>(memory.Read8(pc::FarPtr{psp_, kPspTail}), 127);
  std::vector<uint8_t> tail(length);
  memory.ReadBlock(pc::FarPtr{psp_, kPspTail + 1}.Linear(), tail);
  CommandWords split = SplitCommandLine(tail);
  if (split.too_many) {
    program_.dos().Print("\r\nToo many arguments\r\n");
    ExitProgram(1);
  }
  words_ = std::move(split.words);
}

Startup::Sequence Startup::MainSequence() {
  DosCalls& dos = program_.dos();
  // 1: the memory-used mark, the first free paragraph above the program
  if (const DosResult probe = dos.Allocate(kMarkProbeParagraphs); probe.ok()) {
    dos.Free(probe.value);
    memory_mark_ = static_cast<uint16_t>(probe.value - 1);
  }
  // 2
  program_.FillCallbackTable();
  // 3
  dos.SetBreakCheck(false);
  // 4-5: random seed and error reporter belong to their modules
  program_.SeedRandom(program_.machine().memory().Read32(0x46C));
  // 6
  StartMouse(program_);
  // 7
  library_name_.clear();
  script_name_.clear();
  settings_ = StartupSettings{};
  ordered_video_options_.clear();
  // 8
  if (!program_.build_settings().bound_name.empty()) TakeBoundLibraryName();
  // 9
  if (!program_.build_settings().ignore_command_line) {
    for (const std::string& word : words_) {
      if (word[0] == '-' || word[0] == '/') {
        ApplyOption(std::string_view(word).substr(1));
      } else if (word.size() > kMaxNameLength) {
        Abort("Name too long");
      } else if (library_name_.empty()) {
        library_name_ = word;
      } else {
        script_name_ = word;
      }
    }
  }
  // 10-12
  DetectVideo();
  RecordStartupDirectory();
  PrintBanner();
  // 13: the command name index is part of the command table itself
  // 14
  // as set blink off: on a CGA through its mode register, on an EGA or VGA through the BIOS
  program_.video().palette().SetBlink(false);
  RecordMemoryStatistics();
  // 15
  return OpenLibraryAndRun();
}

void Startup::TakeBoundLibraryName() {
  library_name_ = program_.build_settings().bound_name;
  if (program_.dos().Version() >= 3) {
    std::string path = EnvironmentProgramPath();
    if (!path.empty()) {
      for (char& c : path) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      }
      library_name_ = path;
    }
  }
  settings_.banner = false;
}

std::string Startup::EnvironmentProgramPath() {
  pc::Memory& memory = program_.machine().memory();
  const uint16_t env = memory.Read16(pc::FarPtr{psp_, kPspEnvironment});
  if (env == 0) return {};
  // past the strings and their double NUL, then the 16-bit count, then the path
  uint32_t at = uint32_t{env} << 4;
  const uint32_t end = at + 0x8000;
  while (at + 1 < end && !(memory.Read8(at) == 0 && memory.Read8(at + 1) == 0)) ++at;
  if (at + 1 >= end) return {};
  return memory.ReadString(at + 4, 128);
}

void Startup::ApplyOption(std::string_view text) {
  const ParsedOption parsed = ParseOption(text);
  if (parsed.option == Option::kNone) {
    program_.ReportScriptError(22);
    return;
  }
  if (parsed.bad_separator) program_.ReportScriptError(22);
  const int32_t number = TextToNumber(parsed.value);
  switch (parsed.option) {
    case Option::kA:
      settings_.mouse_accel_off = true;
      program_.expr().settings().mouse_accel = 0;  // as set mouseaccel off
      break;
    case Option::kBiospal:
      settings_.biospal = true;
      program_.expr().settings().biospal = 1;  // as set biospal on
      break;
    case Option::kD:
      program_.set_batch_errors(true);
      break;
    case Option::kDiskmax:
    case Option::kDm:
      settings_.disk_limit_kb = number;
      program_.SetStoreLimit(StoreId::kDisk, number);
      break;
    case Option::kE:
      settings_.no_exit_restore = true;
      break;
    case Option::kEm:
    case Option::kEmsmax:
      settings_.ems_limit_kb = number;
      program_.SetStoreLimit(StoreId::kEms, number);
      break;
    case Option::kF:
      settings_.memory_report = true;
      break;
    case Option::kM:
      break;
    case Option::kNosvga:
      settings_.no_svga = true;
      break;
    case Option::kP:
      ordered_video_options_.push_back({});
      settings_.keep_screen = true;
      settings_.banner = false;
      break;
    case Option::kR:
      settings_.no_retrace_wait = true;
      break;
    case Option::kS:
      settings_.banner = !settings_.banner;
      break;
    case Option::kT:
      program_.CreateTrackFile();
      break;
    case Option::kV:
      ordered_video_options_.emplace_back(parsed.value);
      break;
    case Option::kVesa:
      settings_.vesa_only = true;
      break;
    case Option::kXm:
    case Option::kXmsmax:
      settings_.xms_limit_kb = number;
      program_.SetStoreLimit(StoreId::kXms, number);
      break;
    case Option::kNone:
      break;
  }
}

void Startup::DetectVideo() {
  Video& video = program_.video();
  mode_on_screen_ = video.StartUp(settings_.no_svga, settings_.vesa_only);
  // option r: the display needs no retrace wait, whatever the detection found
  if (settings_.no_retrace_wait) video.detection().adapter().no_snow = true;
  video.modes().keep_screen = settings_.keep_screen;
  // the exit text mode: the mode on screen from "3" to "A", "2" on a monochrome display
  exit_text_mode_ = MakeModeName('1');
  if (mode_on_screen_ != 0xFFFF && mode_on_screen_ >= '3' && mode_on_screen_ <= 'A')
    exit_text_mode_ = mode_on_screen_;
  if (video.detection().adapter().mono_active) exit_text_mode_ = MakeModeName('2');
  first_run_video_mode_.clear();
  startup_video_mode_ = 0;
  if (mode_on_screen_ >= 'A' && mode_on_screen_ != 0xFFFF) {
    first_run_video_mode_ = ModeText(mode_on_screen_);
    startup_video_mode_ = mode_on_screen_;
  }
  // p and v in command-line order; p (an empty entry) takes the mode on screen
  for (const std::string& mode : ordered_video_options_) {
    if (mode.empty()) {
      first_run_video_mode_ = ModeText(mode_on_screen_);
      startup_video_mode_ = mode_on_screen_;
    } else {
      first_run_video_mode_ = mode;
    }
  }
}

void Startup::RecordStartupDirectory() {
  DosCalls& dos = program_.dos();
  const uint8_t drive = dos.CurrentDrive();
  startup_directory_ =
      std::string(1, static_cast<char>('A' + drive)) + ":\\" + dos.CurrentDirectory(0).value_or("");
}

void Startup::PrintBanner() {
  if (!settings_.banner) return;
  DosCalls& dos = program_.dos();
  dos.Print("\r\nThe KESTO Interpreter\r\n");
  dos.Print("Version 5.0");
  dos.Print("\r\n\r\n");
  dos.Print("\r\n");
  if (!program_.mouse_present()) dos.Print("No ");
  dos.Print("Microsoft-compatible mouse driver found.\r\n\r\n");
}

Startup::Sequence Startup::OpenLibraryAndRun() {
  // a-d
  if (library_name_.empty()) Abort(kUsage);
  if (library_name_.find('.') == std::string::npos) library_name_ += ".kl";
  if (!program_.OpenFirstLibrary(library_name_)) Abort("Can't open .kl file");
  // e
  if (script_name_.empty()) {
    std::optional<std::string> first = program_.FirstScriptMember();
    if (!first) Abort(".txt file not found in .kl");
    script_name_ = *first;
  }
  // f
  if (program_.RunFirstScript(script_name_, words_)) return Sequence::kRestart;
  // g
  EndProgram();
}

// --- the end ---------------------------------------------------------------------------------

void Startup::EndProgram() {
  program_.CloseLibrary();
  if (!settings_.no_exit_restore && !screen_restored_) RestoreTextScreen();
  RestoreStartupDirectory();
  if (settings_.memory_report) ExitProgram(-0x8000);  // the report, then exit code 0
  ExitProgram(program_.exit_code());
}

void Startup::RestoreStartupDirectory() {
  if (startup_directory_.size() < 2 || startup_directory_[1] != ':') return;
  DosCalls& dos = program_.dos();
  dos.SelectDrive(static_cast<uint8_t>(startup_directory_[0] - 'A'));
  std::string dir = startup_directory_.substr(2);
  while (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
  if (!dir.empty()) dos.ChangeDirectory(dir);
}

void Startup::RestoreTextScreen() {
  program_.RestoreVideoToText(exit_text_mode_);
  screen_restored_ = true;
}

void Startup::RecordMemoryStatistics() {
  recorded_memory_used_ = (uint32_t{memory_mark_ != 0 ? memory_mark_ : near_end_} - psp_) * 16;
}

void Startup::PrintMemoryReport() {
  DosCalls& dos = program_.dos();
  dos.Print("\r\n\t");
  if (memory_mark_ != 0) {
    dos.Print(NumberToText(static_cast<int32_t>((uint32_t{memory_mark_} - psp_) * 16)));
    dos.Print(" bytes of memory used, ");
  }
  const DataSegment& data = program_.data();
  const int32_t free_near = static_cast<int32_t>(data.stack_pointer()) -
                            data.Word(data_layout::kHeapTop) - kStackReserveBytes;
  dos.Print(NumberToText(free_near));
  dos.Print(" bytes of local memory free\r\n\r\n");
}

void Startup::ShutDown() {
  program_.CloseAllFiles();
  program_.ShutDownMemoryManager();
}

void Startup::ExitProgram(int32_t code) {
  // A fatal condition met on the way out (closing the files, shutting the memory manager
  // down) does not begin the way out again: the process ends at once with the first code.
  if (exiting_) program_.dos().Exit(exit_code_);
  exiting_ = true;
  if (code < 0) {
    PrintMemoryReport();
    code = (-code) & 0x7FFF;
  }
  exit_code_ = static_cast<uint8_t>(code);
  ShutDown();
  program_.dos().Exit(exit_code_);
}

void Startup::Abort(std::string_view message) {
  DosCalls& dos = program_.dos();
  dos.Print("\r\nABORT:- ");
  dos.Print(message);
  dos.Print("\r\n");
  ExitProgram(1);
}

}  // namespace kesto
