#pragma once

#include <memory>

namespace loamwick
{
	class LightBuffer;
	class Material;

	/// Makes the light buffers that drive materials while drawing. Light buffers belong to the
	/// scene layer, which installs its factory once at start-up; materials only ask for one.
	class LightBufferFactory
	{
	public:
		virtual ~LightBufferFactory() = default;

		/// Fixed-function lights, for simple and complex materials.
		virtual std::shared_ptr<LightBuffer> create_default_light_buffer(
			const std::shared_ptr<Material> &material) = 0;
		/// Light arrays for automatic shader parameters, for shader materials.
		virtual std::shared_ptr<LightBuffer> create_shader_light_buffer(
			const std::shared_ptr<Material> &material) = 0;

		/// Makes the factory the one materials ask from now on.
		static void install(const std::shared_ptr<LightBufferFactory> &factory);
		/// Fails with internal_error while none is installed.
		static LightBufferFactory &get();
	};
}
