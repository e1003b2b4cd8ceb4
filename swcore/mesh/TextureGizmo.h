#pragma once

#include "swcore/common/Box.h"
#include "swcore/common/Export.h"
#include "swcore/common/Vector.h"

class SWMalla;

/// The rectangle through which the host places a texture on the surface:
/// a centre and a size along x (`sizeU`) and z (`sizeV`), in the mesh-local
/// frame, metres, with the rectangle kept in `box` (its x and z bounds; its y
/// bounds are the host's). The mesh that owns the gizmo sets itself as its
/// `mesh` when it creates it; a gizmo without a mesh places itself at the
/// height 0.
struct SWCORE_API TextureGizmo {
  SWMalla* mesh = nullptr;
  vantor::Vector3<double> centre;
  float sizeU = 0.0f;
  float sizeV = 0.0f;
  vantor::Box3<float> box{};
  int spare = 0;  // copied with the gizmo; no operation reads it

  void setMesh(SWMalla* owner) { mesh = owner; }
  /// Recomputes the rectangle around the current centre and lifts the
  /// centre to 1 mm above the mesh's position. The argument is not used: a
  /// caller sets `centre` first and then calls `Move`.
  void Move(const vantor::Vector3<double>& p);
  /// Grows both sizes by s / 10 metres (a negative s shrinks them) and
  /// recomputes the rectangle; the centre's height becomes 1 mm.
  void Scale(double s);
  /// Writes sizeU, sizeV, the box (min x, y, z, max x, y, z) as floats and the
  /// centre as doubles to the host's current scene file; false when a write
  /// fails.
  bool Save() const;
  /// Reads what `Save` writes. All or nothing: on a short read, or a size or
  /// box value that is not finite, false and the gizmo is unchanged.
  bool Load();

 private:
  void placeRectangle();
};
