/*
 * Checks that a frame buffer reads its name, size and texture names from XML, writes them back,
 * and can be loaded in bulk by its manager. Most tests insert depth and colour elements into a
 * fixed framebuffer element, wrap the text in an in-memory reader and hand that to the FrameBuffer
 * constructor, which does the parsing. The save test goes the other way, through a file written in
 * the working directory and read again. The manager test builds a resource context over a
 * temporary directory, so the list is found by file name through the file system. Reading stores
 * only names and sizes, so the buffers stay unloaded.
 */
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/dir_archive.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/fs/xml_file.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/scene/frame_buffer.hpp"
#include "loamwick/scene/frame_buffer_manager.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

using namespace loamwick;

namespace
{
	std::unique_ptr<XmlReader> xml(const std::string &text)
	{
		// The text is served from memory under a made-up file name, so the tests need no file on
		// disk to parse.
		return std::make_unique<XmlFile>(std::make_shared<MemorySource>(L"test.xml", L"", text));
	}

	std::string frame_buffer_xml(const std::string &depth, const std::string &colours)
	{
		return "<framebuffer><name>reflection</name><width>512</width><height>256</height>" + depth
			+ colours + "</framebuffer>";
	}

	using Names = std::array<std::wstring, FrameBuffer::color_slot_count>;

	Names color_names(const FrameBuffer &frame_buffer)
	{
		// Slots without a texture stay empty strings, so whole arrays can be compared, unused
		// slots included.
		Names names;
		for (std::size_t i = 0; i < names.size(); ++i)
		{
			names[i] = frame_buffer.get_color_textures()[i].name;
		}
		return names;
	}
}

TEST(FrameBufferXml, ReadsSizeAndTargetNames)
{
	struct Case
	{
		const char *what;
		std::string depth;
		std::string colours;
		std::wstring depth_name;
		Names colour_names;
	};
	// Two names for four slots, so these cases also show that the remaining slots stay empty.
	const std::string two = "<color_textures><texture>a</texture><texture>b</texture>"
							"</color_textures>";
	const Case cases[] = {
		{"all names", "<depth_texture><texture>depth</texture></depth_texture>", two, L"depth",
			{L"a", L"b", L"", L""}},
		{"empty depth tag", "<depth_texture/>", two, L"", {L"a", L"b", L"", L""}},
		{"depth opened and closed", "<depth_texture></depth_texture>", two, L"",
			{L"a", L"b", L"", L""}},
		{"depth holding text", "<depth_texture>depth</depth_texture>", two, L"",
			{L"a", L"b", L"", L""}},
		{"no colours", "<depth_texture/>", "<color_textures/>", L"", {}},
		{"no colours, opened and closed", "<depth_texture/>", "<color_textures></color_textures>",
			L"", {}},
		{"five colours keep four", "<depth_texture/>",
			"<color_textures><texture>a</texture><texture>b</texture><texture>c</texture>"
			"<texture>d</texture><texture>e</texture></color_textures>",
			L"", {L"a", L"b", L"c", L"d"}},
	};
	for (const auto &c : cases)
	{
		// The reader is passed before any read, so the constructor itself moves to the framebuffer
		// element.
		auto reader = xml(frame_buffer_xml(c.depth, c.colours));
		const FrameBuffer frame_buffer(*reader, nullptr);
		EXPECT_EQ(frame_buffer.get_name(), L"reflection") << c.what;
		EXPECT_EQ(frame_buffer.get_width(), 512u) << c.what;
		EXPECT_EQ(frame_buffer.get_height(), 256u) << c.what;
		EXPECT_EQ(frame_buffer.get_depth_texture().name, c.depth_name) << c.what;
		EXPECT_EQ(color_names(frame_buffer), c.colour_names) << c.what;
		EXPECT_FALSE(frame_buffer.is_loaded()) << c.what;
	}
}

TEST(FrameBufferXml, WrongChildrenFail)
{
	struct Case
	{
		const char *what;
		std::string depth;
		std::string colours;
		std::wstring description;
	};
	// The two elements report a wrong child differently: the depth texture gives only the node
	// names, the colour list adds the position. The second text stops just before the column
	// number, so only its beginning is compared.
	const Case cases[] = {
		{"depth child", "<depth_texture><tex>d</tex></depth_texture>", "<color_textures/>",
			L"Expected node 'texture', but found node 'tex'."},
		{"colour child", "<depth_texture/>",
			"<color_textures><texture>a</texture><image>b</image></color_textures>",
			L"Expected element node 'texture', but found node 'image' at line 1 colum "},
	};
	for (const auto &c : cases)
	{
		auto reader = xml(frame_buffer_xml(c.depth, c.colours));
		try
		{
			// The constructor should throw while parsing; the line after it is reached only if a
			// wrong child was accepted.
			FrameBuffer frame_buffer(*reader, nullptr);
			ADD_FAILURE() << c.what;
		}
		catch (const ExtendedException &e)
		{
			EXPECT_EQ(e.get_type(), static_cast<int>(ExtendedExceptionType::io_error)) << c.what;
			// Searching backwards from position 0 can match only at the very start, so this is a
			// prefix test.
			EXPECT_EQ(e.get_description().rfind(c.description, 0), 0u)
				<< c.what << ": " << std::string(e.what());
		}
	}
}

