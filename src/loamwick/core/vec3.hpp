#pragma once

#include <cmath>
#include <ostream>

namespace loamwick
{
	/// Three floats: a point, a direction or a colour (red, green, blue).
	struct Vec3
	{
		/// The first component (red).
		float x = 0.0f;
		/// The second component (green).
		float y = 0.0f;
		/// The third component (blue).
		float z = 0.0f;

		constexpr Vec3() = default;
		/// The vector (x, y, z).
		constexpr Vec3(float x, float y, float z) : x(x), y(y), z(z) {}

		/// Component i: 0 is x, 1 is y, anything else z.
		constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
		/// Component i for writing: 0 is x, 1 is y, anything else z.
		constexpr float &operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

		/// The componentwise sum.
		constexpr Vec3 operator+(const Vec3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
		/// The componentwise difference.
		constexpr Vec3 operator-(const Vec3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
		/// The vector pointing the other way.
		constexpr Vec3 operator-() const { return {-x, -y, -z}; }
		/// Every component times s.
		constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
		/// Every component divided by s.
		constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
		/// Adds o componentwise.
		constexpr Vec3 &operator+=(const Vec3 &o) { x += o.x; y += o.y; z += o.z; return *this; }
		/// Subtracts o componentwise.
		constexpr Vec3 &operator-=(const Vec3 &o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
		/// Multiplies every component by s.
		constexpr Vec3 &operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
		/// Whether all three components are equal.
		constexpr bool operator==(const Vec3 &o) const = default;

		/// The dot product.
		constexpr float dot(const Vec3 &o) const { return x * o.x + y * o.y + z * o.z; }
		/// The cross product, this × o.
		constexpr Vec3 cross(const Vec3 &o) const
		{
			return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
		}
		/// The Euclidean length.
		float length() const { return std::sqrt(dot(*this)); }
		/// The unit vector; the zero vector stays zero.
		Vec3 normalized() const
		{
			const float l = length();
			return l > 0.0f ? *this / l : *this;
		}
	};

	constexpr Vec3 operator*(float s, const Vec3 &v) { return v * s; }
	constexpr Vec3 min(const Vec3 &a, const Vec3 &b)
	{
		return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
	}
	constexpr Vec3 max(const Vec3 &a, const Vec3 &b)
	{
		return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
	}

	/// "<x, y, z>", the form every message uses.
	inline std::wostream &operator<<(std::wostream &s, const Vec3 &v)
	{
		return s << L"<" << v.x << L", " << v.y << L", " << v.z << L">";
	}
}
