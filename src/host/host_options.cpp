// The host option table (name, value, help, handler) and the reading of the command line.
#include "host/host_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/name_suggest.h"
#include "pc/debug_log.h"
#include "pc/profile.h"

namespace host {
namespace {

using Handler = bool (*)(HostOptions&, std::string_view value, std::string& error);

// One host option. The value text has two uses: the help prints it, and ParseHostOptions takes its
// being empty as the rule that the option must come without "=". A handler returns false with the
// reason in error; the parser puts the option's text in front.
struct OptionRow {
  std::string_view name;
  std::string_view value;  // the value's name in --help; empty: the option takes none
  std::string_view help;
  Handler handler;
};

// Lowers the characters of the text but not those of the suffix, so the suffix must be given in
// lower case: "A.GIF" ends in ".gif".
bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  std::string_view tail = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i]) return false;
  }
  return true;
}

bool ParseSeconds(std::string_view text, double& seconds) {
  if (text.empty() || text.size() > 32) return false;
  // Letting through digits and points alone keeps out forms strtod would accept, such as signs,
  // exponents, hexadecimal, "inf" and "nan".
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') return false;
  }
  std::string copy(text);
  char* end = nullptr;
  seconds = std::strtod(copy.c_str(), &end);
  // The end check refuses what strtod reads in part: for "1.2.3" it stops after "1.2", and for "."
  // it reads nothing.
  return end == copy.c_str() + copy.size() && std::isfinite(seconds) && seconds < 1e9;
}

bool SetFileWithExtension(std::string& field, std::string_view value, std::string_view ext,
                          std::string& error) {
  // A value that is nothing but the extension, such as ".png", is refused too. The field changes
  // only on success.
  if (!EndsWithIgnoreCase(value, ext) || value.size() == ext.size()) {
    error = "expects a file name ending in " + std::string(ext);
    return false;
  }
  field = value;
  return true;
}

// Memory sizes in KB, up to what the drivers can address.
constexpr uint32_t kMaxXmsKb = 3u << 20;
constexpr uint32_t kMaxEmsKb = 32768;
// ParseKb accepts everything from 0 up, so the vram handler tests this lower limit itself.
constexpr uint32_t kMinVramKb = 256;
constexpr uint32_t kMaxVramKb = 4096;

bool ParseKb(std::string_view text, uint32_t max_kb, std::optional<uint32_t>& field,
             std::string& error) {
  uint64_t kb = 0;
  for (char c : text) {
    // A bad character and a number already too large both end as max_kb + 1, which the test after
    // the loop reports. Checking before each multiplication keeps long input from overflowing:
    // with a limit of 4096, "99999" stops at its fifth digit, when kb is 9999.
    if (!std::isdigit(static_cast<unsigned char>(c)) || kb > max_kb) {
      kb = uint64_t{max_kb} + 1;
      break;
    }
    kb = kb * 10 + static_cast<uint64_t>(c - '0');
  }
  // Catches a last digit that goes past the limit, as in "5000" against 4096. Empty text would
  // otherwise pass as 0.
  if (text.empty() || kb > max_kb) {
    error = "expects a number of KB from 0 to " + std::to_string(max_kb);
    return false;
  }
  field = static_cast<uint32_t>(kb);
  return true;
}

