/*
 * Checks writeShortestFloat against std::to_chars for float in three ways: a table of edge cases,
 * powers of ten and the edges of each binade, and a strided sweep of about four million bit
 * patterns. shortest() runs the formatter into a '#'-filled buffer and checks that nothing was
 * written past kShortestFloatRoom. reference() gives to_chars' shortest round-trip text, and
 * fromBits() builds a float from raw bits. Every check needs identical strings, down to the sign
 * of zero, the inf and nan spellings and the choice between fixed and scientific notation.
 */
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tools/FloatText.h"

namespace swtool {
namespace {

std::string shortest(float value) {
  char text[64];
  // The '#' fill shows any byte written past kShortestFloatRoom. The returned end marks
  // unterminated text.
  std::memset(text, '#', sizeof text);
  char* const end = writeShortestFloat(text, value);
  // Nothing written past the room the formatter promises.
  for (std::size_t i = kShortestFloatRoom; i < sizeof text; ++i) EXPECT_EQ(text[i], '#') << "byte " << i;
  return std::string(text, end);
}

std::string reference(float value) {
  char text[64];
  // Plain to_chars without a format gives the shortest round-trip text, choosing fixed notation on
  // a tie.
  return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

float fromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

TEST(FloatText, EdgeCasesMatchToChars) {
  struct Case {
    float value;
    std::string_view text;
    const char* why;
  };
  // When fixed and scientific are equally long, fixed wins: 0.001 and 1e-03 are both five
  // characters. Whole numbers keep all their digits in fixed form.
  const Case cases[] = {
      {0.0f, "0", "zero"},
      {-0.0f, "-0", "negative zero keeps its sign"},
      {1.0f, "1", "one"},
      {-1.0f, "-1", "negative"},
      {0.1f, "0.1", "not exact in binary, one digit"},
      {0.3f, "0.3", ""},
      {1.0f / 3.0f, "0.33333334", "eight digits"},
      {-123.456f, "-123.456", "digits on both sides of the point"},
      {100.0f, "100", "trailing zeros of a whole number"},
      {0.001f, "0.001", "fixed and scientific (1e-03) equally long: fixed"},
      {1e-4f, "1e-04", "scientific shorter than 0.0001"},
      {1.2e-4f, "0.00012", "equally long (1.2e-04): fixed"},
      {1.2e-5f, "1.2e-05", "scientific shorter"},
      {1e-5f, "1e-05", "two exponent digits"},
      {0.0009765625f, "0.0009765625", "2^-10: twelve characters either way"},
      {10000.0f, "10000", "1e+04 as long: fixed"},
      {1e5f, "1e+05", "scientific shorter than 100000"},
      {1.2e6f, "1200000", "1.2e+06 as long: fixed"},
      {1.2e7f, "1.2e+07", "scientific shorter"},
      {1e7f, "1e+07", ""},
      {16777216.0f, "16777216", "2^24"},
      {123456784.0f, "123456784", "whole number: all its digits, not the shortest 12345678 and a zero"},
      {1073741824.0f, "1073741824", "2^30"},
      {std::numeric_limits<float>::max(), "3.4028235e+38", "FLT_MAX"},
      {-std::numeric_limits<float>::max(), "-3.4028235e+38", "-FLT_MAX"},
      {std::numeric_limits<float>::min(), "1.1754944e-38", "FLT_MIN"},
      {fromBits(0x007FFFFFu), "1.1754942e-38", "largest subnormal"},
      {std::numeric_limits<float>::denorm_min(), "1e-45", "smallest subnormal"},
      {fromBits(2), "3e-45", "twice the smallest subnormal"},
      {std::numeric_limits<float>::infinity(), "inf", ""},
      {-std::numeric_limits<float>::infinity(), "-inf", ""},
      {std::numeric_limits<float>::quiet_NaN(), "nan", ""},
      {-std::numeric_limits<float>::quiet_NaN(), "-nan", ""},
  };
  for (const Case& c : cases) {
    // Labels each failure with the expected text and the reason for the case.
    SCOPED_TRACE(std::string(c.text) + " (" + c.why + ")");
    EXPECT_EQ(shortest(c.value), c.text);
    // Checking to_chars as well verifies the table itself.
    EXPECT_EQ(reference(c.value), c.text);
  }
}

TEST(FloatText, PowersOfTenAndTwoMatchToChars) {
  // The exponents run from the smallest subnormal up to FLT_MAX. 9.999999·10^38 overflows to inf
  // and is still compared.
  for (int e = -45; e <= 38; ++e) {
    for (const float scale : {1.0f, 1.5f, 9.999999f, 2.5f}) {
      // Float pow gives the values float arithmetic really produces, and 9.999999 sits just below
      // the next power of ten.
      const float value = scale * std::pow(10.0f, static_cast<float>(e));
      // Each value is compared together with its neighbours one ulp toward zero and one ulp toward
      // infinity.
      for (const float v : {value, std::nextafter(value, 0.0f), std::nextafter(value, std::numeric_limits<float>::infinity())})
        ASSERT_EQ(shortest(v), reference(v)) << "bits 0x" << std::hex << std::bit_cast<std::uint32_t>(v);
    }
  }
  // Each binade's first, second and last float, where the interval around a
  // float is lopsided or its exponent changes.
  for (std::uint32_t exponentField = 0; exponentField < 255; ++exponentField) {
    for (const std::uint32_t fraction : {0u, 1u, 2u, 0x7FFFFEu, 0x7FFFFFu}) {
      // Exponent field 0 covers zero and subnormals. Field 255 (inf and NaN) is left out of this
      // loop.
      const std::uint32_t bits = exponentField << 23 | fraction;
      ASSERT_EQ(shortest(fromBits(bits)), reference(fromBits(bits))) << "bits 0x" << std::hex << bits;
    }
  }
}

// Four million patterns spread over the whole 32-bit space, both signs, every
// binade, NaNs and infinities (every pattern is compared by the exhaustive
// check in tools/checks).
TEST(FloatText, PatternsAcrossAllBitsMatchToChars) {
  // Steps through 2^32 / 1021 ≈ 4.2 million patterns.
  constexpr std::uint64_t kStride = 1021;  // prime, so the low fraction bits vary too
  std::uint64_t differ = 0;
  // A 64-bit counter lets the loop pass 2^32 without wrapping.
  for (std::uint64_t pattern = 0; pattern < (std::uint64_t(1) << 32); pattern += kStride) {
    const float value = fromBits(static_cast<std::uint32_t>(pattern));
    char expected[64], actual[64];
    const char* expectedEnd = std::to_chars(expected, expected + sizeof expected, value).ptr;
    const char* actualEnd = writeShortestFloat(actual, value);
    // Every mismatch is counted, but only the first ten are printed.
    if (std::string_view(expected, expectedEnd) != std::string_view(actual, actualEnd) && ++differ <= 10)
      ADD_FAILURE() << "bits 0x" << std::hex << pattern << ": expected " << std::string_view(expected, expectedEnd)
                    << ", got " << std::string_view(actual, actualEnd);
  }
  EXPECT_EQ(differ, 0u);
}

}  // namespace
}  // namespace swtool
