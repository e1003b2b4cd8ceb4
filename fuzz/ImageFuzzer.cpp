// Image files (PNG, JPEG) read through the host's image class, as depth maps
// and foam images reach the library.
//
// Input: the file's bytes (written to a scratch file, since images are read
// by path).
//
// Checks, besides crashes and sanitizer reports: a refused file leaves the
// image exactly as it was; an accepted one has a size within the limits and
// a buffer of width · height · bytes per pixel, and written as PNG it reads
// back to the same pixels.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "FuzzSupport.h"
#include "swcore/host/VT_Image.h"

using namespace swfuzz;

namespace {

std::string scratchPath(const char* extension) {
  return (std::filesystem::temp_directory_path() /
          ("swcore-fuzz-image-" + std::to_string(getpid()) + extension))
      .string();
}

// The target's two scratch files, removed when the process ends normally
// (each process has its own, named after its id).
struct ScratchFiles {
  const std::string input = scratchPath(".img");
  const std::string png = scratchPath(".png");
  ~ScratchFiles() {
    std::error_code error;
    std::filesystem::remove(input, error);
    std::filesystem::remove(png, error);
  }
};

bool writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

bool samePixels(const vantor::VT_Image& a, const vantor::VT_Image& b) {
  return a.width() == b.width() && a.height() == b.height() && a.bytesPerPixel() == b.bytesPerPixel() &&
         a.bufferSize() == b.bufferSize() &&
         (a.bufferSize() == 0 || std::memcmp(a.getBuffer(), b.getBuffer(), a.bufferSize()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ScratchFiles scratch;
  const std::string& input = scratch.input;
  const std::string& png = scratch.png;
  if (!writeFile(input, data, size)) fail("cannot write the scratch file");

  // An image that holds something, so that a refusal has something to keep.
  vantor::VT_Image image(3, 2, 8, 24);
  image.pixel(1, 1)[2] = 200;
  const vantor::VT_Image before = image;
  if (!image.read(input.c_str())) {
    SWFUZZ_CHECK(samePixels(image, before), "a refused file changed the image");
    return 0;
  }
  SWFUZZ_CHECK(image.width() <= vantor::VT_Image::kMaxSide && image.height() <= vantor::VT_Image::kMaxSide,
               "an accepted image beyond the side limit");
  SWFUZZ_CHECK(std::uint64_t{image.width()} * image.height() <= vantor::VT_Image::kMaxPixels,
               "an accepted image beyond the pixel limit");
  SWFUZZ_CHECK(image.bytesPerPixel() == 1 || image.bytesPerPixel() == 3, "an image of neither grey nor RGB");
  SWFUZZ_CHECK(image.bufferSize() == std::size_t{image.width()} * image.height() * image.bytesPerPixel(),
               "a buffer of another size than the image");
  if (image.empty()) return 0;
  // A small file may declare a large image; writing it back as PNG under the
  // sanitizers then takes longer than the fuzzer's per-input limit. The reader
  // is what is under test: round-trip only images of up to a million pixels.
  if (std::uint64_t{image.width()} * image.height() > (std::uint64_t{1} << 20)) return 0;

  SWFUZZ_CHECK(image.write(png.c_str()), "an accepted image cannot be written");
  vantor::VT_Image again;
  SWFUZZ_CHECK(again.read(png.c_str()), "the PNG an image wrote is refused");
  SWFUZZ_CHECK(samePixels(again, image), "write and read give other pixels");
  return 0;
}
