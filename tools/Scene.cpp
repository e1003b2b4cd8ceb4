/*
 * Turns a scene's JSON text into a Scene and reports every problem it finds as a SceneError with a
 * path such as "$.bodies[1].name", instead of stopping at the first one. parseScene first runs the
 * parser with a DuplicateKeyFinder as its callback and with comments allowed. A Checker then walks
 * the tree in a fixed order: top-level keys, frames, surface, foam and outputs, then the waves,
 * then the bodies, which look up the wave names and output name already read, and last the
 * grid-size limit. A value that fails its check leaves the scene's default in place, but any error
 * at all makes parseScene return nothing. The file also holds the ParamValues lookups, which throw
 * for keys their table never filled, plus the command-line frame-range parser and the grid-size
 * arithmetic.
 */
#include "tools/Scene.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tools/Suggestion.h"

namespace swtool {

using Json = nlohmann::ordered_json;

namespace {

// Kept as a double because the Checker's bounds are doubles; parseScene uses it as the upper limit
// for "version".
constexpr double kInt32Max = std::numeric_limits<std::int32_t>::max();

// The bodies' numeric keys. (The wave kinds' tables are in SceneWaves.cpp,
// beside what each kind does with them.)
constexpr ParamInfo kBodyParams[] = {
    {"mass", ParamType::Number, 0, 0, 1e9, true, "kg", "mass; when not given, density times the enclosed volume"},
    {"density", ParamType::Number, 500, 0, 1e6, true, "kg/m³", "density that gives the default mass (water: 1000)"},
    {"drag", ParamType::Number, 500, 0, 1e7, false, "", "velocity-squared damping of the submerged faces"},
    {"verticalGain", ParamType::Number, 1, 0, 1e4, false, "", "gain of the wake's vertical impacts"},
    {"horizontalGain", ParamType::Number, 1, 0, 1e4, false, "", "gain of the wake's horizontal pushes"},
    {"waveStep", ParamType::Number, 0.1, 0.001, 100, false, "m", "spacing of the wake's sample points on the faces"},
    {"wetDecay", ParamType::Number, 0.1, 0, 1e4, false, "1/s", "how fast a sample point dries above the water"},
    {"subdivisions", ParamType::Integer, 4, 1, 128, false, "", "cells per side (box) or segments around (sphere, cylinder)"},
    {"scale", ParamType::Number, 1, 0, 1e6, true, "", "scale applied to a mesh file's coordinates"},
    {"substeps", ParamType::Integer, 10, 1, 1000, false, "", "force and integration steps per frame (free bodies)"},
    {"damping", ParamType::Number, 2, 0, 1e3, false, "1/s",
     "damping rate of a free body's motion while it floats (the energy its waves carry off); less when lifted out"},
};

// ---------------------------------------------------------------------------
// Helpers for messages.

std::string typeName(const Json& value) {
  // Builds the "got ..." part of messages. Signed and unsigned JSON integers both read as "an
  // integer" and only floats as "a number", so 3 and 3.0 are told apart.
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a number";
    default: return "a value of no known type";
  }
}

// Shortest round-trip text of a double from std::to_chars, so 1e9 prints as "1e+09". Thirty-two
// bytes hold the longest such form, which is about 24 characters for a negative double with an
// exponent.
std::string numberText(double v) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof(digits), v);
  return std::string(digits, result.ptr);
}

// Joins with ", " and no trailing separator. An empty list gives an empty string.
std::string joinKeys(const std::vector<std::string_view>& keys) {
  std::string text;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) text += ", ";
    text += keys[i];
  }
  return text;
}

// ---------------------------------------------------------------------------
// The checker: walks the document, collecting every error with its path.

class Checker {
 public:
  // Holds a reference to the caller's vector, which must outlive the Checker. Every check appends
  // to it and nothing here clears it.
  explicit Checker(std::vector<SceneError>& errors) : errors_(errors) {}

  void error(const std::string& path, std::string message) { errors_.push_back({path, std::move(message)}); }
  std::vector<SceneError>& errors() { return errors_; }

  // Reports every key of `object` that is not in `known`.
  void checkKeys(const Json& object, const std::string& path, const std::vector<std::string_view>& known) {
    for (const auto& item : object.items()) {
      if (std::find(known.begin(), known.end(), item.key()) == known.end())
        error(path + "." + item.key(),
              "unknown key '" + item.key() + "'" + suggestion(item.key(), known) + "; known keys: " + joinKeys(known));
    }
  }

  // Containers whose checks depend on this one test it first and return on false, so nothing
  // inside a non-object is read or reported.
  bool expectObject(const Json& value, const std::string& path) {
    if (value.is_object()) return true;
    error(path, "expected an object, got " + typeName(value));
    return false;
  }

  // A number in [min, max] (open below when minExclusive). False after reporting.
  bool number(const Json& value, const std::string& path, double min, double max, bool minExclusive,
              double& out) {
    // JSON integers count as numbers here, so a whole value such as 5 passes a Number check.
    if (!value.is_number()) {
      error(path, "expected a number, got " + typeName(value));
      return false;
    }
    return inRange(value.get<double>(), path, min, max, minExclusive, out);
  }

