// The sorted name tables of the system variables and the set keywords. Entry 0 of each is the
// unused slot the keyword search skips; the enums give each name's position.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kesto {

// A name's index is its SystemVariable value, so a new name goes in at its sorted place, with its
// enumerator at the same place below and the array size raised by one.
inline constexpr std::array<std::string_view, 40> kSystemVariableNames = {
    "",        "center",    "cliptext",  "color", "drawpage", "elapsed",   "emsfree", "font",
    "fontadr", "fontxsize", "fontysize", "gap",   "klfs",     "loop",      "maxx",    "maxy",
    "memfree", "memused",   "minx",      "miny",  "mouse",    "nearmem",   "psp",     "right",
    "runtime", "sgap",      "sptr",      "textx", "texty",    "totalfree", "txtbuf",  "txtlen",
    "version", "vgap",      "viewpage",  "vmode", "wrap",     "xmsfree",   "xoff",    "yoff"};

// Numbering starts at 1 because index 0 is the unused slot; the other values follow from the order
// alone.
enum SystemVariable : uint16_t {
  kSvCenter = 1,
  kSvCliptext,
  kSvColor,
  kSvDrawpage,
  kSvElapsed,
  kSvEmsfree,
  kSvFont,
  kSvFontadr,
  kSvFontxsize,
  kSvFontysize,
  kSvGap,
  kSvKlfs,
  kSvLoop,
  kSvMaxx,
  kSvMaxy,
  kSvMemfree,
  kSvMemused,
  kSvMinx,
  kSvMiny,
  kSvMouse,
  kSvNearmem,
  kSvPsp,
  kSvRight,
  kSvRuntime,
  kSvSgap,
  kSvSptr,
  kSvTextx,
  kSvTexty,
  kSvTotalfree,
  kSvTxtbuf,
  kSvTxtlen,
  kSvVersion,
  kSvVgap,
  kSvViewpage,
  kSvVmode,
  kSvWrap,
  kSvXmsfree,
  kSvXoff,
  kSvYoff,  // 39
};

// Some names also occur among the system variables under other numbers: "center" is 4 here and 1
// there, "wrap" 28 here and 36 there. An index is therefore meaningful only together with its own
// table.
inline constexpr std::array<std::string_view, 31> kSetKeywordNames = {
    "",          "abort",           "biospal",    "blink",
    "center",    "cgetshift",       "clearkey",   "cliptext",
    "debug",     "diskmax",         "emsmax",     "esc",
    "exitclear", "fakemouse",       "ifmouseget", "left",
    "maxcall",   "monospace",       "mouseaccel", "mousedriver",
    "msvert",    "nearsegmentsize", "nocli",      "preload",
    "quicktext", "retrace",         "right",      "space",
    "wrap",      "xmsmax",          "xor"};

enum SetKeyword : uint16_t {
  kSkAbort = 1,
  kSkBiospal,
  kSkBlink,
  kSkCenter,
  kSkCgetshift,
  kSkClearkey,
  kSkCliptext,
  kSkDebug,
  kSkDiskmax,
  kSkEmsmax,
  kSkEsc,
  kSkExitclear,
  kSkFakemouse,
  kSkIfmouseget,
  kSkLeft,
  kSkMaxcall,
  kSkMonospace,
  kSkMouseaccel,
  kSkMousedriver,
  kSkMsvert,
  kSkNearsegmentsize,
  kSkNocli,
  kSkPreload,
  kSkQuicktext,
  kSkRetrace,
  kSkRight,
  kSkSpace,
  kSkWrap,
  kSkXmsmax,
  kSkXor,  // 30
};

// The member names of image and animation objects (after "->").
inline constexpr std::array<std::string_view, 10> kMemberNames = {
    "", "adr", "frames", "head", "len", "palette", "xoff", "xsize", "yoff", "ysize"};

enum Member : uint16_t {
  kMemberAdr = 1,
  kMemberFrames,
  kMemberHead,
  kMemberLen,
  kMemberPalette,
  kMemberXoff,
  kMemberXsize,
  kMemberYoff,
  kMemberYsize,
};

// The loop starts at 2, so the first pair compared is entries 1 and 2 and the empty slot stays out
// of it. The strict comparison rejects duplicates as well. It also catches an array size set too
// large, since the entries left over are empty strings and sort before the last name.
template <size_t N>
constexpr bool NamesSorted(const std::array<std::string_view, N>& names) {
  for (size_t i = 2; i < N; ++i) {
    if (!(names[i - 1] < names[i])) return false;
  }
  return true;
}
// A name out of order stops the build here, before a search could miss it.
static_assert(NamesSorted(kSystemVariableNames));
static_assert(NamesSorted(kSetKeywordNames));
static_assert(NamesSorted(kMemberNames));
// If an enumerator were left out, kSvYoff would be 38 and name "xoff", so checking the last one
// ties the enum's length to the table. Just the names listed are compared; the order of the others
// has to be kept by hand.
static_assert(kSystemVariableNames[kSvYoff] == "yoff" && kSystemVariableNames[kSvVmode] == "vmode");
static_assert(kSetKeywordNames[kSkXor] == "xor" &&
              kSetKeywordNames[kSkNearsegmentsize] == "nearsegmentsize");
static_assert(kMemberNames[kMemberYsize] == "ysize");

}  // namespace kesto
