#pragma once

#include "support/egl_context.hpp"

#include <gtest/gtest.h>

namespace loamwick::test
{
	/// Base of every test that needs OpenGL: a current context with a clean 64 × 64 frame buffer
	/// and no pending OpenGL error. The engine's extension layer is initialised on the first
	/// set-up of the process, so gl::glXxx pointers and the version and extension queries work.
	class GlTest : public testing::Test
	{
	protected:
		void SetUp() override;
		void TearDown() override;
	};
}
