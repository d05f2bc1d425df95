// The rows of the command table. A row whose handler is still null belongs to a subsystem
// that is not built yet; the statement loop reports such a command as unknown (error 4).
#include "script/command_table.h"

#include "anim/anim_commands.h"
#include "effects/effect_commands.h"
#include "expr/find_keyword.h"
#include "expr/lowlevel.h"
#include "expr/variable_commands.h"
#include "image/image_commands.h"
#include "image/picture_commands.h"
#include "input/keyboard_commands.h"
#include "input/mouse_commands.h"
#include "input/sound_commands.h"
#include "input/timer_commands.h"
#include "library/library_commands.h"
#include "memory/memory_commands.h"
#include "script/calls_commands.h"
#include "script/flow_commands.h"
#include "script/send_command.h"
#include "text/text_commands.h"
#include "video/draw_commands.h"
#include "video/page_commands.h"
#include "video/palette_commands.h"
#include "video/video_commands.h"

namespace kesto {
namespace {

// Matches a command name to its minimum word count and handler through one constant table.
// FindCommand searches kNameIndex, a list of the names built from the same rows at compile time,
// and gives a 1-based number; CommandAt turns that number back into the row. Since 0 means that no
// command matched, the result has to be tested before it goes to CommandAt. Two handlers serve two
// names each: fade runs the pfade handler and waitkey the wait handler. A count includes the
// command word, so box with 5 needs four arguments.
constexpr std::array<CommandEntry, kCommandCount> kCommands = {{
    {"alloc", 3, &CommandAlloc},
    {"box", 5, &CommandBox},
    {"break", 2, &CommandBreak},
    {"call", 2, &CommandCall},
    {"cfade", 4, &CommandCfade},
    {"cfree", 2, &CommandCfree},
    {"cgetbuf", 2, &CommandCgetbuf},
    {"chgcolor", 3, &CommandChgcolor},
    {"circle", 4, &CommandCircle},
    {"clearscr", 1, &CommandClearscr},
    {"cload", 2, &CommandCload},
    {"closekl", 1, &CommandClosekl},
    {"color", 2, &CommandColor},
    {"cursor", 1, &CommandCursor},
    {"cycle", 4, &CommandCycle},
    {"data", 1, &CommandData},
    {"databegin", 1, &CommandDatabegin},
    {"dataend", 1, &CommandDataend},
    {"dataskip", 2, &CommandDataskip},
    {"dfree", 1, &CommandDfree},
    {"dload", 2, &CommandDload},
    {"edge", 1, &CommandEdge},
    {"else", 1, &CommandElse},
    {"endfloat", 1, &CommandEndfloat},
    {"endif", 1, &CommandEndif},
    {"exec", 2, &CommandExec},
    {"exit", 1, &CommandExit},
    {"fade", 2, &CommandPfade},
    {"ffree", 1, &CommandFfree},
    {"fgaps", 1, &CommandFgaps},
    {"fload", 2, &CommandFload},
    {"float", 8, &CommandFloat},
    {"flood", 3, &CommandFlood},
    {"fly", 8, &CommandFly},
    {"font", 1, &CommandFont},
    {"free", 2, &CommandFree},
    {"fstyle", 2, &CommandFstyle},
    {"getcolor", 2, &CommandGetcolor},
    {"getkey", 2, &CommandGetkey},
    {"getmouse", 1, &CommandGetmouse},
    {"global", 3, &CommandGlobal},
    {"gosub", 2, &CommandGosub},
    {"goto", 2, &CommandGoto},
    {"if", 2, &CommandIf},
    {"ifkey", 2, &CommandIfkey},
    {"ifmem", 2, &CommandIfmem},
    {"ifmouse", 2, &CommandIfmouse},
    {"ifvideo", 2, &CommandIfvideo},
    {"int", 2, &CommandInt},
    {"line", 5, &CommandLine},
    {"link", 2, &CommandLink},
    {"load", 2, &CommandLoad},
    {"local", 3, &CommandLocal},
    {"loop", 1, &CommandLoop},
    {"mark", 2, &CommandMark},
    {"merge", 1, &CommandMerge},
    {"mode", 2, &CommandMode},
    {"mouse", 2, &CommandMouse},
    {"move", 7, &CommandMove},
    {"movemem", 3, &CommandMovemem},
    {"noise", 4, &CommandNoise},
    {"note", 4, &CommandNote},
    {"offset", 3, &CommandOffset},
    {"openkl", 2, &CommandOpenkl},
    {"out", 3, &CommandOut},
    {"palette", 1, &CommandPalette},
    {"pan", 3, &CommandPan},
    {"pfade", 2, &CommandPfade},
    {"pfree", 2, &CommandPfree},
    {"pgetbuf", 2, &CommandPgetbuf},
    {"pload", 2, &CommandPload},
    {"pnewbuf", 2, &CommandPnewbuf},
    {"point", 3, &CommandPoint},
    {"poke", 3, &CommandPoke},
    {"pokel", 3, &CommandPokel},
    {"pokew", 3, &CommandPokew},
    {"pop", 1, &CommandPop},
    {"position", 4, &CommandPosition},
    {"psave", 2, &CommandPsave},
    {"psetbuf", 1, &CommandPsetbuf},
    {"putdff", 1, &CommandPutdff},
    {"putup", 1, &CommandPutup},
    {"realloc", 3, &CommandRealloc},
    {"rect", 5, &CommandRect},
    {"resetkl", 1, &CommandResetkl},
    {"resetscr", 1, &CommandResetscr},
    {"return", 1, &CommandReturn},
    {"revpage", 1, &CommandRevpage},
    {"save", 2, &CommandSave},
    {"send", 3, &CommandSend},
    {"set", 2, &CommandSet},
    {"setcolor", 17, &CommandSetcolor},
    {"setpage", 1, &CommandSetpage},
    {"setrgb", 4, &CommandSetrgb},
    {"setupscr", 1, &CommandSetupscr},
    {"split", 2, &CommandSplit},
    {"spread", 2, &CommandSpread},
    {"text", 2, &CommandText},
    {"tile", 2, &CommandTile},
    {"timer", 1, &CommandTimer},
    {"tran", 2, &CommandTran},
    {"unlock", 2, &CommandUnlock},
    {"video", 2, &CommandVideo},
    {"wait", 1, &CommandWait},
    {"waitkey", 1, &CommandWait},
    {"when", 2, &CommandWhen},
    {"window", 1, &CommandWindow},
}};

// Compares each name with the one before it, starting at the second row. The comparison is strict,
// so a repeated name fails as well as a misplaced one. A name that is the beginning of another
// sorts first: "if" must stand before "ifkey", and "wait" before "waitkey".
constexpr bool SortedByName() {
  for (size_t i = 1; i < kCommands.size(); ++i) {
    if (!(kCommands[i - 1].name < kCommands[i].name)) return false;
  }
  // A missing row is caught too: if kCommandCount is larger than the number of rows, the array is
  // filled up with empty names, and an empty name after "window" breaks the order. Too many rows
  // do not compile at all.
  return true;
}
// A new command needs its row at the right place and kCommandCount raised by one; otherwise the
// build stops here or at the table, before a search could miss a name.
static_assert(SortedByName(), "command names must be in byte order for the binary search");

// The command name index: slot i names entry i; slot 0 is the search's unused dummy.
constexpr std::array<std::string_view, kCommandCount + 1> MakeNameIndex() {
  // The braces leave slot 0 as an empty name, so a slot number can serve directly as the entry
  // number.
  std::array<std::string_view, kCommandCount + 1> index{};
  // Shifts each row up by one: "alloc" moves from row 0 to slot 1, and "window" from row 106 to
  // slot 107.
  for (size_t i = 0; i < kCommands.size(); ++i) index[i + 1] = kCommands[i].name;
  return index;
}
// Derived from the table rather than typed in again, so the two cannot drift apart in order or
// spelling.
constexpr std::array<std::string_view, kCommandCount + 1> kNameIndex = MakeNameIndex();

}  // namespace

// Rows here count from 0, while FindCommand's numbers count from 1.
const std::array<CommandEntry, kCommandCount>& CommandTable() {
  return kCommands;
}

// The slot FindKeyword reports is passed on unchanged, which works because the slots have the same
// numbering as the entries. The name is handed over as given, with no change of case here.
uint16_t FindCommand(std::string_view name) {
  return FindKeyword(name, kNameIndex);
}

// The number must be 1 to 107 and is not checked here. Entry 4, for example, is row 3, "call"; 0
// would index before the first row.
const CommandEntry& CommandAt(uint16_t number) {
  return kCommands[number - 1];
}

}  // namespace kesto
