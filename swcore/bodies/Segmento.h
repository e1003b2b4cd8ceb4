#pragma once

#include <cstdint>

/// One piece of a body's floating line (its waterline): the segment where the
/// water surface cuts one body face. 44 bytes.
struct Segmento {
  float p1[3] = {0.0f, 0.0f, 0.0f};        // first end, scene frame (metres)
  float velocity[3] = {0.0f, 0.0f, 0.0f};  // body velocity at the segment's middle (m/s)
  float p2[3] = {0.0f, 0.0f, 0.0f};        // second end, scene frame (metres)
  std::int32_t surfaceVertex = -1;         // a surface vertex near the segment
  std::int32_t face = -1;                  // the body face the segment was cut from
};

static_assert(sizeof(Segmento) == 44);
