#pragma once

#include "loamwick/core/vec3.hpp"

#include <ostream>

namespace loamwick
{
	/// Four floats: a homogeneous point, a plane or a colour (red, green, blue, alpha).
	struct Vec4
	{
		/// The first component (red).
		float x = 0.0f;
		/// The second component (green).
		float y = 0.0f;
		/// The third component (blue).
		float z = 0.0f;
		/// The fourth component (alpha, or w of a homogeneous point).
		float w = 0.0f;

		constexpr Vec4() = default;
		/// The vector (x, y, z, w).
		constexpr Vec4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
		/// The three components of v followed by w.
		constexpr Vec4(const Vec3 &v, float w) : x(v.x), y(v.y), z(v.z), w(w) {}

		/// Component i: 0 is x, 1 is y, 2 is z, anything else w.
		constexpr float operator[](int i) const
		{
			return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
		}
		/// Component i for writing: 0 is x, 1 is y, 2 is z, anything else w.
		constexpr float &operator[](int i)
		{
			return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
		}

		/// The first three components.
		constexpr Vec3 xyz() const { return {x, y, z}; }
		/// The four components in a row, as OpenGL's vector calls take them.
		const float *data() const { return &x; }
		/// The four components in a row, for writing.
		float *data() { return &x; }

		/// The componentwise sum.
		constexpr Vec4 operator+(const Vec4 &o) const
		{
			return {x + o.x, y + o.y, z + o.z, w + o.w};
		}
		/// The componentwise difference.
		constexpr Vec4 operator-(const Vec4 &o) const
		{
			return {x - o.x, y - o.y, z - o.z, w - o.w};
		}
		/// Every component times s.
		constexpr Vec4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
		/// Componentwise product (colours).
		constexpr Vec4 operator*(const Vec4 &o) const
		{
			return {x * o.x, y * o.y, z * o.z, w * o.w};
		}
		/// Whether all four components are equal.
		constexpr bool operator==(const Vec4 &o) const = default;
		/// The dot product over all four components.
		constexpr float dot(const Vec4 &o) const
		{
			return x * o.x + y * o.y + z * o.z + w * o.w;
		}
	};

	inline std::wostream &operator<<(std::wostream &s, const Vec4 &v)
	{
		return s << L"<" << v.x << L", " << v.y << L", " << v.z << L", " << v.w << L">";
	}
}