std::string ChannelList() {
  std::string text;
  for (std::string_view name : pc::kDebugChannels) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

// The single list behind parsing, spelling suggestions and the help, which prints the rows in this
// order. A new option needs one row here. The handlers capture nothing, so they convert to plain
// function pointers.
constexpr OptionRow kOptions[] = {
    {"headless", "", "no window; virtual time unless --time=real (default without a display)",
     [](HostOptions& o, std::string_view, std::string&) {
       // Writes the same field as --window, so the later of the two on the command line wins.
       o.window = false;
       return true;
     }},
    {"window", "", "show the display in a window, in real time (default with a display)",
     [](HostOptions& o, std::string_view, std::string&) {
       o.window = true;
       return true;
     }},
    {"time", "virtual|real",
     "clock mode: virtual runs as fast as possible, deterministically; real follows the host",
     [](HostOptions& o, std::string_view v, std::string& error) {
       if (v == "virtual") {
         o.time = pc::ClockMode::kVirtual;
       } else if (v == "real") {
         o.time = pc::ClockMode::kReal;
       } else {
         error = "expects virtual or real";
         return false;
       }
       return true;
     }},
    {"machine", "PROFILE", "the virtual PC to build (see the list below)",
     [](HostOptions& o, std::string_view v, std::string& error) {
       if (!pc::FindProfile(v)) {
         error = "unknown machine profile; the profiles are";
         // The address comparison finds the first profile, which gets a space before it instead of
         // a comma. It relies on Profiles() giving the same stored list at each call.
         for (const pc::Profile& p : pc::Profiles())
           error += (&p == &pc::Profiles().front() ? " " : ", ") + p.name;
         return false;
       }
       o.machine = v;
       return true;
     }},
    {"vram", "KB",
     "display memory of the card, in KB (256 to 4096; only sizes the profile's card came in)",
     [](HostOptions& o, std::string_view v, std::string& error) {
       // The field is read only after ParseKb has succeeded and filled it. The message set here
       // replaces ParseKb's, which would name 0 as the lower limit.
       if (!ParseKb(v, kMaxVramKb, o.vram_kb, error) || *o.vram_kb < kMinVramKb) {
         error = "expects a number of KB from 256 to 4096";
         return false;
       }
       return true;
     }},
    {"xms", "KB", "extended memory behind the XMS driver, in KB (0: no driver; default 16384)",
     [](HostOptions& o, std::string_view v, std::string& error) {
       // 0 is a valid size here, and the optional field keeps it apart from an option that was not
       // given.
       return ParseKb(v, kMaxXmsKb, o.xms_kb, error);
     }},
    {"ems", "KB", "expanded memory behind the EMS driver, in KB (0: no driver; default 4096)",
     [](HostOptions& o, std::string_view v, std::string& error) {
       return ParseKb(v, kMaxEmsKb, o.ems_kb, error);
     }},
    {"nomouse", "", "no mouse driver on the virtual PC (int 33h finds none)",
     [](HostOptions& o, std::string_view, std::string&) {
       o.no_mouse = true;
       return true;
     }},
    {"drive", "X:DIR",
     "map host folder DIR as DOS drive X:, writable (repeatable; C: is the current folder)",
     [](HostOptions& o, std::string_view v, std::string& error) {
       // At least one character must follow the colon, so "D:" alone is refused; "d:games" maps
       // the folder games as drive D.
       if (v.size() < 3 || v[1] != ':' || !std::isalpha(static_cast<unsigned char>(v[0]))) {
         error = "expects X:DIR, a drive letter, a colon and a host folder";
         return false;
       }
       // Raised to upper case before the comparison, so that d: and D: count as the same drive.
       char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
       for (const DriveOption& d : o.drives) {
         if (d.letter == letter) {
           error = std::string("maps drive ") + letter + ": twice";
           return false;
         }
       }
       o.drives.push_back({letter, std::string(v.substr(2))});
       return true;
     }},
    {"disk-quota", "MB",
     "how much the files of each writable drive may grow in a run, in MB (0: no limit; default "
     "1024); past it writes stop short as on a full disk",
     [](HostOptions& o, std::string_view v, std::string& error) {
       uint64_t mb = 0;
       auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), mb);
       // from_chars takes no sign or leading space, and the end check refuses trailing text as in
       // "10MB". The limit of 2^40 MB is 2^60 bytes, which still fits in 64 bits.
       if (ec != std::errc{} || end != v.data() + v.size() || mb > (uint64_t{1} << 40)) {
         error = "expects a number of megabytes (0 for no limit)";
         return false;
       }
       o.disk_quota_mb = mb;
       return true;
     }},
    {"keys", "TOKENS",
     "typed input: key names (esc f1 alt-x shift-tab a space return), @SECONDS sets the time "
     "of the tokens after it, move:X,Y (display pixels) press:N release:N (button 1-3) for the "
     "mouse; --keys=help lists "
     "every key name",
     [](HostOptions& o, std::string_view v, std::string&) {
       // The word help only sets a flag and is not stored as typed input.
       if (v == "help") {
         o.keys_help = true;
         return true;
       }
       // --keys and --keys-file add to the same list, which keeps their order on the command line.
       // The flag is false for tokens given directly and true for a file name.
       o.keys.push_back({false, std::string(v)});
       return true;
     }},
    {"keys-file", "FILE", "typed input read from FILE, in the --keys form",
     [](HostOptions& o, std::string_view v, std::string&) {
       o.keys.push_back({true, std::string(v)});
       return true;
     }},
    {"screenshot", "FILE.png[@SECONDS]",
     "save the display as PNG at the end, or at a virtual time (repeatable)",
     [](HostOptions& o, std::string_view v, std::string& error) {
       ScreenshotOption shot;
       size_t at = v.rfind('@');
       std::string_view path = v;
       if (at != std::string_view::npos) {
         double seconds = 0;
         if (!ParseSeconds(v.substr(at + 1), seconds)) {
           error = "expects FILE.png@SECONDS with a number of seconds";
           return false;
         }
         shot.at_ticks = pc::Clock::FromSeconds(seconds);
         path = v.substr(0, at);
       }
       // The extension is tested after the time has been cut off, and the entry is added only when
       // both parts are good.
       if (!SetFileWithExtension(shot.path, path, ".png", error)) return false;
       o.screenshots.push_back(shot);
       return true;
     }},
    {"text-dump", "FILE", "write the text screen at the end as UTF-8 lines",
     [](HostOptions& o, std::string_view v, std::string&) {
       o.text_dump = v;
       return true;
     }},
    {"record", "FILE.gif|FILE.mp4",
     "record the display: animated GIF, or MP4 through ffmpeg when it is installed",
     [](HostOptions& o, std::string_view v, std::string& error) {
       if (!EndsWithIgnoreCase(v, ".gif") && !EndsWithIgnoreCase(v, ".mp4")) {
         error = "expects a file name ending in .gif or .mp4";
         return false;
       }
       // Both extensions have four characters, so a value of that length has no name before it.
       if (v.size() == 4) {
         error = "expects a file name before the extension";
         return false;
       }
       o.record = v;
       return true;
     }},
    {"audio", "FILE.wav", "write the speaker's sound as a WAV file",
     [](HostOptions& o, std::string_view v, std::string& error) {
       return SetFileWithExtension(o.audio, v, ".wav", error);
     }},
    {"max-time", "SECONDS", "end the run after that much virtual (or host) time (exit code 124)",
     [](HostOptions& o, std::string_view v, std::string& error) {
       double seconds = 0;
       // ParseSeconds accepts 0, which is no use as a limit, so it is refused here.
       if (!ParseSeconds(v, seconds) || seconds <= 0) {
         error = "expects a positive number of seconds";
         return false;
       }
       o.max_ticks = pc::Clock::FromSeconds(seconds);
       return true;
     }},
    {"cpu-speed", "N",
     "the virtual CPU's speed in instructions per virtual second, or millions with M (0.1M "
     "to 4000M; default 4.77M): virtual time charges emulated code at it",
     [](HostOptions& o, std::string_view v, std::string& error) {
       double scale = 1;
       // The suffix is taken off before the digits are checked: "4.77M" becomes 4.77 with a scale
       // of 1000000, which is 4770000 instructions per second.
       if (!v.empty() && (v.back() == 'M' || v.back() == 'm')) {
         scale = 1e6;
         v.remove_suffix(1);
       }
       double number = 0;
       // Requires plain digits and points, so no sign or exponent gets to strtod; number stays 0
       // otherwise.
       const bool digits =
           !v.empty() && v.size() <= 12 && std::all_of(v.begin(), v.end(), [](char c) {
             return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
           });
       if (digits) number = std::strtod(std::string(v).c_str(), nullptr) * scale;
       if (!digits || !(number >= double(pc::kMinCpuSpeed)) || number > double(pc::kMaxCpuSpeed)) {
         error = "expects instructions per second from 100000 to 4000000000, or 0.1M to 4000M";
         return false;
       }
       // Adding one half rounds to the nearest whole number, since a product such as 4.77 * 1e6
       // may come out slightly below it.
       o.cpu_speed = static_cast<uint64_t>(number + 0.5);
       return true;
     }},
    {"scale", "N", "initial window size as a multiple of the display (1 to 8)",
     [](HostOptions& o, std::string_view v, std::string& error) {
       if (v.size() != 1 || v[0] < '1' || v[0] > '8') {
         error = "expects a number from 1 to 8";
         return false;
       }
       o.scale = v[0] - '0';
       return true;
     }},
    {"aspect", "native|4:3",
     "the picture's shape in every capture and the window: native keeps the display's pixels "
     "(320x200, text 720x400), 4:3 makes square pixels of a 4:3 picture (320x240, text "
     "720x540); default native for PNG and GIF, 4:3 for MP4 and the window",
     [](HostOptions& o, std::string_view v, std::string& error) {
       if (v == "native") {
         o.aspect = Aspect::kNative;
       } else if (v == "4:3") {
         o.aspect = Aspect::kFourThree;
       } else {
         error = "expects native or 4:3";
         return false;
       }
       return true;
     }},
    {"fullscreen", "", "open the window full screen (Alt+Enter toggles)",
     [](HostOptions& o, std::string_view, std::string&) {
       o.fullscreen = true;
       return true;
     }},
    {"debug", "CHANNELS", "diagnostics on standard error: comma-separated channels, or all",
     [](HostOptions& o, std::string_view v, std::string& error) {
       // Only checks the names; the list is stored as it was written, once all of it has passed.
       // Empty names are passed over, so "a,,b" is treated like "a,b".
       for (std::string_view list = v; !list.empty();) {
         size_t comma = list.find(',');
         // Without a comma the position is npos, and substr then gives the whole rest, the last
         // name.
         std::string_view name = list.substr(0, comma);
         if (!name.empty() && !pc::IsDebugChannel(name)) {
           error = "unknown channel '" + std::string(name) + "'; the channels are all, " +
                   ChannelList();
           return false;
         }
         if (comma == std::string_view::npos) break;
         list.remove_prefix(comma + 1);
       }
       o.debug_channels = v;
       return true;
     }},
    {"help", "", "show this text (also -h)",
     [](HostOptions& o, std::string_view, std::string&) {
       o.help = true;
       return true;
     }},
    {"version", "", "show the version",
     [](HostOptions& o, std::string_view, std::string&) {
       o.version = true;
       return true;
     }},
};

