// Picking objects through a window pixel and along a ray, on a small scene of 2 × 2 quads drawn
// in a real context, so that a pick can be held against what was drawn.
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/gl/gl_binding_state.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/mesh/hardware_mesh.hpp"
#include "loamwick/mesh/memory_mesh.hpp"
#include "loamwick/mesh/mesh_triangle_cache.hpp"
#include "loamwick/mesh/mesh_triangles.hpp"
#include "loamwick/mesh/vertex_element_util.hpp"
#include "loamwick/mesh/vertex_tool.hpp"
#include "loamwick/scene/object_renderer.hpp"
#include "loamwick/scene/scene.hpp"
#include "loamwick/scene/sky_box.hpp"
#include "scene_fixture.hpp"
#include "support/exceptions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

using namespace loamwick;
using test::scaled;
using test::translation;

namespace
{
	/// The fixture's camera 10 above the origin looking down: at z = 0 the 128 pixels span
	/// ±5.77 units, so a quad covers about 22 pixels.
	class PickTest : public test::SceneGlTest
	{
	protected:
		// The base set-up comes first because the scene is inherited from it. The sky box is
		// hidden so that it cannot colour pixels that are compared with the quads.
		void SetUp() override
		{
			SceneGlTest::SetUp();
			load();
			scene->get_sky_box()->set_visible(false);
		}

		// Objects start hidden and hidden ones are not picked, so each is shown here. Tests call
		// scene->update() after adding objects and before picking.
		ObjectSharedPtr add_visible(const std::wstring &mesh, const Object::Transform &transform)
		{
			auto object = scene->add_object(mesh, transform);
			object->set_visible(true);
			return object;
		}

		/// Where the world point appears, in window coordinates from the top-left corner.
		Vec3 window_position(const Vec3 &p) const
		{
			// Dividing by w gives coordinates from -1 to 1, which are stretched over the window.
			// Window rows count downwards, so y is flipped: a point in the middle gives size / 2
			// for both, and clip y / w = 1 gives row 0.
			const Vec4 clip = scene->get_projection() * scene->get_view() * Vec4(p, 1.0f);
			return {(clip.x / clip.w + 1.0f) * 0.5f * size, (1.0f - clip.y / clip.w) * 0.5f * size, 0};
		}

		// Turns a miss into the same value as nothing, so hits and misses can be checked with one
		// comparison of ids.
		static std::uint32_t picked_id(const std::optional<PickResult> &result)
		{
			return result ? result->object->get_id() : 0xffffffffu;
		}
	};

	constexpr std::uint32_t nothing = 0xffffffffu;

	// Chooses the class make_squares builds; the data handed to it is the same for both.
	enum class Kind
	{
		memory,
		hardware
	};

