// SDL audio device and the callback that renders the speaker signal.
#include "host/sdl_audio.h"

#include <SDL.h>

#include <algorithm>

namespace host {
namespace {

// How far the render position may drift from its target before it is put back.
constexpr uint64_t kMaxDriftTicks = pc::kPitHz / 10;
// Buffers of silence (about a quarter of a second) before the device is paused.
constexpr int kBuffersBeforePause = 40;

}  // namespace

SdlAudio::~SdlAudio() {
  if (device_) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

bool SdlAudio::Open(std::chrono::steady_clock::time_point tick0, std::string& error) {
  tick0_ = tick0;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("no sound: ") + SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = kAudioRateHz;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &SdlAudio::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    error = std::string("no sound: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  scratch_.reserve(kBufferSamples * 4);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::Add(const std::vector<pc::SpeakerSegment>& segments) {
  if (!device_ || segments.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    synth_.Add(segments);
    settled_buffers_ = 0;
    idle_ = false;
  }
  if (paused_) {
    paused_ = false;
    SDL_PauseAudioDevice(device_, 0);
  }
}

void SdlAudio::Service() {
  if (device_ && !paused_ && idle_) {
    paused_ = true;
    SDL_PauseAudioDevice(device_, 1);
  }
}

void SdlAudio::Callback(void* user, uint8_t* stream, int length) {
  static_cast<SdlAudio*>(user)->Fill(reinterpret_cast<int16_t*>(stream),
                                     size_t(length) / sizeof(int16_t));
}

void SdlAudio::Fill(int16_t* out, size_t count) {
  using namespace std::chrono;
  auto since = steady_clock::now() - tick0_;
  uint64_t ns = uint64_t(std::max<int64_t>(0, duration_cast<nanoseconds>(since).count()));
  uint64_t now_ticks =
      ns / 1'000'000'000ull * pc::kPitHz + ns % 1'000'000'000ull * pc::kPitHz / 1'000'000'000ull;
  uint64_t target = now_ticks > kLagTicks ? now_ticks - kLagTicks : 0;
  std::lock_guard<std::mutex> lock(mutex_);
  uint64_t position = synth_.SampleStart(synth_.next_sample());
  if (position > target + kMaxDriftTicks) {
    // The device ran ahead of the clock: hold still for one buffer.
    std::fill(out, out + count, last_sample_);
    return;
  }
  if (target > position + kMaxDriftTicks) synth_.SkipTo(target);  // fell behind: catch up
  if (synth_.Settled()) {
    if (++settled_buffers_ >= kBuffersBeforePause) idle_ = true;
  } else {
    settled_buffers_ = 0;
  }
  scratch_.clear();
  synth_.RenderCount(count, scratch_);
  std::copy(scratch_.begin(), scratch_.end(), out);
  if (count > 0) last_sample_ = scratch_.back();
}

}  // namespace host
