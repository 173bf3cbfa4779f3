/*
 * Checks how textures are read from XML, written back, and created through a manager. The tests
 * build small documents as strings, read them from memory or a temporary directory, and compare
 * the resulting getters, or the exact error text, with what the XML said. A shared builder lays
 * out the file-texture element, and a second helper turns an expected exception into a string for
 * comparison. The last two tests need no XML: they check the filter combination and the enum
 * tables directly.
 */
#include "image_fixtures.hpp"
#include "support/temp_dir.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/fs/dir_archive.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/fs/xml_file.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/image/file_texture.hpp"
#include "loamwick/image/render_texture.hpp"
#include "loamwick/image/texture_manager.hpp"
#include "loamwick/image/texture_mipmap_util.hpp"
#include "loamwick/resource/resource_context.hpp"

#include <gtest/gtest.h>

namespace loamwick
{
	namespace
	{
		using F = TextureFormatType;

		// Builds one file-texture element with a child on each line. The layout is part of the
		// contract: error tests below expect exact lines and columns, so moving a child or
		// changing the indentation breaks them. The wrap elements come last, after the target that
		// decides how many of them are accepted.
		std::string file_texture_xml(const std::string &target, const std::string &wraps,
			const std::string &formats = "RGBA_DXT5 RGBA8")
		{
			return "<file-texture>\n"
				   "\t<name>wall</name>\n"
				   "\t<file_name>textures/wall.dds</file_name>\n"
				   "\t<formats>" +
				formats +
				"</formats>\n"
				"\t<target>" +
				target +
				"</target>\n"
				"\t<mag_filter>nearest</mag_filter>\n"
				"\t<min_filter>linear</min_filter>\n"
				"\t<mipmap_filter>linear</mipmap_filter>\n"
				"\t<anisotropic_filter>2.5</anisotropic_filter>\n"
				"\t<mipmap_count>4</mipmap_count>\n" +
				wraps + "</file-texture>\n";
		}

		// The three modes differ from each other and from repeat, the value seen when an element
		// is absent, so a swapped or skipped wrap mode shows up in the getters.
		const std::string wrap_s = "<wrap_s>clamp</wrap_s>";
		const std::string wrap_t = "<wrap_t>clamp_to_edge</wrap_t>";
		const std::string wrap_r = "<wrap_r>mirrored_repeat</wrap_r>";

		std::shared_ptr<FileTexture> read_file_texture(const std::string &xml)
		{
			// The source name given here is the one that the error messages quote.
			XmlFile reader(test::memory_source(L"textures.xml", xml));
			return std::make_shared<FileTexture>(reader, nullptr);
		}

		// Runs the action and returns the description of the ExtendedException it throws.
		// Exceptions of other types pass through and fail the calling test.
		std::wstring failure_of(const std::function<void()> &action)
		{
			try
			{
				action();
			}
			catch (const ExtendedException &e)
			{
				return e.get_description();
			}
			// ADD_FAILURE records the failure without leaving the function, so a value must still
			// be returned. The empty string also fails the callers' comparisons, which expect some
			// text.
			ADD_FAILURE() << "no exception";
			return L"";
		}
	}

	TEST(TextureXml, FileTextureReadsEveryChildInItsOrder)
	{
		const auto texture = read_file_texture(file_texture_xml("2d_texture", wrap_s + wrap_t));
		EXPECT_EQ(texture->get_name(), L"wall");
		EXPECT_EQ(texture->get_type_name(), L"file-texture");
		EXPECT_EQ(texture->get_file_name(), L"textures/wall.dds");
		EXPECT_EQ(texture->get_formats(), (Texture::Formats{F::rgba_dxt5, F::rgba8}));
		// The single format is the first of the list, here RGBA_DXT5, even before anything is
		// loaded.
		EXPECT_EQ(texture->get_format(), F::rgba_dxt5);
		EXPECT_EQ(texture->get_target(), TextureTargetType::texture_2d);
		EXPECT_EQ(texture->get_mag_filter(), TextureFilterType::nearest);
		EXPECT_EQ(texture->get_min_filter(), TextureFilterType::linear);
		EXPECT_EQ(texture->get_mipmap_filter(), TextureMipmapType::linear);
		EXPECT_FLOAT_EQ(texture->get_anisotropic_filter(), 2.5f);
		EXPECT_EQ(texture->get_mipmap_count(), 4u);
		EXPECT_EQ(texture->get_wrap_s(), TextureWrapType::clamp);
		EXPECT_EQ(texture->get_wrap_t(), TextureWrapType::clamp_to_edge);
		// A 2D target has no wrap_r element, so the third mode stays at repeat.
		EXPECT_EQ(texture->get_wrap_r(), TextureWrapType::repeat);
		// Reading the description does not load the image, so textures/wall.dds need not exist for
		// these tests.
		EXPECT_FALSE(texture->is_loaded());
	}

