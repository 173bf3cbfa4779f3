/*
 * Draws small worlds under a sun and checks the pixels to see where shadows fall and when they are
 * left out. ShadowWorld writes the configuration, shaders, materials and meshes into a directory;
 * load_world() puts a new scene over it, build() places the ground and the boxes and turns the
 * daylight on, and frame() draws and reads the image back, in that order. Where a shadow should
 * lie is worked out separately by Box from the sun's slope and the camera's height. The frames are
 * then held against that outline and against frames drawn with shadows off.
 */
#include "formats/dds_writer.hpp"
#include "formats/demo_resources.hpp"
#include "formats/q3d_writer.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/image/render_texture.hpp"
#include "loamwick/scene/camera_matrices.hpp"
#include "loamwick/scene/frame_buffer.hpp"
#include "loamwick/scene/light.hpp"
#include "loamwick/scene/scene.hpp"
#include "loamwick/scene/shadow_pass.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace loamwick;
namespace demo = loamwick::formats::demo;

namespace
{
	using P = demo::ParameterEntry;

	// Shared by all four fragment programs. The object's transform arrives in the rows of `world`,
	// so the GL matrices need to hold the camera alone. A zero light vector gives sun = 0 instead
	// of being normalised, which would divide by zero; that covers the caster pass, which passes
	// no light_position and so leaves the uniform at zero.
	const char *const vertex_program = R"(#version 110
uniform vec4 world[3];
uniform vec4 light_position;
varying vec3 world_position;
varying float sun;

void main()
{
	vec4 h = vec4(gl_Vertex.xyz, 1.0);
	world_position = vec3(dot(world[0], h), dot(world[1], h), dot(world[2], h));
	vec3 n = vec3(dot(world[0].xyz, gl_Normal), dot(world[1].xyz, gl_Normal),
		dot(world[2].xyz, gl_Normal));
	vec3 l = light_position.xyz;
	sun = dot(l, l) > 0.0 ? max(dot(normalize(n), normalize(l)), 0.0) : 0.0;
	gl_Position = gl_ModelViewProjectionMatrix * vec4(world_position, 1.0);
}
)";

	// Grey by the angle to the light, 0.25 where it does not reach.
	const char *const lit_fragment = R"(#version 110
varying float sun;

void main()
{
	gl_FragColor = vec4(vec3(0.25 + 0.75 * sun), 1.0);
}
)";

	// Depth is mapped here from −1..1 to 0..1, while x and y are used as the matrix delivers them.
	// Nothing is divided by w, so the matrix must leave w at 1. Where visible is 1 the colour
	// equals that of lit_fragment, which lets the tests compare frames drawn with and without
	// shadows.
	const char *const shadowed_fragment = R"(#version 110
uniform sampler2DShadow shadow_map;
uniform mat4 shadow_matrix;
varying vec3 world_position;
varying float sun;

void main()
{
	vec4 seen = shadow_matrix * vec4(world_position, 1.0);
	float visible = shadow2D(shadow_map, vec3(seen.xy, seen.z * 0.5 + 0.5)).r;
	gl_FragColor = vec4(vec3(0.25 + 0.75 * sun * visible), 1.0);
}
)";

	// The colour is of no account, since the shadow map takes the depth.
	const char *const caster_fragment = R"(#version 110
void main()
{
	gl_FragColor = vec4(1.0);
}
)";

	// Casts where x > 0 only.
	const char *const half_caster_fragment = R"(#version 110
varying vec3 world_position;