	/// A mesh built in code of `vertex_count` vertices (all at one far point) but the last
	/// 4 × squares, with sub-mesh i the unit square at x = 2i in the plane z = 0. With more than
	/// 65535 vertices its indices are 32 bits wide and all above 65535.
	std::shared_ptr<Mesh> make_squares(Kind kind, ResourceContext &resources,
		std::uint32_t vertex_count, std::uint32_t squares)
	{
		VertexElements elements{{VertexElementSemanticType::position, VertexElementType::float3, 0}};
		VertexElementUtil::prepare(elements);
		VertexTool tool(elements, vertex_count);
		for (std::uint32_t v = 0; v < vertex_count; ++v)
		{
			// The filler vertices lie far outside every square, so a triangle built from a wrong
			// index would not pass for a square.
			tool.set_value(VertexElementSemanticType::position, v, Vec4(-50, -50, -50, 1));
		}
		// Up to 65535 vertices the highest index is 65534, which fits 16 bits; beyond that each
		// index takes 4 bytes.
		const std::uint32_t index_bytes = vertex_count > 65535 ? 4 : 2;
		auto indices = std::make_shared<MemoryBuffer>(squares * 6 * index_bytes);
		SubMeshes sub_meshes;
		for (std::uint32_t i = 0; i < squares; ++i)
		{
			// Counts back from the end: 12 vertices and 3 squares give 0, 4 and 8, while 65540
			// vertices give 65528, 65532 and 65536. The caller must pass at least 4 vertices per
			// square, or the unsigned subtraction wraps.
			const std::uint32_t first = vertex_count - 4 * (squares - i);
			const float x = 2.0f * static_cast<float>(i);
			const Vec3 corners[4] = {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}};
			for (std::uint32_t k = 0; k < 4; ++k)
			{
				tool.set_value(VertexElementSemanticType::position, first + k, Vec4(corners[k], 1));
			}
			// Both triangles share the diagonal from corner 0 to corner 2: the first is the
			// bottom-right half, the second the top-left half. Tests aim at (0.75, 0.25) or (0.25,
			// 0.75) to hit one of them alone.
			const std::uint32_t triangle_indices[6] = {first, first + 1, first + 2, first, first + 2,
				first + 3};
			for (std::uint32_t k = 0; k < 6; ++k)
			{
				const std::uint16_t narrow = static_cast<std::uint16_t>(triangle_indices[k]);
				// Copies either the full index or its 16-bit form. The narrow value loses its
				// upper half for large indices, but then it is not the one copied.
				std::memcpy(indices->get_data() + (i * 6 + k) * index_bytes,
					index_bytes == 4 ? static_cast<const void *>(&triangle_indices[k]) : &narrow,
					index_bytes);
			}
			// The range is given in indices, not bytes: square 1 starts at index 6 and takes 6.
			// The lowest and highest vertex it uses follow, and the box is flat, as all corners
			// have z = 0.
			sub_meshes.push_back({AxisAlignedBox(corners[0], corners[2]), L"red", i * 6, 6, first,
				first + 3, false});
		}
		std::shared_ptr<Mesh> mesh;
		if (kind == Kind::memory)
		{
			mesh = std::make_shared<MemoryMesh>(L"squares", &resources);
		}
		else
		{
			mesh = std::make_shared<HardwareMesh>(L"squares", &resources);
		}
		mesh->set_data(tool, indices, sub_meshes);
		return mesh;
	}

	/// Rows 0 to 2 of a rotation about the axis by degrees, scaled, then translated.
	Object::Transform rotated(const Vec3 &axis, float degrees, float scale, const Vec3 &t)
	{
		// Builds the matrix from an axis and an angle, which needs a unit axis, hence the
		// normalizing; a zero axis has no direction to turn about. For (1, 0, 0) and 90 degrees, c
		// = 0, s = 1 and k = 1, so y turns into z and z into -y. The translation is not scaled.
		const float a = degrees * std::numbers::pi_v<float> / 180.0f;
		const float c = std::cos(a), s = std::sin(a), k = 1 - c;
		const Vec3 u = axis.normalized();
		return {scale * (c + u.x * u.x * k), scale * (u.x * u.y * k - u.z * s),
			scale * (u.x * u.z * k + u.y * s), t.x, scale * (u.y * u.x * k + u.z * s),
			scale * (c + u.y * u.y * k), scale * (u.y * u.z * k - u.x * s), t.y,
			scale * (u.z * u.x * k - u.y * s), scale * (u.z * u.y * k + u.x * s),
			scale * (c + u.z * u.z * k), t.z};
	}
}

