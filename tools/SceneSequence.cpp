/*
 * Finds, names and checks the SWC frame files that a sequence wave plays. sequenceFileOf turns a
 * scene's path into one frame file; for a folder it scans for names made of a stem, digits and
 * ".swc", keeping the lowest number for each stem. sequencePlayMode maps the scene's play-mode
 * word to the wave's constant. checkSequenceFits builds the first frame's name from the wave's
 * naming settings and reads that file against the surface mesh's grid, so a mismatch is caught
 * before a run relies on the sequence.
 */
#include "tools/SceneSequence.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <system_error>

#include "swcore/host/FileNameStitcher.h"
#include "swcore/mesh/SWMalla.h"
#include "swcore/waves/SwcFile.h"
#include "swcore/waves/SwcWave.h"

namespace swtool {

namespace {

namespace fs = std::filesystem;

// "NAME.00001.swc" → stem "NAME." and number 1; false for other names.
bool splitFrameName(const std::string& name, std::string& stem, long long& number) {
  constexpr std::string_view kExtension = ".swc";
  // A name that is only ".swc", or that lacks the extension, is rejected before any digits are
  // looked at.
  if (name.size() <= kExtension.size() || name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) != 0)
    return false;
  const std::size_t end = name.size() - kExtension.size();
  std::size_t begin = end;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(name[begin - 1]))) --begin;
  // The digits are counted back from the extension: in "NAME.00001.swc" begin stops at the first
  // '0', giving stem "NAME." and number 1. No digits, or more than nine, means the name is not a
  // frame name.
  if (begin == end || end - begin > 9) return false;
  stem = name.substr(0, begin);
  number = std::stoll(name.substr(begin, end - begin));
  return true;
}

}  // namespace

std::string sequenceFileOf(const std::string& path, std::string& error) {
  error.clear();
  std::error_code ec;
  const fs::path given(path);
  if (fs::is_regular_file(given, ec)) return path;
  if (!fs::is_directory(given, ec)) {
    error = "no file or folder '" + path + "'";
    return {};
  }
  // The lowest-numbered file of each sequence in the folder.
  std::map<std::string, std::pair<long long, std::string>> sequences;
  // Listing errors end the loop through ec instead of throwing, and are reported after it.
  for (fs::directory_iterator it(given, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    std::string stem;
    long long number = 0;
    if (!splitFrameName(name, stem, number)) continue;
    auto found = sequences.find(stem);
    // Keeps the lowest number for each stem: if NAME.00003.swc and NAME.00001.swc are both
    // present, NAME.00001.swc is kept.
    if (found == sequences.end() || number < found->second.first)
      sequences[stem] = {number, it->path().string()};
  }
  if (ec) {
    error = "cannot list the folder '" + path + "': " + ec.message();
    return {};
  }
  if (sequences.empty()) {
    error = "the folder '" + path + "' holds no numbered SWC files (NAME.00001.swc, as --format swc writes them)";
    return {};
  }
  // Several stems leave the choice ambiguous; the message lists them in the map's sorted order.
  if (sequences.size() > 1) {
    std::string names;
    for (const auto& [stem, first] : sequences) names += (names.empty() ? "" : ", ") + stem + "*.swc";
    error = "the folder '" + path + "' holds several sequences (" + names + "); name one file of the one to play";
    return {};
  }
  return sequences.begin()->second.second;
}

int sequencePlayMode(const std::string& name) {
  if (name == "once") return vantor::SwcWave::kPlayOnce;
  if (name == "loop") return vantor::SwcWave::kPlayLoop;
  if (name == "pingpong") return vantor::SwcWave::kPlayPingPong;
  return -1;
}

bool checkSequenceFits(const vantor::SwcWave& wave, const SWMalla& mesh, std::string& error) {
  if (wave.getNumFrames() < 1) {
    error = "no file of the sequence '" + std::string(wave.getPath().c_str()) + "' was found";
    return false;
  }
  const std::string first = vantor::FileNameStitcher::instance().composeFrameName(
      wave.getPrefix().c_str(), wave.getFirstFrame(), wave.getExtension().c_str(), wave.getExtensionOrder(),
      wave.getPadding());
  if (first.empty()) {
    error = "the name of the sequence's first file does not fit";
    return false;
  }
  vantor::SwcFile file;
  // A negative vertex count is passed as 0, so it does not wrap to a huge unsigned value.
  const auto vertices = static_cast<std::uint32_t>(mesh.numVrtx > 0 ? mesh.numVrtx : 0);
  switch (file.read(first.c_str(), vertices, mesh.numVrtxX, mesh.numVrtxZ)) {
    case vantor::SwcFile::ReadResult::kRead:
      return true;
    case vantor::SwcFile::ReadResult::kUnopenable:
      error = "cannot open '" + first + "'";
      return false;
    case vantor::SwcFile::ReadResult::kShort:
      error = "'" + first + "' is shorter than a frame of this surface (" + std::to_string(vertices) + " vertices)";
      return false;
    case vantor::SwcFile::ReadResult::kGridMismatch:
      error = "'" + first + "' was recorded from a grid of " + std::to_string(file.header().numVrtxX) + " × " +
              std::to_string(file.header().numVrtxZ) + " vertices; this surface has " + std::to_string(mesh.numVrtxX) +
              " × " + std::to_string(mesh.numVrtxZ) + " (give it the recorded size and polygonSize)";
      return false;
  }
  // Reached only for a result value outside the cases listed above.
  return false;
}

}  // namespace swtool
