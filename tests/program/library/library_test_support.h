// Helpers for the file layer and library tests: a machine whose C: is a fresh temporary
// folder, table memory made of DOS memory blocks, a call buffer, and the modules wired up.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/file_dos.h"
#include "library/file_layer.h"
#include "library/library.h"
#include "library/random_generator.h"
#include "library/table_memory.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace kesto::testing {

using Bytes = std::vector<uint8_t>;

// A path that can't be opened gives an empty vector, the same result as an existing file of zero
// bytes, so a test that must tell them apart has to check existence itself.
inline Bytes ReadHost(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed at the
// end of the statement and the bytes are on the host before the next DOS call looks for them.
inline void WriteHost(const std::filesystem::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
inline void WriteHost(const std::filesystem::path& p, std::string_view s) {
  WriteHost(p, Bytes(s.begin(), s.end()));
}

// Folds the carry convention of INT 21h into one value: AX as the error code when carry is set,
// otherwise 0. The result registers stay in r, which is where callers pick up AX after a success.
inline uint16_t DosCall(pc::Machine& m, pc::Regs& r) {
  m.Int(0x21, r);
  return r.carry() ? r.ax() : 0;
}

// Fixed handles as DOS memory blocks; tracks how many are live so tests can check that
// everything was given back.
class DosBlockMemory : public TableMemory {
 public:
  explicit DosBlockMemory(pc::Machine& m) : machine_(m) {}
  // Returns 0 on failure, which can't clash with a handle because numbering starts at 1.
  uint16_t AllocateFixed(uint32_t size) override {
    const uint16_t seg = Allocate(size);
    if (seg == 0) return 0;
    blocks_[next_] = {seg, size};
    return next_++;
  }
  // Tries DOS function 4Ah in place first and falls back to allocate, copy and free. The handle
  // stays the same but its segment may change, so a pointer from an earlier Open must be fetched
  // again.
  bool Resize(uint16_t h, uint32_t size) override {
    Block& b = blocks_.at(h);
    if (exhausted) return false;
    pc::Regs grow;
    grow.set_ah(0x4A);
    grow.es = b.segment;
    // DOS counts in 16-byte paragraphs, so the size is rounded up: 17 bytes give (17 + 15) / 16 =
    // 2.
    grow.set_bx(static_cast<uint16_t>((size + 15) / 16));
    if (DosCall(machine_, grow) == 0) {
      b.size = size;
      return true;
    }
    // The old block is released only after the copy, so a failure here returns with the handle
    // still on its old segment and recorded size.
    const uint16_t seg = Allocate(size);
    if (seg == 0) return false;
    // The smaller size bounds the copy on both sides: growing from 100 to 300 bytes moves 100,
    // shrinking from 300 to 100 also moves 100.
    const uint32_t keep = std::min(size, b.size);
    machine_.memory().Move(uint32_t{seg} << 4, uint32_t{b.segment} << 4, keep);
    FreeSegment(b.segment);
    b = {seg, size};
    return true;
  }
  void Free(uint16_t h) override {
    FreeSegment(blocks_.at(h).segment);
    blocks_.erase(h);
  }
  pc::FarPtr Open(uint16_t h) override {
    ++opens_;
    return pc::FarPtr{blocks_.at(h).segment, 0};
  }
  // One counter serves all handles together, so open_count() is 0 when opens and closes balance in
  // total, not per handle.
  void Close(uint16_t, bool) override { --opens_; }
  size_t live() const { return blocks_.size(); }
  int open_count() const { return opens_; }
  uint32_t SizeOf(uint16_t h) const { return blocks_.at(h).size; }
  // The memory fails every allocation while this is set.
  bool exhausted = false;

 private:
  struct Block {
    uint16_t segment;
    uint32_t size;
  };
  uint16_t Allocate(uint32_t size) {
    if (exhausted) return 0;
    pc::Regs r;
    r.set_ah(0x48);
    r.set_bx(static_cast<uint16_t>((size + 15) / 16));
    // After a failure AX holds a DOS error code and not a segment, so it must not be passed on.
    return DosCall(machine_, r) ? 0 : r.ax();
  }
  void FreeSegment(uint16_t seg) {
    pc::Regs r;
    r.set_ah(0x49);
    r.es = seg;
    DosCall(machine_, r);
  }
  pc::Machine& machine_;
  std::map<uint16_t, Block> blocks_;
  // Free does not wind this back, so the number of a freed handle is not given straight to the
  // next block.
  uint16_t next_ = 1;
  int opens_ = 0;
};

// Member order matters: the unique_ptr objects are declared after machine_, memory_ and random_,
// which they are built on, and so are destroyed before them.
class LibraryTest : public ::testing::Test {
 protected:
  LibraryTest() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kesto-library-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, which is why the pattern is a mutable
    // string.
    dir_ = ::mkdtemp(pattern.data());
    EXPECT_TRUE(machine_.dos().MapDrive('C', dir_));
    pc::Regs r;
    r.set_ah(0x48);
    r.set_bx(0x40);  // 1 KB: the call buffer, then data buffers
    EXPECT_EQ(DosCall(machine_, r), 0);
    scratch_ = r.ax();
    dos_ = std::make_unique<FileDos>(machine_, pc::FarPtr{scratch_, 0}, 128);
    files_ = std::make_unique<FileLayer>(machine_, *dos_, memory_, random_);
    // The 1024-byte scratch block is shared by offset: FileDos starts at 0, Library at 128 and
    // Buffer() at 512, whose 512 bytes end exactly at the end of the block.
    library_ = std::make_unique<Library>(machine_, *files_, memory_, pc::FarPtr{scratch_, 128});
    EXPECT_TRUE(files_->Start());
  }
  ~LibraryTest() override {
    std::error_code ec;
    // The error_code form reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(dir_, ec);
  }

  // A data buffer of machine memory for reads and writes (512 bytes).
  pc::FarPtr Buffer() const { return pc::FarPtr{scratch_, 512}; }
  // Reads and writes share this one buffer, so a later ReadText replaces what was put here. The
  // text must fit in 512 bytes.
  void Put(std::string_view text) { machine_.memory().WriteString(Buffer().Linear(), text, false); }
  std::string Got(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
      s[i] = static_cast<char>(machine_.memory().Read8(Buffer().Linear() + i));
    return s;
  }
  // Reads up to 512 bytes through the file layer as text.
  std::string ReadText(uint16_t number, uint16_t count = 512) {
    // A failed read becomes the text "<error>", so it can't be mistaken for a read of zero bytes,
    // which gives an empty string.
    const uint16_t n = files_->FileRead(number, Buffer(), count);
    return n == kReadError ? "<error>" : Got(n);
  }
  uint16_t WriteText(uint16_t number, std::string_view text) {
    Put(text);
    return files_->FileWrite(number, Buffer(), static_cast<uint16_t>(text.size()));
  }
  std::filesystem::path Host(std::string_view name) const { return dir_ / std::string(name); }

  std::filesystem::path dir_;
  pc::Machine machine_;
  DosBlockMemory memory_{machine_};
  RandomGenerator random_;
  uint16_t scratch_ = 0;
  std::unique_ptr<FileDos> dos_;
  std::unique_ptr<FileLayer> files_;
  std::unique_ptr<Library> library_;
};

}  // namespace kesto::testing