  // Accepts JSON integers and also floats with a whole value, so 3.0 becomes 3. It refuses 2.5 and
  // non-finite values. The result goes into a double, so callers cast it after it passes.
  bool integer(const Json& value, const std::string& path, double min, double max, double& out) {
    if (!value.is_number()) {
      error(path, "expected an integer, got " + typeName(value));
      return false;
    }
    const double v = value.get<double>();
    if (value.is_number_float() && (!std::isfinite(v) || v != std::floor(v))) {
      error(path, "expected an integer, got " + numberText(v));
      return false;
    }
    // Large unsigned values are compared exactly as integers, before any rounding through double
    // could pull a value just past `max` back inside the range. Negative integers are not
    // unsigned, so they reach inRange and fail the `min` test there.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(max)) {
      error(path, "must be at most " + numberText(max) + " (got " + value.dump() + ")");
      return false;
    }
    return inRange(v, path, min, max, false, out);
  }

  // Only JSON true and false are accepted. 0 and 1 are refused.
  bool boolean(const Json& value, const std::string& path, bool& out) {
    if (!value.is_boolean()) {
      error(path, "expected true or false, got " + typeName(value));
      return false;
    }
    out = value.get<bool>();
    return true;
  }

  bool string(const Json& value, const std::string& path, std::string& out) {
    if (!value.is_string()) {
      error(path, "expected a string, got " + typeName(value));
      return false;
    }
    out = value.get<std::string>();
    return true;
  }

  // Each coordinate must lie in [-limit, limit].
  bool vector3(const Json& value, const std::string& path, double limit, std::array<double, 3>& out) {
    if (!value.is_array() || value.size() != 3) {
      error(path, "expected an array of three numbers [x, y, z], got " +
                      (value.is_array() ? "an array of " + std::to_string(value.size()) : typeName(value)));
      return false;
    }
    bool ok = true;
    for (std::size_t i = 0; i < 3; ++i)
      ok = number(value[i], path + "[" + std::to_string(i) + "]", -limit, limit, false, out[i]) && ok;
    return ok;
  }

 private:
  // Writes `out` only on success, so a refused value leaves the caller's default untouched.
  // Non-finite values are turned away first, which means the comparisons below only ever see
  // finite numbers.
  bool inRange(double v, const std::string& path, double min, double max, bool minExclusive, double& out) {
    if (!std::isfinite(v)) {
      error(path, "must be a finite number");
      return false;
    }
    // When minExclusive is set, the minimum itself fails. For example, size[0] = 0 with min 0
    // gives "must be greater than 0 (got 0)".
    if (minExclusive ? !(v > min) : !(v >= min)) {
      error(path, std::string("must be ") + (minExclusive ? "greater than " : "at least ") + numberText(min) +
                      " (got " + numberText(v) + ")");
      return false;
    }
    if (v > max) {
      error(path, "must be at most " + numberText(max) + " (got " + numberText(v) + ")");
      return false;
    }
    out = v;
    return true;
  }

  // The shared error list that every check appends to.
  std::vector<SceneError>& errors_;
};

// ---------------------------------------------------------------------------
// Duplicate keys: the JSON parser keeps only the last of two equal keys, which
// would silently drop a value, so the parse callback reports them.

class DuplicateKeyFinder {
 public:
  // Appends straight to parseScene's error list, so duplicate-key errors appear ahead of
  // everything the Checker finds later.
  explicit DuplicateKeyFinder(std::vector<SceneError>& errors) : errors_(errors) {}

  // The parser calls this for every parse event. Returning true keeps every value, so reporting a
  // duplicate never changes what gets parsed. A stack of frames mirrors the current nesting so
  // that path() can name where the duplicate sits.
  bool operator()(int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        frames_.push_back({event == Json::parse_event_t::array_start, 0, {}, {}});
        break;
      case Json::parse_event_t::key: {
        Frame& top = frames_.back();
        // Remembers the current key, so a duplicate found inside a nested value carries that key
        // in its path, for example "$.waves[0].kind".
        top.key = parsed.get<std::string>();
        if (!top.keys.insert(top.key).second)
          errors_.push_back({path(), "duplicate key '" + top.key + "'; only one may be given"});
        break;
      }
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        // The finished container is popped before elementDone runs, so the index that moves on
        // belongs to the enclosing array and not to the container that just closed.
        frames_.pop_back();
        elementDone();
        break;
      // For [1, {"a":1,"a":2}]: the value 1 moves the array's index to 1. Inside the object,
      // values do not move any index, so the second "a" is reported as "$[1].a".
      case Json::parse_event_t::value:
        elementDone();
        break;
    }
    return true;
  }

 private:
  // Describes one open container. `index` is the position of the array element now being read.
  // `key` is the object's latest key. `keys` holds every key seen so far in that object.
  struct Frame {
    bool isArray;
    std::size_t index;
    std::string key;
    std::set<std::string> keys;
  };

  // Only an array counts its elements. Inside an object the next key event replaces `key` instead.
  void elementDone() {
    if (!frames_.empty() && frames_.back().isArray) ++frames_.back().index;
  }

  // Starts at "$", adds "[i]" for each array level and ".key" for each object level, which matches
  // the path style the Checker uses.
  std::string path() const {
    std::string text = "$";
    for (const Frame& f : frames_)
      text += f.isArray ? "[" + std::to_string(f.index) + "]" : "." + f.key;
    return text;
  }

  std::vector<Frame> frames_;
  std::vector<SceneError>& errors_;
};

// ---------------------------------------------------------------------------

