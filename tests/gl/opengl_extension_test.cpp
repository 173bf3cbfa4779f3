/*
 * Runs init_opengl_extensions against a fake driver whose version, extension string and missing
 * names each test chooses, then looks at the detected version, the offered extensions and the gl::
 * pointers. These results are global and belong to the latest init(), so a test has to check one
 * driver before it initialises the next. No context is needed, because the pointers are compared
 * and not called.
 */
#include "loamwick/gl/opengl.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

using namespace loamwick;
using T = OpenglExtensionType;

namespace
{
	/// A driver that resolves every name (as glvnd does) except the missing ones, each to an
	/// address of its own, so a test can tell which name filled a pointer.
	class FakeDriver
	{
	public:
		FakeDriver(std::string version, std::string extensions)
		{
			driver.version = std::move(version);
			driver.extensions = std::move(extensions);
			// The callbacks capture this, so a FakeDriver must stay where it was built: in a copy
			// they would still record into the first object. Names are recorded before the missing
			// check, so asked holds the failed ones too.
			driver.get_proc_address = [this](const char *name) -> void * {
				asked.push_back(name);
				if (missing.count(name) != 0)
				{
					return nullptr;
				}
				return address_of(name);
			};
			driver.query_max_texture_units = [this] {
				++unit_queries;
				return 4;
			};
			driver.query_max_anisotropy = [this] {
				++anisotropy_queries;
				return 16.0f;
			};
		}

		void *address_of(const std::string &name)
		{
			// The map creates the entry on first use and its nodes do not move, so a name keeps
			// one address for the life of the driver. It is the address of a char and must not be
			// called.
			return &addresses[name];
		}

		void init() { init_opengl_extensions(driver); }

		OpenglDriver driver;
		std::set<std::string> missing;
		std::vector<std::string> asked;
		std::map<std::string, char> addresses;
		int unit_queries = 0;
		int anisotropy_queries = 0;
	};

	template <typename Pointer>
	void *as_address(Pointer pointer)
	{
		// Function pointers do not convert to void * implicitly, so the cast is needed to compare
		// them with address_of().
		return reinterpret_cast<void *>(pointer);
	}

	std::set<T> supported()
	{
		std::set<T> result;
		for (const auto &row : OpenglExtensionUtil::rows())
		{
			if (has_extension(row.value))
			{
				result.insert(row.value);
			}
		}
		return result;
	}

	// Both ends are included: range(10, 22) gives 13 extensions.
	std::set<T> range(int first, int last)
	{
		std::set<T> result;
		for (int value = first; value <= last; ++value)
		{
			result.insert(static_cast<T>(value));
		}
		return result;
	}
}

TEST(OpenglExtension, NamesFollowTheTableAndPrintOnWideStreams)
{
	const auto &rows = OpenglExtensionUtil::rows();
	ASSERT_EQ(rows.size(), 26u);
	EXPECT_EQ(rows.front().name, L"GL_EXT_abgr");
	EXPECT_EQ(OpenglExtensionUtil::get_str(T::arb_shadows), L"GL_ARB_shadows");
	EXPECT_EQ(rows.back().name, L"GL_ARB_texture_non_power_of_two");
	std::wostringstream stream;
	stream << T::ext_framebuffer_object;
	EXPECT_EQ(stream.str(), L"GL_EXT_framebuffer_object");
}

TEST(OpenglExtension, DriverVersionCapsWhatResolvingNamesSuggests)
{
	struct Case
	{
		const char *version;
		const wchar_t *detected;
	};
	// The fake resolves every name, so the version string alone decides here. Only the first two
	// numbers count, 4.5 is capped at 2.1, and an empty string falls back to 1.1.
	const Case cases[] = {
		{"4.5 (Compatibility Profile) Mesa 22.3.6", L"2.1"},
		{"2.1 Mesa 22.3.6", L"2.1"},
		{"2.0 Mesa 22.3.6", L"2.0"},
		{"1.5 Mesa 22.3.6", L"1.5"},
		{"1.3", L"1.3"},
		{"1.2.1 vendor", L"1.2"},
		{"1.1", L"1.1"},
		{"", L"1.1"},
	};
	for (const auto &c : cases)
	{
		FakeDriver fake(c.version, "");
		fake.init();
		EXPECT_EQ(get_opengl_version(), c.detected) << c.version;
	}
	FakeDriver fake("1.3 Mesa", "");
	fake.init();
	EXPECT_TRUE(has_opengl_version_1_3());
	EXPECT_FALSE(has_opengl_version_1_4());
	EXPECT_NE(gl::glActiveTexture, nullptr);
	EXPECT_EQ(gl::glBlendColor, nullptr); // the 1.4 group is never asked for
	EXPECT_EQ(gl::glUseProgram, nullptr);
}

TEST(OpenglExtension, MissingNameEndsTheVersionAtTheGroupBefore)
{
	FakeDriver fake("2.1", "");
	fake.missing.insert("glWindowPos2iv"); // one 1.4 name
	fake.init();
	EXPECT_EQ(get_opengl_version(), L"1.3");
	EXPECT_TRUE(has_opengl_version_1_3());
	EXPECT_FALSE(has_opengl_version_1_4());
	EXPECT_FALSE(has_opengl_version_2_1());
	// The 1.4 names before the missing one were loaded, those after it and the later groups not.
	EXPECT_NE(gl::glWindowPos2i, nullptr);
	EXPECT_EQ(gl::glWindowPos2s, nullptr);
	// One name each from the 1.5, 2.0 and 2.1 groups: loading has to stop at the first incomplete
	// group, even though the fake could resolve all of these.
	for (const auto &name : fake.asked)
	{
		EXPECT_NE(name, "glBindBuffer");
		EXPECT_NE(name, "glUseProgram");
		EXPECT_NE(name, "glUniformMatrix2x3fv");
	}
	// Texture units belong to 1.3, which is still complete, so they are queried although 1.4
	// failed.
	EXPECT_EQ(fake.unit_queries, 1);
	EXPECT_EQ(get_max_texture_units(), 4);
	// Without the extension strings nothing of 1.4 is offered either.
	EXPECT_TRUE(supported().empty());
}

