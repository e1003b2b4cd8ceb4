#include "tools/ObjWriter.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "tools/AtomicFile.h"
#include "tools/FloatText.h"

namespace swtool {

namespace {
// Work run on a thread of its own, beside the caller's. The thread is joined
// on every way out (a throw in the caller included), and what the work threw
// is thrown again by `wait`.
class BesideTask {
 public:
  template <class Work>
  explicit BesideTask(Work work)
      : thread_([this, work = std::move(work)]() mutable {
          try {
            work();
          } catch (...) {
            failure_ = std::current_exception();
          }
        }) {}
  ~BesideTask() {
    if (thread_.joinable()) thread_.join();
  }
  BesideTask(const BesideTask&) = delete;
  BesideTask& operator=(const BesideTask&) = delete;

  void wait() {
    if (thread_.joinable()) thread_.join();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  std::exception_ptr failure_;  // set before the thread starts
  std::thread thread_;
};

// Room for the longest line: "vn" and three shortest floats (at most 15
// characters each, kShortestFloatRoom written), or "f" and three corners of
// three 10-digit indices (the last copied 16 bytes wide): 101 + 6 bytes.
constexpr std::size_t kLineRoom = 128;
static_assert(kLineRoom >= 2 + 3 * (1 + kShortestFloatRoom) + 1 && kLineRoom >= 1 + 2 * 33 + 23 + 16);

// Text formatted once, into a string that grows as needed.
class TextOut {
 public:
  explicit TextOut(std::string& text) : text_(text) {}
  ~TextOut() { text_.resize(end_); }
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;
  std::span<char> room() {
    if (text_.size() < end_ + AtomicFile::kRoomBytes) text_.resize(std::max(2 * text_.size(), end_ + AtomicFile::kRoomBytes));
    return {text_.data() + end_, text_.size() - end_};
  }
  void advance(std::size_t size) { end_ += size; }

 private:
  std::string& text_;
  std::size_t end_ = 0;
};

// Formats lines straight into the output's room (a file's block or a string),
// so every byte is written once, by the formatter.
template <class Out>
class LineWriter {
 public:
  explicit LineWriter(Out& out) : out_(out) { refill(); }
  ~LineWriter() { out_.advance(static_cast<std::size_t>(at_ - start_)); }
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  /// Where the next line goes, with at least kLineRoom bytes of room.
  char* line() {
    if (static_cast<std::size_t>(limit_ - at_) < kLineRoom) {
      out_.advance(static_cast<std::size_t>(at_ - start_));
      refill();
    }
    return at_;
  }
  void endLine(char* end) { at_ = end; }

 private:
  void refill() {
    const std::span<char> room = out_.room();
    start_ = at_ = room.data();
    // A line never reaches past the room offered, whatever lies beyond it.
    limit_ = room.data() + std::min(room.size(), AtomicFile::kRoomBytes);
  }

