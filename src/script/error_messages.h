// The messages of script errors 1-26 and load errors 129-136, and the layout of the on-screen
// status lines that show them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

// The script error numbers the commands report.
enum ScriptErrorCode : int {
  kErrorIllegalBuffer = 1,
  kErrorIllegalFade = 2,
  kErrorIllegalSpeed = 3,
  kErrorIllegalColor = 10,
  kErrorIllegalPalette = 13,
  kErrorXcoord = 14,
  kErrorYcoord = 15,
  kErrorRequiresEga = 16,
  kErrorRequiresHercules = 17,
  kErrorNotInThisMode = 18,
  kErrorInvalidGap = 19,
  kErrorInvalidFontStyle = 20,
  kErrorMemory = 21,
  kErrorIllegalArgument = 22,
  kErrorMismatchedObject = 25,
  kLoadErrorFont = 129,
  kLoadErrorMemory = 132,
  kLoadErrorPicture = 133,
};

// Script errors 1-26 and load errors 129-136 (code = 128 + number); empty for other codes.
std::string_view ScriptErrorMessage(int code);

// The status-line text of one row: centred in `width` columns, padded with blanks.
std::string CentredRow(std::string_view text, uint16_t width);

}  // namespace kesto
