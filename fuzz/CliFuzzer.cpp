// The command line of the swcore tool.
//
// Input: the arguments after the program name, each ended by a NUL byte
// (at most kMaxArguments). Nothing runs: a scene path is parsed but never
// opened, and `run` applies its options to the built-in default scene.
//
// Checks, besides crashes and sanitizer reports: a finished parse (help,
// version, error) exits 0 or 2 and says why; a refused option is reported;
// an accepted command line, written back in canonical form, parses to the
// same request and the same settings.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "FuzzSupport.h"
#include "tools/Cli.h"
#include "tools/DefaultScene.h"
#include "tools/RunCommand.h"
#include "tools/Scene.h"

using namespace swfuzz;

namespace {

constexpr std::size_t kMaxArguments = 16;

const swtool::Scene& defaultScene() {
  static const swtool::Scene scene = [] {
    std::vector<swtool::SceneError> errors;
    std::optional<swtool::Scene> parsed = swtool::parseScene(swtool::defaultSceneText(), errors);
    if (!parsed) fail("the built-in default scene is refused");
    return *parsed;
  }();
  return scene;
}

std::variant<swtool::CliRequest, int> parse(const std::vector<std::string>& args, std::string& out,
                                            std::string& err) {
  std::vector<const char*> argv{"swcore"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream o, e;
  auto result = swtool::parseCli(static_cast<int>(argv.size()), argv.data(), o, e);
  out = o.str();
  err = e.str();
  return result;
}

// The settings a run request ends with, or nothing when they are refused.
std::optional<swtool::Scene> applied(const swtool::CliRequest& request, std::string& err) {
  swtool::Scene scene = defaultScene();
  std::ostringstream e;
  const bool ok = swtool::applyOverrides(request.run, scene, e);
  err = e.str();
  if (!ok) return std::nullopt;
  return scene;
}

// A request as a canonical command line (options in `--name=value` form).
std::vector<std::string> canonical(const swtool::CliRequest& request, const swtool::Scene* scene) {
  using Command = swtool::CliRequest::Command;
  switch (request.command) {
    // A scene path follows "--": "++" alone ends a subcommand for the parser
    // (CLI11), so `run ++` would name no scene, while `run -- ++` names "++".
    case Command::Validate: return {"validate", "--", request.scenePath};
    case Command::Info:
      if (request.scenePath.empty()) return {"info"};
      return {"info", "--", request.scenePath};
    case Command::Join: {
      // "--" keeps a file name that starts with '-' from reading as an option.
      std::vector<std::string> args{"join", "--"};
      args.insert(args.end(), request.files.begin(), request.files.end());
      return args;
    }
    case Command::Run: break;
  }
  const swtool::RunOptions& o = request.run;
  std::vector<std::string> args{"run"};
  if (!o.frames.empty())
    args.push_back("--frames=" + std::to_string(scene->frames.first) + "-" + std::to_string(scene->frames.last));
  if (!o.outDir.empty()) args.push_back("--out=" + o.outDir);
  if (o.threads) args.push_back("--threads=" + std::to_string(*o.threads));
  if (!o.formats.empty()) args.push_back("--format=" + swtool::formatListText(scene->outputs.formats));
  if (o.seed) args.push_back("--seed=" + std::to_string(*o.seed));
  if (o.quiet) args.push_back("--quiet");
  if (!o.scenePath.empty()) {
    args.push_back("--");
    args.push_back(o.scenePath);
  }
  return args;
}

bool sameSettings(const swtool::Scene& a, const swtool::Scene& b) {
  return a.frames.first == b.frames.first && a.frames.last == b.frames.last &&
         a.outputs.formats == b.outputs.formats && a.outputs.directory == b.outputs.directory &&
         a.surface.workers == b.surface.workers && a.seed == b.seed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  defaultScene();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::size_t start = 0;
  for (std::size_t i = 0; i < size && args.size() < kMaxArguments; ++i) {
    if (data[i] != 0) continue;
    args.emplace_back(reinterpret_cast<const char*>(data) + start, i - start);
    start = i + 1;
  }

  std::string out, err;
  const auto result = parse(args, out, err);
  if (const int* code = std::get_if<int>(&result)) {
    SWFUZZ_CHECK(*code == swtool::kExitOk || *code == swtool::kExitUsage, "an exit code other than 0 or 2");
    SWFUZZ_CHECK(*code == swtool::kExitOk ? !out.empty() : !err.empty(), "a finished parse that says nothing");
    return 0;
  }
  const swtool::CliRequest& request = std::get<swtool::CliRequest>(result);
  std::optional<swtool::Scene> scene;
  if (request.command == swtool::CliRequest::Command::Run) {
    scene = applied(request, err);
    if (!scene) {
      SWFUZZ_CHECK(!err.empty(), "a refused option is not reported");
      return 0;
    }
  }

  // A path or a directory that starts with '-' reads as an option when
  // written back; such command lines are kept as they came.
  const std::string& path = request.command == swtool::CliRequest::Command::Run ? request.run.scenePath
                                                                                 : request.scenePath;
  if (!path.empty() && path[0] == '-') return 0;

  const auto again = parse(canonical(request, scene ? &*scene : nullptr), out, err);
  SWFUZZ_CHECK(std::holds_alternative<swtool::CliRequest>(again), "the canonical command line is refused");
  const swtool::CliRequest& second = std::get<swtool::CliRequest>(again);
  SWFUZZ_CHECK(second.command == request.command, "the canonical command line names another command");
  if (request.command != swtool::CliRequest::Command::Run) {
    SWFUZZ_CHECK(second.scenePath == request.scenePath, "the canonical command line names another scene");
    SWFUZZ_CHECK(second.files == request.files, "the canonical command line names other files");
    return 0;
  }
  SWFUZZ_CHECK(second.run.scenePath == request.run.scenePath, "the canonical command line names another scene");
  SWFUZZ_CHECK(second.run.quiet == request.run.quiet, "the canonical command line changes --quiet");
  const std::optional<swtool::Scene> secondScene = applied(second, err);
  SWFUZZ_CHECK(secondScene.has_value(), "the canonical command line's options are refused");
  SWFUZZ_CHECK(sameSettings(*scene, *secondScene), "the canonical command line gives other settings");
  return 0;
}
