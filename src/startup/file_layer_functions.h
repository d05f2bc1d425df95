// The file functions the memory manager reads mapped data through, served by the file layer.
#pragma once

#include "library/file_layer.h"
#include "memory/file_functions.h"

namespace kesto {

class FileLayerFunctions final : public FileFunctions {
 public:
  explicit FileLayerFunctions(FileLayer& files) : files_(files) {}

  int32_t FileSeek(uint16_t file, int32_t offset, uint16_t origin) override {
    return files_.FileSeek(file, offset, static_cast<uint8_t>(origin));
  }
  uint16_t FileRead(uint16_t file, pc::FarPtr buffer, uint16_t count) override {
    return files_.FileRead(file, buffer, count);
  }
  void FileAddUser(uint16_t file) override { files_.FileAddUser(file); }
  void FileDropUser(uint16_t file) override { files_.FileDropUser(file); }

 private:
  FileLayer& files_;
};

}  // namespace kesto
