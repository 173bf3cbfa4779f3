/*
 * Draws small meshes into a 64 × 64 frame buffer and checks the pixels together with the OpenGL
 * state that binding, drawing, unbinding and unloading leave behind. Meshes come either from a
 * written q3d file, which is read on the first bind, or from data handed to set_data. A typical
 * test binds, compares the enabled arrays, pointers and buffer bindings, draws, reads pixels back,
 * unbinds and expects nothing enabled. That state belongs to the context and not to a mesh, so a
 * mesh left bound would show up in whatever runs next. Two tests also swap in a weaker driver
 * description to reach the fallback and failure paths.
 */
#define GL_GLEXT_PROTOTYPES
#include "mesh_fixture.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/gl/gl_binding_state.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/mesh/vertex_element_util.hpp"
#include "support/gl_context.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace loamwick;

namespace
{
	using S = VertexElementSemanticType;
	using T = VertexElementType;

	// The world member is built with the fixture object, before SetUp runs, so making it must not
	// need OpenGL. Uploads happen later, when a hardware mesh is loaded or given data.
	class MeshGlTest : public test::GlTest
	{
	protected:
		// The base class goes first because the gl calls below need a current context. Reading the
		// extensions again for every test also undoes the reduced OpenglDriver that some tests
		// install; without it a test running after them would still see OpenGL 1.4 or 1.5.
		void SetUp() override
		{
			test::GlTest::SetUp();
			init_opengl_extensions(&test::GlContext::get_proc_address);
			// With both matrices at identity, vertex positions are clip coordinates. The square
			// from −1 to 1 then fills the view exactly, which the pixel positions in the tests
			// rely on.
			glMatrixMode(GL_PROJECTION);
			glLoadIdentity();
			glMatrixMode(GL_MODELVIEW);
			glLoadIdentity();
			// Lighting would replace the plain vertex colour, and the depth test could reject a
			// second draw at the same z = 0. Without culling, the winding of a triangle does not
			// matter either.
			glDisable(GL_LIGHTING);
			glDisable(GL_DEPTH_TEST);
			glDisable(GL_CULL_FACE);
			// Green marks geometry drawn without a colour array. The square's file holds red
			// vertices, but the default format has no colour element, so a red pixel would mean
			// that colours were bound after all.
			glColor4f(0, 1, 0, 1);
		}

		// Writes the file and names it, but reads nothing yet: the mesh loads on its first
		// bind_mesh or load. A test can therefore change the driver description before calling
		// this and still affect the upload.
		std::shared_ptr<Mesh> load_square(bool hardware)
		{
			world.write_mesh("square.q3d", test::make_square());
			std::shared_ptr<Mesh> mesh;
			if (hardware)
			{
				mesh = world.meshes->create_hardware_mesh(L"square");
			}
			else
			{
				mesh = world.meshes->create_memory_mesh(L"square");
			}
			mesh->set_file_name(L"square.q3d");
			return mesh;
		}

		test::MeshWorld world;
	};

	// The start value of −1 survives when OpenGL rejects the query, since a failed glGet leaves
	// its output alone. None of the values expected in these tests is −1, so such a query fails
	// the comparison.
	GLint get_integer(GLenum name)
	{
		GLint value = -1;
		glGetIntegerv(name, &value);
		return value;
	}

	// The texture coordinate array is switched per client texture unit, so the unit has to be
	// selected before glIsEnabled can answer for it. Unit 0 is selected again afterwards,
	// whichever unit was active before the call.
	bool texture_array_enabled(GLenum unit)
	{
		glClientActiveTexture(unit);
		const bool enabled = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
		glClientActiveTexture(GL_TEXTURE0);
		return enabled;
	}

	// Generic attributes have enable flags of their own, apart from the conventional arrays that
	// glIsEnabled reports. A semantic such as the normal can therefore be on in one set and off in
	// the other, and the tests look at both.
	bool attribute_enabled(GLuint location)
	{
		GLint enabled = 0;
		glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
		return enabled != 0;
	}

	// OpenGL stores one value for two meanings: a client memory address when no array buffer was
	// bound at the pointer call, otherwise a byte offset into that buffer. As an integer it can be
	// compared with base + 12 for a memory mesh and with plain 12 for a hardware mesh.
	std::uintptr_t get_pointer(GLenum name)
	{
		void *pointer = nullptr;
		glGetPointerv(name, &pointer);
		return reinterpret_cast<std::uintptr_t>(pointer);
	}

