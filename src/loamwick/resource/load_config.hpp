#pragma once

#include <string>

namespace loamwick
{
	class ResourceContext;

	/// Reads the engine configuration from the working directory (not from the archives): the
	/// file system's archives, the extension switches, the quality settings, and the five resource
	/// lists, each into its freshly cleared manager. Wishes the driver cannot grant are dropped
	/// with a warning. Needs the extension layer initialised.
	void load_config(ResourceContext &context, const std::wstring &file_name);
}
