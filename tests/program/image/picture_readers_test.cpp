// The four readers in this process, on small files made here from the formats and cut short
// at every length: every load either gives an image or fails with reason 1, and once the image
// is freed nothing is left behind (handles, near heap, far memory, the file).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "picture_process.h"

namespace kesto::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// 6 x 5, 4 colours, interlaced, an extension block; codes 3 bits wide (clear, then literals,
// each a new table entry, until the width would grow; then a clear again).
Bytes SmallGif() {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a', 6, 0, 5, 0, 0x81, 0, 0};
  for (int i = 0; i < 4; ++i) b.insert(b.end(), {uint8_t(i * 60), uint8_t(200 - i * 40), 9});
  b.insert(b.end(), {0x21, 0xF9, 4, 0, 0, 0, 0, 0});
  b.insert(b.end(), {0x2C, 0, 0, 0, 0, 6, 0, 5, 0, 0x40, 2});
  Bytes data;
  uint32_t acc = 0;
  int bits = 0, since_clear = 0;
  auto emit = [&](int code) {
    acc |= uint32_t(code) << bits;
    bits += 3;
    while (bits >= 8) {
      data.push_back(uint8_t(acc));
      acc >>= 8;
      bits -= 8;
    }
  };
  emit(4);
  for (int i = 0; i < 30; ++i) {
    if (since_clear == 2) {  // two entries more and the codes would need 4 bits
      emit(4);
      since_clear = 0;
    }
    emit(i % 4);
    ++since_clear;
  }
  emit(5);
  if (bits > 0) data.push_back(uint8_t(acc));
  b.push_back(uint8_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  b.insert(b.end(), {0, 0x3B});
  return b;
}

// 5 x 3, 1 bit in 4 planes (lines of 8 bytes), runs that carry over line ends.
Bytes SmallPcx() {
  Bytes b(128, 0);
  b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 1, b[8] = 4, b[10] = 2, b[65] = 4, b[66] = 2;
  for (int i = 0; i < 48; ++i) b[16 + i] = uint8_t(i * 5);
  b.insert(b.end(), {0xC5, 0xF8, 0x12, 0xC9, 0x40, 0xC8, 0x00, 0x33});
  return b;
}

Bytes SmallTga() {
  Bytes b(18, 0);
  b[2] = 2, b[12] = 5, b[14] = 3, b[16] = 16, b[17] = 0x20;
  for (int i = 0; i < 15; ++i) Put16(b, uint32_t(i * 2000));
  return b;
}

// Big-endian, two directories (the second overriding the width), 8 bits, 4 x 3.
Bytes SmallTiff() {
  Bytes b = {'M', 'M', 0, 42, 0, 0, 0, 8};
  auto be16 = [&](uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
  };
  auto be32 = [&](uint32_t v) {
    be16(v >> 16);
    be16(v & 0xFFFF);
  };
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    be16(tag);
    be16(type);
    be32(1);
    if (type == 3) {
      be16(value);
      be16(0);
    } else {
      be32(value);
    }
  };
  const uint32_t second = 8 + 2 + 4 * 12 + 4, strip = second + 2 + 12 + 4;
  be16(4);
  entry(256, 3, 9);
  entry(257, 4, 3);
  entry(258, 3, 8);
  entry(273, 4, strip);
  be32(second);
  be16(1);
  entry(256, 3, 4);
  be32(0);
  for (int i = 0; i < 12; ++i) b.push_back(uint8_t(i * 20));
  return b;
}

class PictureReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kesto_readers_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    machine_.dos().MapDrive('C', dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& name, const Bytes& b) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }

  fs::path dir_;
  pc::Machine machine_;
};

TEST_F(PictureReaderTest, EveryCutLoadsOrFailsWithoutLeaving) {
  const struct {
    const char* name;
    Bytes bytes;
    uint16_t xsize, ysize;
  } files[] = {{"a.gif", SmallGif(), 6, 5},
               {"a.pcx", SmallPcx(), 5, 3},
               {"a.tga", SmallTga(), 5, 3},
               {"a.tif", SmallTiff(), 4, 3}};
  for (const char mode : {'L', 'M'}) {
    bool ran = false;
    const uint8_t code = RunPictureProcess(machine_, MakeModeName(mode), [&](Program& program) {
      ran = true;
      for (const auto& f : files) {
        SCOPED_TRACE(std::string(f.name) + " in " + mode);
        Write(f.name, f.bytes);
        const PictureLoad whole = LoadAndFree(program, f.name);
        EXPECT_NE(whole.result.image, 0);
        EXPECT_TRUE(whole.clean) << whole.leak;
        for (size_t size = 12; size < f.bytes.size(); ++size) {
          Write(f.name, Bytes(f.bytes.begin(), f.bytes.begin() + std::ptrdiff_t(size)));
          const PictureLoad cut = LoadAndFree(program, f.name);
          EXPECT_TRUE(cut.clean) << size << ": " << cut.leak;
          // only a 256-colour PCX may end before its palette; this one has 16 colours
          EXPECT_EQ(cut.result.image, 0) << size;
          EXPECT_EQ(cut.result.failure, LoadFailure::kFormat) << size;
        }
      }
    });
    EXPECT_TRUE(ran) << mode << ": the program ended with " << int(code);
  }
}

}  // namespace
}  // namespace kesto::testing