	/// RGBA of the pixel at (x, y) of the 64 × 64 test frame buffer.
	std::array<int, 4> pixel(const std::vector<std::uint8_t> &pixels, int x, int y)
	{
		// Four bytes per pixel and 64 pixels per row, with row 0 at the bottom of the view. Pixel
		// (60, 4) starts at byte (4 · 64 + 60) · 4 = 1264. There is no range check, so x and y
		// must stay within 0 to 63.
		const auto *p = &pixels[(y * 64 + x) * 4];
		return {p[0], p[1], p[2], p[3]};
	}

	// Describes the state after unbind_mesh. Locations 0 to 9 take in the ones these tests see in
	// use, namely 0, 2, 3, 5, 7 and 8. The buffer bindings must be 0 too, because a buffer left
	// bound would turn later client pointers into offsets.
	void expect_nothing_enabled()
	{
		for (const GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY,
				 GL_SECONDARY_COLOR_ARRAY})
		{
			EXPECT_FALSE(glIsEnabled(array)) << std::hex << array;
		}
		EXPECT_FALSE(texture_array_enabled(GL_TEXTURE0));
		EXPECT_FALSE(texture_array_enabled(GL_TEXTURE1));
		for (GLuint location = 0; location < 10; ++location)
		{
			EXPECT_FALSE(attribute_enabled(location)) << location;
		}
		EXPECT_EQ(get_integer(GL_CLIENT_ACTIVE_TEXTURE), GL_TEXTURE0);
		EXPECT_EQ(get_integer(GL_ARRAY_BUFFER_BINDING), 0);
		EXPECT_EQ(get_integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
	}

	// Expects position, normal and one set of texture coordinates interleaved in one buffer: 12 +
	// 12 + 8 = 32 bytes per vertex. Location 3 belongs to colour, which this format lacks.
	void expect_default_format_enabled()
	{
		EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
		EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
		EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
		EXPECT_TRUE(texture_array_enabled(GL_TEXTURE0));
		EXPECT_FALSE(texture_array_enabled(GL_TEXTURE1));
		EXPECT_EQ(get_integer(GL_VERTEX_ARRAY_STRIDE), 32);
		EXPECT_EQ(get_integer(GL_NORMAL_ARRAY_STRIDE), 32);
		// The generic locations of the same semantics carry the same data.
		EXPECT_TRUE(attribute_enabled(0));
		EXPECT_TRUE(attribute_enabled(2));
		EXPECT_TRUE(attribute_enabled(8));
		EXPECT_FALSE(attribute_enabled(3));
	}
}

TEST_F(MeshGlTest, MemoryMeshDrawsFromClientArrays)
{
	// Nothing has been read at this point; bind_mesh loads the file, which the is_loaded check
	// below confirms.
	auto mesh = load_square(false);
	mesh->bind_mesh();
	ASSERT_TRUE(mesh->is_loaded());
	expect_default_format_enabled();
	// Without a buffer object the array pointers are real addresses inside the mesh's own vertex
	// buffer. That memory has to stay alive and in place for as long as the mesh is bound and
	// drawn.
	const auto base = reinterpret_cast<std::uintptr_t>(mesh->get_vertex_buffer_pointer(0));
	EXPECT_EQ(get_pointer(GL_VERTEX_ARRAY_POINTER), base);
	EXPECT_EQ(get_pointer(GL_NORMAL_ARRAY_POINTER), base + 12);
	EXPECT_EQ(get_pointer(GL_TEXTURE_COORD_ARRAY_POINTER), base + 24);
	EXPECT_EQ(get_integer(GL_ARRAY_BUFFER_BINDING), 0);

	// Sub-mesh 0 is the lower right triangle.
	mesh->draw_sub_mesh(0);
	auto pixels = test::GlContext::get().read_pixels();
	EXPECT_EQ(pixel(pixels, 60, 4), (std::array<int, 4>{0, 255, 0, 255}));
	EXPECT_EQ(pixel(pixels, 4, 60), (std::array<int, 4>{0, 0, 0, 0}));

	// The callbacks bracket each sub-mesh: the first runs before its draw, the second after it and
	// before the next sub-mesh begins. Material changes made in the first can thus be undone in
	// the second.
	std::vector<std::string> calls;
	mesh->draw_mesh([&](std::size_t i) { calls.push_back("use " + std::to_string(i)); },
		[&](std::size_t i) { calls.push_back("unuse " + std::to_string(i)); });
	EXPECT_EQ(calls, (std::vector<std::string>{"use 0", "unuse 0", "use 1", "unuse 1"}));
	pixels = test::GlContext::get().read_pixels();
	EXPECT_EQ(pixel(pixels, 4, 60), (std::array<int, 4>{0, 255, 0, 255}));

	mesh->unbind_mesh();
	expect_nothing_enabled();
}

