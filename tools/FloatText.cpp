#include "tools/FloatText.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace swtool {

namespace {

// A float is v = c · 2^q with an integer c below 2^24. The numbers that round
// to v fill an interval around it; the text we want is the number of fewest
// significant digits inside that interval, the closest to v among those.
//
// The search runs on v · 10^-k, with k chosen so that the interval, scaled the
// same way, is between 1 and 10 wide: then the candidates are floor(v · 10^-k)
// and the next integer, or one of the two multiples of ten around it when a
// digit fewer suffices. Only those few values have to be compared with the
// interval's ends, and the comparisons are made exact by computing each
// scaled value rounded to odd: its integer part, with the last bit set when a
// fraction was cut off. A comparison with an even integer then never errs.

// floor(n · log2 10), floor(q · log10 2) and floor(q · log10 2 − log10 4/3),
// by fixed-point multiplication; exact over the exponents of a float (checked
// where the multipliers are built, and by the exhaustive comparison).
constexpr int floorLog2Pow10(int n) { return (n * 217706) >> 16; }
constexpr int floorLog10Pow2(int q) { return (q * 78913) >> 18; }
constexpr int floorLog10ThreeQuartersPow2(int q) { return (q * 631305 - 261663) >> 21; }

// The powers of ten the scaling needs, 10^n for n in [kMinPow, kMaxPow]
// (k runs from −45 for the smallest subnormal to 31 near FLT_MAX).
constexpr int kMinPow = -31;
constexpr int kMaxPow = 45;

// An unsigned integer of 192 bits, enough for 10^45 and for 2^167 (the
// numerator of the smallest power), only to build the table below.
struct WideInt {
  std::array<std::uint32_t, 6> limbs{};  // least significant first

  constexpr void multiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs) {
      const std::uint64_t product = std::uint64_t(limb) * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) throw std::logic_error("overflow");
  }
  // Divides, rounding down; returns whether the remainder was not zero.
  constexpr bool divideBy(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (int i = 5; i >= 0; --i) {
      const std::uint64_t part = (remainder << 32) | limbs[static_cast<std::size_t>(i)];
      limbs[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(part / divisor);
      remainder = part % divisor;
    }
    return remainder != 0;
  }
  constexpr int bitLength() const {
    for (int i = 5; i >= 0; --i)
      if (limbs[static_cast<std::size_t>(i)] != 0) return 32 * i + std::bit_width(limbs[static_cast<std::size_t>(i)]);
    return 0;
  }
  constexpr bool bit(int index) const {
    return (limbs[static_cast<std::size_t>(index / 32)] >> (index % 32) & 1u) != 0;
  }
  // The 64 bits from `low` up, and whether any bit below `low` is set.
  constexpr std::uint64_t bitsFrom(int low, bool& cutOff) const {
    std::uint64_t result = 0;
    for (int i = 63; i >= 0; --i) result = result << 1 | (low + i >= 0 && bit(low + i) ? 1u : 0u);
    cutOff = false;
    for (int i = 0; i < low; ++i) cutOff = cutOff || bit(i);
    return result;
  }
};

