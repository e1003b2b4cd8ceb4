/*
 * Joins MDD or PC2 point caches of consecutive frame ranges into one file. `joinPointCaches` reads
 * every input's header through `readCache`, which pulls bytes with `readPrefix` and decodes them
 * with `be32` or `le32`, and checks each cache against the one before it. Only when every input
 * has passed does it build the joined header, open an `AtomicFile`, stream each input's positions
 * into it with `copyPositions`, and commit. `joinCommand` wraps that call and turns the error text
 * into an exit code.
 */
#include "tools/JoinCommand.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "tools/AtomicFile.h"
#include "tools/Cli.h"
#include "tools/MddWriter.h"
#include "tools/Pc2Writer.h"

namespace swtool {

namespace {

namespace fs = std::filesystem;

// Counts are read as unsigned 32-bit values but must also fit a signed 32-bit integer. The limit
// is held as 64-bit so that comparing it with 64-bit counts and sums cannot wrap.
constexpr std::uint64_t kMaxCount = std::numeric_limits<std::int32_t>::max();
// Twelve bytes: the eleven letters plus the terminating NUL. The `memcmp` below compares all
// twelve, so byte 11 of the header must be zero too.
constexpr char kPc2Signature[12] = "POINTCACHE2";

// Big-endian decode: the bytes 00 00 01 00 give 256.
std::uint32_t be32(const unsigned char* b) {
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}
// Little-endian decode: the same bytes 00 00 01 00 give 65536.
std::uint32_t le32(const unsigned char* b) {
  return std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[1]} << 8 | b[0];
}
// Inverse of `be32`: the most significant byte is stored first.
void putBe32(unsigned char* b, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[k] = static_cast<unsigned char>(v >> (24 - 8 * k));
}
// Inverse of `le32`: the least significant byte is stored first.
void putLe32(unsigned char* b, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[k] = static_cast<unsigned char>(v >> (8 * k));
}

// One input cache as read from its header.
struct Cache {
  std::string path;
  std::uint64_t frames = 0;
  std::uint64_t points = 0;
  // For MDD this lies past the time table; for PC2 it equals the header size.
  std::uint64_t dataOffset = 0;  // where the positions start
  std::vector<float> times;      // MDD: one per frame
  float start = 0.0f, rate = 0.0f;  // PC2
};

// Reads exactly `count` bytes from the start of the file. If the file is shorter, the call fails
// and `bytes` keeps its zero fill from the `assign`.
bool readPrefix(const std::string& path, std::size_t count, std::vector<unsigned char>& bytes, std::string& error) {
  bytes.assign(count, 0);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open '" + path + "': " + std::strerror(errno);
    return false;
  }
  const bool ok = std::fread(bytes.data(), 1, count, file) == count;
  std::fclose(file);
  if (!ok) error = "'" + path + "' is too short for its header";
  return ok;
}

