#pragma once

#include "loamwick/core/extended_exception.hpp"
#include "support/exceptions.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/fs/abstract_archive.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/resource/resource_context.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <cstdint>
#include <string>

namespace loamwick
{
	class Shader;
}

namespace loamwick::test
{
	/// Files held in memory, for shader sources and resource lists.
	class MemoryArchive : public AbstractArchive
	{
	public:
		void add(const std::wstring &name, const std::string &bytes) { files[name] = bytes; }

		bool has_file(const std::wstring &name) const override { return files.count(name) != 0; }
		std::shared_ptr<DataSource> get_file(const std::wstring &name) override
		{
			return std::make_shared<MemorySource>(name, L"memory/",
				std::string_view(files.at(name)));
		}
		std::wstring get_type_name() const override { return L"memory"; }
		std::wstring get_name() const override { return L"memory"; }

	private:
		std::map<std::wstring, std::string> files;
	};

	/// A resource context whose file system is one memory archive, with shader, texture and
	/// material managers.
	class ShaderResources
	{
	public:
		ShaderResources();
		~ShaderResources();

		/// A file of the file system.
		void add_file(const std::wstring &name, const std::string &bytes)
		{
			archive->add(name, bytes);
		}
		/// A 1 × 1 RGBA8 file texture of one colour, registered under the name.
		void add_texture(const std::wstring &name, std::uint8_t r, std::uint8_t g, std::uint8_t b,
			std::uint8_t a);

		ResourceContext context;
		std::shared_ptr<MemoryArchive> archive = std::make_shared<MemoryArchive>();
	};

	/// The shader described by the XML of a "shader" element, registered in the manager.
	std::shared_ptr<Shader> add_shader(ShaderResources &resources, const std::string &xml);
	/// A "shader" element with one file per stage (none when the source is empty) and
	/// parameters; registers the sources as name.vert and name.frag.
	std::string shader_xml(ShaderResources &resources, const std::string &name,
		const std::string &vertex, const std::string &fragment,
		const std::string &parameters = "");

	/// Draws a quad over the whole frame buffer with the current program or fixed-function state.
	void draw_full_quad();

	/// Rebuilds the extension state from a driver that reports the given version, extensions
	/// and texture units (entry points from the real one), and restores the real driver's state
	/// when it goes.
	class FakeDriver
	{
	public:
		FakeDriver(const std::string &version, const std::string &extensions, int units = 4);
		~FakeDriver();
		FakeDriver(const FakeDriver &) = delete;
		FakeDriver &operator=(const FakeDriver &) = delete;
	};
}
