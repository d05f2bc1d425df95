// The DOS services of the built-in functions (rename, delete, drives and directories): typed
// int 21h wrappers issued through the vector table. Names travel in a near buffer of the
// interpreter's own; each call records its DOS error (0 after success) as the last DOS error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {
class Machine;
struct Regs;
}  // namespace pc

namespace kesto {

class DataSegment;
class NearHeap;
class FileLayer;

class FunctionDos {
 public:
  // Names longer than this are refused (a DOS path fits in 128 bytes with its NUL).
  static constexpr size_t kMaxPath = 127;

  FunctionDos(pc::Machine& machine, DataSegment& data, NearHeap& heap, FileLayer& files)
      : machine_(machine), data_(data), heap_(heap), files_(files) {}

  // Each gives true on success.
  bool Rename(std::string_view from, std::string_view to);  // 56h
  bool Delete(std::string_view name);                       // 41h
  bool MakeDirectory(std::string_view path);                // 39h
  bool RemoveDirectory(std::string_view path);              // 3Ah
  bool ChangeDirectory(std::string_view path);              // 3Bh
  // 0Eh, checked with 19h: error 15 "Invalid drive" when the drive did not change.
  bool SelectDrive(uint8_t drive);
  // 19h: the current drive, 0 = A:.
  uint8_t CurrentDrive();
  // 47h: the current directory of a drive (0 = current, 1 = A:), without drive or leading
  // backslash; nullopt when the drive does not exist.
  std::optional<std::string> CurrentDirectory(uint8_t drive);

 private:
  // Runs int 21h with DS:DX (and for two names ES:DI) pointing at the names; false when a
  // name is too long, there is no buffer, or DOS gives an error.
  bool NameCall(uint8_t function, std::string_view name, std::string_view second = {});
  void Record(const pc::Regs& regs);

  pc::Machine& machine_;
  DataSegment& data_;
  NearHeap& heap_;
  FileLayer& files_;
};

}  // namespace kesto
