// Script error messages and their report.
#include "script/script_errors.h"

#include <array>

#include "expr/number_text.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "script/current_script.h"
#include "script/error_messages.h"
#include "startup/bios_screen.h"
#include "startup/dos_calls.h"
#include "startup/program.h"
#include "startup/startup.h"
#include "text/status_screen.h"

namespace kesto {
namespace {

constexpr uint16_t kNoReport = 0xFFFF;  // start-up video mode -1: nothing is reported

}  // namespace

void ScriptErrors::ReportScriptError(int code) {
  // 2: the message, with the last file name for load errors
  const std::string_view message = ScriptErrorMessage(code);
  if (message.empty() && !in_dos_run_) return;
  std::string file;
  if (code > 128) {
    file = program_.LastFileName();
    for (char& c : file) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
  }
  Report(code, message, file);
}

void ScriptErrors::ReportScriptMessage(std::string_view message) {
  // a run for a DOS program gets the code of "Illegal argument(s)" for it
  Report(22, message, {});
}

void ScriptErrors::Report(int code, std::string_view message, std::string_view file) {
  // 1: a run for a DOS program ends and hands the code back
  if (in_dos_run_) {
    if (dos_run_error_ == 0) dos_run_error_ = code;
    program_.set_stop_flag(kStopScript);
    program_.set_stopped_by_user(true);  // every nested level of the run stops
    return;
  }
  // 3-5: the report itself
  if (program_.startup().startup_video_mode() == kNoReport) return;
  const std::string line =
      NumberToText(program_.script().LineNumberOf(program_.script().position()) + 1);
  if (program_.batch_errors()) ReportInBatch(message, file, line);
  ReportOnScreen(message, file, line);
}

void ScriptErrors::ReportInBatch(std::string_view message, std::string_view file,
                                 std::string_view line) {
  if (!program_.startup().screen_restored()) program_.RestoreTextScreen();
  std::string name =
      program_.script().has_text() ? program_.script().name() : program_.startup().script_name();
  if (name.find('.') == std::string::npos) name += ".txt";
  std::string text = name + "(" + std::string(line) + "): " + std::string(message);
  if (!file.empty()) text += "   File \"" + std::string(file) + "\"";
  text += "\r\n";
  program_.dos().Write(2, text);
  program_.set_exit_code(1);
  program_.startup().EndProgram();
}

void ScriptErrors::ReportOnScreen(std::string_view message, std::string_view file,
                                  std::string_view line) {
  const PointerHidden pointer(program_.mouse());
  const uint16_t width = PrepareStatusScreen(program_);
  const std::array<std::string, 3> rows = {
      std::string(message) + " at line " + std::string(line),
      file.empty() ? std::string() : "File \"" + std::string(file) + "\"",
      "Press Any Key to Continue.",
  };
  std::array<std::string, 3> shown;
  for (size_t row = 0; row < 3; ++row) shown[row] = CentredRow(rows[row], width).substr(0, width);
  DrawStatusRows(program_, shown);
  BiosScreen(program_.machine()).FlushKeys();
  program_.keyboard().SetShownLines({rows[0], rows[1], rows[2]});
  program_.WaitForKey();
  program_.keyboard().SetShownLines({});
  ClearStatusRows(program_);
  program_.set_stop_flag(kStopScript);
  program_.set_stopped_by_user(true);
}

}  // namespace kesto
