// SDL audio device and the callback that renders the speaker signal.
#include "host/sdl_audio.h"

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace host {
namespace {

// How far the render position may drift from its target before it is put back.
constexpr uint64_t kMaxDriftTicks = pc::kPitHz / 10;
// Buffers of silence (about two seconds) before the device is closed.
constexpr int kBuffersBeforeClose = 2 * kAudioRateHz / SdlAudio::kBufferSamples;

// Standard error sent to /dev/null while it lives: the sound libraries below SDL (ALSA above
// all) print their own lines when there is no sound device, and the host says it in one.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

SdlAudio::~SdlAudio() {
  CloseDevice();
  if (available_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }
}

bool SdlAudio::Open(std::chrono::steady_clock::time_point tick0, std::string& error) {
  tick0_ = tick0;
  int init = 0;
  {
    QuietStderr quiet;
    init = SDL_InitSubSystem(SDL_INIT_AUDIO);
  }
  if (init != 0) {
    error = std::string("no sound: ") + SDL_GetError();
    return false;
  }
  available_ = true;
  scratch_.reserve(kBufferSamples * 4);
  if (!OpenDevice()) {
    error = std::string("no sound: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    available_ = false;
    return false;
  }
  return true;
}

bool SdlAudio::OpenDevice() {
  SDL_AudioSpec want{};
  want.freq = kAudioRateHz;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &SdlAudio::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  settled_buffers_ = 0;
  idle_ = false;
  {
    QuietStderr quiet;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  }
  if (device_ == 0) return false;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::CloseDevice() {
  if (device_) SDL_CloseAudioDevice(device_);  // waits for the callback to finish
  device_ = 0;
}

void SdlAudio::Add(const std::vector<pc::SpeakerSegment>& segments) {
  if (!available_ || segments.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    synth_.Add(segments);
    settled_buffers_ = 0;
    idle_ = false;
  }
  if (!device_) OpenDevice();
}

void SdlAudio::Service() {
  if (device_ && idle_) CloseDevice();
}

void SdlAudio::SetClockOrigin(std::chrono::steady_clock::time_point tick0) {
  std::lock_guard<std::mutex> lock(mutex_);
  tick0_ = tick0;
}

void SdlAudio::Callback(void* user, uint8_t* stream, int length) {
  static_cast<SdlAudio*>(user)->Fill(reinterpret_cast<int16_t*>(stream),
                                     size_t(length) / sizeof(int16_t));
}

void SdlAudio::Fill(int16_t* out, size_t count) {
  using namespace std::chrono;
  std::lock_guard<std::mutex> lock(mutex_);
  auto since = steady_clock::now() - tick0_;
  uint64_t ns = uint64_t(std::max<int64_t>(0, duration_cast<nanoseconds>(since).count()));
  uint64_t now_ticks =
      ns / 1'000'000'000ull * pc::kPitHz + ns % 1'000'000'000ull * pc::kPitHz / 1'000'000'000ull;
  uint64_t target = now_ticks > kLagTicks ? now_ticks - kLagTicks : 0;
  uint64_t position = synth_.SampleStart(synth_.next_sample());
  if (position > target + kMaxDriftTicks) {
    // The device ran ahead of the clock: hold still for one buffer.
    std::fill(out, out + count, last_sample_);
    return;
  }
  // Behind (after the device was closed, or a slow start): what was missed is skipped.
  if (target > position + kMaxDriftTicks) synth_.SkipTo(target);
  if (synth_.Settled()) {
    if (++settled_buffers_ >= kBuffersBeforeClose) idle_ = true;
  } else {
    settled_buffers_ = 0;
  }
  scratch_.clear();
  synth_.RenderCount(count, scratch_);
  std::copy(scratch_.begin(), scratch_.end(), out);
  if (count > 0) last_sample_ = scratch_.back();
}

}  // namespace host
