// Live speaker sound through SDL audio. The audio thread renders the speaker record a fixed
// lag behind the machine's real-time clock, so segments taken at poll points are known
// before they are played and tones follow each other without gaps or clicks; the lag plus
// the device buffer stays well under 50 ms. After a while of silence the device is closed,
// so an idle program costs no audio wake-ups; the next tone opens it again.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/speaker_synth.h"
#include "pc/clock.h"
#include "pc/speaker.h"

namespace host {

class SdlAudio {
 public:
  static constexpr int kBufferSamples = 256;              // about 6 ms per device buffer
  static constexpr uint64_t kLagTicks = pc::kPitHz / 50;  // 20 ms behind the clock

  SdlAudio() = default;
  ~SdlAudio();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Starts sound; `tick0` is the host time at which the machine's clock read 0. False with
  // `error` when there is no audio device.
  bool Open(std::chrono::steady_clock::time_point tick0, std::string& error);
  // Hands newly recorded segments to the audio thread (opening the device again if it was
  // closed for silence).
  void Add(const std::vector<pc::SpeakerSegment>& segments);
  // The host time at which the clock reads 0 moves later when the clock has been held back
  // (see pc::Clock::HoldAt); the sound follows the clock.
  void SetClockOrigin(std::chrono::steady_clock::time_point tick0);
  // Called from the machine's thread now and then: closes the device once the speaker has
  // been silent for a while.
  void Service();

 private:
  bool OpenDevice();
  void CloseDevice();
  static void Callback(void* user, uint8_t* stream, int length);
  void Fill(int16_t* out, size_t count);

  bool available_ = false;  // the audio subsystem is up
  uint32_t device_ = 0;     // 0 while closed
  std::mutex mutex_;        // guards synth_ and tick0_ between the machine's and the audio thread
  std::chrono::steady_clock::time_point tick0_;
  SpeakerSynth synth_;
  std::vector<int16_t> scratch_;
  int16_t last_sample_ = 0;
  int settled_buffers_ = 0;  // audio thread: consecutive buffers of silence
  std::atomic<bool> idle_{false};
};

}  // namespace host
