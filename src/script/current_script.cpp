// Loading a script into near memory, its label index and lookups.
#include "script/current_script.h"

#include <algorithm>
#include <cstring>

#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "pc/machine.h"
#include "startup/dos_calls.h"
#include "startup/program.h"

namespace kesto {
namespace {

// Keeps one script's text in the near heap, together with a table of where its labels stand.
// LoadScript drops the old script, gets the new text from a far address or through ReadFromInput,
// and hands it to BuildLabelIndex, which fixes the end of the text and fills the table. Positions
// given to and returned by the methods are near addresses, but the table holds offsets from the
// text start, so lookups add the start back. Take and Put move the whole state out and in.
constexpr uint16_t kLabelIndexKind = 10;  // 16-bit values
constexpr uint16_t kTextKind = kKindBytes;
constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint16_t kLabelReserve = 512;

}  // namespace

// The span includes the closing NUL: a text at 0x1000 with its end at 0x1005 gives 6 bytes. It
// points straight into machine memory, so changes to the text show through it.
ScriptBytes CurrentScript::Bytes() const {
  if (state_.text == 0) return {};
  const DataSegment& data = program_.data();
  const uint8_t* base = program_.machine().memory().Raw() + data.Linear(state_.text);
  return ScriptBytes(base, size_t{state_.text_end} - state_.text + 1);
}

// Having no script counts as the end, and so does a NUL anywhere in the text, not just the one at
// text_end.
bool CurrentScript::AtEnd() const {
  return state_.text == 0 || ByteAt(state_.position) == 0;
}

uint8_t CurrentScript::ByteAt(uint16_t position) const {
  return program_.data().Read8(position);
}

// Turns the address into an offset for the scan of the same name and the answer back into an
// address. Without a script the position comes back unchanged.
uint16_t CurrentScript::FindNext(uint8_t wanted, uint16_t position) const {
  if (state_.text == 0) return position;
  return static_cast<uint16_t>(state_.text +
                               kesto::FindNext(Bytes(), wanted, position - state_.text));
}

uint16_t CurrentScript::NextRawLine(uint16_t position) const {
  if (state_.text == 0) return position;
  return static_cast<uint16_t>(state_.text + kesto::NextRawLine(Bytes(), position - state_.text));
}

// A position behind the text counts as its end, and one before the text gives 0. The result also
// stays in line_counter_ for later reading.
uint16_t CurrentScript::LineNumberOf(uint16_t position) {
  line_counter_ = 0;
  if (state_.text != 0 && position >= state_.text) {
    line_counter_ = LineCounterAt(Bytes(), std::min(position, state_.text_end) - state_.text);
  }
  return line_counter_;
}

std::optional<uint16_t> CurrentScript::LabelLookup(std::string_view name) const {
  if (state_.text == 0 || state_.label_count == 0) return std::nullopt;
  const DataSegment& data = program_.data();
  auto offset_at = [&](int i) {
    // Entries are two bytes wide, so entry 3 is read at label_index + 6.
    return data.Read16(static_cast<uint16_t>(state_.label_index + 2 * i));
  };
  const int found = SearchLabels(Bytes(), state_.label_count, offset_at, name);
  if (found < 0) return std::nullopt;
  return static_cast<uint16_t>(state_.text + offset_at(found));
}

std::optional<uint16_t> CurrentScript::LabelLookupOrError(std::string_view name) {
  std::optional<uint16_t> found = LabelLookup(name);
  // Stays silent when a stop is already under way, so a missing label does not add a second error
  // to it.
  if (!found && program_.stop_flag() == kStopNone) program_.ReportScriptError(12);
  return found;
}

// The name is kept, so an error reported before a new name is set still finds the old one.
void CurrentScript::Release() {
  NearHeap& heap = program_.heap();
  heap.NearReleaseHeld(state_.text);
  heap.NearReleaseHeld(state_.label_index);
  state_.text_end = 0;
  state_.position = 0;
  state_.label_count = 0;
}

CurrentScript::State CurrentScript::Take() {
  State taken = std::move(state_);
  // Moving a State only copies its numbers, so without this reset both sides would hold the same
  // near blocks and could free them twice.
  state_ = State{};
  return taken;
}

// Overwrites the current state without freeing its blocks; they must have been taken out or
// released before.
void CurrentScript::Put(State state) {
  state_ = std::move(state);
}

// The old script is released before the new one is looked for, so it cannot be resumed after a
// failure; CommandCall therefore saves its caller with PushCallFrame first. Label errors are
// reported by BuildLabelIndex but do not change the result, which is still 0.
int CurrentScript::LoadScript(std::string_view name, std::optional<pc::FarPtr> far_source) {
  NearHeap& heap = program_.heap();
  // 1-2: the old script goes; long-lived blocks shrink so the text finds room in one piece
  program_.ClearDosError();
  Release();
  program_.TrimLongLivedBlocks();
  if (!far_source) return ReadFromInput(name);
  // 3-5: a text the caller holds in memory
  const pc::Memory& memory = program_.machine().memory();
  const std::string source = memory.ReadString(far_source->Linear(), 0x10000);
  // The block needs one byte more than the text, and that size must fit 16 bits: 0xFFFE bytes
  // still work, while 0xFFFF + 1 would wrap to 0. The read limit above lies beyond this bound, so
  // a longer text is refused, not cut.
  if (source.size() >= 0xFFFF) {
    program_.ReportScriptError(132);
    return -1;
  }
  const uint16_t size = static_cast<uint16_t>(source.size());
  state_.text = heap.NearAlloc(kTextKind, static_cast<uint16_t>(size + 1));
  if (state_.text == 0) {
    program_.ReportScriptError(132);
    return -1;
  }
  program_.data().WriteString(state_.text, source);
  state_.name = std::string(name);
  BuildLabelIndex(size);
  return 0;
}

// Relies on LoadScript having released the old blocks. Each way out closes the input; error 130
// stands for a text that cannot be opened or read, 132 for one that finds no room.
int CurrentScript::ReadFromInput(std::string_view name) {
  NearHeap& heap = program_.heap();
  // 3: find it
  const std::optional<uint32_t> found = program_.OpenInput(name, ".txt");
  if (!found) {
    program_.CloseInput();
    program_.ReportScriptError(130);
    return -1;
  }
  // 4: room for the text and its NUL
  if (*found >= 0xFFFF) {
    program_.CloseInput();
    program_.ReportScriptError(132);
    return -1;
  }
  const uint16_t size = static_cast<uint16_t>(*found);
  state_.text = heap.NearAlloc(kTextKind, static_cast<uint16_t>(size + 1));
  if (state_.text == 0) {
    program_.CloseInput();
    program_.ReportScriptError(132);
    return -1;
  }
  // 6: read it
  if (!program_.ReadInput(program_.data().Far(state_.text), size)) {
    heap.NearReleaseHeld(state_.text);
    program_.CloseInput();
    program_.ReportScriptError(130);
    return -1;
  }
  // the name is the script's before the index is built, so its errors name the script
  state_.name = std::string(name);
  BuildLabelIndex(size);
  program_.CloseInput();
  // Looks for a DOS error noted since LoadScript cleared it. By now the index exists as well, so
  // Release drops both blocks.
  if (program_.TakeDosError()) {
    Release();
    program_.ReportScriptError(130);
    return -1;
  }
  return 0;
}

// The block at state_.text must hold at least `length` + 1 bytes. CommandMerge uses this too, to
// index old and added text as one. The result is 1 after error 21 or 11.
int CurrentScript::BuildLabelIndex(uint16_t length) {
  DataSegment& data = program_.data();
  NearHeap& heap = program_.heap();
  // 1: the text ends at its first Ctrl-Z, or after `length` bytes
  const uint16_t text = state_.text;
  data.Write8(static_cast<uint16_t>(text + length), 0);
  state_.text_end = static_cast<uint16_t>(text + length);
  std::vector<uint8_t> bytes(size_t{length} + 1);
  data.ReadBlock(text, bytes);
  // The last byte is left out of the search because it is the NUL just written. With a length of
  // 10 and a Ctrl-Z at offset 6, the text ends at offset 6 and 7 bytes remain to scan.
  if (auto z = std::find(bytes.begin(), bytes.end() - 1, kCtrlZ); z != bytes.end() - 1) {
    *z = 0;
    state_.text_end = static_cast<uint16_t>(text + (z - bytes.begin()));
    data.Write8(state_.text_end, 0);
    bytes.resize(static_cast<size_t>(z - bytes.begin()) + 1);
  }
  // Cleared before the old index goes, so that lookups find nothing if an error ends the work
  // early.
  state_.label_count = 0;
  heap.NearReleaseHeld(state_.label_index);
  // 2: as many entries as the near heap allows, less a reserve
  const uint16_t free_bytes = heap.NearFreeBytes();
  // With 2512 bytes free the limit is (2512 - 512) / 2 = 1000 labels; with 512 or fewer it is 0.
  // The test keeps the unsigned result from wrapping.
  const size_t capacity = free_bytes > kLabelReserve ? (free_bytes - kLabelReserve) / 2 : 0;
  // 3: the scan lower-cases the names in place
  const LabelScan scan = ScanLabels(bytes, capacity);
  // The scan worked on a copy, so its changes must be stored back. This comes before the outcome
  // is tested, so the text is updated even when an error follows.
  data.WriteBlock(text, std::span<const uint8_t>(bytes.data(), bytes.size()));
  if (scan.outcome == LabelScan::Outcome::kFull) {
    program_.ReportScriptError(21);
    return 1;
  }
  // 4: the sorted index, or an error for a repeated name
  if (!scan.offsets.empty()) {
    // The size is given in entries, not bytes, because the kind stands for 16-bit values.
    state_.label_index =
        heap.NearAlloc(kLabelIndexKind, static_cast<uint16_t>(scan.offsets.size()));
    if (state_.label_index == 0) {
      program_.ReportScriptError(21);
      return 1;
    }
    data.WriteBlock(
        state_.label_index,
        std::span(reinterpret_cast<const uint8_t*>(scan.offsets.data()), scan.offsets.size() * 2));
    state_.label_count = static_cast<uint16_t>(scan.offsets.size());
  }
  if (scan.outcome == LabelScan::Outcome::kDuplicate) {
    // Needs text_end, set above, to bound the search. A caller that sets the position afterwards
    // overrides this one.
    state_.position = FindNext('\n', static_cast<uint16_t>(text + scan.duplicate));
    program_.ReportScriptError(11);
    return 1;
  }
  return 0;
}

}  // namespace kesto
