#include "swcore/host/FileNameStitcher.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace vantor {

namespace {

constexpr std::int64_t kMaxFrame = 2147483647;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The value of a run of at most kMaxPadding digits; -1 above the int32 range.
std::int64_t parseDigits(std::string_view digits) {
  std::int64_t value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value > kMaxFrame ? -1 : value;
}

// Digits of a frame number printed with at least `padding` digits.
std::size_t frameDigits(std::int32_t frame, std::int32_t padding) {
  std::size_t digits = 1;
  for (std::int32_t rest = frame / 10; rest > 0; rest /= 10) ++digits;
  return digits < static_cast<std::size_t>(padding) ? static_cast<std::size_t>(padding) : digits;
}

// The frame number of a file `name` of the folder when it belongs to the
// sequence (the composed name of that number with this padding), else -1.
std::int64_t frameOfName(std::string_view name, std::string_view head, std::string_view tail, std::int32_t padding) {
  if (name.size() <= head.size() + tail.size()) return -1;
  if (name.substr(0, head.size()) != head || name.substr(name.size() - tail.size()) != tail) return -1;
  const std::string_view digits = name.substr(head.size(), name.size() - head.size() - tail.size());
  if (digits.size() > static_cast<std::size_t>(FileNameStitcher::kMaxPadding)) return -1;
  for (const char c : digits)
    if (!isDigit(c)) return -1;
  // Composition pads to `padding` digits and never writes a leading zero beyond it.
  if (digits.size() < static_cast<std::size_t>(padding)) return -1;
  if (digits.size() > static_cast<std::size_t>(padding) && digits.front() == '0') return -1;
  return parseDigits(digits);
}

}  // namespace

FileNameStitcher& FileNameStitcher::instance() {
  static FileNameStitcher stitcher;
  return stitcher;
}

void FileNameStitcher::setConfinement(std::string folder) { confinement = std::move(folder); }

bool FileNameStitcher::resolve(std::string_view name, std::string& out) const {
  if (confinement.empty()) {
    out.assign(name);
    return true;
  }
  // Both separators count, so that no spelling of a parent step slips through.
  if (name.empty() || isSeparator(name.front()) || std::filesystem::path(name).has_root_path()) return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  out = confinement;
  if (!isSeparator(out.back())) out.push_back('/');
  out.append(name);
  return true;
}

bool FileNameStitcher::frameExtensionFromPath(const char* path, VT_String& prefix, VT_String& extension,
                                              std::int32_t& first, std::int32_t& last, std::int32_t& padding,
                                              std::int32_t& extensionOrder) const {
  if (path == nullptr) return false;
  const std::size_t pathLength = ::strnlen(path, kMaxNameBytes);
  if (pathLength == 0 || pathLength >= kMaxNameBytes) return false;
  const std::string_view full(path, pathLength);

  std::size_t nameStart = full.size();
  while (nameStart > 0 && !isSeparator(full[nameStart - 1])) --nameStart;
  const std::string_view name = full.substr(nameStart);

  std::size_t runEnd = name.size();
  while (runEnd > 0 && !isDigit(name[runEnd - 1])) --runEnd;
  if (runEnd == 0) return false;
  std::size_t runStart = runEnd;
  while (runStart > 0 && isDigit(name[runStart - 1])) --runStart;
  const std::string_view digits = name.substr(runStart, runEnd - runStart);
  if (digits.size() > static_cast<std::size_t>(kMaxPadding)) return false;
  if (parseDigits(digits) < 0) return false;

  // Split into the part before the number's place (head) and after it (tail),
  // both within the file name; the folder goes in front of the prefix.
  std::string_view namePrefix, nameExtension;
  std::int32_t order = kFrameBeforeExtension;
  if (runEnd == name.size()) {
    // The number closes the name: the extension is the dotted part before it
    // (`.swc.` of `sea.swc.00042`), the prefix what precedes that.
    order = kFrameAfterExtension;
    std::size_t dot = runStart;
    if (dot > 0 && name[dot - 1] == '.') --dot;
    while (dot > 0 && name[dot - 1] != '.') --dot;
    if (dot > 0) {
      namePrefix = name.substr(0, dot - 1);
      nameExtension = name.substr(dot - 1, runStart - (dot - 1));
    } else {
      // No extension at all (`sea.00042`): the number simply ends the name.
      order = kFrameBeforeExtension;
      namePrefix = name.substr(0, runStart);
    }
  } else {
    namePrefix = name.substr(0, runStart);
    nameExtension = name.substr(runEnd);
  }
  const auto runPadding = static_cast<std::int32_t>(digits.size());

  // The sequence's range: the files beside this one that the composition of
  // some frame number would name.
  std::int64_t lowest = 0, highest = -1;
  const std::string head = order == kFrameAfterExtension ? std::string(namePrefix) + std::string(nameExtension)
                                                          : std::string(namePrefix);
  const std::string_view tail = order == kFrameAfterExtension ? std::string_view() : nameExtension;
  std::string folderName;
  if (!resolve(nameStart > 0 ? full.substr(0, nameStart) : std::string_view("."), folderName)) return false;
  const std::filesystem::path folder(folderName);
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (!error) {
    for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
      if (error) break;
      const std::string entryName = entries->path().filename().string();
      const std::int64_t number = frameOfName(entryName, head, tail, runPadding);
      if (number < 0) continue;
      if (highest < 0 || number < lowest) lowest = number;
      if (number > highest) highest = number;
    }
  }
  // A path whose sequence has no file beside it names nothing to play.
  if (highest < 0) return false;

  prefix = VT_String(std::string(full.substr(0, nameStart)) + std::string(namePrefix));
  extension = VT_String(nameExtension);
  first = static_cast<std::int32_t>(lowest);
  last = static_cast<std::int32_t>(highest);
  padding = runPadding;
  extensionOrder = order;
  return true;
}

