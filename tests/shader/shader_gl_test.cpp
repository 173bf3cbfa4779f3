/*
 * Builds real shader programs on an OpenGL context and checks compiling, linking, attribute
 * locations, sampler units, parameters and error reports. The fixture turns source strings into
 * shader resources; nothing is compiled until use() is called, which also makes the program
 * current. Values are then sent and read back from the driver with glGetUniform, or the shader
 * draws and the pixels are compared. Setting a uniform acts on the current program, so use() has
 * to come before it. Tests that leave a program bound unbind it at their end, and one test relies
 * on finding none bound.
 */
#include "loamwick/core/encoding.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/xml_file.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/image/material_surface.hpp"
#include "loamwick/image/texture.hpp"
#include "loamwick/image/texture_manager.hpp"
#include "loamwick/mesh/memory_buffer.hpp"
#include "loamwick/mesh/memory_mesh.hpp"
#include "loamwick/mesh/vertex_element_util.hpp"
#include "loamwick/mesh/vertex_tool.hpp"
#include "loamwick/shader/scene_shader_data.hpp"
#include "loamwick/shader/shader.hpp"
#include "loamwick/shader/shader_light_data.hpp"
#include "loamwick/shader/shader_manager.hpp"
#include "shader_test_support.hpp"
#include "support/gl_context.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

using namespace loamwick;
using test::thrown_by;

namespace
{
	// Relies only on built-in inputs and matrices, so a program made from it has no uniforms or
	// attributes of its own to report.
	const char *const plain_vertex =
		"void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
	const char *const plain_fragment = "void main() { gl_FragColor = vec4(1.0); }\n";

	// Gives each test its own set of shader resources, since GoogleTest constructs a new fixture
	// object per test. The helpers query the driver rather than the Shader object, so the two can
	// be compared.
	class ShaderGlTest : public test::GlTest
	{
	protected:
		// An empty source leaves that stage out of the program. The parameters are the inner XML
		// of the shader's parameter list, and the result is not built yet.
		std::shared_ptr<Shader> shader(const std::string &name, const std::string &vertex,
			const std::string &fragment, const std::string &parameters = "")
		{
			return test::add_shader(resources,
				test::shader_xml(resources, name, vertex, fragment, parameters));
		}

		// Needs a program that has been built by use(). It counts shader objects, not stages, so
		// two fragment files count as 2.
		GLint attached_shaders(const Shader &s) const
		{
			GLint count = 0;
			gl::glGetProgramiv(s.get_program(), GL_ATTACHED_SHADERS, &count);
			return count;
		}

		// The -99 filling stays in place when the query fails, for example on a name without a
		// location, so a failure is not mistaken for a zero uniform. The driver writes all
		// components of the uniform, so count must be at least that number. Matrices arrive column
		// by column.
		std::vector<float> floats(const Shader &s, const char *name, std::size_t count) const
		{
			std::vector<float> values(count, -99.0f);
			gl::glGetUniformfv(s.get_program(), gl::glGetUniformLocation(s.get_program(), name),
				values.data());
			return values;
		}

		// Works like floats, and boolean uniforms are read through it too, as 0 or 1.
		std::vector<GLint> ints(const Shader &s, const char *name, std::size_t count) const
		{
			std::vector<GLint> values(count, -99);
			gl::glGetUniformiv(s.get_program(), gl::glGetUniformLocation(s.get_program(), name),
				values.data());
			return values;
		}

		test::ShaderResources resources;
	};

	// Reads the log file anew on each call, so the result covers only what was logged before that
	// call. Call it after the step that should warn.
	std::string warnings() { return test::read_file("warnings.log"); }
}

TEST_F(ShaderGlTest, OneStageProgramsLinkAndLog)
{
	const auto fragment_only = shader("fragment_only", "", plain_fragment);
	const auto vertex_only = shader("vertex_only", plain_vertex, "");
	// Adding a shader must not build it; the program stays 0 until the first use().
	EXPECT_EQ(fragment_only->get_program(), 0u);
	fragment_only->use();
	vertex_only->use();
	EXPECT_EQ(attached_shaders(*fragment_only), 1);
	EXPECT_EQ(attached_shaders(*vertex_only), 1);
	// Built-in state such as the matrices has no location of its own and is no uniform here.
	EXPECT_TRUE(vertex_only->get_uniforms().empty());
	// Both shaders were used in turn, so the later one must be current.
	GLint current = 0;
	glGetIntegerv(GL_CURRENT_PROGRAM, &current);
	EXPECT_EQ(static_cast<GLuint>(current), vertex_only->get_program());
	EXPECT_NO_THROW(vertex_only->check());
	gl::glUseProgram(0);
	const auto infos = test::read_file("infos.log");
	EXPECT_NE(infos.find("Shader compile successful: "), std::string::npos);
	EXPECT_NE(infos.find("Program link successful: "), std::string::npos);
}

TEST_F(ShaderGlTest, SeveralFilesOfAStageLinkTogether)
{
	// The files are compiled as separate shader objects and meet only at linking. That is why
	// main.frag must declare colour() itself, although lib.frag defines it.
	resources.add_file(L"lib.frag", "vec4 colour() { return vec4(0.25, 0.5, 0.75, 1.0); }\n");
	resources.add_file(L"main.frag", "vec4 colour();\nvoid main() { gl_FragColor = colour(); }\n");
	const auto s = test::add_shader(resources,
		"<shader><name>split</name><files><fragment_shader>lib.frag</fragment_shader>"
		"<fragment_shader>main.frag</fragment_shader></files><parameters/></shader>");
	s->use();
	EXPECT_EQ(attached_shaders(*s), 2);
	test::draw_full_quad();
	const auto pixels = test::GlContext::get().read_pixels();
	// Index 1 is the green byte of the first pixel. Its 0.5 scales to 127.5, which may round
	// either way, hence the tolerance of 1.
	EXPECT_NEAR(pixels[1], 128, 1);
	gl::glUseProgram(0);
}