// Needs the exact name, without the dashes, in the case used in the table. The result points into
// the constant table and so stays valid for the whole run; null means unknown.
const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : kOptions) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// ": did you mean --x?" for the options close to an unknown name, else a pointer to --help.
std::string SuggestOption(std::string_view name) {
  std::vector<std::string_view> names;
  for (const OptionRow& row : kOptions) names.push_back(row.name);
  std::vector<std::string> close = CloseNames(name, names);
  // Keeps the message short by naming no more than the first three.
  if (close.size() > 3) close.resize(3);
  if (close.empty()) return " (see --help)";
  return ": did you mean " + JoinAlternatives(close, "--") + "?";
}

// The interpreter's own options, written after the library with "/" or "-".
std::string ProgramOptionsHelp() {
  // Text for the help only: ParseHostOptions does not interpret these options but passes them on
  // among the program words, so a change to this table does not change what is accepted.
  constexpr std::string_view kRows[][2] = {
      {"/d",
       "script errors go to standard error as name.txt(line): message and end the run "
       "with exit code 1; without it an error waits for a key on the screen (headless, "
       "the run then ends with exit code 1 and the screen's last lines on standard error)"},
      {"/s", "toggle the start-up messages (banner and mouse line)"},
      {"/a", "mouse acceleration off"},
      {"/biospal", "keep the BIOS palette (as set biospal on)"},
      {"/e", "leave the screen as it is at the end"},
      {"/f", "print the memory report at the end; the exit code is 0"},
      {"/m", "accepted, no effect"},
      {"/nosvga", "look for no super-VGA at all, VESA included"},
      {"/vesa", "reach super-VGA modes only through the VESA BIOS"},
      {"/p", "keep the screen: take over the mode on screen, no start-up messages"},
      {"/r", "text-mode updates do not wait for the vertical retrace"},
      {"/t", "write track.txt, listing every file the presentation loads"},
      {"/v:MODE", "the first video mode of the run (a mode name)"},
      {"/dm:N, /diskmax:N", "at most N KB of swap file"},
      {"/em:N, /emsmax:N", "at most N KB of expanded memory"},
      {"/xm:N, /xmsmax:N", "at most N KB of extended memory"},
  };
  std::string text =
      "\nProgram options (after LIBFILE, with / or -, any case; TEXTNAMES: the script to run, "
      "by default the library's first):\n";
  for (const auto& row : kRows) {
    std::string left = "  " + std::string(row[0]);
    // The descriptions start in column 28. A shorter left part is padded, leaving at least one
    // space; a longer one gets its description on the next line, indented by the same 28.
    if (left.size() < 28) {
      left.resize(28, ' ');
    } else {
      left += "\n" + std::string(28, ' ');
    }
    text += left + std::string(row[1]) + "\n";
  }
  return text;
}

}  // namespace

