// The three packing methods of stored handle data: marker-byte runs (1), word runs (2) and
// PCX runs (3). Unpacking never writes past the output nor reads past the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kesto {

// Unpacks `in` by `method` into `out`; gives the bytes written (0 for an unknown method).
size_t Unpack(uint8_t method, std::span<const uint8_t> in, std::span<uint8_t> out);

}  // namespace kesto