TEST_F(PickTest, APixelPicksWhatIsDrawnThere)
{
	const auto red = add_visible(L"red quad", translation(Vec3(2, 1.5f, 0)));
	const auto green = add_visible(L"green quad", translation(Vec3(-2.5f, -1, 0)));
	// Objects are added and shown before the update, and the frame is drawn before its pixels are
	// read.
	scene->update();
	scene->draw(true);
	const auto pixels = test::GlContext::get().read_pixels();

	int red_picks = 0, green_picks = 0;
	// Samples every third pixel in both directions. A quad of about 22 pixels a side still gets
	// some 50 samples.
	for (int y = 1; y < size; y += 3)
	{
		for (int x = 1; x < size; x += 3)
		{
			// Rows of the frame buffer count from the bottom, window rows from the top.
			const Pixel drawn = pixel_at(pixels, size, x, size - 1 - y);
			const auto picked = scene->pick(x, y);
			const std::uint32_t expected = drawn == test::red ? red->get_id()
				: drawn == test::green                        ? green->get_id()
															  : nothing;
			// Stops at the first pixel that disagrees, instead of reporting hundreds of them.
			ASSERT_EQ(picked_id(picked), expected) << "pixel " << x << ", " << y;
			red_picks += expected == red->get_id();
			green_picks += expected == green->get_id();
		}
	}
	// Without these counts the test would also pass if neither quad were drawn or picked, since
	// every sample would agree on nothing.
	EXPECT_GT(red_picks, 20);
	EXPECT_GT(green_picks, 20);
}

TEST_F(PickTest, APickGivesThePointTheTileAndTheDistanceFromTheNearPlane)
{
	const auto red = add_visible(L"red quad", translation(Vec3(2, 1.5f, 0)));
	scene->update();
	const Vec3 centre_of_red = window_position(Vec3(2, 1.5f, 0));
	// Truncating gives the pixel that holds the quad's centre. The pick goes through the middle of
	// that pixel, so the point hit is compared with x + 0.5 and not with the quad's centre.
	const int x = static_cast<int>(centre_of_red.x), y = static_cast<int>(centre_of_red.y);
	const auto picked = scene->pick(x, y);
	ASSERT_TRUE(picked);
	EXPECT_EQ(picked->object, red);
	EXPECT_NEAR(picked->point.z, 0.0f, 1e-5f);
	const Vec3 seen = window_position(picked->point);
	EXPECT_NEAR(seen.x, x + 0.5f, 1e-3f) << "through the pixel's centre";
	EXPECT_NEAR(seen.y, y + 0.5f, 1e-3f);
	EXPECT_EQ(picked->tile_x, 0);
	EXPECT_EQ(picked->tile_y, 0);
	// The eye is at z = 10 and the near plane 1 in front of it; the ray leans a little.
	const float lean = std::hypot(picked->point.x, picked->point.y) / 10.0f;
	// Straight down the distance would be 10 - 1 = 9. A ray that leans is longer by √(1 + lean²):
	// around (2, 1.5) the lean is about 0.25, which gives roughly 9.28.
	EXPECT_NEAR(picked->distance, 9.0f * std::sqrt(1 + lean * lean), 1e-3f);
}

TEST_F(PickTest, TheNearerOfTwoOverlappingObjectsIsPicked)
{
	const auto low = add_visible(L"red quad", translation(Vec3(0, 0, 0)));
	const auto high = add_visible(L"green quad", translation(Vec3(0.5f, 0, 1)));
	scene->update();

	const auto from_above = scene->pick(size / 2, size / 2);
	ASSERT_TRUE(from_above);
	EXPECT_EQ(from_above->object, high);
	// The upper quad is at z = 1, so 10 - 1 - 1 = 8 from the near plane. The half-pixel offset of
	// the ray stays well within the tolerance.
	EXPECT_NEAR(from_above->distance, 8.0f, 1e-3f);

	// Either side of a triangle is hit: from below the low quad is in front.
	const auto from_below = scene->pick_ray(Vec3(0.25f, 0.25f, -5), Vec3(0, 0, 1));
	ASSERT_TRUE(from_below);
	EXPECT_EQ(from_below->object, low);
	// A ray's distance counts from its own origin at z = -5, with no near plane taken off.
	EXPECT_FLOAT_EQ(from_below->distance, 5.0f);

	// Where only the low quad lies under the ray.
	EXPECT_EQ(scene->pick_ray(Vec3(-0.75f, 0, 5), Vec3(0, 0, -1))->object, low);
}

