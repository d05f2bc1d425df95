// The file layer's DOS services: typed wrappers around int 21h, issued through the vector
// table (machine.Int) so that a program that hooked DOS sees these calls too. Names are
// passed in a call buffer of the interpreter's own memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/far_ptr.h"

namespace pc {
class Machine;
struct Regs;
}  // namespace pc

namespace kesto {

// A DOS call's outcome: its value, or the DOS error code (carry set).
struct DosReply {
  uint32_t value = 0;
  uint16_t error = 0;
  bool ok() const { return error == 0; }
};

// Access and sharing modes of the open call (3Dh AL).
inline constexpr uint8_t kOpenRead = 0x00;
inline constexpr uint8_t kOpenWrite = 0x01;
inline constexpr uint8_t kOpenReadWrite = 0x02;
inline constexpr uint8_t kDenyWrite = 0x20;

inline constexpr uint16_t kDosTooManyOpenFiles = 4;

class FileDos {
 public:
  // `buffer` is a spot of the interpreter's memory that holds a name or a directory reply for
  // the length of one call (at least 128 bytes).
  FileDos(pc::Machine& machine, pc::FarPtr buffer, uint16_t buffer_bytes)
      : machine_(machine), buffer_(buffer), buffer_bytes_(buffer_bytes) {}

  DosReply Create(std::string_view path);                            // 3Ch, normal attributes
  DosReply Open(std::string_view path, uint8_t mode);                // 3Dh
  DosReply Close(uint16_t handle);                                   // 3Eh
  DosReply Read(uint16_t handle, pc::FarPtr to, uint16_t count);     // 3Fh
  DosReply Write(uint16_t handle, pc::FarPtr from, uint16_t count);  // 40h
  DosReply Seek(uint16_t handle, uint8_t origin, int32_t offset);    // 42h, value: position
  DosReply DeviceInfo(uint16_t handle);                              // 4400h, value: DX
  uint8_t CurrentDrive();                                            // 19h, 0 = A:
  // 47h: the current directory of drive (1 = A:), without drive or leading backslash.
  std::optional<std::string> CurrentDirectory(uint8_t drive);

 private:
  DosReply Call(pc::Regs& regs);
  bool PutName(std::string_view path, pc::Regs& regs);

  pc::Machine& machine_;
  pc::FarPtr buffer_;
  uint16_t buffer_bytes_;
};

}  // namespace kesto
