// video and ifvideo, the system variables that read the mode, and the text screen restored
// through the mode table.
#include "video/video_commands.h"

#include <string>

#include "expr/expressions.h"
#include "expr/set_keywords.h"
#include "expr/settings.h"
#include "expr/system_variables.h"
#include "expr/values.h"
#include "input/mouse_commands.h"
#include "script/error_messages.h"
#include "script/flow_control.h"
#include "script/word_list.h"
#include "startup/program.h"
#include "startup/startup.h"
#include "video/video.h"

namespace kesto {

// Changes the screen mode for a script and links the mode to the expression and flow code.
// CommandVideo either adopts a mode with a given size, optionally after a raw BIOS call, or checks
// the mode and then sets it; both ways end with fresh colours and the mode-set hooks. ConnectVideo
// installs callbacks that look at the surface when asked, so they follow later mode changes.
void CommandVideo(Program& program, WordList& words) {
  Values& values = program.expr().values();
  Video& video = program.video();
  VideoModes& modes = video.modes();
  DrawingSurface& surface = video.surface();
  // 1
  ReleaseMouseCursor(program);
  surface.EndImageDrawing();
  // 2
  const std::string word = values.TextOf(words[1]);
  // A mode name has at most two characters, so a longer word is refused before any mode state
  // changes.
  if (word.size() > 2) {
    program.ReportScriptError(kErrorIllegalArgument);
    return;
  }
  const ModeName name = ModeNameOf(word);
  // 3
  program.startup().set_startup_video_mode(name);
  // 4: the sized form
  if (words[2] != 0) {
    // Words 4 to 7 are the values for AX, BX, CX and DX, read up to the first missing one. With
    // keep_screen set the BIOS call is left out and the mode is just described.
    if (words[4] != 0 && !modes.keep_screen) {
      uint16_t r[4] = {0, 0, 0, 0};
      for (int i = 0; i < 4 && words[4 + i] != 0; ++i)
        r[i] = static_cast<uint16_t>(values.ValueToNumber(words[4 + i]));
      const SvgaRecord& svga = video.detection().svga();
      // A single value is taken as a mode number and moved to BX under the card's own set-mode
      // function: 0x101 on a VESA card becomes AX = 0x4F02, BX = 0x0101. BX is then no longer 0,
      // so the next test does not move it again.
      if (r[1] == 0 && svga.vbe) {
        r[1] = r[0];
        r[0] = 0x4F02;
      }
      if (r[1] == 0 && svga.video7) {
        r[1] = r[0];
        r[0] = 0x6F05;
      }
      video.hardware().Int10(r[0], r[1], r[2], r[3]);
    }
    // Adopting the mode ends by applying the table's size, so the script's size has to come after
    // it.
    modes.AdoptMode(name);
    modes.SetScreenSize(static_cast<uint16_t>(values.ValueToNumber(words[2])),
                        static_cast<uint16_t>(values.ValueToNumber(words[3])));
  } else {
    // 5
    if (const std::optional<std::string> message = modes.CheckMode(name)) {
      // The requested mode was already stored as the start-up mode, so a refusal replaces it with
      // the exit text mode. The text screen is restored before the message is reported. This
      // return skips the common reset of keep_screen, hence the one here.
      const uint16_t exit_mode = program.startup().exit_text_mode();
      program.startup().set_startup_video_mode(exit_mode);
      program.RestoreTextScreen();
      program.ReportScriptMessage(*message);
      modes.keep_screen = false;
      return;
    }
    if (modes.keep_screen) {
      modes.AdoptMode(name);
    } else {
      modes.SetMode(name);
    }
  }
  // 6
  modes.keep_screen = false;
  // 7
  uint32_t colour = 7;
  if (!surface.text_mode()) {
    // Modes with fewer than 16 colours and those above 8 bits draw in their highest colour; 16-
    // and 256-colour modes use 15. A two-colour mode therefore starts with 1.
    colour = (surface.max_colour < 15 || surface.bits_per_pixel > 8) ? surface.max_colour : 15;
    // true colour keeps 24 bits of colour, so its highest colour is white as in every mode
    if (surface.bits_per_pixel == 24) colour = 0xFFFFFF;
  }
  surface.colours.drawing = colour;
  surface.colours.text = colour;
  surface.colours.second = 0;
  surface.colours.text_background = 0;
  surface.xor_drawing = false;
  DrawingPrimitives& primitives = video.primitives();
  for (int16_t& end : primitives.line) end = 0;
  // 8-9
  if (primitives.transparent && !surface.text_mode() && surface.extra_planes() == 0)
    primitives.transfer_transparent_byte = static_cast<uint8_t>(primitives.transparent_colour);
  // The hooks run once mode, size and colours are final, so they can read them from the surface.
  video.RunModeSetHooks();
  if (surface.text_mode()) {
    const uint16_t crtc = surface.current_mode == MakeModeName('2') ? kMonoCrtc : kColourCrtc;
    // Registers 0x0E and 0x0F hold the cursor address; 0xFFFF puts the hardware cursor beyond the
    // visible text.
    video.hardware().WriteIndexed(crtc, 0x0E, 0xFF);
    video.hardware().WriteIndexed(crtc, 0x0F, 0xFF);
  }
}

// The callbacks hold references to the program's video, surface and settings, so these must
// outlive the expression and flow objects that call them.
void ConnectVideo(Program& program) {
  Video& video = program.video();
  program.flow().set_video_check([&video](std::string_view mode) {
    return !video.modes().CheckMode(ModeNameOf(mode)).has_value();
  });
  SystemVariables& variables = program.expr().system_variables();
  DrawingSurface& surface = video.surface();
  variables.SetSource(kSvVmode, [&surface] { return int32_t{surface.current_mode}; });
  variables.SetSource(kSvMaxx, [&surface] { return int32_t{surface.clip.max_x}; });
  variables.SetSource(kSvMaxy, [&surface] { return int32_t{surface.clip.max_y}; });
  variables.SetSource(kSvMinx, [&surface] { return int32_t{surface.clip.min_x}; });
  variables.SetSource(kSvMiny, [&surface] { return int32_t{surface.clip.min_y}; });
  const ScriptSettings& settings = program.expr().settings();
  program.expr().set_keywords().OnChange(
      kSkXor, [&surface, &settings] { surface.xor_drawing = settings.xor_draw != 0; });
}

}  // namespace kesto
