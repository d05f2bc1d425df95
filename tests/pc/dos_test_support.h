// Helpers for the DOS kernel's tests: a machine with C: on a fresh temporary folder, int 21h
// calls with strings and buffers placed in emulated memory, and the nasm-built programs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace pc::dos::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kesto-dos-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    path_ = made ? std::filesystem::path(made) : std::filesystem::path();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadHostFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteHostFile(const std::filesystem::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::filesystem::path FixtureProgram(std::string_view name) {
  return std::filesystem::path(KESTO_BINARY_DIR) / "tests/fixtures/dos" / std::string(name);
}

// Registers of an int 21h call besides AH and AL.
struct Args {
  uint16_t bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
};

// A machine whose C: is an empty temporary folder, with a scratch block for call arguments.
class DosTest : public ::testing::Test {
 protected:
  DosTest() {
    EXPECT_TRUE(machine.dos().MapDrive('C', dir.path()));
    Regs r = Call(0x48, 0, {.bx = 0x200});  // 8 KB of scratch
    EXPECT_FALSE(r.carry());
    scratch = r.ax();
  }

  Regs Call(uint8_t ah, uint8_t al, Args a = {}) {
    Regs r;
    r.set_ah(ah);
    r.set_al(al);
    r.set_bx(a.bx);
    r.set_cx(a.cx);
    r.set_dx(a.dx);
    r.set_si(a.si);
    r.set_di(a.di);
    r.ds = a.ds;
    r.es = a.es;
    RunResult result = machine.Int(0x21, r);
    EXPECT_TRUE(result.ok()) << result.message;
    return r;
  }
  // A call whose DS:DX is `text` as an ASCIIZ string in the scratch block.
  Regs CallWithName(uint8_t ah, uint8_t al, std::string_view text, Args a = {}) {
    machine.memory().WriteString(FarPtr{scratch, 0}.Linear(), text);
    a.ds = scratch;
    a.dx = 0;
    return Call(ah, al, a);
  }
  // Error code of a failed call, 0 for success.
  static uint16_t Error(const Regs& r) { return r.carry() ? r.ax() : 0; }

  uint16_t Open(std::string_view name, uint8_t mode) {
    Regs r = CallWithName(0x3D, mode, name);
    return r.carry() ? 0xFFFF : r.ax();
  }
  uint16_t Create(std::string_view name) {
    Regs r = CallWithName(0x3C, 0, name);
    return r.carry() ? 0xFFFF : r.ax();
  }
  // Writes `text` through a handle; gives the count or the negated error.
  int Write(uint16_t handle, std::string_view text) {
    machine.memory().WriteString(FarPtr{scratch, 0x1000}.Linear(), text, false);
    Regs r =
        Call(0x40, 0,
             {.bx = handle, .cx = static_cast<uint16_t>(text.size()), .dx = 0x1000, .ds = scratch});
    return r.carry() ? -int{r.ax()} : int{r.ax()};
  }
  // Reads up to `count` bytes; the error code is left in `error`.
  std::string Read(uint16_t handle, uint16_t count, uint16_t* error = nullptr) {
    Regs r = Call(0x3F, 0, {.bx = handle, .cx = count, .dx = 0x1000, .ds = scratch});
    if (error) *error = Error(r);
    if (r.carry()) return {};
    std::string out(r.ax(), '\0');
    for (uint16_t i = 0; i < r.ax(); ++i)
      out[i] = static_cast<char>(machine.memory().Read8(FarPtr{scratch, 0x1000}.Linear() + i));
    return out;
  }

  TempDir dir;
  Machine machine;
  uint16_t scratch = 0;
};

}  // namespace pc::dos::testing
