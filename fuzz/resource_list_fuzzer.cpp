// Resource list files and the XML of every resource kind: the list walk of each manager, every
// resource registered from it (meshes in memory and in buffer objects, file and render textures,
// compound materials with their members, shaders with their parameters, frame buffers), each one
// written back as XML; and vertex formats read from "vertex_element" elements.
//
// Input: one byte picks the list (and the material manager's compound mode), one byte the quality
// settings (for a vertex format: its element count), the rest is the file.

#include "support/fuzz_setup.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/xml_file.hpp"
#include "loamwick/image/texture_manager.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/mesh/vertex_element_util.hpp"
#include "loamwick/mesh/vertex_tool.hpp"
#include "loamwick/resource/resource_manager.hpp"
#include "loamwick/scene/frame_buffer_manager.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/shader_manager.hpp"

using namespace loamwick;

namespace
{
	void set_quality(QualitySettings &settings, std::uint8_t bits)
	{
		settings.set_material_quality(static_cast<MaterialQualityType>(bits % 3));
		settings.set_use_shaders((bits & 0x04) != 0);
		settings.set_use_reflections((bits & 0x08) != 0);
		settings.set_use_shadows((bits & 0x10) != 0);
		OpenglExtensionSet allowed;
		if ((bits & 0x20) != 0)
		{
			for (const auto &row : OpenglExtensionUtil::rows())
			{
				allowed.insert(row.value);
			}
		}
		settings.set_allowed_extensions(allowed);
	}

	void save_all(const ResourceManager &manager)
	{
		XmlWriter writer(L"/dev/null");
		writer.start_element(manager.get_list_name());
		for (const auto &resource : manager.get_resources())
		{
			resource->save_xml(writer);
		}
		writer.end_element();
	}

	/// A root element holding `count` "vertex_element" elements, made into a format as a
	/// creator would.
	void read_vertex_format(std::uint8_t count, std::string_view text)
	{
		MemorySource source(L"format.xml", L"", text);
		XmlFile reader(source);
		reader.read_element_start();
		VertexElements elements;
		while (elements.size() < count % 16)
		{
			VertexElement element;
			element.load_xml(reader);
			elements.push_back(element);
		}
		VertexElementUtil::prepare(elements);
		VertexTool tool(elements, 4);
		for (const auto &element : elements)
		{
			tool.set_value(element.semantic, 3, Vec4(1.0f, 2.0f, 3.0f, 4.0f));
			tool.get_value(element.semantic, 3);
		}
	}
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::silence_logs();
	fuzz::init_fake_driver();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	if (size > 0xFFFFFFFFu)
	{
		return -1;
	}
	const fuzz::MemoryWatch watch(size);
	fuzz::Input input(data, size);
	const std::uint8_t list = input.take_byte() % 7;
	const std::uint8_t quality = input.take_byte();
	try
	{
		if (list == 6)
		{
			read_vertex_format(quality, input.rest());
			return 0;
		}
		fuzz::Engine engine;
		set_quality(engine.context.get_quality_settings(), quality);
		engine.archive->add(L"list.xml", std::string(input.rest()));
		engine.materials->set_keep_compound(list == 3);
		ResourceManager *managers[] = {engine.meshes.get(), engine.textures.get(),
			engine.materials.get(), engine.materials.get(), engine.shaders.get(),
			engine.frame_buffers.get()};
		ResourceManager &manager = *managers[list];
		try
		{
			manager.load_resources(L"list.xml");
		}
		catch (const ExtendedException &failure)
		{
			fuzz::refused(failure);
		}
		save_all(manager);
	}
	catch (const ExtendedException &failure)
	{
		fuzz::refused(failure);
	}
	return 0;
}
