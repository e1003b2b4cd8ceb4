#pragma once

#include <cstdint>
#include <string>

class SWMalla;

namespace vantor {
class SwcWave;
}

namespace swtool {

/// One file of the SWC sequence a scene names (`NAME.00001.swc`, as
/// `--format swc` writes them): `path` itself when it is a file, else the
/// lowest-numbered file of the one sequence the folder `path` holds. Empty,
/// with `error`, when there is none, or when the folder holds several
/// sequences. The path is used as a file path only: nothing in it is read
/// as a format.
std::string sequenceFileOf(const std::string& path, std::string& error);

/// The play modes of a sequence wave by scene name ("once", "loop",
/// "pingpong"); -1 for another name.
int sequencePlayMode(const std::string& name);

/// Whether the sequence's files fit `mesh`: the first file is read whole
/// and its grid compared with the mesh's. False, with `error`, otherwise.
bool checkSequenceFits(const vantor::SwcWave& wave, const SWMalla& mesh, std::string& error);

}  // namespace swtool
