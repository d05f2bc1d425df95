// The detection records as one line each, for the video debug channel.
#include "video/display_records.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

namespace kesto {
namespace {

// Turns the two detection records into single lines of text. DescribeAdapter and DescribeSvga pass
// name and value pairs to Flags, which joins the names of the set ones with spaces, or gives "-"
// when none is set, and then they append their numeric fields. A new flag in a record shows up
// here only once it is added to the matching list.
std::string Flags(std::initializer_list<std::pair<const char*, bool>> flags) {
  std::string text;
  for (const auto& [name, on] : flags) {
    if (!on) continue;
    if (!text.empty()) text += ' ';
    text += name;
  }
  return text.empty() ? "-" : text;
}

}  // namespace

// The names stand in the order of the BankRoutine enumerators, which index the table directly. A
// new enumerator needs its name at the same position.
const char* BankRoutineName(BankRoutine routine) {
  static constexpr const char* kNames[] = {
      "none",   "et3000",  "et4000",  "trident", "video7", "paradise", "cirrus", "chips", "ati",
      "everex", "ahead_a", "ahead_b", "oak",     "genoa",  "ncr",      "compaq", "vbe"};
  return kNames[static_cast<int>(routine)];
}

std::string DescribeAdapter(const AdapterRecord& a) {
  char tail[64];
  std::snprintf(tail, sizeof tail, " status_port=%03Xh retrace_mask=%02Xh", a.status_port,
                a.retrace_mask);
  return "adapter: " +
         Flags({{"has_color", a.has_color},
                {"has_mono", a.has_mono},
                {"ega_color", a.ega_color},
                {"ega_64k", a.ega_64k},
                {"pcjr", a.pcjr},
                {"ega_mono", a.ega_mono},
                {"ega_enhanced", a.ega_enhanced},
                {"hercules", a.hercules},
                {"incolor", a.incolor},
                {"tandy", a.tandy},
                {"toshiba", a.toshiba},
                {"analog", a.analog},
                {"ps2_bios", a.ps2_bios},
                {"no_snow", a.no_snow},
                {"mono_active", a.mono_active}}) +
         tail;
}

std::string DescribeSvga(const SvgaRecord& s) {
  // With ten digits for both sizes, three for the DAC value and the longest bank name, this comes
  // to 77 characters and the closing zero.
  char tail[96];
  std::snprintf(tail, sizeof tail, " memory_kb=%u granularity_kb=%u hicolor_dac=%u bank=%s",
                s.memory_kb, s.granularity_kb, s.hicolor_dac, BankRoutineName(s.bank_routine));
  return "svga: " +
         Flags({{"vbe", s.vbe},
                {"ati", s.ati},
                {"everex", s.everex},
                {"compaq", s.compaq},
                {"ncr", s.ncr},
                {"trident", s.trident},
                {"trident_8900", s.trident_8900},
                {"video7", s.video7},
                {"genoa", s.genoa},
                {"cirrus_old", s.cirrus_old},
                {"paradise", s.paradise},
                {"chips", s.chips},
                {"tseng", s.tseng},
                {"et4000", s.et4000},
                {"ahead_a", s.ahead_a},
                {"ahead_b", s.ahead_b},
                {"cirrus", s.cirrus},
                {"oak", s.oak}}) +
         tail;
}

}  // namespace kesto