	TEST(TextureXml, TheTargetDecidesWhichWrapModesFollow)
	{
		struct Case
		{
			const char *target;
			std::string wraps;
			// Expected modes after reading; an axis that the target doesn't use is expected to be
			// repeat.
			TextureWrapType t;
			TextureWrapType r;
		};
		const Case cases[] = {
			{"1d_texture", wrap_s, TextureWrapType::repeat, TextureWrapType::repeat},
			{"2d_texture", wrap_s + wrap_t, TextureWrapType::clamp_to_edge, TextureWrapType::repeat},
			{"cube_map_texture", wrap_s + wrap_t, TextureWrapType::clamp_to_edge, TextureWrapType::repeat},
			{"3d_texture", wrap_s + wrap_t + wrap_r, TextureWrapType::clamp_to_edge,
				TextureWrapType::mirrored_repeat},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.target);
			const auto texture = read_file_texture(file_texture_xml(c.target, c.wraps));
			EXPECT_EQ(texture->get_wrap_t(), c.t);
			EXPECT_EQ(texture->get_wrap_r(), c.r);
		}
		// Searching backwards from position 0 can match only at the start, so a result of 0 means
		// the message begins with this text. Whatever follows it is left open. One wrap element
		// too many fails here, and one too few fails below.
		EXPECT_EQ(failure_of([] { read_file_texture(file_texture_xml("1d_texture", wrap_s + wrap_t)); })
					  .rfind(L"Expected an element end node, but found node 'wrap_t'", 0),
			0u);
		EXPECT_EQ(failure_of([] { read_file_texture(file_texture_xml("2d_texture", wrap_s)); })
					  .rfind(L"Expected element node 'wrap_t', but found", 0),
			0u);
	}

	TEST(TextureXml, NamesAreReadUpToTheirFirstSpaceAndMustBeInTheirTable)
	{
		// The target text is cut at its first space, so "3d_texture and more" gives 3d_texture.
		const auto texture = read_file_texture(file_texture_xml("3d_texture and more",
			wrap_s + wrap_t + wrap_r, "RGBA8"));
		EXPECT_EQ(texture->get_target(), TextureTargetType::texture_3d);
		EXPECT_EQ(texture->get_formats(), Texture::Formats{F::rgba8});
		EXPECT_EQ(failure_of([] { read_file_texture(file_texture_xml("2D_texture", wrap_s + wrap_t)); }),
			L"Unknown value '2D_texture' for 'target' in 'textures.xml' at line 5 column 10: "
			L"TextureTargetType accepts 1d_texture, 2d_texture, 3d_texture, cube_map_texture.");
		// The position is that of the bad name, not of the whole list: the text starts at column
		// 11, and "RGBA8 " takes six characters, which puts DXT9 at column 17.
		EXPECT_EQ(failure_of([] {
			read_file_texture(file_texture_xml("2d_texture", wrap_s + wrap_t, "RGBA8 DXT9"));
		}),
			L"Unknown value 'DXT9' for 'formats' in 'textures.xml' at line 4 column 17: "
			L"TextureFormatType accepts L8, L16, LA8, LA16, R5G6B5, RGB8, RGB16, RGBA4, RGB5_A1, "
			L"RGBA8, RGB10_A2, RGBA16, D16, D24, D32, RGB_DXT1, RGBA_DXT1, RGBA_DXT3, RGBA_DXT5, "
			L"RGBA32F, RGB32F, L32F, LA32F, RGBA16F, RGB16F, L16F, LA16F, LA_3DC, D24S8, L_LATC1, "
			L"LA_LATC2.");
	}

	TEST(TextureXml, RenderTextureHasNoFileTargetMipmapsOrCount)
	{
		// Here the anisotropic filter follows the minification filter directly, and two wrap modes
		// are read although no target is given.
		const std::string xml = "<render-texture><name>reflection</name><formats>RGBA8</formats>"
								"<mag_filter>linear</mag_filter><min_filter>nearest</min_filter>"
								"<anisotropic_filter>1</anisotropic_filter>" +
			wrap_s + wrap_t + "</render-texture>";
		XmlFile reader(test::memory_source(L"fb.xml", xml));
		const RenderTexture texture(reader, nullptr);
		EXPECT_EQ(texture.get_name(), L"reflection");
		EXPECT_EQ(texture.get_type_name(), L"render-texture");
		EXPECT_EQ(texture.get_min_filter(), TextureFilterType::nearest);
		EXPECT_EQ(texture.get_wrap_t(), TextureWrapType::clamp_to_edge);
		EXPECT_FALSE(texture.is_reloadable());
	}

	TEST(TextureXml, WritingGivesBackWhatReadingTakes)
	{
		// A 3D target is used because it carries all three wrap modes through the round trip.
		const auto original = read_file_texture(file_texture_xml("3d_texture", wrap_s + wrap_t + wrap_r));
		{
			// The inner block destroys the writer before the file is read back, so anything it
			// finishes on destruction is already on disk.
			XmlWriter writer(L"written.xml");
			original->save_xml(writer);
		}
		const std::string text = test::read_file("written.xml");
		EXPECT_NE(text.find("<formats>RGBA_DXT5 RGBA8</formats>"), std::string::npos) << text;
		EXPECT_NE(text.find("<anisotropic_filter>2.5</anisotropic_filter>"), std::string::npos);
		EXPECT_NE(text.find("<target>3d_texture</target>"), std::string::npos);
		EXPECT_NE(text.find("<wrap_r>mirrored_repeat</wrap_r>"), std::string::npos);
		const auto copy = read_file_texture(text);
		EXPECT_EQ(copy->get_formats(), original->get_formats());
		EXPECT_EQ(copy->get_file_name(), original->get_file_name());
		EXPECT_EQ(copy->get_mipmap_count(), original->get_mipmap_count());
		EXPECT_EQ(copy->get_wrap_r(), original->get_wrap_r());

		RenderTexture render(L"target", nullptr);
		// With a 1D target just wrap_s is written, so the output must not mention wrap_t at all.
		render.set_target(TextureTargetType::texture_1d);
		{
			XmlWriter writer(L"render.xml");
			render.save_xml(writer);
		}
		const std::string render_text = test::read_file("render.xml");
		EXPECT_NE(render_text.find("<wrap_s>repeat</wrap_s>"), std::string::npos) << render_text;
		EXPECT_EQ(render_text.find("wrap_t"), std::string::npos);
		EXPECT_EQ(render_text.find("file_name"), std::string::npos);
	}

	TEST(TextureManager, CreatesFileAndRenderTexturesFromTheirList)
	{
		const test::LogTail warnings("warnings.log");
		// Declared before the context, so the directory outlives the archive registered on it.
		test::ScopedDir dir;
		// The list mixes both known element types with an unknown image-texture, which is expected
		// to give a warning and no resource: the count stays at 2.
		dir.write("textures.xml", "<textures>" + file_texture_xml("2d_texture", wrap_s + wrap_t) +
				"<render-texture><name>mirror</name><formats>RGBA8</formats>"
				"<mag_filter>linear</mag_filter><min_filter>linear</min_filter>"
				"<anisotropic_filter>1</anisotropic_filter>" +
				wrap_s + wrap_t + "</render-texture><image-texture/></textures>");
		ResourceContext context;
		context.get_file_system().add_archive(std::make_shared<DirArchive>(dir.path().wstring()));
		auto manager = std::make_shared<TextureManager>(context);
		context.set_texture_manager(manager);
		manager->load_resources(L"textures.xml");
		EXPECT_EQ(manager->get_list_name(), L"textures");
		EXPECT_EQ(manager->get_resource_count(), 2u);
		EXPECT_EQ(manager->get_texture(L"wall")->get_type_name(), L"file-texture");
		EXPECT_EQ(manager->get_texture(L"mirror")->get_type_name(), L"render-texture");
		EXPECT_EQ(manager->get_texture(L"wall")->get_owner(), &context);
		EXPECT_EQ(warnings.text(), "Unkown resource 'image-texture'.\n");

		const auto created = manager->create_file_texture(L"floor");
		// A texture created by name alone starts with RGBA_DXT5 as its one format.
		EXPECT_EQ(created->get_formats(), Texture::Formats{F::rgba_dxt5});
		// Two textures were loaded before this one, and the third gets id 3.
		EXPECT_EQ(created->get_id(), 3u);
		EXPECT_EQ(manager->get_texture(L"floor"), created);
		EXPECT_FALSE(manager->create_render_texture(L"shadow")->is_reloadable());

		// Loading a single resource directly throws for the unknown element, where loading the
		// list just logged the same text. The read call first moves the reader onto the element.
		XmlFile reader(test::memory_source(L"x.xml", "<image-texture/>"));
		reader.read();
		EXPECT_EQ(failure_of([&] { manager->load_resource(reader); }), L"Unkown resource 'image-texture'.");
	}

	TEST(TextureMipmapUtil, CombinesTheMinificationFilterWithTheMipmapFilter)
	{
		struct Case
		{
			std::uint32_t min_filter;
			TextureMipmapType mipmap;
			std::uint32_t expected;
		};
		// Without mipmaps the filter is passed through unchecked, which is why 0x1234 comes back
		// unchanged. With a mipmap mode, the pair selects one of the four combined OpenGL filters.
		const Case cases[] = {
			{GL_NEAREST, TextureMipmapType::none, GL_NEAREST},
			{GL_LINEAR, TextureMipmapType::none, GL_LINEAR},
			{0x1234, TextureMipmapType::none, 0x1234},
			{GL_NEAREST, TextureMipmapType::nearest, GL_NEAREST_MIPMAP_NEAREST},
			{GL_LINEAR, TextureMipmapType::nearest, GL_LINEAR_MIPMAP_NEAREST},
			{GL_NEAREST, TextureMipmapType::linear, GL_NEAREST_MIPMAP_LINEAR},
			{GL_LINEAR, TextureMipmapType::linear, GL_LINEAR_MIPMAP_LINEAR},
		};
		for (const Case &c : cases)
		{
			EXPECT_EQ(TextureMipmapUtil::get_min_filter(c.min_filter, c.mipmap), c.expected);
		}
		// The same 0x1234 is rejected once it has to be combined; the message prints it in
		// decimal, 4660.
		EXPECT_EQ(failure_of([] { TextureMipmapUtil::get_min_filter(0x1234, TextureMipmapType::linear); }),
			L"Can`t find value 4660 in the switch");
		// The cast makes a value outside the enumeration, to reach the failure for the mipmap mode
		// rather than the filter.
		EXPECT_EQ(failure_of([] {
			TextureMipmapUtil::get_min_filter(GL_LINEAR, static_cast<TextureMipmapType>(7));
		}),
			L"Can`t find value 7 in the switch");
	}

	TEST(TextureEnums, TablesHoldTheirNamesAndData)
	{
		EXPECT_EQ(TextureFormatUtil::get_from_str(L"R5G6B5"), F::r5g6b5);
		EXPECT_EQ(static_cast<std::uint32_t>(F::r5g6b5), 0x8050u);
		// Four channels of 32 bits make 128. The compressed format below has 8 bytes for a block
		// of 4 by 4 texels, which is 64 / 16 = 4 bits.
		EXPECT_EQ(get_bits_per_texel(F::rgba32f), 128u);
		EXPECT_EQ(get_bits_per_texel(F::l_latc1), 4u);
		// The same number of names is listed in the unknown format message expected above, so a
		// new format changes both places.
		EXPECT_EQ(TextureFormatUtil::rows().size(), 31u);
		// A cube map takes two wrap modes, as in the target cases above, where it is read with
		// wrap_s and wrap_t.
		EXPECT_EQ(get_wrap_dimensions(TextureTargetType::cube_map), 2u);
		EXPECT_EQ(TextureWrapUtil::get_str(TextureWrapType::clamp_to_border), L"clamp_to_border");
		EXPECT_EQ(TextureMipmapTypeUtil::get_from_str(L"none"), TextureMipmapType::none);
	}
}