TEST_F(MeshGlTest, HardwareMeshDrawsFromBufferObjects)
{
	// The cast is valid because load_square(true) goes through create_hardware_mesh, and it gives
	// access to the buffers as objects with OpenGL names.
	auto mesh = std::static_pointer_cast<HardwareMesh>(load_square(true));
	mesh->bind_mesh();
	ASSERT_EQ(mesh->get_vertex_buffers().size(), 1u);
	// The names are copied out here because they are needed again after unload, when the buffer
	// objects themselves are gone.
	const auto vertices = static_cast<GLint>(mesh->get_vertex_buffers()[0]->get_id());
	const auto indices = static_cast<GLint>(mesh->get_index_buffer()->get_id());
	expect_default_format_enabled();
	EXPECT_EQ(get_integer(GL_ARRAY_BUFFER_BINDING), vertices);
	EXPECT_EQ(get_integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), indices);
	EXPECT_EQ(get_integer(GL_VERTEX_ARRAY_BUFFER_BINDING), vertices);
	EXPECT_EQ(get_integer(GL_NORMAL_ARRAY_BUFFER_BINDING), vertices);
	// The same layout as in client memory, but now as offsets: position at byte 0 and normal at
	// byte 12 of the bound buffer.
	EXPECT_EQ(get_pointer(GL_VERTEX_ARRAY_POINTER), 0u);
	EXPECT_EQ(get_pointer(GL_NORMAL_ARRAY_POINTER), 12u);
	GLint size = 0;
	glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
	// Four vertices of 32 bytes give 128. Six indices take 2 bytes each, 12 in all, because four
	// vertices need no wider index.
	EXPECT_EQ(size, 4 * 32);
	glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
	EXPECT_EQ(size, 6 * 2);
	EXPECT_EQ(mesh->get_vertex_buffers()[0]->get_size(), 128u);

	mesh->draw_sub_mesh(1);
	auto pixels = test::GlContext::get().read_pixels();
	EXPECT_EQ(pixel(pixels, 4, 60), (std::array<int, 4>{0, 255, 0, 255}));
	EXPECT_EQ(pixel(pixels, 60, 4), (std::array<int, 4>{0, 0, 0, 0}));
	mesh->unbind_mesh();
	expect_nothing_enabled();

	// Unloading deletes the buffer objects; the next bind reads the file again.
	mesh->unload();
	EXPECT_FALSE(glIsBuffer(vertices));
	EXPECT_FALSE(glIsBuffer(indices));
	mesh->bind_mesh();
	ASSERT_TRUE(mesh->is_loaded());
	EXPECT_TRUE(glIsBuffer(mesh->get_vertex_buffers()[0]->get_id()));
	// Drops the upper triangle drawn earlier, so what is read next comes from the reloaded mesh
	// alone.
	glClear(GL_COLOR_BUFFER_BIT);
	mesh->draw_mesh([](std::size_t) {}, [](std::size_t) {});
	pixels = test::GlContext::get().read_pixels();
	EXPECT_EQ(pixel(pixels, 60, 4), (std::array<int, 4>{0, 255, 0, 255}));
	mesh->unbind_mesh();
}

