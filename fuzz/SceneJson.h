/*
 * Builds an ordered JSON object key by key in a fixed order, so two equal scenes give the same
 * text. sceneToJson writes the top-level keys and the surface, wave, body, foam and output blocks.
 * writeParams turns a parameter table into keys and recurses for list items; it serves a wave
 * kind's table and the subset of body keys the scene marked as given.
 */
#pragma once

// A scene written back as scene-format JSON, every setting explicit (its
// waves, foam, bodies and outputs): what the
// scene target and the seed writer use as the tool's scene writer.

#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/OutputFormats.h"
#include "tools/Scene.h"

namespace swfuzz {

// The values of a parameter table as scene keys; a value the kind takes from
// elsewhere when it is not given (a seed from the scene's) is left out.
inline void writeParams(std::span<const swtool::ParamInfo> table, const swtool::ParamValues& values,
                        nlohmann::ordered_json& out) {
  using Json = nlohmann::ordered_json;
  for (const swtool::ParamInfo& p : table) {
    const std::string key(p.key);
    const auto given = values.given.find(key);
    // A key with a default text is written only when `given` holds it as true. A key without one
    // is always written, given or not.
    if (!p.defaultText.empty() && (given == values.given.end() || !given->second)) continue;
    switch (p.type) {
      case swtool::ParamType::Number: out[key] = values.param(key); break;
      // Integers are held as doubles and the cast truncates toward zero, so 2.9 is written as 2.
      case swtool::ParamType::Integer: out[key] = static_cast<long long>(values.param(key)); break;
      // Booleans are held as doubles too: any value other than 0.0 is written as true.
      case swtool::ParamType::Boolean: out[key] = values.param(key) != 0.0; break;
      case swtool::ParamType::Text: out[key] = values.text(key); break;
      // Each list item becomes one object, written by recursing with the list's own field table
      // `p.fields`.
      case swtool::ParamType::List: {
        Json items = Json::array();
        for (const swtool::ParamValues& item : values.list(key)) {
          Json one = Json::object();
          writeParams(p.fields, item, one);
          items.push_back(std::move(one));
        }
        out[key] = std::move(items);
        break;
      }
    }
  }
}

inline std::string sceneToJson(const swtool::Scene& scene) {
  using Json = nlohmann::ordered_json;
  Json out;
  // The format version is always 1, whatever the scene read.
  out["version"] = 1;
  out["description"] = scene.description;
  out["seed"] = scene.seed;
  out["frames"] = {{"start", scene.frames.first}, {"end", scene.frames.last}};
  const swtool::SurfaceSettings& s = scene.surface;
  out["surface"] = {{"size", {s.sizeX, s.sizeZ}},
                    {"polygonSize", s.polygonSize},
                    {"position", s.position},
                    {"angles", s.angles},
                    {"axis", s.axis},
                    {"frameRate", s.frameRate},
                    {"workers", s.workers}};
  Json waves = Json::array();
  for (const swtool::WaveSettings& w : scene.waves) {
    Json wave;
    wave["kind"] = w.kind;
    if (!w.name.empty()) wave["name"] = w.name;
    wave["weight"] = w.weight;
    wave["active"] = w.active;
    // A wave whose kind has no table entry keeps only kind, name, weight and active; none of its
    // parameters are written.
    if (const swtool::WaveKindInfo* kind = swtool::findWaveKind(w.kind)) writeParams(kind->params, w, wave);
    waves.push_back(std::move(wave));
  }
  out["waves"] = std::move(waves);
  // The bodies key is left out when there are no bodies, and the foam key when foam is disabled.
  if (!scene.bodies.empty()) {
    // Both arrays are indexed by the enum's integer value: a shape of 2 writes "cylinder" and a
    // motion of 2 writes "free".
    static constexpr const char* kShapes[] = {"box", "sphere", "cylinder", "mesh"};
    static constexpr const char* kMotions[] = {"fixed", "keys", "free"};
    Json bodies = Json::array();
    for (const swtool::BodySettings& b : scene.bodies) {
      Json body;
      body["name"] = b.name;
      body["shape"] = kShapes[static_cast<int>(b.shape)];
      body["size"] = b.size;
      if (b.shape == swtool::BodyShape::Mesh) body["file"] = b.file;
      body["position"] = b.position;
      body["rotation"] = b.rotation;
      if (b.centerOfGravity) body["centerOfGravity"] = *b.centerOfGravity;
      if (!b.wake.empty()) body["wake"] = b.wake;
      body["motion"] = kMotions[static_cast<int>(b.motion)];
      if (b.motion == swtool::BodyMotion::Keys) {
        Json keys = Json::array();
        for (const swtool::BodyKey& k : b.keys)
          keys.push_back({{"time", k.time}, {"position", k.position}, {"rotation", k.rotation}});
        body["keys"] = std::move(keys);
      }
      body["active"] = b.active;
      // Only the numbers the scene gave: a default may lie outside its key's
      // range (no mass given means "from the density").
      std::vector<swtool::ParamInfo> given;
      for (const swtool::ParamInfo& p : swtool::bodyParams())
        if (b.isGiven(p.key)) given.push_back(p);
      writeParams(given, b, body);
      bodies.push_back(std::move(body));
    }
    out["bodies"] = std::move(bodies);
  }
  if (scene.foam.enabled) {
    const swtool::FoamSettings& f = scene.foam;
    Json foam = {{"resolution", f.resolution}, {"diffusion", f.diffusion}, {"dissipation", f.dissipation}};
    if (!f.depthMap.empty()) foam["depthMap"] = f.depthMap;
    foam["folding"] = {{"threshold", f.folding.threshold}, {"amount", f.folding.amount}};
    foam["crests"] = {{"threshold", f.crests.threshold}, {"amount", f.crests.amount}};
    out["foam"] = std::move(foam);
  }
  Json formats = Json::array();
  const auto outputs = swtool::outputFormats();
  for (std::size_t i = 0; i < outputs.size(); ++i)
    if (outputs[i].selectable && (scene.outputs.formats & (1u << i)) != 0) formats.push_back(outputs[i].key);
  out["outputs"] = {{"directory", scene.outputs.directory}, {"name", scene.outputs.name}, {"formats", formats}};
  // Indents by two spaces. Because the JSON is ordered, keys appear in the order they were
  // inserted above.
  return out.dump(2);
}

}  // namespace swfuzz