TEST_F(ShaderGlTest, InputsSitAtTheirSemanticLocations)
{
	const auto s = shader("inputs",
		"attribute vec4 position;\nattribute vec3 normal;\nattribute vec2 texture_coordinate_1;\n"
		"varying vec4 c;\n"
		"void main() { c = vec4(normal, texture_coordinate_1.x); gl_Position = position; }\n",
		"varying vec4 c;\nvoid main() { gl_FragColor = c; }\n");
	s->use();
	gl::glUseProgram(0);
	// A driver may number attributes as it likes unless locations are bound before linking. Fixed
	// numbers per semantic let a mesh set up its vertex arrays without asking the program.
	EXPECT_EQ(gl::glGetAttribLocation(s->get_program(), "normal"), 2);
	EXPECT_EQ(gl::glGetAttribLocation(s->get_program(), "texture_coordinate_1"), 9);
	EXPECT_TRUE(s->has_attribute(VertexElementSemanticType::normal));
	EXPECT_TRUE(s->has_attribute(VertexElementSemanticType::position));
	EXPECT_FALSE(s->has_attribute(VertexElementSemanticType::tangent));
}

TEST_F(ShaderGlTest, SemanticInputsReadTheMeshData)
{
	const auto s = shader("normals",
		"attribute vec4 position;\nattribute vec3 normal;\nvarying vec3 n;\n"
		"void main() { n = normal; gl_Position = position; }\n",
		"varying vec3 n;\nvoid main() { gl_FragColor = vec4(n, 1.0); }\n");
	using S = VertexElementSemanticType;
	VertexElements elements{{S::position, VertexElementType::float3, 0},
		{S::normal, VertexElementType::float3, 0}};
	VertexElementUtil::prepare(elements);
	VertexTool tool(elements, 3);
	// One triangle reaching to 3 on both axes covers the whole square from -1 to 1, so each pixel
	// is drawn without an inner edge.
	const Vec4 corners[3] = {{-1, -1, 0, 1}, {3, -1, 0, 1}, {-1, 3, 0, 1}};
	for (std::uint32_t i = 0; i < 3; ++i)
	{
		tool.set_value(S::position, i, corners[i]);
		// The same normal at all three corners keeps the interpolated value constant, so any
		// covered pixel could be read. Its three components differ in order to show swapped
		// channels.
		tool.set_value(S::normal, i, {0.25f, 0.5f, 1, 0});
	}
	// Six bytes hold three 16-bit indices.
	auto indices = std::make_shared<MemoryBuffer>(6);
	const std::uint16_t triangle[3] = {0, 1, 2};
	std::memcpy(indices->get_data(), triangle, sizeof(triangle));
	SubMesh all;
	all.count = 3;
	MemoryMesh mesh(L"triangle", &resources.context);
	mesh.set_data(tool, indices, {all});

	s->use();
	mesh.bind_mesh();
	mesh.draw_sub_mesh(0);
	mesh.unbind_mesh();
	gl::glUseProgram(0);
	const auto pixels = test::GlContext::get().read_pixels();
	// Row 32, column 32 of an image 64 pixels wide with four bytes per pixel: (2048 + 32) * 4 =
	// 8320.
	const auto centre = (32 * 64 + 32) * 4;
	// 0.25 * 255 = 63.75 and 0.5 * 255 = 127.5 need rounding, so they get a tolerance; 1 maps to
	// 255 exactly.
	EXPECT_NEAR(pixels[centre], 64, 1);
	EXPECT_NEAR(pixels[centre + 1], 128, 1);
	EXPECT_EQ(pixels[centre + 2], 255);
}

TEST_F(ShaderGlTest, SamplersTakeUnitsInTheDriversOrder)
{
	const auto s = shader("samplers", "",
		"uniform sampler2D maps[2];\nuniform samplerCube sky;\nuniform vec4 tint;\n"
		"void main() { gl_FragColor = texture2D(maps[0], vec2(0.0)) + texture2D(maps[1], "
		"vec2(0.0)) + textureCube(sky, vec3(1.0)) + tint; }\n");
	s->use();
	// The units follow the order the driver lists the uniforms in.
	std::vector<std::wstring> order;
	GLint count = 0;
	gl::glGetProgramiv(s->get_program(), GL_ACTIVE_UNIFORMS, &count);
	for (GLint i = 0; i < count; ++i)
	{
		// The driver cuts a name to the buffer and ends it with a zero, so 64 must exceed the
		// longest uniform name above.
		std::array<char, 64> name{};
		GLint size = 0;
		GLenum type = 0;
		gl::glGetActiveUniform(s->get_program(), i, name.size(), nullptr, &size, &type,
			name.data());
		order.push_back(ascii_to_wstring(name.data()));
	}
	// An array is reported once, with its size, so maps, sky and tint make three entries and not
	// four.
	ASSERT_EQ(order.size(), 3u);
	// Mesa lists them as declared: the array first, so it takes units 0 and 1.
	EXPECT_EQ(order[0], L"maps[0]");
	// Replays the numbering the shader should have done. With the uniforms listed as declared,
	// maps takes units 0 and 1, sky takes 2, and the counter ends at 3. The vec4 takes none.
	std::uint32_t unit = 0;
	for (const auto &reported : order)
	{
		// The shader stores array uniforms under the name without an index. When there is no
		// bracket, find gives npos and substr keeps the whole name.
		const auto base = reported.substr(0, reported.find(L'['));
		const auto &info = s->get_uniform(base);
		EXPECT_EQ(info.name, base);
		if (base == L"maps")
		{
			EXPECT_EQ(reported, L"maps[0]");
			EXPECT_EQ(info.size, 2);
			EXPECT_EQ(info.texture_unit, unit);
			EXPECT_EQ(ints(*s, "maps[0]", 1)[0], static_cast<GLint>(unit));
			EXPECT_EQ(ints(*s, "maps[1]", 1)[0], static_cast<GLint>(unit + 1));
			unit += 2;
		}
		else if (base == L"sky")
		{
			EXPECT_EQ(info.type, ParameterType::sampler_cube);
			EXPECT_EQ(info.texture_unit, unit);
			EXPECT_EQ(ints(*s, "sky", 1)[0], static_cast<GLint>(unit));
			unit += 1;
		}
		else
		{
			EXPECT_EQ(info.type, ParameterType::vec4);
			EXPECT_EQ(info.texture_unit, 0u);
		}
	}
	EXPECT_EQ(unit, 3u);
	// The lookup does not strip an index from the name it is given, so the driver's own spelling
	// is refused.
	const auto e = thrown_by([&] { s->get_uniform(L"maps[0]"); });
	EXPECT_EQ(e.get_type_name(), L"invalid_parameter");
	EXPECT_EQ(e.get_description(), L"Can`t find uniform 'maps[0]'.");
	gl::glUseProgram(0);
}

