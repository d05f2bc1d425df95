// The tone loop on the speaker gate and timer channel 2, and the clock correction after it.
#include "input/sound.h"

#include "input/timer.h"
#include "pc/bios/bios_data_area.h"
#include "pc/machine.h"

namespace kesto {
namespace {

namespace bda = pc::bios::bda;

constexpr uint16_t kChannel0 = 0x40;
constexpr uint16_t kChannel2 = 0x42;
constexpr uint16_t kTimerControl = 0x43;
constexpr uint16_t kPortB = 0x61;
constexpr uint8_t kGate2 = 0x01;
constexpr uint8_t kSpeakerData = 0x02;
constexpr uint8_t kChannel2RateGenerator = 0x94;  // channel 2, low byte only, mode 2
constexpr uint8_t kLatchChannel2 = 0x84;
constexpr uint8_t kLatchChannel0 = 0x04;
constexpr uint8_t kUnitBit = 0x08;
constexpr uint32_t kCountsPerTick = 65536;
// Reads of a count that does not move before the loop gives up (a unit takes a few).
constexpr int kMaxReadsPerHalfUnit = 4096;
// The host takes the speaker's record at poll points: one every so many units (about 14 ms)
// keeps live sound flowing while interrupts are off.
constexpr uint32_t kUnitsPerPoll = 1024;

}  // namespace

Sound::Sound(pc::Machine& machine, Timer& timer) : machine_(machine), timer_(timer) {}

bool Sound::WaitUnit() {
  pc::PortBus& ports = machine_.ports();
  int reads = 0;
  while (ports.In8(kChannel2) & kUnitBit)
    if (++reads > kMaxReadsPerHalfUnit) return false;
  reads = 0;
  while (!(ports.In8(kChannel2) & kUnitBit))
    if (++reads > kMaxReadsPerHalfUnit) return false;
  return true;
}

void Sound::AddBiosTicks(uint32_t ticks) {
  pc::Memory& memory = machine_.memory();
  uint32_t count = memory.Read32(bda::At(bda::kTickCount)) + ticks;
  // A tone that runs past midnight leaves a time of day inside the day, as the tick
  // interrupt would have.
  if (count >= kTicksPerDay) {
    count %= kTicksPerDay;
    memory.Write8(bda::At(bda::kMidnightFlag), 1);
  }
  memory.Write32(bda::At(bda::kTickCount), count);
}

void Sound::PlayTone(uint16_t on_units, uint16_t off_units, uint32_t hundredths) {
  // 1-2
  timer_.TimerInit();
  uint32_t total = hundredths * kCountsPerHundredth;
  uint32_t units = total / kCountsPerUnit;
  // 3
  pc::PortBus& ports = machine_.ports();
  const bool interrupts = machine_.interrupt_flag();
  machine_.SetInterruptFlag(false);
  const uint8_t port_b = ports.In8(kPortB);
  const uint8_t speaker_off = static_cast<uint8_t>((port_b | kGate2) & ~kSpeakerData);
  const uint8_t speaker_on = static_cast<uint8_t>(speaker_off | kSpeakerData);
  ports.Out8(kPortB, speaker_off);
  ports.Out8(kTimerControl, kChannel2RateGenerator);
  ports.Out8(kChannel2, 0);
  ports.Out8(kTimerControl, kLatchChannel2);
  ports.Out8(kTimerControl, kLatchChannel0);
  const uint8_t low = ports.In8(kChannel0);
  const uint8_t high = ports.In8(kChannel0);
  // counts of the current tick already run: the tick interrupts the tone holds back
  total += 0xFFFFu - static_cast<uint32_t>(high << 8 | low);
  // 4
  const bool silent = on_units == 0 && off_units == 0;
  uint32_t since_poll = 0;
  auto half = [&](uint16_t n) {
    for (uint16_t i = 0; i < n && units != 0; ++i) {
      if (!WaitUnit()) {
        units = 0;
        break;
      }
      --units;
      if (++since_poll == kUnitsPerPoll) {
        since_poll = 0;
        machine_.Poll();  // interrupts stay held back: only the host acts
      }
    }
  };
  while (units != 0) {
    if (silent) {
      half(0xFFFF);
      continue;
    }
    ports.Out8(kPortB, speaker_on);
    half(on_units);
    ports.Out8(kPortB, speaker_off);
    half(off_units);
  }
  ports.Out8(kPortB, speaker_off);
  // 5
  AddBiosTicks(total / kCountsPerTick);
  machine_.SetInterruptFlag(interrupts);
  machine_.Poll();
}

}  // namespace kesto
