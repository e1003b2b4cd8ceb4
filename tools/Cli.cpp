/*
 * Parses the swcore command line with CLI11 and dispatches it to the run, validate, info or join
 * command, returning the process exit code. parseCli builds one app with four subcommands. The run
 * options bind straight into the returned request, while the other commands' arguments land in
 * locals that are copied into the request once parsing shows which command was given. It either
 * returns the request or stops early with an exit code, and runCli then switches on the command.
 * Validate and info load the scene here; run and join are handed to their own functions.
 */
#include "tools/Cli.h"

#include <algorithm>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "swcore/common/Version.h"
#include "tools/JoinCommand.h"
#include "tools/OutputFormats.h"
#include "tools/RunCommand.h"
#include "tools/SceneFile.h"
#include "tools/SceneInfo.h"
#include "tools/Suggestion.h"

namespace swtool {

namespace {

constexpr const char* kDescription =
    "swcore runs a wave-surface scene (JSON) with the SWCore library and bakes the moving surface to files\n"
    "that 3D tools open: OBJ and PLY per frame, MDD and PC2 point caches with a rest-pose OBJ.\n"
    "Coordinates are metres, y up. Without a scene, 'swcore run' runs the built-in default scene\n"
    "(the same as scenes/default.json). Exit codes: 0 done, 1 the run failed, 2 bad command line or scene.";

// The --format help: one line per output a run can be asked for.
std::string formatsHelp() {
  // Only selectable outputs are listed, one per indented line as "key: help", so CLI11 prints them
  // beneath the --format option.
  std::string help = "comma-separated output formats:";
  for (const OutputFormatInfo& output : outputFormats()) {
    if (!output.selectable) continue;
    help += "\n  ";
    help += output.key;
    help += ": ";
    help += output.help;
  }
  return help;
}

// An empty path loads the built-in default scene. Errors are printed with a count worded "1 error"
// or "2 errors". A loadable scene is valid, and an estimated disk use above kLargeOutputBytes only
// warns on err: the exit code stays kExitOk.
int validateCommand(const std::string& path, std::ostream& out, std::ostream& err) {
  std::vector<SceneError> errors;
  const std::optional<LoadedScene> loaded = loadScene(path, errors);
  if (!loaded) {
    err << formatSceneErrors(path.empty() ? "(built-in default scene)" : path, errors);
    err << "swcore: " << errors.size() << (errors.size() == 1 ? " error" : " errors") << " in the scene\n";
    return kExitUsage;
  }
  const SceneCost cost = estimateCost(loaded->scene);
  out << loaded->source << ": valid (" << loaded->scene.waves.size() << " waves, " << cost.vertices
      << " vertices, " << loaded->scene.frames.count() << " frames)\n";
  if (cost.diskBytes > kLargeOutputBytes)
    err << "swcore: warning: the run writes about " << bytesText(cost.diskBytes) << " of files\n";
  return kExitOk;
}

// Loads the scene the same way as validate, but on failure prints only the errors, with no count
// line. On success it writes describeScene's text to out.
int infoCommand(const std::string& path, std::ostream& out, std::ostream& err) {
  std::vector<SceneError> errors;
  const std::optional<LoadedScene> loaded = loadScene(path, errors);
  if (!loaded) {
    err << formatSceneErrors(path.empty() ? "(built-in default scene)" : path, errors);
    return kExitUsage;
  }
  out << describeScene(*loaded);
  return kExitOk;
}

}  // namespace

// The variant's int means stop with that exit code, whether from help, version, an unknown command
// or a parse error. The CliRequest means the caller should dispatch it. require_subcommand(1)
// makes a command mandatory.
std::variant<CliRequest, int> parseCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app(kDescription, "swcore");
  app.set_version_flag("--version", std::string("swcore ") + vantor::swcoreVersion());
  app.require_subcommand(1);

  CliRequest request;
  // A reference, so CLI11 writes the run options into request.run itself and they need no copying
  // after parse.
  RunOptions& runOptions = request.run;
  CLI::App* run = app.add_subcommand("run", "Run a scene and write its outputs (the built-in default scene when none is given)");
  run->add_option("scene", runOptions.scenePath, "scene file (JSON); the built-in default scene when omitted");
  run->add_option("--frames", runOptions.frames, "frames to write: N (1 to N) or A-B; frames before A are simulated too")
      ->type_name("N|A-B");
  run->add_option("--out", runOptions.outDir, "output directory (created if missing)")->type_name("DIR");
  run->add_option("--threads", runOptions.threads, "worker threads (1-64); results are identical for any count")
      ->type_name("N");
  run->add_option("--format", runOptions.formats, formatsHelp())->type_name("LIST");
  run->add_option("--seed", runOptions.seed, "random seed of the scene (0-4294967295)")->type_name("S");
  run->add_flag("--quiet,-q", runOptions.quiet, "no progress and no summary; errors are still reported");
  run->add_flag("--overwrite", runOptions.overwrite,
                "remove the files of an earlier run under the same name that this run would not replace "
                "(other frames, other formats); without it the run refuses and lists them");
  run->add_flag("--force", runOptions.force, "run even when the estimated output size exceeds the free disk space");
  run->add_option("--checkpoint-every", runOptions.checkpointEvery,
                  "save the simulation's state after every N frames (OUT/checkpoints/NAME.NNNNN.swstate), so that "
                  "the run can be resumed and later ranges (--frames A-B) start from the nearest one")
      ->type_name("N");
  run->add_option("--checkpoints", runOptions.checkpointDir,
                  "folder of the checkpoints to write and to start from (default OUT/checkpoints)")
      ->type_name("DIR");
  run->add_option("--resume", runOptions.resume,
                  "continue an interrupted run from its newest checkpoint (DIR: its output folder or checkpoint "
                  "folder); the result is the same bytes as an uninterrupted run")
      ->type_name("DIR");