// For each n, 10^n · 2^(63 − floor(log2 10^n)) rounded up: 10^n scaled into
// [2^63, 2^64), exact where the scaled value is an integer, otherwise too
// large by less than one.
constexpr std::array<std::uint64_t, kMaxPow - kMinPow + 1> makeMultipliers() {
  std::array<std::uint64_t, kMaxPow - kMinPow + 1> table{};
  for (int n = kMinPow; n <= kMaxPow; ++n) {
    std::uint64_t scaled = 0;
    bool cutOff = false;
    int log2Floor = 0;
    if (n >= 0) {
      WideInt power;
      power.limbs[0] = 1;
      for (int i = 0; i < n; ++i) power.multiplyBy(10);
      log2Floor = power.bitLength() - 1;
      scaled = power.bitsFrom(log2Floor - 63, cutOff);
    } else {
      // 10^n lies strictly between 2^−L and 2^(1−L), L the bit length of 10^−n.
      WideInt power;
      power.limbs[0] = 1;
      for (int i = 0; i < -n; ++i) power.multiplyBy(10);
      log2Floor = -power.bitLength();
      WideInt numerator;
      const int shift = 63 - log2Floor;
      numerator.limbs[static_cast<std::size_t>(shift / 32)] = 1u << (shift % 32);
      for (int i = 0; i < -n; ++i) numerator.divideBy(10);
      scaled = numerator.bitsFrom(0, cutOff);
      cutOff = true;  // a power of two is never a multiple of 10^−n
    }
    if (log2Floor != floorLog2Pow10(n)) throw std::logic_error("log2 of a power of ten");
    if (scaled >> 63 != 1) throw std::logic_error("multiplier not normalized");
    if (cutOff) {
      if (scaled == ~std::uint64_t(0)) throw std::logic_error("multiplier overflow");
      ++scaled;
    }
    table[static_cast<std::size_t>(n - kMinPow)] = scaled;
  }
  return table;
}

constexpr std::array<std::uint64_t, kMaxPow - kMinPow + 1> kMultipliers = makeMultipliers();

// (multiplier · scaled) / 2^64 rounded to odd. The multiplier's error makes
// the product at most `scaled` < 2^30 too large in its low word, so a low
// word below 2^32 is an integer result; the exhaustive comparison with
// std::to_chars confirms that no true fraction is that small.
inline std::uint32_t roundToOdd(std::uint64_t multiplier, std::uint64_t scaled) {
  const unsigned __int128 product = static_cast<unsigned __int128>(multiplier) * scaled;
  const auto high = static_cast<std::uint32_t>(product >> 64);
  const bool fraction = (static_cast<std::uint64_t>(product) >> 32) != 0;
  return high | static_cast<std::uint32_t>(fraction);
}

struct Decimal {
  std::uint32_t digits;  // significand, up to 9 digits
  int exponent;          // value = digits · 10^exponent
};

// The shortest decimal of a finite, positive float given as its exponent
// field and fraction field.
inline Decimal shortestDecimal(std::uint32_t exponentField, std::uint32_t fraction) {
  std::uint32_t c;
  int q;
  if (exponentField != 0) {
    c = fraction | (1u << 23);
    q = static_cast<int>(exponentField) - 150;
  } else {
    c = fraction;
    q = -149;
  }
  // Four times the value and its interval's ends, in units of 2^(q−2). The
  // ends belong to the interval when c is even (they round to v, ties to even).
  const std::uint32_t open = c & 1u;
  const std::uint64_t cb = std::uint64_t(c) << 2;
  const std::uint64_t cbr = cb + 2;
  std::uint64_t cbl;
  int k;
  if (fraction != 0 || exponentField <= 1) {
    cbl = cb - 2;
    k = floorLog10Pow2(q);
  } else {
    // At a power of two the float below is half as far as the one above.
    cbl = cb - 1;
    k = floorLog10ThreeQuartersPow2(q);
  }
  // 2^q · 10^−k = 2^(h−1) · multiplier / 2^63 with h in [1, 4].
  const int h = q + floorLog2Pow10(-k) + 1;
  const std::uint64_t multiplier = kMultipliers[static_cast<std::size_t>(-k - kMinPow)];
  const std::uint32_t vb = roundToOdd(multiplier, cb << h);
  const std::uint32_t vbl = roundToOdd(multiplier, cbl << h);
  const std::uint32_t vbr = roundToOdd(multiplier, cbr << h);

  // The choices below are made without branches (bitwise on 0/1 values and
  // masks): which candidate wins is as good as random from one number to
  // the next, and a mispredicted branch costs more than all the arithmetic.
  const std::uint32_t s = vb >> 2;
  const std::uint32_t t = s + 1;
  const std::uint32_t lowerIn = vbl + open <= 4 * s;
  const std::uint32_t upperIn = 4 * t + open <= vbr;
  // When both fit: the closer one, or the even one when v lies halfway.
  const std::uint32_t middle = 2 * (s + t);
  const std::uint32_t lowerCloser = (vb < middle) | ((vb == middle) & ~s & 1u);
  const std::uint32_t takeLower = lowerIn & ((upperIn ^ 1u) | lowerCloser);

  // One digit fewer: at most one multiple of ten fits in an interval
  // narrower than ten (below 10 the next multiple has no fewer digits).
  const std::uint32_t tens = s / 10;
  const std::uint32_t lowerTenIn = vbl + open <= 40 * tens;
  const std::uint32_t upperTenIn = 40 * tens + 40 + open <= vbr;
  const std::uint32_t shorter = (s >= 10) & (lowerTenIn ^ upperTenIn);

  const std::uint32_t mask = 0u - shorter;
  const std::uint32_t digits = ((tens + upperTenIn) & mask) | ((s + (takeLower ^ 1u)) & ~mask);
  return {digits, k + static_cast<int>(shorter)};
}