// Splits the command line into host options, applied at once through their handlers, and the
// program's words, kept in order. For a library, "--headless -d demo.kl /s" sets the window
// option, stores "-d", "demo.kl" and "/s", and gives a file index of 1. On false, error holds the
// message and the options handled before the bad one stay applied.
bool ParseHostOptions(std::span<const std::string> args, ProgramKind kind, HostOptions& options,
                      std::string& error) {
  bool host_words = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // The first -- is dropped and ends the host options; a second one, or one after the program's
    // file, goes to the program as a word.
    if (host_words && word == "--") {
      host_words = false;
      continue;
    }
    // The short form every tool understands; after the program's file it is the program's.
    if (host_words && word == "-h" && options.program_file_index < 0) {
      options.help = true;
      continue;
    }
    if (host_words && word.starts_with("--")) {
      std::string_view body = std::string_view(word).substr(2);
      // Splits at the first "=", so a value may itself contain that character.
      size_t eq = body.find('=');
      std::string_view name = body.substr(0, eq);
      const OptionRow* row = FindOption(name);
      if (!row) {
        error = "unknown option " + word + SuggestOption(name);
        return false;
      }
      bool has_value = eq != std::string_view::npos;
      // An "=" with nothing after it also counts as a value here, so "--headless=" is refused.
      if (row->value.empty() && has_value) {
        error = "option --" + std::string(name) + " takes no value";
        return false;
      }
      std::string_view value = has_value ? body.substr(eq + 1) : std::string_view{};
      // The value has to be in the same word: "--machine" and "--machine=" both fail, and the next
      // word is never taken for it.
      if (!row->value.empty() && value.empty()) {
        error = "option --" + std::string(name) + " needs a value: --" + std::string(name) + "=" +
                std::string(row->value);
        return false;
      }
      std::string why;
      if (!row->handler(options, value, why)) {
        error = "option " + word + ": " + why;
        return false;
      }
      continue;
    }
    // A program word. The first that is not a program option names the file; for a DOS
    // program every word after it is the program's own.
    // "/s" and "-d" are the program's options; "/tmp/demo.kl" is a host path.
    bool program_option =
        word.starts_with("-") || (word.starts_with("/") && word.find('/', 1) == std::string::npos);
    // For a DOS program the first word left over is the file even if it begins with a dash. For a
    // library, words like "-d" may stand before the file and are stored without ending the host
    // options.
    if (options.program_file_index < 0 && (kind == ProgramKind::kDosProgram || !program_option)) {
      // The index counts within program_words, not within args, so it is taken before the word is
      // added.
      options.program_file_index = static_cast<int>(options.program_words.size());
      // From the file on, even a word such as "--scale=2" belongs to the program.
      host_words = false;
    }
    options.program_words.push_back(word);
  }
  // Having no program file is not an error here: the index stays negative, and the caller has to
  // test it.
  return true;
}

