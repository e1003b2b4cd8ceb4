#pragma once

#include <cstddef>
#include <cstdint>

#include "swcore/common/Array.h"
#include "swcore/common/Export.h"

namespace vantor {

/// An 8-bit image: grey (8 bits per pixel) or RGB (24 bits per pixel), read
/// from and written to PNG and JPEG files. Stands in for the host platform's
/// image class; the codec behind it is private to the library.
///
/// Buffer layout: pixel (x, y) — column x from the left, row y from the top
/// of the file — starts at byte `bytesPerPixel() · (x · height() + y)`, so
/// each column is contiguous (the layout the foam image and the depth maps
/// address). Channels of a pixel follow each other (R, G, B).
///
/// Every refusal (`false`) leaves the image exactly as it was.
class SWCORE_API VT_Image {
 public:
  /// Largest width or height accepted, from `create` and from files.
  static constexpr std::uint32_t kMaxSide = 16384;
  /// Largest pixel count accepted (64 Mpixel: 192 MB as RGB).
  static constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;

  /// An empty image: 0 × 0, 8 bits per channel, 24 bits per pixel.
  VT_Image() = default;
  /// `create`d at once; an unacceptable format leaves it empty.
  VT_Image(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerChannel = 8,
           std::uint32_t bitsPerPixel = 24);

  /// Sizes the image and zeroes every byte. Accepts 8 bits per channel with 8
  /// (grey) or 24 (RGB) bits per pixel, and sizes up to `kMaxSide` per side
  /// and `kMaxPixels` in all; a zero width or height gives an empty image of
  /// that format. False, image unchanged, for anything else.
  bool create(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerChannel,
              std::uint32_t bitsPerPixel);
  /// Frees the pixels; the image becomes 0 × 0 and keeps its format.
  void destroy();

  /// Reads a PNG or JPEG file. Grey files (with or without alpha) become
  /// grey images, every other one RGB (alpha dropped). False, image
  /// unchanged, when the path is not a regular file, the file is empty,
  /// truncated or not a PNG or JPEG, or its size exceeds the limits above.
  bool read(const char* path);
  /// Writes the image as PNG, or JPEG (quality 95) when the path ends in
  /// ".jpg" or ".jpeg" (any case). False when the image is empty, the
  /// extension names neither format, or the file cannot be written.
  bool write(const char* path) const;
  /// Writes the first channel of every pixel as a grey PNG (or JPEG, by the
  /// extension as in `write`).
  bool writeGrey(const char* path) const;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint32_t bitsPerChannel() const { return 8; }
  std::uint32_t bitsPerPixel() const { return bytesPerPixel_ * 8; }
  std::uint32_t bytesPerPixel() const { return bytesPerPixel_; }
  bool empty() const { return pixels_.empty(); }
  /// width · height · bytesPerPixel bytes, laid out as described above.
  std::size_t bufferSize() const { return pixels_.size(); }
  unsigned char* getBuffer() { return pixels_.data(); }
  const unsigned char* getBuffer() const { return pixels_.data(); }
  /// First byte of pixel (x, y); the caller keeps x < width and y < height.
  unsigned char* pixel(std::uint32_t x, std::uint32_t y) {
    return pixels_.data() + offset(x, y);
  }
  const unsigned char* pixel(std::uint32_t x, std::uint32_t y) const {
    return pixels_.data() + offset(x, y);
  }

  /// Reverses the row order (row y becomes row height − 1 − y).
  void flipYpixels();
  /// Sets every byte to 0.
  void setZero();

 private:
  std::size_t offset(std::uint32_t x, std::uint32_t y) const {
    return (std::size_t{x} * height_ + y) * bytesPerPixel_;
  }
  bool writeChannels(const char* path, bool grey) const;

  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t bytesPerPixel_ = 3;
  Array<unsigned char> pixels_;
};

}  // namespace vantor
