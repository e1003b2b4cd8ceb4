#include "swcore/host/DameRandom.h"

#include <mutex>

namespace vantor {
namespace {

// PCG32 (O'Neill, "PCG: A Family of Simple Fast Space-Efficient Statistically
// Good Algorithms for Random Number Generation", 2014): a 64-bit LCG whose
// state is permuted into 32 output bits by an xorshift and a data-dependent
// rotation.
class Pcg32 {
 public:
  explicit Pcg32(std::uint64_t seed) { seedWith(seed); }

  void seedWith(std::uint64_t seed) {
    state_ = 0;
    next();
    state_ += seed;
    next();
  }

  std::uint64_t state() const { return state_; }
  void setState(std::uint64_t state) { state_ = state; }

  std::uint32_t next() {
    const std::uint64_t old = state_;
    state_ = old * kMultiplier + kIncrement;
    const auto xorShifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rotation = static_cast<std::uint32_t>(old >> 59u);
    return (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
  }

 private:
  static constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
  static constexpr std::uint64_t kIncrement = 1;  // stream 0
  std::uint64_t state_ = 0;
};

struct SharedGenerator {
  std::mutex mutex;
  Pcg32 pcg{kDameRandomDefaultSeed};
};

SharedGenerator& sharedGenerator() {
  static SharedGenerator generator;
  return generator;
}

}  // namespace

float DameRandom() {
  SharedGenerator& generator = sharedGenerator();
  std::uint32_t bits;
  {
    std::lock_guard lock(generator.mutex);
    bits = generator.pcg.next();
  }
  // The top 24 bits fill a float's mantissa exactly: k · 2^-24, k < 2^24.
  return static_cast<float>(bits >> 8) * 0x1.0p-24f;
}

void SeedDameRandom(std::uint64_t seed) {
  SharedGenerator& generator = sharedGenerator();
  std::lock_guard lock(generator.mutex);
  generator.pcg.seedWith(seed);
}

std::uint64_t DameRandomState() {
  SharedGenerator& generator = sharedGenerator();
  std::lock_guard lock(generator.mutex);
  return generator.pcg.state();
}

void SetDameRandomState(std::uint64_t state) {
  SharedGenerator& generator = sharedGenerator();
  std::lock_guard lock(generator.mutex);
  generator.pcg.setState(state);
}

}  // namespace vantor
