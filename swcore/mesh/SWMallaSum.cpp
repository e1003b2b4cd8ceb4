// Summing the waves into the mesh: the weighted sum of every active wave's
// per-vertex records, and on the regular grid the transport of the springs
// family's heights across the grid.

#include <cmath>

#include "swcore/common/Prefetch.h"
#include "swcore/mesh/SWMalla.h"
#include "swcore/mesh/SWMallaSumPass.h"
#include "swcore/mesh/SumTermSource.h"

using vantor::Array;
using vantor::SumPass;
using vantor::SumTerm;
using vantor::Vector3;
using vantor::sw::VertexDeformation;

namespace {

// Transport, phase 1 for one wave over one range: each vertex gathers the
// heights and vertical velocities of its upwind neighbours, weighted by how
// far each lies along the transport direction, into the record's scratch
// and the vertex's velocity.y.
void gatherUpwind(SWMalla& mesh, VertexDeformation* records, int from, int to, double c, double s) {
  SWMalla::VertexSw* vertices = mesh.vertices.data();
  for (int i = from; i < to; ++i) {
    SWMalla::VertexSw& vi = vertices[i];
    double height = 0.0;
    double speed = 0.0;
    double weightSum = 0.0;
    vi.velocity = {};
    const std::uint32_t count = vi.numNeighbors < vi.neighbors.size() ? vi.numNeighbors : vi.neighbors.size();
    for (std::uint32_t k = 0; k < count; ++k) {
      const SWMalla::VertexSw* vj = vi.neighbors[k];
      const std::ptrdiff_t j = vj - vertices;
      const double dx = vi.position.x - vj->position.x;
      const double dz = vi.position.z - vj->position.z;
      const double length = std::sqrt(dz * dz + dx * dx);
      if (length == 0.0) continue;  // a coincident neighbour has no direction
      const double w = (dz * s + dx * c) / length;
      if (w > 0.0) {
        weightSum += w;
        height += w * records[j].displacement.y;
        speed += w * records[j].velocity.y;
      }
    }
    if (weightSum > 0.0) {
      height /= weightSum;
      speed /= weightSum;
    }
    records[i].scratch = height;
    vi.velocity.y = speed;
  }
}

// Transport, phase 2: the gathered values become the record's own, and
// its working copies' when the wave keeps them.
void storeUpwind(SWMalla& mesh, const vantor::TransportedRecords& wave, int from, int to) {
  SWMalla::VertexSw* vertices = mesh.vertices.data();
  VertexDeformation* records = wave.records;
  if (wave.heights != nullptr && wave.velocities != nullptr) {
    for (int i = from; i < to; ++i) {
      const double height = records[i].scratch;
      const double speed = vertices[i].velocity.y;
      records[i].displacement.y = height;
      records[i].velocity.y = speed;
      wave.heights[i] = height;
      wave.velocities[i] = speed;
      vertices[i].velocity.y = 0.0;
    }
    return;
  }
  for (int i = from; i < to; ++i) {
    records[i].displacement.y = records[i].scratch;
    records[i].velocity.y = vertices[i].velocity.y;
    vertices[i].velocity.y = 0.0;
  }
}

void clampRange(const SWMalla& mesh, int& from, int& to) {
  if (from < 0) from = 0;
  if (to > mesh.numVrtx) to = mesh.numVrtx;
  if (to < from) to = from;
}

// The weighted sum of `terms` over vertices from … to−1 (a valid range).
// With kClearFirst (the sum inside Superpone) each vertex's velocity and, on
// the grid, its normal sum are cleared in the same pass, so a held vertex
// ends with zero velocity.
template <bool kClearFirst>
void sumRange(SWMalla& mesh, const Array<SumTerm>& terms, int from, int to) {
  using VertexSw = SWMalla::VertexSw;
  VertexSw* vertices = mesh.vertices.data();
  const bool clearNormalSums = kClearFirst && mesh.meshType == SWMalla::MESH_GRID;
  const bool holdStates = mesh.vrtxStateFactor == 0.0;
  // The vertex loop reads two arrays per term and nothing else.
  const SumTerm* term = terms.data();
  const int termCount = static_cast<int>(terms.size());

  const vantor::Matrix4<double> m = mesh.xform;
  // How far ahead the loop asks for the records it reads and writes
  // (`prefetchLine`): the whole vertex record, and each term's record.
  constexpr int kAhead = 16;
  for (int i = from; i < to; ++i) {
    {
      const int a = i + kAhead < to ? i + kAhead : to - 1;
      const char* later = reinterpret_cast<const char*>(&vertices[a]);
      for (std::size_t offset = 0; offset < sizeof(VertexSw); offset += 64) vantor::prefetchLine<true>(later + offset);
      vantor::prefetchLine<true>(later + sizeof(VertexSw) - 1);
      for (int k = 0; k < termCount; ++k) vantor::prefetchLine(&term[k].records[a].velocity);
    }
    VertexSw& v = vertices[i];
    if (clearNormalSums) v.normalSum = {};
    if (v.state != VertexSw::FREE && holdStates) {
      if (kClearFirst) v.velocity = {};
      continue;
    }
    Vector3<double> p = v.initPos;
    Vector3<double> vel;
    for (int k = 0; k < termCount; ++k) {
      const VertexDeformation& d = term[k].records[i];
      const double f = term[k].weight;
      p += d.displacement * f;
      vel += d.velocity * f;
    }
    v.position = m.transformPoint(p);
    v.velocity = m.transformVector(vel);
  }
}

}  // namespace

