#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace swtool {

class OutputSink;

/// Which frames' normals an output reads (`OutputFrame::mesh.normals`); the
/// run reads normals off the surface only for frames some output reads them of.
enum class FrameNormals { None, LastFrame, EveryFrame };

/// One output of the tool: the one place that names it. The format list of
/// scenes and `--format`, `--help`, `swcore info`, the disk estimate and the
/// "files" of run.json all read this table; the run loop only sees the sinks
/// it creates.
struct OutputFormatInfo {
  /// The name in format lists and the key in run.json's "files".
  std::string_view key = {};
  /// The file name after the run's stem: ".####.obj" (one file per frame,
  /// "####" standing for the frame number) or ".mdd" (one file per run).
  /// An output whose file does not take the stem starts with no dot ("preview.png").
  std::string_view files = {};
  /// One line for `--help`, `swcore info` and the documentation.
  std::string_view help = {};
  /// False for outputs that are only written as another one's companion or always.
  bool selectable = true;
  /// Part of a scene's formats when the scene names none.
  bool byDefault = false;
  /// Written by every run, whatever the formats.
  bool always = false;
  /// Reads the surface itself (`OutputFrame::surface`) rather than the frame's
  /// copy of it: the run writes it on its own thread, before the surface steps on.
  bool readsSurface = false;
  /// The frames whose normals it reads; without them a frame's normals are empty.
  FrameNormals normals = FrameNormals::None;
  /// Key of an output this one needs beside it (the caches' rest pose), or empty.
  std::string_view companion = {};
  std::unique_ptr<OutputSink> (*create)() = nullptr;
  /// Estimated bytes written for a run of this mesh and frame count.
  std::uint64_t (*diskBytes)(std::uint64_t vertices, std::uint64_t faces, std::uint64_t frames) = nullptr;
};

/// Every output, in the order the run opens them and run.json lists them. A
/// set of outputs is a bit mask: bit i is row i.
std::span<const OutputFormatInfo> outputFormats();

/// The bit of output `key` (exact, lower case), or 0 when there is none.
unsigned outputBit(std::string_view key);
/// The outputs of a scene that names none.
unsigned defaultOutputs();
/// `formats` with the companions they need and the outputs every run writes:
/// what a run with these formats writes.
unsigned withCompanions(unsigned formats);
/// The file name of an output for a run whose stem is `name`.
std::string outputFileName(const OutputFormatInfo& output, const std::string& name);

/// Parses a format list such as "obj,ply,mdd" (scene entries and --format;
/// case does not matter). Empty string on success, else the message.
std::string parseFormatList(std::string_view list, unsigned& formats);
/// "obj,mdd": the selectable outputs in `formats`, in table order.
std::string formatListText(unsigned formats);
/// "obj, ply, mdd, pc2": every selectable output.
std::string knownFormatsText();

}  // namespace swtool
