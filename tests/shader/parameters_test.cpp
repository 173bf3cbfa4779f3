/*
 * Checks the lookup tables behind shader parameters and the Parameters container that is filled
 * from XML or by calls. The table tests ask for rows by number, name and enumerator; the others
 * load wrapped XML fragments or add parameters directly, then cast the stored pointers to the
 * concrete class to inspect them. Failures go through thrown_by, and both the error's type name
 * and its whole text are compared, so rewording a message breaks a test. The last tests cover
 * copying, a round trip through a file in the working directory, and an empty element.
 */
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/xml_file.hpp"
#include "loamwick/shader/auto_parameter.hpp"
#include "loamwick/shader/constant_parameter.hpp"
#include "loamwick/shader/parameters.hpp"
#include "loamwick/shader/render_pass_type.hpp"
#include "shader_test_support.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

using namespace loamwick;
using test::reader_of;
using test::thrown_by;

namespace
{
	// Wraps the fragment in the root element that load expects. An error thrown by load leaves
	// through this helper, which is how XmlFailures gets to see it.
	Parameters load_parameters(const std::string &children)
	{
		auto reader = reader_of("<parameters>" + children + "</parameters>");
		Parameters parameters;
		parameters.load(reader);
		return parameters;
	}

	// Pastes the three texts in unescaped, so markup in an argument becomes markup in the
	// document. Everything stays on one line; the column numbers expected in XmlFailures depend on
	// this exact layout.
	std::string constant(const std::string &name, const std::string &type,
		const std::string &values)
	{
		return "<constant_parameter><name>" + name + "</name><type>" + type + "</type><values>" +
			values + "</values></constant_parameter>";
	}
}

TEST(ParameterTables, RowsCarryTheirData)
{
	// The row count has to move with each type added or removed. The same 27 names are spelled out
	// in the 'unknown type' message of XmlFailures, so both places change together.
	EXPECT_EQ(ParameterTypeUtil::rows().size(), 27u);
	EXPECT_EQ(ParameterTypeUtil::convert(0x8B6A), ParameterType::mat4x3);
	// Components are the product of the two dimensions: 4 * 3 = 12 here and 3 * 2 = 6 for mat3x2.
	EXPECT_EQ(ParameterTypeUtil::get_data(ParameterType::mat4x3).components, 12);
	EXPECT_EQ(ParameterTypeUtil::get_data(ParameterType::mat3x2).components, 6);
	EXPECT_EQ(ParameterTypeUtil::get_from_str(L"bvec3"), ParameterType::bvec3);
	EXPECT_EQ(ParameterTypeUtil::get_data(ParameterType::bvec3).kind, ParameterKindType::boolean);
	EXPECT_TRUE(is_sampler(ParameterType::sampler_2d_shadow));
	// The rectangle sampler is no parameter type: a program using one cannot load.
	EXPECT_EQ(thrown_by([] { ParameterTypeUtil::convert(0x8B63); }).get_description(),
		L"Can`t find value 35683 in enum ParameterType.");

	// The count together with the last row's name notices a row appended behind z_params as well
	// as one dropped from the middle.
	EXPECT_EQ(AutoParameterUtil::rows().size(), 53u);
	EXPECT_EQ(AutoParameterUtil::rows().back().name, L"z_params");
	const auto &world = AutoParameterUtil::get_data(AutoParameterType::world_matrix_4x3);
	EXPECT_EQ(world.parameter_type, ParameterType::mat4x3);
	EXPECT_EQ(world.array_kind, 5u);
	EXPECT_EQ(AutoParameterUtil::get_from_str(L"light_diffuse_color_array"),
		AutoParameterType::light_diffuse_color_array);
	EXPECT_EQ(thrown_by([] { AutoParameterUtil::get_from_str(L"sun"); }).get_description(),
		L"Can`t find string sun in enum AutoParameterType.");

	EXPECT_EQ(RenderPassTypeUtil::get_str(RenderPassType::no_shadow_reciever),
		L"no_shadow_reciever");
	EXPECT_EQ(thrown_by([] { RenderPassTypeUtil::convert(4); }).get_description(),
		L"Can`t find value 4 in enum RenderPassType.");
}

