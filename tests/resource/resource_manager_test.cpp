/*
 * Drives the resource manager base class through a small concrete manager whose gadgets carry only
 * a name and a colour. The list files are strings in an in-memory archive that the fixture adds to
 * the context's file system, so load_resources finds them by name, and the manager's overrides
 * turn the gadget elements into objects. The cases then check ids, lookups by name and by id,
 * refused duplicates, error texts and ownership. Where a result leaves no trace in the manager,
 * they look for its line in infos.log or warnings.log.
 */
#include "support/exceptions.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/fs/abstract_archive.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/resource/resource_manager.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace loamwick;
using loamwick::test::thrown_by;

namespace
{
	/// Files held in memory, so that list files sit next to the case that reads them.
	class MapArchive : public AbstractArchive
	{
	public:
		bool has_file(const std::wstring &name) const override { return files.count(name) != 0; }
		std::shared_ptr<DataSource> get_file(const std::wstring &name) override
		{
			// at() throws for an unknown name, where operator[] would quietly add an empty file.
			// The prefix 'map/' turns up in read errors, as in 'map/meshs.xml' in the entity test.
			return std::make_shared<MemorySource>(name, L"map/", std::string_view(files.at(name)));
		}
		std::wstring get_type_name() const override { return L"map"; }
		std::wstring get_name() const override { return L"map"; }

		// Keyed by the exact name given to load_resources.
		std::map<std::wstring, std::string> files;
	};

	// The load, unload and use hooks do nothing, so the loaded state seen in these tests comes
	// from the base class alone.
	class Gadget : public Resource
	{
	public:
		Gadget(const std::wstring &name, ResourceContext *owner) : Resource(name, owner) {}
		// The name starts out empty because it is known only after the element has been read;
		// do_load_from_xml sets it. load_xml has to be called here and not in a base constructor:
		// only now does the virtual call reach Gadget's own override.
		Gadget(XmlReader &reader, ResourceContext *owner) : Resource(L"", owner)
		{
			load_xml(reader);
		}

		std::wstring get_type_name() const override { return L"gadget"; }
		std::uint32_t get_memory_size() const override { return 0; }

		std::wstring colour;

	protected:
		void do_load() override {}
		void do_unload() override {}
		void do_use() override {}
		void do_save_to_xml(XmlWriter &) const override {}
		void do_load_from_xml(XmlReader &reader) override
		{
			// The order is fixed: name, then colour. A gadget without a colour fails at the second
			// read, which the 'broken resource' case below relies on.
			set_name(reader.read_value<std::wstring>(L"name"));
			colour = reader.read_value<std::wstring>(L"colour");
		}
	};

	class GadgetManager : public ResourceManager
	{
	public:
		using ResourceManager::ResourceManager;

		// Used as the root element expected in a list file, as the list named in lookup errors and
		// as the key for ResourceContext::get_resource_manager.
		std::wstring get_list_name() const override { return L"gadgets"; }
		bool is_resource_element(const std::wstring &name) const override
		{
			return name == L"gadget";
		}
		ResourcePtr load_resource(XmlReader &reader) override
		{
			if (!is_resource_element(reader.get_name()))
			{
				// The unknown-element test expects this same wording, letter for letter, in
				// warnings.log.
				throw internal_error(format_message(L"Unkown resource '%1%'.", reader.get_name()));
			}
			return std::make_shared<Gadget>(reader, &get_owner());
		}

		std::shared_ptr<Gadget> get_gadget(const std::wstring &name) const
		{
			// The cast is unchecked. It holds because load_resource makes gadgets only and the
			// tests add nothing else; a resource of another type in this manager would make it
			// undefined behaviour.
			return std::static_pointer_cast<Gadget>(get_resource(name));
		}
	};

	// Nothing is escaped, so name and colour must not hold characters such as '<' or '&'. The
	// child order is the one Gadget reads.
	std::string gadget(const std::string &name, const std::string &colour)
	{
		return "<gadget><name>" + name + "</name><colour>" + colour + "</colour></gadget>";
	}

	class ResourceManagerTest : public testing::Test
	{
	protected:
		ResourceManagerTest()
		{
			archive = std::make_shared<MapArchive>();
			// The archive is still empty here. Files added later are found because the fixture and
			// the file system share the one object.
			context.get_file_system().add_archive(archive);
		}

