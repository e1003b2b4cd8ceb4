#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "tools/Scene.h"

namespace swtool {

/// `swcore run`: the scene (empty path: the built-in default scene) and the
/// command-line overrides of its settings.
struct RunOptions {
  std::string scenePath;
  std::string frames;   // "N" or "A-B"; empty: the scene's frames
  std::string outDir;   // empty: the scene's output directory
  std::optional<int> threads;  // the scene's worker count when not given
  std::string formats;  // "obj,ply,mdd,pc2"; empty: the scene's formats
  std::optional<std::uint64_t> seed;
  bool quiet = false;
  bool overwrite = false;  // remove files of an earlier run that this run would not replace
  bool force = false;      // run even when the outputs look larger than the free space
  std::optional<int> checkpointEvery;  // save the simulation's state after every N frames
  std::string checkpointDir;           // where checkpoints go and are looked for; empty: OUT/checkpoints
  std::string resume;                  // continue the run whose checkpoints are in this folder (or OUT/checkpoints below it)
};

/// Applies the command line's overrides (frames, formats, threads, seed,
/// output directory) to `scene`, with the scene file's checks. False, after
/// reporting each problem on `err` as a usage error, when any is refused.
bool applyOverrides(const RunOptions& options, Scene& scene, std::ostream& err);

/// Runs the scene and writes its outputs. Returns kExitOk, kExitUsage (bad
/// scene or options; nothing written) or kExitRunFailure (the run failed or
/// was interrupted; every file that exists under its final name is complete).
int runCommand(const RunOptions& options, std::ostream& out, std::ostream& err, bool errIsTerminal);

}  // namespace swtool
