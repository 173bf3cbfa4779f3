#pragma once

#include "loamwick/core/vec3.hpp"
#include "loamwick/scene/object.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace loamwick
{
	class ResourceContext;

	/// A cube around the camera, drawn first without depth writes so that everything else lies
	/// in front of it. Its vertices carry their unit direction (y and z exchanged) in texture
	/// coordinate 0 for the sky material. It belongs to no world and is not indexed.
	class SkyBox : public Object
	{
	public:
		/// Half the edge of the sky box's cube, in world units.
		static constexpr std::uint16_t default_half_size = 500;

		/// Id 0, a mesh of its own named "sky box" that no manager holds, one light buffer for
		/// the material, the identity transform; invisible until its owner shows it. Fails
		/// when the material manager has no material of that name.
		SkyBox(const std::wstring &material_name, ResourceContext &resources,
			std::uint16_t half_size = default_half_size);

		/// Centres the cube on the eye point and updates its world box.
		void follow_camera(const Vec3 &camera_position);
	};

	std::shared_ptr<SkyBox> create_sky_box(const std::wstring &material_name,
		ResourceContext &resources);
}
