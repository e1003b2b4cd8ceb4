/*
 * Lists files in a directory that a new run would leave untouched and that run.json would
 * therefore not describe. Each entry is first tested as a killed run's temporary file; otherwise
 * belongsTo matches it against each output format's file pattern, where "####" stands for a frame
 * number. Files of outputs not asked for are stale. Per-frame files count as replaced only inside
 * the frame range and under the exact name width the run writes. Files matching no format are
 * never reported.
 */
#include "tools/StaleOutputs.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <string_view>

#include "tools/AtomicFile.h"
#include "tools/OutputFormats.h"
#include "tools/OutputSink.h"

namespace swtool {

namespace {

bool isDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Whether `file` is a file of `output` for the stem `name`; `frame` gets its
// frame number for per-frame outputs (else 0).
bool belongsTo(const OutputFormatInfo& output, const std::string& name, std::string_view file, int& frame) {
  // Reset first, so an output with a single file reports frame 0 however it matches.
  frame = 0;
  const std::string pattern = outputFileName(output, name);
  const std::size_t hashes = pattern.find("####");
  if (hashes == std::string::npos) return file == pattern;
  const std::string_view before(pattern.data(), hashes);
  const std::string_view after(pattern.data() + hashes + 4, pattern.size() - hashes - 4);
  // The strict `<=` demands at least one digit between the two fixed parts: for "sea.####.obj",
  // the file "sea..obj" is rejected.
  if (file.size() <= before.size() + after.size() || !file.starts_with(before) || !file.ends_with(after))
    return false;
  const std::string_view digits = file.substr(before.size(), file.size() - before.size() - after.size());
  if (!isDigits(digits)) return false;
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), frame);
  // Still returns true, so a number too large for int stays counted as this output's file.
  if (parsed.ec != std::errc()) frame = -1;  // a number no run writes
  return true;
}

}  // namespace

std::vector<std::string> staleOutputs(const std::string& directory, const std::string& name, unsigned outputs,
                                      int firstFrame, int lastFrame) {
  std::vector<std::string> stale;
  std::error_code ec;
  // A missing folder, or any filesystem error caught in ec, yields an empty list instead of
  // throwing.
  if (!std::filesystem::is_directory(directory, ec)) return stale;
  const std::string partial = AtomicFile::temporaryPath("");
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
    const std::string file = entry.path().filename().string();
    if (file.find(partial) != std::string::npos && (file.starts_with(name + ".") || file.starts_with("preview."))) {
      stale.push_back(file);
      continue;
    }
    for (std::size_t i = 0; i < outputFormats().size(); ++i) {
      const OutputFormatInfo& output = outputFormats()[i];
      int frame = 0;
      if (!belongsTo(output, name, file, frame)) continue;
      // Bit i of the mask selects outputFormats()[i], so the mask depends on that list's order.
      const bool asked = (outputs & (1u << i)) != 0;
      bool replaced = asked;
      if (asked && output.files.find("####") != std::string_view::npos) {
        // Replaced only under the exact name this run gives that frame: the
        // frame number as wide as frameFileName makes it.
        std::string expected = outputFileName(output, name);
        const std::string numbered = frameFileName("", frame, lastFrame, "");  // ".0007."
        // Drops the dots at both ends of the numbered piece: ".0007." becomes "0007", which
        // replaces "####" in the pattern.
        expected.replace(expected.find("####"), 4, numbered.substr(1, numbered.size() - 2));
        replaced = frame >= firstFrame && frame <= lastFrame && file == expected;
      }
      if (!replaced) stale.push_back(file);
      // The first matching format decides, so each file is judged against one format at most.
      break;
    }
  }
  std::sort(stale.begin(), stale.end());
  return stale;
}

}  // namespace swtool
