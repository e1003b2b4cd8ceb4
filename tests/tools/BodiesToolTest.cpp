/*
 * Checks the body tools against closed forms and hand-worked numbers: mass properties of the
 * primitive meshes, the rigid-body integrator, bodies that float freely or follow keys on still
 * water, OBJ loading, body keys in scene JSON, a full `swcore run`, and the `info` text. The
 * helpers build settings for one body with every numeric key at its default and marked as not
 * given. A test then sets only the keys it checks through setParam. The simulation tests build
 * SceneBodies over a still surface and call advance with absolute times. They then read the
 * library body, the rigid state and the reported state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "swcore/bodies/SwBody.h"
#include "swcore/surface/WaveSurface.h"
#include "tools/BodyInfo.h"
#include "tools/BodyShapes.h"
#include "tools/RigidBody.h"
#include "tools/Scene.h"
#include "tools/SceneBodies.h"
#include "tools/ToolTestSupport.h"

using swtool::BodyMesh;
using swtool::BodySettings;
using swtool::Mat3;
using swtool::Quat;
using swtool::RigidBody;
using swtool::Vec3;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A scene body with every numeric key at its default.
BodySettings defaultBody(const std::string& name, swtool::BodyShape shape, std::array<double, 3> size) {
  BodySettings b;
  b.name = name;
  b.shape = shape;
  b.size = size;
  // Every key that bodyParams lists gets a value and a false given flag, so the code under test
  // can tell defaults from values a scene states (the info test expects "(given)" beside a stated
  // mass).
  for (const swtool::ParamInfo& p : swtool::bodyParams()) {
    b.params[std::string(p.key)] = p.defaultValue;
    b.given[std::string(p.key)] = false;
  }
  return b;
}

// Marking the key as given makes a stated value such as a mass of 900 kg take the place of what
// density and volume would give.
void setParam(BodySettings& b, const char* key, double value) {
  b.params[key] = value;
  b.given[key] = true;
}

// Still water, 12 m square, at height 0.
void stillWater(vantor::WaveSurface& s) {
  s.mesh.resetToHexaMesh(12.0, 12.0, 0.2);
  // The 0.04 s step matches the dt the simulation tests pass to advance.
  s.dt = 0.04;
}

}  // namespace

TEST(MassProperties, PrimitivesAgainstClosedForms) {
  // Box a×b×c: V = abc, I_xx = m(b² + c²)/12. Sphere of radius r: V = 4πr³/3,
  // I = 2mr²/5. Cylinder (radius r, height h, axis y): V = πr²h,
  // I_yy = mr²/2, I_xx = m(3r² + h²)/12. Faceted primitives fall short by
  // their faceting, hence the tolerances.
  struct Case {
    const char* why;
    BodyMesh mesh;
    double volume, ixx, iyy, tolerance;
  };
  const double r = 0.5, h = 2.0;
  // Inertia here is per unit density, so mass equals volume: for the box, I_xx = 6·(1 + 9)/12 = 5
  // and I_yy = 6·(4 + 9)/12 = 6.5. Sizes are full extents, so the sphere of size 1 has r = 0.5 and
  // the cylinder of size {1, 2, 1} has r = 0.5 and h = 2.
  const Case cases[] = {
      {"box 2 × 1 × 3", swtool::makeBoxMesh({2, 1, 3}, 3), 6.0, 6.0 * (1 + 9) / 12.0, 6.0 * (4 + 9) / 12.0, 1e-6},
      {"sphere r = 0.5", swtool::makeSphereMesh({1, 1, 1}, 64), 4 * kPi * r * r * r / 3,
       0.4 * (4 * kPi * r * r * r / 3) * r * r, 0.4 * (4 * kPi * r * r * r / 3) * r * r, 5e-3},
      {"cylinder r = 0.5, h = 2", swtool::makeCylinderMesh({1, 2, 1}, 128), kPi * r * r * h,
       kPi * r * r * h * (3 * r * r + h * h) / 12, kPi * r * r * h * r * r / 2, 2e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const swtool::MassProperties p = swtool::massProperties(c.mesh.positions, c.mesh.triangles);
    // The tolerances are relative: the sphere's volume of about 0.5236 m³ may be off by 0.0026.
    // Inertia is given twice the relative margin.
    EXPECT_NEAR(p.volume, c.volume, c.volume * c.tolerance);
    // The primitives are built around the origin, so their centroid lies there.
    EXPECT_NEAR(p.centroid.length(), 0.0, 1e-6);
    EXPECT_NEAR(p.inertia.m[0][0], c.ixx, c.ixx * c.tolerance * 2);
    EXPECT_NEAR(p.inertia.m[1][1], c.iyy, c.iyy * c.tolerance * 2);
    // The meshes are symmetric about the axes, so the product of inertia vanishes.
    EXPECT_NEAR(p.inertia.m[0][1], 0.0, 1e-6);
  }
  // Moved away from the origin: the same volume and inertia about the centroid.
  BodyMesh moved = swtool::makeBoxMesh({2, 1, 3}, 1);
  // A stride of 3 touches only the x coordinate of each vertex, moving the box 5 m along x.
  for (std::size_t i = 0; i < moved.positions.size(); i += 3) moved.positions[i] += 5.0f;
  const swtool::MassProperties p = swtool::massProperties(moved.positions, moved.triangles);
  EXPECT_NEAR(p.centroid.x, 5.0, 1e-6);
  // About the origin I_yy would gain m·d² = 6·25 = 150. Getting 6·13/12 = 6.5 shows the inertia is
  // taken about the centroid.
  EXPECT_NEAR(p.inertia.m[1][1], 6.0 * 13 / 12.0, 1e-5);
}

TEST(RigidBodyIntegrator, FallsAndSpinsAsNewtonAndEulerSay) {
  RigidBody body;
  Mat3 inertia;
  inertia.m[0][0] = 2.0;
  inertia.m[1][1] = 1.0;
  inertia.m[2][2] = 2.0;
  body.setMass(3.0, inertia);
  // Free fall for 1 s in 1000 steps: y = −g t²/2 (semi-implicit Euler is first order).
  for (int i = 0; i < 1000; ++i) body.step({}, {}, 0.001, 9.8);
  // The velocity is exact: 1000 steps of 0.001 s under g = 9.8 give −9.8 whatever the mass. The
  // position updates after the velocity, so y = −g·dt²·n(n+1)/2 = −4.9049, inside the 0.01 margin.
  EXPECT_NEAR(body.velocity.y, -9.8, 1e-9);
  EXPECT_NEAR(body.position.y, -4.9, 0.01);
  // A torque τ about y for 1 s spins the body at τ/I_yy, turning it τt²/(2I).
  RigidBody spinner;
  spinner.setMass(1.0, inertia);
  // A torque of 0.5 about y against I_yy = 1 gives ω = 0.5 rad/s after 1 s, and a turn of 0.5·1²/2
  // = 0.25 rad.
  for (int i = 0; i < 1000; ++i) spinner.step({}, {0, 0.5, 0}, 0.001, 0.0);
  EXPECT_NEAR(spinner.angularVelocity.y, 0.5, 1e-9);
  // For a turn θ about y, the quaternion has y = sin(θ/2) and w = cos(θ/2), so twice their atan2
  // recovers θ.
  const double turned = 2 * std::atan2(spinner.orientation.y, spinner.orientation.w);
  EXPECT_NEAR(turned, 0.25, 1e-3);
  // Damping at rate c: v falls by 1/(1 + c·dt) per step.
  RigidBody damped;
  damped.setMass(1.0, inertia);
  damped.velocity = {1, 0, 0};
  // The fifth argument is a damping rate of 2 over dt = 0.1. The velocity is divided by 1 + 0.2,
  // giving 0.8333 exactly to rounding.
  damped.step({}, {}, 0.1, 0.0, 2.0);
  EXPECT_NEAR(damped.velocity.x, 1.0 / 1.2, 1e-12);
}

TEST(FreeBodies, SettleAtTheirDraftAndRightThemselves) {
  vantor::WaveSurface water;
  stillWater(water);
  BodySettings crate = defaultBody("crate", swtool::BodyShape::Box, {2.0, 1.0, 1.5});
  crate.motion = swtool::BodyMotion::Free;
  // The box is 1 m tall, so it rests with its centre at 0.2 m. Starting at 0.35 m drops it 0.15 m.
  crate.position = {-2.5, 0.35, 0.0};  // dropped from above its draft
  setParam(crate, "mass", 900.0);
  // No mass is set, so the default density (500, per the comment below) decides its draft.
  BodySettings tilted = defaultBody("tilted", swtool::BodyShape::Box, {1.0, 0.5, 1.0});
  tilted.motion = swtool::BodyMotion::Free;
  tilted.position = {2.5, 0.0, 0.0};
  tilted.rotation = {25.0, 0.0, 10.0};
  swtool::SceneBodies bodies;
  std::string error;
  ASSERT_TRUE(bodies.build({crate, tilted}, water, "", error)) << error;
  const double dt = 0.04;
  // 200 frames of 0.04 s is 8 s of simulated time. Each call receives the absolute time of its
  // frame.
  for (int f = 1; f <= 200; ++f) bodies.advance(f * dt, dt);

  // Draft m/(ρ·A) = 900 / (1000 · 3) = 0.3 m: the centre 0.2 m above the water.
  swtool::SceneBody& c = *bodies.bodies()[0];
  // The footprint is 2 × 1.5 = 3 m², so the draft is 0.3 m. A 1 m tall box then has its centre at
  // 0.5 − 0.3 = 0.2 m.
  EXPECT_NEAR(c.state().position.y, 0.5 - 900.0 / (1000.0 * 3.0), 2e-3);
  // 3 m² × 0.3 m = 0.9 m³, which displaces 900 kg of water, the crate's mass.
  EXPECT_NEAR(c.state().submergedVolume, 0.9, 5e-3);
  EXPECT_LT(c.rigid().velocity.length(), 5e-3);
  // Upright again: its y axis points up.
  swtool::SceneBody& t = *bodies.bodies()[1];
  const Vec3 up = t.rigid().orientation.rotate({0, 1, 0});
  // Within 1° of vertical means up.y above cos 1° ≈ 0.99985, starting from a tilt of 25° and 10°.
  EXPECT_GT(up.y, std::cos(1.0 * kPi / 180.0));
  EXPECT_NEAR(t.state().position.y, 0.0, 2e-3);  // density 500: half under water

  // And it stays there.
  const double y = c.state().position.y;
  // The frame numbers continue from 201 so the times passed to advance keep increasing. Thirty
  // more frames cover 1.2 s.
  for (int f = 201; f <= 230; ++f) bodies.advance(f * dt, dt);
  EXPECT_NEAR(c.state().position.y, y, 1e-3);
}

TEST(KeyedBodies, FollowTheirKeysLinearly) {
  vantor::WaveSurface water;
  stillWater(water);
  BodySettings boat = defaultBody("boat", swtool::BodyShape::Box, {1.0, 0.5, 0.5});
  boat.motion = swtool::BodyMotion::Keys;
  // Each key holds a time, a position and a rotation in degrees: x runs from −2 to 2 while the yaw
  // goes from 0° to 90° over 2 s.
  boat.keys = {{0.0, {-2, 0, 0}, {0, 0, 0}}, {2.0, {2, 0, 0}, {0, 90, 0}}};
  swtool::SceneBodies bodies;
  std::string error;
  ASSERT_TRUE(bodies.build({boat}, water, "", error)) << error;
  // At t = 1 s, halfway between the keys, x = 0 and the yaw is 45°, which is π/4 rad.
  bodies.advance(1.0, 0.04);
  swtool::SceneBody& b = *bodies.bodies()[0];
  EXPECT_NEAR(b.state().position.x, 0.0, 1e-9);
  EXPECT_NEAR(b.rigid().velocity.x, 2.0, 1e-6);             // 4 m in 2 s
  EXPECT_NEAR(b.rigid().angularVelocity.y, kPi / 4.0, 1e-6);  // 90° in 2 s
  EXPECT_NEAR(2 * std::atan2(b.rigid().orientation.y, b.rigid().orientation.w), kPi / 4.0, 1e-9);
  // The library got the velocity of the centre of gravity, its own angular sign.
  EXPECT_NEAR(b.body()->vcg[0], 2.0, 1e-5);
  // The library body gets the same speed along x, but its y angular velocity carries the opposite
  // sign to the rigid state's.
  EXPECT_NEAR(b.body()->w[1], -kPi / 4.0, 1e-5);
  // At t = 3 s, past the last key at 2 s, the body stays at that key's position with zero
  // velocity.
  bodies.advance(3.0, 0.04);  // past the last key: held there
  EXPECT_NEAR(b.state().position.x, 2.0, 1e-9);
  EXPECT_NEAR(b.rigid().velocity.x, 0.0, 1e-9);
}

TEST(BodyShapesFiles, ObjMeshesAndTheirRefusals) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("swcore-obj-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  struct Case {
    const char* why;
    const char* text;
    bool ok;
    const char* message;  // part of the error
  };
  const Case cases[] = {
      {"a quad and a triangle, with texture and normal indices", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                                               "f 1/1/1 2/2/2 3/3/3 4/4/4\nf -1 -2 -3\n",
       true, ""},
      {"an index past the vertices", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 4\n", false, ":4: vertex index 4"},
      {"a face of two corners", "v 0 0 0\nv 1 0 0\nf 1 2\n", false, ":3: a face needs at least three"},
      {"no faces", "v 0 0 0\n", false, "no faces"},
      {"a vertex with two numbers", "v 0 0\n", false, ":1: a vertex needs three numbers"},
      {"an index of zero", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 0 1 2\n", false, "is not a vertex index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string file = dir + "/mesh.obj";
    swtool::test::writeText(file, c.text);
    BodyMesh mesh;
    // This single sentinel value must survive a refusal: a failed load leaves the mesh as it was.
    mesh.positions = {9};  // kept on refusal
    std::string error;
    // The 2.0 scales every coordinate read from the file.
    EXPECT_EQ(swtool::loadObjMesh(file, 2.0, mesh, error), c.ok);
    if (c.ok) {
      // The quad is split into two triangles and the negative face adds one: 3 triangles × 3
      // indices = 9.
      EXPECT_EQ(mesh.triangles.size(), 9u);  // the quad as a fan of two, then one
      // positions[3] is the x of the second vertex (1, 0, 0), scaled by 2.
      EXPECT_EQ(mesh.positions[3], 2.0f);     // scaled
      // triangles[6] is the first corner of the third triangle, "f -1 -2 -3". With four vertices,
      // −1 is 0-based index 3.
      EXPECT_EQ(mesh.triangles[6], 3u);       // −1 is the last vertex
    } else {
      // Messages carry the line of the file after a colon, e.g. ":4:" for the face on line four.
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
      EXPECT_EQ(mesh.positions.size(), 1u);
    }
  }
  std::string error;
  BodyMesh mesh;
  // For a file that does not exist, only the false result is checked, not the message.
  EXPECT_FALSE(swtool::loadObjMesh(dir + "/missing.obj", 1.0, mesh, error));
  std::filesystem::remove_all(dir);
}

TEST(SceneBodyKeys, ParsedWithTheirPaths) {
  // The wave is named Swell so that a wake naming Swell resolves. Each case appends its bodies,
  // then "]}" closes the JSON.
  const std::string head = R"({"waves": [{"kind": "gerstner", "name": "Swell"}], "bodies": [)";
  struct Case {
    const char* why;
    std::string bodies;
    const char* path;     // of the error; empty: accepted
    const char* message;  // part of it
  };
  const Case cases[] = {
      {"a free box", R"({"name": "crate", "shape": "box", "size": [2, 1, 1.5], "mass": 900, "motion": "free"})", "", ""},
      {"keys make a keyed body",
       R"({"shape": "sphere", "keys": [{"time": 0, "position": [0, 0, 0]}, {"time": 1, "position": [1, 0, 0]}]})", "", ""},
      {"no shape", R"({"name": "x"})", "$.bodies[0]", "missing key 'shape'"},
      {"unknown shape", R"({"shape": "cube"})", "$.bodies[0].shape", "unknown shape 'cube'"},
      {"mesh without a file", R"({"shape": "mesh"})", "$.bodies[0]", "missing key 'file'"},
      {"negative size", R"({"shape": "box", "size": [1, -1, 1]})", "$.bodies[0].size[1]", "greater than 0"},
      {"keys out of order",
       R"({"shape": "box", "keys": [{"time": 1}, {"time": 0.5}]})", "$.bodies[0].keys[1].time", "increasing"},
      {"wake naming no wave", R"({"shape": "box", "wake": "Nope"})", "$.bodies[0].wake", "no wave"},
      {"a name that cannot name files", R"({"shape": "box", "name": "a/b"})", "$.bodies[0].name", "cannot name"},
      {"the surface's name", R"({"shape": "box", "name": "surface"})", "$.bodies[0].name", "collide"},
      {"two of one name", R"({"shape": "box", "name": "a"}, {"shape": "box", "name": "a"})", "$.bodies[1].name",
       "already named"},
      {"unknown key", R"({"shape": "box", "weight": 3})", "$.bodies[0].weight", "unknown key"},
      {"keyed motion without keys", R"({"shape": "box", "motion": "keys"})", "$.bodies[0]", "needs at least one key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<swtool::SceneError> errors;
    const auto scene = swtool::parseScene(head + c.bodies + "]}", errors);
    if (std::string(c.path).empty()) {
      ASSERT_TRUE(scene.has_value()) << (errors.empty() ? "" : errors[0].path + ": " + errors[0].message);
      EXPECT_FALSE(scene->bodies.empty());
      continue;
    }
    ASSERT_FALSE(scene.has_value());
    bool found = false;
    // The parser may report several errors. A case passes when any one has exactly the expected
    // path and contains the message fragment.
    for (const auto& e : errors) found = found || (e.path == c.path && e.message.find(c.message) != std::string::npos);
    EXPECT_TRUE(found) << errors[0].path << ": " << errors[0].message;
  }
  std::vector<swtool::SceneError> errors;
  // This reparses the sphere with keys and neither name nor motion. Keys alone make it keyed, it
  // is named body1, and its density falls back to 500.
  const auto scene = swtool::parseScene(head + cases[1].bodies + "]}", errors);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->bodies[0].motion, swtool::BodyMotion::Keys);
  EXPECT_EQ(scene->bodies[0].name, "body1");
  EXPECT_EQ(scene->bodies[0].param("density"), 500.0);
}

class BodyRun : public swtool::test::ToolRunTest {};

TEST_F(BodyRun, EachBodyWritesItsMeshesAndForces) {
  swtool::test::writeText(path("scene.json"), R"({
    "frames": {"start": 1, "end": 6},
    "surface": {"size": [6, 6], "polygonSize": 0.25, "workers": 2},
    "waves": [{"kind": "gerstner", "name": "Swell", "amplitude": 0.02}],
    "bodies": [
      {"name": "crate", "shape": "box", "size": [1, 0.6, 0.8], "motion": "free", "position": [0, 0.1, 0]},
      {"name": "buoy", "shape": "mesh", "file": "buoy.obj", "keys": [{"time": 0, "position": [1, 0, 1]},
                                                                     {"time": 1, "position": [2, 0, 1]}]}
    ],
    "outputs": {"directory": "out", "name": "sea", "formats": ["obj", "mdd"]}
  })");
  // The cube is written as OBJ text: positions in triples, and triangle indices raised by one
  // because OBJ counts from 1.
  const BodyMesh cube = swtool::makeBoxMesh({0.5, 0.5, 0.5}, 1);
  std::string obj;
  for (std::size_t i = 0; i < cube.positions.size(); i += 3)
    obj += "v " + std::to_string(cube.positions[i]) + " " + std::to_string(cube.positions[i + 1]) + " " +
           std::to_string(cube.positions[i + 2]) + "\n";
  for (std::size_t t = 0; t < cube.triangles.size(); t += 3)
    obj += "f " + std::to_string(cube.triangles[t] + 1) + " " + std::to_string(cube.triangles[t + 1] + 1) + " " +
           std::to_string(cube.triangles[t + 2] + 1) + "\n";
  swtool::test::writeText(path("buoy.obj"), obj);

  std::string output;
  ASSERT_EQ(swcore("run -q scene.json", &output), 0)
      << output;
  for (const char* name : {"crate", "buoy"}) {
    SCOPED_TRACE(name);
    const std::string stem = path(std::string("out/") + name);
    // Per-frame meshes carry four-digit frame numbers, here the first and last of frames 1 to 6.
    EXPECT_TRUE(std::filesystem::exists(stem + ".0001.obj"));
    EXPECT_TRUE(std::filesystem::exists(stem + ".0006.obj"));
    EXPECT_TRUE(std::filesystem::exists(stem + ".mdd"));
    EXPECT_TRUE(std::filesystem::exists(stem + ".rest.obj"));
    const std::string csv = swtool::test::readText(stem + ".forces.csv");
    // rfind with a start of 0 matches only at the beginning, so this checks that the table opens
    // with the header.
    EXPECT_EQ(csv.rfind(swtool::forcesCsvHeader(), 0), 0u);
    // One header line plus one line for each of the six frames.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 7);  // header and six frames
  }
  // The formats asked for are obj and mdd, so no preview image is written.
  EXPECT_FALSE(std::filesystem::exists(path("out/crate.preview.png")));
  const std::string summary = swtool::test::readText(path("out/run.json"));
  EXPECT_NE(summary.find("\"bodies\""), std::string::npos);
  EXPECT_NE(summary.find("crate.forces.csv"), std::string::npos);

  // A mesh file that is missing is reported with the scene and the file.
  swtool::test::writeText(path("buoy.obj"), "v 0 0 0\n");
  EXPECT_NE(swcore("run -q scene.json", &output), 0);
  EXPECT_NE(output.find("buoy.obj: no faces"), std::string::npos) << output;
}

TEST(SceneBodyKeys, EveryNumericKeyIsDocumented) {
  const std::string doc = swtool::test::readText(SWCORE_SOURCE_DIR "/docs/scene-format.md");
  // Each key must appear as a table cell of its own in the scene format documentation, written in
  // backticks between bars.
  for (const swtool::ParamInfo& p : swtool::bodyParams())
    EXPECT_NE(doc.find("| `" + std::string(p.key) + "` |"), std::string::npos) << p.key;
}

// `swcore info` describes each body: its shape and size, mass from its
// density and volume (or as given), how much of it floats under water at
// rest (Archimedes: its mass over the water's), its motion and its wake.
TEST(SceneBodyInfo, DescribesShapeMassBuoyancyMotionAndWake) {
  const std::string text = R"({"waves": [{"kind": "gerstner", "name": "Swell"}], "bodies": [
    {"name": "hull", "shape": "box", "size": [2, 1, 1.5], "density": 450, "wake": "Swell",
     "keys": [{"time": 0, "position": [-4, 0, 0]}, {"time": 2, "position": [0, 0, 0]}, {"time": 4, "position": [0, 0, 3]}]},
    {"name": "anchor", "shape": "sphere", "size": [1, 1, 1], "mass": 5000, "motion": "free", "position": [1, -2, 0]},
    {"name": "post", "shape": "cylinder", "size": [0.5, 2, 0.5], "active": false},
    {"name": "wreck", "shape": "mesh", "file": "missing.obj"}]})";
  std::vector<swtool::SceneError> errors;
  const auto scene = swtool::parseScene(text, errors);
  ASSERT_TRUE(scene) << (errors.empty() ? "" : errors[0].path + ": " + errors[0].message);
  const std::string info = swtool::describeBodies(*scene, "");
  auto has = [&](const std::string& part) { return info.find(part) != std::string::npos; };
  // The spacing after "bodies:" is part of the expected text.
  EXPECT_TRUE(has("bodies:   4")) << info;
  // 2 × 1 × 1.5 m = 3 m³ at 450 kg/m³: 1350 kg, 45 % under water.
  EXPECT_TRUE(has("[0] hull: box 2 x 1 x 1.5 m")) << info;
  EXPECT_TRUE(has("volume 3 m3, mass 1350 kg (density 450 kg/m3): floats with 45 % of its volume under water"))
      << info;
  // Two keys 4 m and 3 m apart over 4 s.
  EXPECT_TRUE(has("keyed, 3 keys from t = 0 s at (-4, 0, 0) m to t = 4 s at (0, 0, 3) m, 7 m at 1.75 m/s on average"))
      << info;
  EXPECT_TRUE(has("wake: into wave 'Swell'")) << info;
  // A 5 t ball of at most 0.52 m³ sinks.
  EXPECT_TRUE(has("[1] anchor: sphere 1 x 1 x 1 m")) << info;
  // A sphere of size 1 holds π/6 ≈ 0.52 m³, far less than the 5 m³ that 5000 kg would need to
  // float.
  EXPECT_TRUE(has("mass 5000 kg (given): sinks")) << info;
  EXPECT_TRUE(has("floats freely from (1, -2, 0) m")) << info;
  EXPECT_TRUE(has("[2] post: cylinder 0.5 x 2 x 0.5 m, inactive")) << info;
  // Matched anywhere in the text: a body with neither keys nor free motion and no stated position
  // is held at the origin.
  EXPECT_TRUE(has("held at (0, 0, 0) m")) << info;
  EXPECT_TRUE(has("wake: none")) << info;
  EXPECT_TRUE(has("[3] wreck: mesh from missing.obj")) << info;
  // An unreadable mesh file still gets a description rather than failing the whole text.
  EXPECT_TRUE(has("cannot read its mesh")) << info;

  swtool::Scene none;
  // A scene without bodies yields an empty string, with no header line.
  EXPECT_EQ(swtool::describeBodies(none, ""), "");
}
