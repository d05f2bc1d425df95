// Making the modules in order, and the operations through which they reach one another.
#include "startup/program.h"

#include "effects/effects.h"
#include "expr/expressions.h"
#include "expr/functions.h"
#include "expr/number_text.h"
#include "expr/values.h"
#include "image/image_commands.h"
#include "image/images.h"
#include "input/keyboard.h"
#include "input/keyboard_commands.h"
#include "input/mouse.h"
#include "input/mouse_commands.h"
#include "input/sound.h"
#include "input/timer.h"
#include "input/timer_commands.h"
#include "library/file_dos.h"
#include "library/file_layer.h"
#include "library/library.h"
#include "library/library_format.h"
#include "library/random_generator.h"
#include "memory/basic_stores.h"
#include "memory/data_segment.h"
#include "memory/debug_line.h"
#include "memory/far_arena.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "memory/store_disk.h"
#include "memory/store_ems.h"
#include "memory/store_xms.h"
#include "memory/swap_exec.h"
#include "pc/machine.h"
#include "pc/port_bus.h"
#include "script/calls.h"
#include "script/current_script.h"
#include "script/flow_control.h"
#include "script/script_engine.h"
#include "script/script_errors.h"
#include "startup/bios_screen.h"
#include "startup/dos_calls.h"
#include "startup/file_layer_functions.h"
#include "startup/handle_table_memory.h"
#include "startup/startup.h"
#include "startup/swap_file_functions.h"
#include "text/status_screen.h"
#include "text/text_commands.h"
#include "text/text_module.h"
#include "video/page_commands.h"
#include "video/palette_commands.h"
#include "video/video.h"
#include "video/video_commands.h"

