/*
 * Builds, multiplies, applies and inverts 4 × 4 float matrices. Elements are stored row by row and
 * vectors stand on the right, so a translation sits in the last column, m[3], m[7] and m[11], and
 * in a product the right-hand factor acts first. Matrices whose last row is 0 0 0 1 can use the
 * shorter paths transform_point, transform_vector and affine_inverse, which never read that row;
 * the Vec4 product and inverse work with all sixteen elements.
 */
#include "loamwick/core/mat4.hpp"

#include <cmath>

namespace loamwick
{
	Mat4 Mat4::from_rows3x4(const float *twelve)
	{
		// Only the first three rows are supplied; the identity leaves 0 0 0 1 as the fourth.
		Mat4 r = identity();
		for (int i = 0; i < 12; ++i)
		{
			r.m[i] = twelve[i];
		}
		return r;
	}

	Mat4 Mat4::from_column_major(const float *sixteen)
	{
		Mat4 r;
		for (int row = 0; row < 4; ++row)
		{
			for (int column = 0; column < 4; ++column)
			{
				// The source runs down the columns, so its elements 12, 13 and 14 end up at (0,
				// 3), (1, 3) and (2, 3), the translation.
				r(row, column) = sixteen[column * 4 + row];
			}
		}
		return r;
	}

	Mat4 Mat4::from_column_major(const double *sixteen)
	{
		Mat4 r;
		for (int row = 0; row < 4; ++row)
		{
			for (int column = 0; column < 4; ++column)
			{
				r(row, column) = static_cast<float>(sixteen[column * 4 + row]);
			}
		}
		return r;
	}

	Mat4 Mat4::translation(const Vec3 &t)
	{
		Mat4 r = identity();
		r(0, 3) = t.x;
		r(1, 3) = t.y;
		r(2, 3) = t.z;
		return r;
	}

	Mat4 Mat4::scale(const Vec3 &s)
	{
		Mat4 r = identity();
		r(0, 0) = s.x;
		r(1, 1) = s.y;
		r(2, 2) = s.z;
		return r;
	}

	Mat4 Mat4::rotation(float radians, const Vec3 &axis)
	{
		// Axis-angle (Rodrigues) formula. A quarter turn about z has c = 0, s = 1 and t = 1,
		// giving -1 at (0, 1) and 1 at (1, 0), so a positive angle turns x towards y.
		const float c = std::cos(radians);
		const float s = std::sin(radians);
		const float t = 1.0f - c;
		// The formula holds only for an axis of length 1; normalising here lets callers pass other
		// lengths.
		const Vec3 a = axis.normalized();
		Mat4 r = identity();
		r(0, 0) = t * a.x * a.x + c;
		r(0, 1) = t * a.x * a.y - s * a.z;
		r(0, 2) = t * a.x * a.z + s * a.y;
		r(1, 0) = t * a.x * a.y + s * a.z;
		r(1, 1) = t * a.y * a.y + c;
		r(1, 2) = t * a.y * a.z - s * a.x;
		r(2, 0) = t * a.x * a.z - s * a.y;
		r(2, 1) = t * a.y * a.z + s * a.x;
		r(2, 2) = t * a.z * a.z + c;
		return r;
	}

	Mat4 Mat4::operator*(const Mat4 &o) const
	{
		Mat4 r;
		for (int row = 0; row < 4; ++row)
		{
			for (int column = 0; column < 4; ++column)
			{
				float sum = 0.0f;
				for (int k = 0; k < 4; ++k)
				{
					sum += (*this)(row, k) * o(k, column);
				}
				r(row, column) = sum;
			}
		}
		return r;
	}

	Vec4 Mat4::operator*(const Vec4 &v) const
	{
		return {row(0).dot(v), row(1).dot(v), row(2).dot(v), row(3).dot(v)};
	}