// Builds the whole help text from the same option, channel and profile lists the parser uses, so
// these parts follow any change to them. The kind selects the usage line, the description and
// whether the program options are listed.
std::string HelpText(std::string_view tool, ProgramKind kind) {
  std::string text;
  text += "usage: ";
  text += tool;
  text += kind == ProgramKind::kLibrary ? " [HOST OPTIONS] LIBFILE [TEXTNAMES...] [/OPTIONS]\n"
                                        : " [HOST OPTIONS] PROGRAM [ARGS...]\n";
  text += kind == ProgramKind::kLibrary
              ? "Plays a KESTO presentation library on a virtual DOS PC.\n"
              : "Runs a DOS program (.COM or .EXE) on the virtual PC; its console output goes "
                "to standard output and its exit code is the exit code.\n";
  text +=
      "Host options come before the program's words; -- ends them. The rest is the DOS command "
      "line (at most 126 characters).\n"
      "A run can write only in the folders of its writable drives: C: (the current folder unless "
      "--drive=C:DIR) and each --drive. The folder of a program or library outside them is "
      "mapped as a further drive, read-only.\n\nHost options:\n";
  for (const OptionRow& row : kOptions) {
    std::string left = "  --" + std::string(row.name);
    if (!row.value.empty()) left += "=" + std::string(row.value);
    // Uses the same column as the program options: "--headless" is padded to 28 characters, while
    // "--screenshot" with its value name is longer and puts its help on the next line.
    if (left.size() < 28) {
      left.resize(28, ' ');
    } else {
      left += "\n" + std::string(28, ' ');
    }
    text += left + std::string(row.help) + "\n";
  }
  text += "  (debug channels: all, " + ChannelList() + ")\n";
  if (kind == ProgramKind::kLibrary) text += ProgramOptionsHelp();
  text += "\nMachine profiles:\n";
  for (const pc::Profile& p : pc::Profiles()) {
    std::string left = "  " + p.name;
    if (left.size() < 28) left.resize(28, ' ');
    bool is_default = &p == &pc::Profiles().front();
    // The first profile is marked as the default unless its description already contains that
    // word, which would otherwise appear twice.
    bool says_so = p.description.find("default") != std::string::npos;
    text += left + p.description + (is_default && !says_so ? " (default)" : "") + "\n";
  }
  text +=
      "\nIn the window: Alt+Enter toggles full screen, Ctrl+Alt+S or PrintScreen saves a "
      "screenshot (kestoNNN.png in the current folder), Ctrl+Alt+M grabs the mouse (relative "
      "motion) and lets it go, closing the window ends the run.\n"
      "Without a window, a run longer than two seconds shows its progress on standard error "
      "when that is a terminal.\n"
      "Exit code: the program's; 2 for bad host options or files; 124 when --max-time ends the "
      "run; 125 when the program cannot be loaded or fails on the CPU; 128+N after signal N.\n";
  return text;
}

}  // namespace host