// Reads and checks one cache's header against the file's length.
bool readCache(const std::string& path, bool mdd, Cache& cache, std::string& error) {
  // The size is taken before any header is read, so that every count can be checked against the
  // bytes actually present.
  cache.path = path;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || !fs::is_regular_file(path, ec)) {
    error = "'" + path + "' is not a readable file";
    return false;
  }
  std::vector<unsigned char> head;
  if (mdd) {
    if (!readPrefix(path, MddWriter::kHeaderBytes, head, error)) return false;
    // MDD stores the frame count at byte 0 and the point count at byte 4, both big-endian.
    cache.frames = be32(&head[0]);
    cache.points = be32(&head[4]);
    if (cache.frames == 0 || cache.points == 0 || cache.frames > kMaxCount || cache.points > kMaxCount) {
      error = "'" + path + "' is not an MDD cache (frame and point counts must lie between 1 and 2^31 - 1)";
      return false;
    }
    // Example: 10 frames put the positions at 8 + 4 · 10 = 48.
    cache.dataOffset = MddWriter::kHeaderBytes + 4 * cache.frames;
    // The size must match exactly. For example, 10 frames of 100 points need 8 + 40 + 12000 =
    // 12048 bytes. A larger file is refused just like a shorter one.
    if (size != MddWriter::fileSize(static_cast<std::uint32_t>(cache.frames), static_cast<std::uint32_t>(cache.points))) {
      error = "'" + path + "' has " + std::to_string(size) + " bytes; an MDD cache of " +
              std::to_string(cache.frames) + " frames of " + std::to_string(cache.points) + " points has " +
              std::to_string(MddWriter::fileSize(static_cast<std::uint32_t>(cache.frames),
                                                 static_cast<std::uint32_t>(cache.points))) +
              " (truncated or not an MDD cache)";
      return false;
    }
    // The header is read again, now through the whole time table. The size check above ensures the
    // file holds those bytes.
    if (!readPrefix(path, static_cast<std::size_t>(cache.dataOffset), head, error)) return false;
    cache.times.resize(static_cast<std::size_t>(cache.frames));
    for (std::size_t i = 0; i < cache.times.size(); ++i)
      cache.times[i] = std::bit_cast<float>(be32(&head[MddWriter::kHeaderBytes + 4 * i]));
    // NaN and infinite times are refused, and each time must be strictly greater than the one
    // before. A NaN fails the `!(>)` test as well.
    for (std::size_t i = 0; i < cache.times.size(); ++i)
      if (!std::isfinite(cache.times[i]) || (i > 0 && !(cache.times[i] > cache.times[i - 1]))) {
        error = "'" + path + "' has frame times that do not increase";
        return false;
      }
    return true;
  }
  // PC2 layout: the signature at 0, the version at 12, then points, start, rate and frames at 16,
  // 20, 24 and 28, all little-endian.
  if (!readPrefix(path, Pc2Writer::kHeaderBytes, head, error)) return false;
  if (std::memcmp(head.data(), kPc2Signature, sizeof(kPc2Signature)) != 0 || le32(&head[12]) != 1) {
    error = "'" + path + "' is not a PC2 cache (no POINTCACHE2 signature of version 1)";
    return false;
  }
  cache.points = le32(&head[16]);
  cache.start = std::bit_cast<float>(le32(&head[20]));
  cache.rate = std::bit_cast<float>(le32(&head[24]));
  cache.frames = le32(&head[28]);
  cache.dataOffset = Pc2Writer::kHeaderBytes;
  // `!(rate > 0)` rejects zero, negative and NaN rates in one test.
  if (cache.frames == 0 || cache.points == 0 || cache.frames > kMaxCount || cache.points > kMaxCount ||
      !std::isfinite(cache.start) || !(cache.rate > 0.0f) || !std::isfinite(cache.rate)) {
    error = "'" + path + "' has a PC2 header out of range (counts 1 to 2^31 - 1, a finite start, a positive rate)";
    return false;
  }
  const std::uint64_t expected =
      Pc2Writer::fileSize(static_cast<std::uint32_t>(cache.frames), static_cast<std::uint32_t>(cache.points));
  if (size != expected) {
    error = "'" + path + "' has " + std::to_string(size) + " bytes; its header announces " + std::to_string(expected) +
            " (truncated or damaged)";
    return false;
  }
  return true;
}

// Lowercased so that ".MDD" matches ".mdd". A path without an extension yields an empty string,
// which no format accepts. The `unsigned char` parameter keeps `tolower` defined for bytes above
// 127.
std::string lowerExtension(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// Appends the positions of `cache` to `out`, in blocks.
bool copyPositions(const Cache& cache, AtomicFile& out, std::string& error) {
  // The positions are copied as raw bytes with no byte-order conversion. The input and the output
  // share their format, since the extensions were checked to match.
  std::FILE* file = std::fopen(cache.path.c_str(), "rb");
  if (file == nullptr || std::fseek(file, static_cast<long>(cache.dataOffset), SEEK_SET) != 0) {
    if (file != nullptr) std::fclose(file);
    error = "cannot read '" + cache.path + "'";
    return false;
  }
  // A 1 MiB buffer, reused for every chunk.
  std::vector<unsigned char> block(std::size_t{1} << 20);
  // Three 4-byte floats per point per frame. For example, 10 frames of 100 points make 12000
  // bytes, copied in a single chunk.
  std::uint64_t left = 12 * cache.frames * cache.points;
  while (left > 0) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    // The size was checked when the header was read, so a short read here means the file changed
    // after that check.
    if (std::fread(block.data(), 1, chunk, file) != chunk) {
      std::fclose(file);
      error = "'" + cache.path + "' became shorter while it was read";
      return false;
    }
    out.append(block.data(), chunk);
    left -= chunk;
  }
  std::fclose(file);
  return true;
}

}  // namespace

