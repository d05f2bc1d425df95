// Handlers of openkl, closekl and resetkl; a library that cannot be opened is load error 7.
#include "library/library_commands.h"

#include "library/library.h"
#include "script/word_list.h"
#include "startup/program.h"

namespace kesto {
namespace {
constexpr int kErrorOpeningLibrary = 128 + 7;
}

void CommandOpenkl(Program& program, WordList& words) {
  if (!program.library().OpenKl(program.TextOf(words[1]))) {
    program.ReportScriptError(kErrorOpeningLibrary);
  }
}

void CommandClosekl(Program& program, WordList&) {
  program.library().CloseKl();
}

void CommandResetkl(Program& program, WordList&) {
  if (!program.library().ResetKl()) program.ReportScriptError(kErrorOpeningLibrary);
}

}  // namespace kesto
