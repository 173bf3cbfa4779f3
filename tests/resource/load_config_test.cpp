/*
 * Loads complete configurations against a fake OpenGL driver and checks the resulting quality
 * settings, allowed extensions, resources, log lines and errors. load_config is not handed a
 * driver, so init_driver has to set the process-wide extension state before it, and that state
 * stays until the next call. The tests write "config.xml" into the working directory, each
 * overwriting the one before, so they cannot run at the same time in one directory.
 */
#include "config_test_support.hpp"
#include "support/exceptions.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/resource/load_config.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace loamwick;
using loamwick::test::ConfigContext;
using loamwick::test::ConfigFile;
using loamwick::test::LogWatch;
using loamwick::test::thrown_by;
using T = OpenglExtensionType;

namespace
{
	// Lists far fewer names than there are switches; an extension can also count as supported
	// because the driver's version has it in core.
	const std::string every_extension =
		"GL_EXT_abgr GL_ARB_texture_float GL_EXT_framebuffer_object GL_EXT_framebuffer_blit "
		"GL_EXT_framebuffer_multisample GL_EXT_packed_depth_stencil "
		"GL_EXT_texture_compression_latc GL_EXT_texture_compression_s3tc "
		"GL_EXT_texture_filter_anisotropic GL_ATI_texture_compression_3dc";

	/// A driver of the given version whose extension string holds `extensions`.
	void init_driver(const std::string &version, const std::string &extensions)
	{
		// Gives each requested function a non-null address, so none looks missing. Nothing may
		// call through it, since it points to a char. Being static, it needs no capture and
		// outlives the driver object.
		static char address;
		OpenglDriver driver;
		driver.version = version;
		driver.extensions = extensions;
		driver.get_proc_address = [](const char *) -> void * { return &address; };
		driver.query_max_texture_units = [] { return 4; };
		driver.query_max_anisotropy = [] { return 2.0f; };
		init_opengl_extensions(driver);
	}

}

TEST(LoadConfig, QualityWishesAreCheckedAgainstTheDriverInOrder)
{
	struct Case
	{
		const char *name;
		const char *version;
		bool driver_has_fbo;
		bool fbo_switch;
		ConfigFile file;
		MaterialQualityType quality;
		bool shaders, reflections, shadows;
		std::string warnings;
	};
	const auto wish = [](const char *quality, bool shaders, bool reflections, bool shadows) {
		ConfigFile file;
		file.material_quality = quality;
		file.use_shaders = shaders;
		file.use_reflections = reflections;
		file.use_shadows = shadows;
		return file;
	};
	// The checks build on each other. Shaders need OpenGL 2.0, a quality above low needs shaders,
	// and reflections and shadows need frame buffers and at least medium quality. With version 1.5
	// the shaders go first, "high" then falls to low, and that in turn removes reflections and
	// shadows. Frame buffers are checked before the quality: the row with low quality and no frame
	// buffers warns about the extension only. A wish that is false gives no warning.
	const Case cases[] = {
		{"everything granted", "2.1", true, true, wish("medium", true, true, true),
			MaterialQualityType::medium, true, true, true, ""},
		{"shaders below OpenGL 2.0 take the quality and the rest with them", "1.5", true, true,
			wish("high", true, true, true), MaterialQualityType::low, false, false, false,
			"Can`t use shaders, because only OpenGL 1.5 is supported and not OpenGL 2.0.\n"
			"Need shaders for material quality high.\n"
			"Can`t use reflections, because at least medium material quality is needed.\n"
			"Can`t use shadows, because at least medium material quality is needed.\n"},
		{"frame buffers switched off", "2.1", true, false, wish("high", true, true, true),
			MaterialQualityType::high, true, false, false,
			"Can`t use reflections, because 'GL_EXT_framebuffer_object' extension is missing.\n"
			"Can`t use shadows, because 'GL_EXT_framebuffer_object' extension is missing.\n"},
		{"frame buffers missing in the driver", "2.1", false, true,
			wish("low", false, true, false), MaterialQualityType::low, false, false, false,
			"Can`t use reflections, because 'GL_EXT_framebuffer_object' extension is missing.\n"},
		{"low quality drops reflections and shadows", "2.1", true, true,
			wish("low", true, true, true), MaterialQualityType::low, true, false, false,
			"Can`t use reflections, because at least medium material quality is needed.\n"
			"Can`t use shadows, because at least medium material quality is needed.\n"},
		{"quality without shaders", "2.0", true, true, wish("medium", false, false, false),
			MaterialQualityType::low, false, false, false,
			"Need shaders for material quality medium.\n"},
	};
	test::ScopedDir data;
	// Copies each case, because the frame buffer switch is added to its file below while the table
	// is const.
	for (auto c : cases)
	{
		SCOPED_TRACE(c.name);
		init_driver(c.version, c.driver_has_fbo ? every_extension : "GL_EXT_abgr");
		c.file.switches[T::ext_framebuffer_object] = c.fbo_switch;
		test::write_config(c.file, data);
		ConfigContext config;
		// Has to exist before the load, since it reports only what is logged after its
		// construction.
		const LogWatch warnings("warnings.log");
		load_config(config.context, L"config.xml");
		const auto &settings = config.context.get_quality_settings();
		EXPECT_EQ(settings.get_material_quality(), c.quality);
		EXPECT_EQ(settings.get_use_shaders(), c.shaders);
		EXPECT_EQ(settings.get_use_reflections(), c.reflections);
		EXPECT_EQ(settings.get_use_shadows(), c.shadows);
		EXPECT_EQ(warnings.added(), c.warnings);
	}
}

