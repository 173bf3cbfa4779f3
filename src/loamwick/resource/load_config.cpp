/*
 * Applies the configuration file to a resource context in one pass over the XML. Archives come
 * first, then the extension switches, the quality settings and finally the resource lists. Each
 * step builds on earlier ones: quality wishes are checked against the allowed extensions, and the
 * lists are opened through the context's file system. Settings that cannot be granted are lowered
 * with a warning instead of stopping the load.
 */
#include "loamwick/resource/load_config.hpp"

#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/fs/xml_file.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/resource/resource_manager.hpp"

#include <array>

namespace loamwick
{
	namespace
	{
		void warn(const std::wstring &message)
		{
			log_warning(LogCategoryType::opengl, message);
		}

		void read_extensions(XmlReader &reader, QualitySettings &settings)
		{
			reader.read_element_start(L"opengl_extensions");
			OpenglExtensionSet allowed;
			for (const auto &row : OpenglExtensionUtil::rows())
			{
				// The value is read before the driver is asked, so each switch is consumed from
				// the XML even when the extension is missing. Swapping the operands would leave
				// the reader on an unread element.
				if (reader.read_value<bool>(row.name) && has_extension(row.value))
				{
					allowed.insert(row.value);
				}
			}
			settings.set_allowed_extensions(allowed);
			reader.read_element_end();
		}

		/// A wish for frame buffer rendering, granted when the frame buffer extension is allowed.
		bool grant_frame_buffer_use(bool wanted, const QualitySettings &settings,
			const wchar_t *message)
		{
			constexpr auto needed = OpenglExtensionType::ext_framebuffer_object;
			if (wanted && !settings.is_extension_allowed(needed))
			{
				warn(format_message(message, needed));
				return false;
			}
			return wanted;
		}

		// Material quality is settled first because the later checks depend on it. With medium
		// quality but no shaders, quality drops to low, and then reflections and shadows are
		// switched off as well, each with its own warning.
		void make_consistent(QualitySettings &settings)
		{
			if (settings.get_material_quality() > MaterialQualityType::low &&
				!settings.get_use_shaders())
			{
				warn(format_message(L"Need shaders for material quality %1%.",
					settings.get_material_quality()));
				settings.set_material_quality(MaterialQualityType::low);
			}
			if (settings.get_material_quality() > MaterialQualityType::low)
			{
				return;
			}
			if (settings.get_use_reflections())
			{
				warn(format_message(L"Can`t use reflections, because at least %1% material "
									L"quality is needed.",
					MaterialQualityType::medium));
				settings.set_use_reflections(false);
			}
			if (settings.get_use_shadows())
			{
				warn(format_message(L"Can`t use shadows, because at least %1% material quality "
									L"is needed.",
					MaterialQualityType::medium));
				settings.set_use_shadows(false);
			}
		}

		void read_quality(XmlReader &reader, QualitySettings &settings)
		{
			reader.read_element_start(L"quality");
			settings.set_material_quality(reader.read_value<MaterialQualityType>(L"material_quality"));

			const bool shaders = reader.read_value<bool>(L"use_shaders");
			if (shaders && !has_opengl_version_2_0())
			{
				warn(format_message(L"Can`t use shaders, because only OpenGL %1% is supported and "
									L"not OpenGL 2.0.",
					get_opengl_version()));
			}
			settings.set_use_shaders(shaders && has_opengl_version_2_0());

			// Depends on read_extensions having stored the allowed set; with the default empty set
			// the wish would be refused.
			settings.set_use_reflections(grant_frame_buffer_use(reader.read_value<bool>(
																	L"use_reflections"),
				settings, L"Can`t use reflections, because '%1%' extension is missing."));
			settings.set_use_shadows(grant_frame_buffer_use(reader.read_value<bool>(L"use_shadows"),
				settings, L"Can`t use shadows, because '%1%' extension is missing."));
			reader.read_element_end();

			// Waits until all four settings are stored, because it compares them with one another.
			make_consistent(settings);
		}

		void read_resources(XmlReader &reader, const ResourceContext &context)
		{
			// Each name serves twice: as the element holding the list's file name and as the key
			// for finding the manager, so it must equal that manager's get_list_name().
			static const std::array<const wchar_t *, 5> lists = {
				L"meshs", L"textures", L"materials", L"shaders", L"frame-buffers"};
			reader.read_element_start(L"resources");
			for (const wchar_t *list : lists)
			{
				const auto file_name = reader.read_value<std::wstring>(list);
				auto &manager = context.get_resource_manager(list);
				// Without clearing, add_resource would refuse names left from an earlier
				// configuration and keep the old resources.
				manager.clear();
				manager.load_resources(file_name);
			}
			reader.read_element_end();
		}
	}

	void load_config(ResourceContext &context, const std::wstring &file_name)
	{
		FileSource source(file_name, L"./");
		XmlFile reader(source);
		reader.read_element_start(L"config");
		context.get_file_system().load_archives(reader);
		read_extensions(reader, context.get_quality_settings());
		read_quality(reader, context.get_quality_settings());
		read_resources(reader, context);
		reader.read_element_end();
	}
}
