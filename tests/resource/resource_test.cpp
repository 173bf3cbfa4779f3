/*
 * Checks the life cycle of Buffer and Resource, then the XML form of a resource and the writer
 * behind it. One test type records its virtual calls, so the cases can compare the exact sequence:
 * a use of something unloaded goes through pre_load and do_load before do_use, and an unload leads
 * back to the start. The other test type carries a name, an int and a float through XML in both
 * directions.
 */
#include "support/exceptions.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/xml_file.hpp"
#include "loamwick/resource/resource.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace loamwick;
using loamwick::test::reader_of;

namespace
{
	/// Records every life cycle call, so the tests see order and count.
	class TestBuffer : public Buffer
	{
	public:
		std::wstring get_type_name() const override { return L"test-buffer"; }
		std::uint32_t get_memory_size() const override { return 0; }

		/// Data handed in from outside: loaded, and cannot be produced again.
		void install()
		{
			// Sets the flags directly, without going through load(), so no call is recorded.
			set_loaded(true);
			set_reloadable(false);
		}

		std::vector<std::string> calls;
		// How many of the coming do_load calls throw; each failure takes one off.
		int failing_loads = 0;

	protected:
		void pre_load() override
		{
			// Recorded before the base call, because Buffer::pre_load throws for a buffer that is
			// not reloadable. A refused load therefore still shows 'pre_load', with no 'do_load'
			// after it.
			calls.push_back("pre_load");
			Buffer::pre_load();
		}
		void do_load() override
		{
			calls.push_back("do_load");
			if (failing_loads > 0)
			{
				// Counted down before the throw, so that the next attempt can succeed.
				--failing_loads;
				throw io_error(L"disk gone");
			}
		}
		void do_unload() override { calls.push_back("do_unload"); }
		void do_use() override { calls.push_back("do_use"); }
	};

	class TestResource : public Resource
	{
	public:
		TestResource(const std::wstring &name, ResourceContext *owner) : Resource(name, owner) {}
		// The reader may stand before the element or already on it. The name is filled in by
		// do_load_from_xml.
		TestResource(XmlReader &reader, ResourceContext *owner) : Resource(L"", owner)
		{
			load_xml(reader);
		}

		std::wstring get_type_name() const override { return L"thing"; }
		std::uint32_t get_memory_size() const override { return 0; }

		void install()
		{
			set_loaded(true);
			set_reloadable(false);
		}

		int size = 0;
		float scale = 0.0f;

	protected:
		void do_load() override {}
		void do_unload() override {}
		void do_use() override {}
		void do_save_to_xml(XmlWriter &writer) const override
		{
			// Must write the elements in the order do_load_from_xml reads them, since each read
			// expects its element to come next.
			writer.write_element(L"name", get_name());
			writer.write_value(L"size", size);
			writer.write_value(L"scale", scale);
		}
		void do_load_from_xml(XmlReader &reader) override
		{
			set_name(reader.read_value<std::wstring>(L"name"));
			size = reader.read_value<int>(L"size");
			scale = reader.read_value<float>(L"scale");
		}
	};

	using Calls = std::vector<std::string>;
}

// The second use finds the buffer loaded and adds only a 'do_use'.
TEST(Buffer, FirstUseLoadsThenUses)
{
	TestBuffer buffer;
	EXPECT_FALSE(buffer.is_loaded());
	buffer.use();
	buffer.use();
	EXPECT_EQ(buffer.calls, (Calls{"pre_load", "do_load", "do_use", "do_use"}));
	EXPECT_TRUE(buffer.is_loaded());
	EXPECT_EQ(buffer.get_age(), 0u);
}

TEST(Buffer, UnloadTwiceUnloadsOnceAndTheNextUseLoadsAgain)
{
	TestBuffer buffer;
	buffer.load();
	buffer.unload();
	buffer.unload();
	EXPECT_FALSE(buffer.is_loaded());
	buffer.use();
	// The second unload leaves no entry: do_unload runs only for a loaded buffer.
	EXPECT_EQ(buffer.calls, (Calls{"pre_load", "do_load", "do_unload", "pre_load", "do_load",
								"do_use"}));
}

// An exception from do_load leaves the buffer unloaded, and the next use starts over from pre_load
// instead of carrying on halfway.
TEST(Buffer, FailedLoadStaysUnloadedAndIsTriedAgain)
{
	TestBuffer buffer;
	buffer.failing_loads = 1;
	EXPECT_THROW(buffer.use(), ExtendedException);
	EXPECT_FALSE(buffer.is_loaded());
	buffer.use();
	EXPECT_TRUE(buffer.is_loaded());
	EXPECT_EQ(buffer.calls, (Calls{"pre_load", "do_load", "pre_load", "do_load", "do_use"}));
}

TEST(Buffer, NotReloadableWorksUntilUnloaded)
{
	TestBuffer buffer;
	buffer.install();
	buffer.use();
	EXPECT_EQ(buffer.calls, (Calls{"do_use"}));
	buffer.unload();
	try
	{
		buffer.use();
		FAIL() << "a not reloadable buffer loaded again";
	}
	catch (const ExtendedException &e)
	{
		EXPECT_EQ(e.get_type_name(), L"internal_error");
		EXPECT_EQ(e.get_description(),
			L"Can`t load test-buffer 0, because buffer is not reloadable.");
	}
	EXPECT_FALSE(buffer.is_loaded());
	// The use after the unload got as far as pre_load; neither do_load nor do_use ran.
	EXPECT_EQ(buffer.calls, (Calls{"do_use", "do_unload", "pre_load"}));
}

