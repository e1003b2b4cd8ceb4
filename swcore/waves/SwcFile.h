#pragma once

#include <cstdint>
#include <vector>

#include "swcore/common/Export.h"
#include "swcore/common/Vector.h"

class SWMalla;

namespace vantor {

/// One frame of a cached surface: the SWC file that the sequence wave
/// (`SwcWave`) plays back, one file per frame. Little-endian throughout:
///
///     offset  size  field
///          0     4  int32   format version (1)
///          4     1  byte    mesh type of the recorded surface (2 grid, 3 custom)
///          5     4  int32   vertex count n
///          9    24  double  placement position a (x, y, z)
///         33    24  double  placement angles b, degrees (x, y, z)
///         57     4  int32   grid vertices per even row (`numVrtxX`)
///         61     4  int32   grid rows (`numVrtxZ`)
///         65  48·n  per vertex: position (3 doubles, scene frame) and velocity (3 doubles)
///
/// A reader turns a position back into the mesh-local frame through the
/// recorded placement (`SWMalla::placementMatrix` of a and b under the
/// workspace's axis setting); the sequence wave reads the three int32 header
/// fields and the velocities as the format's own and does not check them.
class SWCORE_API SwcFile {
 public:
  static constexpr std::int32_t kFormatVersion = 1;
  static constexpr std::uint64_t kHeaderBytes = 65;
  static constexpr std::uint64_t kVertexBytes = 48;

  struct Header {
    std::int32_t formatVersion = 0;
    std::uint8_t meshType = 0;
    std::int32_t vertexCount = 0;
    Vector3<double> position;
    Vector3<double> angles;  // degrees
    std::int32_t numVrtxX = 0;
    std::int32_t numVrtxZ = 0;
  };

  /// Writes `mesh` as it stands: its placement position and angles, grid
  /// shape, and per vertex its current position and velocity. A scaled mesh
  /// writes its positions with the scale taken out, so that the recorded
  /// placement (which has none) brings them back to the mesh-local frame.
  /// False when the file cannot be created or takes fewer bytes, or when the
  /// mesh's vertex count disagrees with its vertex array (nothing written).
  static bool write(const SWMalla& mesh, const char* path);

  /// What `read` found.
  enum class ReadResult {
    kRead,          // header and every record read
    kUnopenable,    // no such file, or it cannot be opened
    kShort,         // shorter than the header and `vertexCount` records
    kGridMismatch,  // recorded from a grid of another shape
  };

  /// Reads the header, checks its grid shape against `numVrtxX` and
  /// `numVrtxZ`, then checks the file's length and reads the positions of
  /// `vertexCount` vertices. A short or truncated file is refused before a
  /// record is read. On anything but `kRead` the object keeps what it held.
  /// The buffer is kept between reads, so frames of one size allocate once.
  ReadResult read(const char* path, std::uint32_t vertexCount, std::int32_t numVrtxX, std::int32_t numVrtxZ);

  const Header& header() const { return header_; }
  std::uint32_t vertexCount() const { return count_; }
  /// Position of vertex k (k < `vertexCount()`) as stored.
  Vector3<double> position(std::uint32_t k) const;

 private:
  Header header_;
  std::uint32_t count_ = 0;
  std::vector<unsigned char> records_;  // kVertexBytes per vertex, as in the file
  std::vector<unsigned char> staging_;  // the next file, until it is read whole
};

}  // namespace vantor
