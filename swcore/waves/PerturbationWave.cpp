/*
 * Keeps the impact bookkeeping of the body-interaction springs wave: one flag per mesh vertex and
 * a list of impacted vertices, newest at the vector's back. Attaching or resetting the surface
 * resizes and zeroes the flags and empties the list. `addImpact` lists a vertex at most once,
 * using its flag as the guard. `FilterImpact` smooths heights around the listed vertices, grows
 * the list by one neighbour ring per pass, then clears each flag it listed and empties the list,
 * so the next body pass starts from the empty state.
 */
#include "swcore/waves/PerturbationWave.h"

#include "swcore/surface/WaveSurface.h"

namespace vantor {
namespace {
// Each pass after the first also covers one more neighbour ring, so 3 passes reach two rings
// beyond the impacts.
constexpr int kFilterPasses = 3;
}  // namespace

const VT_MetaClass& PerturbationWave::staticMetaClass() {
  static const VT_MetaClass meta{0x5357'5741'5645'100Aull, "PerturbationWave", 1, &SpringsWave::staticMetaClass(),
                                 []() -> VT_Class* { return new PerturbationWave(); }};
  return meta;
}

PerturbationWave::PerturbationWave() : SpringsWave(W_WAVE) {
  setMetaClass(staticMetaClass());
  type = TYPE_PERTURBATION;
  typeFlag.set(___WaveTypeFlags::PERTURBATION);
}

const VT_String& PerturbationWave::getTypeName() const {
  static const VT_String name("Object interaction");
  return name;
}

void PerturbationWave::clearFlags() {
  // With no surface, or a mesh of no vertices, the flags become empty, so `addImpact` ignores
  // every vertex until a surface with vertices is attached.
  const std::uint32_t count = surface != nullptr && surface->mesh.numVrtx > 0
                                  ? static_cast<std::uint32_t>(surface->mesh.numVrtx)
                                  : 0u;
  impactFlags.resize(count);
  for (unsigned char& flag : impactFlags) flag = 0;
  impacts.clear();
}

void PerturbationWave::setWaveSurface(WaveSurface* s) {
  SpringsWave::setWaveSurface(s);
  clearFlags();
}

void PerturbationWave::resetWaveSurface() {
  SpringsWave::resetWaveSurface();
  clearFlags();
}

void PerturbationWave::reset(bool keepInitial, double time) {
  Wave::reset(keepInitial, time);
  for (unsigned char& flag : impactFlags) flag = 0;
}

void PerturbationWave::addImpact(int v) {
  // The flags have one entry per mesh vertex, so this is the vertex range check; for example v =
  // -1 or v = numVrtx returns at once.
  if (v < 0 || static_cast<std::uint32_t>(v) >= impactFlags.size()) return;
  if (impactFlags[static_cast<std::uint32_t>(v)] != 0) return;
  impactFlags[static_cast<std::uint32_t>(v)] = 1;
  impacts.push_back({v, 0.0});
}

std::vector<PerturbationWave::ImpactItem> PerturbationWave::getImpactList() const {
  // Items are pushed at the back, so reversing the copy puts the newest first.
  return std::vector<ImpactItem>(impacts.rbegin(), impacts.rend());
}

void PerturbationWave::FilterImpact() {
  if (impacts.empty()) return;
  // Without a surface there are no heights to smooth; the list is emptied without writing
  // anything.
  if (surface == nullptr) {
    impacts.clear();
    return;
  }
  const SWMalla& mesh = surface->mesh;
  const sw::VertexSw* vertices = mesh.vertices.data();
  const sw::VertexDeformation* records = curDeform.data();
  // Items, flags, records and vertices all name the same vertices; an item
  // outside any of them is passed over.
  std::uint32_t usable = curDeform.size() < mesh.vertices.size() ? curDeform.size() : mesh.vertices.size();
  // `usable` is the smallest of the three sizes; for example 100 records, 120 vertices and 90
  // flags give 90, and any vertex 90 or above is skipped.
  if (impactFlags.size() < usable) usable = impactFlags.size();
  auto inMesh = [usable](std::int64_t v) { return v >= 0 && static_cast<std::uint64_t>(v) < usable; };

  for (int pass = 0; pass < kFilterPasses; ++pass) {
    // The items present at the pass's start: the list's first `count`
    // entries (tail first); items pushed in step 3 land after them.
    const std::size_t count = impacts.size();
    for (std::size_t k = count; k-- > 0;) {
      ImpactItem& item = impacts[k];
      if (!inMesh(item.vertex)) continue;
      const sw::VertexSw& v = vertices[item.vertex];
      // The centre counts twice. For example, y = 1.0 with four neighbours at 0 gives 2.0 / 6 ≈
      // 0.333.
      double sum = 2.0 * records[item.vertex].displacement.y;
      // The divisor below uses `numNeighbors` whatever this clamp or the range check drops, so a
      // skipped neighbour counts as height zero.
      const std::uint32_t listed = v.numNeighbors < v.neighbors.size() ? v.numNeighbors : v.neighbors.size();
      for (std::uint32_t n = 0; n < listed; ++n) {
        // A neighbour is held as a pointer into the vertex array; subtracting the array's start
        // gives its index.
        const auto slot = static_cast<std::int64_t>(v.neighbors[n] - vertices);
        if (inMesh(slot)) sum += records[slot].displacement.y;
      }
      item.value = sum / (v.numNeighbors + 2);
    }
    for (std::size_t k = count; k-- > 0;) {
      const ImpactItem& item = impacts[k];
      if (inMesh(item.vertex)) writeHeight(static_cast<std::uint32_t>(item.vertex), item.value);
    }
    // Neighbours pushed here land at indices `count` and above, which this pass's loops never
    // reach; the next pass's `count` includes them.
    for (std::size_t k = count; k-- > 0;) {
      const std::int64_t vertex = impacts[k].vertex;
      if (!inMesh(vertex)) continue;
      const sw::VertexSw& v = vertices[vertex];
      const std::uint32_t listed = v.numNeighbors < v.neighbors.size() ? v.numNeighbors : v.neighbors.size();
      for (std::uint32_t n = 0; n < listed; ++n) {
        const auto slot = static_cast<std::int64_t>(v.neighbors[n] - vertices);
        // The flag keeps a vertex from being listed twice, even when it neighbours several listed
        // items.
        if (!inMesh(slot) || impactFlags[static_cast<std::uint32_t>(slot)] != 0) continue;
        impactFlags[static_cast<std::uint32_t>(slot)] = 1;
        impacts.push_back({slot, 0.0});
      }
    }
  }
  // Every flag set to 1 belongs to a listed item, so clearing only these restores all flags to 0
  // in time proportional to the list rather than the mesh.
  for (const ImpactItem& item : impacts)
    if (inMesh(item.vertex)) impactFlags[static_cast<std::uint32_t>(item.vertex)] = 0;
  impacts.clear();
}

}  // namespace vantor