		void add_file(const std::wstring &name, const std::string &content)
		{
			// A second call with the same name replaces the content, which lets one test reuse
			// 'list.xml' for several cases.
			archive->files[name] = content;
		}

		// Declared before the manager, which is constructed with a reference to it and is
		// destroyed first.
		ResourceContext context;
		std::shared_ptr<MapArchive> archive;
		GadgetManager manager{context};
	};
}

// The id counter is not reset by clear(): the two gadgets get 1 and 2, the same file read again
// gives 3 and 4, and the next free id is then 5.
TEST_F(ResourceManagerTest, IdsStartAtOneInFileOrderAndSurviveClear)
{
	add_file(L"a.xml", "<gadgets>\n\t" + gadget("a", "red") + "\n\t" + gadget("b", "blue") +
						   "\n</gadgets>\n");
	manager.load_resources(L"a.xml");
	EXPECT_EQ(manager.get_resource(L"a")->get_id(), 1u);
	EXPECT_EQ(manager.get_resource(L"b")->get_id(), 2u);
	EXPECT_EQ(manager.get_resource(2)->get_name(), L"b");
	EXPECT_EQ(manager.get_gadget(L"b")->colour, L"blue");
	EXPECT_FALSE(manager.get_resource(L"a")->is_loaded()); // registered, not loaded

	manager.clear();
	EXPECT_FALSE(manager.has_resource(L"a"));
	manager.load_resources(L"a.xml");
	EXPECT_EQ(manager.get_resource(L"a")->get_id(), 3u);
	EXPECT_EQ(manager.get_resource(L"b")->get_id(), 4u);
	EXPECT_EQ(manager.get_next_id(), 5u);
}

TEST_F(ResourceManagerTest, DuplicateNameKeepsTheFirstAndLogsBoth)
{
	add_file(L"dup.xml", "<gadgets>" + gadget("twin", "first") + gadget("twin", "second") +
							 gadget("after", "x") + "</gadgets>");
	manager.load_resources(L"dup.xml");
	EXPECT_EQ(manager.get_resource_count(), 2u);
	EXPECT_EQ(manager.get_gadget(L"twin")->colour, L"first");
	// The second twin took an id although it was not stored: ids follow the file.
	EXPECT_EQ(manager.get_resource(L"after")->get_id(), 3u);
	const std::string line = "Loading resource 'twin' of type 'gadget'.\n";
	const auto log = test::read_file("infos.log");
	// The second search starts just behind the first match, so it passes only if the line was
	// logged once for each twin.
	const auto first = log.find(line);
	ASSERT_NE(first, std::string::npos);
	EXPECT_NE(log.find(line, first + line.size()), std::string::npos);
}

// Tries both ways to repeat a name: the very same object, and another object with an equal name.
// Both are refused with false, and the id and both lookups still lead to the first.
TEST_F(ResourceManagerTest, AddingARegisteredNameAgainLeavesTheFirstAsItWas)
{
	const auto first = std::make_shared<Gadget>(L"one", &context);
	ASSERT_TRUE(manager.add_resource(first));
	const auto twin = std::make_shared<Gadget>(L"one", &context);
	for (const auto &again : {first, twin})
	{
		EXPECT_FALSE(manager.add_resource(again));
		EXPECT_EQ(first->get_id(), 1u);
		EXPECT_EQ(manager.get_resource(1u), first);
		EXPECT_EQ(manager.get_resource(L"one"), first);
	}
	// A refused resource gets no id and keeps 0.
	EXPECT_EQ(twin->get_id(), 0u);
	EXPECT_EQ(manager.get_resource_count(), 1u);
	// Deleting by id must remove the name entry too.
	manager.delete_resource(1u);
	EXPECT_FALSE(manager.has_resource(L"one"));
}

