#pragma once

#include <cstdint>
#include <memory>

#include "swcore/common/Array.h"
#include "swcore/common/Export.h"
#include "swcore/common/Tuple.h"
#include "swcore/common/Vector.h"
#include "swcore/common/WorkerPool.h"
#include "swcore/host/Cfft.h"
#include "swcore/host/ScalarField2.h"
#include "swcore/host/Vector2Field2.h"
#include "swcore/waves/PhillipsSpectrum.h"

namespace vantor {

/// One periodic tile of a statistical ocean (the spectral method): a random
/// initial spectrum h₀(K) is drawn once from a `PhillipsSpectrum`; each frame
/// advances it with the finite-depth dispersion relation ω² = g·k·tanh(k·h)
/// and turns it into an M × N grid of heights, and optionally horizontal
/// ("choppy") displacements and a folding measure, by inverse 2-D FFTs.
///
/// Cell (i, j) lies at x = i·sizeX/M, z = j·sizeZ/N; rows i run along x,
/// columns j along z, every grid is stored row by row (i · N + j). Heights
/// are s · Σ_K h̃(K, t) · exp(i·K·x), s the scale of `prepareUpdate`.
///
/// The spectrum of a real field is Hermitian, h̃(−K) = conj h̃(K), so only the
/// columns j ≤ N/2 are computed and transformed (a complex-to-real inverse);
/// the others are their conjugate mirror. Columns 0 and N/2 mirror onto
/// themselves: there the rows above M/2 are the mirror of the rows below,
/// and the cells that are their own mirror are real. That completion makes
/// the heights the exact inverse of the full spectrum, with nothing dropped
/// into an imaginary part, and gives every mode pair ±K the same statistics.
///
/// Frames: `prepareUpdate(t, s)` fills the spectra, `update()` transforms
/// them; `disp_ij` and `texture_ij` read the result of the last `update`.
/// Both passes may be shared among `setWorkerCount` workers, the calling
/// thread and threads the tile starts when the count is set and keeps; the
/// results are bit-identical for any count.
/// A tile is driven from one thread at a time; readers may run concurrently
/// between updates.
class SWCORE_API StatisticalOceanSurface_OwnFFT {
 public:
  /// Size of the table of Gaussian pairs behind h₀.
  static constexpr std::uint32_t kRandTableSize = 131072;
  /// Most cells a tile holds (4096 × 4096 · 4); a larger tile is built empty.
  static constexpr std::int64_t kMaxCells = std::int64_t{1} << 26;

  /// Builds the tile: wave vectors, the random table of `seed`, h₀(K) and
  /// h₀(−K) from the spectrum. windAngle in radians; sizes and depth in
  /// metres. M and N are cell counts along x and z (powers of two for an
  /// ocean; any count from 1 works). A tile that cannot be built (M or N
  /// below 1, more than kMaxCells cells, or no FFT engine) is empty:
  /// `isValid()` is false, M = N = 0, and every operation does nothing.
  StatisticalOceanSurface_OwnFFT(int M, int N, float windSpeed, float windAngle, float amplitude,
                                 float oppositeFactor, float directionalExponent, float smallWaveLength,
                                 float sizeX, float sizeZ, float depth, int seed);
  ~StatisticalOceanSurface_OwnFFT();
  StatisticalOceanSurface_OwnFFT(const StatisticalOceanSurface_OwnFFT&) = delete;
  StatisticalOceanSurface_OwnFFT& operator=(const StatisticalOceanSurface_OwnFFT&) = delete;

  bool isValid() const { return M > 0; }

  /// Spectra of time t (seconds) and height scale s.
  void prepareUpdate(const float& t, const float& s);
  /// Transforms what the last `prepareUpdate` filled; a second call without
  /// a new `prepareUpdate` does nothing.
  void update();

  /// d = (x displacement, height, z displacement) at cell (|i| mod M, |j| mod N);
  /// (0, height, 0) unless `choppy` is on and the last update made
  /// displacements (choppy on and `choppyFactor` > 0 at its prepareUpdate).
  void disp_ij(int i, int j, Vector3<float>& d) const;
  /// Folding measure 1 − λ₋ at cell (|i| mod M, |j| mod N), λ₋ the smaller
  /// eigenvalue of the Jacobian of the horizontal map; above 1 where the
  /// surface folds. 0 (no distortion) when the last update made no Jacobian.
  void texture_ij(int i, int j, float& v) const;
  /// Least and greatest folding measure of the frame (t = 0, scale s); runs
  /// `prepareUpdate(0, s)` and `update()`.
  Tuple2<float, float> get_choppy_texture_minmax(const float& s);
  /// 1 / greatest |height| of the frame (t = 0, scale 1), or 100000 when the
  /// heights stay below 0.00001; runs `prepareUpdate(0, 1)` and `update()`.
  float get_height_normalize_factor();

  void activeChoppyness(bool on) { choppy = on; }
  bool isChoppy() const { return choppy; }
  const float& getChoppyFactor() const { return choppyFactor; }
  void setChoppyFactor(const float& factor) { choppyFactor = factor; }
  /// Turns the folding measure on (its six Jacobian grids sized M × N and
  /// cleared) or off (grids freed).
  void activeChoppynessTexture(bool on);
  bool isChoppyTexture() const { return choppyTexture; }

