// What a body carries from one step to the next, beyond its persisted
// record: for checkpoints that continue a run exactly.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "swcore/bodies/SwBody.h"
#include "swcore/common/FileStreamRaw.h"

namespace {

// Counts a stream may claim: far above what the samplers make (about 10 000
// points per body, a few hundred waterline pieces).
constexpr std::int32_t kMaxStoredPoints = 1 << 22;
constexpr std::uint32_t kMaxStoredSegments = 1u << 22;
// Records are read in groups of this many, so that a stream cut short fails
// before a large claim is allocated.
constexpr std::uint32_t kReadGroup = 4096;

template <typename Record>
bool readRecords(vantor::FileStreamRaw& in, std::uint32_t count, std::vector<Record>& out) {
  out.clear();
  while (out.size() < count) {
    const std::uint32_t take = std::min<std::uint32_t>(kReadGroup, count - static_cast<std::uint32_t>(out.size()));
    const std::size_t at = out.size();
    out.resize(at + take);
    if (!in.read(out.data() + at, static_cast<unsigned int>(sizeof(Record) * take))) return false;
  }
  return true;
}

bool writeSegments(vantor::FileStreamRaw& out, const vantor::Array<Segmento>& line) {
  const std::uint32_t count = line.size();
  return out.writeValue(count) && (count == 0 || out.write(line.begin(), count * sizeof(Segmento)));
}

bool readSegments(vantor::FileStreamRaw& in, std::vector<Segmento>& line) {
  std::uint32_t count = 0;
  return in.readValue(count) && count <= kMaxStoredSegments && readRecords(in, count, line);
}

}  // namespace

bool SwBody::writeStepState(vantor::FileStreamRaw& out) const {
  bool ok = out.writeValue(from) && out.writeValue(flags.value());
  const float centre[3] = {cg.x, cg.y, cg.z};
  ok = ok && out.write(centre, sizeof(centre)) && out.write(vcg, sizeof(vcg)) && out.write(w, sizeof(w));
  ok = ok && out.write(force, sizeof(force)) && out.write(torque, sizeof(torque));
  ok = ok && out.writeValue(maxForce) && out.writeValue(totalArea);
  const std::int32_t points = numPertPoints > 0 ? numPertPoints : 0;
  ok = ok && out.writeValue(points) &&
       (points == 0 || out.write(pertPoints, static_cast<unsigned int>(sizeof(PerturbationPoint) * points)));
  return ok && writeSegments(out, floatLine) && writeSegments(out, floatLine2);
}

bool SwBody::readStepState(vantor::FileStreamRaw& in) {
  std::uint8_t fromValue = 0;
  unsigned short flagBits = 0;
  float centre[3];
  double velocity[3], angular[3], forceValue[3], torqueValue[3];
  double maxForceValue = 0.0, area = 0.0;
  std::int32_t points = 0;
  std::vector<PerturbationPoint> pointRecords;
  std::vector<Segmento> line, line2;
  const bool ok = in.readValue(fromValue) && in.readValue(flagBits) && in.read(centre, sizeof(centre)) &&
                  in.read(velocity, sizeof(velocity)) && in.read(angular, sizeof(angular)) &&
                  in.read(forceValue, sizeof(forceValue)) && in.read(torqueValue, sizeof(torqueValue)) &&
                  in.readValue(maxForceValue) && in.readValue(area) && in.readValue(points) && points >= 0 &&
                  points <= kMaxStoredPoints &&
                  readRecords(in, static_cast<std::uint32_t>(points), pointRecords) && readSegments(in, line) &&
                  readSegments(in, line2);
  if (!ok) return false;

  // Room for the points first: the only step that can fail from here on.
  if (points > maxPertPoints) reservePertPoints(points - numPertPoints);
  from = fromValue;
  flags.assign(flagBits);
  cg = vantor::Vector3<float>(centre[0], centre[1], centre[2]);
  for (int k = 0; k < 3; ++k) {
    vcg[k] = velocity[k];
    w[k] = angular[k];
    force[k] = forceValue[k];
    torque[k] = torqueValue[k];
  }
  maxForce = maxForceValue;
  totalArea = area;
  if (points > 0) std::memcpy(pertPoints, pointRecords.data(), sizeof(PerturbationPoint) * pointRecords.size());
  numPertPoints = points;
  auto assign = [](vantor::Array<Segmento>& to, const std::vector<Segmento>& source) {
    to.resize(static_cast<std::uint32_t>(source.size()));
    if (!source.empty()) std::memcpy(to.data(), source.data(), sizeof(Segmento) * source.size());
  };
  assign(floatLine, line);
  assign(floatLine2, line2);
  return true;
}
