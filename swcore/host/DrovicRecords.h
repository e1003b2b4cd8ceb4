#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor::drovic {

/// The host's vertex record, shared byte for byte (112 bytes, little-endian).
struct Vertex {
  float localPosition[3];     // 0
  float position[3];          // 12: world position
  unsigned char hostData0[36];  // 24
  float velocity[3];          // 60
  float motion[3];            // 72: host motion vector
  unsigned char padding0[4];  // 84
  unsigned char hostData1[8];   // 88
  std::int32_t index;         // 96
  unsigned char hostData2[4];   // 100
  double depth;               // 104: water above the vertex, positive = submerged
};

/// The host's face record, shared byte for byte (208 bytes).
struct Face {
  Vertex* vrtx[3];            // 0: corners A, B, C
  float normal[3];            // 24
  unsigned char hostData0[24];  // 36
  float centroid[3];          // 60
  float area;                 // 72
  unsigned char hostData1[68];  // 76
  std::int32_t index[3];      // 144: corner vertex indices
  std::uint8_t hostData2;     // 156
  std::uint8_t excluded;      // 157
  unsigned char hostData3[10];  // 158
  double depth;               // 168
  double pressureCentre[3];   // 176
  std::uint8_t whole;         // 200
  std::uint8_t loaded;        // 201
  unsigned char padding0[6];  // 202
};

static_assert(sizeof(Vertex) == 112);
static_assert(offsetof(Vertex, position) == 12);
static_assert(offsetof(Vertex, velocity) == 60);
static_assert(offsetof(Vertex, motion) == 72);
static_assert(offsetof(Vertex, index) == 96);
static_assert(offsetof(Vertex, depth) == 104);

static_assert(sizeof(Face) == 208);
static_assert(offsetof(Face, normal) == 24);
static_assert(offsetof(Face, centroid) == 60);
static_assert(offsetof(Face, area) == 72);
static_assert(offsetof(Face, index) == 144);
static_assert(offsetof(Face, excluded) == 157);
static_assert(offsetof(Face, depth) == 168);
static_assert(offsetof(Face, pressureCentre) == 176);
static_assert(offsetof(Face, whole) == 200);
static_assert(offsetof(Face, loaded) == 201);

}  // namespace vantor::drovic
