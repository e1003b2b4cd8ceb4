#include "tools/RunCommand.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "swcore/common/Version.h"
#include "tools/AtomicFile.h"
#include "tools/Checkpoint.h"
#include "tools/Cli.h"
#include "tools/OutputFormats.h"
#include "tools/OutputPipeline.h"
#include "tools/OutputSink.h"
#include "tools/Progress.h"
#include "tools/SceneBodies.h"
#include "tools/SceneFile.h"
#include "tools/SceneInfo.h"
#include "tools/SceneSurface.h"
#include "tools/StaleOutputs.h"

namespace swtool {

namespace {

volatile std::sig_atomic_t gStopRequested = 0;

extern "C" void requestStop(int) { gStopRequested = 1; }

// Catches Ctrl-C and termination for the length of a run, so the loop can
// stop between frames and drop its unfinished caches; restores the previous
// handlers afterwards.
class StopSignals {
 public:
  StopSignals() {
    gStopRequested = 0;
    previousInt_ = std::signal(SIGINT, requestStop);
    previousTerm_ = std::signal(SIGTERM, requestStop);
  }
  ~StopSignals() {
    std::signal(SIGINT, previousInt_);
    std::signal(SIGTERM, previousTerm_);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  void (*previousInt_)(int);
  void (*previousTerm_)(int);
};

// Whether the surface at a frame follows from the clock alone, given the
// frame before it (the fractal's velocity is its height's change over the
// last step): then a run can start one frame before its first directly.
// Gerstner, fractal and ocean waves evaluate the rest positions at the
// time; the spectrum evaluates the vertices where the last step left them,
// which is the time alone only while nothing moves them sideways (no
// Gerstner or ocean wave beside it, an untilted surface). Foam and bodies
// carry state from frame to frame.
bool followsFromTimeAlone(const Scene& scene) {
  if (scene.foam.enabled || !scene.bodies.empty()) return false;
  bool spectrum = false;
  bool sideways = false;
  for (const WaveSettings& wave : scene.waves) {
    if (wave.kind == "spectrum")
      spectrum = true;
    else if (wave.kind == "gerstner" || wave.kind == "ocean")
      sideways = true;
    else if (wave.kind != "fractal")
      return false;
  }
  const bool tilted = scene.surface.angles[0] != 0.0 || scene.surface.angles[2] != 0.0;
  return !(spectrum && (sideways || tilted));
}

std::string absolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

// `swcore run --resume DIR`: the newest checkpoint in DIR/checkpoints (DIR is
// then the run's output folder, wherever it has been moved) or in DIR itself.
bool findResumeCheckpoint(const std::string& dir, CheckpointFile& checkpoint, bool& dirIsOutput,
                          std::string& error) {
  std::string folder = dir;
  std::error_code ec;
  dirIsOutput = std::filesystem::is_directory(std::filesystem::path(dir) / "checkpoints", ec);
  if (dirIsOutput) folder = (std::filesystem::path(dir) / "checkpoints").string();
  const auto found = listCheckpoints(folder, "");
  if (found.empty()) {
    error = "--resume: no checkpoint (*.NNNNN.swstate) in '" + folder + "'";
    return false;
  }
  return checkpoint.read(found.back().second, error);
}

}  // namespace

bool applyOverrides(const RunOptions& options, Scene& scene, std::ostream& err) {
  bool ok = true;
  if (!options.frames.empty()) {
    const std::string problem = parseFrameRange(options.frames, scene.frames);
    if (!problem.empty()) {
      err << "swcore: --frames: " << problem << "\n";
      ok = false;
    }
  }
  if (!options.formats.empty()) {
    const std::string problem = parseFormatList(options.formats, scene.outputs.formats);
    if (!problem.empty()) {
      err << "swcore: --format: " << problem << "\n";
      ok = false;
    }
  }
  if (options.threads) {
    if (*options.threads < 1 || *options.threads > kMaxWorkers) {
      err << "swcore: --threads: must lie between 1 and " << kMaxWorkers << " (got " << *options.threads << ")\n";
      ok = false;
    } else {
      scene.surface.workers = *options.threads;
    }
  }
  if (options.seed) {
    if (*options.seed > 0xFFFFFFFFull) {
      err << "swcore: --seed: must lie between 0 and 4294967295\n";
      ok = false;
    } else {
      scene.seed = static_cast<std::uint32_t>(*options.seed);
    }
  }
  if (!options.outDir.empty()) scene.outputs.directory = options.outDir;
  return ok;
}

namespace {

// Bytes free for an unprivileged user in `dir`, or in the nearest existing
// folder above it when it does not exist yet; the largest number when unknown.
std::uint64_t freeSpace(const std::string& dir) {
  std::filesystem::path at = std::filesystem::absolute(dir);
  std::error_code ec;
  while (!std::filesystem::exists(at, ec) && at.has_parent_path() && at.parent_path() != at) at = at.parent_path();
  const std::filesystem::space_info space = std::filesystem::space(at, ec);
  if (ec) return std::numeric_limits<std::uint64_t>::max();
  return space.available;
}

// Takes back a body's forces table that an interrupted run left unfinished:
// its header and the lines of frames `first` to `done`, in order, are kept;
// anything after them is cut off.
bool reopenForces(AtomicFile& file, const std::string& path, int first, int done, std::string& error) {
  const std::string partial = AtomicFile::temporaryPath(path);
  std::string text;
  if (std::FILE* in = std::fopen(partial.c_str(), "rb")) {
    char block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof(block), in)) > 0) text.append(block, got);
    std::fclose(in);
  } else {
    error = partial + ": the unfinished forces table to continue is missing";
    return false;
  }
  const std::string header = forcesCsvHeader();
  std::size_t keep = text.starts_with(header) ? header.size() : std::string::npos;
  for (int frame = first; keep != std::string::npos && frame <= done; ++frame) {
    const std::string lead = std::to_string(frame) + ",";
    const std::size_t end = text.find('\n', keep);
    keep = text.compare(keep, lead.size(), lead) == 0 && end != std::string::npos ? end + 1 : std::string::npos;
  }
  if (keep == std::string::npos) {
    error = partial + ": the unfinished forces table does not hold frames " + std::to_string(first) + " to " +
            std::to_string(done);
    return false;
  }
  const std::span<const unsigned char> start(reinterpret_cast<const unsigned char*>(header.data()), header.size());
  if (!file.reopen(path, keep, start)) {
    error = file.error();
    return false;
  }
  return true;
}

}  // namespace

