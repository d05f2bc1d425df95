// Speaker signal to samples and the WAV file: a known tone sequence written, read back, and
// its frequencies and lengths measured from the samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/speaker_synth.h"
#include "host/wav_writer.h"
#include "pc/clock.h"

namespace host {
namespace {

pc::SpeakerSegment Tone(uint64_t start, uint32_t divisor) {
  pc::SpeakerSegment s;
  s.start_ticks = start;
  s.kind = pc::SpeakerSegment::Kind::kPeriodic;
  s.period_ticks = divisor;
  s.high_ticks = (divisor + 1) / 2;
  s.phase_origin = start;
  return s;
}

pc::SpeakerSegment Quiet(uint64_t start) {
  pc::SpeakerSegment s;
  s.start_ticks = start;
  return s;
}

std::vector<int16_t> ReadWav(const std::string& path, int& rate) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  auto u32 = [&](size_t at) {
    return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
  };
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(4), b.size() - 8);
  EXPECT_EQ(b[22], 1);   // mono
  EXPECT_EQ(b[34], 16);  // bits
  rate = int(u32(24));
  uint32_t data = u32(40);
  EXPECT_EQ(data, b.size() - 44);
  std::vector<int16_t> samples(data / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = int16_t(b[44 + 2 * i] | b[45 + 2 * i] << 8);
  return samples;
}

// Rising edges of the square wave: a rise of more than a quarter of full scale, counted at
// its first sample (an edge inside a sample's span spreads the rise over two samples).
std::vector<size_t> RisingEdges(const std::vector<int16_t>& s, size_t from, size_t to) {
  std::vector<size_t> edges;
  for (size_t i = std::max<size_t>(from, 2); i < to; ++i) {
    if (s[i] - s[i - 1] > 4000 && s[i - 1] - s[i - 2] <= 4000) edges.push_back(i);
  }
  return edges;
}

TEST(Audio, WavOfToneSequenceHasTheProgrammedFrequencies) {
  // 1000 Hz (divisor 1193) for 0.5 s, 0.25 s of silence, 440 Hz (divisor 2712) for 0.25 s.
  const uint64_t t1 = pc::Clock::FromSeconds(0.5), t2 = pc::Clock::FromSeconds(0.75),
                 t3 = pc::Clock::FromSeconds(1.0), end = pc::Clock::FromSeconds(1.25);
  SpeakerSynth synth;
  std::vector<int16_t> samples;
  // Segments arrive in pieces, rendering in between, as a run takes them at poll points.
  synth.Add({Tone(0, 1193)});
  synth.RenderUntil(t1 / 3, samples);
  synth.Add({Quiet(t1), Tone(t2, 2712)});
  synth.RenderUntil(t2 + 1000, samples);
  synth.Add({Quiet(t3)});
  synth.RenderUntil(end, samples);

  std::string path = (std::filesystem::temp_directory_path() / "kesto_tone_test.wav").string();
  WavWriter wav;
  std::string error;
  ASSERT_TRUE(wav.Open(path, synth.rate_hz(), error)) << error;
  ASSERT_TRUE(wav.Write(samples, error)) << error;
  ASSERT_TRUE(wav.Close(error)) << error;

  int rate = 0;
  std::vector<int16_t> back = ReadWav(path, rate);
  std::remove(path.c_str());
  ASSERT_EQ(rate, kAudioRateHz);
  ASSERT_EQ(back, samples);
  EXPECT_EQ(back.size(), size_t(1.25 * kAudioRateHz));

  struct Expect {
    double from_s, to_s, hz;
  };
  for (Expect e : {Expect{0.0, 0.5, pc::kPitHz / 1193.0}, Expect{0.75, 1.0, pc::kPitHz / 2712.0}}) {
    SCOPED_TRACE(e.hz);
    // Look a little beyond the tone on both sides: no edges may be there.
    size_t from = size_t(std::max(0.0, e.from_s - 0.1) * rate), to = size_t((e.to_s + 0.1) * rate);
    std::vector<size_t> edges = RisingEdges(back, from, to);
    ASSERT_GE(edges.size(), 10u);
    double hz = double(edges.size() - 1) * rate / double(edges.back() - edges.front());
    EXPECT_NEAR(hz, e.hz, e.hz * 0.001);
    // The tone starts and ends where it was programmed, to within one period.
    EXPECT_NEAR(double(edges.front()) / rate, e.from_s, 1.0 / e.hz + 1.0 / rate);
    EXPECT_NEAR(double(edges.back()) / rate, e.to_s, 1.0 / e.hz + 1.0 / rate);
  }
  // The silence between the tones has no edges and decays to near zero.
  EXPECT_TRUE(RisingEdges(back, size_t(0.5 * rate) + 2, size_t(0.75 * rate)).empty());
  EXPECT_LT(std::abs(back[size_t(0.74 * rate)]), 200);
}

TEST(Audio, SamplesAreTheMeanLevelOverTheirSpan) {
  // A level that goes high for exactly half a sample shows half the swing.
  SpeakerSynth synth;
  uint64_t s10 = synth.SampleStart(10), s11 = synth.SampleStart(11);
  pc::SpeakerSegment high;
  high.start_ticks = s10 + (s11 - s10) / 2;
  high.level = true;
  synth.Add({high});
  std::vector<int16_t> out;
  synth.RenderCount(12, out);
  EXPECT_EQ(out[9], 0);
  EXPECT_NEAR(out[10], 16000 * double(s11 - high.start_ticks) / double(s11 - s10), 2);
  EXPECT_NEAR(out[11], 16000 - out[10] * (1 - 0.9995), 20);
}

TEST(Audio, UnwritableWavIsReported) {
  WavWriter wav;
  std::string error;
  EXPECT_FALSE(wav.Open("/nonexistent-dir/x.wav", kAudioRateHz, error));
  EXPECT_NE(error.find("/nonexistent-dir/x.wav"), std::string::npos);
}

}  // namespace
}  // namespace host
