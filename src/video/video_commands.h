// The mode commands: video, and the wiring of ifvideo and the mode system variables.
#pragma once

namespace kesto {

class Program;
class WordList;

void CommandVideo(Program& program, WordList& words);
// Connects ifvideo's check, the system variables that read the mode and the restore of the
// text screen to the video module.
void ConnectVideo(Program& program);

}  // namespace kesto
