/*
 * Tests the body record: its defaults after construction and `init()`, keyed setters and the
 * values they refuse, the checks on host array handles and indices, copy and assignment, and the
 * binary save and load of its settings across file versions. Bodies are built either through
 * `HostBody` or directly, with `surface` set before `init()`. `SceneFile` points the host's global
 * file at a temporary file and sets the workspace's file version for one scope, so that `Save`
 * writes to it and `Load` reads from it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bodies/BodyTestSupport.h"
#include "swcore/host/FileIO.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"

using bodytest::HostBody;
using bodytest::makeBox;
using vantor::VT_ArrayServer;
using vantor::Vector3;

namespace {

// Makes `file` the host's current scene file and the workspace's file
// version `version` for one test.
class SceneFile {
 public:
  // `previousVersion` is read from the workspace in the initialiser list, before the body
  // overwrites the version, so the destructor can put the old value back.
  explicit SceneFile(std::int32_t version)
      : file(std::tmpfile()), previousVersion(vantor::lookupWorkspace().fileVersion) {
    vantor::SetGlobalFile(file);
    vantor::lookupWorkspace().fileVersion = version;
  }
  // Detaches the file from the host before closing it and restores the version, so later tests see
  // the workspace as it was.
  ~SceneFile() {
    vantor::SetGlobalFile(nullptr);
    vantor::lookupWorkspace().fileVersion = previousVersion;
    std::fclose(file);
  }
  SceneFile(const SceneFile&) = delete;
  SceneFile& operator=(const SceneFile&) = delete;

  void rewind() { std::rewind(file); }
  // Writes the raw bytes of `value` with width `sizeof(T)`, so the argument's type sets the record
  // layout: `put(0.0f)` writes 4 bytes and `put(77.0)` writes 8. That is why widths are spelled
  // out as `put<std::int32_t>` or `put<unsigned char>`.
  template <typename T>
  void put(T value) {
    std::fwrite(&value, sizeof(T), 1, file);
  }

  std::FILE* file;
  std::int32_t previousVersion;
};

class BodyRecord : public ::testing::Test {
 protected:
  // Each test gets a still 4 × 4 m surface with side 1.
  void SetUp() override { bodytest::makeFlatWater(water, 4.0, 1.0); }
  vantor::WaveSurface water;
};

}  // namespace

TEST_F(BodyRecord, ConstructionAndInitDefaults) {
  SwBody b;
  EXPECT_EQ(b.getFlags().value(), 3);
  EXPECT_EQ(b.getArrVertex(), vantor::kInvalidArrayHandle);
  EXPECT_EQ(b.gpContext, nullptr);
  b.surface = &water;
  // `init()` reads the surface, so `surface` must be set first.
  b.init();
  EXPECT_FLOAT_EQ(b.waveStep, 0.1f);
  EXPECT_FLOAT_EQ(b.wetDecay, 0.1f);
  EXPECT_FLOAT_EQ(b.auxValue, 1.0f);
  EXPECT_FLOAT_EQ(b.cellRatio, 1.0f);  // the mesh's side, not divided
  EXPECT_EQ(b.dragCoefficient, 500.0);
  EXPECT_EQ(b.active, 1);
  EXPECT_EQ(b.maxClipVertices, 1000);
  EXPECT_EQ(b.maxClipFaces, 1000);
  EXPECT_EQ(b.maxPertPoints, 5000);
  EXPECT_GT(b.mass, 0.0);  // never 0: the acceleration limit would zero every force
  EXPECT_EQ(b.maxForce, 0.0);

  // No vertices: a unit local box, the world box left inverted.
  b.CalculateBBox();
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(b.bboxMin.localPosition[k], -0.5f);
    EXPECT_EQ(b.bboxMax.localPosition[k], 0.5f);
    EXPECT_EQ(b.bboxMin.position[k], 1e9f);
    EXPECT_EQ(b.bboxMax.position[k], -1e9f);
  }
  // Checks the corner numbering: corner 4 has x = +0.5, and corner 3 has x = −0.5 and z = +0.5.
  EXPECT_EQ(b.bboxCorners[4].localPosition[0], 0.5f);
  EXPECT_EQ(b.bboxCorners[3].localPosition[2], 0.5f);
  EXPECT_EQ(b.bboxCorners[3].localPosition[0], -0.5f);
}

TEST_F(BodyRecord, SettersAndKeyedValues) {
  HostBody h(&water, makeBox({0, 0, 0}, {1, 1, 1}));
  SwBody& b = *h.body;
  ASSERT_TRUE(b.swInit());

  const Vector3<float> up{0, 1, 0};
  // The stored normal is the given one negated, so up (0, 1, 0) becomes −1 in y.
  ASSERT_TRUE(b.SetFaceNormal(2, &up));
  EXPECT_EQ(h.faces()[2].normal[1], -1.0f);

  const int points = b.numPertPoints;
  const float step = 0.2f;
  // Key 201 sets the wave step. `cellRatio` is the mesh side over the step: 1.0 / 0.2 = 5.
  b.SetValue(201, &step);
  EXPECT_FLOAT_EQ(b.cellRatio, 5.0f);
  EXPECT_NE(b.numPertPoints, points);  // resampled

  struct Refused {
    const char* why;
    unsigned int key;
    const void* value;
  };
  const float negative = -1.0f;
  const double zeroMass = 0.0;
  // Each refused call must leave the step, gain, mass and sample count exactly as the snapshot
  // taken before it had them.
  const Refused refused[] = {
      {"unknown key", 999, &step},
      {"null value", 202, nullptr},
      {"waveStep not a positive length", 201, &negative},
      {"mass of 0 kg", 206, &zeroMass},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.why);
    SwBody before(b);
    b.SetValue(r.key, r.value);
    EXPECT_EQ(b.waveStep, before.waveStep);
    EXPECT_EQ(b.verticalGain, before.verticalGain);
    EXPECT_EQ(b.mass, before.mass);
    EXPECT_EQ(b.numPertPoints, before.numPertPoints);
  }
  const int inactive = 0;
  // Key 205 sets `active`.
  b.SetValue(205, &inactive);
  EXPECT_EQ(b.active, 0);

  const std::string longName(300, 'x');
  // A 300-character name is cut to 255 characters and `rename` returns 1. A null name returns 0
  // and keeps the old name.
  EXPECT_EQ(b.rename(longName.c_str()), 1);
  EXPECT_EQ(std::strlen(b.name), 255u);
  EXPECT_EQ(b.rename(nullptr), 0);
  EXPECT_EQ(std::strlen(b.name), 255u);

  b.setWakeId("NoSuchWave");
  EXPECT_EQ(b.refWake(), nullptr);
}

TEST_F(BodyRecord, HostBuffersAreCheckedBeforeUse) {
  HostBody h(&water, makeBox({0, -2, 0}, {1, 1, 1}));
  SwBody& b = *h.body;
  ASSERT_TRUE(b.swInit());
  auto& server = VT_ArrayServer::instance();
  // Records of 4 bytes match neither the vertex size nor the face size. The single stray face
  // names corner 1000, while the unit box has 12 triangles × 3 = 36 vertices.
  const vantor::ArrayHandle wrongSize = server.create(4, 10);
  const vantor::ArrayHandle strayFaces = server.create(sizeof(vantor::drovic::Face), 1);
  server.data<vantor::drovic::Face>(strayFaces)[0].index[1] = 1000;  // outside the 36 vertices

  struct Case {
    const char* why;
    bool vertices;
    vantor::ArrayHandle handle;
  };
  const Case cases[] = {
      {"a handle that names nothing", true, 0x7FFFFFF0u},
      {"records of the wrong size", true, wrongSize},
      {"faces of the wrong size", false, wrongSize},
      {"a corner outside the vertex buffer", false, strayFaces},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A refused setter must leave both handles as `HostBody` set them.
    EXPECT_FALSE(c.vertices ? b.setArrVertex(c.handle) : b.setArrFace(c.handle));
    EXPECT_EQ(b.getArrVertex(), h.vertexHandle);
    EXPECT_EQ(b.getArrFace(), h.faceHandle);
  }
  // The refused setters left the count unchanged at 1.
  EXPECT_EQ(server.refCount(h.vertexHandle), 1);

  // 36 is one past the last vertex index, 35.
  const int corners[3] = {0, 1, 36};
  EXPECT_FALSE(b.SetFace(0, corners));
  const Vector3<float> p{0, 0, 0};
  EXPECT_FALSE(b.SetVertex(36, &p));
  EXPECT_FALSE(b.SetVertex(-1, &p));

  // A host that writes a stray index into its own buffer: the passes refuse
  // the buffer and the body keeps what it had.
  h.forcePass();
  // The box sits 2 m down, fully submerged, so the force is upward.
  ASSERT_GT(b.force[1], 0.0);
  const std::int32_t corner = h.faces()[3].index[2];
  // The stray values are below zero, exactly the vertex count, and far beyond it.
  for (std::int32_t stray : {-5, 36, 99999}) {
    SCOPED_TRACE(stray);
    h.faces()[3].index[2] = stray;
    // 7.0 is a sentinel: if it survives, `CalculateFloatingForce` wrote nothing.
    b.force[1] = 7.0;
    b.refFlags().set(SwBody::FLAG_SUNKEN_PENDING);
    b.CalculateSunkenFaces(SF_CUT);
    EXPECT_TRUE(b.getFlags().test(SwBody::FLAG_SUNKEN_PENDING));  // the pass did not run
    b.CalculateFloatingForce();
    EXPECT_EQ(b.force[1], 7.0);
    EXPECT_FALSE(b.swInit());
  }
  // With the corner restored, `swInit` accepts the buffer again.
  h.faces()[3].index[2] = corner;
  EXPECT_TRUE(b.swInit());

  // Only the extra arrays are freed here; `HostBody` frees its own.
  server.destroy(wrongSize);
  server.destroy(strayFaces);
}

TEST_F(BodyRecord, CopiesOwnTheirBuffersAndShareTheHandles) {
  HostBody h(&water, makeBox({0, 0.2f, 0}, {1, 1, 1}));
  SwBody& b = *h.body;
  ASSERT_TRUE(b.swInit());
  h.forcePass();
  // `b` gets a context so the checks below can show that copies do not take it.
  b.SetGPContext(new CSwBodyGPContext);
  b.floatLine2.append(Segmento{});
  auto& server = VT_ArrayServer::instance();
  {
    // The copy lives in this inner scope, so its destructor brings the vertex handle's count back
    // from 2 to 1.
    SwBody copy(b);
    EXPECT_EQ(server.refCount(h.vertexHandle), 2);
    EXPECT_NE(copy.clipVertices, b.clipVertices);
    EXPECT_NE(copy.pertPoints, b.pertPoints);
    EXPECT_EQ(copy.gpContext, nullptr);
    EXPECT_EQ(copy.numClipFaces, b.numClipFaces);
    ASSERT_GT(copy.numClipFaces, 0);
    // The copy's clip faces must point into its own `clipVertices`, not into `b`'s.
    EXPECT_GE(copy.clipFaces[0].vrtx[0], copy.clipVertices);
    EXPECT_LT(copy.clipFaces[0].vrtx[0], copy.clipVertices + copy.numClipVertices);
    EXPECT_EQ(copy.floatLine.size(), b.floatLine.size());
    EXPECT_EQ(copy.floatLine2.size(), 1u);
    EXPECT_EQ(std::memcmp(copy.pertPoints, b.pertPoints, sizeof(PerturbationPoint) * b.numPertPoints), 0);
  }
  EXPECT_EQ(server.refCount(h.vertexHandle), 1);

  // Assignment keeps the target's place in its list and its own context.
  SwBody other;
  SwBody follower;
  other.next = &follower;
  // After assignment, both `other` and `b` hold the face handle, hence a count of 2.
  other = b;
  EXPECT_EQ(other.next, &follower);
  EXPECT_EQ(other.gpContext, nullptr);
  EXPECT_EQ(server.refCount(h.faceHandle), 2);
  EXPECT_EQ(other.mass, b.mass);
}

TEST_F(BodyRecord, SaveAndLoadRoundTrip) {
  HostBody h(&water, makeBox({0, 0, 0}, {1, 1, 1}));
  SwBody& b = *h.body;
  b.rename("hull");
  b.wetDecay = 0.3f;
  b.kDistance = 2.5f;
  b.staticMode = 2;
  b.staticDistance = 0.7f;
  const double mass = 321.0;
  b.SetValue(206, &mass);
  b.dragCoefficient = 42.0;
  b.constantLift = 1;
  b.initialForce[1] = 9.0;
  b.initialTorque[2] = -3.0;
  b.auxValue2 = 0.25f;
  b.setWakeId("Wake07");

  SceneFile scene(2015);
  ASSERT_TRUE(b.Save());
  scene.rewind();
  // Reads the record `Save` just wrote: a 256-byte name field, then three 32-bit words.
  char name[256];
  std::int32_t header[3];
  ASSERT_EQ(std::fread(name, 1, 256, scene.file), 256u);
  ASSERT_EQ(std::fread(header, 4, 3, scene.file), 3u);
  EXPECT_STREQ(name, "hull");
  EXPECT_EQ(header[1], 12);

  SwBody loaded;
  loaded.surface = &water;
  loaded.init();
  loaded.rename("hull");
  // `Load` reads from the current file position, which is just past the name and the three words
  // read above.
  ASSERT_TRUE(loaded.Load());
  EXPECT_EQ(loaded.wetDecay, 0.3f);
  EXPECT_EQ(loaded.kDistance, 2.5f);
  EXPECT_EQ(loaded.staticMode, 2);
  EXPECT_EQ(loaded.staticDistance, 0.7f);
  EXPECT_EQ(loaded.mass, 321.0);
  EXPECT_EQ(loaded.dragCoefficient, 42.0);
  EXPECT_EQ(loaded.constantLift, 1);
  EXPECT_EQ(loaded.initialForce[1], 9.0);
  EXPECT_EQ(loaded.initialTorque[2], -3.0);
  EXPECT_EQ(loaded.auxValue2, 0.25f);
  EXPECT_EQ(loaded.getWakeId(), vantor::VT_String("Wake07"));
}

TEST_F(BodyRecord, LoadFollowsTheFileVersion) {
  // Items 5–9, the static mode (a bool before 2004), the static distance,
  // then what each version added.
  struct Case {
    const char* why;
    std::int32_t version;
    double mass;               // expected (init gives 1.0)
    double drag;               // expected (init gives 500)
    float aux2;                // expected (init gives 0)
  };
  const Case cases[] = {
      {"version 50: no mass yet", 50, 1.0, 500.0, 0.0f},
      {"version 51: mass", 51, 77.0, 500.0, 0.0f},
      {"version 2003: no auxValue2", 2003, 77.0, 12.0, 0.0f},
      {"version 2007: auxValue2", 2007, 77.0, 12.0, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SceneFile scene(c.version);
    // A record in the layout of `c.version`, field by field. For version 2003 it is 5×4 bytes, 1
    // byte for the static mode, 4, 8, 4, 8+4, 6×8 and 4: 101 bytes in all.
    for (float f : {0.2f, 0.1f, 1.0f, 1.0f, 0.0f}) scene.put(f);
    // The static mode is one byte before version 2004 and four bytes from 2004 on.
    if (c.version < 2004) scene.put<unsigned char>(1); else scene.put<std::int32_t>(1);
    scene.put(0.0f);
    // Mass appears from version 51. Version 55 adds a float, 56 adds drag and a 32-bit word, 2000
    // adds six doubles, 2003 a word, and 2007 `auxValue2`.
    if (c.version >= 51) scene.put(77.0);
    if (c.version >= 55) scene.put(1.0f);
    if (c.version >= 56) {
      scene.put(12.0);
      scene.put<std::int32_t>(0);
    }
    if (c.version >= 2000)
      for (int i = 0; i < 6; ++i) scene.put(0.0);
    if (c.version >= 2003) scene.put<std::int32_t>(1);
    if (c.version >= 2007) scene.put(0.5f);
    scene.rewind();
    SwBody b;
    b.surface = &water;
    b.init();
    // These records carry no wake id, so `Load` falls back to the name set here.
    b.rename("buoy");
    ASSERT_TRUE(b.Load());
    EXPECT_EQ(b.staticMode, 1);
    EXPECT_EQ(b.wetDecay, 0.2f);
    EXPECT_EQ(b.mass, c.mass);
    EXPECT_EQ(b.dragCoefficient, c.drag);
    EXPECT_EQ(b.auxValue2, c.aux2);
    EXPECT_EQ(b.getWakeId(), vantor::VT_String("buoy"));  // before 2015: the body's name
  }
}

TEST_F(BodyRecord, DamagedRecordsLeaveTheBodyAsItWas) {
  struct Case {
    const char* why;
    // A length of 0xFFFFFFFF is written as 0, giving a zero-length wake id.
    std::uint32_t wakeLength;  // 0: cut the record short before it
    const char* wake;
  };
  const Case cases[] = {
      {"short record", 0, nullptr},
      {"wake id longer than a name field", 300, nullptr},
      {"wake id of no bytes", 0xFFFFFFFFu, nullptr},
      {"wake id without its terminator", 4, "Wake"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Version 2015 records end with a wake id length followed by its bytes.
    SceneFile scene(2015);
    for (float f : {0.9f, 0.1f, 1.0f, 1.0f, 0.0f}) scene.put(f);
    scene.put<std::int32_t>(1);
    if (c.wakeLength != 0) {
      scene.put(0.0f);
      scene.put(5.0);
      scene.put(1.0f);
      scene.put(12.0);
      scene.put<std::int32_t>(0);
      for (int i = 0; i < 6; ++i) scene.put(0.0);
      scene.put<std::int32_t>(1);
      scene.put(0.5f);
      scene.put(c.wakeLength == 0xFFFFFFFFu ? 0u : c.wakeLength);
      // Only for the "Wake" case: four bytes are written with no terminator after them.
      if (c.wake) std::fwrite(c.wake, 1, std::strlen(c.wake), scene.file);
    }
    scene.rewind();
    SwBody b;
    b.surface = &water;
    b.init();
    // The sentinels are the wake id "Kept" and `init()`'s `wetDecay` of 0.1, while the file's
    // first float is 0.9. A failed `Load` must change neither.
    b.setWakeId("Kept");
    EXPECT_FALSE(b.Load());
    EXPECT_EQ(b.wetDecay, 0.1f);
    EXPECT_EQ(b.getWakeId(), vantor::VT_String("Kept"));
  }
}
