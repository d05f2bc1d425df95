// RIFF/WAVE output: a 44-byte header, then little-endian 16-bit samples.
#include "host/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace host {
namespace {

// Lays out the header byte by byte in little-endian order, whatever the host's own order, and
// writes it twice: with zero sizes on opening, then over the same 44 bytes on closing, when the
// sample count is known. Samples are appended and counted in between. A null file pointer means
// closed, both before opening and after a failed write.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, uint16_t(v));
  Put16(b, uint16_t(v >> 16));
}
void PutTag(std::vector<uint8_t>& b, const char* tag) {
  b.insert(b.end(), tag, tag + 4);
}

// A RIFF file holds at most 4 GB; past that the sizes stay at their maximum.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

}  // namespace

WavWriter::~WavWriter() {
  std::string ignored;
  Close(ignored);
}

bool WavWriter::WriteHeader(uint32_t data_bytes) {
  std::vector<uint8_t> h;
  PutTag(h, "RIFF");
  // The RIFF size leaves out its own first eight bytes: 1000 samples make 2000 data bytes and 2036
  // here.
  Put32(h, 36 + data_bytes);
  PutTag(h, "WAVE");
  PutTag(h, "fmt ");
  Put32(h, 16);
  Put16(h, 1);  // PCM
  Put16(h, 1);  // mono
  Put32(h, uint32_t(rate_hz_));
  Put32(h, uint32_t(rate_hz_) * 2);  // bytes per second
  Put16(h, 2);                       // bytes per frame
  Put16(h, 16);                      // bits per sample
  PutTag(h, "data");
  Put32(h, data_bytes);
  return std::fwrite(h.data(), 1, h.size(), file_) == h.size();
}

bool WavWriter::Open(const std::string& path, int rate_hz, std::string& error) {
  path_ = path;
  rate_hz_ = rate_hz;
  samples_ = 0;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_ || !WriteHeader(0)) {
    error = path + ": cannot write: " + std::strerror(errno);
    if (file_) std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  return true;
}

bool WavWriter::Write(std::span<const int16_t> samples, std::string& error) {
  if (!file_) return false;
  std::vector<uint8_t> bytes;
  bytes.reserve(samples.size() * 2);
  // The cast keeps the two's complement bits, so -2 is stored as FE FF.
  for (int16_t s : samples) Put16(bytes, uint16_t(s));
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    error = path_ + ": write failed (" + std::strerror(errno) + "); audio capture ended";
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  samples_ += samples.size();
  return true;
}

bool WavWriter::Close(std::string& error) {
  if (!file_) return true;
  // Capped before the cast below, which would otherwise wrap; the cap leaves room for the 36 that
  // the header adds.
  uint64_t data = std::min(samples_ * 2, kMaxDataBytes);
  bool ok = std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0 &&
            WriteHeader(uint32_t(data)) && std::fflush(file_) == 0;
  // Closing can still fail on buffered data, and the pointer is dropped either way.
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  if (!ok) error = path_ + ": write failed (" + std::strerror(errno) + ")";
  return ok;
}

}  // namespace host
