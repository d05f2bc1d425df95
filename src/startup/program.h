// The interpreter as one object: it holds the machine it runs on and owns every subsystem
// module, plus the few flags that every module reads (stop flag, exit code, batch error mode).
// It is also where the modules meet: the operations one module needs of another go through
// here, so each module names only the Program. There are no globals.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "memory/program_exit.h"

namespace pc {
class Machine;
struct FarPtr;
}  // namespace pc

namespace kesto {

class Startup;
class CurrentScript;
class ScriptEngine;
class ScriptErrors;
class DosCalls;
class DataSegment;
class NearHeap;
class FarArena;
class HandleManager;
class HandleTableMemory;
class RandomGenerator;
class FileDos;
class FileLayer;
class Library;
class Values;
class Expressions;
class Store;
class FileLayerFunctions;
class SwapFileFunctions;
class SwapStoresAroundExec;
enum class StoreId : uint16_t;
class Keyboard;
class Timer;
class Sound;
class FlowControl;
class Functions;
class ScriptCalls;
class Video;
class Images;
class Mouse;
class TextModule;
class Effects;
struct StartupSettings;

// Values of the stop flag.
inline constexpr int16_t kStopNone = 0;      // running
inline constexpr int16_t kStopScript = 1;    // stop the running script
inline constexpr int16_t kStopRestart = -1;  // stop and restart the interpreter

// Build settings held in the program image; a binding tool fills them for a bound program.
struct BuildSettings {
  std::string bound_name;            // 8.3 name of this program, empty for the plain interpreter
  bool ignore_command_line = false;  // command-line words are not read at all
};

class Program : public ProgramExit {
 public:
  Program(pc::Machine& machine, BuildSettings settings);
  ~Program() override;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pc::Machine& machine() { return machine_; }
  const BuildSettings& build_settings() const { return settings_; }

  // --- modules -------------------------------------------------------------------------
  DosCalls& dos() { return *dos_; }
  DataSegment& data() { return *data_; }
  RandomGenerator& random() { return *random_; }
  FarArena& far_arena() { return *far_arena_; }
  HandleManager& handles() { return *handles_; }
  NearHeap& heap() { return *heap_; }
  FileLayer& files() { return *files_; }
  Library& library() { return *library_; }
  Values& values() { return *values_; }
  Expressions& expr() { return *expr_; }
  ScriptErrors& errors() { return *errors_; }
  CurrentScript& script() { return *script_; }
  ScriptEngine& engine() { return *engine_; }
  Keyboard& keyboard() { return *keyboard_; }
  Timer& timer() { return *timer_; }
  Sound& sound() { return *sound_; }
  FlowControl& flow() { return *flow_; }
  Functions& functions() { return *functions_; }
  ScriptCalls& calls() { return *calls_; }
  Video& video() { return *video_; }
  Images& images() { return *images_; }
  Mouse& mouse() { return *mouse_; }
  TextModule& text() { return *text_; }
  Effects& effects() { return *effects_; }
  Startup& startup() { return *startup_; }

  // --- state every module reads ----------------------------------------------------------
  int16_t stop_flag() const { return stop_flag_; }
  void set_stop_flag(int16_t flag) { stop_flag_ = flag; }
  bool stopping() const { return stop_flag_ != kStopNone; }
  // Set together with the stop flag when a key or a reported error stopped the script.
  bool stopped_by_user() const { return stopped_by_user_; }
  void set_stopped_by_user(bool on) { stopped_by_user_ = on; }
  uint16_t exit_code() const { return exit_code_; }
  void set_exit_code(uint16_t code) { exit_code_ = code; }
  // Batch error mode (option d): script errors go to standard error and end the program.
  bool batch_errors() const { return batch_errors_; }
  void set_batch_errors(bool on) { batch_errors_ = on; }
  // Whether a mouse driver answered at start.
  bool mouse_present() const;

  // --- ways out --------------------------------------------------------------------------
  // Ends the process with `code`; a negative code prints the memory report first and exits
  // with (-code) & 0x7FFF. Closes every file and shuts the memory manager down on the way.
  [[noreturn]] void ExitProgram(int32_t code) override;
  bool exiting() const override;
  // Prints "\r\nABORT:- ", the message and "\r\n" through DOS, then ExitProgram(1).
  [[noreturn]] void Abort(std::string_view message);
  // A fatal report: restores the text screen, prints `report` through DOS as it is (the
  // caller supplies its line ends) and ends with code 1.
  [[noreturn]] void FatalReport(std::string_view report);
  // Returns the display to the exit text mode (at exit, in batch error mode, fatal reports).
  void RestoreTextScreen() override;
  // Reports script error 1-26, or load error 129-136 with the file name last tried: on screen,
  // or in batch error mode on standard error, ending the program.
  void ReportScriptError(int code);
  // Reports another module's message (a mode the hardware cannot show) the same way.
  void ReportScriptMessage(std::string_view message);