int runCommand(const RunOptions& givenOptions, std::ostream& out, std::ostream& err, bool errIsTerminal) {
  (void)out;
  RunOptions options = givenOptions;
  // The checkpoint the run starts from, if any: the newest one of the run
  // to resume, or the nearest one before the first frame to write.
  CheckpointFile checkpoint;
  bool fromCheckpoint = false;
  if (!options.resume.empty()) {
    if (!options.scenePath.empty() || !options.frames.empty() || !options.formats.empty() || options.seed ||
        !options.outDir.empty() || options.checkpointEvery || options.overwrite) {
      err << "swcore: --resume continues a run with its own scene, frames, formats, seed, folder and checkpoint "
             "interval; give only --threads, --quiet, --force or --checkpoints besides it\n";
      return kExitUsage;
    }
    std::string problem;
    bool dirIsOutput = false;
    if (!findResumeCheckpoint(options.resume, checkpoint, dirIsOutput, problem)) {
      err << "swcore: " << problem << "; nothing was written\n";
      return kExitUsage;
    }
    fromCheckpoint = true;
    const CheckpointRun& was = checkpoint.run();
    options.scenePath = was.scenePath;
    options.frames = std::to_string(was.firstFrame) + "-" + std::to_string(was.lastFrame);
    options.seed = was.seed;
    options.outDir = dirIsOutput ? options.resume : was.outDir;
    options.checkpointEvery = was.every;
    if (options.checkpointDir.empty())
      options.checkpointDir = std::filesystem::path(checkpoint.path()).parent_path().string();
  }
  if (options.checkpointEvery && (*options.checkpointEvery < 1 || *options.checkpointEvery > kMaxFrame)) {
    err << "swcore: --checkpoint-every: must lie between 1 and " << kMaxFrame << "\n";
    return kExitUsage;
  }
  std::vector<SceneError> errors;
  std::optional<LoadedScene> loaded = loadScene(options.scenePath, errors);
  if (!loaded) {
    err << formatSceneErrors(options.scenePath.empty() ? "(built-in default scene)" : options.scenePath, errors);
    err << "swcore: " << errors.size() << (errors.size() == 1 ? " error" : " errors")
        << " in the scene; nothing was written\n";
    return kExitUsage;
  }
  Scene& scene = loaded->scene;
  if (!applyOverrides(options, scene, err)) return kExitUsage;
  if (fromCheckpoint) scene.outputs.formats = checkpoint.run().formats;

  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  const std::string& dir = scene.outputs.directory;
  const std::string& name = scene.outputs.name;
  const unsigned formats = scene.outputs.formats;
  const FrameRange frames = scene.frames;
  auto fail = [&](const std::string& message) {
    err << "swcore: " << message << "\n";
    return kExitRunFailure;
  };

  // Ctrl-C from here on stops the run cleanly: between frames, after the
  // set-up, or after the outputs are opened, never leaving a temporary file.
  StopSignals stopSignals;
  const bool keepsCaches = options.checkpointEvery.value_or(0) > 0;
  auto interrupted = [keepsCaches](int frame) {
    return "interrupted before frame " + std::to_string(frame) + "; frames already written are complete, " +
           (keepsCaches ? "the point caches are kept unfinished" : "the point caches were not written");
  };
  const unsigned outputs = withCompanions(formats);

  // Checkpoints: written every N frames, and read to start from. A scene
  // whose state follows from the clock alone starts at its first frame directly.
  const int checkpointEvery = options.checkpointEvery.value_or(0);
  const std::string checkpointDir =
      !options.checkpointDir.empty() ? options.checkpointDir : (std::filesystem::path(dir) / "checkpoints").string();
  const bool foamLayer = scene.foam.enabled || (formats & outputBit("foam")) != 0;
  CheckpointRun checkpointRun;
  checkpointRun.sceneDigest = sceneDigest(loaded->text, scene.seed, foamLayer);
  checkpointRun.scenePath = absolutePath(options.scenePath);
  checkpointRun.outDir = absolutePath(dir);
  checkpointRun.name = name;
  checkpointRun.firstFrame = frames.first;
  checkpointRun.lastFrame = frames.last;
  checkpointRun.formats = formats;
  checkpointRun.seed = scene.seed;
  checkpointRun.every = checkpointEvery;
  bool fromClock = false;
  if (fromCheckpoint) {
    if (checkpoint.run().sceneDigest != checkpointRun.sceneDigest) {
      err << "swcore: checkpoint '" << checkpoint.path() << "' was written for another scene (or the scene file "
          << checkpointRun.scenePath << " has changed since); nothing was written\n";
      return kExitUsage;
    }
  } else if (frames.first > 1) {
    if (followsFromTimeAlone(scene)) {
      fromClock = true;
    } else {
      // The nearest checkpoint before the first frame: its state is that of
      // a run that simulated every frame up to it.
      const auto found = listCheckpoints(checkpointDir, name);
      auto nearest = found.end();
      for (auto it = found.begin(); it != found.end(); ++it)
        if (it->first < frames.first) nearest = it;
      if (nearest != found.end()) {
        std::string problem;
        if (!checkpoint.read(nearest->second, problem)) {
          err << "swcore: " << problem << "; remove it or run without it; nothing was written\n";
          return kExitUsage;
        }
        if (checkpoint.run().sceneDigest != checkpointRun.sceneDigest) {
          err << "swcore: checkpoint '" << checkpoint.path() << "' was written for another scene (another scene "
              << "file, seed or foam setting); remove it or choose another --checkpoints folder; nothing was written\n";
          return kExitUsage;
        }
        fromCheckpoint = true;
      }
    }
  }
  const int resumedFrame = fromCheckpoint ? checkpoint.frame() : 0;
  if (resumedFrame > frames.last) {
    err << "swcore: checkpoint '" << checkpoint.path() << "' lies after the run's last frame " << frames.last << "\n";
    return kExitUsage;
  }
  // Whole-run files (point caches) that a resumed run continues are not files of an earlier run.
  auto continuedFile = [&](const std::string& file) {
    if (!givenOptions.resume.empty() && resumedFrame >= frames.first)
      for (std::size_t i = 0; i < outputFormats().size(); ++i)
        if ((outputs & (1u << i)) && outputFormats()[i].create()->spansRun() &&
            file == AtomicFile::temporaryPath(outputFileName(outputFormats()[i], name)))
          return true;
    return false;
  };

  // Files of an earlier run that this one would leave beside its own.
  std::vector<std::string> stale = staleOutputs(dir, name, outputs, frames.first, frames.last);
  std::erase_if(stale, continuedFile);
  if (!stale.empty() && !options.overwrite) {
    std::string list;
    constexpr std::size_t kListed = 8;
    for (std::size_t i = 0; i < stale.size() && i < kListed; ++i) list += "\n  " + stale[i];
    if (stale.size() > kListed) list += "\n  ... and " + std::to_string(stale.size() - kListed) + " more";
    return fail("'" + dir + "' holds " + std::to_string(stale.size()) +
                " file(s) of an earlier run that this run would not replace, so run.json would not describe them:" +
                list + "\nremove them, choose another --out, or give --overwrite to remove them first");
  }
  // Room for the outputs (the folder, or the nearest existing one above it).
  const std::uint64_t needed = estimateCost(scene).diskBytes;
  const std::uint64_t available = freeSpace(dir);
  if (needed > available && !options.force)
    return fail("the outputs need about " + bytesText(needed) + " but '" + dir + "' has " + bytesText(available) +
                " free; free some space, choose another --out or fewer frames or formats, or give --force");

  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail("cannot create the output directory '" + dir + "': " + ec.message());
  for (const std::string& file : stale) {
    if (!std::filesystem::remove(std::filesystem::path(dir) / file, ec) && ec)
      return fail("cannot remove '" + (std::filesystem::path(dir) / file).string() + "': " + ec.message());
  }

  // Baking foam needs the surface's foam layer: the scene's, or the defaults.
  if ((formats & outputBit("foam")) != 0) scene.foam.enabled = true;
  SceneSurface surface;
  const bool bakeOcean = (formats & outputBit("exr")) != 0;
  surface.setOceanBake(bakeOcean);
  // Every output of the run, with the companions they need, in table order.
  // The writer thread takes the outputs that read only the frame; those that
  // read the surface itself are written here, before it steps on. (After the
  // surface: an output may read its triangles and UVs until it is destroyed.)
  std::vector<std::unique_ptr<OutputSink>> sinks;
  std::vector<std::unique_ptr<OutputSink>> surfaceSinks;
  for (std::size_t i = 0; i < outputFormats().size(); ++i)
    if (outputs & (1u << i))
      (outputFormats()[i].readsSurface ? surfaceSinks : sinks).push_back(outputFormats()[i].create());
  // What depends only on the triangles and UVs starts while the waves are set up.
  surface.setTopologyReady([&] {
    for (auto& sink : sinks) sink->prepare(surface.uvs(), surface.triangles());
  });
  if (!surface.build(scene)) return fail(loaded->source + ": " + surface.error());
  // Bodies float on the surface; their mesh files are found beside the scene file.
  SceneBodies bodies;
  {
    std::string problem;
    const std::string sceneDir =
        options.scenePath.empty() ? std::string() : std::filesystem::path(options.scenePath).parent_path().string();
    if (!bodies.build(scene.bodies, surface.library(), sceneDir, problem))
      return fail(loaded->source + ": " + problem);
  }
  if (fromCheckpoint) {
    std::string problem;
    if (!checkpoint.applyTo(surface, bodies, problem)) return fail(problem);
  } else if (fromClock) {
    surface.setClockAfter(frames.first - 2);
  }
  const double setupSeconds = elapsed();
  if (gStopRequested) return fail(interrupted(1));

  const std::string version = std::string("SWCore ") + vantor::swcoreVersion();
  const double dt = 1.0 / scene.surface.frameRate;

  // The rest positions serve the outputs' `open` only; the UVs and
  // triangles of every frame are the surface's, held for the run.
  std::vector<float> restPositions;
  surface.readRestPositions(restPositions);
  RunInfo run;
  run.directory = dir;
  run.name = name;
  run.firstFrame = frames.first;
  run.lastFrame = frames.last;
  run.frameRate = scene.surface.frameRate;
  run.version = version;
  run.restPose = {restPositions, {}, surface.uvs(), surface.triangles()};
  // On failure every output drops what it has not finished; with
  // checkpoints, point caches keep theirs for `--resume`.
  // The newest checkpoint a `--resume` would continue from.
  int lastCheckpoint = givenOptions.resume.empty() ? 0 : resumedFrame;
  auto failRun = [&](const std::string& message) {
    for (auto* list : {&sinks, &surfaceSinks})
      for (auto& sink : *list) {
        if (checkpointEvery > 0 && sink->spansRun())
          sink->keepUnfinished();
        else
          sink->discard();
      }
    if (lastCheckpoint > 0)
      return fail(message + "\nthe state after frame " + std::to_string(lastCheckpoint) +
                  " is saved; continue the run with: swcore run --resume " + checkpointRun.outDir);
    if (checkpointEvery > 0)
      return fail(message + "\nno checkpoint was written yet: run it again from the start");
    return fail(message);
  };
  const bool continueCaches = !givenOptions.resume.empty() && resumedFrame >= frames.first;
  for (auto* list : {&sinks, &surfaceSinks})
    for (auto& sink : *list) {
      if (continueCaches && sink->spansRun()) sink->continueAfter(resumedFrame - frames.first + 1);
      if (!sink->open(run)) return failRun(sink->error());
      if (gStopRequested) return failRun(interrupted(1));
    }

  // Each body writes its mesh in the mesh formats of the run (a point cache
  // with the body's own rest pose), and NAME.forces.csv. Body meshes are
  // small: the run's thread writes them while the writer thread has the surface.
  struct BodyOutputs {
    SceneBody* body;
    RunInfo run;
    std::vector<std::unique_ptr<OutputSink>> sinks;
    AtomicFile forces;
  };
  std::vector<BodyOutputs> bodyOutputs(bodies.bodies().size());
  // Like the surface's, with checkpoints a body's point caches and forces
  // table stay behind unfinished for `--resume`.
  auto discardBodies = [&] {
    for (auto& o : bodyOutputs) {
      for (auto& sink : o.sinks) {
        if (checkpointEvery > 0 && sink->spansRun())
          sink->keepUnfinished();
        else
          sink->discard();
      }
      if (checkpointEvery > 0 && o.forces.isOpen())
        o.forces.detach();
      else
        o.forces.abandon();
    }
  };
  for (std::size_t b = 0; b < bodies.bodies().size(); ++b) {
    BodyOutputs& o = bodyOutputs[b];
    o.body = bodies.bodies()[b].get();
    o.run = run;
    o.run.name = o.body->settings().name;
    o.run.restPose = o.body->restMesh();
    for (std::size_t i = 0; i < outputFormats().size(); ++i)
      if ((outputs & (1u << i)) && writesBodyMesh(outputFormats()[i])) o.sinks.push_back(outputFormats()[i].create());
    for (auto& sink : o.sinks) {
      if (continueCaches && sink->spansRun()) sink->continueAfter(resumedFrame - frames.first + 1);
      if (!sink->open(o.run)) {
        discardBodies();
        return failRun(sink->error());
      }
    }
    const std::string forcesPath = run.pathOf(o.run.name + ".forces.csv");
    if (continueCaches) {
      // The unfinished table goes on after the checkpoint's frame.
      std::string problem;
      if (!reopenForces(o.forces, forcesPath, frames.first, resumedFrame, problem)) {
        discardBodies();
        return failRun(problem);
      }
    } else {
      if (!o.forces.open(forcesPath)) {
        discardBodies();
        return failRun(o.forces.error());
      }
      o.forces.append(forcesCsvHeader());
    }
  }

  // Every output is open: the rest positions (12 bytes a vertex) are done with.
  run.restPose.positions = {};
  std::vector<float>().swap(restPositions);
  // The frames whose normals an output reads (12 bytes a vertex a frame in flight).
  bool normalsEveryFrame = false, normalsLastFrame = false;
  for (std::size_t i = 0; i < outputFormats().size(); ++i)
    if ((outputs & (1u << i)) && !outputFormats()[i].readsSurface) {
      normalsEveryFrame = normalsEveryFrame || outputFormats()[i].normals == FrameNormals::EveryFrame;
      normalsLastFrame = normalsLastFrame || outputFormats()[i].normals == FrameNormals::LastFrame;
    }

  // Frames in flight: those written side by side (one, or an output's lanes)
  // and the one being stepped.
  std::size_t framesInFlight = 2;
  for (const auto& sink : sinks) framesInFlight = std::max(framesInFlight, static_cast<std::size_t>(sink->lanes()) + 1);
  Progress progress(err, errIsTerminal, options.quiet, frames.count());
  double simulateSeconds = 0.0;
  double hereWriteSeconds = 0.0;  // outputs written on this thread (the surface's own, bodies)
  std::string failure;
  if (checkpointEvery > 0) {
    std::filesystem::create_directories(checkpointDir, ec);
    if (ec) return failRun("cannot create the checkpoint folder '" + checkpointDir + "': " + ec.message());
  }
  OutputPipeline pipeline(sinks, framesInFlight);
  const int startFrame = fromCheckpoint ? resumedFrame + 1 : fromClock ? frames.first - 1 : 1;
  for (int f = startFrame; f <= frames.last && failure.empty(); ++f) {
    if (gStopRequested) {
      failure = interrupted(f);
      break;
    }
    // Frames before the first written one are simulated too: waves with
    // state (and the clock) must reach the first frame the same way as in a full run.
    const double beforeStep = elapsed();
    surface.step(f);
    bodies.advance(f * dt, dt);
    simulateSeconds += elapsed() - beforeStep;
    // A checkpoint holds the state after frame f and the point caches'
    // frames up to it, on disk.
    auto saveCheckpoint = [&]() {
      if (checkpointEvery == 0 || f % checkpointEvery != 0 || !failure.empty()) return;
      if (!pipeline.drain()) return;  // an output failed; the pipeline says why
      for (auto* list : {&sinks, &surfaceSinks})
        for (auto& sink : *list)
          if (failure.empty() && sink->spansRun() && !sink->flushToDisk()) failure = sink->error();
      for (auto& o : bodyOutputs) {
        for (auto& sink : o.sinks)
          if (failure.empty() && sink->spansRun() && !sink->flushToDisk()) failure = sink->error();
        if (failure.empty() && !o.forces.flush()) failure = o.forces.error();
      }
      std::string problem;
      const std::string path = (std::filesystem::path(checkpointDir) / checkpointFileName(name, f)).string();
      if (failure.empty() && !writeCheckpoint(path, checkpointRun, f, surface, bodies, problem)) failure = problem;
      if (failure.empty()) lastCheckpoint = f;
    };
    if (f < frames.first) {
      saveCheckpoint();
      continue;
    }

    OutputPipeline::Slot* slot = pipeline.acquire();
    if (slot == nullptr) break;  // an output failed; the pipeline says why
    const bool withNormals = normalsEveryFrame || (normalsLastFrame && f == frames.last);
    if (!surface.readFrame(slot->positions, slot->normals, withNormals)) {
      pipeline.release(slot);
      failure = "frame " + std::to_string(f) + ": " + surface.error();
      break;
    }
    char comment[96];
    std::snprintf(comment, sizeof(comment), "%s frame %d t=%.6g s", version.c_str(), f, f * dt);
    slot->frame.frame = f;
    slot->frame.time = f * dt;
    slot->frame.comment = comment;
    slot->frame.mesh = {slot->positions, slot->normals, surface.uvs(), surface.triangles()};
    surface.readFoam(slot->frame.foam);
    if (bakeOcean) surface.readOceanTile(slot->frame.ocean);
    pipeline.submit(slot);

    const double beforeHere = elapsed();
    if (!surfaceSinks.empty()) {
      OutputFrame surfaceFrame;
      surfaceFrame.frame = f;
      surfaceFrame.time = f * dt;
      surfaceFrame.comment = comment;
      surfaceFrame.surface = &surface.mesh();
      for (auto& sink : surfaceSinks)
        if (failure.empty() && !sink->writeFrame(surfaceFrame)) failure = sink->error();
    }
    for (auto& o : bodyOutputs) {
      OutputFrame bodyFrame;
      bodyFrame.frame = f;
      bodyFrame.time = f * dt;
      bodyFrame.comment = comment;
      bodyFrame.mesh = o.body->frameMesh();
      for (auto& sink : o.sinks)
        if (failure.empty() && !sink->writeFrame(bodyFrame)) failure = sink->error();
      o.forces.append(forcesCsvLine(f, f * dt, o.body->state()));
    }
    hereWriteSeconds += elapsed() - beforeHere;
    saveCheckpoint();
    progress.update(f - frames.first + 1, f);
  }
  // Everything handed over is written unless the run stops early.
  const bool written = pipeline.close(failure.empty());
  progress.finish();
  if (!written && failure.empty()) failure = pipeline.error();
  if (!failure.empty()) {
    discardBodies();
    return failRun(failure);
  }
  for (auto* list : {&sinks, &surfaceSinks})
    for (auto& sink : *list)
      if (!sink->finish()) {
        discardBodies();
        return failRun(sink->error());
      }
  for (auto& o : bodyOutputs) {
    for (auto& sink : o.sinks)
      if (!sink->finish()) {
        discardBodies();
        return failRun(sink->error());
      }
    if (!o.forces.commit()) return failRun(o.forces.error());
  }
  const double writeSeconds = pipeline.writeSeconds() + hereWriteSeconds;

  const double totalSeconds = elapsed();
  nlohmann::ordered_json summary;
  summary["tool"] = "swcore";
  summary["version"] = vantor::swcoreVersion();
  summary["scene"] = loaded->source;
  summary["seed"] = scene.seed;
  summary["workers"] = scene.surface.workers;
  summary["frames"] = {{"first", frames.first},
                       {"last", frames.last},
                       {"count", frames.count()},
                       {"frameRate", scene.surface.frameRate},
                       {"firstTime", frames.first * dt},
                       {"lastTime", frames.last * dt}};
  if (fromCheckpoint)
    summary["start"] = {{"frame", startFrame}, {"from", "checkpoint"}, {"checkpoint", checkpoint.path()}};
  else
    summary["start"] = {{"frame", startFrame}, {"from", fromClock ? "clock" : "beginning"}};
  if (checkpointEvery > 0) summary["checkpoints"] = {{"every", checkpointEvery}, {"directory", checkpointDir}};
  summary["mesh"] = {{"vertices", surface.vertexCount()}, {"triangles", surface.faceCount()}};
  nlohmann::ordered_json waves = nlohmann::ordered_json::array();
  for (const auto& [waveName, kind] : surface.waves()) waves.push_back({{"name", waveName}, {"kind", kind}});
  summary["waves"] = waves;
  nlohmann::ordered_json bodyList = nlohmann::ordered_json::array();
  for (const auto& o : bodyOutputs) {
    nlohmann::ordered_json bodyFiles;
    for (std::size_t i = 0; i < outputFormats().size(); ++i)
      if ((outputs & (1u << i)) && writesBodyMesh(outputFormats()[i]))
        bodyFiles[std::string(outputFormats()[i].key)] = outputFileName(outputFormats()[i], o.run.name);
    bodyFiles["forces"] = o.run.name + ".forces.csv";
    bodyList.push_back({{"name", o.run.name}, {"mass", o.body->rigid().mass()}, {"files", bodyFiles}});
  }
  if (!bodyList.empty()) summary["bodies"] = bodyList;
  nlohmann::ordered_json files;
  for (std::size_t i = 0; i < outputFormats().size(); ++i)
    if (outputs & (1u << i)) files[std::string(outputFormats()[i].key)] = outputFileName(outputFormats()[i], name);
  summary["outputs"] = {{"directory", dir},
                        {"files", files},
                        {"coordinates", "metres, y up, scene frame"},
                        {"uv", "planar over the rest bounding box: u = (x - minX) / (maxX - minX), "
                               "v = (z - minZ) / (maxZ - minZ)"}};
  if (scene.foam.enabled)
    summary["foam"] = {{"resolution", scene.foam.resolution},
                       {"diffusion", scene.foam.diffusion},
                       {"dissipation", scene.foam.dissipation},
                       {"depthMap", scene.foam.depthMap},
                       {"folding", {{"threshold", scene.foam.folding.threshold}, {"amount", scene.foam.folding.amount}}},
                       {"crests", {{"threshold", scene.foam.crests.threshold}, {"amount", scene.foam.crests.amount}}}};
  summary["timings"] = {{"setupSeconds", setupSeconds},
                        {"simulationSeconds", simulateSeconds},
                        {"writingSeconds", writeSeconds},
                        {"totalSeconds", totalSeconds},
                        {"framesPerSecond", totalSeconds > 0 ? frames.count() / totalSeconds : 0.0}};
  AtomicFile runJson;
  if (!runJson.open(run.pathOf("run.json"))) return fail(runJson.error());
  runJson.append(summary.dump(2) + "\n");
  if (!runJson.commit()) return fail(runJson.error());

  if (!options.quiet) {
    char line[160];
    std::snprintf(line, sizeof(line), "swcore: %d frames of %u vertices in %.2f s (%.1f fps), ", frames.count(),
                  surface.vertexCount(), totalSeconds, totalSeconds > 0 ? frames.count() / totalSeconds : 0.0);
    err << line << formatListText(formats) << " written to " << dir << "/\n" << std::flush;
  }
  return kExitOk;
}

}  // namespace swtool