void main()
{
	if (world_position.x < 0.0)
	{
		discard;
	}
	gl_FragColor = vec4(1.0);
}
)";

	// The base of both the plain and the shadow-receiving pass, so that the vertex program gets
	// the same inputs in either and the two differ by the shadow alone.
	std::vector<P> lit_parameters()
	{
		return {P::automatic_value("world", "world_matrix_triple_vec4"),
			P::automatic_light("light_position", "light_position", 0)};
	}

	/// Lit by its programs, receiving shadows, casting with the program `caster`.
	demo::SubMaterialEntry shader_member(const std::string &caster)
	{
		auto member = demo::SubMaterialEntry::shader_pass("lit", lit_parameters());
		auto shadowed = lit_parameters();
		shadowed.push_back(P::automatic_texture("shadow_map", "texture_2d_shadow", "shadow depth"));
		shadowed.push_back(P::automatic_value("shadow_matrix", "shadow_matrix"));
		member.other_passes["shadow_reciever"] = {"shadowed", shadowed};
		member.other_passes["shadow_caster"] = {caster,
			{P::automatic_value("world", "world_matrix_triple_vec4")}};
		return member;
	}

	// Fills the last member alone and leaves the others empty, so the material relies on the high
	// quality that ShadowWorld configures.
	demo::MaterialEntry high_only(const std::string &name, demo::SubMaterialEntry member,
		bool casts = true)
	{
		demo::MaterialEntry entry{name, {}, {}, {}, std::move(member)};
		entry.shadow_caster = casts;
		return entry;
	}

	// Has no shader passes at all, which makes "fixed box" the case of a caster without a caster
	// program of its own.
	demo::MaterialEntry fixed_function(const std::string &name, const std::string &texture)
	{
		return {name, {}, demo::SubMaterialEntry::simple(texture, false, false), {}, {}};
	}

	std::string dds_of(std::uint8_t r, std::uint8_t g, std::uint8_t b)
	{
		formats::RgbaImage image(1, 1);
		image.pixels = {r, g, b, 255};
		return formats::make_dds(formats::DdsPixelFormat::a8r8g8b8(), {image}).bytes();
	}

	formats::Q3dVertex vertex(const Vec3 &position, const Vec3 &normal)
	{
		formats::Q3dVertex v;
		v.position = position;
		v.normal = normal;
		return v;
	}

	/// Faces of the cube ±1 with outward normals, counter-clockwise seen from outside; the
	/// quad is its top face alone at z = 0.
	formats::Q3dFile faces_file(bool cube)
	{
		formats::Q3dFile file;
		for (int axis = 0; axis < 3; ++axis)
		{
			for (const float side : {1.0f, -1.0f})
			{
				// For the quad, just the +z face passes: axis 2 with the positive side.
				if (!cube && !(axis == 2 && side > 0))
				{
					continue;
				}
				Vec3 normal;
				normal[axis] = side;
				Vec3 u;
				u[(axis + 1) % 3] = 1.0f;
				// Makes u × v equal the normal on either side, so the corner order below runs
				// counter-clockwise seen from outside. For the +z face u is +x and v is +y; for
				// the −z face v turns to −y.
				Vec3 v = normal.cross(u);
				// Every face brings four vertices of its own, because corners shared between faces
				// would need several normals. The cube thus has 24 vertices and 36 indices, the
				// quad 4 and 6.
				const auto first = static_cast<std::uint32_t>(file.vertices.size());
				const Vec3 centre = cube ? normal : Vec3();
				for (const auto &[a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f},
						 {-1.0f, 1.0f}})
				{
					file.vertices.push_back(vertex(centre + u * a + v * b, normal));
				}
				for (const std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
				{
					file.indices.push_back(first + k);
				}
			}
		}
		file.add_sub_mesh("ground", 0, static_cast<std::uint32_t>(file.indices.size()));
		return file;
	}

	// What a world offers for shadows. Setting one member to false takes away one requirement and
	// leaves the others in place: the quality setting, the depth comparison extension or the depth
	// texture of the frame buffer.
	struct WorldOptions
	{
		bool shadows = true;
		bool comparison = true;
		bool depth_texture = true;
	};

	/// A data directory at high quality: the meshes "quad.q3d" (2 × 2 at z = 0 facing up) and
	/// "box.q3d" (the cube ±1), the 128 × 128 frame buffer "shadow" drawing depth into the render
	/// texture "shadow depth", and materials lit by the sun's angle that receive shadows:
	/// "ground" and "box casting nothing" (both casting nothing), "box" (casting with a caster
	/// program) and "half box" (casting where x > 0); "fixed box" is red without lighting in the
	/// fixed-function pipeline.
	struct ShadowWorld
	{
		explicit ShadowWorld(const WorldOptions &options) : dir("shadow-world-")
		{
			std::string config = demo::config_xml({{"dir", dir.path().string()}},
				{"high", true, false, options.shadows});
			if (!options.comparison)
			{
				// The text must stand in the configuration exactly like this. If it did not,
				// find() would return npos and replace() would throw std::out_of_range, so the
				// test could not go on with the extension switched on by mistake.
				const std::string on = "<GL_ARB_shadows>true</GL_ARB_shadows>";
				config.replace(config.find(on), on.size(), "<GL_ARB_shadows>false</GL_ARB_shadows>");
			}
			dir.write("config.xml", config);

			dir.write("sky.dds", dds_of(0, 0, 255));
			dir.write("red.dds", dds_of(255, 0, 0));
			dir.write("textures.xml",
				demo::textures_xml({{"sky", "sky.dds", "RGBA8", "2d_texture", "repeat", "none"},
									   {"red", "red.dds", "RGBA8", "2d_texture", "repeat", "none"}},
					{{"shadow depth", "D24"}}));
			dir.write("frame-buffers.xml",
				demo::frame_buffers_xml({{"shadow", 128, 128, {},
					options.depth_texture ? "shadow depth" : ""}}));

			const std::vector<std::pair<std::string, const char *>> programs = {
				{"lit", lit_fragment}, {"shadowed", shadowed_fragment}, {"caster", caster_fragment},
				{"half caster", half_caster_fragment}};
			std::vector<demo::ShaderEntry> shaders;
			// One vertex program serves every shader, so the passes place their vertices alike and
			// differ in the fragment program.
			dir.write("shader.vert", vertex_program);
			for (const auto &[name, fragment] : programs)
			{
				dir.write(name + ".frag", fragment);
				shaders.push_back({name, "shader.vert", name + ".frag"});
			}
			dir.write("shaders.xml", demo::shaders_xml(shaders));

			dir.write("materials.xml",
				demo::materials_xml({fixed_function("sky box", "sky"),
					high_only("ground", shader_member("caster"), false), high_only("box", shader_member("caster")),
					high_only("half box", shader_member("half caster")),
					high_only("box casting nothing", shader_member("caster"), false),
					fixed_function("fixed box", "red")}));

			formats::write_q3d_file(dir.path() / "quad.q3d", faces_file(false));
			formats::write_q3d_file(dir.path() / "box.q3d", faces_file(true));
			dir.write("meshs.xml", demo::meshs_xml({"quad.q3d", "box.q3d"}));
		}

		std::wstring config_name() const
		{
			// Keeps only the last component of the directory, so the path holds as long as the
			// directory lies directly in the working directory.
			return (dir.path().filename() / "config.xml").wstring();
		}

		test::ScopedDir dir;
	};

	/// The sun of every world load shines from (0, 10, 20): a point at height z casts onto the
	/// ground z / 2 further towards −y.
	constexpr float sun_slope = 0.5f;
	/// Beyond this distance from a shadow's edge the filtered edge has faded.
	constexpr float edge = 0.35f;

	/// A rectangle on the ground.
	struct Area
	{
		float x0, x1, y0, y1;

		// A positive margin widens the rectangle and a negative one shrinks it, so one test serves
		// for "surely inside" as well as "not even near".
		bool contains(float x, float y, float margin) const
		{
			return x > x0 - margin && x < x1 + margin && y > y0 - margin && y < y1 + margin;
		}
	};

	/// The cube ±1 at `at`, seen from the camera 10 above the origin and casting onto the ground.
	struct Box
	{
		std::wstring material;
		Vec3 at;

		Area shadow() const
		{
			// The far edge comes from the box's top and the near edge from its bottom. For a box
			// at (0, 0, 3) the top is at z = 4 and the bottom at z = 2, so y runs from −1 − 2 = −3
			// to 1 − 1 = 0, and x from −1 to 1.
			return {at.x - 1, at.x + 1, at.y - 1 - (at.z + 1) * sun_slope,
				at.y + 1 - (at.z - 1) * sun_slope};
		}

		/// Whether the camera's ray to the ground point passes through the box, or near it.
		bool hides(float x, float y) const
		{
			// Samples 17 heights from the bottom to the top of the box. At height z the ray from
			// the camera to a ground point has come in to 1 − z / 10 of its coordinates. For a box
			// at z = 3 the top counts most: at z = 4 the factor is 0.6, so ground points up to
			// 1.35 / 0.6 = 2.25 from the centre count as hidden.
			for (int step = 0; step <= 16; ++step)
			{
				const float z = at.z - 1 + step / 8.0f;
				const float scale = 1 - z / 10;
				if (Area{at.x - 1, at.x + 1, at.y - 1, at.y + 1}.contains(x * scale, y * scale, edge))
				{
					return true;
				}
			}
			return false;
		}
	};

	/// A camera 10 above the origin looking down at a lit 16 × 16 ground: at z = 0 the
	/// 128 pixels span ±5.77 units.
	class ShadowTest : public test::SceneGlTest
	{
	protected:
		void load_world(const WorldOptions &options = {})
		{
			// The old scene has to go before the directory it was loaded from is replaced, and
			// before the frame buffer is bound again below.
			scene.reset();
			// Unloading a frame buffer binds the window's, which this context does not have.
			test::GlContext::get().bind_framebuffer(size, size);
			world = std::make_unique<ShadowWorld>(options);
			scene = std::make_unique<Scene>();
			scene->load_configuration(world->config_name());
			scene->set_projection(60, size, size, 1, 2500);
		}

		/// The ground and the boxes, by day.
		void build(const std::vector<Box> &boxes)
		{
			// Scaled by 8 the quad reaches 8 units each way, well past the 5.77 in view, so a
			// pixel shows ground wherever no box covers it.
			add(L"quad.q3d", L"ground", test::scaled(8, Vec3()));
			for (const auto &box : boxes)
			{
				add(L"box.q3d", box.material, test::translation(box.at));
			}
			// add_sun() leaves the sun switched off, and set_daylight() has nothing to switch
			// without one, so the two calls must come in this order.
			scene->add_sun();
			scene->set_daylight(true);
		}

		void add(const std::wstring &mesh, const std::wstring &material,
			const Object::Transform &transform)
		{
			scene->add_object(mesh, transform, {material})->set_visible(true);
		}

		std::vector<std::uint8_t> frame(bool camera_changed = true)
		{
			// Starts the counters at zero, so that they tell of this frame alone.
			scene->get_shadow_pass().reset_counters();
			scene->draw(camera_changed);
			return test::GlContext::get().read_pixels();
		}

		/// The frame with shadows off, from a scene of its own.
		std::vector<std::uint8_t> frame_without_shadows(const std::vector<Box> &boxes)
		{
			// Replaces the fixture's world and scene. A test that wants shadows afterwards must
			// call load_world() and build() again.
			load_world({.shadows = false});
			build(boxes);
			return frame();
		}

		static int grey(const std::vector<std::uint8_t> &pixels, int x, int y)
		{
			// The red channel stands for the grey value, since the lit programs write the same
			// number to all three channels.
			return pixel_at(pixels, size, x, y)[0];
		}

		// The ground coordinate under a pixel's centre. Half the view is 10 · tan 30° = 10 / √3 ≈
		// 5.77 units over 64 pixels, so pixel 0 lies at −63.5 / 64 · 5.77 ≈ −5.73.
		static float ground(int pixel)
		{
			return (static_cast<float>(pixel) + 0.5f - size / 2.0f) * (10.0f / std::sqrt(3.0f)) /
				(size / 2.0f);
		}

		// The inverse of ground(): 0 gives pixel 64 and −2.4 gives 37. Coordinates outside the
		// view give numbers outside the image, so callers must check the range.
		static int pixel_of(float ground_coordinate)
		{
			return static_cast<int>(ground_coordinate * (size / 2.0f) / (10.0f / std::sqrt(3.0f)) +
				size / 2.0f);
		}

		std::unique_ptr<ShadowWorld> world;
	};
}