TEST_F(ResourceManagerTest, LookupsAndDeletionNameTheList)
{
	manager.add_resource(std::make_shared<Gadget>(L"one", &context));
	struct Case
	{
		std::function<void()> action;
		const wchar_t *message;
	};
	// None of these actions changes the manager, so 'one' with id 1 is still there after the loop.
	// A numeric lookup puts the number where the name would stand.
	const Case cases[] = {
		{[&] { manager.get_resource(L"none"); }, L"Can`t find resource 'none' in 'gadgets'."},
		{[&] { manager.get_resource(7u); }, L"Can`t find resource '7' in 'gadgets'."},
		{[&] { manager.delete_resource(L"none"); },
			L"Can`t find resource 'none' in 'gadgets' for deleting."},
		{[&] { manager.delete_resource(7u); },
			L"Can`t find resource '7' in 'gadgets' for deleting."},
	};
	for (const auto &c : cases)
	{
		const auto e = thrown_by(c.action);
		EXPECT_EQ(e.get_type_name(), L"item_not_found");
		EXPECT_EQ(e.get_description(), c.message);
	}
	manager.delete_resource(1u);
	EXPECT_FALSE(manager.has_resource(L"one"));
	manager.add_resource(std::make_shared<Gadget>(L"two", &context));
	manager.delete_resource(L"two");
	EXPECT_EQ(manager.get_resource_count(), 0u);
}

// Three ways to write an empty list. The self-closing tag matters most: libxml2's reader reports
// no end node for it, so a walk that waited for one would run past the list.
TEST_F(ResourceManagerTest, EmptyListsLoadNothing)
{
	add_file(L"tag.xml", "<gadgets/>");
	add_file(L"pair.xml", "<gadgets>\n</gadgets>");
	add_file(L"comment.xml", "<gadgets><!-- none yet --></gadgets>");
	for (const auto *name : {L"tag.xml", L"pair.xml", L"comment.xml"})
	{
		manager.load_resources(name);
	}
	EXPECT_EQ(manager.get_resource_count(), 0u);
}

// The comments stand before the first gadget, directly against the second and directly before the
// closing tag. Skipping one node too many after a comment would lose a gadget.
TEST_F(ResourceManagerTest, CommentsInTheListDropNothing)
{
	add_file(L"c.xml", "<gadgets>\n\t<!-- the red one -->\n\t" + gadget("a", "red") +
						   "\n\t<!-- the blue one -->" + gadget("b", "blue") +
						   "<!-- end --></gadgets>");
	manager.load_resources(L"c.xml");
	EXPECT_TRUE(manager.has_resource(L"a"));
	EXPECT_TRUE(manager.has_resource(L"b"));
}

TEST_F(ResourceManagerTest, UnknownElementIsSkippedWholeWithAWarning)
{
	// The unknown element holds a gadget of its own: it must not be taken for one of the list.
	add_file(L"mixed.xml", "<gadgets>" + gadget("a", "red") + "<widget><name>w</name>" +
							   gadget("inner", "x") + "</widget><widget/>" + gadget("b", "blue") +
							   "</gadgets>");
	manager.load_resources(L"mixed.xml");
	// Only a and b count. The two widgets, one with children and one self-closing, each leave a
	// warning, hence the two searches below.
	EXPECT_EQ(manager.get_resource_count(), 2u);
	EXPECT_FALSE(manager.has_resource(L"inner"));
	EXPECT_EQ(manager.get_gadget(L"b")->colour, L"blue");
	const auto warnings = test::read_file("warnings.log");
	const std::string line = "Unkown resource 'widget'.\n";
	const auto first = warnings.find(line);
	ASSERT_NE(first, std::string::npos);
	EXPECT_NE(warnings.find(line, first + line.size()), std::string::npos);
}

TEST_F(ResourceManagerTest, FailuresEndTheWalkAndKeepWhatWasStored)
{
	struct Case
	{
		const char *name;
		std::string list;
		// Only the start is compared, because the message goes on with a line number.
		const wchar_t *message_start;
	};
	// In the first case a is stored, b fails because its end tag comes where colour is due, and c
	// is never reached. The second fails at the root, before a. The third stores a and stops at
	// the text.
	const Case cases[] = {
		{"broken resource", "<gadgets>" + gadget("a", "red") +
								"<gadget><name>b</name></gadget>" + gadget("c", "x") + "</gadgets>",
			L"Expected element node 'colour', but found gadget at line "},
		{"wrong list element", "<meshs>" + gadget("a", "red") + "</meshs>",
			L"Expected element node 'gadgets', but found node 'meshs' at line "},
		{"stray text inside the list", "<gadgets>" + gadget("a", "red") + "oops" +
										   gadget("c", "x") + "</gadgets>",
			L"Expected an element end node, but found node '#text' at line "},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		// The cases share one manager, so an a left from the case before would spoil the check at
		// the end of the loop.
		manager.clear();
		add_file(L"list.xml", c.list);
		const auto e = thrown_by([&] { manager.load_resources(L"list.xml"); });
		EXPECT_EQ(e.get_type_name(), L"io_error");
		// rfind with position 0 can match only at the very start, so a result of 0 means 'begins
		// with'.
		EXPECT_EQ(e.get_description().rfind(c.message_start, 0), 0u) << e.get_text();
		EXPECT_FALSE(manager.has_resource(L"c"));
		EXPECT_EQ(manager.has_resource(L"a"), std::string(c.name) != "wrong list element");
	}
	const auto missing = thrown_by([&] { manager.load_resources(L"nowhere.xml"); });
	EXPECT_EQ(missing.get_type_name(), L"file_not_found");
}

