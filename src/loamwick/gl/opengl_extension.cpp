/*
 * Finds out what the OpenGL driver offers and loads the function pointers for it.
 * init_opengl_extensions clears earlier results, climbs the core versions from 1.1 until one is
 * not claimed or fails to load, then tests the extensions, many of which count as present from a
 * certain core version on. The results sit in one shared ExtensionState that the query functions
 * read; before an init they report version 1.1, no extensions and limits of 0. The overload that
 * takes only get_proc_address asks OpenGL directly and so needs a current context.
 */
#include "loamwick/gl/opengl_extension.hpp"

#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/gl/opengl.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace loamwick
{
	// These names are more than log text: ExtensionDetector searches the driver's extension string
	// for them, so a changed spelling changes what is detected. arb_shadows is the exception, as
	// it is looked up under a name of its own.
	void OpenglExtensionTypeName::insert_rows(EnumRows<OpenglExtensionType> &rows)
	{
		using T = OpenglExtensionType;
		rows.add({T::ext_abgr, L"GL_EXT_abgr"});
		rows.add({T::arb_texture_float, L"GL_ARB_texture_float"});
		rows.add({T::ext_framebuffer_object, L"GL_EXT_framebuffer_object"});
		rows.add({T::ext_framebuffer_blit, L"GL_EXT_framebuffer_blit"});
		rows.add({T::ext_framebuffer_multisample, L"GL_EXT_framebuffer_multisample"});
		rows.add({T::ext_packed_depth_stencil, L"GL_EXT_packed_depth_stencil"});
		rows.add({T::ext_texture_compression_latc, L"GL_EXT_texture_compression_latc"});
		rows.add({T::ext_texture_compression_s3tc, L"GL_EXT_texture_compression_s3tc"});
		rows.add({T::ext_texture_filter_anisotropic, L"GL_EXT_texture_filter_anisotropic"});
		rows.add({T::ati_texture_compression_3dc, L"GL_ATI_texture_compression_3dc"});
		rows.add({T::ext_blend_color, L"GL_EXT_blend_color"});
		rows.add({T::ext_blend_func_separate, L"GL_EXT_blend_func_separate"});
		rows.add({T::ext_blend_minmax, L"GL_EXT_blend_minmax"});
		rows.add({T::nv_blend_square, L"GL_NV_blend_square"});
		rows.add({T::ext_blend_subtract, L"GL_EXT_blend_subtract"});
		rows.add({T::sgis_generate_mipmap, L"GL_SGIS_generate_mipmap"});
		rows.add({T::arb_point_parameters, L"GL_ARB_point_parameters"});
		rows.add({T::ext_secondary_color, L"GL_EXT_secondary_color"});
		rows.add({T::arb_shadows, L"GL_ARB_shadows"});
		rows.add({T::ext_stencil_wrap, L"GL_EXT_stencil_wrap"});
		rows.add({T::arb_texture_env_crossbar, L"GL_ARB_texture_env_crossbar"});
		rows.add({T::ext_texture_lod_bias, L"GL_EXT_texture_lod_bias"});
		rows.add({T::arb_texture_mirrored_repeat, L"GL_ARB_texture_mirrored_repeat"});
		rows.add({T::arb_occlusion_query, L"GL_ARB_occlusion_query"});
		rows.add({T::arb_vertex_buffer_object, L"GL_ARB_vertex_buffer_object"});
		rows.add({T::arb_texture_non_power_of_two, L"GL_ARB_texture_non_power_of_two"});
	}

	namespace
	{
		// Consecutive and ascending from 0: the values are compared with <, counted through in
		// detect_version, computed from the minor number in parse_driver_version and used as
		// indexes into version_texts.
		enum VersionIndex : int
		{
			version_1_1 = 0,
			version_1_2,
			version_1_3,
			version_1_4,
			version_1_5,
			version_2_0,
			version_2_1
		};

		// Must keep the order and count of VersionIndex.
		constexpr std::array<const wchar_t *, 7> version_texts = {
			L"1.1", L"1.2", L"1.3", L"1.4", L"1.5", L"2.0", L"2.1"};

		// The defaults are what the query functions report before detection, and what a limit
		// keeps when its feature is absent.
		struct ExtensionState
		{
			int version = version_1_1;
			OpenglExtensionSet supported;
			int max_texture_units = 0;
			float max_anisotropy = 0.0f;
		};

		ExtensionState &state()
		{
			static ExtensionState instance;
			return instance;
		}

		/// The version a GL_VERSION text ("major.minor[.release] vendor text") claims, capped at
		/// 2.1; 1.1 when the text says nothing readable.
		int parse_driver_version(const std::string &text)
		{
			int major = 0;
			int minor = 0;
			// Both numbers must be read. "1.5.0 text" gives 1 and 5, and whatever follows is
			// ignored.
			if (std::sscanf(text.c_str(), "%d.%d", &major, &minor) != 2)
			{
				return version_1_1;
			}
			// Later versions land here too: "4.6" counts as 2.1.
			if (major > 2 || (major == 2 && minor >= 1))
			{
				return version_2_1;
			}
			if (major == 2)
			{
				return version_2_0;
			}
			if (major == 1 && minor >= 1)
			{
				// Minor 3 gives index 2, version_1_3. The cap matters because a minor of 6 would
				// give index 5, which is version_2_0.
				return std::min(minor - 1, static_cast<int>(version_1_5));
			}
			// Reached by versions below 1.1, such as "1.0".
			return version_1_1;
		}

		// Writes the pointer only when the name resolves. Names loaded before a missing one in the
		// same group stay set, so a non-null pointer does not prove that its version or extension
		// counts; ask the has_ functions instead.
		template <typename Pointer>
		bool load_entry(const GetProcAddress &resolve, Pointer &pointer, const char *name)
		{
			void *address = resolve(name);
			if (address == nullptr)
			{
				return false;
			}
			pointer = reinterpret_cast<Pointer>(address);
			return true;
		}

		// Each group stops at its first missing name; the && chain keeps the order.
#define LOAMWICK_GL_LOAD(type, name) &&load_entry(resolve, gl::name, #name)
// The suffix joins the name looked up, not the pointer: the address of an EXT or ARB function goes
// into the pointer without a suffix, so callers use one name whichever way it was loaded.
#define LOAMWICK_GL_LOAD_EXT(type, name) &&load_entry(resolve, gl::name, #name "EXT")
#define LOAMWICK_GL_LOAD_ARB(type, name) &&load_entry(resolve, gl::name, #name "ARB")

		bool load_version_group(const GetProcAddress &resolve, int version)
		{
			switch (version)
			{
			case version_1_2:
				// The leading true gives the first && of the expanded list its left operand: true
				// && load_entry(...) && load_entry(...).
				return true LOAMWICK_GL_1_2(LOAMWICK_GL_LOAD);
			case version_1_3:
				return true LOAMWICK_GL_1_3(LOAMWICK_GL_LOAD);
			case version_1_4:
				return true LOAMWICK_GL_1_4(LOAMWICK_GL_LOAD);
			case version_1_5:
				return true LOAMWICK_GL_1_5(LOAMWICK_GL_LOAD);
			case version_2_0:
				return true LOAMWICK_GL_2_0(LOAMWICK_GL_LOAD);
			case version_2_1:
				return true LOAMWICK_GL_2_1(LOAMWICK_GL_LOAD);
			default:
				// version_1_1 has no group to load; detection starts from it without a check.
				return false;
			}
		}

		bool load_framebuffer_object(const GetProcAddress &resolve)
		{
			return true LOAMWICK_GL_EXT_FRAMEBUFFER_OBJECT(LOAMWICK_GL_LOAD);
		}

		bool load_secondary_color_ext(const GetProcAddress &resolve)
		{
			return true LOAMWICK_GL_1_4_SECONDARY_COLOR(LOAMWICK_GL_LOAD_EXT);
		}

		bool load_occlusion_query_arb(const GetProcAddress &resolve)
		{
			return true LOAMWICK_GL_1_5_QUERY(LOAMWICK_GL_LOAD_ARB);
		}

		bool load_vertex_buffer_object_arb(const GetProcAddress &resolve)
		{
			return true LOAMWICK_GL_1_5_BUFFER(LOAMWICK_GL_LOAD_ARB);
		}

#undef LOAMWICK_GL_LOAD
#undef LOAMWICK_GL_LOAD_EXT
#undef LOAMWICK_GL_LOAD_ARB

		// load_entry leaves a pointer alone when its name is missing, so without this reset a
		// second init could keep addresses from the first.
		void reset_entry_points()
		{
#define LOAMWICK_GL_RESET(type, name) gl::name = nullptr;
			LOAMWICK_GL_ALL(LOAMWICK_GL_RESET)
#undef LOAMWICK_GL_RESET
		}

		/// The groups in order, each tried only after the previous one counted. A group counts
		/// when all its names resolve and the driver reports at least its version: with glvnd
		/// every name that begins with "gl" resolves, implemented or not.
		int detect_version(const OpenglDriver &driver)
		{
			const int driver_version = parse_driver_version(driver.version);
			int version = version_1_1;
			for (int next = version_1_2; next <= version_2_1; ++next)
			{
				// The claimed version is tested first, so no names of a higher group are resolved.
				// A driver that claims 1.5 stops at version_2_0 before any of that group's
				// pointers are written.
				if (next > driver_version || !load_version_group(driver.get_proc_address, next))
				{
					break;
				}
				version = next;
				// Multitexturing joined the core in 1.3, so below that version the limit stays 0.
				// The query is optional.
				if (version == version_1_3 && driver.query_max_texture_units)
				{
					state().max_texture_units = driver.query_max_texture_units();
				}
			}
			return version;
		}

		// Fills the supported set and the anisotropy limit in state(). It needs the final core
		// version, because that decides which extensions count without being named.
		class ExtensionDetector
		{
		public:
			ExtensionDetector(const OpenglDriver &driver, int version)
				: driver(driver), version(version)
			{
			}

			void detect()
			{
				using T = OpenglExtensionType;
				const auto &resolve = driver.get_proc_address;
				add_if_named(T::ext_abgr);
				add_if_named(T::arb_texture_float);
				// The name test comes first and && stops there when it fails, so entry points are
				// loaded only for an extension the driver lists; an address alone proves nothing.
				add_if(T::ext_framebuffer_object,
					named(T::ext_framebuffer_object) && load_framebuffer_object(resolve));
				add_if(T::ext_framebuffer_blit,
					named(T::ext_framebuffer_blit) &&
						load_entry(resolve, gl::glBlitFramebufferEXT, "glBlitFramebufferEXT"));
				add_if(T::ext_framebuffer_multisample,
					named(T::ext_framebuffer_multisample) &&
						load_entry(resolve, gl::glRenderbufferStorageMultisampleEXT,
							"glRenderbufferStorageMultisampleEXT"));
				add_if_named(T::ext_packed_depth_stencil);
				add_if_named(T::ext_texture_compression_latc);
				add_if_named(T::ext_texture_compression_s3tc);
				// The limit is asked for only when the extension is present, as OpenGL does not
				// know the enum otherwise; it stays 0 in that case.
				if (add_if_named(T::ext_texture_filter_anisotropic) && driver.query_max_anisotropy)
				{
					state().max_anisotropy = driver.query_max_anisotropy();
				}
				add_if_named(T::ati_texture_compression_3dc);

				// From 1.4 on the loader is not run, so it cannot replace a pointer set by the
				// version step. Below 1.4 the EXT function takes the place of the core one.
				add_from(version_1_4, T::ext_blend_color,
					[&] { return load_entry(resolve, gl::glBlendColor, "glBlendColorEXT"); });
				add_from(version_1_4, T::ext_blend_func_separate, [&] {
					return load_entry(resolve, gl::glBlendFuncSeparate, "glBlendFuncSeparateEXT");
				});
				add_from(version_1_4, T::ext_blend_minmax, [&] {
					return load_entry(resolve, gl::glBlendEquation, "glBlendEquationEXT");
				});
				// Without a loader, the version or the name alone decides.
				add_from(version_1_4, T::nv_blend_square);
				add_from(version_1_4, T::ext_blend_subtract);
				add_from(version_1_4, T::sgis_generate_mipmap);
				add_from(version_1_4, T::arb_point_parameters);
				add_from(version_1_4, T::ext_secondary_color,
					[&] { return load_secondary_color_ext(resolve); });
				// The value is named with an "s" that the driver's extension does not have.
				add_if(T::arb_shadows, version >= version_1_4 || named("GL_ARB_shadow"));
				add_from(version_1_4, T::ext_stencil_wrap);
				add_from(version_1_4, T::arb_texture_env_crossbar);
				add_from(version_1_4, T::ext_texture_lod_bias);
				add_from(version_1_4, T::arb_texture_mirrored_repeat);
				// On a 1.4 driver that names GL_ARB_occlusion_query, the ARB entry points must
				// load; on 1.5 the extension is added at once.
				add_from(version_1_5, T::arb_occlusion_query,
					[&] { return load_occlusion_query_arb(resolve); });
				add_from(version_1_5, T::arb_vertex_buffer_object,
					[&] { return load_vertex_buffer_object_arb(resolve); });
				add_from(version_2_0, T::arb_texture_non_power_of_two);
			}

		private:
			/// A plain substring search of the extension string.
			bool named(const std::string &name) const
			{
				return driver.extensions.find(name) != std::string::npos;
			}

			bool named(OpenglExtensionType extension) const
			{
				// The table's names are plain ASCII.
				const auto &name = OpenglExtensionUtil::get_str(extension);
				std::string ascii;
				for (const wchar_t c : name)
				{
					ascii += static_cast<char>(c);
				}
				return named(ascii);
			}

			// Hands the condition back so that a caller can tie a further query to it, as detect
			// does for anisotropy.
			bool add_if(OpenglExtensionType extension, bool condition)
			{
				if (condition)
				{
					state().supported.insert(extension);
				}
				return condition;
			}

			bool add_if_named(OpenglExtensionType extension)
			{
				return add_if(extension, named(extension));
			}

			/// Part of the core from `core_version` on; before that the extension must be named
			/// and its entry points must load.
			template <typename Load>
			void add_from(int core_version, OpenglExtensionType extension, Load load)
			{
				// The order of the tests keeps load from running when the core version suffices or
				// the extension is not named.
				add_if(extension, version >= core_version || (named(extension) && load()));
			}

			void add_from(int core_version, OpenglExtensionType extension)
			{
				add_from(core_version, extension, [] { return true; });
			}

			// Held by reference, so the driver must outlive the detector; init_opengl_extensions
			// uses the detector within a single statement.
			const OpenglDriver &driver;
			const int version;
		};

		std::string get_driver_string(GLenum name)
		{
			const auto *text = reinterpret_cast<const char *>(glGetString(name));
			// glGetString returns null on an error, and a std::string must not be built from null.
			// An empty text then reads as version 1.1 or as no named extensions.
			return text == nullptr ? std::string() : std::string(text);
		}
	}

	void init_opengl_extensions(const GetProcAddress &get_proc_address)
	{
		// Wraps the live context in an OpenglDriver, so the other overload does all the detection
		// without asking OpenGL for strings or limits itself.
		OpenglDriver driver;
		driver.get_proc_address = get_proc_address;
		driver.version = get_driver_string(GL_VERSION);
		driver.extensions = get_driver_string(GL_EXTENSIONS);
		// Passed as functions because the limits may be asked for only once the version or
		// extension behind them is known to be there.
		driver.query_max_texture_units = [] {
			GLint value = 0;
			glGetIntegerv(GL_MAX_TEXTURE_UNITS, &value);
			return static_cast<int>(value);
		};
		driver.query_max_anisotropy = [] {
			// Stays 0 if OpenGL rejects the query and writes nothing.
			GLfloat value = 0.0f;
			glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &value);
			return static_cast<float>(value);
		};
		init_opengl_extensions(driver);
	}

	void init_opengl_extensions(const OpenglDriver &driver)
	{
		// Detection only inserts extensions and sets limits for what it finds, so results of an
		// earlier init would otherwise linger.
		state() = ExtensionState();
		reset_entry_points();

		// Stored before the log line and the detector below, which both read it.
		state().version = detect_version(driver);
		log_info(LogCategoryType::opengl,
			format_message(L"OpenGL version: %1%.", get_opengl_version()));

		ExtensionDetector(driver, state().version).detect();
		for (const auto &row : OpenglExtensionUtil::rows())
		{
			if (has_extension(row.value))
			{
				log_info(LogCategoryType::opengl,
					format_message(L"Supported OpenGL extensions: %1%.", row.name));
			}
		}
	}

	std::wstring get_opengl_version()
	{
		// The index is in range because detection yields only values from version_1_1 to
		// version_2_1.
		return version_texts[static_cast<std::size_t>(state().version)];
	}

	bool has_opengl_version_1_2()
	{
		// Versions are cumulative: with 2.1 detected, this and the checks below for lower versions
		// hold as well.
		return state().version >= version_1_2;
	}

	bool has_opengl_version_1_3()
	{
		return state().version >= version_1_3;
	}

	bool has_opengl_version_1_4()
	{
		return state().version >= version_1_4;
	}

	bool has_opengl_version_1_5()
	{
		return state().version >= version_1_5;
	}

	bool has_opengl_version_2_0()
	{
		return state().version >= version_2_0;
	}

	bool has_opengl_version_2_1()
	{
		return state().version >= version_2_1;
	}

	bool has_extension(OpenglExtensionType extension)
	{
		return state().supported.count(extension) != 0;
	}

	int get_max_texture_units()
	{
		// 0 when the version is below 1.3 or the driver gave no query.
		return state().max_texture_units;
	}

	float get_max_anisotropic_filter()
	{
		// 0 without GL_EXT_texture_filter_anisotropic, so a caller can tell that no limit was
		// read.
		return state().max_anisotropy;
	}
}
