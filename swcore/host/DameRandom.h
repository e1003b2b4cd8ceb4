#pragma once

#include <cstdint>

#include "swcore/common/Export.h"

namespace vantor {

/// The platform's uniform random source: a float in [0, 1), 24 random bits
/// (every value a multiple of 2^-24, so 1.0 is never returned).
///
/// One generator serves the whole process (PCG32, XSH-RR output, 64-bit
/// state). It starts from a fixed seed, so an unseeded run is reproducible
/// too; the host (or a scene file) calls SeedDameRandom before it fills
/// spectra to choose another sequence. Safe to call from any thread; calls
/// from several threads at once interleave one sequence.
SWCORE_API float DameRandom();

/// Restarts the generator: the same seed gives the same sequence of
/// DameRandom values in every run and on every platform.
///
/// Seeding (PCG's reference procedure, stream 0): state = 0,
/// increment = 1 (stream 0 shifted left once, low bit set), one step,
/// state += seed, one step.
SWCORE_API void SeedDameRandom(std::uint64_t seed);

/// The generator's whole state (PCG's 64-bit state word; the stream is
/// fixed), so that a host can save a simulation and continue it later with
/// the same sequence: SetDameRandomState(DameRandomState()) changes nothing.
SWCORE_API std::uint64_t DameRandomState();
SWCORE_API void SetDameRandomState(std::uint64_t state);

/// The seed a process starts with (PCG's reference initial state).
inline constexpr std::uint64_t kDameRandomDefaultSeed = 0x853C49E6748FEA9BULL;

}  // namespace vantor
