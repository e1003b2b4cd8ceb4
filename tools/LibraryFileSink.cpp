/*
 * Writes one file per frame through the library's SWC, LWO2 or LWOB writers. `open` stores the run
 * and refuses a run that cannot be written. `writeFrame` names the file with `fileName`, writes it
 * under a ".partial" path with the writer that `kind_` selects, and renames it into place. SWC
 * names come from `FileNameStitcher` with `kSwcPadding` digits; the other two kinds come from
 * `frameFileName`.
 */
#include "tools/LibraryFileSink.h"

#include <filesystem>
#include <system_error>

#include "swcore/host/FileNameStitcher.h"
#include "swcore/mesh/SWMalla.h"
#include "swcore/waves/SwcFile.h"

namespace swtool {

namespace {

// LWOB's point indices are 16 bits.
constexpr std::uint32_t kMaxLwobVertices = 65535;

}  // namespace

std::string LibraryFileSink::fileName(Kind kind, const RunInfo& run, int frame) {
  if (kind == Kind::kSwc)
    return vantor::FileNameStitcher::instance().composeFrameName((run.name + ".").c_str(), frame, ".swc",
                                                                 vantor::FileNameStitcher::kFrameBeforeExtension,
                                                                 kSwcPadding);
  // LWOB files carry ".lwob" in the stem so that both formats can be written side by side.
  return frameFileName(kind == Kind::kLwob ? run.name + ".lwob" : run.name, frame, run.lastFrame, "lwo");
}

bool LibraryFileSink::open(const RunInfo& run) {
  run_ = run;
  error_.clear();
  // The vertex limit is checked once at open, so an oversized LWOB run fails before any file is
  // written.
  if (kind_ == Kind::kLwob && run.restPose.vertexCount() > kMaxLwobVertices) {
    error_ = "LWOB holds at most 65535 vertices (16-bit point indices) and this surface has " +
             std::to_string(run.restPose.vertexCount()) + "; use --format lwo (LWO2) instead";
    return false;
  }
  // The last frame's name is built once here, so a name that comes back empty fails the run before
  // its first frame.
  if (fileName(kind_, run, run.lastFrame).empty()) {
    error_ = "the file names of output '" + run.name + "' are too long";
    return false;
  }
  return true;
}

bool LibraryFileSink::writeFrame(const OutputFrame& frame) {
  if (frame.surface == nullptr) {
    error_ = "internal: no surface handed to the " + std::string(kind_ == Kind::kSwc ? "SWC" : "LWO") + " writer";
    return false;
  }
  const std::string path = run_.pathOf(fileName(kind_, run_, frame.frame));
  const std::string partial = path + ".partial";
  bool written = false;
  // No `default` case exists, so a `Kind` outside the three enumerators leaves `written` false and
  // is reported as a write failure.
  switch (kind_) {
    case Kind::kSwc: written = vantor::SwcFile::write(*frame.surface, partial.c_str()); break;
    case Kind::kLwo2: written = frame.surface->GrabaLWO2(partial.c_str()); break;
    case Kind::kLwob: written = frame.surface->GrabaLWO(partial.c_str()); break;
  }
  std::error_code ec;
  // The rename happens only after a successful write. On either failure the partial file is
  // removed, with its error ignored.
  if (written) std::filesystem::rename(partial, path, ec);
  if (!written || ec) {
    std::filesystem::remove(partial, ec);
    error_ = "cannot write '" + path + "'";
    return false;
  }
  return true;
}

}  // namespace swtool
