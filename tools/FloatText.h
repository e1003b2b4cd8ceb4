#pragma once

#include <cstddef>

namespace swtool {

/// Bytes `writeShortestFloat` may write into: the text is at most 15
/// characters ("-1.17549435e-38"); bytes past it may be overwritten.
inline constexpr std::size_t kShortestFloatRoom = 24;

/// Writes `value` as the shortest text that reads back to the same float and
/// returns the end of the text; `out` needs kShortestFloatRoom bytes of room.
///
/// The bytes are those of std::to_chars(first, last, value) given enough
/// room: the fewest significant digits that round-trip (the closest such
/// number, ties to an even last digit), in fixed notation unless the
/// scientific form is shorter ("1e+07", "1.5e-05", "0.001", "123456784"),
/// a whole number in fixed notation with all its digits, "-0", "inf", "nan".
/// It is several times faster, which matters for OBJ text where nearly every
/// byte is a float.
char* writeShortestFloat(char* out, float value);

}  // namespace swtool