void readSurface(Checker& check, const Json& json, SurfaceSettings& surface) {
  const std::string path = "$.surface";
  if (!check.expectObject(json, path)) return;
  // Every key is optional. A key that is missing or refused keeps the surface's current value.
  check.checkKeys(json, path, {"size", "polygonSize", "position", "angles", "axis", "frameRate", "workers"});
  if (json.contains("size")) {
    const Json& size = json["size"];
    // A size must have exactly two extents, x and z in metres. Each one must be above 0 and at
    // most 1e5.
    if (!size.is_array() || size.size() != 2) {
      check.error(path + ".size", "expected an array of two numbers [x, z] in metres, got " +
                                      (size.is_array() ? "an array of " + std::to_string(size.size())
                                                       : typeName(size)));
    } else {
      check.number(size[0], path + ".size[0]", 0, 1e5, true, surface.sizeX);
      check.number(size[1], path + ".size[1]", 0, 1e5, true, surface.sizeZ);
    }
  }
  if (json.contains("polygonSize"))
    check.number(json["polygonSize"], path + ".polygonSize", 0, 1e5, true, surface.polygonSize);
  if (json.contains("position")) check.vector3(json["position"], path + ".position", 1e9, surface.position);
  // Angles are limited to ±360, while positions only need to stay within ±1e9.
  if (json.contains("angles")) check.vector3(json["angles"], path + ".angles", 360, surface.angles);
  double v = 0;
  // `v` is reused for each integer key. It is cast only when the check passed, and the ranges are
  // small enough that the int cast cannot overflow.
  if (json.contains("axis") && check.integer(json["axis"], path + ".axis", 1, 3, v)) surface.axis = int(v);
  if (json.contains("frameRate") && check.integer(json["frameRate"], path + ".frameRate", 1, 1000, v))
    surface.frameRate = int(v);
  if (json.contains("workers") && check.integer(json["workers"], path + ".workers", 1, kMaxWorkers, v))
    surface.workers = int(v);
}

// Every key of a table: checked when given, else its default. A list's items
// are read with the list's own table, each under its index.
void readParams(Checker& check, const Json& json, const std::string& path, std::span<const ParamInfo> table,
                ParamValues& values) {
  // Goes through the table rather than through the JSON, so every key in the table gets an entry
  // in the params, texts or lists map and in `given`. That is why the accessors below never throw
  // for a key that is in the table. Keys that are in the JSON but not in the table are left to
  // checkKeys.
  for (const ParamInfo& p : table) {
    const std::string key(p.key);
    const std::string itemPath = path + "." + key;
    const bool present = json.contains(key);
    const Json* item = present ? &json[key] : nullptr;
    bool isGiven = false;
    // A missing required key is reported, yet the loop still stores the default so later code
    // always finds an entry.
    if (p.required && !present) check.error(path, "missing key '" + key + "' (" + std::string(p.help) + ")");
    switch (p.type) {
      case ParamType::Number:
      case ParamType::Integer:
      case ParamType::Boolean: {
        // Numbers, integers and booleans all end up in `params`; a boolean is stored as 1.0 or
        // 0.0.
        double value = p.defaultValue;
        bool flag = false;
        if (present) {
          if (p.type == ParamType::Number)
            isGiven = check.number(*item, itemPath, p.min, p.max, p.minExclusive, value);
          else if (p.type == ParamType::Integer)
            isGiven = check.integer(*item, itemPath, p.min, p.max, value);
          else if ((isGiven = check.boolean(*item, itemPath, flag)))
            value = flag ? 1.0 : 0.0;
          if (!isGiven) value = p.defaultValue;
        }
        values.params[key] = value;
        break;
      }
      case ParamType::Text: {
        std::string text(p.defaultString);
        if (present && check.string(*item, itemPath, text)) {
          isGiven = true;
          // Lengths are counted in bytes. With min 1 and max 255, "" gives "must not be empty" and
          // a 300-byte value gives "must be 1 to 255 bytes long (got 300)".
          if (double(text.size()) < p.min || double(text.size()) > p.max) {
            check.error(itemPath, double(text.size()) < p.min && p.min == 1
                                      ? std::string("must not be empty")
                                      : "must be " + std::to_string(static_cast<long long>(p.min)) + " to " +
                                            std::to_string(static_cast<long long>(p.max)) + " bytes long (got " +
                                            std::to_string(text.size()) + ")");
            isGiven = false;
          } else if (!p.choices.empty() && std::find(p.choices.begin(), p.choices.end(), text) == p.choices.end()) {
            const std::vector<std::string_view> choices(p.choices.begin(), p.choices.end());
            check.error(itemPath, "unknown value '" + text + "'" + suggestion(text, choices) +
                                      "; one of: " + joinKeys(choices));
            isGiven = false;
          }
          if (!isGiven) text = std::string(p.defaultString);
        }
        values.texts[key] = std::move(text);
        break;
      }
      case ParamType::List: {
        std::vector<ParamValues> items;
        // A value that is not an array is stored as an empty list, with isGiven left false.
        if (present && !item->is_array()) {
          check.error(itemPath, "expected an array of objects, got " + typeName(*item));
        } else if (present) {
          isGiven = true;
          // A wrong item count is reported, but the items are still read and `given` stays true,
          // so errors inside the items are reported as well.
          if (double(item->size()) < p.min || double(item->size()) > p.max)
            check.error(itemPath, "must hold " + std::to_string(static_cast<long long>(p.min)) + " to " +
                                      std::to_string(static_cast<long long>(p.max)) + " items (got " +
                                      std::to_string(item->size()) + ")");
          std::vector<std::string_view> known;
          for (const ParamInfo& f : p.fields) known.push_back(f.key);
          for (std::size_t i = 0; i < item->size(); ++i) {
            const std::string elementPath = itemPath + "[" + std::to_string(i) + "]";
            const Json& element = (*item)[i];
            ParamValues one;
            // An element that is not an object still adds an empty ParamValues, so item positions
            // keep matching their indices in the JSON.
            if (check.expectObject(element, elementPath)) {
              check.checkKeys(element, elementPath, known);
              readParams(check, element, elementPath, p.fields, one);
            }
            items.push_back(std::move(one));
          }
        }
        values.lists[key] = std::move(items);
        break;
      }
    }
    // True only when the user supplied the value and it was accepted. A missing value or a refused
    // one both record false.
    values.given[key] = isGiven;
  }
}