bool FileNameStitcher::setFormatStr(char* buffer, std::size_t capacity, std::int32_t extensionOrder,
                                    std::int32_t padding) const {
  if (buffer == nullptr || padding < 0 || padding > kMaxPadding) return false;
  char number[8];
  if (padding > 0)
    std::snprintf(number, sizeof number, "%%0%dd", static_cast<int>(padding));
  else
    std::snprintf(number, sizeof number, "%%d");
  char format[24];
  const int length = extensionOrder == kFrameAfterExtension ? std::snprintf(format, sizeof format, "%%s%%s%s", number)
                                                            : std::snprintf(format, sizeof format, "%%s%s%%s", number);
  if (length < 0 || static_cast<std::size_t>(length) >= capacity) return false;
  std::memcpy(buffer, format, static_cast<std::size_t>(length) + 1);
  return true;
}

bool FileNameStitcher::composeFrameName(char* buffer, std::size_t capacity, const char* prefix, std::int32_t frame,
                                        const char* extension, std::int32_t extensionOrder,
                                        std::int32_t padding) const {
  if (buffer == nullptr || capacity == 0) return false;
  buffer[0] = '\0';
  if (prefix == nullptr || extension == nullptr || frame < 0 || padding < 0 || padding > kMaxPadding) return false;

  // Lengths are bounded by the buffer before anything is copied; a string
  // longer than the buffer is never read past it.
  const std::size_t prefixLength = ::strnlen(prefix, capacity);
  const std::size_t extensionLength = ::strnlen(extension, capacity);
  const std::size_t digits = frameDigits(frame, padding);
  if (prefixLength >= capacity || extensionLength >= capacity || prefixLength + extensionLength + digits >= capacity)
    return false;

  char number[kMaxPadding + 1];
  std::int32_t rest = frame;
  for (std::size_t k = digits; k > 0; --k) {
    number[k - 1] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }

  char* out = buffer;
  std::memcpy(out, prefix, prefixLength);
  out += prefixLength;
  if (extensionOrder == kFrameAfterExtension) {
    std::memcpy(out, extension, extensionLength);
    out += extensionLength;
    std::memcpy(out, number, digits);
    out += digits;
  } else {
    std::memcpy(out, number, digits);
    out += digits;
    std::memcpy(out, extension, extensionLength);
    out += extensionLength;
  }
  *out = '\0';
  return true;
}

std::string FileNameStitcher::composeFrameName(const char* prefix, std::int32_t frame, const char* extension,
                                               std::int32_t extensionOrder, std::int32_t padding) const {
  char buffer[kMaxNameBytes];
  if (!composeFrameName(buffer, sizeof buffer, prefix, frame, extension, extensionOrder, padding)) return {};
  return buffer;
}

}  // namespace vantor
