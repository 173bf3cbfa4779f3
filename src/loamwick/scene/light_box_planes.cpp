#include "loamwick/scene/light_box_planes.hpp"

#include "loamwick/spatial/frustum.hpp"

#include <array>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace loamwick
{
	namespace
	{
		constexpr std::uint16_t box_plane_mask = 63;
		constexpr int class_count = 8;
		constexpr unsigned face_count = LightBoxPlanes::face_count;

		/// Each face as (n, d) with d = -n · p for a corner p on it: x ≤ max.x, x ≥ min.x, ...
		std::array<Vec4, face_count> faces_of(const AxisAlignedBox &box)
		{
			return {Vec4(-1.0f, 0.0f, 0.0f, box.max.x), Vec4(1.0f, 0.0f, 0.0f, -box.min.x),
				Vec4(0.0f, -1.0f, 0.0f, box.max.y), Vec4(0.0f, 1.0f, 0.0f, -box.min.y),
				Vec4(0.0f, 0.0f, -1.0f, box.max.z), Vec4(0.0f, 0.0f, 1.0f, -box.min.z)};
		}
	}

	LightBoxPlanes::LightBoxPlanes(const AxisAlignedBox &box, Transform m)
	{
#if defined(__SSE2__)
		const std::array<Vec4, face_count> faces = faces_of(box);
		// The arithmetic of build_scalar, operation for operation, with the three rows of the
		// transform in the lanes of one register.
		const __m128 column0 = _mm_setr_ps(m[0], m[4], m[8], 0.0f);
		const __m128 column1 = _mm_setr_ps(m[1], m[5], m[9], 0.0f);
		const __m128 column2 = _mm_setr_ps(m[2], m[6], m[10], 0.0f);
		const __m128 translation = _mm_setr_ps(m[3], m[7], m[11], 0.0f);
		const auto rotate = [&](float x, float y, float z) {
			return _mm_add_ps(_mm_add_ps(_mm_mul_ps(column0, _mm_set1_ps(x)),
								  _mm_mul_ps(column1, _mm_set1_ps(y))),
				_mm_mul_ps(column2, _mm_set1_ps(z)));
		};
		const auto lanes = [](__m128 v, float (&out)[4]) { _mm_storeu_ps(out, v); };
		for (unsigned i = 0; i < face_count; i += 2)
		{
			// The two faces of an axis turn into normals that differ in sign only, so they
			// share one length.
			__m128 normals[2] = {rotate(faces[i].x, faces[i].y, faces[i].z),
				rotate(faces[i + 1].x, faces[i + 1].y, faces[i + 1].z)};
			float n[4];
			lanes(normals[0], n);
			const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
			for (unsigned k = 0; k < 2; ++k)
			{
				const Vec4 &face = faces[i + k];
				if (length > 0.0f)
				{
					normals[k] = _mm_div_ps(normals[k], _mm_set1_ps(length));
				}
				const float w = -face.w;
				float p[4];
				lanes(_mm_add_ps(rotate(face.x * w, face.y * w, face.z * w), translation), p);
				lanes(normals[k], n);
				a[i + k] = n[0];
				b[i + k] = n[1];
				c[i + k] = n[2];
				d[i + k] = -(n[0] * p[0] + n[1] * p[1] + n[2] * p[2]);
			}
		}
#else
		build_scalar(box, m);
#endif
	}

	LightBoxPlanes LightBoxPlanes::scalar(const AxisAlignedBox &box, Transform m)
	{
		LightBoxPlanes planes;
		planes.build_scalar(box, m);
		return planes;
	}

	void LightBoxPlanes::build_scalar(const AxisAlignedBox &box, Transform m)
	{
		const std::array<Vec4, face_count> faces = faces_of(box);
		const auto rotate = [&m](const Vec3 &v) {
			return Vec3(m[0] * v.x + m[1] * v.y + m[2] * v.z,
				m[4] * v.x + m[5] * v.y + m[6] * v.z, m[8] * v.x + m[9] * v.y + m[10] * v.z);
		};
		const Vec3 translation(m[3], m[7], m[11]);
		for (unsigned i = 0; i < face_count; i += 2)
		{
			// The two faces of an axis turn into normals that differ in sign only, so they
			// share one length.
			const Vec3 normals[2] = {rotate(faces[i].xyz()), rotate(faces[i + 1].xyz())};
			const float length = normals[0].length();
			for (unsigned k = 0; k < 2; ++k)
			{
				const Vec4 &face = faces[i + k];
				const Vec3 n = length > 0.0f ? normals[k] / length : normals[k];
				const Vec3 on_plane = rotate(face.xyz() * -face.w) + translation;
				a[i + k] = n.x;
				b[i + k] = n.y;
				c[i + k] = n.z;
				d[i + k] = -n.dot(on_plane);
			}
		}
	}

	void LightBoxPlanes::store(Frustum &frustum) const
	{
		for (unsigned i = 0; i < face_count; ++i)
		{
			frustum.set_plane(i, Vec4(a[i], b[i], c[i], d[i]));
		}
		frustum.set_plane_mask(box_plane_mask);
	}

	int LightBoxPlanes::classify(const Vec3 &p, const Light::Radii &radii) const
	{
		float v = std::numeric_limits<float>::max();
		for (unsigned i = 0; i < face_count; ++i)
		{
			const float distance = a[i] * p.x + b[i] * p.y + c[i] * p.z + d[i];
			v = distance < v ? distance : v;
		}
		for (std::size_t j = 0; j < radii.size(); ++j)
		{
			if (v < -radii[j])
			{
				return static_cast<int>(j) - 1;
			}
		}
		return class_count - 1;
	}
}
