// What the swap file needs, served by DOS directly: the environment, the time of day, the
// file itself by its DOS handle, deleting it, free space. The swap file keeps out of the file
// layer because it is made while memory runs out, which can be in the middle of a file layer
// operation that was growing one of its tables.
#pragma once

#include "memory/store_disk.h"

namespace pc {
class Machine;
}

namespace kesto {

class DosCalls;

class SwapFileFunctions final : public SwapFileAccess {
 public:
  SwapFileFunctions(pc::Machine& machine, DosCalls& dos) : machine_(machine), dos_(dos) {}

  std::optional<std::string> Environment(std::string_view name) override;
  TimeOfDay Now() override;
  bool Exists(std::string_view name) override;
  // The full name (drive and directories) is what Delete is given later.
  Created Create(std::string_view name) override;
  bool Seek(uint16_t file, uint32_t offset) override;
  uint16_t Write(uint16_t file, pc::FarPtr from, uint16_t count) override;
  uint16_t Read(uint16_t file, pc::FarPtr to, uint16_t count) override;
  void Close(uint16_t file) override;
  void Delete(std::string_view name) override;
  uint64_t FreeBytes() override;

 private:
  std::string FullName(std::string_view name);
  uint16_t Transfer(uint8_t function, uint16_t file, pc::FarPtr at, uint16_t count);

  pc::Machine& machine_;
  DosCalls& dos_;
};

}  // namespace kesto