// Reads the kind before anything else, because the kind's table decides which keys are allowed. If
// the kind is missing or unknown, the wave is not read any further and no other errors are
// reported for it.
void readWave(Checker& check, const Json& json, const std::string& path, const Scene& scene, WaveSettings& wave) {
  if (!check.expectObject(json, path)) return;
  if (!json.contains("kind")) {
    std::vector<std::string_view> kinds;
    for (const WaveKindInfo& k : waveKinds()) kinds.push_back(k.kind);
    check.error(path, "missing key 'kind' (one of: " + joinKeys(kinds) + ")");
    return;
  }
  // `kind` is stored even if it turns out to be unknown. parseScene looks it up again afterwards,
  // and an unknown kind simply finds nothing.
  if (!check.string(json["kind"], path + ".kind", wave.kind)) return;
  const WaveKindInfo* kindInfo = findWaveKind(wave.kind);
  if (kindInfo == nullptr) {
    std::vector<std::string_view> kinds;
    for (const WaveKindInfo& k : waveKinds()) kinds.push_back(k.kind);
    check.error(path + ".kind",
                "unknown wave kind '" + wave.kind + "'" + suggestion(wave.kind, kinds) + "; known kinds: " +
                    joinKeys(kinds));
    return;
  }
  // The keys shared by every wave kind, followed by the keys of this kind's own table.
  std::vector<std::string_view> known = {"kind", "name", "weight", "active"};
  for (const ParamInfo& p : kindInfo->params) known.push_back(p.key);
  check.checkKeys(json, path, known);

  // An empty name is refused here. Leaving the key out keeps the name empty, and parseScene skips
  // empty names when it looks for duplicates.
  if (json.contains("name") && check.string(json["name"], path + ".name", wave.name)) {
    // Names live in a fixed 256-byte field with its terminating NUL.
    if (wave.name.empty())
      check.error(path + ".name", "must not be empty (leave the key out for a generated name)");
    else if (wave.name.size() > 255)
      check.error(path + ".name", "is " + std::to_string(wave.name.size()) + " bytes long; at most 255 fit");
    else if (wave.name.find('\0') != std::string::npos)
      check.error(path + ".name", "must not contain a NUL character");
  }
  if (json.contains("weight")) check.number(json["weight"], path + ".weight", -1000, 1000, false, wave.weight);
  if (json.contains("active")) check.boolean(json["active"], path + ".active", wave.active);

  // The kind's check hook runs after the table has been filled, so it sees values or defaults for
  // every key. The `scene` it receives holds the surface, frames, foam, outputs and the waves that
  // came earlier in the list.
  readParams(check, json, path, kindInfo->params, wave);
  if (kindInfo->check != nullptr) kindInfo->check(wave, scene, path, check.errors());
}

// A bare number N means frames 1 to N. An object can set start, end or both; any part left out
// keeps the current value. A float or an out-of-range N is refused and leaves `frames` as it was.
void readFrames(Checker& check, const Json& json, FrameRange& frames) {
  const std::string path = "$.frames";
  double v = 0;
  if (json.is_number()) {
    if (check.integer(json, path, 1, kMaxFrame, v)) frames = {1, int(v)};
    return;
  }
  if (!json.is_object()) {
    check.error(path, "expected a frame count or an object {\"start\": A, \"end\": B}, got " + typeName(json));
    return;
  }
  check.checkKeys(json, path, {"start", "end"});
  FrameRange range = frames;
  bool ok = true;
  if (json.contains("start")) {
    if (check.integer(json["start"], path + ".start", 1, kMaxFrame, v))
      range.first = int(v);
    else
      ok = false;
  }
  if (json.contains("end")) {
    if (check.integer(json["end"], path + ".end", 1, kMaxFrame, v))
      range.last = int(v);
    else
      ok = false;
  }
  // Either refused bound keeps the whole range unchanged rather than mixing an old bound with a
  // new one.
  if (!ok) return;
  // For example, {"start": 10, "end": 5} reports "start (10) is after end (5)" and leaves the
  // range as it was.
  if (range.first > range.last) {
    check.error(path, "start (" + std::to_string(range.first) + ") is after end (" + std::to_string(range.last) + ")");
    return;
  }
  frames = range;
}

// Used for output stems and body names. It allows only letters, digits, '_', '-' and '.', so a
// name can hold no path separator, and it refuses "", "." and "..". It sets no length limit;
// readBody checks length on its own.
bool isSafeName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
  });
}

