/*
 * Places, resizes and streams the texture rectangle: Move and Scale both end in placeRectangle,
 * which rebuilds the box's x and z bounds from the centre and the sizes, while Save and Load
 * stream the same eleven values in one fixed order.
 */
#include "swcore/mesh/TextureGizmo.h"

#include <cmath>

#include "swcore/common/FileIO.h"
#include "swcore/mesh/SWMalla.h"

// 1 mm, as the single-precision constant the gizmo has always used.
static constexpr double kLift = static_cast<double>(0.001f);

void TextureGizmo::placeRectangle() {
  const float cx = static_cast<float>(centre.x);
  const float cz = static_cast<float>(centre.z);
  // The centre and the half sizes are worked in float; e.g. centre x 2 and sizeU 1 give x bounds
  // 1.5 and 2.5.
  box.min.x = cx - sizeU / 2.0f;
  box.max.x = cx + sizeU / 2.0f;
  box.min.z = cz - sizeV / 2.0f;
  box.max.z = cz + sizeV / 2.0f;
}

void TextureGizmo::Move(const vantor::Vector3<double>&) {
  placeRectangle();
  centre.y = (mesh != nullptr ? mesh->getpos().y : 0.0) + kLift;
}

void TextureGizmo::Scale(double s) {
  centre.y = kLift;
  // E.g. s = 5 adds 0.5 to each size.
  const float d = static_cast<float>(s) * 0.1f;
  sizeU += d;
  sizeV += d;
  placeRectangle();
}

bool TextureGizmo::Save() const {
  const float floats[8] = {sizeU, sizeV, box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
  const double doubles[3] = {centre.x, centre.y, centre.z};
  bool ok = true;
  // ok comes after the write, so each later value is still written after one fails.
  for (const float& f : floats) ok = vantor::WriteFloat(&f, 1, nullptr) == 1 && ok;
  for (const double& d : doubles) ok = vantor::WriteDouble(&d, 1, nullptr) == 1 && ok;
  return ok;
}

bool TextureGizmo::Load() {
  float floats[8] = {};
  double doubles[3] = {};
  for (float& f : floats)
    if (vantor::ReadFloat(&f, 1, nullptr) != 1 || !std::isfinite(f)) return false;
  for (double& d : doubles)
    if (vantor::ReadDouble(&d, 1, nullptr) != 1 || !std::isfinite(d)) return false;
  // Fields change only once all eleven values are read and finite.
  sizeU = floats[0];
  sizeV = floats[1];
  box.min = {floats[2], floats[3], floats[4]};
  box.max = {floats[5], floats[6], floats[7]};
  centre = {doubles[0], doubles[1], doubles[2]};
  return true;
}
