#pragma once

#include <cstdint>
#include <vector>

#include "swcore/common/Array.h"
#include "swcore/mesh/VertexSw.h"

namespace vantor::sw {

/// Compact copies of the per-vertex fields that the stencil passes read, so
/// that their per-vertex loops walk a few dense arrays instead of the
/// 216-byte vertex records and the neighbour lists on the heap:
///
/// - `state[i]` and `depthFactor[i]`, copied from vertex i;
/// - the neighbours as one flat table: vertex i's neighbours are
///   `neighbour[neighbourStart[i]]` … `neighbour[neighbourStart[i + 1] − 1]`,
///   in neighbour order, as indices into the vertex array (the first
///   `numNeighbors` entries of the list; a pointer outside the vertex array
///   is left out).
///
/// The mesh rebuilds them on the host thread when its vertex fields changed
/// (`SWMalla::vertexAttributesChanged`); readers on worker threads only read.
struct SWMallaVertexTables {
  std::vector<unsigned char> state;
  std::vector<double> depthFactor;
  std::vector<std::uint32_t> neighbourStart;
  std::vector<std::uint32_t> neighbour;
  /// The vertex array and the mesh's change count the tables were built
  /// from (count 0: never built).
  const VertexSw* builtFrom = nullptr;
  std::uint32_t vertexCount = 0;
  std::uint64_t builtAt = 0;

  /// Copies the fields of `vertices`; `serial` is the mesh's change count.
  void build(const vantor::Array<VertexSw>& vertices, std::uint64_t serial) {
    const std::uint32_t n = vertices.size();
    const VertexSw* base = vertices.data();
    state.resize(n);
    depthFactor.resize(n);
    neighbourStart.resize(static_cast<std::size_t>(n) + 1);
    neighbour.clear();
    neighbourStart[0] = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      const VertexSw& v = base[i];
      state[i] = v.state;
      depthFactor[i] = v.depthFactor;
      const std::uint32_t count = v.numNeighbors < v.neighbors.size() ? v.numNeighbors : v.neighbors.size();
      for (std::uint32_t k = 0; k < count; ++k) {
        // Compared as addresses: a null or foreign pointer gives a slot past the end.
        const auto slot = (reinterpret_cast<std::uintptr_t>(v.neighbors[k]) - reinterpret_cast<std::uintptr_t>(base)) /
                          sizeof(VertexSw);
        const bool inside = reinterpret_cast<std::uintptr_t>(v.neighbors[k]) >= reinterpret_cast<std::uintptr_t>(base) &&
                            slot < n &&
                            reinterpret_cast<std::uintptr_t>(v.neighbors[k]) ==
                                reinterpret_cast<std::uintptr_t>(base) + slot * sizeof(VertexSw);
        if (inside) neighbour.push_back(static_cast<std::uint32_t>(slot));
      }
      neighbourStart[i + 1] = static_cast<std::uint32_t>(neighbour.size());
    }
    builtFrom = base;
    vertexCount = n;
    builtAt = serial;
  }
};

}  // namespace vantor::sw
