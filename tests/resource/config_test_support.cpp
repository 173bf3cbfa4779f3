/*
 * Prepares what a configuration test needs: a context with its managers, the files on disk and a
 * view of what a log gained. A test writes the configuration, creates the context, starts watching
 * a log and only then loads. The list and element names appear both in the context's constructor
 * and in the writer, and the two sets must agree for a list to reach its manager.
 */
#include "config_test_support.hpp"

#include "loamwick/fs/archive_loader.hpp"

#include <fstream>

namespace loamwick::test
{
	ConfigContext::ConfigContext()
		: meshes(std::make_shared<ListManager>(context, L"meshs", L"mesh")),
		  textures(std::make_shared<ListManager>(context, L"textures", L"file-texture")),
		  materials(std::make_shared<ListManager>(context, L"materials", L"compound-material")),
		  shaders(std::make_shared<ListManager>(context, L"shaders", L"shader")),
		  frame_buffers(std::make_shared<ListManager>(context, L"frame-buffers", L"framebuffer"))
	{
		context.set_mesh_manager(meshes);
		context.set_texture_manager(textures);
		context.set_material_manager(materials);
		context.set_shader_manager(shaders);
		context.set_frame_buffer_manager(frame_buffers);
		ensure_archive_factories();
	}

	// Walks the table rather than the map, so that each extension gets an element, in table order;
	// the reader rejects switches in another order. An extension absent from the map is written as
	// true.
	std::string extension_switches(const std::map<OpenglExtensionType, bool> &switches)
	{
		std::string xml;
		for (const auto &row : OpenglExtensionUtil::rows())
		{
			const auto found = switches.find(row.value);
			const bool on = found == switches.end() || found->second;
			const std::string name(row.name.begin(), row.name.end());
			xml += "\t\t<" + name + ">" + (on ? "true" : "false") + "</" + name + ">\n";
		}
		return xml;
	}

	void write_config(const ConfigFile &config, const ScopedDir &data)
	{
		const std::pair<const char *, const char *> lists[] = {{"meshs", "mesh"},
			{"textures", "file-texture"}, {"materials", "compound-material"},
			{"shaders", "shader"}, {"frame-buffers", "framebuffer"}};
		std::string resources;
		for (const auto &[list, element] : lists)
		{
			const std::string file = std::string("lists/") + list + ".xml";
			// The resource is named after the element, not the list: "textures" holds
			// "file-texture-1".
			data.write(file, std::string("<") + list + ">\n\t<" + element + "><name>" + element +
								 "-1</name></" + element + ">\n</" + list + ">\n");
			resources += std::string("\t\t<") + list + ">" + file + "</" + list + ">\n";
		}
		auto b = [](bool value) { return value ? "true" : "false"; };
		const std::string extensions = config.extensions_xml.empty()
			? extension_switches(config.switches)
			: config.extensions_xml;
		// The temporary stream closes at the end of this statement, so the file is complete on
		// return. A test expects an error at a fixed line and column of this text, so layout
		// changes before the material quality break it.
		std::ofstream("config.xml", std::ios::binary | std::ios::trunc)
			<< "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n"
			<< "\t<archives>\n\t\t<dir>" << data.path().string() << "</dir>\n\t</archives>\n"
			<< "\t<opengl_extensions>\n" << extensions << "\t</opengl_extensions>\n"
			<< "\t<quality>\n\t\t<material_quality>" << config.material_quality
			<< "</material_quality>\n\t\t<use_shaders>" << b(config.use_shaders)
			<< "</use_shaders>\n\t\t<use_reflections>" << b(config.use_reflections)
			<< "</use_reflections>\n\t\t<use_shadows>" << b(config.use_shadows)
			<< "</use_shadows>\n\t</quality>\n"
			<< "\t<resources>\n" << resources << "\t</resources>\n</config>\n";
	}

	// The parameter has been moved from by the time the size is read, hence this->file. It relies
	// on the member file being declared before start.
	LogWatch::LogWatch(std::string file) : file(std::move(file)), start(read_file(this->file).size())
	{
	}

	std::string LogWatch::added() const
	{
		const auto text = read_file(file);
		return text.size() > start ? text.substr(start) : std::string();
	}

	void ensure_archive_factories()
	{
		static const bool registered = [] {
			register_archive_factories();
			return true;
		}();
		(void)registered;
	}
}