	Vec3 Mat4::transform_point(const Vec3 &p) const
	{
		// Takes w as 1 and does not divide by a resulting w, so a perspective matrix needs the
		// Vec4 product instead.
		return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
			m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
			m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
	}

	Vec3 Mat4::transform_vector(const Vec3 &v) const
	{
		// Takes w as 0: directions and offsets turn and scale but ignore the translation.
		return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
			m[8] * v.x + m[9] * v.y + m[10] * v.z};
	}

	Mat4 Mat4::transposed() const
	{
		Mat4 r;
		for (int row = 0; row < 4; ++row)
		{
			for (int column = 0; column < 4; ++column)
			{
				r(column, row) = (*this)(row, column);
			}
		}
		return r;
	}

	Mat4 Mat4::inverse() const
	{
		// Cofactor expansion in double precision.
		double a[16];
		for (int i = 0; i < 16; ++i)
		{
			a[i] = m[i];
		}
		double inv[16];
		// inv receives the adjugate, the cofactors already transposed, so only the division by the
		// determinant remains. For a scale by 2 its diagonal is 4, 4, 4, 8 and the determinant 8,
		// which gives 0.5, 0.5, 0.5, 1.
		inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
			a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
		inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
			a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
		inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
			a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
		inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
			a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
		inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
			a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
		inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
			a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
		inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
			a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
		inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
			a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
		inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] +
			a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
		inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
			a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
		inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
			a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
		inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
			a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
		inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
			a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
		inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] +
			a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
		inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] -
			a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
		inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] +
			a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
		// Expands along the first row, reusing the cofactors that already stand in the first
		// column of inv.
		const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
		Mat4 r;
		// Only an exact zero counts as singular; the caller then gets a default-constructed matrix
		// and no error.
		if (det == 0.0)
		{
			return r;
		}
		for (int i = 0; i < 16; ++i)
		{
			r.m[i] = static_cast<float>(inv[i] / det);
		}
		return r;
	}

	Mat4 Mat4::affine_inverse() const
	{
		// Inverse of the 3 × 3 part by its adjugate, then the translation moved through it.
		const Mat4 &a = *this;
		const double det = static_cast<double>(a(0, 0)) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) -
			static_cast<double>(a(0, 1)) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
			static_cast<double>(a(0, 2)) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
		// Supplies the last row 0 0 0 1; the input's own last row is not looked at.
		Mat4 r = identity();
		if (det == 0.0)
		{
			return Mat4();
		}
		const double inv_det = 1.0 / det;
		// Element (i, j) is the cofactor of (j, i) over the determinant, hence the swapped
		// indices.
		r(0, 0) = static_cast<float>((a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) * inv_det);
		r(0, 1) = static_cast<float>((a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * inv_det);
		r(0, 2) = static_cast<float>((a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * inv_det);
		r(1, 0) = static_cast<float>((a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2)) * inv_det);
		r(1, 1) = static_cast<float>((a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * inv_det);
		r(1, 2) = static_cast<float>((a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * inv_det);
		r(2, 0) = static_cast<float>((a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0)) * inv_det);
		r(2, 1) = static_cast<float>((a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * inv_det);
		r(2, 2) = static_cast<float>((a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * inv_det);
		const Vec3 t(a(0, 3), a(1, 3), a(2, 3));
		// Solving q = A p + t for p gives the inverse of A times q, minus the inverse of A times
		// t. With a scale of 2 and t.x = 4, moved.x is 2 and -2 is stored: x = 1 goes to 6, and
		// back as 3 - 2 = 1.
		const Vec3 moved = r.transform_vector(t);
		r(0, 3) = -moved.x;
		r(1, 3) = -moved.y;
		r(2, 3) = -moved.z;
		return r;
	}

	std::wostream &operator<<(std::wostream &s, const Mat4 &m)
	{
		s << L"[";
		for (int row = 0; row < 4; ++row)
		{
			s << (row == 0 ? L"" : L" ") << m.row(row);
		}
		return s << L"]";
	}
}
