// Inline data: data and databegin set the pointer that bare "@" references read from,
// dataskip moves it over items, and a data block after databegin is skipped by execution.
#include "expr/expressions.h"
#include "script/current_script.h"
#include "script/flow_commands.h"
#include "script/flow_control.h"
#include "script/word_list.h"
#include "startup/program.h"

namespace kesto {

void CommandData(Program& program, WordList& words) {
  // the items follow the word data on this line and run on over line ends
  program.expr().references().set_data_position(words.rest_of_line());
}

void CommandDatabegin(Program& program, WordList& words) {
  FlowControl& flow = program.flow();
  References& references = program.expr().references();
  CurrentScript& script = program.script();
  if (!flow.IsNoTarget(words[1])) {
    // the data are the lines after the label
    const std::optional<uint16_t> label =
        script.LabelLookupOrError(program.expr().values().TextOf(words[1]));
    references.set_data_position(label ? script.FindNext('\n', *label) : 0);
    return;
  }
  // the data are the next lines, up to dataend, which execution passes over
  references.set_data_position(script.position());
  flow.SkipDataBlock();
}

void CommandDataend(Program&, WordList&) {}

void CommandDataskip(Program& program, WordList& words) {
  program.flow().DataSkip(program.expr().values().ValueToNumber(words[1]));
}

}  // namespace kesto
