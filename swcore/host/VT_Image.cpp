#include "swcore/host/VT_Image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

// The PNG and JPEG codecs (stb_image, stb_image_write) are compiled into this
// one source, with every function static: nothing of them is visible outside
// it, so a host that links its own copy of stb sees no clash. Only the two
// formats the library reads are built in.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wtype-limits"
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#endif
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace vantor {

namespace {

static_assert(VT_Image::kMaxSide == STBI_MAX_DIMENSIONS, "the codec's own bound and ours agree");

// A PNG or JPEG file can hold at most this much (a 64 Mpixel RGB image
// compresses to far less); a larger file is refused before it is read.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;

bool sizeAcceptable(std::uint64_t width, std::uint64_t height) {
  return width <= VT_Image::kMaxSide && height <= VT_Image::kMaxSide && width * height <= VT_Image::kMaxPixels;
}

// The whole file, or nothing when the path is not a regular, non-empty file
// that can be read to its end.
bool slurp(const char* path, std::vector<unsigned char>& bytes) {
  if (path == nullptr) return false;
  struct stat info {};
  if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (info.st_size <= 0 || static_cast<std::uint64_t>(info.st_size) > kMaxFileBytes) return false;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) return false;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return false;
  return true;
}

enum class FileKind { kNone, kPng, kJpeg };

FileKind kindOfPath(const char* path) {
  if (path == nullptr) return FileKind::kNone;
  std::string_view name(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return FileKind::kNone;
  std::string extension;
  for (char c : name.substr(dot + 1)) extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "png") return FileKind::kPng;
  if (extension == "jpg" || extension == "jpeg") return FileKind::kJpeg;
  return FileKind::kNone;
}

// The codec grows its buffer of compressed PNG data to each IDAT chunk's
// stated length before it reads the chunk, so a short file that claims a
// chunk of gigabytes makes it allocate them (found by fuzzing: 80 bytes
// asked for 1.6 GB). A PNG whose chunks, walked as the codec walks them
// (length, type, data, CRC) up to IEND, do not lie within the file is
// refused before the codec sees it; what the codec then allocates for the
// compressed data stays within twice the file's size.
bool pngChunksFit(const std::vector<unsigned char>& file) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return true;  // no PNG
  std::size_t at = 8;
  while (file.size() - at >= 8) {
    const std::uint64_t length = (std::uint64_t{file[at]} << 24) | (std::uint64_t{file[at + 1]} << 16) |
                                 (std::uint64_t{file[at + 2]} << 8) | file[at + 3];
    const bool end = std::memcmp(file.data() + at + 4, "IEND", 4) == 0;
    if (length > file.size() - at - 8) return false;
    at += 8 + static_cast<std::size_t>(length);
    if (end || file.size() - at < 4) return true;
    at += 4;  // CRC
  }
  return true;  // cut inside a chunk header: the codec refuses the file itself
}

// Where a JPEG's data begins after its start-of-image marker (FF, any FF
// fill bytes, D8, as the codec finds it), or 0 for a file that is no JPEG.
std::size_t jpegStart(const std::vector<unsigned char>& file) {
  if (file.empty() || file[0] != 0xFF) return 0;
  std::size_t i = 1;
  while (i < file.size() && file[i] == 0xFF) ++i;
  return i < file.size() && file[i] == 0xD8 ? i + 1 : 0;
}

// The codec builds each Huffman table of a JPEG (DHT segment) into arrays
// of 256 codes before it checks how many codes the table declares: a table
// whose 16 code counts add up to more than 256 writes past them (found by
// fuzzing the image reader). Such a file is refused before the codec sees
// it. The walk follows the codec's own: after the SOI marker, bytes are
// skipped up to the next FF; FF fill bytes, stuffed FF 00 and restart
// markers pass; every other marker but SOI and EOI heads a segment of its
// stated length; a DHT segment is read table by table, as the codec reads
// it, even past its stated length; the walk ends at EOI. Every byte the
// codec could take for a Huffman table is checked. `afterStart`: the byte
// after the start-of-image marker.
bool jpegHuffmanTablesFit(const std::vector<unsigned char>& file, std::size_t afterStart) {
  const std::size_t size = file.size();
  auto byteAt = [&](std::size_t i) -> unsigned { return i < size ? file[i] : 0u; };  // the codec reads 0 past the end
  std::size_t i = afterStart;
  while (i < size) {
    if (file[i] != 0xFF) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < size && file[j] == 0xFF) ++j;
    if (j >= size) return true;
    const unsigned marker = file[j];
    i = j + 1;
    if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) continue;
    if (marker == 0xD9) return true;
    const std::size_t length = (byteAt(i) << 8) | byteAt(i + 1);
    if (marker == 0xC4) {
      long left = static_cast<long>(length) - 2;
      std::size_t at = i + 2;
      while (left > 0) {
        const unsigned q = byteAt(at);
        if ((q >> 4) > 1 || (q & 15) > 3) return true;  // the codec refuses the table itself
        unsigned codes = 0;
        for (std::size_t k = 1; k <= 16; ++k) codes += byteAt(at + k);
        if (codes > 256) return false;
        at += 17 + codes;
        left -= 17 + static_cast<long>(codes);
      }
    }
    if (length < 2) return true;  // the codec refuses a segment shorter than its length field
    i += length;
  }
  return true;
}

