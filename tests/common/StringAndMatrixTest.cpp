/*
 * Checks VT_String's size and byte comparison, the truncating fixed-buffer copy, and Matrix4's
 * row-vector convention, product order, determinant and inverse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "swcore/common/Matrix4.h"
#include "swcore/common/VT_String.h"

using vantor::Matrix4;
using vantor::Vector3;
using vantor::VT_String;

// "Wave01" has 6 characters, so size reports 7; the empty string reports 1.
TEST(VT_String, SizeCountsTheTerminatingNul) {
  EXPECT_EQ(VT_String("Wave01").size(), 7u);
  EXPECT_EQ(VT_String("").size(), 1u);
}

TEST(VT_String, ComparesBytesAsUnsigned) {
  EXPECT_LT(VT_String("Spectrum").compare("Spectrum01"), 0);  // a prefix sorts first
  // Bytes compare one at a time, so '1' sorts before '9' regardless of length.
  EXPECT_LT(VT_String("Spectrum100").compare("Spectrum99"), 0);
  EXPECT_GT(VT_String("\xC3\xA9").compare("z"), 0);  // 0xC3 above 'z' as unsigned
}

TEST(VT_String, FixedBufferCopyTruncatesAndTerminates) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  // An 8-byte buffer keeps 7 characters and the terminating NUL.
  vantor::copyToFixedBuffer(buffer, sizeof buffer, std::string(300, 'a').c_str());
  EXPECT_EQ(std::string(buffer), std::string(7, 'a'));
  vantor::copyToFixedBuffer(buffer, sizeof buffer, "ab");
  EXPECT_EQ(std::string(buffer), "ab");
  EXPECT_EQ(buffer[7], '\0');
}

TEST(Matrix4, RowVectorsAndProductOrder) {
  // A·B applies A first: scale by 2, then translate by (1, 0, 0).
  Matrix4<double> scale;
  scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = 2.0;
  const auto move = Matrix4<double>::translation({1.0, 0.0, 0.0});
  // (1, 1, 1) is scaled to (2, 2, 2) and then moved to (3, 2, 2).
  const Vector3<double> p = (scale * move).transformPoint({1.0, 1.0, 1.0});
  EXPECT_EQ(p, (Vector3<double>{3.0, 2.0, 2.0}));
  // transformVector skips the translation row and applies only the scale.
  EXPECT_EQ((scale * move).transformVector({1.0, 0.0, 0.0}), (Vector3<double>{2.0, 0.0, 0.0}));
}

TEST(Matrix4, AdjugateInverse) {
  Matrix4<double> m;
  const double c = std::cos(0.3), s = std::sin(0.3);
  m.m[0][0] = c; m.m[0][2] = -s; m.m[2][0] = s; m.m[2][2] = c;  // rotation about y
  m.m[1][1] = 3.0;
  // Row 3 holds the translation, as points are row vectors multiplied on the left.
  m.m[3][0] = 1.0; m.m[3][1] = -2.0; m.m[3][2] = 0.5;
  // The rotation has determinant 1 and the y scale multiplies it by 3; the translation row does
  // not change it.
  EXPECT_NEAR(m.determinant(), 3.0, 1e-12);
  const Matrix4<double> product = m * m.inverse();
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(product.m[r][k], r == k ? 1.0 : 0.0, 1e-12);
}
