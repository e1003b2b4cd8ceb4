#pragma once

#include <string>
#include <vector>

namespace swtool {

/// Files in `directory` that an earlier run under the stem `name` left and
/// that a run of `outputs` (a set as from withCompanions) over frames
/// `firstFrame`..`lastFrame` would not replace: frames outside the range or
/// under another number width, files of outputs not asked for, and temporary
/// files of a run that was killed. Left beside the new run, run.json would
/// not describe them. File names only, sorted; empty when the folder does not exist.
std::vector<std::string> staleOutputs(const std::string& directory, const std::string& name, unsigned outputs,
                                      int firstFrame, int lastFrame);

}  // namespace swtool
