// A WAV file written as samples arrive: 16-bit mono PCM, sizes filled in when it is closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace host {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates the file; false with `error` when it cannot be written.
  bool Open(const std::string& path, int rate_hz, std::string& error);
  // Appends samples; false (and the file closed) after a write error.
  bool Write(std::span<const int16_t> samples, std::string& error);
  // Fills in the sizes and closes the file.
  bool Close(std::string& error);
  bool is_open() const { return file_ != nullptr; }
  uint64_t samples_written() const { return samples_; }

 private:
  bool WriteHeader(uint32_t data_bytes);

  std::FILE* file_ = nullptr;
  std::string path_;
  int rate_hz_ = 0;
  uint64_t samples_ = 0;
};

}  // namespace host
