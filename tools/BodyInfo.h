#pragma once

#include <string>

#include "tools/BodyShapes.h"
#include "tools/Scene.h"

namespace swtool {

/// The triangle mesh a scene body is made of, in its own frame: its
/// primitive with its size and subdivisions, or its OBJ file (relative to
/// `sceneDir`) times its scale. False, with `error`, for an OBJ file that
/// cannot be read.
bool bodyMeshOf(const BodySettings& settings, const std::string& sceneDir, BodyMesh& mesh, std::string& error);

/// The bodies part of `swcore info`: per body its kind and size, triangles,
/// volume, mass (given, or from its density), whether and how deep it floats
/// at rest, its motion (held, keyed with its path and speed, or free) and its
/// wake. `sceneDir` locates OBJ files. Empty for a scene without bodies.
std::string describeBodies(const Scene& scene, const std::string& sceneDir);

}  // namespace swtool