  // Filled by CLI11 during parse and copied into the request only if validate is the parsed
  // command; info and join follow the same pattern.
  std::string validatePath;
  CLI::App* validate = app.add_subcommand("validate", "Check a scene file and report every error with its JSON path");
  validate->add_option("scene", validatePath, "scene file (JSON)")->required();

  std::string infoPath;
  CLI::App* info = app.add_subcommand(
      "info", "Describe a scene: mesh size, waves and their parameters, estimated memory and disk use");
  info->add_option("scene", infoPath, "scene file (JSON); the built-in default scene when omitted");

  std::vector<std::string> joinFiles;
  CLI::App* join = app.add_subcommand(
      "join", "Join the point caches (MDD or PC2) of consecutive frame ranges into one, as a single run writes it");
  // expected(3, -1) demands at least three paths: the joined output plus two or more range caches.
  // runCli relies on this when it takes front() as the output.
  join->add_option("files", joinFiles, "the joined cache to write, then the caches of the ranges in order")
      ->expected(3, -1)
      ->required();

  app.footer(
      "Each command has its own options: 'swcore run --help' lists the run's (--frames, --out, --threads, --format,\n"
      "--seed, --quiet, --overwrite, --force, --checkpoint-every, --checkpoints, --resume); 'swcore info --help',\n"
      "'swcore validate --help' and 'swcore join --help' theirs.");

  // A first word that is no option and no command: name it, with the
  // command it most likely meant (CLI11 alone only says one is required).
  if (argc > 1 && argv[1][0] != '-') {
    // Only a first word that looks like no option is checked. A known command name falls through
    // to CLI11's normal parsing.
    const std::string_view word = argv[1];
    std::vector<std::string_view> commands;
    for (const CLI::App* command : app.get_subcommands({})) commands.push_back(command->get_name());
    if (std::find(commands.begin(), commands.end(), word) == commands.end()) {
      std::string hint = suggestion(word, commands);
      // suggestion() says " (did you mean 'run'?)"; this message puts it after a semicolon.
      if (hint.size() > 3) hint = "; " + hint.substr(2, hint.size() - 3);
      err << "swcore: unknown command '" << word << "'" << hint << "\n"
          << "Run with --help for the commands.\n";
      return kExitUsage;
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version are successful exits; every other parse error is a usage error.
    const int code = app.exit(e, out, err);
    // app.exit prints help, version or the error text and returns 0 only for help and version. Any
    // nonzero code is mapped to kExitUsage.
    return code == 0 ? kExitOk : kExitUsage;
  }

  if (run->parsed()) {
    // An empty list would quietly fall back to the scene's formats.
    if (run->count("--format") > 0 && runOptions.formats.find_first_not_of(" ,") == std::string::npos) {
      err << "swcore: --format: give at least one format (" << knownFormatsText() << ")\n";
      return kExitUsage;
    }
    request.command = CliRequest::Command::Run;
  } else if (validate->parsed()) {
    request.command = CliRequest::Command::Validate;
    request.scenePath = validatePath;
  } else if (join->parsed()) {
    request.command = CliRequest::Command::Join;
    request.files = joinFiles;
  } else if (info->parsed()) {
    request.command = CliRequest::Command::Info;
    request.scenePath = infoPath;
  } else {
    // Reached only when parse succeeded but none of the four subcommands reports being parsed.
    return kExitUsage;
  }
  return request;
}

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool errIsTerminal) {
  const std::variant<CliRequest, int> parsed = parseCli(argc, argv, out, err);
  // An early exit code from parseCli, including 0 for help or version, is returned unchanged.
  if (const int* code = std::get_if<int>(&parsed)) return *code;
  const CliRequest& request = std::get<CliRequest>(parsed);
  switch (request.command) {
    case CliRequest::Command::Run: return runCommand(request.run, out, err, errIsTerminal);
    case CliRequest::Command::Validate: return validateCommand(request.scenePath, out, err);
    case CliRequest::Command::Info: return infoCommand(request.scenePath, out, err);
    case CliRequest::Command::Join:
      // The first path is the cache to write; the remaining paths, in the order given, are the
      // range caches to join.
      return joinCommand(request.files.front(), {request.files.begin() + 1, request.files.end()}, out, err);
  }
  // Only reached for a command value outside the four cases handled above.
  return kExitUsage;
}

}  // namespace swtool