// Both foam.folding and foam.crests are read by this one function, so they share the same keys and
// bounds.
void readFolding(Checker& check, const Json& json, const std::string& path, FoldingFoam& folding) {
  if (!check.expectObject(json, path)) return;
  check.checkKeys(json, path, {"threshold", "amount"});
  if (json.contains("threshold")) check.number(json["threshold"], path + ".threshold", 0, 10, false, folding.threshold);
  if (json.contains("amount")) check.number(json["amount"], path + ".amount", 0, 1000, false, folding.amount);
}

void readFoam(Checker& check, const Json& json, FoamSettings& foam) {
  const std::string path = "$.foam";
  if (!check.expectObject(json, path)) return;
  // Foam is switched on by the mere presence of an object, even an empty {}. Because this runs
  // after the object check, a non-object value never switches foam on.
  foam.enabled = true;
  check.checkKeys(json, path, {"resolution", "diffusion", "dissipation", "depthMap", "folding", "crests"});
  double v = 0;
  if (json.contains("resolution") && check.integer(json["resolution"], path + ".resolution", 1, 4096, v))
    foam.resolution = int(v);
  if (json.contains("diffusion")) check.number(json["diffusion"], path + ".diffusion", 0, 1000, false, foam.diffusion);
  if (json.contains("dissipation"))
    check.number(json["dissipation"], path + ".dissipation", 0, 1000, false, foam.dissipation);
  // Leaving depthMap out means no depth map, so an empty string given explicitly is refused.
  if (json.contains("depthMap") && check.string(json["depthMap"], path + ".depthMap", foam.depthMap) &&
      foam.depthMap.empty())
    check.error(path + ".depthMap", "must not be empty (leave the key out for no depth map)");
  if (json.contains("folding")) readFolding(check, json["folding"], path + ".folding", foam.folding);
  if (json.contains("crests")) readFolding(check, json["crests"], path + ".crests", foam.crests);
}

void readOutputs(Checker& check, const Json& json, OutputSettings& outputs) {
  const std::string path = "$.outputs";
  if (!check.expectObject(json, path)) return;
  check.checkKeys(json, path, {"directory", "name", "formats"});
  if (json.contains("directory") && check.string(json["directory"], path + ".directory", outputs.directory) &&
      outputs.directory.empty())
    check.error(path + ".directory", "must not be empty");
  // The name becomes a file-name stem, and readBodies compares it with body names to keep output
  // files from colliding.
  if (json.contains("name") && check.string(json["name"], path + ".name", outputs.name) && !isSafeName(outputs.name))
    check.error(path + ".name", "'" + outputs.name +
                                    "' is not a usable file name stem (letters, digits, '_', '-' and '.' only)");
  if (json.contains("formats")) {
    const Json& formats = json["formats"];
    if (!formats.is_array()) {
      check.error(path + ".formats", "expected an array such as [\"obj\", \"mdd\"], got " + typeName(formats));
      return;
    }
    // Each format adds its bits, so naming the same format twice does no harm. An empty array is
    // refused, and the set is stored even if some entries were refused.
    unsigned set = 0;
    for (std::size_t i = 0; i < formats.size(); ++i) {
      std::string name;
      const std::string itemPath = path + ".formats[" + std::to_string(i) + "]";
      if (!check.string(formats[i], itemPath, name)) continue;
      unsigned one = 0;
      // Each array entry goes through the same list parser the command line uses, and a non-empty
      // return is the error text for that entry.
      const std::string problem = parseFormatList(name, one);
      if (!problem.empty())
        check.error(itemPath, problem);
      else
        set |= one;
    }
    if (formats.empty()) check.error(path + ".formats", "must name at least one format");
    outputs.formats = set;
  }
}

// ---------------------------------------------------------------------------
// Bodies.

const std::vector<std::string_view> kBodyShapes = {"box", "sphere", "cylinder", "mesh"};
// Kept in BodyMotion's order, because readBody turns the index of the matching entry into the enum
// value.
const std::vector<std::string_view> kBodyMotions = {"fixed", "keys", "free"};

// "time" is required and must be in seconds within [0, 1e9]. Position and rotation are optional
// and keep the BodyKey defaults when left out.
void readBodyKey(Checker& check, const Json& json, const std::string& path, BodyKey& key) {
  if (!check.expectObject(json, path)) return;
  check.checkKeys(json, path, {"time", "position", "rotation"});
  if (!json.contains("time"))
    check.error(path, "missing key 'time' (seconds)");
  else
    check.number(json["time"], path + ".time", 0, 1e9, false, key.time);
  if (json.contains("position")) check.vector3(json["position"], path + ".position", 1e9, key.position);
  if (json.contains("rotation")) check.vector3(json["rotation"], path + ".rotation", 1e6, key.rotation);
}

