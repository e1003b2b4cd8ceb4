// The wave registry of a surface: registration under sorted unique names,
// default names, numeric ids, per-type indexes, lookup and removal.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "swcore/host/DVTypeMngr.h"
#include "swcore/host/HostServices.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/Wave.h"

namespace vantor {
namespace {

// Byte order of the name ids: x ≤ y when x's name is not greater.
bool notGreater(const Wave* x, const Wave* y) { return VT_String::compareBytes(x->id(), y->id()) <= 0; }

bool sameName(const Wave* w, const char* name) { return std::strcmp(w->id(), name) == 0; }

// Insertion place of `x` in the sorted array: a linear scan for short
// arrays, a binary search from 64 waves on.
std::uint32_t sortedPlace(const ArrayOfPtr<Wave, VT_NO>& waves, const Wave* x) {
  const std::uint32_t n = waves.size();
  if (n == 0) return 0;
  if (n < 64) {
    for (std::uint32_t i = 0; i < n; ++i)
      if (notGreater(x, waves[i])) return i;
    return n;
  }
  if (notGreater(x, waves[0])) return 0;
  if (notGreater(waves[n - 1], x)) return n;
  std::uint32_t lo = 0;
  std::uint32_t hi = n;
  while (hi > lo + 1) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (notGreater(x, waves[mid])) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return hi;
}

void eraseFirst(ArrayOfPtr<Wave, VT_NO>& list, const Wave* w) {
  for (std::uint32_t i = 0; i < list.size(); ++i) {
    if (list[i] == w) {
      list.erase(i);
      return;
    }
  }
}

// A default name is the type name followed by text from which a decimal int
// can be extracted (white space, an optional sign, then digits).
bool hasDefaultName(const Wave* w) {
  const VT_String& typeName = w->getTypeName();
  const std::size_t stemLength = typeName.length();
  if (std::strncmp(w->id(), typeName.c_str(), stemLength) != 0) return false;
  std::istringstream rest(std::string(w->id() + stemLength));
  int number = 0;
  rest >> number;
  return !rest.fail();
}

// The number of a default name: its text from the first digit on, as a
// decimal, limited to what an unsigned int holds.
unsigned int defaultNameNumber(const char* name) {
  while (*name != '\0' && !std::isdigit(static_cast<unsigned char>(*name))) ++name;
  unsigned long long value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*name)); ++name) {
    value = value * 10 + static_cast<unsigned long long>(*name - '0');
    if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  return static_cast<unsigned int>(value);
}

}  // namespace

VT_String WaveSurface::addWave(Wave* w) {
  if (w == nullptr) return VT_String();
  for (const Wave* other : waves)
    if (sameName(other, w->id())) return VT_String();
  if (w->getIdIdx() == 0) w->setIdIdx(getNextAvailableIdIdx());
  // Numeric ids are compared as the integers they are.
  for (const Wave* other : waves)
    if (other->getIdIdx() == w->getIdIdx()) return VT_String();
  waves.insert(sortedPlace(waves, w), w);
  const VT_String name = w->getNameId();
  refWavesByType(getWaveTypeId(w)).append(w);
  w->setWaveSurface(this);
  return name;
}

VT_String WaveSurface::addWave(Wave* w, VT_ASSIGN_ID_t) {
  if (w == nullptr) return VT_String();
  DVTypeMngr& typeMngr = lookupTypeMngr();
  const DVTypeId typeId = typeMngr.getTypeId(*w);
  ArrayOfPtr<Wave, VT_NO> list;
  refWavesByTypeWithDefaultName({typeId.family, typeId.kind}, list);
  unsigned int n = 1;
  if (!list.empty()) {
    const Wave* greatest = list[0];
    for (const Wave* other : list)
      if (VT_String::compareBytes(other->id(), greatest->id()) > 0) greatest = other;
    n = defaultNameNumber(greatest->id()) + 1;
  }
  const DVTypeIdName typeName = typeMngr.getTypeIdName(*w);
  w->setNameId(typeName.names[2] + generateStrNumb(n));
  w->setIdIdx(getNextAvailableIdIdx());
  waves.insert(sortedPlace(waves, w), w);
  w->setWaveSurface(this);
  refWavesByType({typeId.family, typeId.kind}).append(w);
  return w->getNameId();
}

VT_String WaveSurface::generateStrNumb(const unsigned int& n) {
  char text[16];
  std::snprintf(text, sizeof(text), n < 10 ? "0%u" : "%u", n);
  return VT_String(text);
}

unsigned int WaveSurface::getNextAvailableIdIdx() const {
  unsigned int greatest = 0;
  for (const Wave* w : waves)
    if (w->getIdIdx() > greatest) greatest = w->getIdIdx();
  return greatest + 1;
}

Wave* WaveSurface::removeWave(const VT_String& name) {
  for (std::uint32_t i = 0; i < waves.size(); ++i) {
    Wave* w = waves[i];
    if (!sameName(w, name.c_str())) continue;
    waves.erase(i);
    const auto typeId = getWaveTypeId(w);
    const auto it = wavesByType.find(typeId);
    if (it != wavesByType.end()) eraseFirst(*it->second, w);
    return w;
  }
  return nullptr;
}

void WaveSurface::deleteWave(const VT_String& name) { delete removeWave(name); }

void WaveSurface::deleteAllWaves() {
  for (Wave* w : waves) delete w;
  waves.release();
  for (auto& [type, list] : wavesByType) delete list;
  wavesByType.clear();
}

Wave* WaveSurface::getWave(const VT_String& name) const {
  if (name.empty()) return nullptr;
  for (Wave* w : waves)
    if (sameName(w, name.c_str())) return w;
  return nullptr;
}

Wave* WaveSurface::getWave(const unsigned int& idx) const {
  for (Wave* w : waves)
    if (w->getIdIdx() == idx) return w;
  return nullptr;
}

ArrayOfPtr<Wave, VT_NO>& WaveSurface::refWavesByType(const std::pair<int, unsigned int>& type) {
  ArrayOfPtr<Wave, VT_NO>*& list = wavesByType[type];
  if (list == nullptr) list = new ArrayOfPtr<Wave, VT_NO>();
  return *list;
}

const ArrayOfPtr<Wave, VT_NO>& WaveSurface::getWavesByType(const std::pair<int, unsigned int>& type) {
  return refWavesByType(type);
}

void WaveSurface::refWavesByTypeWithDefaultName(const std::pair<int, unsigned int>& type,
                                                ArrayOfPtr<Wave, VT_NO>& out) {
  out.clear();
  const auto it = wavesByType.find(type);
  if (it == wavesByType.end()) return;
  for (Wave* w : *it->second)
    if (hasDefaultName(w)) out.append(w);
}

DVTypeId WaveSurface::getDVTypeId(Wave* w) const { return lookupTypeMngr().getTypeId(*w); }

std::pair<int, unsigned int> WaveSurface::getWaveTypeId(Wave* w) const {
  const DVTypeId id = getDVTypeId(w);
  return {id.family, id.kind};
}

}  // namespace vantor
