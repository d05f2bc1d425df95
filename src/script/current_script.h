// The current script: its whole text in one near block ended by a NUL, the position of the
// next line to run, its sorted label index and its name. The statement loop takes lines from
// here; flow control moves the position; calls between scripts swap the whole state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/far_ptr.h"
#include "script/script_scan.h"

namespace kesto {

class Program;

class CurrentScript {
 public:
  // Everything that makes up the current script, for calls between scripts to save.
  struct State {
    uint16_t text = 0;         // near block of the text, 0 = no script
    uint16_t text_end = 0;     // the terminating NUL
    uint16_t position = 0;     // start of the next line to run
    uint16_t label_index = 0;  // near block of 16-bit offsets from the text start
    uint16_t label_count = 0;
    std::string name;
  };

  explicit CurrentScript(Program& program) : program_(program) {}

  // Loads a script by name (the library first, then the disk, default extension ".txt") or
  // from a NUL-ended far string. 0 on success, -1 after reporting a load error. The position
  // is left for the caller to set.
  int LoadScript(std::string_view name, std::optional<pc::FarPtr> far_source = std::nullopt);
  // Indexes the labels of a text of `length` bytes already in place. 0, or 1 after reporting.
  int BuildLabelIndex(uint16_t length);
  // Frees the text and the label index.
  void Release();

  // Scanning, with positions as near addresses in the data segment.
  uint16_t FindNext(uint8_t wanted, uint16_t position) const;
  uint16_t NextRawLine(uint16_t position) const;
  std::optional<uint16_t> LabelLookup(std::string_view name) const;
  std::optional<uint16_t> LabelLookupOrError(std::string_view name);
  // Sets the line counter for `position` and gives it (0 with no script).
  uint16_t LineNumberOf(uint16_t position);
  uint16_t line_counter() const { return line_counter_; }

  bool has_text() const { return state_.text != 0; }
  uint16_t text() const { return state_.text; }
  uint16_t text_end() const { return state_.text_end; }
  uint16_t length() const { return static_cast<uint16_t>(state_.text_end - state_.text); }
  uint16_t position() const { return state_.position; }
  void set_position(uint16_t position) { state_.position = position; }
  bool AtEnd() const;
  uint8_t ByteAt(uint16_t position) const;
  const std::string& name() const { return state_.name; }
  uint16_t label_count() const { return state_.label_count; }

  // For calls between scripts: take the state out (leaving no script) and put one back.
  State Take();
  void Put(State state);

  // The text as bytes of machine memory (valid until the near heap changes).
  ScriptBytes Bytes() const;

 private:
  int ReadFromInput(std::string_view name);

  Program& program_;
  State state_;
  uint16_t line_counter_ = 0;
};

}  // namespace kesto
