/*
 * Holds the fixed hash permutation and the one process-wide gradient table, which is built lazily
 * with the default seed on its first read or rebuilt on demand from a given seed. Both paths build
 * under the same mutex and publish with a release store of `built`, so a reader of
 * gradientNoiseTable that sees the flag also sees the finished table. seedGradientNoise rebuilds
 * even when a table exists and sets the flag, so a later first read keeps the seeded table.
 */
#include "swcore/waves/GradientNoise.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace vantor {

const std::uint8_t kGradientNoisePermutation[256] = {
    225, 155, 210, 108, 175, 199, 221, 144, 203, 116, 70,  213, 69,  158, 33,  252,
    5,   82,  173, 133, 222, 139, 174, 27,  9,   71,  90,  246, 75,  130, 91,  191,
    169, 138, 2,   151, 194, 235, 81,  7,   25,  113, 228, 159, 205, 253, 134, 142,
    248, 65,  224, 217, 22,  121, 229, 63,  89,  103, 96,  104, 156, 17,  201, 129,
    36,  8,   165, 110, 237, 117, 231, 56,  132, 211, 152, 20,  181, 111, 239, 218,
    170, 163, 51,  172, 157, 47,  80,  212, 176, 250, 87,  49,  99,  242, 136, 189,
    162, 115, 44,  43,  124, 94,  150, 16,  141, 247, 32,  10,  198, 223, 255, 72,
    53,  131, 84,  57,  220, 197, 58,  50,  208, 11,  241, 28,  3,   192, 62,  202,
    18,  215, 153, 24,  76,  41,  15,  179, 39,  46,  55,  6,   128, 167, 23,  188,
    106, 34,  187, 140, 164, 73,  112, 182, 244, 195, 227, 13,  35,  77,  196, 185,
    26,  200, 226, 119, 31,  123, 168, 125, 249, 68,  183, 230, 177, 135, 160, 180,
    12,  1,   243, 148, 102, 166, 38,  238, 251, 37,  240, 126, 64,  74,  161, 40,
    184, 149, 171, 178, 101, 66,  29,  59,  146, 61,  254, 107, 42,  86,  154, 4,
    236, 232, 120, 21,  233, 209, 45,  98,  193, 114, 78,  19,  206, 14,  118, 127,
    48,  79,  147, 85,  30,  207, 219, 54,  88,  234, 190, 122, 95,  67,  143, 109,
    137, 214, 145, 93,  92,  100, 245, 0,   216, 186, 60,  83,  105, 97,  204, 52,
};

namespace {

// Only one instance exists, through sharedNoise; `built` says whether `table` holds gradients yet.
struct SharedNoise {
  std::mutex buildMutex;
  std::atomic<bool> built{false};
  GradientNoiseTable table{};
};

SharedNoise& sharedNoise() {
  // A function-local static is initialised once, even when several threads reach it first at the
  // same time.
  static SharedNoise noise;
  return noise;
}

// Random unit vectors, uniform on the sphere: z uniform in [-1, 1] and an
// azimuth uniform in [0, 2π) (Archimedes' hat-box theorem).
void buildTable(GradientNoiseTable& table, int seed) {
  // Seeding, then drawing two values per gradient in a fixed order (512 draws for 256 gradients),
  // makes the table depend only on the seed for a given C runtime.
  std::srand(static_cast<unsigned>(seed));
  for (auto& g : table.gradient) {
    // The mask keeps a in 0 … 32767 whatever RAND_MAX is, so z spans [-1, 1]: a = 0 gives z = 1
    // and a = 32767 gives z = −1.
    const int a = std::rand() & 0x7FFF;
    const float z = 1.0f - static_cast<float>(a) / 32767.0f * 2.0f;
    // r is the radius of the circle at height z, which keeps each gradient at unit length: z = 0.6
    // gives r = 0.8.
    const float r = std::sqrt(1.0f - z * z);
    const int b = std::rand() & 0x7FFF;
    const double theta = static_cast<double>(static_cast<float>(b) / 32767.0f) * 6.283185307179586;
    g[0] = std::cos(theta) * r;
    g[1] = std::sin(theta) * r;
    g[2] = z;
  }
}

}  // namespace

const GradientNoiseTable& gradientNoiseTable() {
  SharedNoise& noise = sharedNoise();
  // Double-checked: the acquire load pairs with the release store below, so a
  // thread that sees `built` also sees the finished table.
  if (!noise.built.load(std::memory_order_acquire)) {
    std::lock_guard lock(noise.buildMutex);
    // The second check, under the lock, skips the build when another thread finished it while this
    // one waited; relaxed is enough because the mutex orders the two.
    if (!noise.built.load(std::memory_order_relaxed)) {
      buildTable(noise.table, kGradientNoiseDefaultSeed);
      noise.built.store(true, std::memory_order_release);
    }
  }
  return noise.table;
}

void seedGradientNoise(int seed) {
  SharedNoise& noise = sharedNoise();
  std::lock_guard lock(noise.buildMutex);
  // The build overwrites the table in place, so references returned earlier see the new gradients.
  buildTable(noise.table, seed);
  noise.built.store(true, std::memory_order_release);
}

}  // namespace vantor
