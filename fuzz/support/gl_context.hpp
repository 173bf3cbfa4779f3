#pragma once

namespace loamwick::fuzz
{
	/// Makes a real OpenGL context current without any X server (EGL on Mesa's surfaceless
	/// platform, drawing into a 64 × 64 frame buffer object) and initialises the engine's extension
	/// layer from it. Mesa leaves memory that LeakSanitizer reports at exit: run such targets with
	/// -detect_leaks=0.
	void create_gl_context();
}
