// A program on a fresh machine with its data segment, near heap and display detection in place,
// for running the colour commands directly: word lists are made from texts and numbers,
// picture buffers with palettes are made as the image module leaves them, every write of a
// colour-table load is counted, and the colour table and the attribute controller's palette
// are read straight from the virtual VGA.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "expr/expressions.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "image/image_record.h"
#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"
#include "pc/machine.h"
#include "pc/port_bus.h"
#include "pc/video/vga.h"
#include "pc/video/video_system.h"
#include "script/script_errors.h"
#include "script/word_list.h"
#include "startup/program.h"
#include "video/video.h"

namespace kesto::testing {

// Counts the loads of the colour table (each begins by opening the pixel mask, which reads
// leave alone) and passes every access on to the VGA.
class DacIndexCounter : public pc::PortDevice {
 public:
  explicit DacIndexCounter(pc::PortDevice& vga) : vga_(vga) {}
  uint8_t In(uint16_t port) override { return vga_.In(port); }
  void Out(uint16_t port, uint8_t value) override {
    ++writes;
    if (on_write) on_write();
    vga_.Out(port, value);
  }
  int writes = 0;
  std::function<void()> on_write;  // sees the table as the previous write left it

 private:
  pc::PortDevice& vga_;
};

using Word = std::variant<std::string, int32_t>;

class PaletteFixture : public ::testing::Test {
 protected:
  static constexpr uint16_t kDataSegment = 0x2000;

  PaletteFixture()
      : program_(machine_, BuildSettings{}),
        counter_(static_cast<pc::PortDevice&>(machine_.video().vga())) {
    program_.data().Place(kDataSegment, 0x10000);
    program_.heap().Reset();
    program_.errors().BeginDosRun();
    program_.video().StartUp(false, false);
    machine_.ports().Register(0x3C6, &counter_);
  }

  void SetMode(char first, char second = 0) {
    program_.video().modes().SetMode(MakeModeName(first, second));
  }

  // Runs a command handler with the words given (slot 0 the command's name); gives the
  // script error it reported, 0 for none.
  template <typename Handler>
  int Command(Handler handler, const std::vector<Word>& words) {
    NearHeap& heap = program_.heap();
    const uint16_t list = heap.NearAllocZero(kKindOwnedList, WordList::kSlots);
    WordList w(program_.data(), list);
    Values& values = program_.expr().values();
    w.Set(0, values.MakeText("command"));
    for (size_t i = 0; i < words.size(); ++i) {
      const Word& word = words[i];
      w.Set(static_cast<int>(i + 1), std::holds_alternative<std::string>(word)
                                         ? values.MakeText(std::get<std::string>(word))
                                         : values.MakeLong(std::get<int32_t>(word)));
    }
    handler(program_, w);
    heap.NearFree(list);
    const int code = program_.errors().EndDosRun();
    program_.errors().BeginDosRun();
    program_.set_stop_flag(kStopNone);
    return code;
  }

  // A picture buffer variable holding one image whose palette block is of `kind` with `bytes`.
  uint16_t MakeBuffer(const std::string& name, uint16_t kind, const std::vector<uint8_t>& bytes) {
    NearHeap& heap = program_.heap();
    DataSegment& data = program_.data();
    const uint16_t image = heap.NearAllocZero(kKindImage, 1);
    const uint16_t palette = heap.NearAlloc(kind, 1);
    data.WriteBlock(palette, bytes);
    ImageRecordView(data, image).set_palette(palette);
    const uint16_t list = heap.NearAllocZero(kKindImageList, 8);
    data.Write16(list, image);
    EXPECT_TRUE(program_.expr().variables().SetGlobal(name, list));
    return image;
  }

  uint16_t PaletteKind(uint16_t image) {
    return program_.heap().Kind(ImageRecordView(program_.data(), image).palette());
  }
  std::vector<uint8_t> PaletteBytes(uint16_t image, size_t count) {
    std::vector<uint8_t> out(count);
    program_.data().ReadBlock(ImageRecordView(program_.data(), image).palette(), out);
    return out;
  }

  std::array<uint8_t, 3> Dac(int entry) { return machine_.video().vga().dac().entry(entry); }
  // The attribute controller's palette registers 0 to 15.
  std::vector<uint8_t> AttributePalette() {
    std::vector<uint8_t> out;
    for (int i = 0; i < 16; ++i) out.push_back(machine_.video().vga().attribute().reg[i]);
    return out;
  }

  pc::Machine machine_;
  Program program_;
  DacIndexCounter counter_;
};

}  // namespace kesto::testing