// The same refusal as for a plain buffer, but the text identifies the resource by its name as well
// as its number.
TEST(Resource, NotReloadableNamesTheResource)
{
	TestResource resource(L"rock", nullptr);
	resource.install();
	resource.use();
	resource.unload();
	try
	{
		resource.use();
		FAIL() << "a not reloadable resource loaded again";
	}
	catch (const ExtendedException &e)
	{
		EXPECT_EQ(e.get_type_name(), L"internal_error");
		EXPECT_EQ(e.get_description(),
			L"Can`t load thing 'rock: 0', because resource is not reloadable.");
	}
}

TEST(Resource, LoadXmlOnOrBeforeItsElement)
{
	const std::string document =
		"<list><thing><name>rock</name><size>3</size><scale>0.5</scale></thing><after/></list>";
	// This reader is left on the list element, so load_xml has to move to the thing itself; the
	// second reader already stands on it.
	auto before = reader_of(document);
	before.read_element_start(L"list");
	const TestResource read_before(before, nullptr);

	auto on = reader_of(document);
	on.read_element_start(L"list");
	on.read_element_start(L"thing");
	const TestResource read_on(on, nullptr);

	for (auto *reader : {&before, &on})
	{
		const auto *resource = reader == &before ? &read_before : &read_on;
		EXPECT_EQ(resource->get_name(), L"rock");
		EXPECT_EQ(resource->size, 3);
		// An exact comparison works because 0.5 has an exact binary form.
		EXPECT_EQ(resource->scale, 0.5f);
		EXPECT_FALSE(resource->is_loaded());
		// The element's end was read: the next element follows.
		reader->read_element_start(L"after");
	}
}

TEST(Resource, LoadXmlFailsOnAnotherElement)
{
	auto reader = reader_of("<list><other><name>x</name></other></list>");
	reader.read_element_start(L"list");
	try
	{
		TestResource resource(reader, nullptr);
		FAIL() << "read a resource from another element";
	}
	catch (const ExtendedException &e)
	{
		// Only the beginning is compared, since a line number follows.
		EXPECT_EQ(e.get_description().rfind(
					  L"Expected element node 'thing', but found node 'other' at line ", 0),
			0u)
			<< e.get_text();
	}
}

TEST(Resource, SaveXmlWritesWhatLoadXmlReads)
{
	test::ScopedDir dir;
	const auto file = dir.path() / "thing.xml";
	TestResource saved(L"caf\u00e9", nullptr);
	saved.size = 12;
	// A value without a short decimal form. It is written with six digits as 0.333333, so the
	// loaded value is compared with that and not with one third, which is too far off for
	// EXPECT_FLOAT_EQ.
	saved.scale = 1.0f / 3.0f;
	{
		// The block ends the writer's life, so the file is complete before it is read.
		XmlWriter writer(file.wstring());
		saved.save_xml(writer);
	}
	// The name's last letter, U+00E9, becomes the two UTF-8 bytes c3 a9.
	EXPECT_EQ(test::read_file(file), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
									 "<thing>\n"
									 "\t<name>caf\xc3\xa9</name>\n"
									 "\t<size>12</size>\n"
									 "\t<scale>0.333333</scale>\n"
									 "</thing>\n");
	FileSource source(file.wstring());
	XmlFile reader(source);
	const TestResource loaded(reader, nullptr);
	EXPECT_EQ(loaded.get_name(), L"caf\u00e9");
	EXPECT_EQ(loaded.size, 12);
	EXPECT_FLOAT_EQ(loaded.scale, 0.333333f);
}

// Both a and b are still open when the writer is destroyed, and its destructor has to close them
// from the inside out. As b got no content, it ends up as a self-closing tag.
TEST(XmlWriter, ClosesOpenElementsAndWritesBooleansAsDigits)
{
	test::ScopedDir dir;
	const auto file = dir.path() / "open.xml";
	{
		XmlWriter writer(file.wstring());
		writer.start_element(L"a");
		writer.write_value(L"on", true);
		writer.write_element(L"text", L"x < y & z");
		writer.start_element(L"b");
	}
	EXPECT_EQ(test::read_file(file), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
									 "<a>\n"
									 "\t<on>1</on>\n"
									 "\t<text>x &lt; y &amp; z</text>\n"
									 "\t<b/>\n"
									 "</a>\n");
}

TEST(XmlWriter, UnwritableFileIsAnIoError)
{
	test::ScopedDir dir;
	// The directory 'missing' is never created, so opening the file must fail in the constructor.
	const auto file = dir.path() / "missing" / "x.xml";
	try
	{
		XmlWriter writer(file.wstring());
		FAIL() << "opened a file in a missing directory";
	}
	catch (const ExtendedException &e)
	{
		EXPECT_EQ(e.get_type_name(), L"io_error");
		EXPECT_EQ(e.get_description(), L"Can`t open file '" + file.wstring() + L"'.");
	}
}
