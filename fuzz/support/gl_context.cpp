/*
 * Creates the context before the extension layer asks it for function addresses.
 */
#include "support/gl_context.hpp"

#include "loamwick/gl/opengl_extension.hpp"
#include "support/egl_context.hpp"

namespace loamwick::fuzz
{
	void create_gl_context()
	{
		test::GlContext::get();
		init_opengl_extensions(&test::GlContext::get_proc_address);
	}
}