TEST_F(PickTest, MissesGiveNothing)
{
	add_visible(L"red quad", translation(Vec3(0, 0, 0)));
	scene->update();
	const struct
	{
		const char *name;
		int x, y;
	} pixels[] = {{"beside the quad", 5, 5}, {"left of the window", -1, 64},
		{"right of the window", size, 64}, {"above the window", 64, -1},
		{"below the window", 64, size}};
	// Columns and rows run from 0 to size - 1, so size itself is already outside, just as -1 is.
	for (const auto &p : pixels)
	{
		EXPECT_FALSE(scene->pick(p.x, p.y)) << p.name;
	}
	EXPECT_FALSE(scene->pick_ray(Vec3(0, 0, 5), Vec3(0, 0, 1))) << "pointing away";
	// The ray crosses the quad's area edge-on, and a triangle parallel to the ray counts as
	// missed.
	EXPECT_FALSE(scene->pick_ray(Vec3(-5, 0, 0), Vec3(1, 0, 0))) << "within the quad's plane";
	// The control case: the same origin with the direction turned round does hit, so the misses
	// above are not due to an empty scene.
	EXPECT_TRUE(scene->pick_ray(Vec3(0, 0, 5), Vec3(0, 0, -1)));

	// Beyond the far plane nothing is drawn, and nothing is picked.
	scene->set_projection(60, size, size, 1, 9.5f);
	// The quad is 10 in front of the eye, beyond a far plane at 9.5 but within 10.5. The new
	// projection takes effect for picking without another update.
	EXPECT_FALSE(scene->pick(size / 2, size / 2));
	scene->set_projection(60, size, size, 1, 10.5f);
	EXPECT_TRUE(scene->pick(size / 2, size / 2));
}

TEST_F(PickTest, HiddenAndRemovedObjectsAreNeverPicked)
{
	const auto low = add_visible(L"red quad", translation(Vec3(0, 0, 0)));
	const auto high = add_visible(L"green quad", translation(Vec3(0, 0, 1)));
	scene->update();
	ASSERT_EQ(scene->pick(size / 2, size / 2)->object, high);

	// No update follows, so the pick has to look at the visibility itself and fall through to the
	// quad below.
	high->set_visible(false);
	EXPECT_EQ(scene->pick(size / 2, size / 2)->object, low) << "hidden, still in the index";
	low->set_visible(false);
	EXPECT_FALSE(scene->pick(size / 2, size / 2));

	// Shown again first, so that the removal is the only reason left for the miss; the low quad is
	// still hidden.
	high->set_visible(true);
	scene->remove_object(high);
	EXPECT_FALSE(scene->pick(size / 2, size / 2)) << "removed, though visible";
}

TEST_F(PickTest, RotatedAndScaledObjectsArePickedWhereTheyAreDrawn)
{
	// A wall: the quad turned upright about x (its y becomes z), 3 times larger, at y = 5.
	const auto wall = add_visible(L"red quad", rotated(Vec3(1, 0, 0), 90, 3, Vec3(0, 5, 1)));
	// A diamond: the quad turned 45 degrees about z, its corners on the axes at √2.
	const auto diamond = add_visible(L"green quad", rotated(Vec3(0, 0, 1), 45, 1, Vec3(10, 0, 0)));
	scene->update();
	// The wall spans x from -3 to 3 and z from -2 to 4 at y = 5. The diamond reaches √2, about
	// 1.414, from (10, 0) along each axis. The offset (0.9, 0.9) adds up to 1.8, so it lies
	// outside the diamond although its bounding box holds it, which shows that a hit on the box is
	// not enough.
	const struct
	{
		const char *name;
		Vec3 origin;
		Vec3 direction;
		std::uint32_t expected;
		// Measured in lengths of the direction, which is not normalized: from y = 20 to the wall
		// at 5 is 15 units, and a direction of length 2 gives 7.5.
		float distance;
	} cases[] = {
		{"wall, within the scaled size", {2.9f, -10, 3.9f}, {0, 1, 0}, wall->get_id(), 15},
		{"wall, beside it", {3.1f, -10, 1}, {0, 1, 0}, nothing, 0},
		{"wall, above it", {0, -10, 4.1f}, {0, 1, 0}, nothing, 0},
		{"wall, from behind", {0, 20, -1.9f}, {0, -2, 0}, wall->get_id(), 7.5f},
		{"diamond, near a corner", {11.4f, 0, 5}, {0, 0, -1}, diamond->get_id(), 5},
		{"diamond, where the square's corner was", {10.9f, 0.9f, 5}, {0, 0, -1}, nothing, 0},
	};
	for (const auto &c : cases)
	{
		const auto picked = scene->pick_ray(c.origin, c.direction);
		ASSERT_EQ(picked_id(picked), c.expected) << c.name;
		// A miss has no distance; the zeros in the table are not compared.
		if (picked)
		{
			EXPECT_NEAR(picked->distance, c.distance, 1e-4f) << c.name;
		}
	}
}