TEST(ParameterTables, ArraySizeByKind)
{
	struct Case
	{
		ArrayKind kind;
		std::int32_t extra;
		std::uint32_t size;
	};
	// Kinds 1 to 4 multiply the extra integer by the kind, so kind 2 with extra 3 gives 6. Kinds 5
	// to 8 give a fixed size of 1 to 4, and kinds 0 and 9 give 1. In the last row 4 * 0x7fffffff
	// needs more than 32 bits; the result must stop at 0xffffffff, where plain wrapping would give
	// 0xfffffffc.
	const Case cases[] = {{0, 5, 1}, {1, 4, 4}, {2, 3, 6}, {3, 3, 9}, {4, 2, 8}, {5, 0, 1},
		{6, 0, 2}, {7, 0, 3}, {8, 0, 4}, {9, 0, 1}, {4, 0x7fffffff, 0xffffffffu}};
	for (const auto &c : cases)
	{
		EXPECT_EQ(AutoParameterUtil::get_array_size(c.kind, c.extra), c.size) << c.kind;
	}
	const auto e = thrown_by([] { AutoParameterUtil::get_array_size(10, 1); });
	EXPECT_EQ(e.get_type_name(), L"internal_error");
	EXPECT_EQ(e.get_description(), L"Can`t find value 10 in the switch");
}

TEST(Parameters, ConstantsFromXml)
{
	// Spaces, a newline and a tab all separate values. The six numbers are counted twice below:
	// get_size gives the 6 scalars, get_count the 6 / 3 = 2 vec3 elements.
	const auto parameters = load_parameters(constant("offsets", "vec3", "1 2 3\n\t4 5 6") +
		constant("flags", "bvec2", "true no") + constant("count", "int", "7"));
	ASSERT_EQ(parameters.size(), 3u);

	const auto offsets =
		std::dynamic_pointer_cast<FloatConstantParameter>(parameters.get_parameters()[0]);
	ASSERT_TRUE(offsets);
	EXPECT_EQ(offsets->get_name(), L"offsets");
	EXPECT_EQ(offsets->get_size(), 6u);
	EXPECT_EQ(offsets->get_count(), 2u);
	EXPECT_EQ(offsets->get_float_values(), (std::vector<float>{1, 2, 3, 4, 5, 6}));

	// Booleans share the integer class and are stored as 0 or 1, so "true no" becomes {1, 0}. Only
	// get_type still tells them from an ivec2.
	const auto flags =
		std::dynamic_pointer_cast<IntConstantParameter>(parameters.get_parameters()[1]);
	ASSERT_TRUE(flags);
	EXPECT_EQ(flags->get_type(), ParameterType::bvec2);
	EXPECT_EQ(flags->get_int_values(), (std::vector<std::int32_t>{1, 0}));
	EXPECT_EQ(flags->get_count(), 1u);

	EXPECT_TRUE(std::dynamic_pointer_cast<IntConstantParameter>(parameters.get_parameters()[2]));
}

TEST(Parameters, AutoParametersFromXml)
{
	const auto parameters = load_parameters(
		"<auto_parameter><name>diffuse</name><auto_type>light_diffuse_color_array</auto_type>"
		"<array_size>4</array_size></auto_parameter>"
		"<auto_parameter><name>l2</name><auto_type>light_position</auto_type>"
		"<array_index>2</array_index></auto_parameter>"
		"<auto_parameter><name>base</name><auto_type>texture_2d</auto_type>"
		"<texture>stone</texture></auto_parameter>"
		"<auto_parameter><name>world</name><auto_type>world_matrix_triple_vec4</auto_type>"
		"</auto_parameter>"
		"<auto_parameter><name>bones</name><auto_type>bone_dual_quaternions</auto_type>"
		"<array_size>3</array_size></auto_parameter>");
	ASSERT_EQ(parameters.size(), 5u);
	// Indexes without a check of its own, so the size assertion above has to come first. The cast
	// gives null for an entry that is not an automatic parameter.
	const auto at = [&](std::size_t i) {
		return std::dynamic_pointer_cast<AutoParameter>(parameters.get_parameters()[i]);
	};
	// For an array type the extra integer is the element count and so becomes the array size.
	EXPECT_EQ(at(0)->get_extra(), 4);
	EXPECT_EQ(at(0)->get_array_size(), 4u);
	EXPECT_EQ(at(0)->get_type(), ParameterType::vec4);
	// For a single light the extra integer is the light's index instead. It must not influence the
	// size, which stays 1.
	EXPECT_EQ(at(1)->get_extra(), 2);
	EXPECT_EQ(at(1)->get_array_size(), 1u);
	EXPECT_EQ(at(2)->get_texture_name(), L"stone");
	EXPECT_EQ(at(2)->get_type(), ParameterType::sampler_2d);
	// No extra is given in the XML, so it is 0, and the size of 3 comes from the type's table row
	// alone.
	EXPECT_EQ(at(3)->get_extra(), 0);
	EXPECT_EQ(at(3)->get_array_size(), 3u);
	// Each bone takes two vectors, so an array size of 3 in the XML means 3 * 2 = 6 elements in
	// the uniform.
	EXPECT_EQ(at(4)->get_array_size(), 6u);
}