constexpr std::array<char, 200> makeDigitPairs() {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}
constexpr std::array<char, 200> kDigitPairs = makeDigitPairs();

inline void writePair(char* at, std::uint32_t value) { std::memcpy(at, kDigitPairs.data() + 2 * value, 2); }

// Text of up to 16 characters held in a register, the first character in
// the lowest byte, and stored with one 16-byte write. Building it from
// pieces in memory instead would make the final copy wait for the pieces'
// stores (a load that spans several stores is not forwarded).
using Text = unsigned __int128;

inline std::uint64_t loadPair(std::uint32_t value) {
  std::uint16_t pair;
  std::memcpy(&pair, kDigitPairs.data() + 2 * value, 2);
  if constexpr (std::endian::native == std::endian::big) pair = static_cast<std::uint16_t>(pair >> 8 | pair << 8);
  return pair;
}

// The nine digits of `value` (below 10^9), leading zeros included. The last
// eight are split in lanes of one 64-bit word, and each lane divided at
// once: two halves of four digits, then four pairs, then eight digits, one
// per byte. Each lane's quotient is a multiply and a shift that is exact for
// the lane's range (x · 10486 / 2^20 = x / 100 for x below 10^4,
// x · 103 / 2^10 = x / 10 for x below 100), and no lane carries into the next.
inline Text nineDigits(std::uint32_t value) {
  const std::uint32_t top = value / 100000000;
  const std::uint32_t lastEight = value - top * 100000000;
  const std::uint32_t upperFour = lastEight / 10000;
  const std::uint64_t fours = upperFour | std::uint64_t(lastEight - upperFour * 10000) << 32;
  const std::uint64_t fourHundreds = ((fours * 10486) >> 20) & 0x0000007F0000007Fu;
  const std::uint64_t pairs = fourHundreds | (fours - fourHundreds * 100) << 16;
  const std::uint64_t pairTens = ((pairs * 103) >> 10) & 0x000F000F000F000Fu;
  const std::uint64_t digits = pairTens | (pairs - pairTens * 10) << 8;
  return Text('0' + top) | Text(digits | 0x3030303030303030u) << 8;
}

// A mask of the first `count` characters of a 64-bit text (count 1 to 8).
inline std::uint64_t firstChars(int count) { return ~std::uint64_t(0) >> (64 - 8 * count); }

inline void storeText(char* out, Text text) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &text, sizeof text);
  } else {
    for (std::size_t i = 0; i < sizeof text; ++i) out[i] = static_cast<char>(text >> (8 * i));
  }
}

// A whole number of up to 14 digits (the fixed form is longer than the
// scientific one beyond that), two digits at a time from the end.
inline char* writeWhole(char* out, std::uint64_t value) {
  int length = 1;
  for (std::uint64_t rest = value; rest >= 10; rest /= 10) ++length;
  char* at = out + length;
  while (value >= 100) {
    at -= 2;
    writePair(at, static_cast<std::uint32_t>(value % 100));
    value /= 100;
  }
  if (value >= 10)
    writePair(at - 2, static_cast<std::uint32_t>(value));
  else
    at[-1] = static_cast<char>('0' + value);
  return out + length;
}

}  // namespace