  // --- what the start-up and the script engine need of the other modules -----------------
  void StartMemoryManager();
  void ShutDownMemoryManager();
  void CloseAllFiles();
  void SeedRandom(uint32_t seed);
  uint16_t CreateTrackFile();
  void CloseTrackFile();
  // xmsmax, emsmax, diskmax: the swap store's set limit with kilobytes × 1024 bytes.
  void SetStoreLimit(StoreId store, int32_t kilobytes);
  // Around a DOS program run by exec: the XMS and EMS stores give their memory back to the
  // drivers (their data moves to the swap file) and come up again afterwards.
  void SuspendStoresForExec();
  void ResumeStoresAfterExec();
  bool OpenFirstLibrary(const std::string& name);
  std::optional<std::string> FirstScriptMember();
  bool RunFirstScript(const std::string& name, const std::vector<std::string>& words);
  void CloseLibrary();
  void RestoreVideoToText(uint16_t exit_text_mode);
  void ResetSystemTimer();
  void WaitForKey();
  // The file name buffer and the DOS error code of the file layer.
  std::string LastFileName();
  void ClearFileName();
  void ClearDosError();
  bool TakeDosError();
  // The loaders' input: OpenInput gives the size of the member or file found (nullopt when
  // none), ReadInput reads from it, CloseInput closes it unless it is the library.
  std::optional<uint32_t> OpenInput(std::string_view name, std::string_view extension);
  // The same trying each default extension in turn.
  std::optional<uint32_t> OpenInput(std::string_view name,
                                    std::span<const std::string_view> extensions);
  bool ReadInput(pc::FarPtr to, uint16_t count);
  void CloseInput();
  // The current input's file number and the size OpenInput gave for it (0 when none is open).
  uint16_t input_file() const { return input_file_; }
  uint32_t input_size() const { return input_size_; }
  // Shrinks the long-lived near blocks to their sizes so a new script text finds room.
  void TrimLongLivedBlocks();
  void DebugDisplay(uint16_t line);
  // Values of words.
  uint16_t EvaluateWord(uint16_t& cursor);
  bool IsText(uint16_t value);
  std::string TextOf(uint16_t value);
  int32_t ValueToNumber(uint16_t value);
  uint16_t MakeText(std::string_view text);
  uint16_t MakeLong(int32_t number);
  // Machine code the script loaded into its own memory blocks may be run as a command.
  bool IsLoadedCode(uint32_t far_address);
  uint16_t ExternalServiceTable();
  // Fills the callback table at the start of the data segment.
  void FillCallbackTable();
  // Subroutine frames of the variables.
  uint16_t LocalSize();
  void BeginLocalFrame();
  // A `when` binding for the key ran: true.
  bool RunKeyBinding(uint16_t key);

 private:
  pc::Machine& machine_;
  BuildSettings settings_;
  int16_t stop_flag_ = kStopNone;
  bool stopped_by_user_ = false;
  uint16_t exit_code_ = 0;
  bool batch_errors_ = false;
  uint16_t input_file_ = 0;
  uint32_t input_size_ = 0;

  // Modules, in construction order; a module may use those above it in its constructor.
  std::unique_ptr<DosCalls> dos_;
  std::unique_ptr<DataSegment> data_;
  std::unique_ptr<RandomGenerator> random_;
  std::unique_ptr<FarArena> far_arena_;
  std::unique_ptr<HandleManager> handles_;
  std::unique_ptr<NearHeap> heap_;
  std::array<std::unique_ptr<Store>, 6> stores_;
  std::unique_ptr<HandleTableMemory> table_memory_;
  std::unique_ptr<FileDos> file_dos_;
  std::unique_ptr<FileLayer> files_;
  std::unique_ptr<Library> library_;
  std::unique_ptr<FileLayerFunctions> file_functions_;
  std::unique_ptr<SwapFileFunctions> swap_files_;
  std::unique_ptr<SwapStoresAroundExec> around_exec_;
  std::unique_ptr<Values> values_;
  std::unique_ptr<Expressions> expr_;
  std::unique_ptr<ScriptErrors> errors_;
  std::unique_ptr<CurrentScript> script_;
  std::unique_ptr<ScriptEngine> engine_;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<Timer> timer_;
  std::unique_ptr<Sound> sound_;
  std::unique_ptr<FlowControl> flow_;
  std::unique_ptr<Functions> functions_;
  std::unique_ptr<ScriptCalls> calls_;
  std::unique_ptr<Video> video_;
  std::unique_ptr<Images> images_;
  std::unique_ptr<Mouse> mouse_;
  std::unique_ptr<TextModule> text_;
  std::unique_ptr<Effects> effects_;
  std::unique_ptr<Startup> startup_;
};

}  // namespace kesto