TEST_F(ResourceManagerTest, ListsThatDeclareEntitiesAreRefusedAtOnce)
{
	// One short entity used a million times: libxml2 would append each copy to one text node.
	std::string list = "<?xml version=\"1.0\"?>\n<!DOCTYPE gadgets [<!ENTITY w "
					   "\"abcdefghijklmnopqrstuvwx\">]>\n<gadgets>" +
		gadget("a", "red") + "<gadget><name>";
	// A million references of 3 characters make 3,000,000; the extra 100 leaves room for the
	// closing tags. Expanded, the 24-letter entity would give 24 million characters.
	list.reserve(list.size() + 3'000'100);
	for (int i = 0; i < 1'000'000; ++i)
	{
		list += "&w;";
	}
	list += "</name><colour>x</colour></gadget></gadgets>\n";
	add_file(L"meshs.xml", list);
	const auto e = thrown_by([&] { manager.load_resources(L"meshs.xml"); });
	EXPECT_EQ(e.get_type_name(), L"io_error");
	EXPECT_EQ(e.get_description(), L"Can`t read 'map/meshs.xml', because it declares the entity "
									L"'w': entity declarations are not allowed.");
	// Gadget a stands before the first use of the entity, yet it is not stored either: the
	// declaration alone ends the load.
	EXPECT_EQ(manager.get_resource_count(), 0u);
}

// The second argument is a threshold: a resource is reported if it has more holders outside the
// manager than that. Here a has none, b one and c two, so 0 yields b and c, and 1 yields c alone.
TEST_F(ResourceManagerTest, UsedResourcesAreThoseHeldElsewhere)
{
	for (const auto *name : {L"a", L"b", L"c"})
	{
		manager.add_resource(std::make_shared<Gadget>(name, &context));
	}
	const auto once = manager.get_resource(L"b");
	const auto twice_1 = manager.get_resource(L"c");
	const auto twice_2 = manager.get_resource(L"c");

	std::vector<ResourceManager::ResourcePtr> used;
	manager.get_used_resources(used, 0);
	ASSERT_EQ(used.size(), 2u);
	EXPECT_EQ(used[0]->get_name(), L"b");
	EXPECT_EQ(used[1]->get_name(), L"c");

	// The vector's own pointers count as holders. Left in place, they would lift b to two and the
	// threshold of 1 would report it.
	used.clear();
	std::vector<ResourceManager::ResourcePtr> shared;
	manager.get_used_resources(shared, 1);
	ASSERT_EQ(shared.size(), 1u);
	EXPECT_EQ(shared[0]->get_name(), L"c");
}

TEST_F(ResourceManagerTest, ClearedResourcesLiveOnWithTheirHolders)
{
	manager.add_resource(std::make_shared<Gadget>(L"kept", &context));
	const auto held = manager.get_resource(L"kept");
	manager.clear();
	EXPECT_EQ(held->get_name(), L"kept");
	// A count of 1 shows that clear() left no hidden reference behind.
	EXPECT_EQ(held.use_count(), 1);
}

TEST(ResourceContext, ManagersAreFoundByListNameAndMissingOnesFail)
{
	ResourceContext context;
	auto gadgets = std::make_shared<GadgetManager>(context);
	// The slot does not decide the lookup name: a manager set as texture manager is still found as
	// 'gadgets', its own list name.
	context.set_texture_manager(gadgets);
	EXPECT_EQ(&context.get_resource_manager(L"gadgets"), gadgets.get());
	try
	{
		context.get_resource_manager(L"meshs");
		FAIL() << "found a manager that was never set";
	}
	catch (const ExtendedException &e)
	{
		EXPECT_EQ(e.get_type_name(), L"internal_error");
	}
	EXPECT_EQ(context.get_texture_manager<GadgetManager>(), gadgets);
}