TEST(OpenglExtension, ExtensionFillsTheCorePointerBelowItsVersion)
{
	// Both functions are core only from 1.4, so at 1.3 the EXT names have to fill the core
	// pointers. The string lists both extensions, but the one whose function does not resolve is
	// not offered and its pointer stays null.
	FakeDriver fake("1.3", "GL_EXT_blend_minmax GL_EXT_blend_color");
	fake.missing.insert("glBlendColorEXT");
	fake.init();
	EXPECT_EQ(supported(), (std::set<T>{T::ext_blend_minmax}));
	EXPECT_EQ(as_address(gl::glBlendEquation), fake.address_of("glBlendEquationEXT"));
	EXPECT_EQ(gl::glBlendColor, nullptr);
}

TEST(OpenglExtension, CoreVersionsOfferTheirExtensionsWithoutTheString)
{
	struct Case
	{
		const char *version;
		std::set<T> expected;
	};
	// Each version keeps the extensions of the one before: 1.5 adds the values 23 and 24 to those
	// of 1.4, and 2.0 adds 25.
	const Case cases[] = {
		{"1.4", range(10, 22)},
		{"1.5", range(10, 24)},
		{"2.0", range(10, 25)},
	};
	for (const auto &c : cases)
	{
		FakeDriver fake(c.version, "");
		fake.init();
		EXPECT_EQ(supported(), c.expected) << c.version;
	}
}

TEST(OpenglExtension, BufferObjectsFromTheArbNamesWhateverTheQueries)
{
	FakeDriver fake("1.4", "GL_ARB_vertex_buffer_object GL_ARB_occlusion_query");
	// Buffer objects and queries both became core in 1.5, but below it they are separate
	// extensions, so a missing query function must not take the buffer functions with it.
	fake.missing.insert("glGetQueryivARB");
	fake.init();
	EXPECT_TRUE(has_extension(T::arb_vertex_buffer_object));
	EXPECT_FALSE(has_extension(T::arb_occlusion_query));
	EXPECT_EQ(as_address(gl::glBindBuffer), fake.address_of("glBindBufferARB"));
	EXPECT_EQ(as_address(gl::glUnmapBuffer), fake.address_of("glUnmapBufferARB"));
}

TEST(OpenglExtension, ShadowExtensionIsNamedWithoutTheS)
{
	// The driver's string has GL_ARB_shadow, while the enumerator and the table's name end in an
	// s. Matching the string against the table's name would miss it.
	FakeDriver fake("1.3", "GL_ARB_shadow GL_ARB_texture_float");
	fake.init();
	EXPECT_EQ(supported(), (std::set<T>{T::arb_shadows, T::arb_texture_float}));
}

TEST(OpenglExtension, EntryPointExtensionsNeedEveryName)
{
	const std::string all = "GL_EXT_framebuffer_object GL_EXT_framebuffer_blit "
							"GL_EXT_framebuffer_multisample GL_EXT_secondary_color";
	{
		FakeDriver fake("1.3", all);
		fake.init();
		EXPECT_EQ(supported(), (std::set<T>{T::ext_framebuffer_object, T::ext_framebuffer_blit,
								   T::ext_framebuffer_multisample, T::ext_secondary_color}));
		EXPECT_EQ(as_address(gl::glGenFramebuffersEXT), fake.address_of("glGenFramebuffersEXT"));
		// Secondary colour is core from 1.4, so its EXT function goes into the pointer without a
		// suffix, unlike the framebuffer one above.
		EXPECT_EQ(as_address(gl::glSecondaryColor3f), fake.address_of("glSecondaryColor3fEXT"));
	}
	FakeDriver fake("1.3", all);
	// One name from each of the four extensions; each loss alone has to withdraw its extension,
	// though the string still lists it.
	fake.missing = {"glGenerateMipmapEXT", "glBlitFramebufferEXT",
		"glRenderbufferStorageMultisampleEXT", "glSecondaryColorPointerEXT"};
	fake.init();
	EXPECT_TRUE(supported().empty());
}

TEST(OpenglExtension, AnisotropyIsQueriedOnlyWithItsExtension)
{
	FakeDriver without("2.1", "");
	without.init();
	EXPECT_EQ(without.anisotropy_queries, 0);
	EXPECT_EQ(get_max_anisotropic_filter(), 0.0f);

	FakeDriver with("2.1", "GL_EXT_texture_filter_anisotropic");
	with.init();
	EXPECT_EQ(with.anisotropy_queries, 1);
	EXPECT_EQ(get_max_anisotropic_filter(), 16.0f);
}

TEST(OpenglExtension, VersionAndEachExtensionAreLogged)
{
	FakeDriver fake("1.3", "GL_EXT_abgr GL_EXT_blend_minmax");
	fake.init();
	const auto log = test::read_file("infos.log");
	EXPECT_NE(log.find("OpenGL version: 1.3.\n"), std::string::npos) << log;
	// Both lines are searched for as one text, which also fixes their order and that nothing
	// stands between them.
	EXPECT_NE(log.find("Supported OpenGL extensions: GL_EXT_abgr.\nSupported OpenGL extensions: "
					   "GL_EXT_blend_minmax.\n"),
		std::string::npos)
		<< log;
}