TEST_F(PickTest, TheTileIsTheOneUnderTheHitPoint)
{
	// A floor 30 units wide around the origin, like the ground of a map.
	add_visible(L"red quad", scaled(15, Vec3(0, 0, -0.25f)));
	scene->update();
	// The expected tiles are the coordinates divided by 3 and rounded down, not towards zero: -0.5
	// falls in tile -1, -3 still in -1 and -3.0001 in -2, while exactly 3 already belongs to tile
	// 1.
	const struct
	{
		float x, y;
		std::int32_t tile_x, tile_y;
	} cases[] = {
		{1.5f, 1.5f, 0, 0},
		{4.5f, -0.5f, 1, -1},
		{3.0f, 6.0f, 1, 2},
		{-0.001f, 2.999f, -1, 0},
		{-3.0f, -3.0001f, -1, -2},
		{14.9f, -14.9f, 4, -5},
	};
	for (const auto &c : cases)
	{
		// The ray falls straight down, so the hit point keeps the x and y of the table.
		const auto picked = scene->pick_ray(Vec3(c.x, c.y, 10), Vec3(0, 0, -1));
		ASSERT_TRUE(picked) << c.x << ", " << c.y;
		EXPECT_EQ(picked->tile_x, c.tile_x) << c.x << ", " << c.y;
		EXPECT_EQ(picked->tile_y, c.tile_y) << c.x << ", " << c.y;
		EXPECT_FLOAT_EQ(picked->point.z, -0.25f);
	}
}

TEST_F(PickTest, AnInvalidRayFails)
{
	// A direction of zero length is an error that throws, unlike a ray that merely hits nothing
	// and gives an empty result.
	const auto e = test::thrown_by([&] { scene->pick_ray(Vec3(0, 0, 0), Vec3(0, 0, 0)); });
	EXPECT_EQ(e.get_type_name(), L"invalid_parameter");
	EXPECT_EQ(e.get_description(), L"Invalid ray ray: [origin] <0, 0, 0> [direction] <0, 0, 0>.");
}

namespace
{
/// A bumpy 40 × 40 grid of 3 200 triangles around the origin, one sub-mesh, in client memory.
std::shared_ptr<Mesh> make_bumpy_grid(ResourceContext &resources)
{
	// Vertices per side: 41 of them bound 40 cells, and 40 × 40 cells of two triangles make the 3
	// 200. The 1 681 vertices fit 16-bit indices.
	constexpr std::uint32_t n = 41;
	VertexElements elements{{VertexElementSemanticType::position, VertexElementType::float3, 0}};
	VertexElementUtil::prepare(elements);
	VertexTool tool(elements, n * n);
	// The height is a sine times a cosine, so it stays within -1 and 1 and the box holds every
	// vertex.
	AxisAlignedBox box(Vec3(-20, -20, -1), Vec3(20, 20, 1));
	for (std::uint32_t r = 0; r < n; ++r)
	{
		for (std::uint32_t c = 0; c < n; ++c)
		{
			const float x = static_cast<float>(c) - 20.0f, y = static_cast<float>(r) - 20.0f;
			tool.set_value(VertexElementSemanticType::position, r * n + c,
				Vec4(x, y, std::sin(x * 0.7f) * std::cos(y * 0.9f), 1));
		}
	}
	auto indices = std::make_shared<MemoryBuffer>((n - 1) * (n - 1) * 6 * 2);
	auto *out = reinterpret_cast<std::uint16_t *>(indices->get_data());
	for (std::uint32_t r = 0; r + 1 < n; ++r)
	{
		for (std::uint32_t c = 0; c + 1 < n; ++c)
		{
			// The cell's first vertex; adding n reaches the same column in the next row. The first
			// cell gives 0, 1, 42 and 0, 42, 41.
			const auto d = static_cast<std::uint16_t>(r * n + c);
			const std::uint16_t quad[6] = {d, static_cast<std::uint16_t>(d + 1),
				static_cast<std::uint16_t>(d + n + 1), d, static_cast<std::uint16_t>(d + n + 1),
				static_cast<std::uint16_t>(d + n)};
			// std::copy returns the position after the last index written, where the next cell
			// continues.
			out = std::copy(std::begin(quad), std::end(quad), out);
		}
	}
	auto mesh = std::make_shared<MemoryMesh>(L"bumps", &resources);
	mesh->set_data(tool, indices, {{box, L"red", 0, (n - 1) * (n - 1) * 6, 0, n * n - 1, false}});
	return mesh;
}
}

