// The console device of the DOS kernel: output to a sink the host can replace, keyboard
// input through the BIOS (int 16h) with extended keys given as 0 followed by the scan code,
// and the cooked line input that reads from CON use.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pc {
class Machine;
}

namespace pc::dos {

using ConsoleSink = std::function<void(int handle, std::string_view text)>;

class Console {
 public:
  explicit Console(pc::Machine& machine);

  void SetSink(ConsoleSink sink) { sink_ = std::move(sink); }
  // stream 1 is standard output, 2 standard error.
  void Write(int stream, std::string_view text);

  // Whether a character can be read without waiting (int 16h 01h).
  bool KeyAvailable();
  // Waits for a character (int 16h 00h); extended keys give 0, then their scan code.
  uint8_t ReadChar();
  // A character if one is waiting.
  std::optional<uint8_t> TryReadChar();
  // Drops every key waiting in the BIOS buffer.
  void Flush();

  // Reads an edited line (echoed to standard output, backspace erases) of at most
  // `max_chars` characters, ended by Enter; the result holds the line without the CR.
  std::string ReadLine(size_t max_chars);
  // Reads from CON as a handle: cooked input, a line at a time with CR LF at its end.
  std::string ReadCooked(size_t count);

 private:
  bool HaveBios() const;

  pc::Machine& machine_;
  ConsoleSink sink_;
  std::optional<uint8_t> pending_scan_;
  std::string line_;  // the rest of the last cooked line
};

}  // namespace pc::dos
