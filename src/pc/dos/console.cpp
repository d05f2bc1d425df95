// Console output and keyboard input for the DOS kernel.
#include "pc/dos/console.h"

#include <cstdio>

#include "pc/machine.h"

namespace pc::dos {

Console::Console(pc::Machine& machine) : machine_(machine) {
  sink_ = [](int stream, std::string_view text) {
    std::FILE* out = stream == 2 ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
  };
}

void Console::Write(int stream, std::string_view text) {
  if (text.empty()) return;
  if (sink_) sink_(stream, text);
  // CON is the screen too: each character goes out through the video BIOS teletype, as
  // DOS's console driver sends it, so what a program prints can be seen and captured.
  if (machine_.GetVector(0x10).IsNull()) return;
  for (char c : text) {
    Regs r;
    r.set_ah(0x0E);
    r.set_al(static_cast<uint8_t>(c));
    r.set_bh(machine_.memory().Read8(0x462));  // active display page
    r.set_bl(0x07);
    machine_.Int(0x10, r);
  }
}

bool Console::HaveBios() const {
  return !machine_.GetVector(0x16).IsNull();
}

bool Console::KeyAvailable() {
  if (pending_scan_) return true;
  if (!HaveBios()) return false;
  Regs r;
  r.set_ah(0x01);
  r.set_zero(true);
  machine_.Int(0x16, r);
  return !r.zero();
}

uint8_t Console::ReadChar() {
  if (pending_scan_) {
    uint8_t scan = *pending_scan_;
    pending_scan_.reset();
    return scan;
  }
  if (!HaveBios()) return 0x1A;  // no keyboard: end of input
  Regs r;
  r.set_ah(0x00);
  machine_.Int(0x16, r);
  if (r.al() == 0 || r.al() == 0xE0) {
    if (r.al() == 0xE0 && r.ah() == 0) return 0xE0;
    pending_scan_ = r.ah();
    return 0;
  }
  return r.al();
}

std::optional<uint8_t> Console::TryReadChar() {
  if (!KeyAvailable()) return std::nullopt;
  return ReadChar();
}

void Console::Flush() {
  pending_scan_.reset();
  for (int guard = 0; guard < 64 && KeyAvailable(); ++guard) ReadChar();
  pending_scan_.reset();
}

std::string Console::ReadLine(size_t max_chars) {
  std::string line;
  if (!HaveBios()) return line;
  for (;;) {
    uint8_t c = ReadChar();
    if (c == 0) {  // an extended key: drop it with its scan code
      ReadChar();
      continue;
    }
    if (c == '\r') {
      Write(1, "\r");
      return line;
    }
    if (c == 8) {
      if (!line.empty()) {
        line.pop_back();
        Write(1, "\b \b");
      }
      continue;
    }
    if (line.size() < max_chars) {
      line.push_back(static_cast<char>(c));
      Write(1, std::string_view(line).substr(line.size() - 1));
    }
  }
}

std::string Console::ReadCooked(size_t count) {
  if (count == 0 || (line_.empty() && !HaveBios())) return {};  // no keyboard: end of file
  if (line_.empty()) {
    std::string line = ReadLine(126);
    Write(1, "\n");
    line_ = line + "\r\n";
  }
  std::string out = line_.substr(0, count);
  line_.erase(0, out.size());
  return out;
}

}  // namespace pc::dos
