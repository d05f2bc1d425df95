// kltool: builds, lists, extracts, rescrambles and binds presentation libraries (".kl").
//   kltool create OUT.kl [--seed=N] [--block=N] FILE...
//   kltool list LIB
//   kltool extract LIB [MEMBER...] [-C DIR]
//   kltool scramble IN.kl OUT.kl --seed=N
//   kltool bind LIB OUT.EXE [--name=NAME.EXE] [--ignore-args]
//   kltool tofont IN.bdf|IN.pcf[.gz] OUT --layout=1|2|3 [--proportional] [--whole] [--first=N]
//          [--last=N]
//   kltool topic IN.png OUT.pic|OUT.clp --mode=M [--xoff=X] [--yoff=Y]
//   kltool topng IN.pic|IN.clp OUT.png [--mode=M]
//   kltool toflc FRAMES.png... OUT.flc
//   kltool --help | --version
#include <charconv>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kltool_commands.h"
#include "picture_tools.h"
#include "tofont.h"

namespace {

constexpr std::string_view kUsage =
    "usage: kltool create OUT.kl [--seed=N] [--block=N] FILE...\n"
    "       kltool list LIB\n"
    "       kltool extract LIB [MEMBER...] [-C DIR]\n"
    "       kltool scramble IN.kl OUT.kl --seed=N\n"
    "       kltool bind LIB OUT.EXE [--name=NAME.EXE] [--ignore-args]\n"
    "       kltool tofont IN.bdf|IN.pcf[.gz] OUT --layout=1|2|3 [--proportional] [--whole]\n"
    "              [--first=N] [--last=N]\n"
    "       kltool topic IN.png OUT.pic|OUT.clp --mode=M [--xoff=X] [--yoff=Y]\n"
    "       kltool topng IN.pic|IN.clp OUT.png [--mode=M]\n"
    "       kltool toflc FRAMES.png... OUT.flc\n"
    "Members are named by their file names, lower-cased, and must be 8.3 names. --seed=N\n"
    "(1-65535) scrambles the library, 0 stores it plain; --block=N puts at most N entries in\n"
    "each directory block. Errors are one line on standard error with exit code 2.\n"
    "topic writes a picture or clip for mode M: 256-colour and 16-colour modes keep a palette\n"
    "PNG's palette (at most 256 or 16 colours) and quantise other images: an image with few\n"
    "enough colours keeps them exactly, otherwise median cut (split the box with the widest\n"
    "range at its median until there are enough boxes, each box's mean colour, every pixel\n"
    "the nearest of them, no dithering); colours become 6-bit levels (value / 4). Two-colour\n"
    "modes light pixels of at least half luminance; HiColor and true-colour modes keep the\n"
    "colours (5-5-5, 5-6-5 or 8-8-8 bits). topng draws the file with the interpreter in its\n"
    "own mode (or --mode) and writes the pixels under the image.\n";

#ifndef KESTO_VERSION
#define KESTO_VERSION "unknown"
#endif

// Every error is one line on standard error and exit code 2.
constexpr int kExitFailed = 2;

int Usage(std::string_view problem) {
  std::cerr << "kltool: " << problem << " (kltool --help shows the usage)\n";
  return kExitFailed;
}

// A command's own result: its message is written; any failure becomes exit code 2.
int Done(int status) {
  return status == 0 ? 0 : kExitFailed;
}

std::optional<uint32_t> Number(std::string_view text, uint32_t max) {
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v > max) return std::nullopt;
  return v;
}

// Options of the form --name=value or --flag; the other words in order. "--" ends options.
struct Words {
  std::vector<std::string> plain;
  std::vector<std::pair<std::string, std::optional<std::string>>> options;
};

Words Split(int argc, char** argv) {
  Words w;
  bool options_done = false;
  for (int i = 2; i < argc; ++i) {
    std::string_view a = argv[i];
    if (!options_done && a == "--") {
      options_done = true;
    } else if (!options_done && a.starts_with("--")) {
      const size_t eq = a.find('=');
      if (eq == std::string_view::npos) {
        w.options.push_back({std::string(a.substr(2)), std::nullopt});
      } else {
        w.options.push_back({std::string(a.substr(2, eq - 2)), std::string(a.substr(eq + 1))});
      }
    } else {
      w.plain.emplace_back(a);
    }
  }
  return w;
}

int RunCreate(const Words& w) {
  kltool::CreateArgs args;
  for (const auto& [name, value] : w.options) {
    if (name == "seed" && value) {
      std::optional<uint32_t> n = Number(*value, 0xFFFF);
      if (!n) return Usage("--seed takes a number from 0 to 65535");
      args.seed = static_cast<uint16_t>(*n);
    } else if (name == "block" && value) {
      std::optional<uint32_t> n = Number(*value, 2047);
      if (!n || *n == 0) return Usage("--block takes a number from 1 to 2047");
      args.entries_per_block = *n;
    } else {
      return Usage("create does not know --" + name);
    }
  }
  if (w.plain.empty()) return Usage("create needs the library to write");
  args.out = w.plain[0];
  args.files.assign(w.plain.begin() + 1, w.plain.end());
  return Done(kltool::Create(args, std::cerr));
}

