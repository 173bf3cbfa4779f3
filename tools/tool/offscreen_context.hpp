#pragma once

namespace loamwick::tool
{
	/// A current OpenGL context without a window or a display: EGL on Mesa's surfaceless
	/// platform, the driver the viewer draws with, so that check loads textures, compiles
	/// shaders and completes frame buffers as the viewer would. Fails with a message saying
	/// what is missing.
	class OffscreenContext
	{
	public:
		OffscreenContext();
		~OffscreenContext();
		OffscreenContext(const OffscreenContext &) = delete;
		OffscreenContext &operator=(const OffscreenContext &) = delete;

		static void *get_proc_address(const char *name);

	private:
		void *display = nullptr;
		void *context = nullptr;
	};
}
