#pragma once

#include <cstdint>
#include <string>

#include "tools/SceneFile.h"

namespace swtool {

/// What a run of a scene will cost, estimated without running it.
struct SceneCost {
  std::uint64_t vertices = 0;
  std::uint64_t faces = 0;
  std::uint64_t memoryBytes = 0;  // library (mesh, waves, ocean tiles) plus the tool's frame buffers
  std::uint64_t diskBytes = 0;    // every output file of the run; OBJ sizes are approximate
};

SceneCost estimateCost(const Scene& scene);

/// "12.5 MiB": a byte count for people, in KiB, MiB or GiB.
std::string bytesText(std::uint64_t bytes);

/// Output size above which `validate` warns.
inline constexpr std::uint64_t kLargeOutputBytes = std::uint64_t{4} << 30;

/// The human-readable report of `swcore info`.
std::string describeScene(const LoadedScene& loaded);

}  // namespace swtool