TEST_F(ShadowTest, ACasterDarkensTheGroundWhereItsShadowFallsAndNowhereElse)
{
	struct Case
	{
		const char *name;
		std::vector<Box> boxes;
		/// Where the ground lies in shadow.
		std::vector<Area> shadows;
	};
	const Box box{L"box", Vec3(0, 0, 3)};
	// Out of sight itself but not its shadow: even its bottom edge at y = 6, z = 5 appears at 6 /
	// 0.5 = 12 on the ground, beyond the 5.77 in view, while its shadow covers y = 2.5 to 5.5. It
	// would go missing if casters were picked from what the camera sees.
	const Box beside{L"box", Vec3(0, 7, 6)};
	const Case cases[] = {
		{"its own caster program", {box}, {box.shadow()}},
		{"a fixed-function material, depth only", {{L"fixed box", box.at}}, {box.shadow()}},
		{"a caster program that casts half of it", {{L"half box", box.at}},
			{{0, 1, box.shadow().y0, box.shadow().y1}}},
		{"a material that casts nothing", {{L"box casting nothing", box.at}}, {}},
		{"a caster beside the view", {beside}, {beside.shadow()}},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		// Comes first because it replaces the scene; the world loaded after it is the one the
		// shadow pass is checked on.
		const auto without = frame_without_shadows(c.boxes);
		load_world();
		build(c.boxes);
		const auto with = frame();
		ASSERT_TRUE(scene->get_shadow_pass().is_active());

		int darkened = 0;
		for (int y = 0; y < size; ++y)
		{
			for (int x = 0; x < size; ++x)
			{
				const float gx = ground(x);
				const float gy = ground(y);
				const bool hidden = std::any_of(c.boxes.begin(), c.boxes.end(),
					[&](const Box &b) { return b.hides(gx, gy); });
				// Pixels within `edge` of the outline, on either side, satisfy neither check
				// below, because the filtered border may have any brightness in between.
				const auto in = [&](float margin) {
					return std::any_of(c.shadows.begin(), c.shadows.end(),
						[&](const Area &a) { return a.contains(gx, gy, margin); });
				};
				if (hidden)
				{
					continue;
				}
				if (in(-edge))
				{
					// Full shadow leaves 0.25 · 255 ≈ 64. In the light the sun stands at 20 / √500
					// ≈ 0.89 to the ground's normal, which gives 0.25 + 0.75 · 0.89 ≈ 0.92, or
					// about 235.
					ASSERT_LT(grey(with, x, y), 70) << x << ", " << y;
					ASSERT_GT(grey(without, x, y), 200) << x << ", " << y;
					++darkened;
				}
				else if (!in(edge))
				{
					ASSERT_NEAR(grey(with, x, y), grey(without, x, y), 1) << x << ", " << y;
				}
			}
		}
		// Without this a case whose shadow was wholly hidden or out of view would pass unchecked.
		// The caster of nothing must count no such pixel.
		EXPECT_EQ(darkened > 0, !c.shadows.empty()) << darkened;
		// The caster's own faces keep their light: no face shadows itself.
		for (const auto &b : c.boxes)
		{
			// The top face is nearer to the camera and so appears further out than the ground
			// below it. For a box at z = 3 the factor is 10 / (10 − 4) ≈ 1.67.
			const float seen = 10.0f / (10.0f - (b.at.z + 1));
			const int x = pixel_of(b.at.x * seen);
			const int y = pixel_of(b.at.y * seen);
			// The box beside the view falls out here: its top centre appears at 7 · 10 / 3 ≈ 23,
			// far outside the image.
			if (x >= 0 && x < size && y >= 0 && y < size)
			{
				EXPECT_EQ(pixel_at(with, size, x, y), pixel_at(without, size, x, y));
			}
		}
	}
}