// Accepts the shape and placement keys written out here, the motion keys, and every key in
// kBodyParams, which readParams fills in at the end.
void readBody(Checker& check, const Json& json, const std::string& path, BodySettings& body) {
  if (!check.expectObject(json, path)) return;
  std::vector<std::string_view> known = {"name",           "shape", "size",   "file",   "position", "rotation",
                                         "centerOfGravity", "wake",  "motion", "keys",   "active"};
  for (const ParamInfo& p : kBodyParams) known.push_back(p.key);
  check.checkKeys(json, path, known);

  if (json.contains("name") && check.string(json["name"], path + ".name", body.name) && !isSafeName(body.name))
    check.error(path + ".name", "'" + body.name +
                                    "' cannot name the body's files; use letters, digits, '_', '-' and '.' "
                                    "(at most 255)");
  // This runs even when "name" was not given. A generated name such as "body3" is short and always
  // passes.
  if (body.name.size() > 255) check.error(path + ".name", "at most 255 bytes fit");
  std::string shape;
  if (!json.contains("shape")) {
    check.error(path, "missing key 'shape' (one of: " + joinKeys(kBodyShapes) + ")");
  } else if (check.string(json["shape"], path + ".shape", shape)) {
    const auto found = std::find(std::begin(kBodyShapes), std::end(kBodyShapes), shape);
    if (found == std::end(kBodyShapes))
      check.error(path + ".shape", "unknown shape '" + shape + "'" +
                                       suggestion(shape, kBodyShapes) +
                                       "; known shapes: " + joinKeys(kBodyShapes));
    else
      body.shape = static_cast<BodyShape>(found - std::begin(kBodyShapes));
  }
  if (json.contains("size")) {
    const Json& size = json["size"];
    if (!size.is_array() || size.size() != 3) {
      check.error(path + ".size", "expected an array of three extents [x, y, z] in metres, got " +
                                      (size.is_array() ? "an array of " + std::to_string(size.size())
                                                       : typeName(size)));
    } else {
      for (std::size_t i = 0; i < 3; ++i)
        check.number(size[i], path + ".size[" + std::to_string(i) + "]", 0, 1e5, true, body.size[i]);
    }
  }
  if (json.contains("file")) check.string(json["file"], path + ".file", body.file);
  // A mesh body must name its OBJ file. These file checks use whatever shape was settled on above,
  // which is the default shape if "shape" was refused.
  if (body.shape == BodyShape::Mesh && body.file.empty() && !json.contains("file"))
    check.error(path, "missing key 'file' (the OBJ file of a mesh body)");
  if (body.shape != BodyShape::Mesh && json.contains("file"))
    check.error(path + ".file", "only a mesh body reads a file");
  if (json.contains("position")) check.vector3(json["position"], path + ".position", 1e9, body.position);
  if (json.contains("rotation")) check.vector3(json["rotation"], path + ".rotation", 1e6, body.rotation);
  if (json.contains("centerOfGravity")) {
    // The centre of gravity is kept only when all three coordinates pass, so an invalid value
    // never leaves it partly set.
    std::array<double, 3> cg{};
    if (check.vector3(json["centerOfGravity"], path + ".centerOfGravity", 1e9, cg)) body.centerOfGravity = cg;
  }
  if (json.contains("wake")) check.string(json["wake"], path + ".wake", body.wake);
  if (json.contains("active")) check.boolean(json["active"], path + ".active", body.active);
  if (json.contains("keys")) {
    const Json& keys = json["keys"];
    if (!keys.is_array() || keys.empty()) {
      check.error(path + ".keys", "expected a non-empty array of keys {time, position, rotation}");
    } else {
      for (std::size_t i = 0; i < keys.size(); ++i) {
        BodyKey key;
        const std::string keyPath = path + ".keys[" + std::to_string(i) + "]";
        readBodyKey(check, keys[i], keyPath, key);
        // Times must strictly increase. For times 0, 1, 1 the third key is reported. A key without
        // a time is still compared using BodyKey's default time.
        if (!body.keys.empty() && !(key.time > body.keys.back().time))
          check.error(keyPath + ".time", "keys must come in increasing time");
        body.keys.push_back(key);
      }
    }
    // A "keys" array alone makes the body keyed. An explicit "motion" read below overrides this,
    // and any conflict between the two is reported there.
    body.motion = BodyMotion::Keys;
  }
  std::string motion;
  if (json.contains("motion") && check.string(json["motion"], path + ".motion", motion)) {
    const auto found = std::find(std::begin(kBodyMotions), std::end(kBodyMotions), motion);
    if (found == std::end(kBodyMotions)) {
      check.error(path + ".motion", "unknown motion '" + motion + "'" +
                                        suggestion(motion, kBodyMotions) +
                                        "; known motions: " + joinKeys(kBodyMotions));
    } else {
      body.motion = static_cast<BodyMotion>(found - std::begin(kBodyMotions));
      if (body.motion == BodyMotion::Keys && !json.contains("keys"))
        check.error(path, "missing key 'keys' (motion \"keys\" needs at least one key)");
      if (body.motion != BodyMotion::Keys && json.contains("keys"))
        check.error(path + ".keys", "only a body with motion \"keys\" follows keys");
    }
  }
  // Reads the numeric settings last. Each of them gets a value, either the one given or the
  // table's default.
  readParams(check, json, path, kBodyParams, body);
}

// Must run after the waves and the outputs have been read, because bodies are checked against the
// wave names and the output name.
void readBodies(Checker& check, const Json& json, const Scene& scene, std::vector<BodySettings>& bodies) {
  if (!json.is_array()) {
    check.error("$.bodies", "expected an array of body objects, got " + typeName(json));
    return;
  }
  std::set<std::string> names;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const std::string path = "$.bodies[" + std::to_string(i) + "]";
    BodySettings body;
    // The default name is set before readBody, so only a body without a "name" key keeps it. Index
    // 0 becomes "body1". If the first body is named "body2" and the second has no name, the second
    // is reported as a duplicate.
    body.name = "body" + std::to_string(i + 1);
    readBody(check, json[i], path, body);
    // Each body writes files of its own name beside the surface's.
    if (body.name == scene.outputs.name)
      check.error(path + ".name", "'" + body.name + "' is the surface's output name; the files would collide");
    else if (!names.insert(body.name).second)
      check.error(path + ".name", "another body is already named '" + body.name + "'");
    // A body's wake has to name one of the scene's waves. Waves that failed their checks are still
    // in the list, so their names can match.
    if (!body.wake.empty()) {
      const bool known = std::any_of(scene.waves.begin(), scene.waves.end(),
                                     [&](const WaveSettings& w) { return w.name == body.wake; });
      if (!known) check.error(path + ".wake", "no wave of the scene is named '" + body.wake + "'");
    }
    bodies.push_back(std::move(body));
  }
}