TEST(FrameBufferXml, SavesWhatItReads)
{
	FrameBuffer original(L"shadow", nullptr);
	original.set_width(64);
	original.set_height(32);
	// Slots 0 and 2 are left empty to show that gaps are not written: the names land in slots 0
	// and 1 when read back.
	original.set_color_texture_name(1, L"second");
	original.set_color_texture_name(3, L"fourth");
	{
		// The inner scope destroys the writer before the file is read, so the text is complete by
		// then.
		XmlWriter writer(L"frame_buffer.xml");
		original.save_xml(writer);
	}
	const auto text = test::read_file("frame_buffer.xml");
	// An unset depth name is written as an empty tag, not left out. Searching instead of comparing
	// the whole file leaves open what precedes the root element.
	EXPECT_NE(text.find("<framebuffer>\n\t<name>shadow</name>\n\t<width>64</width>\n\t"
						"<height>32</height>\n\t<depth_texture/>\n\t<color_textures>\n\t\t"
						"<texture>second</texture>\n\t\t<texture>fourth</texture>\n\t"
						"</color_textures>\n</framebuffer>"),
		std::string::npos)
		<< text;

	auto reader = xml(text);
	const FrameBuffer copy(*reader, nullptr);
	EXPECT_EQ(copy.get_name(), L"shadow");
	EXPECT_EQ(copy.get_width(), 64u);
	EXPECT_EQ(copy.get_height(), 32u);
	EXPECT_EQ(copy.get_depth_texture().name, L"");
	EXPECT_EQ(color_names(copy), (Names{L"second", L"fourth", L"", L""}))
		<< "saved in slot order, read back without gaps";

	// The same buffer is saved again with a depth name, which now appears as a nested texture
	// element instead of the empty tag.
	original.set_depth_texture_name(L"depth");
	{
		XmlWriter writer(L"with_depth.xml");
		original.save_xml(writer);
	}
	EXPECT_NE(test::read_file("with_depth.xml")
				  .find("<depth_texture>\n\t\t<texture>depth</texture>\n\t</depth_texture>"),
		std::string::npos);
}

TEST(FrameBufferManager, ReadsTheFrameBufferList)
{
	test::ScopedDir dir("frame-buffers-");
	// An element of another kind stands between the two frame buffers. Loading the list passes
	// over it and still reads the one after it.
	dir.write("frame_buffers.xml",
		"<frame-buffers>" + frame_buffer_xml("<depth_texture/>", "<color_textures/>")
			+ "<render-texture><name>x</name></render-texture>"
			+ "<framebuffer><name>shadow</name><width>8</width><height>8</height>"
			  "<depth_texture/><color_textures/></framebuffer></frame-buffers>");
	ResourceContext context;
	auto frame_buffers = std::make_shared<FrameBufferManager>(context);
	context.set_frame_buffer_manager(frame_buffers);
	// The archive must be in place before the load, since the list is asked for by its bare file
	// name.
	context.get_file_system().add_archive(std::make_shared<DirArchive>(dir.path().wstring()));

	frame_buffers->load_resources(L"frame_buffers.xml");
	EXPECT_EQ(frame_buffers->get_resource_count(), 2u);
	const auto reflection = frame_buffers->get_frame_buffer(L"reflection");
	EXPECT_EQ(reflection->get_width(), 512u);
	EXPECT_EQ(reflection->get_id(), 1u);
	EXPECT_EQ(reflection->get_owner(), &context);
	EXPECT_EQ(frame_buffers->get_frame_buffer(L"shadow")->get_id(), 2u);
	EXPECT_EQ(context.get_frame_buffer_manager()->get_frame_buffer(L"shadow")->get_height(), 8u);

	// An unknown name throws instead of giving a null pointer, and the message names both the
	// resource and the manager's kind.
	try
	{
		frame_buffers->get_frame_buffer(L"water");
		ADD_FAILURE();
	}
	catch (const ExtendedException &e)
	{
		EXPECT_EQ(e.get_description(), L"Can`t find resource 'water' in 'frame-buffers'.");
	}

	auto reader = xml("<render-texture><name>x</name></render-texture>");
	// The reader has to stand on the element before load_resource is called. Handed over directly,
	// the kind that the list load passes over is an error.
	reader->read();
	try
	{
		frame_buffers->load_resource(*reader);
		ADD_FAILURE();
	}
	catch (const ExtendedException &e)
	{
		EXPECT_EQ(e.get_type(), static_cast<int>(ExtendedExceptionType::internal_error));
		EXPECT_EQ(e.get_description(), L"Unkown resource 'render-texture'.");
	}

	// The new buffer gets id 3, so neither the skipped element nor the two failed calls used up an
	// id after reflection (1) and shadow (2).
	const auto created = frame_buffers->create_frame_buffer(L"water");
	EXPECT_EQ(created->get_id(), 3u);
	EXPECT_EQ(frame_buffers->get_frame_buffer(L"water"), created);
}