// Every input is validated before the output is opened.
bool joinPointCaches(const std::string& output, const std::vector<std::string>& inputs, std::string& error) {
  const std::string extension = lowerExtension(output);
  if (extension != ".mdd" && extension != ".pc2") {
    error = "the joined cache '" + output + "' must end in .mdd or .pc2 (its format follows the extension)";
    return false;
  }
  const bool mdd = extension == ".mdd";
  if (inputs.size() < 2) {
    error = "join needs the caches of at least two ranges";
    return false;
  }
  std::vector<Cache> caches(inputs.size());
  std::uint64_t totalFrames = 0;
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    std::error_code ec;
    // The check runs only when the output already exists. If `equivalent` reports an error, it
    // returns false and the input is not refused here.
    if (fs::exists(output, ec) && fs::equivalent(output, inputs[k], ec)) {
      error = "the joined cache '" + output + "' is also one of the inputs";
      return false;
    }
    if (lowerExtension(inputs[k]) != extension) {
      error = "'" + inputs[k] + "' is not a " + extension + " file like the joined cache";
      return false;
    }
    Cache& cache = caches[k];
    if (!readCache(inputs[k], mdd, cache, error)) return false;
    // The frames are summed in 64 bits, and the total is checked against `kMaxCount` after the
    // loop.
    totalFrames += cache.frames;
    if (k == 0) continue;
    const Cache& before = caches[k - 1];
    // Each cache is compared only with the one before it, which is enough for the point counts to
    // agree along the whole chain.
    if (cache.points != before.points) {
      error = "'" + inputs[k] + "' has " + std::to_string(cache.points) + " points, '" + before.path + "' has " +
              std::to_string(before.points) + ": not the same surface";
      return false;
    }
    // The first time of a cache must lie strictly after the last time of the previous one. An
    // equal time is refused as an overlap.
    if (mdd && !(cache.times.front() > before.times.back())) {
      error = "'" + inputs[k] + "' starts at " + std::to_string(cache.times.front()) + " s, not after the end of '" +
              before.path + "' (" + std::to_string(before.times.back()) + " s): give the ranges in frame order";
      return false;
    }
    if (!mdd) {
      // Computed in double, then rounded to float. Example: a start of 1, a rate of 1 and 24
      // frames give 25, so the next range must start exactly at 25.
      const float expectedStart = static_cast<float>(double(before.start) + double(before.frames) * before.rate);
      // The rates are compared bit for bit, so they must be the very same float. The start, by
      // contrast, is compared by value.
      if (std::bit_cast<std::uint32_t>(cache.rate) != std::bit_cast<std::uint32_t>(before.rate) ||
          cache.start != expectedStart) {
        error = "'" + inputs[k] + "' (start " + std::to_string(cache.start) + ", rate " + std::to_string(cache.rate) +
                ") does not continue '" + before.path + "', which ends before frame " + std::to_string(expectedStart) +
                ": the ranges must follow each other without a gap or an overlap";
        return false;
      }
    }
  }
  // Each count fits on its own, but their sum can still exceed the limit.
  if (totalFrames > kMaxCount) {
    error = "the joined cache would hold more than 2^31 - 1 frames";
    return false;
  }

  std::vector<unsigned char> header;
  // MDD: a fresh header holding the total frame count, the shared point count, and the
  // concatenation of every input's times in input order.
  if (mdd) {
    header.resize(MddWriter::kHeaderBytes + 4 * totalFrames);
    putBe32(&header[0], static_cast<std::uint32_t>(totalFrames));
    putBe32(&header[4], static_cast<std::uint32_t>(caches.front().points));
    std::size_t at = MddWriter::kHeaderBytes;
    for (const Cache& cache : caches)
      for (float t : cache.times) {
        putBe32(&header[at], std::bit_cast<std::uint32_t>(t));
        at += 4;
      }
  } else {
    std::vector<unsigned char> first;
    // PC2: the first input's header is reused, keeping its signature, version, point count, start
    // and rate. Only the frame count at byte 28 is rewritten.
    if (!readPrefix(caches.front().path, Pc2Writer::kHeaderBytes, first, error)) return false;
    header = first;
    putLe32(&header[28], static_cast<std::uint32_t>(totalFrames));
  }
  AtomicFile out;
  if (!out.open(output)) {
    error = out.error();
    return false;
  }
  out.append(header.data(), header.size());
  for (const Cache& cache : caches)
    if (!copyPositions(cache, out, error)) {
      // Abandoning the file keeps the output name from ever holding a partly joined cache.
      out.abandon();
      return false;
    }
  if (!out.commit()) {
    error = out.error();
    return false;
  }
  return true;
}

// `out` is unused.
int joinCommand(const std::string& output, const std::vector<std::string>& inputs, std::ostream& out,
                std::ostream& err) {
  (void)out;
  std::string error;
  // The exit code is chosen by searching the error text. Messages containing "cannot write",
  // "rename", "create" or "close" map to a run failure. Every other message, including "cannot
  // open" for an input, maps to a usage error.
  if (joinPointCaches(output, inputs, error)) return kExitOk;
  err << "swcore: join: " << error << "\n";
  // A refused input writes nothing; a failure while writing leaves no partial file either.
  return error.find("cannot write") != std::string::npos || error.find("cannot rename") != std::string::npos ||
                 error.find("cannot create") != std::string::npos || error.find("cannot close") != std::string::npos
             ? kExitRunFailure
             : kExitUsage;
}

}  // namespace swtool