char* writeShortestFloat(char* out, float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t exponentField = (bits >> 23) & 0xFFu;
  const std::uint32_t fraction = bits & 0x7FFFFFu;
  if (exponentField == 0xFFu) return std::to_chars(out, out + kShortestFloatRoom, value).ptr;  // inf, nan
  if ((bits >> 31) != 0) *out++ = '-';
  if (exponentField == 0 && fraction == 0) {
    *out = '0';
    return out + 1;
  }

  const Decimal decimal = shortestDecimal(exponentField, fraction);
  // The significant digits lie between the zeros that pad the nine digits on
  // the left and the trailing zeros of the decimal: bytes that differ from
  // '0' mark them.
  const Text nine = nineDigits(decimal.digits);
  constexpr Text kNineZeros = Text(0x30) << 64 | 0x3030303030303030u;
  const Text marks = nine ^ kNineZeros;
  const auto marksLow = static_cast<std::uint64_t>(marks);
  const auto marksHigh = static_cast<std::uint64_t>(marks >> 64);
  const int lowZeroBits = std::countr_zero(marksLow) + (marksLow == 0 ? std::countr_zero(marksHigh) : 0);
  const int highZeroBits = std::countl_zero(marksHigh) + (marksHigh == 0 ? std::countl_zero(marksLow) : 0);
  const int padding = lowZeroBits / 8;
  const int end = 16 - highZeroBits / 8;
  const int count = end - padding;
  const int exponent = decimal.exponent + 9 - end;  // value = digits · 10^exponent
  // The digits, and past them up to the end of the nine the trailing zeros:
  // characters past the end of the text are written but not counted.
  const Text digits = nine >> (8 * padding);

  const int scientificExponent = exponent + count - 1;
  // Scientific: d[.ddd]e±XX, the exponent never past two digits for a float.
  const int scientificLength = count + (count > 1 ? 1 : 0) + 4;

  if (exponent >= 0) {
    if (count + exponent <= scientificLength) {
      // A whole number, written with all its digits: the float itself, not the
      // shortest digits padded with zeros.
      const int q = exponentField != 0 ? static_cast<int>(exponentField) - 150 : -149;
      const std::uint64_t c = exponentField != 0 ? (fraction | (1u << 23)) : fraction;
      return writeWhole(out, q >= 0 ? c << q : c >> -q);
    }
  } else if (scientificExponent >= 0) {
    // Digits on both sides of the point, always shorter than scientific.
    const int wholeDigits = scientificExponent + 1;
    const Text whole = digits & firstChars(wholeDigits);
    // The fraction moves one place up, with the point in the gap.
    const Text fractionAndPoint = (digits ^ whole) | Text(std::uint64_t('.') << (8 * (wholeDigits - 1)));
    storeText(out, whole | fractionAndPoint << 8);
    return out + count + 1;
  } else if (2 - exponent <= scientificLength) {
    // "0.", up to three zeros, the digits.
    const int zeros = -scientificExponent - 1;
    std::memcpy(out, "0.000000", 8);
    storeText(out + 2 + zeros, digits);
    return out + 2 + zeros + count;
  }

  // Scientific: the first digit, the point when more digits follow, the
  // exponent with its sign and two digits.
  const int magnitude = scientificExponent < 0 ? -scientificExponent : scientificExponent;
  const std::uint64_t exponentText =
      'e' | std::uint64_t(scientificExponent < 0 ? '-' : '+') << 8 | loadPair(static_cast<std::uint32_t>(magnitude)) << 16;
  const Text significant = digits & ((Text(1) << (8 * count)) - 1);
  const Text first = significant & 0xFFu;
  const Text mantissa = count > 1 ? first | ((significant ^ first) | '.') << 8 : first;
  const int mantissaLength = count + (count > 1 ? 1 : 0);
  storeText(out, mantissa | Text(exponentText) << (8 * mantissaLength));
  return out + mantissaLength + 4;
}

}  // namespace swtool
