/*
 * Builds named materials and meshes in memory and registers them with the managers that the
 * constructor has put into the shared context. A mesh gets one set of three vertices, and its
 * sub-meshes differ only in box and material name.
 */
#include "code_resources.hpp"

#include "loamwick/mesh/memory_buffer.hpp"
#include "loamwick/mesh/memory_mesh.hpp"
#include "loamwick/mesh/vertex_element_util.hpp"
#include "loamwick/mesh/vertex_tool.hpp"
#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/shader/simple_material.hpp"

namespace loamwick::test
{
	CodeResources::CodeResources()
	{
		install_light_buffer_factory();
		context.set_material_manager(materials);
		context.set_mesh_manager(meshes);
	}

	void CodeResources::add_material(const std::wstring &name, const MaterialSurface &surface)
	{
		const auto material = materials->create_simple_material(name);
		material->set_texture_name(L"none");
		material->set_surface(surface);
	}

	std::shared_ptr<Mesh> CodeResources::add_mesh(const std::wstring &name, const Parts &parts)
	{
		VertexElements elements{
			VertexElement(VertexElementSemanticType::position, VertexElementType::float3)};
		VertexElementUtil::prepare(elements);
		VertexTool tool(elements, 3);
		SubMeshes sub_meshes;
		for (const auto &[box, material] : parts)
		{
			SubMesh sub_mesh;
			sub_mesh.bounding_box = box;
			sub_mesh.material = material;
			// Three indices with a highest value of 2 fit the 3 given to the vertex tool above.
			// The material is stored by name only.
			sub_mesh.count = 3;
			sub_mesh.max_index = 2;
			sub_meshes.push_back(sub_mesh);
		}
		auto mesh = meshes->create_memory_mesh(name);
		mesh->set_data(tool, std::make_shared<MemoryBuffer>(6), sub_meshes);
		return mesh;
	}
}
