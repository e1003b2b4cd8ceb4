#pragma once

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "tools/RunCommand.h"

namespace swtool {

/// Exit codes of the tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitRunFailure = 1;  // the scene was fine but the run failed (disk, simulation)
inline constexpr int kExitUsage = 2;       // bad command line or bad scene; nothing was written

/// A command line as parsed, before anything runs.
struct CliRequest {
  enum class Command { Run, Validate, Info, Join };
  Command command = Command::Run;
  RunOptions run;         // Run
  std::string scenePath;  // Validate and Info (empty: the built-in default scene, Info only)
  std::vector<std::string> files;  // Join: the joined cache, then the caches of the ranges
};

/// Parses `argv`. Returns the request, or the exit code when parsing alone
/// finished the command: help and version (written to `out`) give kExitOk, a
/// bad command line (reported on `err`) kExitUsage.
std::variant<CliRequest, int> parseCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

/// The whole command line of `swcore`: parses `argv`, runs the command and
/// returns the exit code. Normal output goes to `out`, messages and progress
/// to `err`; `errIsTerminal` selects the progress bar over progress lines.
int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool errIsTerminal);

}  // namespace swtool