TEST(LoadConfig, AllowedExtensionsAreSwitchedOnAndSupported)
{
	// Version 1.3 and a short string: the blend extensions are neither core nor named.
	init_driver("1.3", "GL_EXT_abgr GL_ARB_texture_float GL_EXT_framebuffer_object");
	ConfigFile file;
	file.switches[T::arb_texture_float] = false;
	test::ScopedDir data;
	test::write_config(file, data);
	ConfigContext config;
	const LogWatch warnings("warnings.log");
	load_config(config.context, L"config.xml");
	const auto &settings = config.context.get_quality_settings();
	// An extension must be both switched on and supported. The driver names three, and one of them
	// is switched off, which leaves two. Switches for unsupported extensions are left out without
	// a warning.
	EXPECT_EQ(settings.get_allowed_extensions(),
		(OpenglExtensionSet{T::ext_abgr, T::ext_framebuffer_object}));
	EXPECT_FALSE(settings.is_extension_allowed(T::ext_blend_color)); // switched on, not offered
	EXPECT_EQ(warnings.added(), "");

	// Reading again replaces the set.
	file.switches[T::ext_abgr] = false;
	test::write_config(file, data);
	load_config(config.context, L"config.xml");
	// The float texture switch is still off from the first round, so turning off the second one
	// leaves only frame buffers. The settings reference is not fetched again: it has to show the
	// new set.
	EXPECT_EQ(settings.get_allowed_extensions(), (OpenglExtensionSet{T::ext_framebuffer_object}));
}

