#pragma once

// The one routine a wave kind writes for its own stream fields serves both
// directions: it moves each field through a `FieldIo`, which reads it (into
// the staged copy that the kind commits once the whole record is read) or
// writes it. A writer always writes the newest layout, so it answers
// `version()` with the largest version and every version gate is open.

#include <cstdint>
#include <limits>

namespace vantor {

template <typename Stream>
class FieldIo {
 public:
  /// The version a writer reports: newer than every file.
  static constexpr std::int32_t kNewest = std::numeric_limits<std::int32_t>::max();

  static FieldIo reader(Stream& stream, std::int32_t version) { return FieldIo(stream, true, version); }
  static FieldIo writer(Stream& stream) { return FieldIo(stream, false, kNewest); }

  bool reading() const { return isReading; }
  /// The scene file's version while reading; `kNewest` while writing.
  std::int32_t version() const { return fileVersion; }
  Stream& stream() { return target; }

  /// Reads or writes each value in order. False when a read fell short (the
  /// value that could not be read keeps its previous value). A writer goes
  /// on through a failed write: the stream's failed mark is sticky, and
  /// `Wave::writeKind` answers with it for the whole record.
  template <typename... T>
  bool operator()(T&... values) {
    if (isReading) return (target.readValue(values) && ...);
    (target.writeValue(values), ...);
    return true;
  }

  /// For a value the reader cannot accept: marks the stream failed, false.
  bool refuse() {
    target.setFailed();
    return false;
  }

 private:
  FieldIo(Stream& stream, bool reading, std::int32_t version)
      : target(stream), isReading(reading), fileVersion(version) {}

  Stream& target;
  bool isReading;
  std::int32_t fileVersion;
};

}  // namespace vantor
