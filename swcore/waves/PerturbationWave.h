#pragma once

#include <cstdint>
#include <vector>

#include "swcore/common/Array.h"
#include "swcore/common/Export.h"
#include "swcore/waves/SpringsWave.h"

namespace vantor {

/// The springs wave that floating bodies write into ("Object interaction"):
/// a moving body raises or lowers the heights of the vertices it touches and
/// lists them as impacted (`addImpact`); after each body pass `FilterImpact`
/// smooths the impacted region, and the springs dynamics spread the bumps as
/// ripples and wakes. Parameters, integration and stream record are the
/// springs wave's (kind 10, with the springs kind bit as well).
///
/// The impact list and flags are touched only by the body pass and
/// `FilterImpact`, on the stepping thread, never during the worker passes.
/// Between body passes the list is empty and every flag 0.
class SWCORE_API PerturbationWave : public SpringsWave {
 public:
  /// One listed vertex and the work value of the filter.
  struct ImpactItem {
    std::int64_t vertex;
    double value;
  };

  PerturbationWave();
  PerturbationWave(const PerturbationWave&) = delete;
  PerturbationWave& operator=(const PerturbationWave&) = delete;

  /// The springs wave's attachment, then one cleared impact flag per vertex.
  void setWaveSurface(WaveSurface* s) override;
  /// New zero records, `springK` for the current side, flags resized and cleared.
  void resetWaveSurface() override;
  /// `Wave::reset`, then every impact flag cleared (the list stays as it is).
  void reset(bool keepInitial, double time) override;
  /// "Object interaction".
  const VT_String& getTypeName() const override;

  /// Lists vertex `v` as impacted unless it already is. A vertex outside
  /// the flags (not a vertex of the mesh) is ignored.
  void addImpact(int v);

  /// Three smoothing passes over the impacted region, then the list emptied
  /// and its flags cleared. Each pass, over the items listed at its start:
  /// every item's value = (2·y(v) + Σ neighbours' y) / (neighbours + 2), all
  /// computed before any is written; then y(v) = value; then every neighbour
  /// not yet listed is listed (visited from the next pass on). So pass 1
  /// smooths the impacts, pass 2 them and their first ring, pass 3 two rings.
  void FilterImpact();

  const Array<unsigned char>& getImpactFlags() const { return impactFlags; }
  /// The listed items, head (newest) first.
  std::vector<ImpactItem> getImpactList() const;
  bool impactListEmpty() const { return impacts.empty(); }

  static const VT_MetaClass& staticMetaClass();

 private:
  void clearFlags();

  Array<unsigned char> impactFlags;
  // The impact list, tail first: pushing at the head appends, and a walk
  // from head to tail runs from the back. Its storage is kept between passes.
  std::vector<ImpactItem> impacts;
};

}  // namespace vantor