TEST_F(PickTest, ALargeMeshIsHitWhereATestOfEveryTriangleHitsIt)
{
	const auto mesh = make_bumpy_grid(scene->get_resources());
	// The reference for the test: it is asked directly for each ray's nearest hit, without going
	// through the scene.
	const MeshTriangles every(*mesh);
	ASSERT_EQ(every.get_triangles().size(), 3200u);
	const Object::Transform transforms[] = {
		Object::identity_transform,
		rotated(Vec3(1, 2, 0.5f), 35, 0.7f, Vec3(3, -2, 1)),
	};
	// A fixed seed repeats the same rays on each run, so a ray number in a failure message can be
	// found again.
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> spread(-25, 25);
	for (const auto &transform : transforms)
	{
		// Removes the object of the previous transform, which could otherwise be hit instead.
		scene->clear();
		const auto object = scene->add_object(mesh, transform, {L"red"});
		object->set_visible(true);
		scene->update();
		int hits = 0;
		for (int i = 0; i < 400; ++i)
		{
			const Vec3 origin(spread(rng), spread(rng), 30);
			// Targets stay within 15 units of the middle and close to the surface, so that a good
			// share of the rays meet the untransformed grid.
			const Vec3 target(spread(rng) * 0.6f, spread(rng) * 0.6f, spread(rng) * 0.05f);
			const auto picked = scene->pick_ray(origin, target - origin);
			// Both sides get the same direction without normalizing, so their distances are in the
			// same measure. The reference gives infinity for a miss, which is what isfinite tells
			// apart below.
			const float expected = every.nearest_hit_in_part(Ray(origin, target - origin),
				object->get_transform(), 0, std::numeric_limits<float>::infinity());
			ASSERT_EQ(picked.has_value(), std::isfinite(expected)) << "ray " << i;
			if (picked)
			{
				// Exact equality is intended: the pick has to arrive at the very same float as the
				// reference.
				EXPECT_EQ(picked->distance, expected) << "ray " << i;
				++hits;
			}
		}
		// Guards against a run in which nearly all rays miss and the comparison proves little.
		EXPECT_GT(hits, 100);
	}
}