  /// Threads that share `prepareUpdate` and `update` (1 … 64; others clamp).
  /// Starts the extra threads at once; those the platform refuses leave the
  /// work to the calling thread until a later call starts them.
  void setWorkerCount(int count);
  int getWorkerCount() const { return workers; }

  int getM() const { return M; }
  int getN() const { return N; }
  /// Angular frequency of wave number k on this tile's depth, rad/s.
  float angularFreq_Omega(float k) const;
  /// Index of −i on a periodic axis of n cells (n even or 1).
  static unsigned getInvIdx(const unsigned& n, const unsigned& i);
  /// Fills `table` with kRandTableSize pairs of Gaussian draws of this
  /// tile's seed; returns the count.
  std::uint32_t buildRandLookupTable(Array<Tuple2<float, float>>& table) const;

  const PhillipsSpectrum& getSpectrum() const { return spectrum; }
  int getSeed() const { return seed; }
  float getSizeX() const { return sizeX; }
  float getSizeZ() const { return sizeZ; }
  float getDepth() const { return depth; }

  /// K(i, j) = (kx, kz) in rad/m and |K|.
  const Vector2Field2<float>& getWaveVectors() const { return waveVectors; }
  const ScalarField2<float>& getWaveNumbers() const { return waveNumbers; }
  /// h₀(K) and h₀(−K) as (real, imaginary); writable so that a caller can
  /// shape the sea (a single mode, a swell) after construction.
  Vector2Field2<float>& refH0() { return h0; }
  Vector2Field2<float>& refH0Mirror() { return h0Mirror; }

  /// s · h̃(K, t) of the last `prepareUpdate` at any cell (i, j) of the full
  /// M × N spectrum (the columns above N/2 by the mirror). Meaningful between
  /// `prepareUpdate` and `update`, which consumes the spectra.
  Vector2<float> heightSpectrumAt(int i, int j) const;

  /// Results of the last `update`, M × N each: heights, x and z displacements.
  const ScalarField2<float>& getHeights() const { return heightRe; }
  const ScalarField2<float>& getDispX() const { return dispXRe; }
  const ScalarField2<float>& getDispZ() const { return dispZRe; }
  /// True when the displacement grids hold the last update's displacements.
  bool hasDisplacements() const { return choppy && (madeTerms & kDisplacement) != 0; }

 private:
  enum Term : unsigned { kDisplacement = 1, kJacobian = 2 };
  struct FrameInput;

  void build();
  void prepareRows(int firstPair, int lastPair, const FrameInput& in);
  void completeSelfMirroredColumns(int i, int mirror, const FrameInput& in);
  void transformColumns(int firstColumn, int lastColumn);
  void transformRows(int firstRow, int lastRow);
  static int reduce(int index, int count);
  int halfWidth() const { return N / 2 + 1; }
  std::size_t cell(int i, int j) const { return std::size_t(i) * std::size_t(N) + std::size_t(j); }
  std::size_t halfCell(int i, int j) const { return std::size_t(i) * std::size_t(halfWidth()) + std::size_t(j); }

  Cfft fft;
  int M = 0;
  int N = 0;
  float windSpeed;
  float windAngle;
  int seed;
  float sizeX;
  float sizeZ;
  float depth;
  PhillipsSpectrum spectrum;
  Vector2Field2<float> waveVectors;
  ScalarField2<float> waveNumbers;
  Vector2Field2<float> h0;
  Vector2Field2<float> h0Mirror;
  // Spectra of the frame, columns j ≤ N/2 (M × (N/2 + 1), complex as
  // (real, imaginary)), already scaled: s·h̃ for the heights, iλs·(kx/k)·h̃
  // and iλs·(kz/k)·h̃ for the displacements, −λs·(kx², kz², kx·kz)/k·h̃ for
  // the Jacobian. The real inverse of s·h̃ equals the normalised inverse of
  // M·N·s·h̃ bit for bit: M·N is a power of two for an ocean tile.
  Vector2Field2<float> heightSpectrum;
  Vector2Field2<float> dispXSpectrum;
  Vector2Field2<float> dispZSpectrum;
  Vector2Field2<float> jxxSpectrum;
  Vector2Field2<float> jzzSpectrum;
  Vector2Field2<float> jxzSpectrum;
  // Results of the last update (M × N reals): heights, displacements
  // Dx and Dz, and ∂Dx/∂x, ∂Dz/∂z, ∂Dx/∂z.
  ScalarField2<float> heightRe;
  ScalarField2<float> dispXRe;
  ScalarField2<float> dispZRe;
  ScalarField2<float> jxxRe;
  ScalarField2<float> jzzRe;
  ScalarField2<float> jxzRe;
  bool choppy = false;
  bool choppyTexture = false;
  float choppyFactor = 0.0f;

  // What a frame needs besides h₀, for the modes i ≤ M/2, j ≤ N/2 (row M − i
  // has the same ω and kz/k, and the opposite kx/k): ω in rad/s and the unit
  // wave vector (0 at K = 0), so that no frame evaluates tanh, sqrt or a
  // division per cell.
  ScalarField2<float> omega;
  ScalarField2<float> unitX;
  ScalarField2<float> unitZ;
  float largestOmega = 0.0f;  // infinite when some ω is not a number
  int workers = 1;
  // Workers 1 … workers−1; null while there is one worker.
  std::unique_ptr<WorkerPool> pool;
  bool prepared = false;  // spectra filled and not yet transformed
  unsigned preparedTerms = 0;
  unsigned madeTerms = 0;  // what the last update produced
};

}  // namespace vantor