TEST_F(ShaderGlTest, BuildFailuresCarryTheInfoLogAndLeaveNothingLoaded)
{
	const auto broken = shader("broken", "", "void main() { gl_FragColor = undeclared; }\n");
	auto e = thrown_by([&] { broken->use(); });
	EXPECT_EQ(e.get_type_name(), L"opengl_error");
	// rfind with position 0 can only match at the start, so this tests for a prefix. What follows
	// the prefix is the driver's log, whose wording varies; only the offending name is looked for
	// in it.
	EXPECT_EQ(e.get_description().rfind(L"Shader compile error: ", 0), 0u);
	EXPECT_NE(e.get_description().find(L"undeclared"), std::wstring::npos) << e.get_text();
	EXPECT_FALSE(broken->is_loaded());
	EXPECT_EQ(broken->get_program(), 0u);

	// The function is declared but defined nowhere. The source therefore compiles, and the failure
	// appears only at linking, which has its own message.
	const auto unlinked = shader("unlinked", "", "vec4 missing();\nvoid main() { gl_FragColor = missing(); }\n");
	e = thrown_by([&] { unlinked->use(); });
	EXPECT_EQ(e.get_type_name(), L"opengl_error");
	EXPECT_EQ(e.get_description().rfind(L"Program link error: ", 0), 0u);
	EXPECT_NE(e.get_description().find(L"missing"), std::wstring::npos) << e.get_text();
	EXPECT_FALSE(unlinked->is_loaded());
	EXPECT_EQ(unlinked->get_program(), 0u);
	// Starts at -1 so that a query that writes nothing is not taken for 0. Neither failed use()
	// may leave a program current.
	GLint current = -1;
	glGetIntegerv(GL_CURRENT_PROGRAM, &current);
	EXPECT_EQ(current, 0);

	const auto absent = shader("absent", "", "");
	test::add_shader(resources, "<shader><name>gone</name><files><fragment_shader>nowhere.frag"
								"</fragment_shader></files><parameters/></shader>");
	// A missing source file goes unnoticed while the XML is read, because files are opened only
	// when the shader is built. The error therefore belongs to use() and not to add_shader.
	e = thrown_by([&] { resources.context.get_shader_manager()->get_shader(L"gone")->use(); });
	EXPECT_EQ(e.get_type_name(), L"file_not_found");
}

TEST_F(ShaderGlTest, XmlReadsFilesInAnyOrderAndRefusesOtherStages)
{
	// The named files do not exist and need not, since this shader is never used. Stages may be
	// mixed in the XML, but the order within each stage is kept.
	const auto s = test::add_shader(resources,
		"<shader><name>s</name><files><fragment_shader>a.frag</fragment_shader>"
		"<vertex_shader>a.vert</vertex_shader><fragment_shader>b.frag</fragment_shader></files>"
		"<parameters><auto_parameter><name>t</name><auto_type>time</auto_type></auto_parameter>"
		"</parameters></shader>");
	EXPECT_EQ(s->get_name(), L"s");
	EXPECT_EQ(s->get_vertex_shaders(), (std::vector<std::wstring>{L"a.vert"}));
	EXPECT_EQ(s->get_fragment_shaders(), (std::vector<std::wstring>{L"a.frag", L"b.frag"}));
	EXPECT_EQ(s->get_parameters().size(), 1u);

	{
		// The inner scope destroys the writer before the file is read back.
		XmlWriter writer(L"shader.xml");
		s->save_xml(writer);
	}
	const auto text = test::read_file("shader.xml");
	// Saving groups the files by stage, vertex shaders first, although the XML above began with a
	// fragment shader.
	EXPECT_LT(text.find("a.vert"), text.find("a.frag")) << text;
	FileSource source(L"shader.xml");
	XmlFile reader(source);
	// A null second argument is enough here because the shader is only read and compared, never
	// built.
	Shader again(reader, nullptr);
	EXPECT_EQ(again.get_fragment_shaders(), s->get_fragment_shaders());
	EXPECT_EQ(again.get_parameters().size(), 1u);

	const auto e = thrown_by([&] {
		test::add_shader(resources, "<shader><name>g</name><files><geometry_shader>g.geom"
									"</geometry_shader></files><parameters/></shader>");
	});
	EXPECT_EQ(e.get_type_name(), L"io_error");
	EXPECT_EQ(e.get_description(), L"Unkown shader file type geometry_shader.");
	const auto wrong = thrown_by([&] {
		auto reader = test::reader_of("<mesh/>");
		// Steps onto the mesh element, so that load_resource has an element name to look up and
		// refuse.
		reader.read();
		resources.context.get_shader_manager()->load_resource(reader);
	});
	EXPECT_EQ(wrong.get_type_name(), L"internal_error");
	EXPECT_EQ(wrong.get_description(), L"Unkown resource 'mesh'.");
}