TEST(Parameters, XmlFailures)
{
	struct Case
	{
		const char *name;
		std::string children;
		const wchar_t *kind;
		std::wstring message;
	};
	// Unreadable structure or names give io_error, readable but unacceptable values give
	// invalid_parameter. The positions count from the wrapping element: 12 characters of
	// <parameters>, 20 of <constant_parameter>, 14 of the name element and 6 of <type> put 'vec5'
	// at column 53. The document with the missing index has 109 characters, so column 110 lies
	// just behind its end. Boolean words are matched with their case, which is why 'True' is
	// refused.
	const Case cases[] = {
		{"five values for vec3", constant("v", "vec3", "1 2 3 4 5"), L"invalid_parameter",
			L"Number of values must be multible of 3 for parameter 'v'."},
		{"sampler constant", constant("s", "sampler_2d", "0"), L"invalid_parameter",
			L"Constant parameters 's' can't be sampler."},
		{"unknown type", constant("t", "vec5", "0"), L"io_error",
			L"Unknown value 'vec5' for 'type' in 'test.xml' at line 1 column 53: ParameterType "
			L"accepts int, float, vec2, vec3, vec4, ivec2, ivec3, ivec4, bool, bvec2, bvec3, bvec4, "
			L"mat2, mat3, mat4, sampler_1d, sampler_2d, sampler_3d, sampler_cube, "
			L"sampler_1d_shadow, sampler_2d_shadow, mat2x3, mat2x4, mat3x2, mat3x4, mat4x2, "
			L"mat4x3."},
		{"capitalised boolean", constant("b", "bool", "True"), L"invalid_parameter",
			L"Expected boolean value 'true', 'yes', '1', 'false', 'no' or '0', but found value "
			L"'True'"},
		{"unknown element", "<uniform/>", L"io_error", L"Unkown shader file type uniform."},
		{"index missing",
			"<auto_parameter><name>l</name><auto_type>light_position</auto_type>"
			"</auto_parameter>",
			L"io_error",
			L"Expected element node 'array_index', but found auto_parameter at line 1 colum 110."},
		{"index beyond the eight lights",
			"<auto_parameter><name>l</name><auto_type>light_position</auto_type>"
			"<array_index>8</array_index></auto_parameter>",
			L"invalid_parameter", L"Light index 8 of 'light_position' is not below 8."},
		{"negative array size",
			"<auto_parameter><name>l</name><auto_type>light_position_array</auto_type>"
			"<array_size>-1</array_size></auto_parameter>",
			L"invalid_parameter", L"Array size -1 of 'light_position_array' is negative."},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		const auto e = thrown_by([&] { load_parameters(c.children); });
		EXPECT_EQ(e.get_type_name(), c.kind);
		EXPECT_EQ(e.get_description(), c.message);
	}
}

TEST(Parameters, ProgrammaticExtrasAreChecked)
{
	using A = AutoParameterType;
	struct Case
	{
		const char *name;
		std::function<void(Parameters &)> add;
		std::wstring message;
	};
	// The overloads without an extra, with an integer and with a string are all tried. An extra of
	// the wrong kind gives the same message as a missing one, while a type such as time, which
	// takes none, refuses both kinds.
	const Case cases[] = {
		{"index missing", [](Parameters &p) { p.add_auto_parameter(L"x", A::light_ambient_color); },
			L"An extra integer is needed as an index for 'light_ambient_color."},
		{"size missing", [](Parameters &p) { p.add_auto_parameter(L"x", A::light_position_array); },
			L"An extra integer is needed as array size for 'light_position_array."},
		{"texture missing", [](Parameters &p) { p.add_auto_parameter(L"x", A::texture_cube); },
			L"An extra string is needed as texture name for 'texture_cube."},
		{"integer for a texture",
			[](Parameters &p) { p.add_auto_parameter(L"x", A::texture_cube, 1); },
			L"An extra string is needed as texture name for 'texture_cube."},
		{"integer for time", [](Parameters &p) { p.add_auto_parameter(L"x", A::time, 1); },
			L"No extra integer is needed for 'time."},
		{"string for time", [](Parameters &p) { p.add_auto_parameter(L"x", A::time, L"t"); },
			L"No extra string is needed for 'time."},
		{"string for a light index",
			[](Parameters &p) { p.add_auto_parameter(L"x", A::light_position, L"t"); },
			L"An extra integer is needed as an index for 'light_position."},
		{"string for an array",
			[](Parameters &p) { p.add_auto_parameter(L"x", A::bone_matrices_4x3, L"t"); },
			L"An extra integer is needed as array size for 'bone_matrices_4x3."},
		{"seven floats for mat2x3",
			[](Parameters &p) {
				// mat2x3 needs 2 * 3 = 6 floats per element, so seven leave one over.
				p.add_constant_parameter(L"m", ParameterType::mat2x3, std::vector<float>(7, 1.0f));
			},
			L"Number of values must be multible of 6 for parameter 'm'."},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		// A new container for each case lets the final check show that a refused add leaves no
		// half-made entry behind.
		Parameters parameters;
		const auto e = thrown_by([&] { c.add(parameters); });
		EXPECT_EQ(e.get_type_name(), L"invalid_parameter");
		EXPECT_EQ(e.get_description(), c.message);
		EXPECT_TRUE(parameters.empty());
	}
}

