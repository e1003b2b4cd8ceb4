/*
 * Bakes each frame's ocean tile into two OpenEXR images, an RGB float image of the three
 * displacement components and a one-channel Y image of folding. open keeps the run info and clears
 * the error. writeFrame checks the tile sizes, transposes the cell grid into top-to-bottom rows
 * and appends the tile size to the frame comment. It then writes the displacement image, then the
 * folding image. File names come from the stored run, so open must come first; failures set error_
 * and return false.
 */
#include "tools/ExrSink.h"

#include <cstdio>
#include <exception>
#include <vector>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStringAttribute.h>

namespace swtool {

namespace {

// Writes `channels` (name, values of width × height, rows top to bottom)
// to `path` under a temporary name, renamed when complete. Empty string on
// success, otherwise what went wrong.
std::string writeExr(const std::string& path, int width, int height, const std::string& comment,
                     const std::vector<std::pair<const char*, const std::vector<float>*>>& channels) {
  // Renaming after a full write means path is only replaced by a finished image; each failure
  // below removes the temporary.
  const std::string temporary = path + ".partial.exr";
  try {
    Imf::Header header(width, height);
    header.compression() = Imf::ZIP_COMPRESSION;
    header.insert("comments", Imf::StringAttribute(comment));
    for (const auto& [name, values] : channels) header.channels().insert(name, Imf::Channel(Imf::FLOAT));
    Imf::FrameBuffer buffer;
    // Each slice points into the caller's vector with a row stride of width floats, so every
    // vector must hold width × height values and outlive the write.
    for (const auto& [name, values] : channels)
      buffer.insert(name, Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(const_cast<float*>(values->data())),
                                     sizeof(float), sizeof(float) * std::size_t(width)));
    {
      // The inner scope destroys the OutputFile, closing it, before the rename below.
      Imf::OutputFile file(temporary.c_str(), header);
      file.setFrameBuffer(buffer);
      file.writePixels(height);
    }
  } catch (const std::exception& e) {
    std::remove(temporary.c_str());
    return e.what();
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return "cannot rename the finished file";
  }
  return {};
}

}  // namespace

bool ExrSink::open(const RunInfo& run) {
  run_ = run;
  error_.clear();
  return true;
}

bool ExrSink::writeFrame(const OutputFrame& frame) {
  const OceanTileFrame& tile = frame.ocean;
  if (tile.empty() || tile.displacement.size() != 3 * std::size_t(tile.M) * tile.N ||
      tile.folding.size() != std::size_t(tile.M) * tile.N) {
    error_ = "exr: the scene has no ocean wave whose tile could be baked";
    return false;
  }
  const int width = static_cast<int>(tile.M), height = static_cast<int>(tile.N);
  // Planes of rows top to bottom: image row r holds tile column j = N − 1 − r.
  std::vector<float> x(tile.displacement.size() / 3), y(x.size()), z(x.size()), folding(x.size());
  for (std::uint32_t i = 0; i < tile.M; ++i)
    for (std::uint32_t j = 0; j < tile.N; ++j) {
      const std::size_t cell = std::size_t(i) * tile.N + j;
      // For M = 4, N = 3, cell i = 1, j = 0 (index 3) lands at pixel (3 − 1 − 0) × 4 + 1 = 9, row
      // 2 column 1, so j = 0 fills the bottom row.
      const std::size_t pixel = std::size_t(tile.N - 1 - j) * tile.M + i;
      x[pixel] = tile.displacement[3 * cell];
      y[pixel] = tile.displacement[3 * cell + 1];
      z[pixel] = tile.displacement[3 * cell + 2];
      folding[pixel] = tile.folding[cell];
    }
  char size[96];
  std::snprintf(size, sizeof(size), "; ocean tile %g x %g m, %u x %u cells", double(tile.sizeX), double(tile.sizeZ),
                tile.M, tile.N);
  const std::string comment = frame.comment + size;
  const std::string displacementPath =
      run_.pathOf(frameFileName(run_.name + ".displacement", frame.frame, run_.lastFrame, "exr"));
  std::string problem = writeExr(displacementPath, width, height, comment, {{"R", &x}, {"G", &y}, {"B", &z}});
  if (problem.empty()) {
    const std::string foldingPath =
        run_.pathOf(frameFileName(run_.name + ".folding", frame.frame, run_.lastFrame, "exr"));
    // The folding image is written only after the displacement image succeeds; a folding failure
    // leaves the displacement file in place.
    problem = writeExr(foldingPath, width, height, comment, {{"Y", &folding}});
    if (!problem.empty()) problem = "cannot write '" + foldingPath + "': " + problem;
  } else {
    problem = "cannot write '" + displacementPath + "': " + problem;
  }
  if (!problem.empty()) {
    error_ = problem;
    return false;
  }
  return true;
}

}  // namespace swtool