TEST_F(ShaderGlTest, SetParameterSendsEveryType)
{
	// Each uniform takes part in the output because a driver may drop unused ones, and get_uniform
	// would then not find them. The version line is needed for the non-square matrix types, which
	// GLSL has from 1.20 on.
	const auto s = shader("types", "",
		"#version 120\n"
		"uniform float f1; uniform vec2 f2; uniform vec3 f3; uniform vec4 f4;\n"
		"uniform int i1; uniform ivec2 i2; uniform ivec3 i3; uniform ivec4 i4;\n"
		"uniform bool b1; uniform bvec2 b2; uniform bvec3 b3; uniform bvec4 b4;\n"
		"uniform mat2 m2; uniform mat3 m3; uniform mat4 m4; uniform mat2x3 m23;\n"
		"uniform mat2x4 m24; uniform mat3x2 m32; uniform mat3x4 m34; uniform mat4x2 m42;\n"
		"uniform mat4x3 m43;\n"
		"void main() {\n"
		"  float s = f1 + f2.x + f3.x + f4.x + float(i1 + i2.x + i3.x + i4.x);\n"
		"  s += float(b1) + float(b2.x) + float(b3.x) + float(b4.x);\n"
		"  s += m2[0][0] + m3[0][0] + m4[0][0] + m23[0][0] + m24[0][0] + m32[0][0];\n"
		"  s += m34[0][0] + m42[0][0] + m43[0][0];\n"
		"  gl_FragColor = vec4(s);\n"
		"}\n");
	s->use();
	struct Case
	{
		const char *name;
		ParameterType type;
	};
	using T = ParameterType;
	// These are the 21 types of the table that are not samplers: 13 floating, 4 integer and 4
	// boolean.
	const Case cases[] = {{"f1", T::float1}, {"f2", T::vec2}, {"f3", T::vec3}, {"f4", T::vec4},
		{"m2", T::mat2}, {"m3", T::mat3}, {"m4", T::mat4}, {"m23", T::mat2x3},
		{"m24", T::mat2x4}, {"m32", T::mat3x2}, {"m34", T::mat3x4}, {"m42", T::mat4x2},
		{"m43", T::mat4x3}, {"i1", T::int1}, {"i2", T::ivec2}, {"i3", T::ivec3},
		{"i4", T::ivec4}, {"b1", T::bool1}, {"b2", T::bvec2}, {"b3", T::bvec3},
		{"b4", T::bvec4}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		const auto &entry = ParameterTypeUtil::get_data(c.type);
		const auto size = static_cast<std::size_t>(entry.components);
		const auto &uniform = s->get_uniform(ascii_to_wstring(c.name));
		EXPECT_EQ(uniform.type, c.type);
		if (entry.kind == ParameterKindType::floating)
		{
			// Each component gets its own value, 0.5, 1.5 and so on, all exact in a float. A
			// transposed, shortened or shifted upload would therefore show in the plain comparison
			// below.
			std::vector<float> values(size);
			for (std::size_t i = 0; i < size; ++i)
			{
				values[i] = 0.5f + static_cast<float>(i);
			}
			Shader::set_parameter(c.type, uniform.location, 1, values.data());
			EXPECT_EQ(floats(*s, c.name, size), values);
			continue;
		}
		std::vector<GLint> values(size);
		for (std::size_t i = 0; i < size; ++i)
		{
			// Booleans alternate 0 and 1, since the driver gives back no other values for them.
			// Integers start at -3, so an ivec4 gets -3, -2, -1, 0 and its sign is tested too.
			values[i] = entry.kind == ParameterKindType::boolean ? static_cast<GLint>(i % 2)
																 : static_cast<GLint>(i) - 3;
		}
		Shader::set_parameter(c.type, uniform.location, 1, values.data());
		EXPECT_EQ(ints(*s, c.name, size), values);
	}
	// A type outside the table must be refused before the driver is called, so location 0 is only
	// a filler. The message shows the number in decimal.
	const GLint unit = 0;
	const auto e = thrown_by([&] {
		Shader::set_parameter(static_cast<ParameterType>(GL_SAMPLER_2D_RECT), 0, 1, &unit);
	});
	EXPECT_EQ(e.get_type_name(), L"internal_error");
	EXPECT_EQ(e.get_description(), L"Can`t find value 35683 in the switch");
	gl::glUseProgram(0);
}

TEST_F(ShaderGlTest, CheckReportsTheValidationLog)
{
	const auto s = shader("validate", "",
		"uniform sampler2D flat_map;\nuniform samplerCube sky;\n"
		"void main() { gl_FragColor = texture2D(flat_map, vec2(0.0)) + textureCube(sky, "
		"vec3(1.0)); }\n");
	s->use();
	// Loading gave each sampler a unit of its own, so the program validates as it stands.
	EXPECT_NO_THROW(s->check());
	// Two sampler types on one unit cannot draw.
	const GLint unit = 0;
	// Moves sky to unit 0, which flat_map received if the driver lists the uniforms as declared.
	// Sending the value is accepted; only check() asks the driver whether the program can run in
	// the current state.
	Shader::set_parameter(ParameterType::sampler_cube, s->get_uniform(L"sky").location, 1, &unit);
	const auto e = thrown_by([&] { s->check(); });
	EXPECT_EQ(e.get_type_name(), L"opengl_error");
	EXPECT_EQ(e.get_description().rfind(L"Program validate error: ", 0), 0u) << e.get_text();
	gl::glUseProgram(0);
}