namespace
{
	/// A blue triangle over the lower left of the view, positions in buffer 0 and colours in
	/// buffer 1.
	std::shared_ptr<Mesh> make_coloured_triangle(MeshManager &meshes, bool hardware)
	{
		// The buffer number in each element splits the vertex data: 12-byte positions in one
		// buffer and 4-byte colours in the other.
		VertexElements elements{{S::position, T::float3, 0}, {S::color, T::ubyte4, 1}};
		VertexElementUtil::prepare(elements);
		VertexTool tool(elements, 3);
		// The long edge follows x + y = 2 and touches the view's corner (1, 1). With the other two
		// edges on x = −1 and y = −1, the triangle covers the whole view, so the centre pixel is
		// always inside it.
		const Vec4 corners[3] = {{-1, -1, 0, 1}, {3, -1, 0, 1}, {-1, 3, 0, 1}};
		for (std::uint32_t i = 0; i < 3; ++i)
		{
			tool.set_value(S::position, i, corners[i]);
			tool.set_value(S::color, i, {0, 0, 1, 1});
		}
		// Three indices of 2 bytes each, the width used for a mesh of up to 65535 vertices.
		auto indices = std::make_shared<MemoryBuffer>(6);
		const std::uint16_t triangle[3] = {0, 1, 2};
		std::memcpy(indices->get_data(), triangle, 6);
		SubMesh all;
		all.count = 3;
		std::shared_ptr<Mesh> mesh;
		if (hardware)
		{
			mesh = meshes.create_hardware_mesh(L"two");
		}
		else
		{
			mesh = meshes.create_memory_mesh(L"two-memory");
		}
		mesh->set_data(tool, indices, {all});
		return mesh;
	}
}

TEST_F(MeshGlTest, TwoBuffersBindInElementOrder)
{
	// Both kinds of mesh must give the same picture and the same arrays; just the buffer bindings
	// differ, hence the hardware branch. The clear in each round keeps the first round's blue from
	// passing for the second's.
	for (const bool hardware : {false, true})
	{
		const auto mesh = make_coloured_triangle(*world.meshes, hardware);
		glClear(GL_COLOR_BUFFER_BIT);
		mesh->bind_mesh();
		EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
		EXPECT_TRUE(attribute_enabled(3));
		EXPECT_EQ(get_integer(GL_COLOR_ARRAY_SIZE), 4);
		EXPECT_EQ(get_integer(GL_COLOR_ARRAY_TYPE), GL_UNSIGNED_BYTE);
		if (hardware)
		{
			// OpenGL notes the bound array buffer separately for each array at the moment its
			// pointer is set. That lets one draw take colours and positions from two buffers,
			// although a single one is bound at the end.
			const auto &buffers = std::static_pointer_cast<HardwareMesh>(mesh)->get_vertex_buffers();
			// Colour (buffer 1) is bound first, the position's buffer last.
			EXPECT_EQ(get_integer(GL_COLOR_ARRAY_BUFFER_BINDING), GLint(buffers[1]->get_id()));
			EXPECT_EQ(get_integer(GL_VERTEX_ARRAY_BUFFER_BINDING), GLint(buffers[0]->get_id()));
			EXPECT_EQ(get_integer(GL_ARRAY_BUFFER_BINDING), GLint(buffers[0]->get_id()));
		}
		mesh->draw_sub_mesh(0);
		EXPECT_EQ(pixel(test::GlContext::get().read_pixels(), 32, 32),
			(std::array<int, 4>{0, 0, 255, 255}))
			<< hardware;
		mesh->unbind_mesh();
		expect_nothing_enabled();
	}
}

namespace
{
	// Tangent and terrain have no conventional array, so they can reach a shader through generic
	// attributes alone. The mesh has no sub-meshes, as it is made to be bound and never drawn.
	std::shared_ptr<Mesh> make_generic_mesh(MeshManager &meshes)
	{
		VertexElements elements{{S::position, T::float3}, {S::tangent, T::float3},
			{S::terrain, T::ubyte4}};
		VertexElementUtil::prepare(elements);
		auto mesh = meshes.create_memory_mesh(L"generic");
		mesh->set_data(VertexTool(elements, 3), std::make_shared<MemoryBuffer>(6), {});
		return mesh;
	}

	GLint get_attribute(GLuint location, GLenum name)
	{
		GLint value = -1;
		glGetVertexAttribiv(location, name, &value);
		return value;
	}
}

