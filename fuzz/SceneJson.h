#pragma once

// A scene written back as scene-format JSON, every setting explicit: what the
// scene target and the seed writer use as the tool's scene writer.

#include <string>

#include <nlohmann/json.hpp>

#include "tools/OutputFormats.h"
#include "tools/Scene.h"

namespace swfuzz {

inline std::string sceneToJson(const swtool::Scene& scene) {
  using Json = nlohmann::ordered_json;
  Json out;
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
    if (const swtool::WaveKindInfo* kind = swtool::findWaveKind(w.kind)) {
      for (const swtool::ParamInfo& p : kind->params) {
        const double v = w.param(p.key);
        const std::string key(p.key);
        switch (p.type) {
          case swtool::ParamType::Number: wave[key] = v; break;
          case swtool::ParamType::Integer: wave[key] = static_cast<long long>(v); break;
          case swtool::ParamType::Boolean: wave[key] = v != 0.0; break;
        }
      }
    }
    waves.push_back(std::move(wave));
  }
  out["waves"] = std::move(waves);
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
  return out.dump(2);
}

}  // namespace swfuzz
