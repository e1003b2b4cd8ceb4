#pragma once

// A small wave kind for the tests, standing in for the real kinds: its
// records are a closed formula of the rest position and the time, and it
// counts the calls the step makes.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/Wave.h"

namespace swtest {

class TestWave : public vantor::Wave {
 public:
  explicit TestWave(unsigned int kind = TYPE_GERSTNER, const char* typeName = "Gerstner", char mode = W_WAVE)
      : Wave(mode), name(typeName) {
    SetType(kind);
  }

  void updateWave() override { ++updates; }
  void preIntegra(const double&) override { ++preIntegras; }
  void CalculateAccels(int first, int last) override {
    ++accelCalls;
    std::lock_guard lock(rangeMutex);
    accelRanges.emplace_back(first, last);
  }
  void Integra(double t, int first, int last) override {
    {
      std::lock_guard lock(rangeMutex);
      integraRanges.emplace_back(first, last);
    }
    if (!writesRecords || surface == nullptr) return;
    const auto& vertices = surface->mesh.vertices;
    for (int i = first; i < last; ++i) {
      const auto& p = vertices[static_cast<std::uint32_t>(i)].initPos;
      auto& d = curDeform[static_cast<std::uint32_t>(i)];
      // A travelling ripple with some horizontal motion.
      const double phase = 3.0 * p.x + 2.0 * p.z - 1.5 * t;
      d.displacement = {0.01 * std::cos(phase), amplitude * std::sin(phase), 0.02 * std::sin(phase)};
      d.velocity = {0.015 * std::sin(phase), -1.5 * amplitude * std::cos(phase), -0.03 * std::cos(phase)};
    }
  }
  const vantor::VT_String& getTypeName() const override { return name; }

  // Whether the wave holds its initial records (they are allocated only once asked for).
  bool holdsInitDeform() const { return initDeformHeld; }

  // Addresses of the bound base fields, as the pool knows them.
  float* weightField() { return &weight; }
  bool* activeField() { return &active; }

  std::vector<std::pair<int, int>> sortedIntegraRanges() {
    std::lock_guard lock(rangeMutex);
    auto r = integraRanges;
    std::sort(r.begin(), r.end());
    return r;
  }

  vantor::VT_String name;
  double amplitude = 0.1;
  bool writesRecords = true;
  int updates = 0;
  int preIntegras = 0;
  std::atomic<int> accelCalls{0};
  std::mutex rangeMutex;
  std::vector<std::pair<int, int>> accelRanges;
  std::vector<std::pair<int, int>> integraRanges;
};

}  // namespace swtest
