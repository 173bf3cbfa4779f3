#pragma once

#include "loamwick/image/material_surface.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/spatial/axis_aligned_box.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace loamwick::test
{
	/// Resources made in code, for tests and benchmarks of objects and light selection that need
	/// no files and no OpenGL: simple materials without a texture, and meshes in client memory
	/// whose sub-meshes are given by their boxes and materials (three positions each).
	class CodeResources
	{
	public:
		using Parts = std::vector<std::pair<AxisAlignedBox, std::wstring>>;

		/// Also installs the light buffer factory, which objects need to take materials.
		CodeResources();

		/// A simple material without a texture.
		void add_material(const std::wstring &name, const MaterialSurface &surface);
		/// A registered mesh with one sub-mesh per (box, material).
		std::shared_ptr<Mesh> add_mesh(const std::wstring &name, const Parts &parts);

		ResourceContext context;
		std::shared_ptr<MaterialManager> materials = std::make_shared<MaterialManager>(context);
		std::shared_ptr<MeshManager> meshes = std::make_shared<MeshManager>(context);
	};
}
