// Applying the set keywords: each one stores its setting where its owner reads it, and the
// ones that act at once run their owner's action.
#include "expr/set_keywords.h"

#include "expr/find_keyword.h"
#include "expr/number_text.h"
#include "expr/settings.h"
#include "expr/values.h"
#include "memory/handle_entry.h"
#include "script/script_engine.h"
#include "startup/program.h"
#include "startup/startup.h"

namespace kesto {

// Turns the value word of a set command into a setting and delivers it. ApplySetKeyword decodes
// the word once, then a single switch sends the 16-bit s to the shared ScriptSettings, the engine
// or the startup settings, while the memory limits use the full number e. Esc and space hand the
// raw word to SetKey as well, because a key name cannot be read as a number. An action registered
// with OnChange runs last, so it finds the new setting already stored.
SetKeywords::SetKeywords(Program& program, Values& values, ScriptSettings& settings)
    : program_(program), values_(values), settings_(settings) {}

uint16_t SetKeywords::FindSetKeyword(std::string_view text) {
  return FindKeyword(text, kSetKeywordNames);
}

SetValue SetKeywords::Decode(uint16_t value) const {
  if (!values_.IsText(value)) return {};
  const std::string_view text = values_.TextView(value);
  if (text == "off") return {0, 0};
  if (text == "on") return {1, 1};
  const int32_t e = TextToNumber(text);
  // The cap applies to s alone: 70000 gives s 65535 and e 70000. Negative numbers pass under the
  // cap and wrap, so -2 gives s 65534 and e -2.
  return {static_cast<uint16_t>(e < 65536 ? e : 65535), e};
}

bool SetKeywords::SetKey(uint16_t value, uint16_t s, uint16_t plain_key, bool abort_key) {
  // On, a missing value and a non-text all arrive with s at 1 and so pick the plain key; off picks
  // 0.
  uint16_t key = s != 0 ? plain_key : 0;
  if (values_.IsText(value)) {
    const std::string_view text = values_.TextView(value);
    if (text != "on" && text != "off") {
      const std::optional<uint16_t> parsed = parse_key_name_ ? parse_key_name_(text) : std::nullopt;
      // Without a parser, or with a name it rejects, the old key stays, since both setters come
      // later.
      if (!parsed) return false;
      key = *parsed;
    }
  }
  if (abort_key) {
    program_.engine().set_abort_key(key);
  } else {
    program_.engine().set_pause_key(key);
  }
  return true;
}

bool SetKeywords::ApplySetKeyword(uint16_t keyword, uint16_t value) {
  const SetValue v = Decode(value);
  const uint16_t s = v.s;
  ScriptSettings& set = settings_;
  switch (keyword) {
    case kSkAbort:
      // Stored inverted: off gives s 0 and so abort_disabled 1.
      set.abort_disabled = s == 0 ? 1 : 0;
      break;
    case kSkBiospal:
      set.biospal = s;
      break;
    case kSkBlink:
      set.blink = s;
      break;
    case kSkCenter:
      set.center = s;
      if (s != 0) set.right = 0;
      break;
    case kSkCgetshift:
      set.cgetshift = s;
      break;
    case kSkClearkey:
      program_.engine().set_clear_key(s != 0);
      break;
    case kSkCliptext:
      set.cliptext = s;
      break;
    case kSkDebug:
      program_.engine().set_debug(s != 0);
      break;
    case kSkDiskmax:
      // The limit is kept in bytes but passed on unscaled: 512 is stored as 524288, and
      // SetStoreLimit gets 512. Using s here would cap the request at 65535.
      set.disk_limit_bytes = static_cast<uint32_t>(v.e) * 1024u;
      program_.SetStoreLimit(StoreId::kDisk, v.e);
      break;
    case kSkEmsmax:
      set.ems_limit_bytes = static_cast<uint32_t>(v.e) * 1024u;
      program_.SetStoreLimit(StoreId::kEms, v.e);
      break;
    case kSkXmsmax:
      set.xms_limit_bytes = static_cast<uint32_t>(v.e) * 1024u;
      program_.SetStoreLimit(StoreId::kXms, v.e);
      break;
    case kSkEsc:
      if (!SetKey(value, s, 27, true)) return false;
      break;
    case kSkSpace:
      if (!SetKey(value, s, 32, false)) return false;
      break;
    case kSkExitclear:
      program_.startup().settings().no_exit_restore = s == 0;
      break;
    case kSkFakemouse:
      // Off changes nothing: this keyword can raise the flag but not lower it.
      if (s != 0) set.mouse_available = 1;
      break;
    case kSkIfmouseget:
      set.ifmouseget = s;
      break;
    case kSkLeft:
      // Left has no flag of its own: on clears both other alignments, off selects right.
      if (s != 0) {
        set.center = 0;
        set.right = 0;
      } else {
        set.right = 1;
      }
      break;
    case kSkMaxcall:
      set.maxcall = s;
      break;
    case kSkMonospace:
      set.monospace = s;
      break;
    case kSkMouseaccel:
      set.mouse_accel = static_cast<uint8_t>(s);
      break;
    case kSkMousedriver:
      set.mouse_driver = static_cast<uint8_t>(s);
      break;
    case kSkMsvert:
      set.msvert = s;
      break;
    case kSkNearsegmentsize: {
      // Restart only when the size the memory would give for the request differs from the
      // current one: a size it cannot give would otherwise restart the interpreter forever.
      // The last request wins, so asking for the current size again calls a restart off
      // (two requests in a row would otherwise take turns, one per run).
      Startup& startup = program_.startup();
      const uint16_t paragraphs = s / 16;
      startup.set_near_space_limit(paragraphs);
      if (startup.NearRoomFor(paragraphs) != startup.near_segment_paragraphs()) {
        program_.set_stop_flag(kStopRestart);
      } else if (program_.stop_flag() == kStopRestart) {
        program_.set_stop_flag(kStopNone);
      }
      break;
    }
    case kSkNocli:
      set.nocli = s;
      break;
    case kSkPreload:
      set.preload = s;
      break;
    case kSkQuicktext:
      set.quicktext = s;
      break;
    case kSkRetrace:
      set.retrace = s;
      break;
    case kSkRight:
      set.right = s;
      if (s != 0) set.center = 0;
      break;
    case kSkWrap:
      set.wrap = s;
      break;
    case kSkXor:
      set.xor_draw = s != 0 ? 1 : 0;
      break;
    default:
      // An unknown number, 0 included, counts as success and skips the action lookup below.
      return true;
  }
  if (keyword < actions_.size() && actions_[keyword]) actions_[keyword]();
  return true;
}

}  // namespace kesto
