#pragma once

#include "loamwick/core/mat4.hpp"
#include "loamwick/core/vec3.hpp"
#include "loamwick/core/vec4.hpp"

namespace loamwick
{
	/// The per-scene values that automatic shader parameters read while drawing.
	struct SceneShaderData
	{
		/// World to shadow-map texture coordinates.
		Mat4 shadow_matrix = Mat4::identity();
		/// World to reflection texture coordinates.
		Mat4 reflection_matrix = Mat4::identity();
		// Kept together: the four also go out as one packed vector.
		/// Seconds of scene time; nothing advances it yet.
		float time = 0.0f;
		/// The cosine of the time.
		float cos_time = 0.0f;
		/// The sine of the time.
		float sin_time = 0.0f;
		/// The tangent of the time.
		float tan_time = 0.0f;
		/// The ambient colour of the scene.
		Vec4 ambient_color{0.2f, 0.2f, 0.2f, 1.0f};
		/// The colour of the fog.
		Vec4 fog_color{1.0f, 1.0f, 1.0f, 1.0f};
		/// The fog's parameters.
		Vec4 fog_params{1.0f, 1.0f, 1.0f, 1.0f};
		/// Values derived from the near and far planes for depth computations.
		Vec4 z_params;
		/// Width, height and their inverses; no automatic parameter sends it.
		Vec4 viewport;
		/// The camera's position in world coordinates.
		Vec3 camera_position;

		/// The time and its cosine, sine and tangent as one vector of four floats.
		const float *packed_time() const { return &time; }
	};
}
