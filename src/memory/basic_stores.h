// The three simple stores: Mem (the data lives only in memory), NoDev (the fill store every
// new handle starts on) and RODisk (a read-only region of an open file), plus the stand-in
// for a swap store that is not available, which refuses every save.
#pragma once

#include <cstdint>
#include <string_view>

#include "memory/store.h"

namespace kesto {

class FileFunctions;
class HandleManager;

class MemStore final : public Store {
 public:
  std::string_view name() const override { return "Mem"; }
  void Init() override {}
  void SetLimit(uint32_t) override {}
  bool Save(uint16_t) override { return false; }
  void Load(uint16_t, pc::FarPtr, uint32_t) override {}
  void Release(uint16_t) override {}
  void ShutDown() override {}
};

class FillStore final : public Store {
 public:
  explicit FillStore(HandleManager& handles) : handles_(handles) {}
  std::string_view name() const override { return "NoDev"; }
  void Init() override { state_ = 1; }
  void SetLimit(uint32_t) override {}
  bool Save(uint16_t) override { return false; }
  // Fills with the entry's fill value, (count + 1) / 2 words.
  void Load(uint16_t handle, pc::FarPtr destination, uint32_t count) override;
  void Release(uint16_t) override {}
  void ShutDown() override {}
  uint16_t state() const { return state_; }

 private:
  HandleManager& handles_;
  uint16_t state_ = 0;
};

class FileStore final : public Store {
 public:
  static constexpr uint16_t kMaxRead = 0x8000;

  explicit FileStore(HandleManager& handles) : handles_(handles) {}
  // The file layer arrives after the memory manager is made.
  void SetFiles(FileFunctions* files) { files_ = files; }

  std::string_view name() const override { return "RODisk"; }
  void Init() override {}
  // Takes the argument as a file number and adds a user to that file.
  void SetLimit(uint32_t file) override;
  bool Save(uint16_t) override { return false; }
  // Seeks the entry's file to its location and reads `count` bytes in pieces.
  void Load(uint16_t handle, pc::FarPtr destination, uint32_t count) override;
  // Drops the entry's user of its file.
  void Release(uint16_t handle) override;
  void ShutDown() override {}
  bool per_entry_copies() const override { return true; }

 private:
  HandleManager& handles_;
  FileFunctions* files_ = nullptr;
};

// A swap store that is not there: limit 0, every save refused.
class UnavailableStore final : public Store {
 public:
  explicit UnavailableStore(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  void Init() override {}
  void SetLimit(uint32_t) override {}
  bool Save(uint16_t) override { return false; }
  void Load(uint16_t, pc::FarPtr, uint32_t) override {}
  void Release(uint16_t) override {}
  void ShutDown() override {}

 private:
  std::string_view name_;
};

}  // namespace kesto
