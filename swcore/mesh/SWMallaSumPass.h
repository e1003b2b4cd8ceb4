#pragma once

// The shared state of one summation pass over several vertex ranges (the
// step's pass B), and the operations that `SWMalla::Superpone` is made of.
// Internal to the library.

#include <barrier>
#include <memory>

#include "swcore/common/Array.h"
#include "swcore/mesh/SumTermSource.h"

class SWMalla;

namespace vantor {

struct SumPass {
  /// Whether this pass transports heights: decided once, from the clock as
  /// it stood when the pass began, so that every range decides alike.
  bool transport = false;
  /// Whether `finishSumPass` marks the sum done in the flag word: a step over
  /// a mesh without vertices leaves the flags as they were.
  bool marksSumDone = false;
  /// Direction of the transport (single-precision cos and sin, widened).
  double cosTheta = 1.0;
  double sinTheta = 0.0;
  /// The waves that count in the sum: weight and current records of each,
  /// in the surface's order (from the mesh's `SumTermSource`).
  Array<SumTerm> terms;
  /// Record arrays whose heights this pass transports, in the surface's
  /// order; empty when `transport` is false.
  Array<TransportedRecords> transported;
  /// Joins the ranges between the phases of the transport; null when there
  /// is one range or no transport.
  std::unique_ptr<std::barrier<>> barrier;

  /// Waits until every range has reached this point.
  void sync() {
    if (barrier) barrier->arrive_and_wait();
  }
};

/// Host thread, before the ranges run: the terms, the transport decision and
/// the transported records. `ranges` is the number of ranges that will run.
void prepareSumPass(SWMalla& mesh, int ranges, SumPass& pass);
/// One range, from … to−1: the work of `Superpone` without the flag word and
/// the clock, which `finishSumPass` writes once.
void superponeRange(SWMalla& mesh, int from, int to, SumPass& pass);
/// Host thread, after every range has finished: the flag word and, after a
/// transport, the transport clock.
void finishSumPass(SWMalla& mesh, const SumPass& pass);

}  // namespace vantor
