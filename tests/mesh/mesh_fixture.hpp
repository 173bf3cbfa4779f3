#pragma once

#include "formats/q3d_writer.hpp"
#include "loamwick/fs/dir_archive.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "support/temp_dir.hpp"

#include <memory>

namespace loamwick::test
{
	/// A directory archive in a fresh folder, a context searching it and a mesh manager.
	struct MeshWorld
	{
		ScopedDir dir{"meshes-"};
		ResourceContext context;
		std::shared_ptr<MeshManager> meshes = std::make_shared<MeshManager>(context);

		MeshWorld()
		{
			context.set_mesh_manager(meshes);
			context.get_file_system().add_archive(
				std::make_shared<DirArchive>(dir.path().wstring()));
		}

		void write_mesh(const std::string &name, const formats::Q3dFile &file) const
		{
			formats::write_q3d_file(dir.path() / name, file);
		}
	};

	/// A square of two triangles from (−1, −1) to (1, 1) at z = 0 facing +z, with vertex colours
	/// and the second triangle in a sub-mesh of its own.
	inline formats::Q3dFile make_square(std::array<std::uint8_t, 4> colour = {255, 0, 0, 255})
	{
		formats::Q3dFile file;
		file.vertex_options = formats::q3d_color;
		const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
		for (const auto &corner : corners)
		{
			formats::Q3dVertex v;
			v.position = {corner[0], corner[1], 0};
			v.normal = {0, 0, 1};
			v.u = (corner[0] + 1) / 2;
			v.v = (corner[1] + 1) / 2;
			v.color = colour;
			file.vertices.push_back(v);
		}
		file.indices = {0, 1, 2, 0, 2, 3};
		file.add_sub_mesh("lower.xml", 0, 3);
		file.add_sub_mesh("upper.xml", 3, 3);
		return file;
	}
}
