#include "tools/PreviewSink.h"

#include <cstdio>
#include <cstring>

#include "swcore/host/VT_Image.h"
#include "tools/PreviewImage.h"

namespace swtool {

bool PreviewSink::open(const RunInfo& run) {
  run_ = run;
  error_.clear();
  return true;
}

bool PreviewSink::writeFrame(const OutputFrame& frame) {
  if (frame.frame != run_.lastFrame) return true;
  const PreviewImage picture = renderPreview(frame.mesh, kLongestSide);
  if (picture.rgb.empty()) return true;  // nothing to show (a surface of no extent)
  vantor::VT_Image image;
  if (!image.create(static_cast<std::uint32_t>(picture.width), static_cast<std::uint32_t>(picture.height), 8, 24)) {
    error_ = "preview: cannot create an image of " + std::to_string(picture.width) + " x " +
             std::to_string(picture.height) + " pixels";
    return false;
  }
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      std::memcpy(image.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)),
                  &picture.rgb[3 * (std::size_t(y) * std::size_t(picture.width) + std::size_t(x))], 3);
  // Written under a temporary name and renamed, like every other file of a
  // run, so "preview.png" is always a whole picture.
  const std::string path = run_.pathOf("preview.png");
  const std::string temporary = path + ".partial.png";
  if (!image.write(temporary.c_str()) || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    error_ = "cannot write '" + path + "'";
    return false;
  }
  return true;
}

}  // namespace swtool
