/*
 * Checks that PeerWorldLoader picks the same objects for merging as loamwick's own scene does. The
 * fixture provides a demo world and makes its "low" directory current; the test loads one map
 * through the loader into a scene that only counts, then through WorldScene, and compares how many
 * objects remain unmerged.
 */
#include "peer_world.hpp"

#include "formats/demo_world.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/mesh/mesh.hpp"
#include "loamwick/world/world_scene.hpp"
#include "support/gl_context.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace loamwick;
using namespace loamwick::peer;

namespace
{
	/// Keeps what the loader hands over and draws nothing.
	class RecordingScene final : public PeerScene
	{
	public:
		std::string get_engine_name() const override { return "recording"; }
		bool uses_y_up_left_handed() const override { return false; }
		// Numbers the meshes 0, 1, 2 and so on, as the interface asks, while counting them.
		std::size_t add_mesh(const std::vector<PeerBuffer> &) override { return meshes++; }
		float add_node(std::size_t, const float[16], bool mergeable) override
		{
			merged += mergeable ? 1 : 0;
			++nodes;
			return 0.0f;
		}
		void add_sun(const float[3], float) override {}
		void set_texture(std::size_t, const std::string &, const PeerImage &,
			const PeerTextureState &) override
		{
		}
		void add_sky_box(const std::vector<PeerImage> &) override {}
		void set_camera(const float[3], const float[3], const float[3]) override {}
		void set_projection(float, float, float, float) override {}
		void draw_frame(const std::function<void()> &) override {}
		Visible count_visible() const override { return {}; }

		std::size_t meshes = 0;
		std::size_t merged = 0;
		std::size_t nodes = 0;
	};

	class PeerWorldGlTest : public test::GlTest
	{
	protected:
		void SetUp() override
		{
			GlTest::SetUp();
			const auto root = std::filesystem::current_path() / "demo";
			if (!std::filesystem::exists(root))
			{
				formats::demo::write_demo_world(root, {});
			}
			// Configuration and map are opened by relative paths, so the directory has to change
			// before the test body runs. TearDown restores it, or the next test would look for
			// "demo" inside "low".
			previous = std::filesystem::current_path();
			std::filesystem::current_path(root / "low");
		}
		void TearDown() override
		{
			std::filesystem::current_path(previous);
			GlTest::TearDown();
		}

		std::filesystem::path previous;
	};
}

// The peers' F3 is only comparable while they merge the very objects that loamwick's static
// instancing merges: every object that F1 has and F3 no longer has as an object of its own.
TEST_F(PeerWorldGlTest, MergesTheObjectsThatStaticInstancingMerges)
{
	RecordingScene peer;
	PeerWorldLoader loader(peer);
	const PeerWorld world = loader.load_map(L"maps/startmap.gvx");

	WorldScene scene;
	init_opengl_extensions(test::GlContext::get_proc_address);
	scene.load_configuration(L"config.xml");
	scene.load_map(L"maps/startmap.gvx", true);
	std::size_t merged_meshes = 0;
	for (const auto &[id, object] : scene.get_objects())
	{
		merged_meshes += object->get_mesh()->get_name() == L"static geometry" ? 1 : 0;
	}
	// Without this, the comparison below could pass with nothing merged on either side.
	ASSERT_GT(merged_meshes, 0u);
	// The merged meshes are themselves objects of the scene: 10 objects, 2 of them named "static
	// geometry", leave 8 unmerged, which 30 nodes with 22 mergeable ones would match.
	const std::size_t kept = scene.get_objects().size() - merged_meshes;

	EXPECT_EQ(world.tiles + world.placed_objects, peer.nodes);
	EXPECT_EQ(world.mergeable_objects, peer.merged);
	EXPECT_EQ(peer.nodes - peer.merged, kept);
}