namespace vantor {

void prepareSumPass(SWMalla& mesh, int ranges, SumPass& pass) {
  pass.transport = false;
  pass.marksSumDone = mesh.numVrtx > 0;
  pass.terms.clear();
  pass.transported.clear();
  pass.barrier.reset();
  SumTermSource* source = mesh.sumTermSource;
  if (source == nullptr) return;
  source->appendSumTerms(mesh.numVrtx, pass.terms);
  if (!pass.marksSumDone || mesh.meshType != SWMalla::MESH_GRID || !(mesh.advectionSpeed > 0.0f)) return;
  // One cell per poligonSide / advectionSpeed seconds (the quotient in single precision).
  const float cellTime = static_cast<float>(mesh.poligonSide / static_cast<double>(mesh.advectionSpeed));
  if (!(source->refTransportClock() > static_cast<double>(cellTime))) return;

  pass.transport = true;
  const float theta = mesh.advectionAngle * 0.017453292f;
  pass.cosTheta = static_cast<double>(std::cos(theta));
  pass.sinTheta = static_cast<double>(std::sin(theta));
  source->appendTransported(mesh.numVrtx, pass.transported);
  if (ranges > 1) pass.barrier = std::make_unique<std::barrier<>>(ranges);
}

void superponeRange(SWMalla& mesh, int from, int to, SumPass& pass) {
  clampRange(mesh, from, to);
  if (pass.transport) {
    // Every range's Integra has written its records before any range reads
    // its neighbours' records.
    pass.sync();
    for (const TransportedRecords& wave : pass.transported) {
      gatherUpwind(mesh, wave.records, from, to, pass.cosTheta, pass.sinTheta);
      // Every range has read the records as they were before this wave's
      // transport before any range rewrites its own. Positions stay as they
      // are until the last of these waits, since the sum comes after it.
      pass.sync();
      storeUpwind(mesh, wave, from, to);
    }
  }
  // Clearing the velocities (and the grid's normal sums) is folded into the
  // sum's own pass over the vertices: the sum overwrites every velocity it
  // does not skip, and nothing in between reads either.
  sumRange<true>(mesh, pass.terms, from, to);
}

void finishSumPass(SWMalla& mesh, const SumPass& pass) {
  if (!pass.marksSumDone) return;
  mesh.flags.clear(SWMalla::SUM_PENDING | SWMalla::SUM_PENDING_2);
  mesh.flags.set(SWMalla::SUM_DONE);
  if (pass.transport && mesh.sumTermSource != nullptr) {
    mesh.sumTermSource->refTransportClock() = 0.0;
    mesh.sumTermSource->transportedRecordsChanged();
  }
}

}  // namespace vantor

void SWMalla::Superpone(int from, int to) {
  // Called on its own (not by the step's workers): one range, so nothing
  // to wait for, and the flag word and clock are written here.
  settleBoxGrid();
  SumPass pass;
  vantor::prepareSumPass(*this, 1, pass);
  pass.marksSumDone = true;
  vantor::superponeRange(*this, from, to, pass);
  vantor::finishSumPass(*this, pass);
}

void SWMalla::sumAllWaves(int from, int to) {
  clampRange(*this, from, to);
  Array<SumTerm> terms;
  if (sumTermSource != nullptr) sumTermSource->appendSumTerms(numVrtx, terms);
  sumRange<false>(*this, terms, from, to);
}