namespace kesto {
namespace {

// The call buffer of the static area: its first half for the DOS calls of the start-up and
// the file layer, its second half for the library's reads and writes.
constexpr uint16_t kDosBuffer = data_layout::kCallBuffer;
constexpr uint16_t kDosBufferBytes = data_layout::kCallBufferSize / 2;
// Starts where the DOS half ends, so a path or buffer handed to DOS does not overwrite library
// data.
constexpr uint16_t kLibraryBuffer = data_layout::kCallBuffer + kDosBufferBytes;

}  // namespace

// The order of construction matters: modules take references to ones made earlier, and moving one
// above what it uses would dereference a null pointer. Several also receive *this while later
// members are still null, so their constructors must not call back into operations that need those
// members. Where two modules need each other, the link is set by a separate call once both exist.
Program::Program(pc::Machine& machine, BuildSettings settings)
    : machine_(machine), settings_(std::move(settings)) {
  dos_ = std::make_unique<DosCalls>(machine);
  data_ = std::make_unique<DataSegment>(machine.memory());
  random_ = std::make_unique<RandomGenerator>();
  far_arena_ = std::make_unique<FarArena>(machine.memory());
  handles_ = std::make_unique<HandleManager>(machine, *far_arena_, *data_, *dos_, *this);
  heap_ = std::make_unique<NearHeap>(machine, *data_, *handles_, *this);
  // The stores: memory only, fill, read-only file regions; the swap stores are not there.
  auto file_store = std::make_unique<FileStore>(*handles_);
  // Ownership moves into stores_ below; this plain pointer is kept to attach the file functions
  // later, as the file layer they need cannot exist before the handle manager.
  FileStore* ro_disk = file_store.get();
  stores_[static_cast<int>(StoreId::kMem)] = std::make_unique<MemStore>();
  stores_[static_cast<int>(StoreId::kNoDev)] = std::make_unique<FillStore>(*handles_);
  stores_[static_cast<int>(StoreId::kRODisk)] = std::move(file_store);
  auto disk_store = std::make_unique<DiskStore>(*handles_);
  DiskStore* disk = disk_store.get();
  stores_[static_cast<int>(StoreId::kDisk)] = std::move(disk_store);
  stores_[static_cast<int>(StoreId::kEms)] = std::make_unique<EmsStore>(*handles_, *data_);
  stores_[static_cast<int>(StoreId::kXms)] = std::make_unique<XmsStore>(*handles_, *data_);
  around_exec_ = std::make_unique<SwapStoresAroundExec>();
  // The handle manager gets plain pointers, while stores_ keeps ownership, so the stores must stay
  // alive as long as handles may use them.
  for (int id = 0; id < kStoreCount; ++id) {
    handles_->SetStore(static_cast<StoreId>(id), stores_[id].get());
  }
  table_memory_ = std::make_unique<HandleTableMemory>(*handles_);
  file_dos_ = std::make_unique<FileDos>(machine, data_->Far(kDosBuffer), kDosBufferBytes);
  files_ = std::make_unique<FileLayer>(machine, *file_dos_, *table_memory_, *random_);
  library_ =
      std::make_unique<Library>(machine, *files_, *table_memory_, data_->Far(kLibraryBuffer));
  file_functions_ = std::make_unique<FileLayerFunctions>(*files_);
  // Closes the circle: the file layer keeps its tables in handles, and the read-only store of
  // those handles reads through the file layer.
  ro_disk->SetFiles(file_functions_.get());
  swap_files_ = std::make_unique<SwapFileFunctions>(machine, *dos_);
  disk->SetAccess(swap_files_.get());
  values_ = std::make_unique<Values>(*data_, *heap_);
  expr_ = std::make_unique<Expressions>(*this, *data_, *heap_);
  // The figure is worked out when the source is called, not here. The lambda copies the id because
  // the loop variable is gone by then.
  for (auto [variable, store] :
       {std::pair{kSvXmsfree, StoreId::kXms}, {kSvEmsfree, StoreId::kEms}}) {
    const StoreId id = store;  // a lambda cannot capture a structured binding in clang 14
    expr_->system_variables().SetSource(
        variable, [this, id] { return static_cast<int32_t>(handles_->store(id).FreeFigure()); });
  }
  errors_ = std::make_unique<ScriptErrors>(*this);
  script_ = std::make_unique<CurrentScript>(*this);
  engine_ = std::make_unique<ScriptEngine>(*this);
  keyboard_ = std::make_unique<Keyboard>(machine, *this);
  timer_ = std::make_unique<Timer>(machine, expr_->settings(), *keyboard_);
  sound_ = std::make_unique<Sound>(machine, *timer_);
  flow_ = std::make_unique<FlowControl>(*this);
  functions_ = std::make_unique<Functions>(*this);
  // The evaluator is part of expr_, which was made before Functions, so the function bodies are
  // attached afterwards.
  expr_->evaluator().set_function_bodies(functions_.get());
  calls_ = std::make_unique<ScriptCalls>(*this);
  video_ = std::make_unique<Video>(machine, *heap_, *handles_);
  images_ = std::make_unique<Images>(video_->surface(), *heap_, *handles_);
  mouse_ =
      std::make_unique<Mouse>(machine, *data_, expr_->settings(), video_->surface(), *handles_);
  text_ =
      std::make_unique<TextModule>(machine, *data_, *heap_, *handles_, *video_, expr_->settings());
  effects_ = std::make_unique<Effects>(*this);
  // The connecting calls get the whole program, so they come after the modules above are made.
  ConnectKeyboard(*this);
  ConnectTimer(*this);
  ConnectVideo(*this);
  ConnectPages(*this);
  ConnectImages(*this);
  ConnectEffects(*this);
  ConnectPalette(*this);
  ConnectMouse(*this);
  ConnectText(*this);
  expr_->AttachRunHooks(*engine_);
  // Made last: ExitProgram, Abort, exiting and RestoreTextScreen go through startup_, so none of
  // them may be called while the constructor is still running.
  startup_ = std::make_unique<Startup>(*this);
}

// Defined here because a unique_ptr can delete its object only where the type is complete, which
// the includes above provide.
Program::~Program() = default;

// --- ways out --------------------------------------------------------------------------------

void Program::ExitProgram(int32_t code) {
  startup_->ExitProgram(code);
}

bool Program::mouse_present() const {
  return mouse_->driver_found();
}

bool Program::exiting() const {
  return startup_->exiting();
}

void Program::Abort(std::string_view message) {
  startup_->Abort(message);
}

void Program::FatalReport(std::string_view report) {
  // The screen is restored before printing, since a mode change afterwards could wipe the report.
  RestoreTextScreen();
  dos_->Print(report);
  startup_->ExitProgram(1);
}

void Program::RestoreTextScreen() {
  startup_->RestoreTextScreen();
}

void Program::ReportScriptMessage(std::string_view message) {
  errors_->ReportScriptMessage(message);
}

void Program::ReportScriptError(int code) {
  errors_->ReportScriptError(code);
}

// --- memory manager and files ----------------------------------------------------------------

void Program::StartMemoryManager() {
  // The start-up must already know the PSP and the near segment's end, because the far arena is
  // placed from them. The file layer is started through the callback given to the handle manager,
  // as its tables live in handles.
  const uint16_t psp = startup_->psp();
  far_arena_->Place(startup_->near_end(), psp);
  heap_->Reset();
  handles_->Start([this] { files_->Start(); });
}

void Program::ShutDownMemoryManager() {
  // Skips End when the stores are already down, so a repeated call on the way out does not end
  // them twice.
  if (!handles_->stores_down()) handles_->End();
}

void Program::CloseAllFiles() {
  if (files_->started()) files_->FileCloseAll();
}

void Program::SeedRandom(uint32_t seed) {
  random_->SeedRandom(seed);
}

uint16_t Program::CreateTrackFile() {
  library_->StartTracking();
  return library_->track_file();
}

void Program::CloseTrackFile() {
  library_->EndTracking();
}

void Program::SetStoreLimit(StoreId store, int32_t kilobytes) {
  // Kilobytes become bytes in unsigned arithmetic: 512 gives 524288, and a negative figure wraps
  // to a very large limit (-1 gives FFFFFC00h).
  handles_->store(store).SetLimit(static_cast<uint32_t>(kilobytes) * 1024u);
}

void Program::SuspendStoresForExec() {
  around_exec_->Suspend(*handles_);
}

void Program::ResumeStoresAfterExec() {
  around_exec_->Resume(*handles_);
}

// --- library and the first script ------------------------------------------------------------

bool Program::OpenFirstLibrary(const std::string& name) {
  // The name is recorded only after a successful opening, so a failure leaves the previous name in
  // place.
  if (library_->OpenLibrary(name) <= 0) return false;
  library_->set_current_library_name(name);
  return true;
}

std::optional<std::string> Program::FirstScriptMember() {
  return library_->FirstMemberWithExtension(".txt");
}

bool Program::RunFirstScript(const std::string& name, const std::vector<std::string>& words) {
  return engine_->RunScript(name, words);
}

void Program::CloseLibrary() {
  library_->CloseLibrary();
}

std::string Program::LastFileName() {
  return library_->file_name_buffer();
}

void Program::ClearFileName() {
  library_->set_file_name_buffer("");
}

void Program::ClearDosError() {
  files_->set_dos_error(0);
}

bool Program::TakeDosError() {
  return files_->TakeDosError();
}

std::optional<uint32_t> Program::OpenInput(std::string_view name, std::string_view extension) {
  // The array lives until the call returns, long enough for the span the other overload takes.
  const std::string_view extensions[] = {extension};
  return OpenInput(name, extensions);
}

// Gives the size of the input found, 0 for one that exists but is empty, and nullopt for a missing
// one. Since the library's search gives 0 in both of the last cases, the second half looks again
// to tell them apart.
std::optional<uint32_t> Program::OpenInput(std::string_view name,
                                           std::span<const std::string_view> extensions) {
  const std::string_view extension = extensions.empty() ? std::string_view() : extensions[0];
  const uint32_t size = library_->OpenInput(name, extensions);
  // Recorded even when the size is 0; ReadInput reads from this file number.
  input_file_ = library_->current_input();
  input_size_ = size;
  if (size != 0) return size;
  // The search counts an empty member or file as missing; an empty script still loads.
  const std::string with_extension = std::string(name) + std::string(extension);
  // For "menu" with ".txt" this tries "menu", then "menu.txt"; only the first extension takes part
  // in this second look.
  for (std::string_view tried : {name, std::string_view(with_extension)}) {
    // The open library's directory is asked before the disk; library number 0 skips it.
    if (library_->library_number() != 0 &&
        FindEntry(library_->DirectoryBytes(), tried).has_value()) {
      // Drops any error the failed search left behind, so a later TakeDosError does not report it
      // for an input that exists.
      files_->set_dos_error(0);
      return 0;
    }
    if (const DosResult open = dos_->Open(tried, 0); open.ok()) {
      const std::optional<uint16_t> info = dos_->DeviceInfo(open.value);
      dos_->Close(open.value);
      // Bit 7 marks a character device. A name such as CON opens successfully too, but must not
      // pass for an empty file.
      if (info && (*info & 0x80) == 0) {
        files_->set_dos_error(0);
        return 0;
      }
    }
    // A name that already has a dot is tried only as given.
    if (name.find('.') != std::string_view::npos) break;
  }
  return std::nullopt;
}

bool Program::ReadInput(pc::FarPtr to, uint16_t count) {
  // An empty input succeeds here without a file access, which suits the size 0 that OpenInput can
  // give. Otherwise a short read counts as failure.
  if (count == 0) return true;
  return files_->FileRead(input_file_, to, count) == count;
}

void Program::CloseInput() {
  // The number is written back after closing, so whatever CloseInput leaves in it becomes the
  // library's current input.
  uint16_t number = library_->current_input();
  library_->CloseInput(number);
  library_->set_current_input(number);
  input_file_ = 0;
  input_size_ = 0;
}

void Program::TrimLongLivedBlocks() {
  expr_->variables().Trim();
}

void Program::DebugDisplay(uint16_t line) {
  // The row shows at most a screen width of the statement; 256 bytes cover every screen.
  DrawDebugRows(*this, data_->ReadString(line, 256));
}

// --- screen, keys, timer ---------------------------------------------------------------------

void Program::RestoreVideoToText(uint16_t exit_text_mode) {
  // Text colour 7; a full mode set only when the screen is not in the exit text mode.
  DrawingSurface& surface = video_->surface();
  surface.EndImageDrawing();
  surface.colours.text = 7;
  if (surface.current_mode != exit_text_mode) {
    video_->modes().SetMode(exit_text_mode);
  } else {
    // The screen is already in the right mode, so it is taken over and blanked by hand. The limits
    // are read after AdoptMode, so any change it makes to them counts.
    video_->modes().AdoptMode(exit_text_mode);
    const ClipRect all = surface.limits;
    const bool was_xor = surface.xor_drawing;
    // With XOR drawing on, the fill would mix with the old contents instead of replacing them; the
    // caller's setting is put back afterwards.
    surface.xor_drawing = false;
    // 0720h is a text cell: a blank (20h) with attribute 07h.
    surface.FillRectColour(all.min_x, all.min_y, all.max_x, all.max_y, false, 0x0720);
    surface.xor_drawing = was_xor;
  }
  BiosScreen(machine_).SetCursor(0, 0);
  // The console keeps its own position, which must match the BIOS cursor just moved to the top
  // left.
  text_->console_column = 0;
  text_->console_row = 0;
}

void Program::ResetSystemTimer() {
  timer_->Rearm();
}

void Program::WaitForKey() {
  // Keys typed earlier are thrown away first, or one of them would end the wait at once.
  keyboard_->FlushKeys();
  keyboard_->ReadKey();
}

bool Program::RunKeyBinding(uint16_t key) {
  return flow_->RunBinding(key);
}

// --- values ----------------------------------------------------------------------------------

uint16_t Program::EvaluateWord(uint16_t& cursor) {
  // The cursor is passed on by reference, so the evaluator can move the caller's position in the
  // text.
  return expr_->evaluator().EvaluateExpression(cursor);
}

bool Program::IsText(uint16_t value) {
  return values_->IsText(value);
}

std::string Program::TextOf(uint16_t value) {
  return values_->TextOf(value);
}

int32_t Program::ValueToNumber(uint16_t value) {
  return values_->ValueToNumber(value);
}

uint16_t Program::MakeText(std::string_view text) {
  return values_->MakeText(text);
}

uint16_t Program::MakeLong(int32_t number) {
  return values_->MakeLong(number);
}

bool Program::IsLoadedCode(uint32_t far_address) {
  return calls_->IsLoadedCode(far_address);
}

uint16_t Program::ExternalServiceTable() {
  return calls_->ExternalServiceTable();
}

void Program::FillCallbackTable() {
  calls_->FillCallbackTable();
}

uint16_t Program::LocalSize() {
  return expr_->variables().local_size();
}

void Program::BeginLocalFrame() {
  expr_->variables().BeginFrame();
}

}  // namespace kesto
