// The texts of the script and load errors, and the centring of the status lines.
#include "script/error_messages.h"

#include <array>

namespace kesto {
namespace {

// Supplies the wording of errors and lays out a row of text to show it. ScriptErrorMessage picks
// one of two tables by the range of the code, and CentredRow pads any text to a given width. The
// empty first slot lets a script error code serve directly as the index.
constexpr std::array<std::string_view, 27> kScriptErrors = {
    "",
    "Illegal buffer",
    "Illegal fade",
    "Illegal speed",
    "Unknown command",
    "Not enough arguments",
    "Error in loop count",
    "Mark/Loops nested too deep",
    "Loop without Mark",
    "Return without Gosub",
    "Illegal color",
    "Duplicate label",
    "Label not found",
    "Illegal palette",
    "Error in xcoord",
    "Error in ycoord",
    "This command requires an EGA",
    "This command requires HERCULES",
    "Command not available in this video mode",
    "Invalid gap value",
    "Invalid font style",
    "Memory error",
    "Illegal argument(s)",
    "No data setup before use of @",
    "Undefined variable",
    "Mismatched object type",
    "Outdated Picture file",
};

// Indexed by the code less 128, so 130 finds slot 2, "Error loading text".
constexpr std::array<std::string_view, 9> kLoadErrors = {
    "",
    "Error loading font",
    "Error loading text",
    "Error in packed clipping",
    "Memory error",
    "Error loading picture",
    "Error loading file",
    "Error opening library",
    "Error loading DFF",
};

}  // namespace

std::string_view ScriptErrorMessage(int code) {
  // These bounds must grow with the tables, or new messages stay unreachable.
  if (code >= 1 && code <= 26) return kScriptErrors[code];
  if (code >= 129 && code <= 136) return kLoadErrors[code - 128];
  return {};
}

std::string CentredRow(std::string_view text, uint16_t width) {
  std::string row;
  // An odd blank goes to the left: 11 characters in 80 columns get 35 before and 34 after. Text as
  // wide as the row or wider is returned uncut.
  if (text.size() < width) row.assign((width - text.size() + 1) / 2, ' ');
  row += text;
  if (row.size() < width) row.append(width - row.size(), ' ');
  return row;
}

}  // namespace kesto