TEST_F(PickTest, EverySubMeshOfMemoryAndHardwareMeshesWithEitherIndexWidthIsHit)
{
	const struct
	{
		const char *name;
		Kind kind;
		// 12 is just enough for three squares without filler, 65535 is the largest count with
		// 16-bit indices, and 65540 needs 32 bits.
		std::uint32_t vertex_count;
	} cases[] = {
		{"memory, 16-bit indices", Kind::memory, 12},
		{"memory, 32-bit indices", Kind::memory, 65540},
		{"hardware, 16-bit indices", Kind::hardware, 65535},
		{"hardware, 32-bit indices", Kind::hardware, 65540},
	};
	for (const auto &c : cases)
	{
		scene->clear();
		const auto mesh = make_squares(c.kind, scene->get_resources(), c.vertex_count, 3);
		ASSERT_EQ(mesh->get_index_bytes(), c.vertex_count > 65535 ? 4u : 2u) << c.name;
		const auto object =
			scene->add_object(mesh, translation(Vec3(0, 0, 1)), {L"red", L"red", L"red"});
		object->set_visible(true);
		scene->update();
		for (int square = 0; square < 3; ++square)
		{
			const float x = 2.0f * static_cast<float>(square);
			// The object is raised to z = 1, so a ray from z = 5 travels 4. The height of the
			// bounding box also has to follow the transform.
			const auto hit = scene->pick_ray(Vec3(x + 0.75f, 0.25f, 5), Vec3(0, 0, -1));
			ASSERT_TRUE(hit) << c.name << ", sub-mesh " << square;
			EXPECT_EQ(hit->object, object) << c.name;
			EXPECT_FLOAT_EQ(hit->distance, 4.0f) << c.name;
			// The squares are 1 wide and start 2 apart, so x + 1.5 falls into the gap after each
			// of them, or past the last one.
			EXPECT_FALSE(scene->pick_ray(Vec3(x + 1.5f, 0.5f, 5), Vec3(0, 0, -1)))
				<< c.name << ", between the squares";
		}
	}
}

TEST_F(PickTest, AMeshGivenNewDataIsReadAgain)
{
	const auto mesh = make_squares(Kind::hardware, scene->get_resources(), 4, 1);
	add_visible(L"red quad", translation(Vec3(20, 0, 0)));
	scene->add_object(mesh, translation(Vec3(0, 0, 0)), {L"red"})->set_visible(true);
	scene->update();
	// This pick makes the scene read the mesh once; without it there would be no earlier copy that
	// could go stale.
	ASSERT_TRUE(scene->pick_ray(Vec3(0.75f, 0.25f, 5), Vec3(0, 0, -1)));

	// The same box, but only the triangle by the square's top-left half.
	VertexElements elements = mesh->get_elements();
	VertexTool tool(elements, 4);
	const Vec3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
	for (std::uint32_t k = 0; k < 4; ++k)
	{
		tool.set_value(VertexElementSemanticType::position, k, Vec4(corners[k], 1));
	}
	auto indices = std::make_shared<MemoryBuffer>(6);
	const std::uint16_t triangle[3] = {0, 2, 3};
	std::memcpy(indices->get_data(), triangle, sizeof(triangle));
	auto sub_meshes = mesh->get_sub_meshes();
	// Half as many indices remain, while the box stays the same, so only the triangles themselves
	// can tell the two later rays apart.
	sub_meshes[0].count = 3;
	// No scene update follows: setting the data has to be enough for the next pick to read the
	// mesh again.
	mesh->set_data(tool, indices, sub_meshes);

	EXPECT_FALSE(scene->pick_ray(Vec3(0.75f, 0.25f, 5), Vec3(0, 0, -1)));
	EXPECT_TRUE(scene->pick_ray(Vec3(0.25f, 0.75f, 5), Vec3(0, 0, -1)));
}

