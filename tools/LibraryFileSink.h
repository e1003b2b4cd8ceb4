#pragma once

#include <cstdint>

#include "tools/OutputSink.h"

namespace swtool {

/// Outputs written by the library's own file writers from the surface's
/// mesh, one file per frame: "swc" (the cache the sequence wave plays back,
/// "surface.00001.swc"), "lwo" (LWO2, "surface.0001.lwo") and "lwob" (LWOB,
/// "surface.lwob.0001.lwo").
///
/// Each file is written under "<name>.partial" and renamed when complete, so
/// an interrupted run leaves no half-written file under a final name.
class LibraryFileSink : public OutputSink {
 public:
  enum class Kind { kSwc, kLwo2, kLwob };
  explicit LibraryFileSink(Kind kind) : kind_(kind) {}

  /// Refuses LWOB for a surface of more than 65535 vertices (its point
  /// indices are 16 bits), naming LWO2 as the way out.
  bool open(const RunInfo& run) override;
  /// Needs `frame.surface`.
  bool writeFrame(const OutputFrame& frame) override;
  bool finish() override { return true; }
  void discard() override {}

  /// Digits of the frame number in SWC names, as the sequence wave reads them.
  static constexpr int kSwcPadding = 5;
  /// The file of `frame`; empty when the name does not fit a path.
  static std::string fileName(Kind kind, const RunInfo& run, int frame);

 private:
  Kind kind_;
  RunInfo run_;
};

class SwcSink final : public LibraryFileSink {
 public:
  SwcSink() : LibraryFileSink(Kind::kSwc) {}
};
class LwoSink final : public LibraryFileSink {
 public:
  LwoSink() : LibraryFileSink(Kind::kLwo2) {}
};
class LwobSink final : public LibraryFileSink {
 public:
  LwobSink() : LibraryFileSink(Kind::kLwob) {}
};

}  // namespace swtool