TEST_F(MeshGlTest, GenericOnlySemanticsUseTheirLocations)
{
	auto mesh = make_generic_mesh(*world.meshes);
	mesh->bind_mesh();
	EXPECT_TRUE(attribute_enabled(7));
	EXPECT_TRUE(attribute_enabled(5));
	EXPECT_EQ(get_attribute(7, GL_VERTEX_ATTRIB_ARRAY_SIZE), 3);
	EXPECT_EQ(get_attribute(5, GL_VERTEX_ATTRIB_ARRAY_SIZE), 4);
	EXPECT_EQ(get_attribute(5, GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_UNSIGNED_BYTE);
	EXPECT_EQ(get_attribute(5, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_TRUE);
	// 12 bytes of position, 12 of tangent and 4 of terrain make a stride of 28. Terrain comes
	// last, at byte 24, although no offsets were given when the elements were listed.
	EXPECT_EQ(get_attribute(7, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 28);
	void *pointer = nullptr;
	glGetVertexAttribPointerv(5, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
	EXPECT_EQ(pointer, static_cast<const std::uint8_t *>(mesh->get_vertex_buffer_pointer(0)) + 24);
	mesh->unbind_mesh();
	expect_nothing_enabled();
}

TEST_F(MeshGlTest, IndexWidthOnTheDriver)
{
	// A triangle over the whole view from the last three vertices, drawn with either index width.
	for (const std::uint32_t vertex_count : {65535u, 65536u})
	{
		VertexElements elements{{S::position, T::float2}};
		VertexTool tool(elements, vertex_count);
		// Every vertex starts at (5, 5), outside the view, and three are moved in afterwards. If
		// the indices were read with the wrong width, they would no longer name exactly those
		// three.
		for (std::uint32_t i = 0; i < vertex_count; ++i)
		{
			tool.set_value(S::position, i, {5, 5, 0, 1});
		}
		// For 65535 vertices the indices are 65532 to 65534, for 65536 they are 65533 to 65535.
		// The last one is the largest value that 16 bits can hold, yet that mesh already uses
		// 32-bit indices because the rule looks at the count.
		const std::uint32_t a = vertex_count - 3;
		tool.set_value(S::position, a, {-1, -1, 0, 1});
		tool.set_value(S::position, a + 1, {3, -1, 0, 1});
		tool.set_value(S::position, a + 2, {-1, 3, 0, 1});
		const bool wide = vertex_count > 65535;
		// The caller must supply indices in the width that the vertex count implies: 3 · 4 = 12
		// bytes or 3 · 2 = 6. The mesh picks its index type from the vertex count.
		auto indices = std::make_shared<MemoryBuffer>(wide ? 12 : 6);
		for (std::uint32_t k = 0; k < 3; ++k)
		{
			if (wide)
			{
				const std::uint32_t index = a + k;
				std::memcpy(indices->get_data() + 4 * k, &index, 4);
			}
			else
			{
				const auto index = static_cast<std::uint16_t>(a + k);
				std::memcpy(indices->get_data() + 2 * k, &index, 2);
			}
		}
		SubMesh all;
		all.count = 3;
		auto mesh = world.meshes->create_hardware_mesh(L"wide" + std::to_wstring(vertex_count));
		mesh->set_data(tool, indices, {all});
		EXPECT_EQ(mesh->get_index_type(), wide ? GLuint(GL_UNSIGNED_INT) : GLuint(GL_UNSIGNED_SHORT));
		glClear(GL_COLOR_BUFFER_BIT);
		mesh->bind_mesh();
		mesh->draw_sub_mesh(0);
		mesh->unbind_mesh();
		EXPECT_EQ(pixel(test::GlContext::get().read_pixels(), 32, 32),
			(std::array<int, 4>{0, 255, 0, 255}))
			<< vertex_count;
	}
}

TEST_F(MeshGlTest, ShaderInputsNamedBySemanticGetTheMeshData)
{
	auto square = test::make_square();
	for (auto &v : square.vertices)
	{
		// The square's usual normal (0, 0, 1) would give red and green of 0, the same as no data.
		// With y = 1 a normal that arrives shows as full green.
		v.normal = {0.0f, 1.0f, 0.0f};
	}
	world.write_mesh("square.q3d", square);
	auto mesh = world.meshes->create_memory_mesh(L"square");
	mesh->set_file_name(L"square.q3d");

	const char *vertex_source = "#version 110\n"
								"attribute vec4 position;\n"
								"attribute vec3 normal;\n"
								"attribute vec2 texture_coordinate_0;\n"
								"varying vec4 colour;\n"
								"void main()\n"
								"{\n"
								"\tcolour = vec4(normal.xy, texture_coordinate_0.x, 1.0);\n"
								"\tgl_Position = position;\n"
								"}\n";
	const char *fragment_source = "#version 110\n"
								  "varying vec4 colour;\n"
								  "void main() { gl_FragColor = colour; }\n";
	const GLuint program = glCreateProgram();
	for (const auto &[type, source] : {std::pair{GL_VERTEX_SHADER, vertex_source},
			 std::pair{GL_FRAGMENT_SHADER, fragment_source}})
	{
		const GLuint shader = glCreateShader(type);
		glShaderSource(shader, 1, &source, nullptr);
		glCompileShader(shader);
		GLint compiled = 0;
		glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
		ASSERT_TRUE(compiled);
		glAttachShader(program, shader);
		// An attached shader is merely marked here; OpenGL frees it together with the program.
		glDeleteShader(shader);
	}
	// Locations take effect at link time, so they have to be bound before glLinkProgram. The
	// numbers must match the ones the mesh fills: 0 for position, 2 for normal and 8 for the first
	// texture coordinates.
	glBindAttribLocation(program, 0, "position");
	glBindAttribLocation(program, 2, "normal");
	glBindAttribLocation(program, 8, "texture_coordinate_0");
	glLinkProgram(program);
	GLint linked = 0;
	glGetProgramiv(program, GL_LINK_STATUS, &linked);
	ASSERT_TRUE(linked);
	EXPECT_EQ(glGetAttribLocation(program, "normal"), 2);

	glUseProgram(program);
	mesh->bind_mesh();
	mesh->draw_mesh([](std::size_t) {}, [](std::size_t) {});
	mesh->unbind_mesh();
	glUseProgram(0);
	glDeleteProgram(program);
	const auto pixels = test::GlContext::get().read_pixels();
	// Green from the normal; blue from u, which runs from 0 on the left to 1 on the right.
	const auto left = pixel(pixels, 0, 32);
	const auto right = pixel(pixels, 63, 32);
	EXPECT_EQ(left[1], 255);
	EXPECT_EQ(right[1], 255);
	// Pixel centres lie half a pixel inside the view: u is 0.5 / 64 on the left and 63.5 / 64 on
	// the right, or about 2 and 253 of 255. The limits leave room for rounding.
	EXPECT_LT(left[2], 8);
	EXPECT_GT(right[2], 247);
	expect_nothing_enabled();
}

TEST_F(MeshGlTest, BelowOpenGl2OnlyTheConventionalArraysAreBound)
{
	// Describes a driver with the context's own functions and extensions but a version below 2.0.
	// The description stays in force for the rest of the test, until the next SetUp reads the real
	// one.
	OpenglDriver driver;
	driver.get_proc_address = &test::GlContext::get_proc_address;
	driver.version = "1.5 Mesa";
	driver.extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
	driver.query_max_texture_units = [] { return 4; };
	driver.query_max_anisotropy = [] { return 1.0f; };
	init_opengl_extensions(driver);
	ASSERT_FALSE(has_opengl_version_2_0());

	auto mesh = load_square(true);
	mesh->bind_mesh();
	EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
	EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
	EXPECT_FALSE(attribute_enabled(0));
	EXPECT_FALSE(attribute_enabled(2));
	mesh->draw_sub_mesh(0);
	EXPECT_EQ(pixel(test::GlContext::get().read_pixels(), 60, 4), (std::array<int, 4>{0, 255, 0, 255}));
	mesh->unbind_mesh();
	expect_nothing_enabled();

	// Semantics that only generic attributes carry have nowhere to go without OpenGL 2.0.
	auto generic = make_generic_mesh(*world.meshes);
	// Must neither throw nor enable an attribute: the tangent and terrain elements are passed over
	// and the position is still bound.
	generic->bind_mesh();
	EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
	generic->unbind_mesh();
	expect_nothing_enabled();
}

TEST_F(MeshGlTest, BindingAMeshReplacesWhatTheMeshBeforeSetUp)
{
	for (const bool hardware : {false, true})
	{
		const auto triangle = make_coloured_triangle(*world.meshes, hardware);
		const auto square = load_square(hardware);
		// The triangle is deliberately not unbound first. Binding the square has to switch off
		// colour and location 3 itself, or its draw would read the triangle's colours.
		triangle->bind_mesh();
		square->bind_mesh();
		EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY)) << "the triangle's colours must not stay";
		EXPECT_FALSE(attribute_enabled(3));
		expect_default_format_enabled();
		// The square is the bound mesh now, so this call must leave its arrays alone.
		triangle->unbind_mesh();
		EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY)) << "a mesh that is not bound unbinds nothing";

		glClear(GL_COLOR_BUFFER_BIT);
		square->draw_sub_mesh(1);
		EXPECT_EQ(pixel(test::GlContext::get().read_pixels(), 4, 60), (std::array<int, 4>{0, 255, 0, 255}))
			<< hardware;
		square->unbind_mesh();
		expect_nothing_enabled();
	}
}