std::string lineAndColumn(std::string_view text, std::size_t byte) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

// Gives other code read-only access to the same table that readBody checks.
std::span<const ParamInfo> bodyParams() { return kBodyParams; }

namespace {

// A lookup of a key that no table holds is a mistake in the calling code, not bad scene input, so
// it throws rather than adding a SceneError.
[[noreturn]] void noSuchParameter(std::string_view key, const char* type) {
  throw std::logic_error("the tool asked for the " + std::string(type) + " parameter '" + std::string(key) +
                         "', which its table does not hold");
}

}  // namespace

// readParams fills in every key of its table, so this throws only for a key that belongs to no
// table. An empty placeholder item from a non-object list element holds no keys, so any lookup on
// it throws.
double ParamValues::param(std::string_view key) const {
  const auto it = params.find(key);
  if (it == params.end()) noSuchParameter(key, "numeric");
  return it->second;
}

const std::string& ParamValues::text(std::string_view key) const {
  const auto it = texts.find(key);
  if (it == texts.end()) noSuchParameter(key, "text");
  return it->second;
}

const std::vector<ParamValues>& ParamValues::list(std::string_view key) const {
  const auto it = lists.find(key);
  if (it == lists.end()) noSuchParameter(key, "list");
  return it->second;
}

// True only if the scene supplied the key and the value was accepted. For a key that is in the
// table this never throws.
bool ParamValues::isGiven(std::string_view key) const {
  const auto it = given.find(key);
  if (it == given.end()) noSuchParameter(key, "given");
  return it->second;
}

// A linear, case-sensitive match. The pointer refers to an entry in waveKinds() and is nullptr for
// an unknown kind.
const WaveKindInfo* findWaveKind(std::string_view kind) {
  for (const WaveKindInfo& k : waveKinds())
    if (k.kind == kind) return &k;
  return nullptr;
}

GridSize gridSizeOf(double sizeX, double sizeZ, double side) {
  GridSize grid;
  // A zero, negative or NaN input returns the GridSize exactly as it was default-constructed.
  if (!(sizeX > 0) || !(sizeZ > 0) || !(side > 0)) return grid;
  // The regular grid: columns = round(sizeX / side), rows = round(sizeZ / row
  // pitch) with the pitch √3/2 · side, at least 3 each, rows made odd; odd
  // rows carry one vertex more. Counts are capped far above any usable
  // mesh so the products below cannot overflow.
  constexpr double kCap = 1e9;
  // For sizeX = sizeZ = 10 and side = 1: columns = floor(10 + 0.5) = 10, and rows = floor(10 /
  // 0.866 + 0.5) = 12, which the next line makes 13.
  const double columns = std::max(3.0, std::min(kCap, std::floor(sizeX / side + 0.5)));
  double rows = std::max(3.0, std::min(kCap, std::floor(sizeZ / (side * 0.8660254037844386) + 0.5)));
  if (std::fmod(rows, 2.0) == 0.0) rows += 1.0;
  grid.columns = static_cast<std::uint64_t>(columns);
  grid.rows = static_cast<std::uint64_t>(rows);
  // Rows 1, 3, 5 and so on (counting from 0) carry the extra vertex, and there are (rows − 1)/2 of
  // them. In the example that gives 13·10 + 6 = 136 vertices and (2·10 − 1)·12 = 228 faces. With
  // both counts capped at 1e9, the products stay near 2e18, well inside uint64.
  grid.vertices = grid.rows * grid.columns + (grid.rows - 1) / 2;
  grid.faces = (2 * grid.columns - 1) * (grid.rows - 1);
  return grid;
}

// Returns an empty string on success and writes `range` only in that case. Any failure returns a
// message and leaves `range` untouched.
std::string parseFrameRange(std::string_view text, FrameRange& range) {
  auto parseInt = [](std::string_view s, int& out) {
    const auto result = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole substring must be consumed, so "5x", " 5", "+5" and values beyond int's range are
    // all refused.
    return result.ec == std::errc() && result.ptr == s.data() + s.size();
  };
  const std::size_t dash = text.find('-');
  FrameRange parsed;
  if (dash == std::string_view::npos) {
    // With no dash, "N" means frames 1 to N.
    if (!parseInt(text, parsed.last)) return "'" + std::string(text) + "' is not a frame count or a range A-B";
    parsed.first = 1;
  } else if (!parseInt(text.substr(0, dash), parsed.first) || !parseInt(text.substr(dash + 1), parsed.last)) {
    return "'" + std::string(text) + "' is not a frame count or a range A-B";
  }
  // "0" gives 1 > 0, and "10-5" gives 10 > 5, so both fail here with the bounds message.
  if (parsed.first < 1 || parsed.last > kMaxFrame || parsed.first > parsed.last)
    return "frames must satisfy 1 <= A <= B <= " + std::to_string(kMaxFrame) + " (got " + std::string(text) + ")";
  range = parsed;
  return {};
}

