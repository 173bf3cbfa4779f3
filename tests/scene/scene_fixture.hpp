#pragma once

#include "loamwick/core/vec3.hpp"
#include "loamwick/scene/object.hpp"
#include "support/gl_context.hpp"
#include "support/temp_dir.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace loamwick
{
	class Scene;
}

namespace loamwick::test
{
	/// A data directory for a scene: "config.xml" with every extension switched on, the five
	/// resource lists, 1 × 1 DDS textures and mesh files, all written into a fresh directory.
	///
	/// Textures "sky" (blue), "red", "green", "white", "night". Materials (compounds with a low member):
	/// "sky box" (sky), "red", "green" (unlit), "lit" (white, lit, ambient and diffuse 1,
	/// no specular). Meshes, each a 2 × 2 square in the plane z = 0 around the origin facing
	/// +z: "red quad", "green quad", "lit quad", "other lit quad" (the same file under a name of
	/// its own); "three parts" has three sub-meshes of "red".
	/// With reflections: medium quality with shaders, the render texture "reflection colour"
	/// and the frame buffer "reflection" of 64 × 64 drawing into it.
	class SceneData
	{
	public:
		struct Options
		{
			bool reflections = false;
			bool sky_box_material = true;
			/// The material "sky box night" of the texture "night" (20, 24, 40).
			bool night_sky_material = false;
		};

		SceneData();
		explicit SceneData(const Options &options);

		/// "config.xml" relative to the working directory, as the scene reads it.
		std::wstring config_name() const;

		ScopedDir dir;
	};

	/// A scene over its own data directory in a real context drawing into a 128 × 128 frame
	/// buffer, with the viewer's depth and culling state and fixed-function lighting off.
	class SceneGlTest : public GlTest
	{
	public:
		using Pixel = std::array<std::uint8_t, 4>;

		static constexpr int size = 128;

		void SetUp() override;
		void TearDown() override;

		/// A new scene with the data's configuration loaded and the projection set (fov 60,
		/// near 1, far 2500).
		void load(const SceneData::Options &options = {});
		/// The current model-view matrix becomes a camera at the eye looking down −z.
		static void look_down_from(const Vec3 &eye);
		/// RGBA of the bound frame buffer at (x, y), y counted from the bottom.
		static Pixel pixel(int x, int y);
		static Pixel pixel_at(const std::vector<std::uint8_t> &pixels, int width, int x, int y);

		std::unique_ptr<SceneData> data;
		std::unique_ptr<Scene> scene;
	};

	constexpr SceneGlTest::Pixel sky_blue{0, 0, 255, 255};
	constexpr SceneGlTest::Pixel red{255, 0, 0, 255};
	constexpr SceneGlTest::Pixel green{0, 255, 0, 255};

	/// Rows 0 to 2 of a translation.
	Object::Transform translation(const Vec3 &t);
	/// Rows 0 to 2 of a uniform scale followed by a translation.
	Object::Transform scaled(float scale, const Vec3 &t);
}