TEST_F(MeshGlTest, BindingStateFollowsUploadsAndDeletions)
{
	auto &state = GlBindingState::get();
	const auto square = std::static_pointer_cast<HardwareMesh>(load_square(true));
	square->bind_mesh();
	// Uploading has to bind the new buffer for a moment. Both bindings must be put back
	// afterwards, or the square, which is still bound, would draw with the wrong indices.
	const MemoryBuffer bytes(12);
	const auto indices = HardwareBuffer::upload(GL_ELEMENT_ARRAY_BUFFER, bytes);
	const auto vertices = HardwareBuffer::upload(GL_ARRAY_BUFFER, bytes);
	EXPECT_EQ(get_integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), GLint(square->get_index_buffer()->get_id()));
	EXPECT_EQ(get_integer(GL_ARRAY_BUFFER_BINDING), GLint(square->get_vertex_buffers()[0]->get_id()));
	GLint size = 0;
	// Calls OpenGL directly, which GlBindingState does not notice. Binding its recorded buffer
	// again brings the record and the driver back into agreement.
	glBindBuffer(GL_ARRAY_BUFFER, vertices->get_id());
	glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
	glBindBuffer(GL_ARRAY_BUFFER, state.get_array_buffer());
	EXPECT_EQ(size, 12);
	square->draw_sub_mesh(1);
	EXPECT_EQ(pixel(test::GlContext::get().read_pixels(), 4, 60), (std::array<int, 4>{0, 255, 0, 255}));
	square->unbind_mesh();

	// A deleted buffer is bound nowhere, also once OpenGL hands its name out again.
	auto doomed = std::make_unique<HardwareBuffer>();
	// OpenGL resets the binding to 0 when a bound buffer is deleted, and the record has to follow.
	// If it kept the old name and the next buffer received the same one, a bind skipped as already
	// done would leave nothing bound.
	state.bind_array_buffer(doomed->get_id());
	doomed.reset();
	EXPECT_EQ(state.get_array_buffer(), 0u);
	EXPECT_EQ(get_integer(GL_ARRAY_BUFFER_BINDING), 0);
	const HardwareBuffer next;
	state.bind_array_buffer(next.get_id());
	EXPECT_EQ(get_integer(GL_ARRAY_BUFFER_BINDING), GLint(next.get_id()));
	state.bind_array_buffer(0);
}

TEST_F(MeshGlTest, HardwareBufferNeedsTheExtension)
{
	OpenglDriver driver;
	driver.get_proc_address = &test::GlContext::get_proc_address;
	// Buffer objects became part of OpenGL in 1.5, so with version 1.4 and this extension list
	// neither route offers them.
	driver.version = "1.4";
	driver.extensions = "GL_EXT_abgr";
	driver.query_max_texture_units = [] { return 4; };
	driver.query_max_anisotropy = [] { return 1.0f; };
	init_opengl_extensions(driver);
	try
	{
		HardwareBuffer buffer;
		FAIL();
	}
	catch (const ExtendedException &e)
	{
		EXPECT_EQ(e.get_type(), static_cast<int>(ExtendedExceptionType::internal_error));
		EXPECT_EQ(e.get_description(),
			L"Can`t use hardware buffer, because 'GL_ARB_vertex_buffer_object' extension is missing.");
	}
	// A mesh that cannot upload stays unloaded.
	auto mesh = load_square(true);
	// Creating the mesh and naming its file succeeded; the failure comes with the upload, and the
	// mesh must not count as loaded after it.
	EXPECT_THROW(mesh->load(), ExtendedException);
	EXPECT_FALSE(mesh->is_loaded());
}
