/*
 * Loads the small demo world once per quality on a real OpenGL context and checks that its
 * settings, materials and reflection buffer suit that quality. GlTest supplies the context,
 * DemoResources the configured managers and the log text. The resources are local to the test
 * body, so they are released while the context still exists and before TearDown looks for OpenGL
 * errors.
 */
#include "demo_world_support.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/resource/quality_settings.hpp"
#include "loamwick/scene/frame_buffer.hpp"
#include "loamwick/scene/frame_buffer_manager.hpp"
#include "loamwick/shader/complex_material.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/shader_material.hpp"
#include "loamwick/shader/simple_material.hpp"
#include "support/gl_context.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

using namespace loamwick;

namespace
{
	struct QualityCase
	{
		std::string quality;
		bool shaders;
		bool reflections;
	};

	class DemoWorldQuality : public test::GlTest, public testing::WithParamInterface<QualityCase>
	{
	};
}

// Every material of a quality's configuration is of that quality's kind and loads on the real
// driver: textures upload, shaders compile and link, and every parameter finds its uniform.
TEST_P(DemoWorldQuality, LoadsEveryMaterialWithoutAWarning)
{
	const QualityCase &c = GetParam();
	test::DemoResources resources(test::built_small_demo_world(), c.quality);
	ResourceContext &context = resources.context();
	EXPECT_EQ(context.get_quality_settings().get_use_shaders(), c.shaders);
	EXPECT_EQ(context.get_quality_settings().get_use_reflections(), c.reflections);

	// Stays false when shaders are on, so the comparison after the loop demands at least one
	// ComplexMaterial exactly when they are off.
	bool complex = false;
	for (const auto &resource : context.get_material_manager<MaterialManager>()->get_resources())
	{
		SCOPED_TRACE(wstring_to_utf8(resource->get_name()));
		if (c.shaders)
		{
			EXPECT_TRUE(std::dynamic_pointer_cast<ShaderMaterial>(resource));
		}
		else
		{
			complex = complex || std::dynamic_pointer_cast<ComplexMaterial>(resource) != nullptr;
			EXPECT_TRUE(std::dynamic_pointer_cast<SimpleMaterial>(resource) ||
				std::dynamic_pointer_cast<ComplexMaterial>(resource));
		}
		// EXPECT lets the loop go on after a failure, so one run names every material that throws.
		EXPECT_NO_THROW(resource->load());
	}
	EXPECT_EQ(complex, !c.shaders) << "the terrain and the meadow blend two textures at low";

	if (c.reflections)
	{
		const auto reflection =
			context.get_frame_buffer_manager<FrameBufferManager>()->get_frame_buffer(L"reflection");
		EXPECT_NO_THROW(reflection->load());
	}
	// A load can succeed and still log a complaint, so both logs must be empty too.
	EXPECT_EQ(resources.log("warnings.log"), "");
	EXPECT_EQ(resources.log("errors.log"), "");
}

// The quality becomes the last part of the test's name, so it must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(EveryQuality, DemoWorldQuality,
	testing::Values(QualityCase{"low", false, false}, QualityCase{"medium", true, true},
		QualityCase{"high", true, true}),
	[](const auto &info) { return info.param.quality; });
