#pragma once

#include "loamwick/core/vec3.hpp"
#include "loamwick/core/vec4.hpp"
#include "loamwick/shader/object_transform.hpp"
#include "loamwick/spatial/axis_aligned_box.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace loamwick
{
	class LightBuffer;
	class LightManager;
	class Material;
	class Mesh;
	class ResourceContext;

	/// One placed instance of a mesh: the mesh, one light buffer per sub-mesh (its material and
	/// the lights chosen for it), a transform, the world box it was last indexed with, and the
	/// flags that tell the scene what to draw and what to re-index. Changes to a hidden object
	/// do not mark it changed; showing it does.
	class Object
	{
	public:
		/// Rows 0 to 2 of a row-major 4 × 4 matrix whose fourth row is (0, 0, 0, 1).
		using Transform = std::array<float, 12>;

		/// The transform that leaves the mesh where it is.
		static constexpr Transform identity_transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

		/// An invisible object without mesh, at the identity transform.
		explicit Object(std::uint32_t id);
		virtual ~Object();

		Object(const Object &) = delete;
		Object &operator=(const Object &) = delete;

		/// The mesh (loaded if needed) with the materials its sub-meshes name. On failure the
		/// object keeps its mesh and materials.
		void set_mesh(const std::shared_ptr<Mesh> &mesh, ResourceContext &resources);
		/// The mesh of that name from the mesh manager, with the materials its sub-meshes name.
		void set_mesh(const std::wstring &mesh_name, ResourceContext &resources);
		/// One material name per sub-mesh, in sub-mesh order; another count fails with
		/// invalid_parameter and changes nothing.
		void set_mesh_and_materials(const std::shared_ptr<Mesh> &mesh,
			const std::vector<std::wstring> &material_names, ResourceContext &resources);
		/// The mesh of that name from the mesh manager, with one material name per sub-mesh;
		/// another count fails with invalid_parameter and changes nothing.
		void set_mesh_and_materials(const std::wstring &mesh_name,
			const std::vector<std::wstring> &material_names, ResourceContext &resources);
		/// New light buffers, one per material; with a mesh set, one per sub-mesh is required.
		void set_materials(const std::vector<std::shared_ptr<Material>> &materials);

		/// Stores the transform; marks a visible object changed.
		void set_transform(ObjectTransform value);
		/// Shows or hides the object; showing it marks it changed.
		void set_visible(bool value);

		/// The world box under the current transform; does not touch the stored box.
		AxisAlignedBox compute_bounding_box() const;
		/// The box around a box's eight corners under a transform.
		static AxisAlignedBox transform_box(const AxisAlignedBox &box, std::span<const float, 12> transform);
		/// Stores the world box and clears the changed flag.
		void update_bounding_box();
		/// Lets every sub-mesh choose its lights for its own box under the transform.
		void select_lights(LightManager &light_manager);
		/// Whether the light buffers hold a choice of lights: not before the first
		/// `select_lights`, nor after new materials replaced them.
		bool has_chosen_lights() const { return lights_chosen; }

		/// The transform, rows 0 to 2 of a row-major 4 × 4 matrix.
		const Transform &get_transform() const { return transform; }
		/// One light buffer per sub-mesh, in sub-mesh order.
		const std::vector<std::shared_ptr<LightBuffer>> &get_light_buffers() const
		{
			return light_buffers;
		}
		/// The mesh; empty before one is set.
		const std::shared_ptr<Mesh> &get_mesh() const { return mesh; }
		/// The world box as of the last `update_bounding_box`.
		const AxisAlignedBox &get_bounding_box() const { return bounding_box; }
		/// The id the scene gave it, its key in the object map and index.
		std::uint32_t get_id() const { return id; }
		/// Whether the scene must index it again at its next update.
		bool is_changed() const { return changed; }
		/// Whether it is drawn and can be picked.
		bool is_visible() const { return visible; }

		/// Sent as the current colour while drawing when `use_colour` is set.
		const Vec4 &get_colour() const { return colour; }
		/// Sent as the secondary colour while drawing when `use_secondary_colour` is set.
		const Vec3 &get_secondary_colour() const { return secondary_colour; }
		/// Whether `get_colour` is sent while drawing.
		bool get_use_colour() const { return use_colour; }
		/// Whether `get_secondary_colour` is sent while drawing.
		bool get_use_secondary_colour() const { return use_secondary_colour; }
		/// Sets the colour sent while drawing.
		void set_colour(const Vec4 &value) { colour = value; }
		/// Sets the secondary colour sent while drawing.
		void set_secondary_colour(const Vec3 &value) { secondary_colour = value; }
		/// Sets whether the colour is sent while drawing.
		void set_use_colour(bool value) { use_colour = value; }
		/// Sets whether the secondary colour is sent while drawing.
		void set_use_secondary_colour(bool value) { use_secondary_colour = value; }

	protected:
		/// Marks a visible object for re-indexing.
		void mark_changed() { changed = visible || changed; }

	private:
		void install(const std::shared_ptr<Mesh> &new_mesh,
			const std::vector<std::shared_ptr<Material>> &materials);

		Transform transform = identity_transform;
		std::vector<std::shared_ptr<LightBuffer>> light_buffers;
		Vec4 colour{1.0f, 1.0f, 1.0f, 1.0f};
		Vec3 secondary_colour{1.0f, 1.0f, 1.0f};
		std::shared_ptr<Mesh> mesh;
		AxisAlignedBox bounding_box;
		std::uint32_t id;
		bool changed = true;
		bool visible = false;
		bool use_colour = false;
		bool use_secondary_colour = false;
		bool lights_chosen = false;
	};

	using ObjectSharedPtr = std::shared_ptr<Object>;
}