// stb decodes a JPEG cut short as if the rest were blank; a whole file ends
// its last scan with the end-of-image marker (FF D9). In entropy-coded data
// FF is always followed by 00 or a restart code, so the marker pair is not
// found there by accident.
bool jpegComplete(const std::vector<unsigned char>& file) {
  std::size_t lastScan = std::string_view::npos;
  for (std::size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xDA) lastScan = i;
  if (lastScan == std::string_view::npos) return false;
  for (std::size_t i = lastScan + 2; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xD9) return true;
  return false;
}

void appendToVector(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* bytes = static_cast<const unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

VT_Image::VT_Image(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerChannel,
                   std::uint32_t bitsPerPixel) {
  create(width, height, bitsPerChannel, bitsPerPixel);
}

bool VT_Image::create(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerChannel,
                      std::uint32_t bitsPerPixel) {
  if (bitsPerChannel != 8 || (bitsPerPixel != 8 && bitsPerPixel != 24)) return false;
  if (!sizeAcceptable(width, height)) return false;
  const std::uint32_t bytesPerPixel = bitsPerPixel / 8;
  const std::uint64_t bytes = std::uint64_t{width} * height * bytesPerPixel;
  Array<unsigned char> pixels(static_cast<std::uint32_t>(bytes));  // value-initialised: zero
  pixels_.swap(pixels);
  const bool none = bytes == 0;
  width_ = none ? 0 : width;
  height_ = none ? 0 : height;
  bytesPerPixel_ = bytesPerPixel;
  return true;
}

void VT_Image::destroy() {
  pixels_.release();
  width_ = 0;
  height_ = 0;
}

bool VT_Image::read(const char* path) {
  std::vector<unsigned char> file;
  if (!slurp(path, file)) return false;
  if (file.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  const int length = static_cast<int>(file.size());

  const std::size_t jpegData = jpegStart(file);
  const bool isJpeg = jpegData != 0;
  if (isJpeg && !jpegHuffmanTablesFit(file, jpegData)) return false;
  if (!pngChunksFit(file)) return false;

  // The header alone first: the size is checked before any pixel is decoded.
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(file.data(), length, &width, &height, &channels)) return false;
  if (width <= 0 || height <= 0 || !sizeAcceptable(std::uint64_t(width), std::uint64_t(height))) return false;
  if (isJpeg && !jpegComplete(file)) return false;
  const int wanted = (channels == 1 || channels == 2) ? 1 : 3;

  int decodedWidth = 0, decodedHeight = 0, decodedChannels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> decoded(
      stbi_load_from_memory(file.data(), length, &decodedWidth, &decodedHeight, &decodedChannels, wanted),
      &stbi_image_free);
  if (!decoded || decodedWidth != width || decodedHeight != height) return false;

  // stb hands rows top to bottom; the buffer keeps columns contiguous.
  Array<unsigned char> pixels(static_cast<std::uint32_t>(std::uint64_t(width) * height * wanted));
  const std::size_t bpp = static_cast<std::size_t>(wanted);
  for (std::size_t y = 0; y < std::size_t(height); ++y) {
    const stbi_uc* row = decoded.get() + y * std::size_t(width) * bpp;
    for (std::size_t x = 0; x < std::size_t(width); ++x)
      std::memcpy(pixels.data() + (x * std::size_t(height) + y) * bpp, row + x * bpp, bpp);
  }
  pixels_.swap(pixels);
  width_ = static_cast<std::uint32_t>(width);
  height_ = static_cast<std::uint32_t>(height);
  bytesPerPixel_ = static_cast<std::uint32_t>(wanted);
  return true;
}

bool VT_Image::write(const char* path) const { return writeChannels(path, bytesPerPixel_ == 1); }

bool VT_Image::writeGrey(const char* path) const { return writeChannels(path, true); }

bool VT_Image::writeChannels(const char* path, bool grey) const {
  const FileKind kind = kindOfPath(path);
  if (kind == FileKind::kNone || pixels_.empty()) return false;
  const std::size_t outChannels = grey ? 1 : bytesPerPixel_;
  // Back to rows top to bottom, as the file stores them.
  std::vector<unsigned char> rows(std::size_t(width_) * height_ * outChannels);
  for (std::size_t y = 0; y < height_; ++y)
    for (std::size_t x = 0; x < width_; ++x) {
      const unsigned char* source = pixels_.data() + (x * height_ + y) * bytesPerPixel_;
      std::memcpy(rows.data() + (y * width_ + x) * outChannels, source, outChannels);
    }

  std::vector<unsigned char> encoded;
  const int w = static_cast<int>(width_), h = static_cast<int>(height_), c = static_cast<int>(outChannels);
  const int ok = kind == FileKind::kPng
                     ? stbi_write_png_to_func(&appendToVector, &encoded, w, h, c, rows.data(), w * c)
                     : stbi_write_jpg_to_func(&appendToVector, &encoded, w, h, c, rows.data(), 95);
  if (!ok || encoded.empty()) return false;

  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::remove(path);
    return false;
  }
  return true;
}

void VT_Image::flipYpixels() {
  if (height_ < 2) return;
  const std::size_t bpp = bytesPerPixel_;
  for (std::size_t x = 0; x < width_; ++x) {
    unsigned char* column = pixels_.data() + x * height_ * bpp;
    for (std::size_t top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom)
      std::swap_ranges(column + top * bpp, column + (top + 1) * bpp, column + bottom * bpp);
  }
}

void VT_Image::setZero() { std::fill(pixels_.begin(), pixels_.end(), static_cast<unsigned char>(0)); }

}  // namespace vantor
