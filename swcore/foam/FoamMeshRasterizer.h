#pragma once

#include "swcore/common/Export.h"
#include "swcore/common/Vector.h"
#include "swcore/foam/FoamMesh.h"
#include "swcore/foam/FoamShapes.h"

namespace vantor::sw {

/// Deposits foam into a mesh's foam layer (`FoamMesh<SWMalla>`), in double
/// precision, by node (`rasterizePnt`), by cell (`rasterizeBox`: the cell's
/// four corner nodes) or by shape (every cell the shape touches). Each
/// deposit adds a random amount lo + r · (hi − lo), r = rand() / 32768 from
/// the process's `std::rand` (seed it for repeatable runs), clamped to
/// [0, 1], to one node, and clamps the node to [0, 1].
///
/// Shapes are in the coordinates of the foam's density box: mesh-local x and
/// z, metres. A short-lived object used on the host's thread.
class SWCORE_API FoamMeshRasterizer {
 public:
  explicit FoamMeshRasterizer(FoamMesh<SWMalla>& foam) : foam(&foam) {}

  /// One deposit at node (i, j) between `lo` and `hi`; they become the
  /// rasteriser's pair for the deposits that follow. A node outside the grid
  /// gets nothing (and draws no random number).
  void setRandomize(const int& i, const int& j, const double& lo, const double& hi);
  /// One deposit at node (i, j) with the current pair.
  void rasterizePnt(const int& i, const int& j);
  /// One deposit at each of the nodes (i, j), (i+1, j), (i+1, j+1), (i, j+1)
  /// that exist, in that order.
  void rasterizeBox(const int& i, const int& j);
  /// The same as `rasterizeBox`; the centre is not used.
  void rasterizeBox_WithCenter(const int& i, const int& j, const Vector2<double>& centre);
  /// `rasterizeBox` on every cell whose rectangle (enlarged by 1.0001 about its
  /// centre) lies closer than the radius to the circle's centre, with the
  /// pair hi = value, lo = clamp(value − 0.2 · value − 0.1, 0, 1). A radius of
  /// 0 or a non-finite circle deposits nothing.
  void rasterizeCircle(const Circle<double>& circle, const double& value);
  /// `rasterizeBox` on every cell whose rectangle (enlarged as above) the
  /// triangle overlaps, with the pair of `rasterizeCircle`.
  void rasterizeTriangle(const TRIANGLE2<Triang2<double>>& t, const double& value);
  /// The holder's node count.
  unsigned int size() const { return foam->getDensityField().size(); }

 private:
  void deposit(int i, int j);
  void setPair(double value);

  FoamMesh<SWMalla>* foam;
  double hi = 0.0;
  double lo = 0.0;
};

}  // namespace vantor::sw
