#pragma once

#include "loamwick/core/mat4.hpp"
#include "loamwick/core/vec3.hpp"
#include "loamwick/core/vec4.hpp"

namespace loamwick
{
	/// The per-scene values that automatic shader parameters read while drawing.
	struct SceneShaderData
	{
		Mat4 shadow_matrix = Mat4::identity();
		Mat4 reflection_matrix = Mat4::identity();
		// Kept together: the four also go out as one packed vector.
		float time = 0.0f;
		float cos_time = 0.0f;
		float sin_time = 0.0f;
		float tan_time = 0.0f;
		Vec4 ambient_color{0.2f, 0.2f, 0.2f, 1.0f};
		Vec4 fog_color{1.0f, 1.0f, 1.0f, 1.0f};
		Vec4 fog_params{1.0f, 1.0f, 1.0f, 1.0f};
		Vec4 z_params;
		/// Width, height and their inverses; no automatic parameter sends it.
		Vec4 viewport;
		Vec3 camera_position;

		const float *packed_time() const { return &time; }
	};
}
