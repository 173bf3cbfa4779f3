/*
 * Registers the image codecs, archive factories and light buffer factory once per process.
 */
#include "loamwick/scene/library.hpp"

#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/fs/archive_loader.hpp"
#include "loamwick/image/image_loader.hpp"
#include "loamwick/scene/light_buffer.hpp"

namespace loamwick
{
	void initialize_library()
	{
		static bool initialized = false;
		if (initialized)
		{
			return;
		}
		// Set before the registrations, so a call made during them returns at once, and a failed
		// one is not repeated.
		initialized = true;
		log_info(LogCategoryType::library, format_message(L"Using '%1%' mode.", L"release"));
		register_image_codecs();
		register_archive_factories();
		install_light_buffer_factory();
	}
}
