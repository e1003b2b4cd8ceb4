#pragma once

#include <cstdint>
#include <vector>

#include "tools/MeshArrays.h"

namespace swtool {

/// An 8-bit RGB picture, rows top first.
struct PreviewImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

/// A shaded top view of a surface, looking down −y with x to the right and z
/// down the picture, the surface's bounding box filling it (longest side
/// `longestSide` pixels). Each pixel shows the highest triangle over its
/// centre, coloured by height (deep blue at the frame's lowest point to pale
/// green-blue at its highest) and lit by the interpolated normal from a sun
/// high in the sky, with a specular glint; pixels no triangle covers are dark
/// grey. An empty mesh gives an empty picture.
PreviewImage renderPreview(const MeshArrays& mesh, int longestSide);

}  // namespace swtool
