// What the swap file needs, served by the file layer (the file and its pieces) and by DOS
// (the environment, the time of day, deleting, free space).
#pragma once

#include "memory/store_disk.h"

namespace pc {
class Machine;
}

namespace kesto {

class DosCalls;
class FileLayer;

class SwapFileFunctions final : public SwapFileAccess {
 public:
  SwapFileFunctions(pc::Machine& machine, FileLayer& files, DosCalls& dos)
      : machine_(machine), files_(files), dos_(dos) {}

  std::optional<std::string> Environment(std::string_view name) override;
  TimeOfDay Now() override;
  bool Exists(std::string_view name) override;
  Created Create(std::string_view name) override;
  bool Seek(uint16_t file, uint32_t offset) override;
  uint16_t Write(uint16_t file, pc::FarPtr from, uint16_t count) override;
  uint16_t Read(uint16_t file, pc::FarPtr to, uint16_t count) override;
  void Close(uint16_t file) override;
  void Delete(std::string_view name) override;
  uint64_t FreeBytes() override;

 private:
  pc::Machine& machine_;
  FileLayer& files_;
  DosCalls& dos_;
};

}  // namespace kesto
