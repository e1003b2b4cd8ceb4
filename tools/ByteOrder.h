#pragma once

#include <bit>
#include <cstdint>

namespace swtool {

// The file formats fix their byte order (PLY and PC2 little-endian, MDD
// big-endian), so values are stored byte by byte whatever the machine's order.

inline void storeU32LE(unsigned char* out, std::uint32_t v) {
  out[0] = static_cast<unsigned char>(v);
  out[1] = static_cast<unsigned char>(v >> 8);
  out[2] = static_cast<unsigned char>(v >> 16);
  out[3] = static_cast<unsigned char>(v >> 24);
}

inline void storeU32BE(unsigned char* out, std::uint32_t v) {
  out[0] = static_cast<unsigned char>(v >> 24);
  out[1] = static_cast<unsigned char>(v >> 16);
  out[2] = static_cast<unsigned char>(v >> 8);
  out[3] = static_cast<unsigned char>(v);
}

inline void storeI32LE(unsigned char* out, std::int32_t v) { storeU32LE(out, static_cast<std::uint32_t>(v)); }
inline void storeI32BE(unsigned char* out, std::int32_t v) { storeU32BE(out, static_cast<std::uint32_t>(v)); }
inline void storeF32LE(unsigned char* out, float v) { storeU32LE(out, std::bit_cast<std::uint32_t>(v)); }
inline void storeF32BE(unsigned char* out, float v) { storeU32BE(out, std::bit_cast<std::uint32_t>(v)); }

}  // namespace swtool
