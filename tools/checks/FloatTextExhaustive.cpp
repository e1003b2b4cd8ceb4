// Compares writeShortestFloat with std::to_chars for every one of the 2^32
// float bit patterns (NaNs and infinities included) and prints the first
// differences. Built on request (target swcore_float_text_exhaustive), run
// by hand after any change to the formatter: it takes minutes.
//
//   swcore_float_text_exhaustive [threads]

#include <atomic>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/FloatText.h"

int main(int argc, char** argv) {
  // A non-numeric argument parses as 0 and prints usage. With no argument, two threads run.
  const unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 2u;
  if (threads == 0 || threads > 64) {
    std::fprintf(stderr, "usage: %s [threads 1..64]\n", argv[0]);
    return 2;
  }
  constexpr std::uint64_t kPatterns = std::uint64_t(1) << 32;
  std::atomic<std::uint64_t> mismatches{0}, checked{0};
  std::mutex printing;
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < threads; ++w) {
    workers.emplace_back([&, w] {
      std::uint64_t local = 0, localMismatches = 0;
      // Thread w takes patterns w, w+threads, …, so every pattern is visited exactly once. A
      // 64-bit counter lets the loop end at 2^32 without wrapping.
      for (std::uint64_t pattern = w; pattern < kPatterns; pattern += threads) {
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(pattern));
        char expected[64], actual[64];
        // Filling with '#' shows any byte the formatter writes beyond the end it returns.
        std::memset(actual, '#', sizeof actual);
        const char* expectedEnd = std::to_chars(expected, expected + sizeof expected, value).ptr;
        const char* actualEnd = swtool::writeShortestFloat(actual, value);
        const auto expectedLength = static_cast<std::size_t>(expectedEnd - expected);
        const auto actualLength = static_cast<std::size_t>(actualEnd - actual);
        bool differ = expectedLength != actualLength || std::memcmp(expected, actual, expectedLength) != 0;
        // Nothing past the room it promises.
        for (std::size_t i = swtool::kShortestFloatRoom; i < sizeof actual; ++i) differ = differ || actual[i] != '#';
        if (differ) {
          ++localMismatches;
          std::lock_guard lock(printing);
          // mismatches grows only when a thread finishes, so the cap of 20 counts this thread's
          // finds plus those of finished threads.
          if (mismatches.load() + localMismatches <= 20)
            std::printf("0x%08x: std::to_chars \"%.*s\", writeShortestFloat \"%.*s\"\n",
                        static_cast<unsigned>(pattern), static_cast<int>(expectedLength), expected,
                        static_cast<int>(actualLength), actual);
        }
        // Each thread reports progress once every 2^28 of its own patterns.
        if (++local % (std::uint64_t(1) << 28) == 0) {
          std::lock_guard lock(printing);
          std::printf("thread %u: %llu patterns\n", w, static_cast<unsigned long long>(local));
          std::fflush(stdout);
        }
      }
      // Totals are added to the shared atomics once per thread, not once per pattern.
      checked += local;
      mismatches += localMismatches;
    });
  }
  for (std::thread& worker : workers) worker.join();
  std::printf("%llu patterns checked, %llu differ\n", static_cast<unsigned long long>(checked.load()),
              static_cast<unsigned long long>(mismatches.load()));
  // Succeeds only when nothing differed and all 2^32 patterns were counted.
  return mismatches.load() == 0 && checked.load() == kPatterns ? 0 : 1;
}
