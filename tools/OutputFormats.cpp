/*
 * Defines the table of every output the tool can write and the bit-mask helpers built on it: a set
 * of outputs is an unsigned mask whose bit i stands for row i of the table. A comma list is parsed
 * into a mask, which can then be widened with companions and always-written rows. Each row also
 * carries its sink factory, file-name pattern and a disk-size estimate. Names are matched
 * case-insensitively when parsing but exactly in outputBit.
 */
#include "tools/OutputFormats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#if SWCORE_TOOL_OPENEXR
#include "tools/ExrSink.h"
#endif
#include "swcore/waves/SwcFile.h"

#include "tools/FoamSink.h"
#include "tools/LibraryFileSink.h"
#include "tools/MddSink.h"
#include "tools/ObjSink.h"
#include "tools/Pc2Sink.h"
#include "tools/PlySink.h"
#include "tools/PreviewSink.h"
#include "tools/RestPoseSink.h"
#include "tools/Suggestion.h"

namespace swtool {

namespace {

// Typical OBJ line lengths for metre-scale numbers: a "v" or "vn" line about
// 36 bytes, a "vt" line about 24, an "f a/a/a b/b/b c/c/c" line about 44.
constexpr std::uint64_t kObjBytesPerVertex = 36 + 36 + 24;
// kObjBytesPerVertex above adds up one "v", one "vn" and one "vt" line; each triangle adds one "f"
// line.
constexpr std::uint64_t kObjBytesPerFace = 44;
// The rest pose has no normals.
constexpr std::uint64_t kRestObjBytesPerVertex = 36 + 24;

// Serves as each row's create function, so every table entry gets its own plain function pointer
// that builds a fresh sink.
template <class Sink>
std::unique_ptr<OutputSink> make() {
  return std::make_unique<Sink>();
}

// Clamps to the 32-bit range that the cache writers' fileSize takes, instead of wrapping:
// 5,000,000,000 frames become 4,294,967,295.
std::uint32_t count32(std::uint64_t n) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFFFFFFu)); }

// Inserting or moving a row renumbers the bits of every later row, so any mask kept as a number
// changes meaning.
constexpr OutputFormatInfo kOutputs[] = {
    {.key = "obj",
     .files = ".####.obj",
     .help = "one Wavefront OBJ per frame: positions, UVs, normals, triangles",
     .byDefault = true,
     .normals = FrameNormals::EveryFrame,
     .create = make<ObjSink>,
     .diskBytes = [](std::uint64_t v, std::uint64_t faces, std::uint64_t frames) {
       // For 1,000 vertices, 1,900 faces and 10 frames: 10 · (1,000 · 96 + 1,900 · 44) = 1,796,000
       // bytes.
       return frames * (v * kObjBytesPerVertex + faces * kObjBytesPerFace);
     }},
    {.key = "ply",
     .files = ".####.ply",
     .help = "one binary little-endian PLY per frame: x y z nx ny nz s t per vertex, triangles",
     .normals = FrameNormals::EveryFrame,
     .create = make<PlySink>,
     .diskBytes = [](std::uint64_t v, std::uint64_t faces,
                     std::uint64_t frames) { return frames * (256 + v * 32 + faces * 13); }},
    {.key = "mdd",
     .files = ".mdd",
     .help = "MDD point cache of every frame (big-endian; Blender, Houdini, LightWave)",
     .byDefault = true,
     .companion = "restPose",
     .create = make<MddSink>,
     .diskBytes = [](std::uint64_t v, std::uint64_t, std::uint64_t frames) {
       // The point caches take their size from their writers, given only frame and vertex counts;
       // faces are ignored.
       return MddWriter::fileSize(count32(frames), count32(v));
     }},
    {.key = "pc2",
     .files = ".pc2",
     .help = "PC2 point cache of every frame (little-endian POINTCACHE2; Blender, 3ds Max)",
     .byDefault = true,
     .companion = "restPose",
     .create = make<Pc2Sink>,
     .diskBytes = [](std::uint64_t v, std::uint64_t, std::uint64_t frames) {
       return Pc2Writer::fileSize(count32(frames), count32(v));
     }},
    {.key = "foam",
     .files = ".foam.####.png",
     .help = "one grey PNG per frame of the surface's foam (white = foam), laid on by the UVs",
     .create = make<FoamSink>,
     .diskBytes = [](std::uint64_t, std::uint64_t, std::uint64_t frames) -> std::uint64_t {
       return frames * 128ull * 128ull;  // a grey 128² picture, at most: PNG compresses
     }},
#if SWCORE_TOOL_OPENEXR
    {.key = "exr",
     .files = ".displacement.####.exr",
     .help = "the ocean tile per frame as float OpenEXR maps: displacement (R, G, B = x, y, z) and folding (Y)",
     .create = make<ExrSink>,
     .diskBytes = [](std::uint64_t, std::uint64_t, std::uint64_t frames) -> std::uint64_t {
       return frames * 16ull * 256ull * 256ull;  // four float channels of a 256² tile, at most: ZIP compresses
     }},
#endif
    {.key = "swc",
     .files = ".#####.swc",
     .help = "one SWC surface cache per frame (positions, velocities, placement), played back by a wave of kind "
             "\"sequence\"",
     .readsSurface = true,
     .create = make<SwcSink>,
     .diskBytes = [](std::uint64_t v, std::uint64_t,
                     std::uint64_t frames) { return frames * (vantor::SwcFile::kHeaderBytes + v * 48); }},
    {.key = "lwo",
     .files = ".####.lwo",
     .help = "one LightWave LWO2 object per frame: points, triangles, surface, UV map",
     .readsSurface = true,
     .create = make<LwoSink>,
     .diskBytes = [](std::uint64_t v, std::uint64_t faces,
                     std::uint64_t frames) { return frames * (160 + v * 28 + faces * 18); }},
    {.key = "lwob",
     .files = ".lwob.####.lwo",
     .help = "one LightWave LWOB object per frame, for older readers (at most 65535 vertices)",
     .readsSurface = true,
     .create = make<LwobSink>,
     .diskBytes = [](std::uint64_t v, std::uint64_t faces,
                     std::uint64_t frames) { return frames * (100 + v * 12 + faces * 10); }},
    {.key = "restPose",
     .files = ".rest.obj",
     .help = "the rest pose (OBJ without normals) the point caches apply to",
     .selectable = false,
     .create = make<RestPoseSink>,
     .diskBytes = [](std::uint64_t v, std::uint64_t faces, std::uint64_t) {
       // Written once per run, so the frame count is ignored.
       return v * kRestObjBytesPerVertex + faces * kObjBytesPerFace;
     }},
    {.key = "preview",
     .files = "preview.png",
     .help = "a shaded top view of the last frame, coloured by height",
     .selectable = false,
     .always = true,
     .normals = FrameNormals::LastFrame,
     .create = make<PreviewSink>,
     .diskBytes = [](std::uint64_t, std::uint64_t, std::uint64_t) -> std::uint64_t {
       return 3ull * PreviewSink::kLongestSide * PreviewSink::kLongestSide;  // at most: PNG compresses
     }},
};
// Rows become bits by shifting 1u by their index, so a 33rd row would overflow the unsigned mask.
static_assert(std::size(kOutputs) <= 32, "a set of outputs is a 32-bit mask");

