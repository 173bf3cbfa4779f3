#pragma once

#include "formats/dds_writer.hpp"
#include "formats/map_writer.hpp"
#include "formats/q3d_writer.hpp"
#include "loamwick/fs/dir_archive.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/image/file_texture.hpp"
#include "loamwick/image/texture_manager.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/scene/scene.hpp"
#include "loamwick/shader/material.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/simple_material.hpp"
#include "support/gl_context.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace loamwick::test
{
	/// A rectangle of two triangles facing +z from (x0, y0) to (x1, y1) at height z, in one
	/// sub-mesh of the material; `columns` splits it into more vertices.
	inline formats::Q3dFile make_plate(const std::string &material, float x0 = -1, float y0 = -1,
		float x1 = 1, float y1 = 1, float z = 0, std::uint32_t columns = 1)
	{
		formats::Q3dFile file;
		for (std::uint32_t c = 0; c <= columns; ++c)
		{
			const float t = static_cast<float>(c) / static_cast<float>(columns);
			for (const float y : {y0, y1})
			{
				formats::Q3dVertex v;
				v.position = {x0 + t * (x1 - x0), y, z};
				v.normal = {0, 0, 1};
				v.u = t;
				v.v = y == y0 ? 0.0f : 1.0f;
				file.vertices.push_back(v);
			}
		}
		for (std::uint32_t c = 0; c < columns; ++c)
		{
			const std::uint32_t a = 2 * c;
			file.indices.insert(file.indices.end(), {a, a + 2, a + 3, a, a + 3, a + 1});
		}
		file.add_sub_mesh(material, 0, static_cast<std::uint32_t>(file.indices.size()));
		return file;
	}

	/// The floor every map tile is made of: 3 × 3 units in the local y-z plane, so that the
	/// tile transform lays it flat from (3x, 3y) to (3x + 3, 3y + 3).
	inline formats::Q3dFile make_floor()
	{
		formats::Q3dFile file = make_plate("", 0, -1.5f, 0, 1.5f);
		const float corners[4][2] = {{-1.5f, 0}, {1.5f, 0}, {-1.5f, 3}, {1.5f, 3}};
		for (std::size_t i = 0; i < 4; ++i)
		{
			file.vertices[i].position = {0, corners[i][0], corners[i][1]};
			file.vertices[i].normal = {1, 0, 0};
		}
		file.sub_meshes.clear();
		file.add_sub_mesh("water", 0, 6);
		return file;
	}

	/// A scene over a data directory of its own, filled by the test in code. The scene is
	/// created after the OpenGL context, as the viewer does it.
	class WorldTest : public GlTest
	{
	protected:
		void SetUp() override
		{
			GlTest::SetUp();
			scene = std::make_unique<Scene>();
			scene->get_resources().get_file_system().add_archive(
				std::make_shared<DirArchive>(dir.path().wstring()));
		}

		void TearDown() override
		{
			scene.reset();
			GlTest::TearDown();
		}

		/// Writes the mesh file and registers a mesh of the same name.
		void add_mesh(const std::string &name, const formats::Q3dFile &file)
		{
			formats::write_q3d_file(dir.path() / name, file);
			const std::wstring wide(name.begin(), name.end());
			auto mesh = scene->get_resources().get_mesh_manager()->create_mesh(wide);
			mesh->set_file_name(wide);
		}

		/// A simple material that nothing but the manager holds.
		void add_material(const std::wstring &name, const std::wstring &texture = L"")
		{
			scene->get_resources().get_material_manager()->create_simple_material(name)->set_texture_name(
				texture);
		}

		/// An unlit material drawn with a white texture, so that whatever it covers turns white.
		void add_white_material(const std::wstring &name)
		{
			auto &textures = *scene->get_resources().get_texture_manager();
			if (!textures.has_resource(L"white"))
			{
				formats::RgbaImage image(4, 4);
				std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t{255});
				dir.write("white.dds", formats::make_dds(formats::DdsPixelFormat::a8r8g8b8(), {image}).bytes());
				auto texture = textures.create_file_texture(L"white");
				texture->set_file_name(L"white.dds");
				texture->set_formats({TextureFormatType::rgba8});
			}
			add_material(name, L"white");
		}

		void write_map(const std::string &name, const formats::MapFile &file)
		{
			formats::write_map_file(dir.path() / name, file);
		}

		/// The scene's objects ordered by id.
		std::vector<ObjectSharedPtr> objects_by_id() const
		{
			std::vector<ObjectSharedPtr> result;
			for (const auto &entry : scene->get_objects())
			{
				result.push_back(entry.second);
			}
			std::sort(result.begin(), result.end(),
				[](const auto &a, const auto &b) { return a->get_id() < b->get_id(); });
			return result;
		}

		static std::wstring material_of(const Object &object, std::size_t sub_mesh = 0)
		{
			return object.get_light_buffers().at(sub_mesh)->get_material()->get_name();
		}

		void allow_buffer_objects()
		{
			scene->get_resources().get_quality_settings().set_allowed_extensions(
				{OpenglExtensionType::arb_vertex_buffer_object});
		}

		ScopedDir dir{"world-"};
		std::unique_ptr<Scene> scene;
	};
}
