// The run's preview picture: a top view that fills the picture with the
// surface's box, coloured by height and lit by the normals.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "swcore/host/VT_Image.h"
#include "tools/OutputSink.h"
#include "tools/PreviewImage.h"
#include "tools/PreviewSink.h"
#include "tools/ToolTestSupport.h"

namespace swtool {
namespace {

// A 4 m x 2 m rectangle in the x-z plane (two triangles) whose height rises
// along x from 0 to 1 m; normals straight up.
struct Ramp {
  std::vector<float> positions{0, 0, 0, 4, 1, 0, 4, 1, 2, 0, 0, 2};
  std::vector<float> normals{0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
  std::vector<std::uint32_t> triangles{0, 2, 1, 0, 3, 2};
  MeshArrays arrays() const { return {positions, normals, {}, triangles}; }
};

int brightness(const PreviewImage& image, int x, int y) {
  const std::size_t at = 3 * (std::size_t(y) * std::size_t(image.width) + std::size_t(x));
  return image.rgb[at] + image.rgb[at + 1] + image.rgb[at + 2];
}

TEST(PreviewImage, FillsThePictureWithTheBoxAndColoursByHeight) {
  const Ramp ramp;
  const PreviewImage image = renderPreview(ramp.arrays(), 64);
  ASSERT_EQ(image.width, 64) << "the longer side, x, fills the picture";
  ASSERT_EQ(image.height, 32) << "the aspect ratio is kept";
  ASSERT_EQ(image.rgb.size(), 3u * 64 * 32);
  // Lit the same everywhere (one normal): only the height changes the colour.
  EXPECT_LT(brightness(image, 1, 16), brightness(image, 32, 16));
  EXPECT_LT(brightness(image, 32, 16), brightness(image, 62, 16));
  EXPECT_EQ(brightness(image, 32, 2), brightness(image, 32, 29)) << "no change along z";
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 32; ++y) ASSERT_NE(brightness(image, x, y), 3 * 32) << "every pixel is covered";
}

TEST(PreviewImage, ANormalFacingTheSunIsBrighterAndUncoveredPixelsAreBackground) {
  // One triangle over half of a 2 m square, flat, and the same one tilted
  // towards the sun (which stands towards +x).
  const std::vector<float> flatNormals{0, 1, 0, 0, 1, 0, 0, 1, 0};
  const std::vector<float> tiltedNormals{0.3f, 0.95f, 0, 0.3f, 0.95f, 0, 0.3f, 0.95f, 0};
  const std::vector<float> positions{0, 0, 0, 2, 0, 2, 2, 0, 0};
  const std::vector<std::uint32_t> triangles{0, 1, 2};
  const PreviewImage flat = renderPreview({positions, flatNormals, {}, triangles}, 16);
  const PreviewImage tilted = renderPreview({positions, tiltedNormals, {}, triangles}, 16);
  ASSERT_EQ(flat.width, 16);
  ASSERT_EQ(flat.height, 16);
  EXPECT_LT(brightness(flat, 12, 3), brightness(tilted, 12, 3));
  EXPECT_EQ(brightness(flat, 2, 13), 3 * 32) << "below the diagonal nothing is drawn";
}

TEST(PreviewImage, NothingToShowGivesAnEmptyPicture) {
  const std::vector<float> point{1, 2, 3};
  EXPECT_TRUE(renderPreview({point, {}, {}, {}}, 64).rgb.empty());
  const std::vector<std::uint32_t> triangles{0, 0, 0};
  EXPECT_TRUE(renderPreview({point, {}, {}, triangles}, 64).rgb.empty()) << "a surface of no extent";
}

using PreviewFile = test::TempDirTest;

TEST_F(PreviewFile, OnlyTheLastFrameIsWrittenAsAPng) {
  Ramp ramp;
  RunInfo run;
  run.directory = dir_.string();
  run.name = "sea";
  run.firstFrame = 1;
  run.lastFrame = 2;
  PreviewSink sink;
  ASSERT_TRUE(sink.open(run));
  OutputFrame frame;
  frame.frame = 1;
  frame.mesh = ramp.arrays();
  ASSERT_TRUE(sink.writeFrame(frame)) << sink.error();
  EXPECT_FALSE(std::filesystem::exists(path("preview.png")));
  frame.frame = 2;
  ASSERT_TRUE(sink.writeFrame(frame)) << sink.error();
  ASSERT_TRUE(sink.finish());
  vantor::VT_Image image;
  ASSERT_TRUE(image.read(path("preview.png").c_str()));
  EXPECT_EQ(image.width(), std::uint32_t(PreviewSink::kLongestSide));
  EXPECT_EQ(image.height(), std::uint32_t(PreviewSink::kLongestSide / 2));
  EXPECT_EQ(image.bitsPerPixel(), 24u);
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename(), "preview.png") << "no temporary file is left";
}

}  // namespace
}  // namespace swtool