TEST_F(PickTest, ReadingAHardwareMeshBackLeavesTheBindingsAsTheyWere)
{
	add_visible(L"red quad", translation(Vec3(0, 0, 0)));
	add_visible(L"green quad", translation(Vec3(3, 0, 0)));
	scene->update();
	scene->draw(true);
	// Asks GL for the real binding, so that it can be compared with what GlBindingState has on
	// record.
	const auto get_integer = [](GLenum name) {
		GLint value = 0;
		glGetIntegerv(name, &value);
		return value;
	};
	const GLint array_buffer = get_integer(GL_ARRAY_BUFFER_BINDING);
	const GLint element_buffer = get_integer(GL_ELEMENT_ARRAY_BUFFER_BINDING);
	// With nothing bound, a read that left zero behind would look the same as one that restored
	// the binding.
	ASSERT_NE(element_buffer, 0) << "the last mesh drawn stays bound";

	// The two picks hit different quads, so both meshes are read before the bindings are compared.
	ASSERT_TRUE(scene->pick(size / 2, size / 2));
	ASSERT_TRUE(scene->pick_ray(Vec3(3, 0, 5), Vec3(0, 0, -1)));
	EXPECT_EQ(get_integer(GL_ARRAY_BUFFER_BINDING), array_buffer);
	// The record has to agree with GL as well, not only GL with its earlier state.
	EXPECT_EQ(static_cast<std::uint32_t>(array_buffer), GlBindingState::get().get_array_buffer());
	EXPECT_EQ(get_integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), element_buffer);

	// The frame after the picks still draws both from their buffers.
	scene->draw(false);
	const Vec3 red_at = window_position(Vec3(0, 0, 0));
	const Vec3 green_at = window_position(Vec3(3, 0, 0));
	// Positions count rows from the top but the frame buffer from the bottom, so the row is turned
	// round with size - 1 - y.
	EXPECT_EQ(pixel(static_cast<int>(red_at.x), size - 1 - static_cast<int>(red_at.y)), test::red);
	EXPECT_EQ(pixel(static_cast<int>(green_at.x), size - 1 - static_cast<int>(green_at.y)),
		test::green);
}

TEST_F(PickTest, ADamagedMeshIsReadAsFarAsItIsSound)
{
	// Four vertices; the second triangle names vertex 99, and the sub-mesh claims 12 indices
	// where the buffer holds 6.
	const auto mesh = make_squares(Kind::memory, scene->get_resources(), 4, 1);
	auto sub_meshes = mesh->get_sub_meshes();
	sub_meshes[0].count = 12;
	// The size is in bytes: 12 bytes hold 6 indices of 2 bytes, half of what the sub-mesh claims.
	auto indices = std::make_shared<MemoryBuffer>(12);
	const std::uint16_t values[6] = {0, 1, 2, 0, 2, 99};
	std::memcpy(indices->get_data(), values, sizeof(values));
	VertexTool tool(mesh->get_elements(), 4);
	const Vec3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
	for (std::uint32_t k = 0; k < 4; ++k)
	{
		tool.set_value(VertexElementSemanticType::position, k, Vec4(corners[k], 1));
	}
	mesh->set_data(tool, indices, sub_meshes);
	scene->add_object(mesh, translation(Vec3(0, 0, 0)), {L"red"})->set_visible(true);
	scene->update();
	EXPECT_TRUE(scene->pick_ray(Vec3(0.75f, 0.25f, 5), Vec3(0, 0, -1))) << "the sound triangle";
	// This point would lie in the second triangle if its last index were 3, as in an intact
	// square.
	EXPECT_FALSE(scene->pick_ray(Vec3(0.25f, 0.75f, 5), Vec3(0, 0, -1))) << "the broken one";
}

TEST_F(PickTest, TheCopiesOfMeshesThatAreGoneAreDroppedAtTheNextRead)
{
	MeshTriangleCache cache;
	// Not const, unlike the others, because it is released below. It is the only owner the test
	// keeps.
	auto first = make_squares(Kind::memory, scene->get_resources(), 4, 1);
	const auto second = make_squares(Kind::hardware, scene->get_resources(), 8, 2);
	EXPECT_EQ(cache.get(first).get_triangles().size(), 2u);
	// Equal addresses mean that the second call returned the stored copy and did not build
	// another.
	EXPECT_EQ(&cache.get(second), &cache.get(second)) << "read once";
	EXPECT_EQ(cache.get(second).get_triangles().size(), 4u);
	ASSERT_EQ(cache.get_mesh_count(), 2u);

	// The mesh goes away here only if the cache does not keep it alive itself. Its copy may stay
	// until the cache is next asked for a mesh, so the count is checked after the third is read.
	first.reset();
	const auto third = make_squares(Kind::memory, scene->get_resources(), 12, 3);
	cache.get(third);
	// The second and third remain; a copy kept for the first would make it 3.
	EXPECT_EQ(cache.get_mesh_count(), 2u) << "the first mesh's copy went";
}