TEST_F(ShadowTest, NightAndShadowsOffDrawAsWithoutShadowsAndTheDayBringsThemBack)
{
	const std::vector<Box> boxes{{L"box", Vec3(0, 0, 3)}};
	const int shadow_x = pixel_of(0);
	// A point of the narrow strip where shadow can be seen: the shadow is full down to y = −3 +
	// 0.35 = −2.65, and the box covers the ground as far as −2.25.
	const int shadow_y = pixel_of(-2.4f);
	// The matrix the scene holds when no shadow pass runs. It is worked out at each call, since
	// load_world() puts another scene in place.
	const auto camera_shadow_matrix = [this] {
		return bias_matrix() * scene->get_projection() * scene->get_view();
	};
	// The light of the night: switching the daylight off turns on the lights other than the sun,
	// so the night frames are not left without any.
	const auto add_lamp = [this] {
		const auto lamp = scene->add_light();
		lamp->set_position(Vec4(1, 0, 4, 1));
		lamp->set_diffuse(Vec4(1, 1, 1, 1));
		scene->update();
	};

	load_world();
	build(boxes);
	add_lamp();
	const auto day = frame();
	EXPECT_LT(grey(day, shadow_x, shadow_y), 70);
	EXPECT_EQ(scene->get_shadow_pass().get_counters().draw_calls, 1u) << "the box; the ground casts nothing";
	EXPECT_NE(scene->get_shader_data().shadow_matrix, camera_shadow_matrix());
	const auto &depth = scene->get_shadow_frame_buffer()->get_depth_texture().texture;
	ASSERT_TRUE(depth);
	GLint compare = 0;
	glBindTexture(GL_TEXTURE_2D, depth->get_texture_object());
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compare);
	// Unbinds the texture again, so that the query does not leave it bound for the next draw.
	glBindTexture(GL_TEXTURE_2D, 0);
	EXPECT_EQ(compare, GL_COMPARE_R_TO_TEXTURE);

	// Night falls and day comes back with the camera at rest.
	scene->set_daylight(false);
	// Drawn with the camera reported as unchanged, so the scene has to notice the change of
	// daylight by itself instead of reusing the shadow of the last frame.
	const auto night = frame(false);
	EXPECT_FALSE(scene->get_shadow_pass().is_active());
	EXPECT_EQ(scene->get_shadow_pass().get_counters().draw_calls, 0u);
	EXPECT_EQ(scene->get_shader_data().shadow_matrix, camera_shadow_matrix());
	EXPECT_EQ(scene->get_shadow_objects(), scene->get_visible_objects());
	scene->set_daylight(true);
	// The whole image must match, so nothing of the night may linger in the matrix or the shadow
	// map.
	EXPECT_EQ(frame(false), day);

	load_world({.shadows = false});
	build(boxes);
	add_lamp();
	const auto day_without = frame();
	EXPECT_FALSE(scene->get_shadow_frame_buffer());
	EXPECT_FALSE(scene->get_shadow_pass().is_active());
	EXPECT_EQ(scene->get_shader_data().shadow_matrix, camera_shadow_matrix());
	// The two points lie at equal distances on either side of the box, and the sun's angle is the
	// same all over flat ground, so they differ only if a shadow falls on one.
	EXPECT_EQ(grey(day_without, shadow_x, shadow_y), grey(day_without, shadow_x, pixel_of(2.4f)));
	scene->set_daylight(false);
	EXPECT_EQ(frame(false), night) << "night draws the same with shadows on and off";
}

