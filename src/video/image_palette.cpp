// The palettes pictures and clips carry (near blocks of kinds 39 to 43), shown in the current
// mode: each kind is converted to what the mode can show, and the image keeps the converted
// block so that the next use in the same mode takes it as it is.
#include <array>
#include <span>
#include <string_view>

#include "image/image_record.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"
#include "video/colour_conversion.h"
#include "video/display_detection.h"
#include "video/palette.h"
#include "video/surface.h"

namespace kesto {
namespace {

// The one-character name of the mode, 0 for the two-character modes.
char ModeLetter(ModeName mode) {
  return SecondChar(mode) != 0 ? '\0' : FirstChar(mode);
}

bool OneOf(char c, std::string_view letters) {
  return c != '\0' && letters.find(c) != std::string_view::npos;
}

}  // namespace

void Palette::ApplyImagePalette(uint16_t image) {
  DataSegment& data = heap_.data();
  const uint16_t block = ImageRecordView(data, image).palette();
  if (block == 0 || !heap_.IsBlock(block)) return;
  const char mode = ModeLetter(surface_.current_mode);
  switch (heap_.Kind(block)) {
    case kKindCgaPalette: {
      const uint8_t number = data.Read8(block);
      const uint8_t background = data.Read8(static_cast<uint16_t>(block + 1));
      if (OneOf(mode, "AF")) SetCgaPalette(number);
      // Other modes take only the background (the second byte: the first is the number of
      // a CGA palette, no colour).
      SetBackground(background);
      return;
    }
    case kKindPaletteIrgb:
      if (OneOf(mode, "BDJ")) {
        for (uint16_t i = 0; i < 16; ++i)
          registers_[i] = data.Read8(static_cast<uint16_t>(block + i));
        WritePaletteRegisters();
        return;
      }
      for (uint16_t i = 0; i < 16; ++i) {
        const uint16_t at = static_cast<uint16_t>(block + i);
        data.Write8(at, IrgbTo64(data.Read8(at)));
      }
      data.Write16(static_cast<uint16_t>(block - near_head::kSize + near_head::kKind),
                   kKindPalette64);
      ApplyRegisterValues(image, block);
      return;
    case kKindPalette64:
      ApplyRegisterValues(image, block);
      return;
    case kKindPalette16: {
      std::array<uint8_t, 48> triples{};
      data.ReadBlock(block, triples);
      ApplyTriples(image, triples.data());
      return;
    }
    case kKindPalette256: {
      if (surface_.max_colour == 255 || (AnalogMode() && mode != 'I')) {
        const uint16_t count = static_cast<uint16_t>(surface_.max_colour + 1);
        std::array<uint8_t, 768> triples{};
        data.ReadBlock(block, std::span(triples).first(count * 3u));
        LoadDac(triples.data(), 0, count);
        return;
      }
      std::array<uint8_t, 48> triples{};
      data.ReadBlock(block, triples);
      ApplyTriples(image, triples.data());
      return;
    }
    default:
      return;
  }
}

// 16 values in 64-colour form.
void Palette::ApplyRegisterValues(uint16_t image, uint16_t block) {
  DataSegment& data = heap_.data();
  std::array<uint8_t, 16> values{};
  data.ReadBlock(block, values);
  if (AnalogMode()) {
    std::array<uint8_t, 48> triples{};
    for (int i = 0; i < 16; ++i) {
      const Rgb c = ComponentsOf64(values[i]);
      for (int k = 0; k < 3; ++k) triples[i * 3 + k] = c[k];
    }
    ReplaceImagePalette(image, kKindPalette16, triples.data(), 48);
    LoadDac(triples.data(), 0, 16);
    return;
  }
  if (!OneOf(ModeLetter(surface_.current_mode), "FGMNQV")) return;
  for (int i = 0; i < 16; ++i) registers_[i] = values[i];
  WritePaletteRegisters();
}

// 16 triples of 6-bit components.
void Palette::ApplyTriples(uint16_t image, const uint8_t* triples) {
  if (surface_.max_colour == 1) return;
  if (AnalogMode() || surface_.max_colour == 255) {
    LoadDac(triples, 0, 16);
    return;
  }
  const char mode = ModeLetter(surface_.current_mode);
  std::array<uint8_t, 16> values{};
  for (int i = 0; i < 16; ++i) {
    values[i] = ComponentsTo64(Rgb{triples[i * 3], triples[i * 3 + 1], triples[i * 3 + 2]});
    if (OneOf(mode, "ABDFJ")) values[i] = ReduceToIrgb(values[i]);
  }
  if (OneOf(mode, "AF")) {
    const uint8_t cga[2] = {ClosestCgaPalette(&values[1]), values[0]};
    ReplaceImagePalette(image, kKindCgaPalette, cga, 2);
    SetCgaPalette(cga[0]);
    SetBackground(cga[1]);
    return;
  }
  ReplaceImagePalette(image, OneOf(mode, "BDJ") ? kKindPaletteIrgb : kKindPalette64, values.data(),
                      16);
  for (int i = 0; i < 16; ++i) registers_[i] = values[i];
  WritePaletteRegisters();
}

// The image's palette becomes a new block of `kind` holding `bytes`; when the heap has no
// room for it the image keeps the block it had.
uint16_t Palette::ReplaceImagePalette(uint16_t image, uint16_t kind, const uint8_t* bytes,
                                      uint16_t size) {
  const uint16_t block = heap_.NearAlloc(kind, 1);
  if (block == 0) return 0;
  DataSegment& data = heap_.data();
  data.WriteBlock(block, std::span(bytes, size));
  ImageRecordView view(data, image);
  const uint16_t old = view.palette();
  view.set_palette(block);
  if (old != 0) heap_.NearFree(old);
  return block;
}

}  // namespace kesto