int RunExtract(int argc, char** argv) {
  kltool::ExtractArgs args;
  std::vector<std::string> words;
  for (int i = 2; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "-C") {
      if (i + 1 >= argc) return Usage("-C needs a folder");
      args.dir = argv[++i];
    } else {
      words.emplace_back(a);
    }
  }
  if (words.empty()) return Usage("extract needs a library");
  args.library = words[0];
  args.members.assign(words.begin() + 1, words.end());
  return Done(kltool::Extract(args, std::cerr));
}

int RunScramble(const Words& w) {
  std::optional<uint32_t> seed;
  for (const auto& [name, value] : w.options) {
    if (name != "seed" || !value) return Usage("scramble does not know --" + name);
    seed = Number(*value, 0xFFFF);
    if (!seed) return Usage("--seed takes a number from 0 to 65535");
  }
  if (w.plain.size() != 2 || !seed) return Usage("scramble needs IN, OUT and --seed=N");
  return Done(kltool::Scramble(w.plain[0], w.plain[1], static_cast<uint16_t>(*seed), std::cerr));
}

int RunBind(const Words& w) {
  kltool::BindArgs args;
  for (const auto& [name, value] : w.options) {
    if (name == "name" && value) {
      args.program_name = *value;
    } else if (name == "ignore-args" && !value) {
      args.ignore_command_line = true;
    } else {
      return Usage("bind does not know --" + name);
    }
  }
  if (w.plain.size() != 2) return Usage("bind needs LIB and OUT.EXE");
  args.library = w.plain[0];
  args.out = w.plain[1];
  return Done(kltool::Bind(args, std::cerr));
}

int RunToFont(const Words& w) {
  kltool::ToFontArgs args;
  for (const auto& [name, value] : w.options) {
    if (name == "layout" && value) {
      std::optional<uint32_t> n = Number(*value, 3);
      if (!n || *n == 0) return Usage("--layout takes 1, 2 or 3");
      args.layout = static_cast<int>(*n);
    } else if ((name == "first" || name == "last") && value) {
      std::optional<uint32_t> n = Number(*value, 255);
      if (!n) return Usage("--" + name + " takes a code from 0 to 255");
      (name == "first" ? args.first : args.last) = static_cast<int>(*n);
    } else if (name == "proportional" && !value) {
      args.proportional = true;
    } else if (name == "whole" && !value) {
      args.whole = true;
    } else {
      return Usage("tofont does not know --" + name);
    }
  }
  if (w.plain.size() != 2) return Usage("tofont needs IN and OUT");
  args.in = w.plain[0];
  args.out = w.plain[1];
  return Done(kltool::ToFont(args, std::cerr));
}

std::optional<int16_t> Offset(std::string_view text) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < -32768 || v > 32767)
    return std::nullopt;
  return static_cast<int16_t>(v);
}

int RunTopic(const Words& w) {
  kltool::TopicArgs args;
  for (const auto& [name, value] : w.options) {
    if (name == "mode" && value) {
      args.mode = *value;
    } else if ((name == "xoff" || name == "yoff") && value) {
      const std::optional<int16_t> v = Offset(*value);
      if (!v) return Usage("--" + name + " takes a number from -32768 to 32767");
      (name == "xoff" ? args.xoff : args.yoff) = *v;
    } else {
      return Usage("topic does not know --" + name);
    }
  }
  if (w.plain.size() != 2 || args.mode.empty())
    return Usage("topic needs IN.png, OUT and --mode=M");
  args.in = w.plain[0];
  args.out = w.plain[1];
  return Done(kltool::Topic(args, std::cerr));
}

int RunTopng(const Words& w) {
  kltool::TopngArgs args;
  for (const auto& [name, value] : w.options) {
    if (name != "mode" || !value) return Usage("topng does not know --" + name);
    args.mode = *value;
  }
  if (w.plain.size() != 2) return Usage("topng needs IN and OUT.png");
  args.in = w.plain[0];
  args.out = w.plain[1];
  return Done(kltool::Topng(args, std::cerr));
}

int Run(int argc, char** argv) {
  if (argc < 2)
    return Usage(
        "no command given: create, list, extract, scramble, bind, tofont, topic, topng or toflc");
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "--version") {
    std::cout << "kltool " << KESTO_VERSION << "\n";
    return 0;
  }
  if (command == "extract") return RunExtract(argc, argv);
  const Words w = Split(argc, argv);
  if (command == "create") return RunCreate(w);
  if (command == "scramble") return RunScramble(w);
  if (command == "bind") return RunBind(w);
  if (command == "tofont") return RunToFont(w);
  if (command == "topic") return RunTopic(w);
  if (command == "topng") return RunTopng(w);
  if (command == "toflc") {
    if (w.plain.size() < 2 || !w.options.empty()) return Usage("toflc needs FRAMES.png... OUT.flc");
    const std::vector<std::filesystem::path> pngs(w.plain.begin(), w.plain.end() - 1);
    return Done(kltool::ToFlc(pngs, w.plain.back(), std::cerr));
  }
  if (command == "list") {
    if (w.plain.size() != 1 || !w.options.empty()) return Usage("list needs one library");
    return Done(kltool::List(w.plain[0], std::cout, std::cerr));
  }
  return Usage("unknown command " + std::string(command));
}

}  // namespace

int main(int argc, char** argv) {
  // The commands report their failures as results; what the standard library throws on a
  // host file it cannot handle still ends in one line, not an abort.
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "kltool: " << e.what() << "\n";
    return kExitFailed;
  }
}
