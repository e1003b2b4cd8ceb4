#include "swcore/waves/SwcWave.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/common/Matrix4.h"
#include "swcore/host/CCallbackCenterBase.h"
#include "swcore/host/FileNameStitcher.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/WaveKindStream.h"

namespace vantor {
namespace {

// File versions that changed the sequence record.
constexpr std::int32_t kVersionStringPath = 2009;  // before: the path in a fixed 256-byte buffer
constexpr std::int32_t kVersionFrameNames = 2025;  // from here: the analysed names, no frame count

constexpr std::uint32_t kFixedPathBytes = 256;
// Longest string a record may carry; a stored count beyond it is damage.
constexpr std::int32_t kMaxStringBytes = 65536;

// A string as an int32 byte count (NUL included) and the bytes.
template <typename Io>
bool streamString(Io& io, VT_String& text) {
  if (!io.reading()) {
    const auto size = static_cast<std::int32_t>(text.size());
    io.stream().writeValue(size);
    io.stream().write(text.c_str(), text.size());
    return true;
  }
  std::int32_t size = 0;
  if (!io(size)) return false;
  if (size < 1 || size > kMaxStringBytes) return io.refuse();
  std::vector<char> bytes(static_cast<std::size_t>(size));
  if (!io.stream().read(bytes.data(), static_cast<unsigned int>(size))) return false;
  // The text ends at its first NUL (the last byte is one in a sound record).
  text = VT_String(std::string(bytes.data(), ::strnlen(bytes.data(), bytes.size())));
  return true;
}

}  // namespace

const VT_MetaClass& SwcWave::staticMetaClass() {
  static const VT_MetaClass meta{0x5357'5741'5645'1005ull, "SwcWave", 1, &Wave::staticMetaClass(),
                                 []() -> VT_Class* { return new SwcWave(); }};
  return meta;
}

SwcWave::SwcWave() : Wave(W_WAVE) {
  setMetaClass(staticMetaClass());
  type = TYPE_SWC;
  typeFlag.set(___WaveTypeFlags::SWC);
}

const VT_String& SwcWave::getTypeName() const {
  static const VT_String name("SWCSequence");
  return name;
}

void SwcWave::reset(bool keepInitial, double t) {
  Wave::reset(keepInitial, t);
  {
    std::lock_guard<std::mutex> lock(loadMutex);
    loadedFrame = -1;
  }
  LoadSWC();
}

void SwcWave::Integra(double, int, int) { LoadSWC(); }

int SwcWave::playIndex(std::int32_t mode, bool backwards, std::int64_t d, std::int32_t frames) {
  if (d < 0 || frames < 1) return -1;
  const std::int64_t m = frames - 1;
  switch (mode) {
    case kPlayOnce:
      if (backwards) d = m - d;
      return d < 0 || d > m ? -1 : static_cast<int>(d);
    case kPlayLoop: {
      const std::int64_t r = d % frames;
      return static_cast<int>(backwards ? m - r : r);
    }
    case kPlayPingPong: {
      const std::int64_t q = d / frames, r = d % frames;
      const bool even = q % 2 == 0;
      return static_cast<int>(even != backwards ? r : m - r);
    }
    default:
      return -1;
  }
}

void SwcWave::LoadSWC() {
  if (surface == nullptr) return;
  const int index = playIndex(playMode, reverse, std::int64_t{surface->frame} - startFrame, numFrames);
  if (index < 0) return;
  const std::int64_t n = std::int64_t{firstFrame} + index;
  if (n > INT_MAX) return;
  LoadSWC_Frame(static_cast<int>(n));
}

void SwcWave::LoadSWC_Frame(int n) {
  if (n < 0 || numFrames <= 0) return;
  std::lock_guard<std::mutex> lock(loadMutex);
  if (n == loadedFrame) return;
  char name[FileNameStitcher::kMaxNameBytes];
  // Concatenated, never formatted: the prefix and extension are the user's text.
  if (!FileNameStitcher::instance().composeFrameName(name, sizeof name, prefix.c_str(), n, extension.c_str(),
                                                     extensionOrder, padding))
    return;
  if (loadSWC_FromFile(name)) loadedFrame = n;
}

bool SwcWave::loadSWC_FromFile(const char* name) {
  if (surface == nullptr || name == nullptr) return false;
  const SWMalla& mesh = surface->mesh;
  const std::uint32_t count = curDeform.size();
  if (mesh.numVrtx < 0 || static_cast<std::uint32_t>(mesh.numVrtx) != count || mesh.vertices.size() != count)
    return false;

  // A name that leaves the host's confinement folder is as a missing file.
  std::string resolved;
  if (!FileNameStitcher::instance().resolve(name, resolved)) return false;
  switch (file.read(resolved.c_str(), count, mesh.numVrtxX, mesh.numVrtxZ)) {
    case SwcFile::ReadResult::kRead:
      break;
    case SwcFile::ReadResult::kGridMismatch:
      lookupErrorService().notifyError(kErrorGridMismatch, getCharNameId());
      return false;
    default:
      return false;
  }

  // The recorded placement M (rotations by the workspace's axis, then the
  // recorded position); a cached position p is p·M⁻¹ in the recording
  // surface's local frame, and the displacement is that minus our rest position.
  const SwcFile::Header& header = file.header();
  const Matrix4<double> toLocal =
      SWMalla::placementMatrix(header.position, header.angles, lookupWorkspace().axis).inverse();
  sw::VertexDeformation* records = curDeform.data();
  const sw::VertexSw* vertices = mesh.vertices.data();
  for (std::uint32_t k = 0; k < count; ++k) {
    const Vector3<double> local = toLocal.transformPoint(file.position(k));
    const Vector3<double>& rest = vertices[k].initPos;
    records[k].displacement = {local.x - rest.x, local.y - rest.y, local.z - rest.z};
  }
  return true;
}

bool SwcWave::analysePath(StreamFields& f, VT_String& formatOut) {
  VT_String newPrefix, newExtension;
  std::int32_t first = 0, last = 0, newPadding = 0, order = 0;
  const FileNameStitcher& stitcher = FileNameStitcher::instance();
  if (!stitcher.frameExtensionFromPath(f.path.c_str(), newPrefix, newExtension, first, last, newPadding, order))
    return false;
  char formatText[32];
  if (!stitcher.setFormatStr(formatText, sizeof formatText, order, newPadding)) return false;
  f.prefix = newPrefix;
  f.extension = newExtension;
  f.firstFrame = first;
  f.lastFrame = last;
  f.padding = newPadding;
  f.extensionOrder = order;
  const std::int64_t frames = std::int64_t{last} - first + 1;
  f.numFrames = static_cast<std::int32_t>(frames < 0 ? 0 : frames > INT_MAX ? INT_MAX : frames);
  formatOut = VT_String(formatText);
  return true;
}

bool SwcWave::setPath(const VT_String& newPath) {
  StreamFields f = currentFields();
  f.path = newPath;
  VT_String newFormat;
  if (!analysePath(f, newFormat)) return false;
  std::lock_guard<std::mutex> lock(loadMutex);
  path = f.path;
  prefix = f.prefix;
  extension = f.extension;
  firstFrame = f.firstFrame;
  lastFrame = f.lastFrame;
  padding = f.padding;
  extensionOrder = f.extensionOrder;
  numFrames = f.numFrames;
  format = newFormat;
  loadedFrame = -1;
  return true;
}

// --- Stream ----------------------------------------------------------------------------
//
// After the envelope, by file version: before 2009 the path in a fixed
// 256-byte buffer, then hostWord1, playMode, reverse (byte), startFrame,
// hostWord2, numFrames; 2009 … 2024 the same with the path as a string;
// from 2025 on path, hostWord1, playMode, reverse, startFrame, hostWord2,
// extensionOrder (read and discarded), firstFrame, lastFrame, padding,
// prefix, extension. The kind has no animatable parameters.

SwcWave::StreamFields SwcWave::currentFields() const {
  return {path,      hostWord1,  playMode,       reverse,    startFrame, hostWord2, numFrames,
          extensionOrder, firstFrame, lastFrame, padding, prefix, extension};
}

template <typename Io>
bool SwcWave::streamFields(Io& io, StreamFields& f) const {
  if (io.version() < kVersionStringPath) {
    char fixed[kFixedPathBytes] = {};
    if (!io.stream().read(fixed, kFixedPathBytes)) return false;
    f.path = VT_String(std::string(fixed, ::strnlen(fixed, kFixedPathBytes)));
  } else if (!streamString(io, f.path)) {
    return false;
  }
  if (!io(f.hostWord1, f.playMode, f.reverse, f.startFrame, f.hostWord2)) return false;
  if (io.version() < kVersionFrameNames) return io(f.numFrames);
  std::int32_t storedOrder = f.extensionOrder;
  if (!io(storedOrder, f.firstFrame, f.lastFrame, f.padding)) return false;
  return streamString(io, f.prefix) && streamString(io, f.extension);
}

void SwcWave::commitFields(StreamFields&& f) {
  VT_String newFormat = format;
  analysePath(f, newFormat);
  std::lock_guard<std::mutex> lock(loadMutex);
  path = std::move(f.path);
  hostWord1 = f.hostWord1;
  playMode = f.playMode;
  reverse = f.reverse;
  startFrame = f.startFrame;
  hostWord2 = f.hostWord2;
  numFrames = f.numFrames;
  extensionOrder = f.extensionOrder;
  firstFrame = f.firstFrame;
  lastFrame = f.lastFrame;
  padding = f.padding;
  prefix = std::move(f.prefix);
  extension = std::move(f.extension);
  format = std::move(newFormat);
  loadedFrame = -1;
}

template <typename Stream>
bool SwcWave::writeToT(Stream& stream) const {
  return writeKind(*this, stream);
}

template <typename Stream>
bool SwcWave::readFromT(Stream& stream) {
  return readKind(*this, stream);
}

bool SwcWave::readFrom(FileStreamRaw& stream) { return readFromT(stream); }
bool SwcWave::writeTo(FileStreamRaw& stream) const { return writeToT(stream); }

template bool SwcWave::writeToT<FileStreamRaw>(FileStreamRaw&) const;
template bool SwcWave::writeToT<FileStreamEndian>(FileStreamEndian&) const;
template bool SwcWave::readFromT<FileStreamRaw>(FileStreamRaw&);
template bool SwcWave::readFromT<FileStreamEndian>(FileStreamEndian&);

}  // namespace vantor
