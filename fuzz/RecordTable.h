#pragma once

// The small records a record input can name, shared by the record target and
// the seed writer. Each subject is an object holding one record, as a reader
// finds it: away from its defaults, so that a change shows in its bytes.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/AniVarPool.h"
#include "swcore/host/FileIO.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/UserProperties.h"
#include "swcore/host/VT_ArrayServer.h"
#include "swcore/bodies/SwBody.h"
#include "swcore/host/DrovicRecords.h"
#include "swcore/mesh/SWMalla.h"
#include "swcore/mesh/TextureGizmo.h"
#include "swcore/mesh/VertexDeformation.h"
#include "swcore/waves/Espectro.h"
#include "swcore/waves/PptysSet.h"

namespace swfuzz {

/// One vertex deformation record; reads take the input's file version.
struct DeformationSubject {
  vantor::sw::VertexDeformation record;
  DeformationSubject() {
    record.displacement = {0.25, -1.5, 3.0};
    record.velocity = {0.0, 0.5, 0.0};
    record.scratch = 7.0;
  }
  template <typename Stream>
  bool read(Stream& s, std::int32_t version) {
    return record.readFrom(s, version);
  }
  template <typename Stream>
  void write(Stream& s) const {
    record.writeTo(s);
  }
  double scratch() const { return record.scratch; }
};

/// The animation record of one bound float field.
struct AnimationSubject {
  static constexpr int kParamId = 40228;
  float field = 2.5f;
  vantor::ANIFloatBase* var = nullptr;
  AnimationSubject() {
    var = vantor::lookupAniVarPool().registerVariable(nullptr, nullptr, kParamId, &field, 0);
    var->addKey(0.0, 1.0);
    var->addKey(2.0, 3.0);
  }
  ~AnimationSubject() { vantor::lookupAniVarPool().unregisterVariable(var); }
  AnimationSubject(const AnimationSubject&) = delete;
  AnimationSubject& operator=(const AnimationSubject&) = delete;
  template <typename Stream>
  bool read(Stream& s, std::int32_t) {
    return vantor::lookupAniVarPool().afterRead(var, s);
  }
  template <typename Stream>
  void write(Stream& s) const {
    vantor::lookupAniVarPool().afterWrite(var, s);
  }
  double scratch() const { return field; }
};

/// A wave's user property block.
struct PropertiesSubject {
  vantor::PptysSet set;
  PropertiesSubject() {
    set.addProperty(vantor::VT_DoubleProperty("height", 1.25));
    set.addProperty(vantor::VT_StringProperty("note", vantor::VT_String("calm sea")));
    set.addProperty(vantor::VT_IntProperty("count", 3));
    set.addProperty(vantor::VT_BoolProperty("on", true));
  }
  template <typename Stream>
  bool read(Stream& s, std::int32_t) {
    return set.readFrom(s);
  }
  template <typename Stream>
  void write(Stream& s) const {
    set.writeTo(s);
  }
  double scratch() const { return 0.0; }
};

/// A spectrum of a few trains.
struct SpectrumSubject {
  Espectro spectrum{6, 0.05f, 0.8f};
  template <typename Stream>
  bool read(Stream& s, std::int32_t) {
    Espectro::Record record;
    if (Espectro::readRecordT(s, record) != Espectro::RecordStatus::Read) return false;
    spectrum.adopt(std::move(record));
    return true;
  }
  template <typename Stream>
  void write(Stream& s) const {
    spectrum.writeRecordT(s);
  }
  double scratch() const { return spectrum.getAngle(); }
};

/// Makes `f` the host's current scene file for the guard's lifetime: the
/// records that move through that file read and write the stream's file.
struct GlobalFile {
  std::FILE* previous = vantor::GetGlobalFile();
  explicit GlobalFile(std::FILE* f) { vantor::SetGlobalFile(f); }
  ~GlobalFile() { vantor::SetGlobalFile(previous); }
  GlobalFile(const GlobalFile&) = delete;
  GlobalFile& operator=(const GlobalFile&) = delete;
};

/// The texture gizmo of the mesh, which moves through the host's current
/// scene file.
struct GizmoSubject {
  TextureGizmo gizmo;
  GizmoSubject() {
    gizmo.sizeU = 4.0f;
    gizmo.sizeV = 2.5f;
    gizmo.centre = {1.0, 0.0, -0.5};
    gizmo.Move(gizmo.centre);
  }
  template <typename Stream>
  bool read(Stream& s, std::int32_t) {
    GlobalFile scope(s.getFile());
    return gizmo.Load();
  }
  template <typename Stream>
  void write(Stream& s) const {
    GlobalFile scope(s.getFile());
    gizmo.Save();
  }
  double scratch() const { return gizmo.spare; }
};

/// A floating body's record in the host's scene file: the name, counts and
/// id the host reads itself, then what `SwBody::Load` reads, in the layout
/// of the input's file version.
struct BodySubject {
  static constexpr std::size_t kHostHeaderBytes = 256 + 3 * 4;
  SwBody body;
  BodySubject() {
    body.init();
    body.rename("hull");
    body.wetDecay = 0.3f;
    body.kDistance = 2.5f;
    body.staticMode = 2;
    const double mass = 321.0;
    body.SetValue(206, &mass);
    body.initialForce[1] = 9.0;
    body.auxValue2 = 0.25f;
    body.setWakeId("Wake07");
  }
  template <typename Stream>
  bool read(Stream& s, std::int32_t version) {
    unsigned char header[kHostHeaderBytes];
    if (!s.read(header, sizeof header)) return false;
    GlobalFile scope(s.getFile());
    FileVersion v(version);
    return body.Load();
  }
  template <typename Stream>
  void write(Stream& s) const {
    GlobalFile scope(s.getFile());
    body.Save();
  }
  double scratch() const { return body.cellRatio; }
};

/// The surface mesh's record, read into a custom mesh of two triangles (or
/// written from a grid, for the seeds). Besides its bytes, an accepted or
/// refused record must leave the counts describing the arrays that exist.
struct MeshSubject {
  SWMalla mesh;
  explicit MeshSubject(bool grid = false) {
    mesh.Init(nullptr);
    if (grid) {
      mesh.resetToHexaMesh(0.5, 0.3, 0.1);
      return;
    }
    auto& server = vantor::VT_ArrayServer::instance();
    const vantor::ArrayHandle vertices = server.create(sizeof(vantor::drovic::Vertex), 4);
    const vantor::ArrayHandle faces = server.create(sizeof(vantor::drovic::Face), 2);
    auto* v = server.data<vantor::drovic::Vertex>(vertices);
    for (int i = 0; i < 4; ++i) {
      v[i].position[0] = static_cast<float>(i & 1);
      v[i].position[2] = static_cast<float>(i >> 1);
    }
    auto* f = server.data<vantor::drovic::Face>(faces);
    const std::int32_t corners[2][3] = {{0, 1, 2}, {1, 3, 2}};
    for (int k = 0; k < 2; ++k)
      for (int c = 0; c < 3; ++c) f[k].index[c] = corners[k][c];
    mesh.refMeshType() = SWMalla::MESH_CUSTOM;
    mesh.resetCustomMesh(vertices, faces);
    mesh.resetMeshCustomConnectivity();
    server.destroy(vertices);
    server.destroy(faces);
  }
  template <typename Stream>
  bool read(Stream& s, std::int32_t version) {
    bool accepted;
    {
      GlobalFile scope(s.getFile());
      FileVersion v(version);
      accepted = mesh.Load();
    }
    SWFUZZ_CHECK(mesh.numVrtx >= 0 && static_cast<std::uint32_t>(mesh.numVrtx) == mesh.vertices.size(),
                 "the mesh's vertex count claims another array");
    SWFUZZ_CHECK(mesh.numFaces >= 0 && static_cast<std::uint32_t>(mesh.numFaces) == mesh.faces.size(),
                 "the mesh's face count claims another array");
    return accepted;
  }
  // In a scene file the host's vertex records follow the mesh's, and a custom
  // record's vertices beyond three per face are accepted only as far as the
  // file goes on: each such vertex stands here as one byte after the record.
  template <typename Stream>
  void write(Stream& s) const {
    GlobalFile scope(s.getFile());
    mesh.Save();
    if (mesh.getMeshType() != SWMalla::MESH_CUSTOM) return;
    const long unnamed = static_cast<long>(mesh.numVrtx) - 3L * mesh.numFaces;
    for (long k = 0; k < unnamed; ++k) std::fputc(0, s.getFile());
  }
  double scratch() const { return static_cast<double>(mesh.vertices.size()) + 0.5 * mesh.faces.size(); }
};

inline constexpr const char* kRecordNames[] = {"deformation", "animation", "properties", "spectrum",
                                               "gizmo",       "body",      "mesh"};
inline constexpr std::size_t kRecordCount = sizeof(kRecordNames) / sizeof(kRecordNames[0]);

struct RecordInput {
  std::size_t record;
  std::int32_t version;
  bool endian;
};
inline constexpr std::size_t kRecordLeadBytes = 2;

/// Byte 0: bit 0 the stream class (endian when set), the rest the record
/// (modulo kRecordCount); byte 1: the file version (kVersions, modulo their count).
inline RecordInput decodeRecordInput(const std::uint8_t* lead) {
  return {static_cast<std::size_t>(lead[0] >> 1) % kRecordCount, kVersions[lead[1] % kVersionCount],
          (lead[0] & 1) != 0};
}

inline Bytes encodeRecordInput(std::size_t record, std::size_t versionIndex, bool endian) {
  return {static_cast<std::uint8_t>((record << 1) | (endian ? 1 : 0)), static_cast<std::uint8_t>(versionIndex)};
}

template <typename Stream, typename Subject>
Bytes subjectBytes(const Subject& subject) {
  return written<Stream>([&](Stream& s) { subject.write(s); });
}

template <typename Stream, typename Subject>
void checkSubject(const RecordInput& input, const std::uint8_t* data, std::size_t size) {
  Subject subject;
  const Bytes before = subjectBytes<Stream>(subject);
  const double scratchBefore = subject.scratch();
  bool accepted;
  {
    InputFile in(data, size);
    Stream stream(in.get());
    accepted = subject.read(stream, input.version);
  }
  const Bytes after = subjectBytes<Stream>(subject);
  if (!accepted) {
    SWFUZZ_CHECK(after == before, "a refused read changed the record");
    SWFUZZ_CHECK(subject.scratch() == scratchBefore, "a refused read changed what is not stored");
    return;
  }
  Subject again;
  bool reread;
  {
    InputFile in(after.data(), after.size());
    Stream stream(in.get());
    reread = again.read(stream, kNewestVersion);
  }
  SWFUZZ_CHECK(reread, "the record an object wrote after a read is refused");
  SWFUZZ_CHECK(subjectBytes<Stream>(again) == after, "write, read, write gives other bytes");
}

template <typename Stream>
void checkRecord(const RecordInput& input, const std::uint8_t* data, std::size_t size) {
  switch (input.record) {
    case 0: checkSubject<Stream, DeformationSubject>(input, data, size); break;
    case 1: checkSubject<Stream, AnimationSubject>(input, data, size); break;
    case 2: checkSubject<Stream, PropertiesSubject>(input, data, size); break;
    case 3: checkSubject<Stream, SpectrumSubject>(input, data, size); break;
    case 4: checkSubject<Stream, GizmoSubject>(input, data, size); break;
    case 5: checkSubject<Stream, BodySubject>(input, data, size); break;
    case 6: checkSubject<Stream, MeshSubject>(input, data, size); break;
    default: break;
  }
}

}  // namespace swfuzz
