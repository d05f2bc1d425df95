// The mouse commands and what the mouse gives the other modules: mouse, getmouse, the ifmouse
// condition, detection after a mode set and at the end of a run.
#pragma once

#include <cstdint>

namespace kesto {

class Program;
class WordList;

// mouse off | on | sense [h [v]] | position x y | window [x1 y1 x2 y2] |
// cursor [clip [hot x [hot y [mask clip]]]]
void CommandMouse(Program& program, WordList& words);
// getmouse buttons x y [event]: the snapshot, or the last press (event 0) or release, into
// the variables named.
void CommandGetmouse(Program& program, WordList& words);

// Finds the driver at start (the mouse-available word takes its answer).
void StartMouse(Program& program);
// Before `video` sets a mode: the pointer hidden and its cursor released.
void ReleaseMouseCursor(Program& program);
// The ifmouse test for the flow commands, the detection after a mode set and at the end of a
// run, the retrace wait of msvert.
void ConnectMouse(Program& program);

}  // namespace kesto
