#pragma once

#include <string>
#include <vector>

namespace loamwick::fuzz
{
	/// A resource list file: its list element and file name, and the whole text.
	struct SampleList
	{
		std::string list;
		std::string file_name;
		std::string text;
	};

	/// One list per manager, each holding every resource kind the manager reads, in the order
	/// the configuration names them: meshs, textures, materials, shaders, frame-buffers.
	std::vector<SampleList> sample_lists();

	/// Further resource lists per manager that reach the other branches of each reader.
	std::vector<SampleList> variant_lists();

	/// "config.xml" naming the given archives ("<dir>data</dir>"), every extension switch, the
	/// quality settings and the five lists.
	std::string sample_config(const std::string &archives, const std::string &quality);

	/// A root element with "vertex_element" children.
	std::string sample_vertex_format();
}
