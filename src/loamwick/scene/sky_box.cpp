#include "loamwick/scene/sky_box.hpp"

#include "loamwick/mesh/memory_buffer.hpp"
#include "loamwick/mesh/memory_mesh.hpp"
#include "loamwick/mesh/vertex_element_util.hpp"
#include "loamwick/mesh/vertex_tool.hpp"

#include <array>
#include <cstring>

namespace loamwick
{
	namespace
	{
		using S = VertexElementSemanticType;

		constexpr std::array<std::uint16_t, 36> indices{0, 1, 2, 2, 1, 3, 6, 4, 5, 6, 5, 7, 5, 7,
			3, 5, 3, 1, 4, 0, 2, 4, 6, 2, 0, 1, 4, 4, 1, 5, 2, 3, 6, 7, 6, 3};

		/// Vertex i has x negative when bit 0 is set, y when bit 1, z when bit 2.
		Vec3 corner(unsigned i, float s)
		{
			return {(i & 1) ? -s : s, (i & 2) ? -s : s, (i & 4) ? -s : s};
		}

		std::shared_ptr<Mesh> build_mesh(ResourceContext &resources, const std::wstring &material,
			std::uint16_t half_size)
		{
			VertexElements elements{VertexElement(S::position, VertexElementType::float3, 0),
				VertexElement(S::texture_coordinate_0, VertexElementType::float3, 0)};
			VertexElementUtil::prepare(elements);
			VertexTool tool(elements, 8);
			const float s = half_size;
			for (unsigned i = 0; i < 8; ++i)
			{
				const Vec3 p = corner(i, s);
				const Vec3 direction = Vec3(p.x, p.z, p.y).normalized();
				tool.set_value(S::position, i, Vec4(p, 1.0f));
				tool.set_value(S::texture_coordinate_0, i, Vec4(direction, 0.0f));
			}

			auto index_buffer = std::make_shared<MemoryBuffer>(sizeof(indices));
			std::memcpy(index_buffer->get_data(), indices.data(), sizeof(indices));

			SubMesh sub_mesh;
			sub_mesh.bounding_box = AxisAlignedBox(Vec3(-s, -s, -s), Vec3(s, s, s));
			sub_mesh.material = material;
			sub_mesh.offset = 0;
			sub_mesh.count = static_cast<std::uint32_t>(indices.size());
			sub_mesh.min_index = 0;
			sub_mesh.max_index = 7;

			auto mesh = std::make_shared<MemoryMesh>(L"sky box", &resources);
			mesh->set_data(tool, index_buffer, {sub_mesh});
			return mesh;
		}
	}

	SkyBox::SkyBox(const std::wstring &material_name, ResourceContext &resources,
		std::uint16_t half_size)
		: Object(0)
	{
		set_mesh_and_materials(build_mesh(resources, material_name, half_size), {material_name},
			resources);
		set_transform(identity_transform);
	}

	void SkyBox::follow_camera(const Vec3 &camera_position)
	{
		set_transform(Transform{1, 0, 0, camera_position.x, 0, 1, 0, camera_position.y, 0, 0, 1,
			camera_position.z});
		update_bounding_box();
	}

	std::shared_ptr<SkyBox> create_sky_box(const std::wstring &material_name,
		ResourceContext &resources)
	{
		return std::make_shared<SkyBox>(material_name, resources);
	}
}
