// set, global and local. A stored value is taken out of the word list, so it is not freed
// with the line.
#include "expr/variable_commands.h"

#include <string>

#include "expr/char_class.h"
#include "expr/expressions.h"
#include "memory/data_segment.h"
#include "pc/machine.h"
#include "script/script_engine.h"
#include "script/word_list.h"
#include "startup/program.h"

namespace kesto {
namespace {

constexpr int kMemoryError = 21;
constexpr int kIllegalArgument = 22;
constexpr int kArgumentSlots = 33;

uint16_t SlotOf(const WordList& words, int i) {
  return i < WordList::kSlots ? static_cast<uint16_t>(words.block() + 2 * i) : 0;
}

// The value word of a pair, taken out of the list; an absent one is the empty text.
uint16_t TakeValue(Values& values, const WordList& words, int i) {
  const uint16_t slot = SlotOf(words, i);
  const uint16_t value = slot != 0 ? values.Take(slot) : 0;
  return value != 0 ? value : values.MakeText("");
}

// Stores into a value field (or argument slot): frees the old value first.
void StoreInto(Values& values, uint16_t field, uint16_t value) {
  values.Release(field);
  values.Set(field, value);
}

// One "set" pair; false when the command must stop (the error has been reported).
bool SetPair(Program& program, Expressions& x, WordList& words, int i) {
  Values& values = x.values();
  const uint16_t name = words[i];
  const uint16_t value_slot = SlotOf(words, i + 1);
  if (values.IsText(name)) {
    const std::string text(values.TextView(name));
    if (const uint16_t keyword = SetKeywords::FindSetKeyword(text); keyword != 0) {
      if (x.set_keywords().ApplySetKeyword(keyword, value_slot != 0 ? values.Get(value_slot) : 0)) {
        return true;
      }
      program.ReportScriptError(kIllegalArgument);
      return false;
    }
    if (text.empty() || !IsNameChar(static_cast<uint8_t>(text[0]))) {
      program.ReportScriptError(kIllegalArgument);
      return false;
    }
    if (!IsAsciiDigit(static_cast<uint8_t>(text[0]))) {
      const std::string base = BaseName(text);
      if (base.empty() || base.size() > Variables::kMaxNameLength) {
        program.ReportScriptError(kIllegalArgument);
        return false;
      }
      Variables& variables = x.variables();
      uint16_t field = variables.FindVariable(base);
      if (field == 0) field = variables.NewLocal(base);
      const uint16_t value = TakeValue(values, words, i + 1);
      if (field == 0 || value == 0) {
        values.Free(value);
        program.ReportScriptError(kMemoryError);
        return false;
      }
      StoreInto(values, field, value);
      return true;
    }
  }
  // A number: an argument slot, or a far address to write the value's text to.
  const int32_t n = values.ValueToNumber(name);
  if (n < 0 || n > 1024) {
    std::string text;
    if (value_slot != 0 && values.Get(value_slot) != 0) {
      if (!values.ValueToText(value_slot)) {
        program.ReportScriptError(kMemoryError);
        return false;
      }
      text = values.TextOf(values.Get(value_slot));
    }
    const pc::FarPtr at = pc::FarPtr::FromPacked(static_cast<uint32_t>(n));
    program.machine().memory().WriteString(at.Linear(), text, true);
    return true;
  }
  if (n >= kArgumentSlots) {
    program.ReportScriptError(kIllegalArgument);
    return false;
  }
  const uint16_t list = program.engine().argument_list();
  const uint16_t value = TakeValue(values, words, i + 1);
  if (value == 0) {
    program.ReportScriptError(kMemoryError);
    return false;
  }
  if (list == 0) {
    values.Free(value);
    return true;
  }
  StoreInto(values, static_cast<uint16_t>(list + 2 * n), value);
  return true;
}

// The pairs of global or local: the name as it is, the value taken over by the variable.
void StorePairs(Program& program, WordList& words, bool global) {
  Expressions& x = program.expr();
  Values& values = x.values();
  for (int i = 1; i + 1 < WordList::kSlots && words[i] != 0 && words[i + 1] != 0; i += 2) {
    if (!values.ValueToText(SlotOf(words, i))) {
      program.ReportScriptError(kMemoryError);
      return;
    }
    const std::string name(values.TextView(words[i]));
    if (name.empty() || name.size() > Variables::kMaxNameLength ||
        !IsNameChar(static_cast<uint8_t>(name[0]))) {
      program.ReportScriptError(kIllegalArgument);
      return;
    }
    const uint16_t value = values.Take(SlotOf(words, i + 1));
    const bool stored =
        global ? x.variables().SetGlobal(name, value) : x.variables().SetLocal(name, value);
    if (!stored) {
      program.ReportScriptError(kMemoryError);
      return;
    }
  }
}

}  // namespace

void CommandSet(Program& program, WordList& words) {
  Expressions& x = program.expr();
  for (int i = 1; i < WordList::kSlots && words[i] != 0; i += 2) {
    if (!SetPair(program, x, words, i)) return;
  }
}

void CommandGlobal(Program& program, WordList& words) {
  StorePairs(program, words, true);
}

void CommandLocal(Program& program, WordList& words) {
  StorePairs(program, words, false);
}

}  // namespace kesto
