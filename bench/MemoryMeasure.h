#pragma once

// What the memory benchmarks measure with: the bytes a mesh holds in its
// arrays, and the process's resident set as Linux reports it.

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "swcore/mesh/SWMalla.h"

namespace swbench {

/// Bytes of the mesh's vertex, face and face-sharing arrays and of every
/// vertex's neighbour arrays, by capacity: exact and allocator-independent.
inline std::size_t meshArrayBytes(const SWMalla& mesh) {
  std::size_t bytes = std::size_t{mesh.vertices.capacity()} * sizeof(SWMalla::VertexSw);
  bytes += std::size_t{mesh.faces.capacity()} * sizeof(FaceMeshSw);
  bytes += std::size_t{mesh.connectivity.getFacesSharingVertex().getTable().capacity()} * sizeof(unsigned int);
  for (const SWMalla::VertexSw& v : mesh.vertices) {
    bytes += std::size_t{v.neighbors.capacity()} * sizeof(SWMalla::VertexSw*);
    bytes += std::size_t{v.neighborDist.capacity()} * sizeof(double);
  }
  return bytes;
}

/// A "Vm…:  1234 kB" line of /proc/self/status, in bytes; -1 when absent.
inline long long procStatusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t keyLength = std::strlen(key);
  while (std::getline(status, line))
    if (line.compare(0, keyLength, key) == 0) return std::stoll(line.substr(keyLength + 1)) * 1024;
  return -1;
}

/// Resets the peak resident set to the current one (Linux: "5" to clear_refs).
inline bool resetPeakRss() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

}  // namespace swbench