TEST(LoadConfig, EveryListGoesToItsManagerInOrderAndIsReloaded)
{
	init_driver("2.1", every_extension);
	test::ScopedDir data;
	test::write_config(ConfigFile(), data);
	ConfigContext config;
	const LogWatch infos("infos.log");
	load_config(config.context, L"config.xml");
	EXPECT_TRUE(config.meshes->has_resource(L"mesh-1"));
	EXPECT_TRUE(config.textures->has_resource(L"file-texture-1"));
	EXPECT_TRUE(config.materials->has_resource(L"compound-material-1"));
	EXPECT_TRUE(config.shaders->has_resource(L"shader-1"));
	EXPECT_TRUE(config.frame_buffers->has_resource(L"framebuffer-1"));
	const auto log = infos.added();
	std::size_t at = 0;
	for (const char *type : {"mesh", "file-texture", "compound-material", "shader", "framebuffer"})
	{
		const std::string line =
			std::string("Loading resource '") + type + "-1' of type '" + type + "'.";
		const auto found = log.find(line, at);
		ASSERT_NE(found, std::string::npos) << line << "\n" << log;
		// The next search starts at this match, so a resource loaded before its predecessor in the
		// list is not found and the test fails.
		at = found;
	}
	EXPECT_EQ(config.context.get_file_system().get_archives().size(), 1u);

	// A second read clears the managers first: one resource each, with a new id.
	load_config(config.context, L"config.xml");
	EXPECT_EQ(config.meshes->get_resource_count(), 1u);
	// Five resources were loaded in the first round, so id 2 means that the mesh manager counts
	// its ids by itself and does not start again when it is cleared.
	EXPECT_EQ(config.meshes->get_resource(L"mesh-1")->get_id(), 2u);
}

TEST(LoadConfig, MalformedConfigurationsFail)
{
	init_driver("2.1", every_extension);
	std::string swapped = test::extension_switches({});
	const std::string second = "\t\t<GL_ARB_texture_float>true</GL_ARB_texture_float>\n";
	const std::string third = "\t\t<GL_EXT_framebuffer_object>true</GL_EXT_framebuffer_object>\n";
	const auto at = swapped.find(second);
	ASSERT_NE(at, std::string::npos);
	// Overwrites both lines in one go, which works only while the third switch directly follows
	// the second in the table. The check above is needed because replace throws when the position
	// is npos.
	swapped.replace(at, second.size() + third.size(), third + second);

	struct Case
	{
		const char *name;
		ConfigFile file;
		const wchar_t *type;
		const wchar_t *message_start;
	};
	ConfigFile swapped_file;
	swapped_file.extensions_xml = swapped;
	ConfigFile unknown_quality;
	unknown_quality.material_quality = "ultra";
	ConfigFile not_boolean;
	// This single line replaces the whole set of switches. The load has to fail on its value "on"
	// before it can miss the switches that would follow.
	not_boolean.extensions_xml = "\t\t<GL_EXT_abgr>on</GL_EXT_abgr>\n";
	const Case cases[] = {
		{"two extension switches swapped", swapped_file, L"io_error",
			L"Expected element node 'GL_ARB_texture_float', but found node "
			L"'GL_EXT_framebuffer_object' at line "},
		{"unknown material quality", unknown_quality, L"io_error",
			L"Unknown value 'ultra' for 'material_quality' in './config.xml' at line 35 column 21: "
			L"MaterialQualityType accepts low, medium, high."},
		{"switch that is no boolean", not_boolean, L"invalid_parameter",
			L"Expected boolean value 'true', 'yes', '1', 'false', 'no' or '0', but found value "
			L"'on'"},
	};
	test::ScopedDir data;
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		test::write_config(c.file, data);
		ConfigContext config;
		const auto e = thrown_by([&] { load_config(config.context, L"config.xml"); });
		EXPECT_EQ(e.get_type_name(), c.type);
		// Searching backwards from position 0 can match only at the start, so this compares the
		// beginning of the message and leaves the rest open, such as the line number after "at
		// line ".
		EXPECT_EQ(e.get_description().rfind(c.message_start, 0), 0u) << e.get_text();
	}
}

TEST(LoadConfig, MissingFileIsAnIoError)
{
	// No driver is set up here, because opening the file fails before the extensions matter. The
	// message shows the path with "./" put in front of the name that was passed.
	ConfigContext config;
	const auto e = thrown_by([&] { load_config(config.context, L"no-such-config.xml"); });
	EXPECT_EQ(e.get_type_name(), L"io_error");
	EXPECT_EQ(e.get_description(), L"Can`t open file './no-such-config.xml'.");
}