TEST_F(ShadowTest, ShadowsNeedDepthComparisonAndADepthTexture)
{
	struct Case
	{
		const char *name;
		WorldOptions options;
		const char *warning;
	};
	const Case cases[] = {
		{"comparison switched off", {.comparison = false},
			"Can`t use shadows, because 'GL_ARB_shadows' extension is missing."},
		{"no depth texture", {.depth_texture = false},
			"Can`t use shadows, because frame buffer 'shadow' has no depth texture."},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		load_world(c.options);
		// A missing requirement does not fail the load: the scene gives up the frame buffer, turns
		// the quality setting off and logs a warning.
		EXPECT_FALSE(scene->get_shadow_frame_buffer());
		EXPECT_FALSE(scene->get_resources().get_quality_settings().get_use_shadows());
		const std::string warnings = test::read_file("warnings.log");
		EXPECT_NE(warnings.find(std::string(c.warning) + "\n"), std::string::npos) << warnings;
		build({{L"box", Vec3(0, 0, 3)}});
		const auto pixels = frame();
		EXPECT_FALSE(scene->get_shadow_pass().is_active());
		// The world still has to draw, and the same two points as in the test above show that the
		// box casts no shadow.
		EXPECT_EQ(grey(pixels, pixel_of(0), pixel_of(-2.4f)), grey(pixels, pixel_of(0), pixel_of(2.4f)));
	}
}