TEST_F(ShaderGlTest, OwnParametersAreSentOnLoadAndRebuiltOnReload)
{
	// The texture must be known before use(), because loading the shader looks up the one that
	// 'detail' names.
	resources.add_texture(L"red", 255, 0, 0, 255);
	const auto s = shader("own", "",
		"uniform vec3 offsets[2];\nuniform bvec2 flags;\nuniform sampler2D base;\n"
		"uniform sampler2D detail;\nuniform float time;\n"
		"void main() { gl_FragColor = vec4(offsets[1], float(flags.y)) + texture2D(base, "
		"vec2(0.0)) + texture2D(detail, vec2(0.0)) + vec4(time); }\n",
		"<constant_parameter><name>offsets</name><type>vec3</type><values>1 2 3 4 5 6</values>"
		"</constant_parameter>"
		"<constant_parameter><name>flags</name><type>bvec2</type><values>false yes</values>"
		"</constant_parameter>"
		"<auto_parameter><name>detail</name><auto_type>texture_2d</auto_type>"
		"<texture>red</texture></auto_parameter>"
		"<auto_parameter><name>time</name><auto_type>time</auto_type></auto_parameter>"
		"<auto_parameter><name>nothing</name><auto_type>time</auto_type></auto_parameter>");
	s->use();
	EXPECT_EQ(floats(*s, "offsets[0]", 3), (std::vector<float>{1, 2, 3}));
	EXPECT_EQ(floats(*s, "offsets[1]", 3), (std::vector<float>{4, 5, 6}));
	EXPECT_EQ(ints(*s, "flags", 2), (std::vector<GLint>{0, 1}));
	// Both samplers receive a unit, but only 'detail' has a parameter naming a texture, so there
	// is one entry and 'base' has none.
	ASSERT_EQ(s->get_texture_datas().size(), 1u);
	EXPECT_EQ(s->get_texture_datas()[0].unit, s->get_uniform(L"detail").texture_unit);
	// 'nothing' has no matching uniform. It is logged and left out, which leaves time as the only
	// automatic value.
	ASSERT_EQ(s->get_auto_datas().size(), 1u);
	EXPECT_EQ(s->get_auto_datas()[0].auto_type, AutoParameterType::time);
	// Using the shader binds its texture to the unit its sampler received.
	const auto red = resources.context.get_texture_manager()->get_texture(L"red");
	GLint bound = 0;
	// The driver reports the 2D binding of the active unit only, so the unit has to be selected
	// before asking. Unit 0 is made active again at the end of the test.
	gl::glActiveTexture(GL_TEXTURE0 + s->get_uniform(L"detail").texture_unit);
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
	EXPECT_EQ(static_cast<GLuint>(bound), red->get_texture_object());
	EXPECT_NE(warnings().find("Shader 'own' has no uniform named 'nothing'.\n"),
		std::string::npos);

	s->unload();
	EXPECT_EQ(s->get_program(), 0u);
	EXPECT_TRUE(s->get_uniforms().empty());
	EXPECT_TRUE(s->get_texture_datas().empty());
	s->use();
	// Still one entry and not two: loading again must rebuild the lists rather than append to
	// them. The new program starts with zeroed uniforms, so the constants have to be sent again as
	// well.
	EXPECT_EQ(s->get_texture_datas().size(), 1u);
	EXPECT_EQ(floats(*s, "offsets[1]", 3), (std::vector<float>{4, 5, 6}));
	gl::glActiveTexture(GL_TEXTURE0);
	gl::glUseProgram(0);
}

TEST_F(ShaderGlTest, TooSmallUniformsWarnAndTakeWhatFits)
{
	// Each parameter offers more elements than its uniform holds: 4 for 2, 3 for 1 and 2 for 1.
	// The count has to be cut down, because OpenGL rejects a count above 1 for a uniform that is
	// no array and would then set nothing.
	const auto s = shader("small", "",
		"uniform vec4 colours[2];\nuniform vec4 one;\nuniform vec2 pair;\n"
		"void main() { gl_FragColor = colours[0] + colours[1] + one + pair.xyxy; }\n",
		"<auto_parameter><name>colours</name><auto_type>light_diffuse_color_array</auto_type>"
		"<array_size>4</array_size></auto_parameter>"
		"<auto_parameter><name>one</name><auto_type>light_ambient_color_array</auto_type>"
		"<array_size>3</array_size></auto_parameter>"
		"<constant_parameter><name>pair</name><type>vec2</type><values>1 2 3 4</values>"
		"</constant_parameter>");
	s->use();
	const auto log = warnings();
	EXPECT_NE(log.find("Uniform 'colours' is too small for auto parameter 'colours'.\n"),
		std::string::npos);
	EXPECT_NE(log.find("Uniform 'one' is too small for auto parameter 'one'.\n"),
		std::string::npos);
	EXPECT_NE(log.find("Uniform 'pair' is too small for parameter 'pair'.\n"), std::string::npos);
	EXPECT_EQ(floats(*s, "pair", 2), (std::vector<float>{1, 2}));

	ShaderLightData lights{};
	// The red of the diffuse colour carries the light's index and the green of the ambient colour
	// the index plus one. Light 0 thus has a visible ambient value that cannot be confused with an
	// unset uniform.
	for (std::size_t i = 0; i < ShaderLightData::max_lights; ++i)
	{
		lights.diffuse[i] = {static_cast<float>(i), 0, 0, 1};
		lights.ambient[i] = {0, static_cast<float>(i) + 1, 0, 1};
	}
	// A transform is three rows of four floats, with the translation in the last column of each
	// row.
	const std::array<float, 12> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
	s->set_auto_parameters({}, MaterialSurface(), SceneShaderData(), identity, lights);
	EXPECT_EQ(floats(*s, "colours[1]", 4), (std::vector<float>{1, 0, 0, 1}));
	// Of the three ambient colours asked for, only light 0's fits, which is {0, 1, 0, 1}.
	EXPECT_EQ(floats(*s, "one", 4), (std::vector<float>{0, 1, 0, 1}));
	gl::glUseProgram(0);
}

