/*
 * Round-trip tests for the XML form of blend state and material surface. XML held in memory is
 * loaded into an object, whose getters are checked. The object is then written to a real file,
 * read back as text and loaded into a second object that must equal the first. Another test feeds
 * a colour with too few numbers and checks the text of the exception.
 */
#include "image_fixtures.hpp"
#include "support/temp_dir.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/fs/xml_file.hpp"
#include "loamwick/image/blend_state.hpp"
#include "loamwick/image/material_surface.hpp"

#include <gtest/gtest.h>

namespace loamwick
{
	namespace
	{
		using B = BlendFunctionType;
		using M = BlendModeType;

		// The alpha mode carries a second word on purpose: loading must take "max" and drop
		// "extra", so the saved element reads just "max".
		const char *blend_xml = "<blend><color_mode>add</color_mode><alpha_mode>max extra</alpha_mode>"
								"<source_color_function>source_alpha</source_color_function>"
								"<dest_color_function>one_minus_source_alpha</dest_color_function>"
								"<source_alpha_function>one</source_alpha_function>"
								"<dest_alpha_function>constant_alpha</dest_alpha_function>"
								"<color>0.5 0.25 1 0</color></blend>";
	}

	TEST(BlendXml, ReadsAndWritesTheBlendElement)
	{
		XmlFile reader(test::memory_source(L"m.xml", blend_xml));
		BlendState state;
		state.load_xml(reader);
		EXPECT_TRUE(state.is_enabled());
		EXPECT_TRUE(state.has_separate_modes());
		EXPECT_TRUE(state.uses_constant_color());
		EXPECT_EQ(state.get_source_color_function(), B::source_alpha);
		EXPECT_EQ(state.get_alpha_mode(), M::max);
		EXPECT_EQ(state.get_dest_alpha_function(), B::constant_alpha);
		EXPECT_EQ(state.get_color(), (Vec4{0.5f, 0.25f, 1, 0}));
		{
			// The inner block destroys the writer before the file is opened for reading; without
			// it the text could be read while the writer still holds the file.
			XmlWriter writer(L"blend.xml");
			state.save_xml(writer);
		}
		const std::string text = test::read_file("blend.xml");
		EXPECT_NE(text.find("<alpha_mode>max</alpha_mode>"), std::string::npos) << text;
		EXPECT_NE(text.find("<color>0.5 0.25 1 0</color>"), std::string::npos) << text;
		XmlFile again(test::memory_source(L"blend.xml", text));
		BlendState copy;
		copy.load_xml(again);
		EXPECT_EQ(copy, state);
	}

	TEST(BlendXml, ColourNeedsFourNumbers)
	{
		std::string xml = blend_xml;
		// The 12 is the length of "0.5 0.25 1 0". If the colour in blend_xml changes, find returns
		// npos and replace throws std::out_of_range before the loader runs.
		xml.replace(xml.find("0.5 0.25 1 0"), 12, "0.5 0.25 1");
		XmlFile reader(test::memory_source(L"m.xml", xml));
		BlendState state;
		try
		{
			state.load_xml(reader);
			ADD_FAILURE() << "read three numbers";
		}
		catch (const ExtendedException &e)
		{
			EXPECT_EQ(e.get_description(), L"Expected 4 elements for 'color', but found 3 elements");
		}
	}

	TEST(SurfaceXml, ReadsAndWritesTheSurfaceElement)
	{
		XmlFile reader(test::memory_source(L"m.xml",
			"<surface><emission>0.1 0 0 1</emission><ambient>0 0.2 0 1</ambient>"
			"<diffuse>0 0 0.3 1</diffuse><specular>0.5 0.25 1 1</specular>"
			"<shininess>32</shininess></surface>"));
		MaterialSurface surface;
		surface.load_xml(reader);
		EXPECT_EQ(surface.get_ambient(), (Vec4{0, 0.2f, 0, 1}));
		// The element holds four numbers, but this getter yields three; the fourth is checked
		// through the saved text below.
		EXPECT_EQ(surface.get_specular_color(), (Vec3{0.5f, 0.25f, 1}));
		EXPECT_EQ(surface.get_shininess(), 32.0f);
		{
			XmlWriter writer(L"surface.xml");
			surface.save_xml(writer);
		}
		const std::string text = test::read_file("surface.xml");
		EXPECT_NE(text.find("<specular>0.5 0.25 1 1</specular>"), std::string::npos) << text;
		XmlFile again(test::memory_source(L"surface.xml", text));
		MaterialSurface copy;
		copy.load_xml(again);
		EXPECT_EQ(copy, surface);
	}
}
