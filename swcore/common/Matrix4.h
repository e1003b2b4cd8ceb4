#pragma once

#include "swcore/common/Vector.h"

namespace vantor {

/// 4×4 matrix, row-major. Points are row vectors (p' = p·M) with the
/// translation in the fourth row; A·B applies A first.
template <typename T>
struct Matrix4 {
  T m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  static constexpr Matrix4 identity() { return Matrix4{}; }

  static constexpr Matrix4 translation(const Vector3<T>& t) {
    Matrix4 r;
    r.m[3][0] = t.x;
    r.m[3][1] = t.y;
    r.m[3][2] = t.z;
    return r;
  }

  T* operator[](int row) { return m[row]; }
  const T* operator[](int row) const { return m[row]; }
  bool operator==(const Matrix4& o) const {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        if (m[r][c] != o.m[r][c]) return false;
    return true;
  }

  Matrix4 operator*(const Matrix4& b) const {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        T sum = 0;
        for (int k = 0; k < 4; ++k) sum += m[i][k] * b.m[k][j];
        r.m[i][j] = sum;
      }
    return r;
  }

  /// p·M for a point (w = 1): rotation, scale and translation.
  Vector3<T> transformPoint(const Vector3<T>& p) const {
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
            p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
  }

  /// v·R with R the upper-left 3×3: direction, no translation.
  Vector3<T> transformVector(const Vector3<T>& v) const {
    return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0],
            v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
            v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
  }

  T determinant() const {
    const Matrix4 adj = adjugate();
    // Laplace expansion along row 0 using the cofactors held in the adjugate's column 0.
    return m[0][0] * adj.m[0][0] + m[0][1] * adj.m[1][0] + m[0][2] * adj.m[2][0] + m[0][3] * adj.m[3][0];
  }

  /// The adjugate over the determinant. A singular matrix gives non-finite
  /// elements, as the division would.
  Matrix4 inverse() const {
    Matrix4 adj = adjugate();
    const T det = m[0][0] * adj.m[0][0] + m[0][1] * adj.m[1][0] + m[0][2] * adj.m[2][0] + m[0][3] * adj.m[3][0];
    const T inv = T(1) / det;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) adj.m[r][c] *= inv;
    return adj;
  }

  /// Transposed matrix of cofactors.
  Matrix4 adjugate() const {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        const T minor = minor3(i, j);
        r.m[j][i] = ((i + j) % 2 == 0) ? minor : -minor;
      }
    return r;
  }

 private:
  // Determinant of the 3×3 left after removing row `row` and column `col`.
  T minor3(int row, int col) const {
    T a[3][3];
    for (int i = 0, ri = 0; i < 4; ++i) {
      if (i == row) continue;
      for (int j = 0, cj = 0; j < 4; ++j) {
        if (j == col) continue;
        a[ri][cj++] = m[i][j];
      }
      ++ri;
    }
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  }
};

}  // namespace vantor