TEST(Parameters, CopiesCloneAndXmlRoundTrips)
{
	Parameters parameters;
	parameters.add_constant_parameter(L"scale", ParameterType::vec2, std::vector<float>{0.5f, 2});
	parameters.add_constant_parameter(L"on", ParameterType::bool1, std::vector<bool>{true});
	// Floats given for an integer type are converted when added, dropping the fraction: 1.9
	// becomes 1 and -3 stays -3.
	parameters.add_constant_parameter(L"i", ParameterType::ivec2, std::vector<float>{1.9f, -3});
	parameters.add_auto_parameter(L"time", AutoParameterType::time);
	parameters.add_auto_parameter(L"light", AutoParameterType::light_specular_color, 7);
	parameters.add_auto_parameter(L"tex", AutoParameterType::texture_1d, L"ramp");

	const Parameters copy = parameters;
	ASSERT_EQ(copy.size(), parameters.size());
	for (std::size_t i = 0; i < copy.size(); ++i)
	{
		// The entries are held by shared pointers, so a memberwise copy would share them.
		// Different pointers with equal names show that each entry was cloned.
		EXPECT_NE(copy.get_parameters()[i], parameters.get_parameters()[i]);
		EXPECT_EQ(copy.get_parameters()[i]->get_name(), parameters.get_parameters()[i]->get_name());
	}
	const auto ints = std::dynamic_pointer_cast<IntConstantParameter>(copy.get_parameters()[2]);
	ASSERT_TRUE(ints);
	EXPECT_EQ(ints->get_int_values(), (std::vector<std::int32_t>{1, -3}));

	{
		// The inner scope destroys the writer before the same file is opened for reading.
		XmlWriter writer(L"parameters.xml");
		parameters.save(writer);
	}
	FileSource source(L"parameters.xml");
	XmlFile reader(source);
	Parameters loaded;
	loaded.load(reader);
	// Saving and loading must keep the order, because the checks below find the entries by their
	// index.
	ASSERT_EQ(loaded.size(), 6u);
	const auto scale =
		std::dynamic_pointer_cast<FloatConstantParameter>(loaded.get_parameters()[0]);
	ASSERT_TRUE(scale);
	EXPECT_EQ(scale->get_float_values(), (std::vector<float>{0.5f, 2}));
	const auto light = std::dynamic_pointer_cast<AutoParameter>(loaded.get_parameters()[4]);
	ASSERT_TRUE(light);
	EXPECT_EQ(light->get_auto_type(), AutoParameterType::light_specular_color);
	EXPECT_EQ(light->get_extra(), 7);
	const auto tex = std::dynamic_pointer_cast<AutoParameter>(loaded.get_parameters()[5]);
	ASSERT_TRUE(tex);
	EXPECT_EQ(tex->get_texture_name(), L"ramp");
	const std::string text = test::read_file("parameters.xml");
	// Values are written separated by single spaces and without needless decimals, so 2.0f appears
	// as 2.
	EXPECT_NE(text.find("<values>0.5 2</values>"), std::string::npos) << text;
	EXPECT_NE(text.find("<type>bool</type>"), std::string::npos) << text;
}

TEST(Parameters, EmptyElementDeclaresNothing)
{
	auto reader = reader_of("<shader><parameters/><next/></shader>");
	reader.read_element_start(L"shader");
	Parameters parameters;
	// Loading must consume the empty element and stop there. If it read on in search of children
	// it would swallow the sibling, and the last read_element_start would not find 'next'.
	parameters.load(reader);
	EXPECT_TRUE(parameters.empty());
	reader.read_element_start(L"next");
}
