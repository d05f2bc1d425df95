// The keywords of the set command (set center on, set esc f1, set diskmax 512): their sorted
// name table, how a value word is decoded into a setting, and what each keyword changes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "expr/keyword_tables.h"

namespace kesto {

class Program;
class Values;
struct ScriptSettings;

// A value word decoded: the 16-bit setting s and the full number e (for the memory limits).
struct SetValue {
  uint16_t s = 1;
  int32_t e = 1;
};

class SetKeywords {
 public:
  // Key names as the script language writes them ("f1", "alt-x"); nullopt for unknown names.
  using KeyNameParser = std::function<std::optional<uint16_t>(std::string_view name)>;
  using Action = std::function<void()>;

  SetKeywords(Program& program, Values& values, ScriptSettings& settings);

  // The keyword number (1 to 30) of a text, 0 when it is none.
  static uint16_t FindSetKeyword(std::string_view text);
  // No value or a non-text: s = 1; "off" 0, "on" 1; other texts as numbers, capped at 65535
  // (negative numbers keep their low 16 bits).
  SetValue Decode(uint16_t value) const;
  // Applies a keyword with its value word (0 when absent). False only for esc and space with
  // a key name that is not known.
  bool ApplySetKeyword(uint16_t keyword, uint16_t value);

  void set_key_name_parser(KeyNameParser parser) { parse_key_name_ = std::move(parser); }
  // Work a module does at once when one of its settings changes (blink, monospace, nocli,
  // quicktext, the memory limits).
  void OnChange(SetKeyword keyword, Action action) { actions_[keyword] = std::move(action); }

 private:
  bool SetKey(uint16_t value, uint16_t s, uint16_t plain_key, bool abort_key);

  Program& program_;
  Values& values_;
  ScriptSettings& settings_;
  KeyNameParser parse_key_name_;
  std::array<Action, kSetKeywordNames.size()> actions_{};
};

}  // namespace kesto
