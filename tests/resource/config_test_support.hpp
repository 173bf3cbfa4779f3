#pragma once

// Builds "config.xml" fixtures with five resource lists in a data directory, and the five
// managers that read them, for the configuration tests with a fake or a real driver.

#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/resource/resource_manager.hpp"
#include "support/temp_dir.hpp"

#include <map>
#include <memory>
#include <string>

namespace loamwick::test
{
	/// A resource of any element name, holding only its name.
	class ListedResource : public Resource
	{
	public:
		ListedResource(const std::wstring &type, XmlReader &reader, ResourceContext *owner)
			: Resource(L"", owner), type(type)
		{
			load_xml(reader);
		}

		std::wstring get_type_name() const override { return type; }
		std::uint32_t get_memory_size() const override { return 0; }

	protected:
		void do_load() override {}
		void do_unload() override {}
		void do_use() override {}
		void do_save_to_xml(XmlWriter &writer) const override
		{
			writer.write_element(L"name", get_name());
		}
		void do_load_from_xml(XmlReader &reader) override
		{
			set_name(reader.read_value<std::wstring>(L"name"));
		}

	private:
		std::wstring type;
	};

	/// Stands in for a typed manager: one list name, one resource element.
	class ListManager : public ResourceManager
	{
	public:
		ListManager(ResourceContext &owner, std::wstring list, std::wstring element)
			: ResourceManager(owner), list(std::move(list)), element(std::move(element))
		{
		}

		std::wstring get_list_name() const override { return list; }
		bool is_resource_element(const std::wstring &name) const override
		{
			return name == element;
		}
		ResourcePtr load_resource(XmlReader &reader) override
		{
			return std::make_shared<ListedResource>(element, reader, &get_owner());
		}

	private:
		std::wstring list;
		std::wstring element;
	};

	/// A context with the five stand-in managers, in the scene's way.
	struct ConfigContext
	{
		ConfigContext();

		ResourceContext context;
		std::shared_ptr<ListManager> meshes;
		std::shared_ptr<ListManager> textures;
		std::shared_ptr<ListManager> materials;
		std::shared_ptr<ListManager> shaders;
		std::shared_ptr<ListManager> frame_buffers;
	};

	struct ConfigFile
	{
		std::map<OpenglExtensionType, bool> switches; // absent: true
		std::string material_quality = "low";
		bool use_shaders = false;
		bool use_reflections = false;
		bool use_shadows = false;
		/// Replaces the generated "opengl_extensions" element when not empty.
		std::string extensions_xml;
	};

	/// The 26 switch elements in ascending order.
	std::string extension_switches(const std::map<OpenglExtensionType, bool> &switches);

	/// Writes "config.xml" into the working directory, naming `data` as its one archive; the
	/// data directory gets the five lists with one resource each ("mesh-1", "texture-1", ...).
	void write_config(const ConfigFile &config, const ScopedDir &data);

	/// What a log file gained since construction.
	class LogWatch
	{
	public:
		explicit LogWatch(std::string file);
		std::string added() const;

	private:
		std::string file;
		std::size_t start;
	};

	/// Registers the archive factories once per test program.
	void ensure_archive_factories();
}
