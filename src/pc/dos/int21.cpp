// The int 21h dispatcher and its console, memory, process and system functions. File and
// directory functions are in file_services.cpp, date and time in dos_clock.cpp.
#include "pc/debug_log.h"
#include "pc/dos/console.h"
#include "pc/dos/dos.h"
#include "pc/dos/file_system.h"
#include "pc/dos/memory_arena.h"
#include "pc/dos/processes.h"

namespace pc::dos {

void Dos::Int21(Regs& r) {
  switch (r.ah()) {
    case 0x00:  // terminate
      processes_->Terminate(0, 0);
      break;
    case 0x01:  // read character with echo
    case 0x02:  // write character
    case 0x03:  // auxiliary input
    case 0x04:  // auxiliary output
    case 0x05:  // printer output
    case 0x06:  // direct console input and output
    case 0x07:  // direct input without echo
    case 0x08:  // input without echo
    case 0x09:  // write $-terminated string
    case 0x0A:  // buffered line input
    case 0x0B:  // input status
    case 0x0C:  // flush input, then read
      ConsoleFunction(r);
      break;
    case 0x2A:  // get date
    case 0x2B:  // set date
    case 0x2C:  // get time
    case 0x2D:  // set time
      ClockFunction(r);
      break;
    case 0x0E:  // select drive
    case 0x19:  // current drive
    case 0x1A:  // set DTA
    case 0x2F:  // get DTA
    case 0x36:  // free disk space
    case 0x39:  // make directory
    case 0x3A:  // remove directory
    case 0x3B:  // change directory
    case 0x3C:  // create file
    case 0x3D:  // open file
    case 0x3E:  // close handle
    case 0x3F:  // read
    case 0x40:  // write
    case 0x41:  // delete file
    case 0x42:  // seek
    case 0x43:  // attributes
    case 0x44:  // IOCTL
    case 0x45:  // duplicate handle
    case 0x46:  // force duplicate handle
    case 0x47:  // current directory
    case 0x4E:  // find first
    case 0x4F:  // find next
    case 0x56:  // rename
    case 0x57:  // file date and time
    case 0x5B:  // create new file
    case 0x5C:  // lock and unlock
    case 0x67:  // set handle count
    case 0x68:  // commit file
    case 0x6C:  // extended open or create
      FileFunction(r);
      break;
    case 0x48:  // allocate memory
    case 0x49:  // free memory
    case 0x4A:  // resize memory
    case 0x58:  // allocation strategy
      MemoryFunction(r);
      break;
    case 0x31:  // terminate and stay resident
    case 0x4B:  // exec
    case 0x4C:  // terminate with code
    case 0x4D:  // return code of the child
    case 0x50:  // set PSP
    case 0x51:  // get PSP
    case 0x62:  // get PSP
      ProcessFunction(r);
      break;
    case 0x0D:  // disk reset
    case 0x25:  // set vector
    case 0x2E:  // set verify
    case 0x30:  // version
    case 0x33:  // Ctrl-Break check
    case 0x35:  // get vector
    case 0x37:  // switch character
    case 0x54:  // get verify
    case 0x59:  // extended error
      SystemFunction(r);
      break;
    default:
      ReportUnknown(r);
      r.set_al(0);
      break;
  }
}

void Dos::ConsoleFunction(Regs& r) {
  uint16_t psp = processes_->current_psp();
  auto put = [&](std::string_view text) { files_->WriteText(psp, 1, text); };
  auto echo = [&](uint8_t c) {
    if (c != 0) put(std::string_view(reinterpret_cast<const char*>(&c), 1));
  };
  switch (r.ah()) {
    case 0x01: {
      uint8_t c = console_->ReadChar();
      echo(c);
      r.set_al(c);
      break;
    }
    case 0x02:
      echo(r.dl());
      r.set_al(r.dl());
      break;
    case 0x03:  // no serial port input: end of file
      r.set_al(0x1A);
      break;
    case 0x04:
    case 0x05:  // nothing is attached to AUX and PRN
      break;
    case 0x06:
      if (r.dl() == 0xFF) {
        std::optional<uint8_t> c = console_->TryReadChar();
        r.set_zero(!c.has_value());
        r.set_al(c.value_or(0));
      } else {
        echo(r.dl());
        r.set_al(r.dl());
      }
      break;
    case 0x07:
    case 0x08:
      r.set_al(console_->ReadChar());
      break;
    case 0x09: {
      uint32_t at = FarPtr{r.ds, r.dx()}.Linear();
      std::string text;
      for (uint32_t i = 0; i < 0x10000; ++i) {
        char c = static_cast<char>(machine_.memory().Read8(at + i));
        if (c == '$') break;
        text += c;
      }
      put(text);
      r.set_al('$');
      break;
    }
    case 0x0A: {
      uint32_t at = FarPtr{r.ds, r.dx()}.Linear();
      uint8_t capacity = machine_.memory().Read8(at);
      if (capacity == 0) break;
      std::string line = console_->ReadLine(capacity - 1u);
      machine_.memory().Write8(at + 1, static_cast<uint8_t>(line.size()));
      machine_.memory().WriteString(at + 2, line, false);
      machine_.memory().Write8(at + 2 + static_cast<uint32_t>(line.size()), '\r');
      break;
    }
    case 0x0B:
      r.set_al(console_->KeyAvailable() ? 0xFF : 0x00);
      break;
    case 0x0C: {
      console_->Flush();
      uint8_t then = r.al();
      if (then == 0x01 || then == 0x06 || then == 0x07 || then == 0x08 || then == 0x0A) {
        r.set_ah(then);
        ConsoleFunction(r);
        r.set_ah(0x0C);
      }
      break;
    }
  }
}

void Dos::MemoryFunction(Regs& r) {
  MemoryArena::Result result;
  switch (r.ah()) {
    case 0x48:
      result = arena_->Allocate(r.bx(), processes_->current_psp());
      if (result.error == 0) r.set_ax(result.segment);
      break;
    case 0x49:
      result = arena_->Free(r.es);
      break;
    case 0x4A:
      result = arena_->Resize(r.es, r.bx());
      break;
    case 0x58:
      if (r.al() == 0) {
        r.set_ax(static_cast<uint16_t>(arena_->strategy()));
      } else if (r.al() == 1 && (r.bl() & 0x3F) <= 2) {
        arena_->set_strategy(static_cast<FitStrategy>(r.bl() & 0x3F));
      } else if (r.al() == 2) {
        r.set_al(0);  // no upper memory linked in
      } else if (r.al() == 3 && r.bx() == 0) {
      } else {
        result.error = kErrInvalidFunction;
      }
      break;
  }
  if (result.error) {
    Fail(r, result.error);
    if (result.error == kErrNoMemory) r.set_bx(result.largest);
    return;
  }
  Succeed(r);
}

void Dos::ProcessFunction(Regs& r) {
  Memory& m = machine_.memory();
  switch (r.ah()) {
    case 0x31:
      processes_->Terminate(r.al(), 3, r.dx());
      break;
    case 0x4B: {
      uint32_t block = FarPtr{r.es, r.bx()}.Linear();
      std::string path = PathAt(r.ds, r.dx());
      if (r.al() == 0x03) {
        uint16_t error = processes_->LoadOverlay(path, m.Read16(block), m.Read16(block + 2));
        if (error) return Fail(r, error);
        return Succeed(r);
      }
      if (r.al() != 0x00) return Fail(r, kErrInvalidFunction);
      ExecRequest request;
      request.path = path;
      request.env_segment = m.Read16(block);
      m.ReadBlock(m.ReadFarPtr(block + 2).Linear(), request.tail);
      m.ReadBlock(m.ReadFarPtr(block + 6).Linear(), request.fcb1);
      m.ReadBlock(m.ReadFarPtr(block + 10).Linear(), request.fcb2);
      // The parent's stack as it was at the call, kept in its PSP as DOS does.
      uint16_t parent = processes_->current_psp();
      m.Write16(FarPtr{parent, kPspStack}, r.sp());
      m.Write16(FarPtr{parent, static_cast<uint16_t>(kPspStack + 2)}, r.ss);
      ExecOutcome outcome = processes_->Exec(request, kDefaultInstructionBudget);
      if (outcome.error) return Fail(r, outcome.error);
      return Succeed(r);
    }
    case 0x4C:
      processes_->Terminate(r.al(), 0);
      break;
    case 0x4D:
      r.set_ax(processes_->TakeReturnCode());
      Succeed(r);
      break;
    case 0x50:
      processes_->set_current_psp(r.bx());
      break;
    case 0x51:
    case 0x62:
      r.set_bx(processes_->current_psp());
      break;
  }
}

void Dos::SystemFunction(Regs& r) {
  switch (r.ah()) {
    case 0x0D:
      break;
    case 0x25:
      machine_.SetVector(r.al(), FarPtr{r.ds, r.dx()});
      break;
    case 0x2E:
      verify_ = r.al() != 0;
      break;
    case 0x30:
      r.set_ax(0x0005);  // 5.0: major in AL, minor in AH
      r.set_bx(0);
      r.set_cx(0);
      break;
    case 0x33:
      switch (r.al()) {
        case 0x00:
          r.set_dl(break_check_ ? 1 : 0);
          break;
        case 0x01:
          break_check_ = (r.dl() & 1) != 0;
          break;
        case 0x02: {
          bool old = break_check_;
          break_check_ = (r.dl() & 1) != 0;
          r.set_dl(old ? 1 : 0);
          break;
        }
        case 0x05:
          r.set_dl(3);  // started from C:
          break;
        case 0x06:
          r.set_bx(0x0005);
          r.set_dx(0);
          break;
        default:
          r.set_al(0xFF);
          break;
      }
      break;
    case 0x35: {
      FarPtr v = machine_.GetVector(r.al());
      r.es = v.seg;
      r.set_bx(v.off);
      break;
    }
    case 0x37:
      if (r.al() == 0) r.set_dl('/');
      r.set_al(r.al() <= 1 ? 0 : 0xFF);
      break;
    case 0x54:
      r.set_al(verify_ ? 1 : 0);
      break;
    case 0x59:
      r.set_ax(last_error_);
      r.set_bh(last_error_ == 0 ? 0 : last_error_ == kErrNoMemory ? 1 : 8);  // class
      r.set_bl(last_error_ == 0 ? 0 : 4);                                    // action: abort
      r.set_ch(last_error_ == kErrNoMemory ? 5 : 2);                         // locus
      break;
  }
}

}  // namespace pc::dos