TEST_F(ShaderGlTest, AutomaticValuesFromSceneLightsSurfaceAndTransform)
{
	// Each uniform is used in main, and arrays at their highest index, since a driver may shorten
	// an array whose last elements are unused. 'derived' asks for 20 elements where the uniform
	// has 8, which gives the warning checked below.
	const auto s = shader("auto", "",
		"#version 120\n"
		"uniform vec4 diffuse[4]; uniform vec4 light2; uniform vec4 object2;\n"
		"uniform vec4 derived[8]; uniform vec4 derived_one;\n"
		"uniform vec4 scene_colour; uniform vec4 derived_ambient; uniform float shininess;\n"
		"uniform vec4 specular; uniform vec4 packed_t; uniform float cosine; uniform vec3 camera;\n"
		"uniform vec4 fog; uniform vec4 zp; uniform mat4x3 world; uniform vec4 rows[3];\n"
		"uniform mat4 shadow; uniform mat4 mirror; uniform int count; uniform vec4 bones[6];\n"
		"void main() {\n"
		"  vec4 s = diffuse[3] + light2 + object2 + derived[7] + derived_one + scene_colour;\n"
		"  s += derived_ambient + vec4(shininess) + specular + packed_t + vec4(cosine);\n"
		"  s += vec4(camera, 1.0) + fog + zp + vec4(world[0], 1.0) + rows[2] + shadow[0];\n"
		"  s += mirror[0] + vec4(float(count)) + bones[5];\n"
		"  gl_FragColor = s;\n"
		"}\n",
		"<auto_parameter><name>diffuse</name><auto_type>light_diffuse_color_array</auto_type>"
		"<array_size>4</array_size></auto_parameter>"
		"<auto_parameter><name>light2</name><auto_type>light_position</auto_type>"
		"<array_index>2</array_index></auto_parameter>"
		"<auto_parameter><name>object2</name><auto_type>light_object_position</auto_type>"
		"<array_index>2</array_index></auto_parameter>"
		"<auto_parameter><name>derived</name><auto_type>derived_light_specular_color_array"
		"</auto_type><array_size>20</array_size></auto_parameter>"
		"<auto_parameter><name>derived_one</name><auto_type>derived_light_diffuse_color</auto_type>"
		"<array_index>1</array_index></auto_parameter>"
		"<auto_parameter><name>scene_colour</name><auto_type>derived_scene_color</auto_type>"
		"</auto_parameter>"
		"<auto_parameter><name>derived_ambient</name><auto_type>derived_scene_ambient_color"
		"</auto_type></auto_parameter>"
		"<auto_parameter><name>shininess</name><auto_type>surface_shininess</auto_type>"
		"</auto_parameter>"
		"<auto_parameter><name>specular</name><auto_type>surface_specular_color_and_shininess"
		"</auto_type></auto_parameter>"
		"<auto_parameter><name>packed_t</name><auto_type>packed_time</auto_type></auto_parameter>"
		"<auto_parameter><name>cosine</name><auto_type>cos_time</auto_type></auto_parameter>"
		"<auto_parameter><name>camera</name><auto_type>camera_position</auto_type>"
		"</auto_parameter>"
		"<auto_parameter><name>fog</name><auto_type>fog_params</auto_type></auto_parameter>"
		"<auto_parameter><name>zp</name><auto_type>z_params</auto_type></auto_parameter>"
		"<auto_parameter><name>world</name><auto_type>world_matrix_4x3</auto_type>"
		"</auto_parameter>"
		"<auto_parameter><name>rows</name><auto_type>world_matrix_triple_vec4</auto_type>"
		"</auto_parameter>"
		"<auto_parameter><name>shadow</name><auto_type>shadow_matrix</auto_type></auto_parameter>"
		"<auto_parameter><name>mirror</name><auto_type>reflection_matrix</auto_type>"
		"</auto_parameter>"
		"<auto_parameter><name>count</name><auto_type>light_count</auto_type></auto_parameter>"
		"<auto_parameter><name>bones</name><auto_type>bone_dual_quaternions</auto_type>"
		"<array_size>3</array_size></auto_parameter>");
	s->use();

	// The values depend on the light's index and differ between the light arrays, so reading the
	// wrong light or the wrong array changes the result.
	ShaderLightData lights{};
	for (std::size_t i = 0; i < ShaderLightData::max_lights; ++i)
	{
		const auto f = static_cast<float>(i);
		lights.diffuse[i] = {f, 0.5f, 0, 1};
		lights.position[i] = {f, f, 1, 0};
		lights.object_position[i] = {-f, 0, 1, 1};
		lights.derived_specular[i] = {0, 0, f, 1};
		lights.derived_diffuse[i] = {f, f, f, 0};
	}
	MaterialSurface surface;
	// The derived ambient colour is surface times scene ambient: 0.5 * 0.2 = 0.1, 0.25 * 0.4 = 0.1
	// and 1 * 0.8 = 0.8. The derived scene colour adds the emission, giving 0.2, 0.3 and 1.1, and
	// it is not cut off at 1.
	surface.set_ambient({0.5f, 0.25f, 1, 1});
	surface.set_emission({0.1f, 0.2f, 0.3f, 0});
	surface.set_specular({0.5f, 0.25f, 1, 1});
	surface.set_shininess(16);
	SceneShaderData scene;
	scene.ambient_color = {0.2f, 0.4f, 0.8f, 1};
	// The four numbers are not real functions of the time. Being distinct, they show that packed_t
	// holds time, cosine, sine and tangent in this order and that nothing is recalculated while
	// sending.
	scene.time = 1;
	scene.cos_time = 2;
	scene.sin_time = 3;
	scene.tan_time = 4;
	scene.camera_position = {7, 8, 9};
	scene.fog_params = {1, 0, 0.5f, 2};
	scene.z_params = {1, 2500, -1 / 2499.0f, 1 / 2499.0f};
	// The index as value makes the storage order visible. Elements 0 to 3 are the first row, and
	// the uniform must receive 0, 4, 8, 12 as its first column. The mirrored matrix gets negative
	// values to keep the two apart.
	for (int i = 0; i < 16; ++i)
	{
		scene.shadow_matrix.m[static_cast<std::size_t>(i)] = static_cast<float>(i);
		scene.reflection_matrix.m[static_cast<std::size_t>(i)] = static_cast<float>(-i);
	}
	const std::array<float, 12> transform{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
	s->set_auto_parameters({}, surface, scene, transform, lights);
	test::draw_full_quad();
	EXPECT_NE(warnings().find("Uniform 'derived' is too small for auto parameter 'derived'.\n"),
		std::string::npos);

	struct Case
	{
		const char *uniform;
		std::vector<float> expected;
	};
	// The expected lists follow the driver's order, so matrices appear by column. In 'specular'
	// the shininess 16 takes the place of the colour's alpha of 1. 'rows' holds the same transform
	// as 'world', but as plain vectors, and therefore keeps its rows. 'count' stays 0 even though
	// the light arrays are filled.
	const Case cases[] = {
		{"diffuse[0]", {0, 0.5f, 0, 1}},
		{"diffuse[3]", {3, 0.5f, 0, 1}},
		{"light2", {2, 2, 1, 0}},
		{"object2", {-2, 0, 1, 1}},
		{"derived[7]", {0, 0, 7, 1}},
		{"derived_one", {1, 1, 1, 0}},
		{"derived_ambient", {0.1f, 0.1f, 0.8f, 1}},
		{"scene_colour", {0.1f + 0.1f, 0.1f + 0.2f, 0.8f + 0.3f, 1}},
		{"shininess", {16}},
		{"specular", {0.5f, 0.25f, 1, 16}},
		{"packed_t", {1, 2, 3, 4}},
		{"cosine", {2}},
		{"camera", {7, 8, 9}},
		{"fog", {1, 0, 0.5f, 2}},
		{"zp", {1, 2500, -1 / 2499.0f, 1 / 2499.0f}},
		// Column by column: column c holds element c of each of the three rows.
		{"world", {1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12}},
		{"rows[0]", {1, 2, 3, 4}},
		{"rows[2]", {9, 10, 11, 12}},
		{"shadow", {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}},
		{"mirror", {0, -4, -8, -12, -1, -5, -9, -13, -2, -6, -10, -14, -3, -7, -11, -15}},
		{"count", {0}},
		{"bones[5]", {0, 0, 0, 0}},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.uniform);
		// The list's length doubles as the buffer size, so each expected list must have as many
		// values as its uniform has components.
		const auto values = floats(*s, c.uniform, c.expected.size());
		for (std::size_t i = 0; i < values.size(); ++i)
		{
			// Products such as 0.2 * 0.5 are rounded, so the comparison allows a few units in the
			// last place.
			EXPECT_FLOAT_EQ(values[i], c.expected[i]) << i;
		}
	}
	gl::glUseProgram(0);
}