// The keys a user may name, in table order, for suggestions and the known-formats list.
std::vector<std::string_view> selectableKeys() {
  std::vector<std::string_view> keys;
  for (const OutputFormatInfo& output : kOutputs)
    if (output.selectable) keys.push_back(output.key);
  return keys;
}

}  // namespace

std::span<const OutputFormatInfo> outputFormats() { return kOutputs; }

// Matches the key exactly, so case counts here, and it also finds rows that are not selectable:
// outputBit("restPose") is nonzero.
unsigned outputBit(std::string_view key) {
  for (std::size_t i = 0; i < std::size(kOutputs); ++i)
    if (kOutputs[i].key == key) return 1u << i;
  return 0;
}

unsigned defaultOutputs() {
  unsigned formats = 0;
  for (std::size_t i = 0; i < std::size(kOutputs); ++i)
    if (kOutputs[i].byDefault) formats |= 1u << i;
  return formats;
}

// Makes a single pass: only companions of the formats passed in are added, not companions of rows
// added by always. For formats = {mdd}, the result is mdd, restPose and preview.
unsigned withCompanions(unsigned formats) {
  unsigned all = formats;
  for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
    if (kOutputs[i].always) all |= 1u << i;
    if ((formats & (1u << i)) && !kOutputs[i].companion.empty()) all |= outputBit(kOutputs[i].companion);
  }
  return all;
}

// A pattern with a leading dot is appended to the stem ("surface" + ".mdd" gives "surface.mdd");
// any other pattern, such as "preview.png", is the whole name and ignores the stem.
std::string outputFileName(const OutputFormatInfo& output, const std::string& name) {
  if (!output.files.empty() && output.files.front() != '.') return std::string(output.files);
  return name + std::string(output.files);
}

// Clears formats first, so on error it holds the bits parsed before the bad name. The loop runs
// while start <= size, so an empty list or a trailing comma yields an empty name and fails;
// repeated names just OR in the same bit again.
std::string parseFormatList(std::string_view list, unsigned& formats) {
  formats = 0;
  std::size_t start = 0;
  while (start <= list.size()) {
    // After the last comma, find returns npos; clamping it to size makes the last piece run to the
    // end of the list.
    const std::size_t comma = std::min(list.find(',', start), list.size());
    std::string name(list.substr(start, comma - start));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name.empty()) return "empty format name in '" + std::string(list) + "'";
    unsigned bit = 0;
    for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
      std::string key(kOutputs[i].key);
      std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
      // Both sides are lowercased, so "OBJ" matches obj; rows that are not selectable, such as
      // restPose, never match and are reported as unknown.
      if (kOutputs[i].selectable && key == name) bit = 1u << i;
    }
    if (bit == 0)
      return "unknown output format '" + name + "'" + suggestion(name, selectableKeys()) +
             "; known formats: " + knownFormatsText();
    formats |= bit;
    // After the last piece, comma equals size, so start becomes size + 1 and the loop ends.
    start = comma + 1;
  }
  return {};
}

// Drops bits that are not selectable, so a mask from withCompanions prints only the formats a user
// could have named.
std::string formatListText(unsigned formats) {
  std::string text;
  for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
    if ((formats & (1u << i)) == 0 || !kOutputs[i].selectable) continue;
    if (!text.empty()) text += ',';
    text += kOutputs[i].key;
  }
  return text;
}

std::string knownFormatsText() {
  std::string text;
  for (std::string_view key : selectableKeys()) {
    if (!text.empty()) text += ", ";
    text += key;
  }
  return text;
}

}  // namespace swtool