std::optional<Scene> parseScene(std::string_view text, std::vector<SceneError>& errors) {
  // The list is cleared first and then filled by the parse callback, then by a parse failure or by
  // the Checker. The function returns a scene only if the list is still empty at the end.
  errors.clear();
  Json json;
  try {
    DuplicateKeyFinder duplicates(errors);
    // Comments (// to the end of the line, and /* */) are allowed and ignored.
    json = Json::parse(text.begin(), text.end(), std::ref(duplicates), /*allow_exceptions=*/true,
                       /*ignore_comments=*/true);
  } catch (const Json::parse_error& e) {
    // The parser's own text repeats the position; keep only its explanation.
    std::string what = e.what();
    // Only the parser's explanation, the text after the last ": ", is kept, and the position is
    // added back as a line and column.
    const std::size_t colon = what.rfind(": ");
    if (colon != std::string::npos) what = what.substr(colon + 2);
    // e.byte is moved back by one to get the offset of the byte that failed, and a zero is left as
    // zero. Duplicate-key errors reported before the failure stay in the list.
    errors.push_back({"$", "not valid JSON at " + lineAndColumn(text, e.byte == 0 ? 0 : e.byte - 1) + ": " + what});
    return std::nullopt;
  } catch (const Json::exception& e) {
    // Other parser refusals (a number beyond double range) carry no position.
    std::string what = e.what();
    // Drops the library's "[json.exception...] " prefix from the message.
    const std::size_t bracket = what.find("] ");
    if (bracket != std::string::npos) what = what.substr(bracket + 2);
    errors.push_back({"$", "not valid JSON: " + what});
    return std::nullopt;
  }

  Checker check(errors);
  Scene scene;
  // A root that is not an object ends the check straight away, with that as the only Checker
  // error.
  if (!check.expectObject(json, "$")) return std::nullopt;
  check.checkKeys(json, "$",
                  {"version", "description", "seed", "frames", "surface", "waves", "foam", "bodies", "outputs"});
  double v = 0;
  // "version" is optional, but when it is given it must be the integer 1. A non-integer gets the
  // integer message and a value such as 2 gets the version message.
  if (json.contains("version") && check.integer(json["version"], "$.version", 0, kInt32Max, v) && v != 1)
    check.error("$.version", "this swcore reads scene version 1 (got " + numberText(v) + ")");
  if (json.contains("description")) check.string(json["description"], "$.description", scene.description);
  if (json.contains("seed") &&
      check.integer(json["seed"], "$.seed", 0, std::numeric_limits<std::uint32_t>::max(), v))
    scene.seed = static_cast<std::uint32_t>(v);
  // Frames, surface, foam and outputs come before the waves and bodies. A wave's check and
  // fitToSurface use the surface, and the bodies need the output name and the wave names.
  if (json.contains("frames")) readFrames(check, json["frames"], scene.frames);
  if (json.contains("surface")) readSurface(check, json["surface"], scene.surface);
  if (json.contains("foam")) readFoam(check, json["foam"], scene.foam);
  if (json.contains("outputs")) readOutputs(check, json["outputs"], scene.outputs);

  if (!json.contains("waves")) {
    check.error("$", "missing key 'waves' (a list of wave objects)");
  } else if (!json["waves"].is_array()) {
    check.error("$.waves", "expected an array of wave objects, got " + typeName(json["waves"]));
  } else {
    const Json& waves = json["waves"];
    std::set<std::string> names;
    for (std::size_t i = 0; i < waves.size(); ++i) {
      const std::string path = "$.waves[" + std::to_string(i) + "]";
      WaveSettings wave;
      readWave(check, waves[i], path, scene, wave);
      // Runs for every wave whose kind is known, even one that has reported errors. Those errors
      // still make parseScene return nothing.
      if (const WaveKindInfo* kind = findWaveKind(wave.kind); kind != nullptr && kind->fitToSurface != nullptr)
        kind->fitToSurface(scene.surface, wave);
      // Waves without a name are never compared with each other, so only names that were actually
      // given have to be unique.
      if (!wave.name.empty() && !names.insert(wave.name).second)
        check.error(path + ".name", "another wave is already named '" + wave.name + "'");
      // Every wave is stored, valid or not, so later checks see all of their names.
      scene.waves.push_back(std::move(wave));
    }
  }

  if (json.contains("bodies")) readBodies(check, json["bodies"], scene, scene.bodies);

  // Uses the surface values as read, or the defaults where a value was refused. With a 10 by 10
  // surface and polygonSize 1, the grid has 136 vertices and is compared with kMaxVertices.
  const GridSize grid = gridSizeOf(scene.surface.sizeX, scene.surface.sizeZ, scene.surface.polygonSize);
  if (grid.vertices > kMaxVertices)
    check.error("$.surface.polygonSize", "the grid would have " + std::to_string(grid.vertices) +
                                             " vertices; at most " + std::to_string(kMaxVertices) +
                                             " are allowed (use a larger polygon size or a smaller surface)");

  // Any error rejects the whole scene, a duplicate key found during parsing included, so no partly
  // read scene is ever returned.
  if (!errors.empty()) return std::nullopt;
  return scene;
}

}  // namespace swtool