TEST_F(ShaderGlTest, FollowingDrawCallsGetOnlyTheObjectValuesThatChanged)
{
	const auto s = shader("object values", "",
		"#version 120\n"
		"uniform vec4 rows[3]; uniform vec4 diffuse[8]; uniform vec4 lamp5;\n"
		"uniform vec4 scene_colour; uniform float t;\n"
		"void main() { gl_FragColor = rows[2] + diffuse[7] + lamp5 + scene_colour + vec4(t); }\n",
		"<auto_parameter><name>rows</name><auto_type>world_matrix_triple_vec4</auto_type>"
		"</auto_parameter>"
		"<auto_parameter><name>diffuse</name><auto_type>light_diffuse_color_array</auto_type>"
		"<array_size>8</array_size></auto_parameter>"
		"<auto_parameter><name>lamp5</name><auto_type>light_position</auto_type>"
		"<array_index>5</array_index></auto_parameter>"
		"<auto_parameter><name>scene_colour</name><auto_type>derived_scene_color</auto_type>"
		"</auto_parameter>"
		"<auto_parameter><name>t</name><auto_type>time</auto_type></auto_parameter>");
	s->use();
	// Overwrites each automatic uniform with -7, a value no input here produces. Whatever still
	// reads -7 after the next call was not sent. The buffer of 32 floats just covers the largest
	// uniform, 8 vec4 for 'diffuse'; a longer array in the shader needs more marks.
	const auto mark_all = [&s] {
		const std::array<float, 32> marks{-7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7,
			-7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7};
		for (const auto &data : s->get_auto_datas())
		{
			Shader::set_parameter(data.type, data.location,
				static_cast<GLsizei>(data.array_size), marks.data());
		}
	};
	ShaderLightData lights{};
	lights.diffuse[6] = {1, 1, 1, 1};
	lights.position[5] = {5, 5, 5, 1};
	// Differs from the first set in one diffuse colour only. The position of light 5 is the same
	// in both, so 'lamp5' must not be sent again.
	ShaderLightData other_lights = lights;
	other_lights.diffuse[6] = {0, 0.5f, 0, 1};
	SceneShaderData scene;
	const std::array<float, 12> first{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
	const std::array<float, 12> second{1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30};
	const MaterialSurface surface;
	s->set_auto_parameters({}, surface, scene, first, lights);

	// Another object of the same material: its transform and an element of a light array
	// changed; the scene's time too, but the scene stays the same while a list is drawn.
	mark_all();
	scene.time = 5;
	// The last two arguments are the transform and lights of the object drawn before; the call
	// sends what differs from them. The third row of the new transform is {0, 0, 1, 30}.
	s->set_object_auto_parameters({}, surface, scene, second, other_lights, first, lights);
	EXPECT_EQ(floats(*s, "rows[2]", 4), (std::vector<float>{0, 0, 1, 30}));
	EXPECT_EQ(floats(*s, "diffuse[6]", 4), (std::vector<float>{0, 0.5f, 0, 1}));
	// Light 0 did not change, yet its mark is gone: one changed element causes the whole array to
	// be sent.
	EXPECT_EQ(floats(*s, "diffuse[0]", 4), (std::vector<float>{0, 0, 0, 0})) << "the whole array";
	EXPECT_EQ(floats(*s, "lamp5", 4), (std::vector<float>{-7, -7, -7, -7})) << "unchanged";
	// This colour depends on scene and surface, which one list shares, so it is left alone. The
	// time below stays marked for the same reason, even though scene.time was changed on purpose.
	EXPECT_EQ(floats(*s, "scene_colour", 4), (std::vector<float>{-7, -7, -7, -7}));
	EXPECT_EQ(floats(*s, "t", 1), (std::vector<float>{-7}));

	mark_all();
	// Present and previous values are the same objects, so nothing at all may be sent and the
	// marks survive.
	s->set_object_auto_parameters({}, surface, scene, second, other_lights, second, other_lights);
	EXPECT_EQ(floats(*s, "rows[2]", 4), (std::vector<float>{-7, -7, -7, -7})) << "the same again";
	EXPECT_EQ(floats(*s, "diffuse[6]", 4), (std::vector<float>{-7, -7, -7, -7}));
	gl::glUseProgram(0);

	// A uniform fed twice would keep the wrong one of its values.
	EXPECT_TRUE(s->feeds_each_uniform_once({}));
	// Passing one of the shader's own entries as an addition gives its location a second source,
	// which must be reported.
	const auto rows = s->get_auto_datas().front();
	EXPECT_FALSE(s->feeds_each_uniform_once({rows}));
	auto elsewhere = rows;
	// Moves the copy far from the shader's other locations. The result turns true again, so it is
	// the location that decides and not the kind of value.
	elsewhere.location = s->get_uniform(L"t").location + 1000;
	EXPECT_TRUE(s->feeds_each_uniform_once({elsewhere}));
}

TEST_F(ShaderGlTest, MatricesWorkAsTheEngineMultipliesThem)
{
	const auto s = shader("convention", "",
		"#version 120\nuniform mat4x3 world;\nuniform mat4 shadow;\n"
		"void main() {\n"
		"  vec4 p = vec4(0.1, 0.2, 0.3, 1.0);\n"
		"  gl_FragColor = vec4(world * p, (shadow * p).x);\n"
		"}\n",
		"<auto_parameter><name>world</name><auto_type>world_matrix_4x3</auto_type>"
		"</auto_parameter>"
		"<auto_parameter><name>shadow</name><auto_type>shadow_matrix</auto_type>"
		"</auto_parameter>");
	s->use();
	// A transform that swaps the axes around and moves a little, and its 4 × 4 counterpart.
	const std::array<float, 12> transform{0, 1, 0, 0.1f, 0, 0, 1, 0.2f, 1, 0, 0, 0.05f};
	// The same transform goes in twice, as 12 floats for 'world' and as a 4 × 4 matrix for
	// 'shadow'. The point (0.1, 0.2, 0.3) becomes (0.2 + 0.1, 0.3 + 0.2, 0.1 + 0.05) = (0.3, 0.5,
	// 0.15). All results lie between 0 and 1, so the colour output does not clamp them.
	SceneShaderData scene;
	scene.shadow_matrix = Mat4::from_rows3x4(transform.data());
	const Vec3 world = scene.shadow_matrix.transform_point({0.1f, 0.2f, 0.3f});
	s->set_auto_parameters({}, MaterialSurface(), scene, transform, ShaderLightData{});
	test::draw_full_quad();
	const auto pixels = test::GlContext::get().read_pixels();
	EXPECT_NEAR(pixels[0], std::lround(world.x * 255), 1);
	EXPECT_NEAR(pixels[1], std::lround(world.y * 255), 1);
	EXPECT_NEAR(pixels[2], std::lround(world.z * 255), 1);
	// Alpha carries the x computed through the 4 × 4 matrix. It must equal red, which came through
	// the 4 × 3 one, so both uploads follow the same convention.
	EXPECT_NEAR(pixels[3], std::lround(world.x * 255), 1);
	gl::glUseProgram(0);
}

TEST_F(ShaderGlTest, SamplerDataIsNotSentAsValue)
{
	const auto s = shader("sampler_auto", "", plain_fragment);
	s->use();
	// Built by hand because loading keeps textures in a list of their own, so such an entry does
	// not come from the shader itself.
	const AutoParameterData data{AutoParameterType::texture_2d, ParameterType::sampler_2d, 0, 1, 0};
	const std::array<float, 12> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
	const auto e = thrown_by([&] {
		s->set_auto_parameter(MaterialSurface(), data, SceneShaderData(), identity,
			ShaderLightData{});
	});
	EXPECT_EQ(e.get_type_name(), L"internal_error");
	// 46 is the number of texture_2d in AutoParameterType. Inserting a type ahead of it changes
	// this text.
	EXPECT_EQ(e.get_description(), L"Can`t find value 46 in the switch");
	gl::glUseProgram(0);
}

TEST_F(ShaderGlTest, ShadersNeedOpenGl20)
{
	const auto s = shader("old", "", plain_fragment);
	{
		// Replaces the reported version only within this block. The shader was added before it,
		// which is fine because the version matters only when the program is built. The message
		// quotes just the 1.5 of the version string.
		const test::FakeDriver driver("1.5 Mesa", "");
		const auto e = thrown_by([&] { s->use(); });
		EXPECT_EQ(e.get_type_name(), L"internal_error");
		EXPECT_EQ(e.get_description(),
			L"Can`t use shaders, because only OpenGL 1.5 is supported and not OpenGL 2.0.");
		EXPECT_FALSE(s->is_loaded());
	}
	// The refused attempt must leave the shader unloaded but usable, so the same object builds
	// once the real driver is back.
	EXPECT_NO_THROW(s->use());
	gl::glUseProgram(0);
}
