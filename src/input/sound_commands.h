// The sound commands: note and noise on the PC speaker.
#pragma once

namespace kesto {

class Program;
class WordList;

// note period duty duration [relative]: a tone of `period` units (on for the duty's share of
// it, a percentage or a fraction "x/y") for `duration` hundredths; period 0 is a rest, and a
// fourth word starting with "r" adds the last note's period.
void CommandNote(Program& program, WordList& words);
// noise from to duration: a sweep of half-periods from `from` to `to` over `duration`
// hundredths; a negative duration plays `from` on and `to` off for its length.
void CommandNoise(Program& program, WordList& words);

}  // namespace kesto