  Out& out_;
  char* start_ = nullptr;
  char* at_ = nullptr;
  char* limit_ = nullptr;
};

template <class Out>
void appendVectors(Out& out, std::string_view tag, std::span<const float> values, std::size_t width) {
  LineWriter<Out> lines(out);
  for (std::size_t i = 0; i < values.size(); i += width) {
    char* at = lines.line();
    at = std::copy(tag.begin(), tag.end(), at);
    for (std::size_t c = 0; c < width; ++c) {
      *at++ = ' ';
      at = writeShortestFloat(at, values[i + c]);
    }
    *at++ = '\n';
    lines.endLine(at);
  }
}

template <class Out>
void appendFaces(Out& out, std::span<const std::uint32_t> triangles, bool hasUv, bool hasNormal) {
  LineWriter<Out> lines(out);
  for (std::size_t i = 0; i < triangles.size(); i += 3) {
    char* at = lines.line();
    *at++ = 'f';
    for (std::size_t c = 0; c < 3; ++c) {
      // OBJ indices count from 1. A corner repeats its index for the UV and
      // the normal: formatted once, then copied (16 bytes, of which the
      // digits count; the line's room covers the rest).
      char digits[16] = {};
      const auto length = static_cast<std::size_t>(std::to_chars(digits, digits + 10, triangles[i + c] + 1).ptr - digits);
      *at++ = ' ';
      std::memcpy(at, digits, sizeof digits);
      at += length;
      if (hasUv || hasNormal) {
        *at++ = '/';
        if (hasUv) {
          std::memcpy(at, digits, sizeof digits);
          at += length;
        }
        if (hasNormal) {
          *at++ = '/';
          std::memcpy(at, digits, sizeof digits);
          at += length;
        }
      }
    }
    *at++ = '\n';
    lines.endLine(at);
  }
}
}  // namespace

ObjWriter::FixedText ObjWriter::formatFixed(std::span<const float> uvs, std::span<const std::uint32_t> triangles,
                                            bool withNormals) {
  FixedText fixed;
  // Sized up front so the text rarely grows: a "vt" line of two shortest floats in [0, 1] takes up to
  // 26 bytes (more only for tiny values), an "f" line 2 + 3 · (3 · digits + 3) bytes.
  auto formatUvs = [&fixed, uvs] {
    fixed.uvs.resize(uvs.size() / 2 * 26 + AtomicFile::kRoomBytes);
    TextOut out(fixed.uvs);
    appendVectors(out, "vt", uvs, 2);
  };
  // The two texts do not depend on each other: a large mesh's UV lines are
  // formatted on a second thread, beside the face lines.
  std::optional<BesideTask> uvTask;
  if (uvs.size() / 2 >= kBesideVertices)
    uvTask.emplace(formatUvs);
  else
    formatUvs();
  const std::size_t digits = std::to_string(uvs.size() / 2 + triangles.size()).size();
  fixed.faces.resize(triangles.size() / 3 * (2 + 3 * (3 * digits + 3)) + AtomicFile::kRoomBytes);
  {
    TextOut out(fixed.faces);
    appendFaces(out, triangles, !uvs.empty(), withNormals);
  }
  if (uvTask) uvTask->wait();
  return fixed;
}

bool ObjWriter::write(const std::string& path, const MeshArrays& mesh, std::string_view comment,
                      std::string_view objectName, const FixedText* fixed) {
  error_ = checkMeshArrays(mesh);
  if (!error_.empty()) {
    error_ = path + ": " + error_;
    return false;
  }
  if (!file_.open(path)) {
    error_ = file_.error();
    return false;
  }
  std::string head = "# ";
  head += comment;
  head += "\no ";
  head += objectName;
  head += '\n';
  file_.append(head);
  // The "vn" lines formatted on a second thread, into text of their own,
  // while this one formats the "v" lines into the file.
  std::optional<BesideTask> normalsTask;
  if (normalsBeside_ && mesh.normals.size() / 3 >= kBesideVertices)
    normalsTask.emplace([this, &mesh] {
      // Sized for lines of unit vectors' usual length, so the text rarely grows.
      normalsText_.resize(std::max(normalsText_.capacity(), mesh.normals.size() / 3 * 40 + AtomicFile::kRoomBytes));
      TextOut out(normalsText_);
      appendVectors(out, "vn", mesh.normals, 3);
    });
  appendVectors(file_, "v", mesh.positions, 3);
  if (fixed != nullptr)
    file_.append(fixed->uvs);
  else
    appendVectors(file_, "vt", mesh.uvs, 2);
  if (normalsTask) {
    try {
      normalsTask->wait();
    } catch (const std::bad_alloc&) {
      file_.abandon();
      error_ = path + ": out of memory formatting the normals";
      return false;
    }
    file_.append(normalsText_);
  } else {
    appendVectors(file_, "vn", mesh.normals, 3);
  }
  if (fixed != nullptr)
    file_.append(fixed->faces);
  else
    appendFaces(file_, mesh.triangles, !mesh.uvs.empty(), !mesh.normals.empty());
  if (!file_.commit()) {
    error_ = file_.error();
    return false;
  }
  return true;
}

}  // namespace swtool
