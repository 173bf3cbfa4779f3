// Inputs found by the fuzz targets of fuzz/ that once crashed, hung or misbehaved, kept as cases.

#include "config_test_support.hpp"
#include "support/exceptions.hpp"

#include "loamwick/fs/dir_archive.hpp"
#include "loamwick/fs/file_system.hpp"

#include <gtest/gtest.h>

using namespace loamwick;
using namespace std::string_literals;

namespace
{
	struct BrokenList
	{
		const char *name;
		std::string text;
		/// Where the reader stopped.
		std::wstring position;
	};
}

// A list cut or broken right after an element: the reader cannot move on and stays where it is,
// which once made the walk register or skip the same element forever.
TEST(FuzzRegression, BrokenResourceListFailsInsteadOfWalkingForever)
{
	const BrokenList cases[] = {
		{"cut inside an unknown element", "<meshs>\n<file-utf4/wall.dt\0e\x01<txmd"s,
			L"line 2 column 11"},
		{"cut after a resource", "<meshs><mesh><name>a</name></mesh><", L"line 1 column 35"},
		{"cut after a comment", "<meshs><!-- c --><", L"line 1 column 18"},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		test::ScopedDir data;
		data.write("lists/broken.xml", c.text);
		test::ConfigContext config;
		const std::wstring directory = data.path().wstring() + L"/";
		config.context.get_file_system().add_archive(std::make_shared<DirArchive>(directory));

		const auto failure =
			test::thrown_by([&] { config.meshes->load_resources(L"lists/broken.xml"); });
		EXPECT_EQ(failure.get_type_name(), L"io_error");
		EXPECT_EQ(failure.get_description(), L"Resource list '" + directory +
				L"lists/broken.xml' ends before its element 'meshs' is closed, at " + c.position +
				L".");
	}
}
