#pragma once

#include "loamwick/core/vec3.hpp"
#include "loamwick/core/vec4.hpp"

#include <array>
#include <ostream>

namespace loamwick
{
	/// 4 × 4 floats stored row by row; points are column vectors (p' = M p). OpenGL takes it
	/// with glLoadTransposeMatrixf. An object transform is rows 0 to 2 (twelve floats).
	struct Mat4
	{
		/// The sixteen elements, row by row.
		std::array<float, 16> m{};

		/// The identity matrix.
		static constexpr Mat4 identity()
		{
			Mat4 r;
			r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
			return r;
		}
		/// Rows 0 to 2 from twelve floats; the fourth row is (0, 0, 0, 1).
		static Mat4 from_rows3x4(const float *twelve);
		/// From OpenGL's column-major order (what glGetFloatv returns).
		static Mat4 from_column_major(const float *sixteen);
		/// A matrix from sixteen values in OpenGL's column order, as glGetDoublev returns them.
		static Mat4 from_column_major(const double *sixteen);
		/// The translation by t.
		static Mat4 translation(const Vec3 &t);
		/// The scaling by the factors of s along the three axes.
		static Mat4 scale(const Vec3 &s);
		/// Rotation by an angle in radians about a unit axis (right-handed).
		static Mat4 rotation(float radians, const Vec3 &axis);

		/// The element at row and column, both 0 to 3.
		constexpr float operator()(int row, int column) const { return m[row * 4 + column]; }
		/// The element at row and column, for writing.
		constexpr float &operator()(int row, int column) { return m[row * 4 + column]; }
		/// The elements row by row; `glLoadTransposeMatrixf` takes them as they are.
		const float *data() const { return m.data(); }
		/// The elements row by row, for writing.
		float *data() { return m.data(); }

		/// The product of this matrix and o (o applied first to a column vector).
		Mat4 operator*(const Mat4 &o) const;
		/// The matrix applied to the column vector v.
		Vec4 operator*(const Vec4 &v) const;
		/// Whether all sixteen elements are equal.
		bool operator==(const Mat4 &o) const = default;

		/// The point p (w = 1) under rows 0 to 2; the fourth row is taken to be (0, 0, 0, 1).
		Vec3 transform_point(const Vec3 &p) const;
		/// The 3 × 3 part only: directions and normals of rigid transforms.
		Vec3 transform_vector(const Vec3 &v) const;
		/// Row r (0 to 3) as a vector.
		Vec4 row(int r) const { return {m[r * 4], m[r * 4 + 1], m[r * 4 + 2], m[r * 4 + 3]}; }

		/// The transposed matrix.
		Mat4 transposed() const;
		/// General inverse; a singular matrix gives the zero matrix.
		Mat4 inverse() const;
		/// Inverse of a matrix whose fourth row is (0, 0, 0, 1).
		Mat4 affine_inverse() const;
		/// The elements in OpenGL's column order, for `glLoadMatrixf`.
		std::array<float, 16> column_major() const { return transposed().m; }
	};

	std::wostream &operator<<(std::wostream &s, const Mat4 &m);
}
