#pragma once

#include <ostream>

namespace swtool {

/// Exit codes of the tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitRunFailure = 1;  // the scene was fine but the run failed (disk, simulation)
inline constexpr int kExitUsage = 2;       // bad command line or bad scene; nothing was written

/// The whole command line of `swcore`: parses `argv`, runs the command and
/// returns the exit code. Normal output goes to `out`, messages and progress
/// to `err`; `errIsTerminal` selects the progress bar over progress lines.
int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool errIsTerminal);

}  // namespace swtool
