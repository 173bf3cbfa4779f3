/*
 * Defines the OpenGL function pointers, null until the detection loads them.
 */
#include "loamwick/gl/opengl.hpp"

namespace loamwick::gl
{
#define LOAMWICK_GL_DEFINE(type, name) type name = nullptr;
	LOAMWICK_GL_ALL(LOAMWICK_GL_DEFINE)
#undef LOAMWICK_GL_DEFINE
}
