/*
 * Turns a loamwick map into calls on a PeerScene. The constructor sets up loamwick's resources and
 * reads the configuration. load_map queues a node for each tile and object it keeps, building
 * meshes as they are first needed, and hands the nodes over only once the box of the whole world
 * is known. Building meshes also numbers the materials, and load_textures walks those numbers, so
 * it has to run after load_map. load_sky_box depends on neither. Textures are decoded through
 * OpenGL, so a context must be current for them as well.
 */
#include "peer_world.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/image/abstract_image.hpp"
#include "loamwick/image/file_texture.hpp"
#include "loamwick/image/image_loader.hpp"
#include "loamwick/image/texture_manager.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/mesh/q3d_loader.hpp"
#include "loamwick/resource/load_config.hpp"
#include "loamwick/scene/frame_buffer_manager.hpp"
#include "loamwick/scene/library.hpp"
#include "loamwick/shader/complex_material.hpp"
#include "loamwick/shader/compound_material.hpp"
#include "loamwick/shader/default_material.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/shader_manager.hpp"
#include "loamwick/shader/simple_material.hpp"
#include "loamwick/world/map_loader.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>

namespace loamwick::peer
{
	namespace
	{
		// Drawn for every tile with one material name passed in, so this mesh must have exactly
		// one sub-mesh or build_mesh throws.
		const std::wstring floor_mesh = L"3dobjects/structures/wall1.q3d";
		/// The side of static instancing's grid cells.
		constexpr float merge_cell_size = 1024.0f;
		const std::wstring sky_box_material = L"sky box";

		/// The sun of `Scene::add_sun`: a directional light from (0, 10, 20).
		const Vec3 sun_direction{0.0f, 10.0f, 20.0f};

		Vec3 read_vec3(const VertexTool &tool, VertexElementSemanticType semantic, std::uint32_t i)
		{
			const Vec4 v = tool.get_value(semantic, i);
			return {v.x, v.y, v.z};
		}

		// Joins the names with line breaks: "a.q3d" with the material "x" gives "a.q3d\nx".
		// Without materials the key is the bare mesh name, so a mesh with its own materials and
		// the same mesh with replaced ones are cached apart.
		std::wstring mesh_key(const std::wstring &mesh, const std::vector<std::wstring> &materials)
		{
			std::wstring key = mesh;
			for (const auto &material : materials)
			{
				key += L'\n' + material;
			}
			return key;
		}

		/// The material that draws at the configured quality: a compound's member.
		std::shared_ptr<Material> resolve(std::shared_ptr<Material> material)
		{
			// A compound may lead to another compound, hence the loop. The cast gives null for a
			// plain material and for a null one, so either ends the loop and is returned as it is.
			while (const auto compound = std::dynamic_pointer_cast<CompoundMaterial>(material))
			{
				material = compound->get_material();
			}
			return material;
		}

		/// The base level as B, G, R, A bytes, decoded by the driver itself: uploaded as loamwick
		/// uploads it (compressed or plain) and read back, so both engines sample the same texels.
		PeerImage decode_with_driver(const AbstractImage &image, GLenum face)
		{
			PeerImage result;
			// Face 0 stands for a plain 2D image; a cube map face is passed as its OpenGL target.
			// Both end up in a GL_TEXTURE_2D here, since only the texels matter.
			const void *data = face == 0 ? image.get_data(0) : image.get_data(0, face);
			if (data == nullptr)
			{
				return result;
			}
			GLuint texture = 0;
			glGenTextures(1, &texture);
			glBindTexture(GL_TEXTURE_2D, texture);
			glPixelStorei(GL_UNPACK_ALIGNMENT, static_cast<GLint>(image.get_row_alignment()));
			const auto width = static_cast<GLsizei>(image.get_width());
			const auto height = static_cast<GLsizei>(image.get_height());
			if (image.is_compressed())
			{
				glCompressedTexImage2D(GL_TEXTURE_2D, 0, image.get_format(), width, height, 0,
					static_cast<GLsizei>(image.get_size(0)), data);
			}
			else
			{
				glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, image.get_format(),
					image.get_type(), data);
			}
			// An upload that raises an error leaves the result without pixels, and callers take an
			// empty bgra as "could not be read".
			if (glGetError() == GL_NO_ERROR)
			{
				result.width = image.get_width();
				result.height = image.get_height();
				result.bgra.resize(static_cast<std::size_t>(width) * height * 4);
				// Makes the rows follow each other without padding, as the buffer of width ×
				// height × 4 bytes expects.
				glPixelStorei(GL_PACK_ALIGNMENT, 1);
				glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, result.bgra.data());
			}
			glBindTexture(GL_TEXTURE_2D, 0);
			glDeleteTextures(1, &texture);
			// 4 is OpenGL's default, put back so that later uploads don't inherit this image's row
			// alignment.
			glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
			return result;
		}
	}

	std::array<float, 3> to_irrlicht(const Vec3 &v)
	{
		return {v.x, v.z, v.y};
	}

	// For example, the y translation m(1, 3) is read at r = 2, c = 3 and lands in element 14,
	// while the z translation m(2, 3) lands in element 13: height moves to Irrlicht's y.
	std::array<float, 16> to_irrlicht(const Mat4 &m)
	{
		// S swaps rows and columns 1 and 2; Irrlicht stores M(row, column) at [column × 4 + row]
		// because it multiplies row vectors from the left.
		static constexpr int swap[4] = {0, 2, 1, 3};
		std::array<float, 16> result{};
		for (int r = 0; r < 4; ++r)
		{
			for (int c = 0; c < 4; ++c)
			{
				result[c * 4 + r] = m(swap[r], swap[c]);
			}
		}
		return result;
	}

	std::array<float, 3> to_peer_axes(const PeerScene &peer, const Vec3 &v)
	{
		return peer.uses_y_up_left_handed() ? to_irrlicht(v) : std::array<float, 3>{v.x, v.y, v.z};
	}

	PeerWorldLoader::PeerWorldLoader(PeerScene &peer)
		: peer(peer), y_up_left_handed(peer.uses_y_up_left_handed()),
		  resources(std::make_unique<ResourceContext>())
	{
		// The extension functions are looked up through GLX before the configuration is read,
		// because its driver checks use the current context. The managers are likewise put into
		// the context before load_config receives it.
		initialize_library();
		init_opengl_extensions([](const char *name) {
			return reinterpret_cast<void *>(
				glXGetProcAddressARB(reinterpret_cast<const GLubyte *>(name)));
		});
		resources->set_material_manager(std::make_shared<MaterialManager>(*resources));
		resources->set_mesh_manager(std::make_shared<MeshManager>(*resources));
		resources->set_shader_manager(std::make_shared<ShaderManager>(*resources));
		resources->set_texture_manager(std::make_shared<TextureManager>(*resources));
		resources->set_frame_buffer_manager(std::make_shared<FrameBufferManager>(*resources));
		load_config(*resources, L"config.xml");
	}

	PeerWorldLoader::~PeerWorldLoader() = default;

	std::array<float, 3> PeerWorldLoader::to_peer(const Vec3 &v) const
	{
		return to_peer_axes(peer, v);
	}

	// Works in two passes. Tiles and objects are queued first, because the merge grid starts at
	// the corner of the whole world and merging depends on what else shares a cell; only then does
	// the peer get its nodes.
	PeerWorld PeerWorldLoader::load_map(const std::wstring &name)
	{
		PeerWorld world;
		// An inverted box, larger than any real one at its minimum and smaller at its maximum, so
		// the first queued node sets both corners. It stays inverted when the map yields no node.
		world.box_min = Vec3{1, 1, 1} * std::numeric_limits<float>::max();
		world.box_max = -world.box_min;
		MapLoader loader(resources->get_file_system().get_data_source(name));
		const MapLoader::Header header = loader.read_header();
		const std::vector<std::uint8_t> tiles = loader.read_tile_map(header);
		const auto material_manager = resources->get_material_manager();
		const std::wstring water =
			resources->get_quality_settings().get_use_reflections() ? L"reflection" : L"water";
		for (std::uint32_t x = 0; x < header.width; ++x)
		{
			for (std::uint32_t y = 0; y < header.height; ++y)
			{
				// The tile map is stored row by row although the loop runs column by column: with
				// width 4, x = 1 and y = 2 read element 9.
				const std::uint8_t tile = tiles[static_cast<std::size_t>(y) * header.width + x];
				if (tile == MapLoader::no_tile)
				{
					continue;
				}
				const std::wstring material =
					tile == MapLoader::water_tile ? water : MapLoader::get_tile_material_name(tile);
				// A tile whose material is not known gets no node and is not counted in
				// world.tiles. Water is exempt from the check, as its name comes from the quality
				// settings.
				if (tile != MapLoader::water_tile && !material_manager->has_resource(material))
				{
					continue;
				}
				const auto transform =
					MapLoader::get_tile_transform(x, y, MapLoader::get_tile_height(tile));
				queue_node(world, get_mesh(floor_mesh, {material}),
					Mat4::from_rows3x4(transform.data()));
				++world.tiles;
			}
		}
		for (std::uint32_t i = 0; i < header.object_count; ++i)
		{
			const MapLoader::ObjectRecord record = loader.read_object(header, i);
			const auto transform = MapLoader::get_object_transform(record.position, record.rotation);
			// The empty list keeps the materials named in the mesh file.
			queue_node(world, get_mesh(record.mesh_name, {}), Mat4::from_rows3x4(transform.data()));
			++world.placed_objects;
		}

		// Must run while the queue is complete and before it is cleared; the flags are in queue
		// order, so mergeable[n] belongs to pending[n].
		const std::vector<bool> mergeable = find_mergeable(world);
		const std::array<float, 3> origin{world.box_min.x, world.box_min.y, world.box_min.z};
		peer.set_merge_grid(origin.data(), merge_cell_size);
		for (std::size_t n = 0; n < pending.size(); ++n)
		{
			const PendingNode &node = pending[n];
			const Mat4 &m = node.transform;
			// Other peers get the matrix row by row, element 4 × row + column, in loamwick's own
			// axes.
			const std::array<float, 16> matrix = y_up_left_handed
				? to_irrlicht(m)
				: std::array<float, 16>{m(0, 0), m(0, 1), m(0, 2), m(0, 3), m(1, 0), m(1, 1),
					  m(1, 2), m(1, 3), m(2, 0), m(2, 1), m(2, 2), m(2, 3), m(3, 0), m(3, 1),
					  m(3, 2), m(3, 3)};
			world.transform_error = std::max(world.transform_error,
				peer.add_node(node.mesh->id, matrix.data(), mergeable[n]));
			world.mergeable_objects += mergeable[n] ? 1 : 0;
		}
		// Empties the queue for a further load_map call. Meshes and material numbers stay, so a
		// second map reuses them and its mesh count includes those of the first.
		pending.clear();
		peer.finish_nodes();

		// By day only the sun shines: the map's lights are counted and stay off, as in loamwick.
		world.lights = header.light_count;
		// The light shines from its position towards the origin, hence the minus: (0, -10, -20) in
		// loamwick's axes and (0, -20, -10) in Irrlicht's. The vector is passed on without being
		// normalized.
		const auto direction = to_peer(-sun_direction);
		peer.add_sun(direction.data(), 0.2f);
		world.meshes = meshes.size();
		return world;
	}

	std::vector<bool> PeerWorldLoader::find_mergeable(const PeerWorld &world) const
	{
		// A material is shared when more than one sub-mesh of the scene uses it; an object is
		// merged when all its sub-meshes use one shared material and another such object of that
		// material falls into its cell. loamwick picks the cell by overlap, here it is the cell
		// of the box's centre, which is the same for every object smaller than a cell.
		std::map<std::size_t, std::size_t> uses;
		// Counts uses per queued node, not per mesh: a mesh with one material placed three times
		// counts three, and two sub-meshes with the same material count two from a single
		// placement.
		for (const PendingNode &node : pending)
		{
			for (const std::size_t material : node.mesh->materials)
			{
				++uses[material];
			}
		}
		// Gives the group a node could merge into, as material, cell x and cell y, or nothing when
		// it cannot merge. Height plays no part. With the world's box starting at x = -100, a
		// centre at x = 1000 gives 1100 / 1024, so cell 1.
		const auto group_of = [&](const PendingNode &node) -> std::optional<std::array<long, 3>> {
			const auto &materials = node.mesh->materials;
			// uses.at cannot throw, because the loop above has counted the materials of every
			// queued node.
			if (materials.empty() || uses.at(materials.front()) < 2 ||
				std::any_of(materials.begin(), materials.end(),
					[&](std::size_t m) { return m != materials.front(); }))
			{
				return std::nullopt;
			}
			const Vec3 centre = (node.box_min + node.box_max) * 0.5f;
			return std::array<long, 3>{static_cast<long>(materials.front()),
				static_cast<long>(std::floor((centre.x - world.box_min.x) / merge_cell_size)),
				static_cast<long>(std::floor((centre.y - world.box_min.y) / merge_cell_size))};
		};
		// Group sizes are final only after all nodes have been sorted in, so the groups are
		// remembered here and judged in a second loop.
		std::map<std::array<long, 3>, std::size_t> group_sizes;
		std::vector<std::optional<std::array<long, 3>>> groups;
		for (const PendingNode &node : pending)
		{
			groups.push_back(group_of(node));
			if (groups.back())
			{
				++group_sizes[*groups.back()];
			}
		}
		std::vector<bool> result;
		for (const auto &group : groups)
		{
			// A node alone in its group stays an object of its own.
			result.push_back(group && group_sizes.at(*group) >= 2);
		}
		return result;
	}

	// Builds each combination of mesh and materials once. Queued nodes keep pointers to the
	// returned entry, which works because inserting into a std::map never moves its elements; a
	// container that relocates them would leave those pointers dangling.
	const PeerWorldLoader::PeerMesh &PeerWorldLoader::get_mesh(const std::wstring &mesh_name,
		const std::vector<std::wstring> &material_names)
	{
		const std::wstring key = mesh_key(mesh_name, material_names);
		const auto found = meshes.find(key);
		if (found != meshes.end())
		{
			return found->second;
		}
		const auto mesh = resources->get_mesh_manager()->get_mesh(mesh_name);
		return meshes.emplace(key, build_mesh(mesh->get_file_name(), material_names)).first->second;
	}

	// Splits the file's shared vertex and index buffers into one self-contained PeerBuffer per
	// sub-mesh, with 16-bit indices, and registers them with the peer as one mesh. A non-empty
	// material list replaces the file's materials one for one, so its length must match the number
	// of sub-meshes.
	PeerWorldLoader::PeerMesh PeerWorldLoader::build_mesh(const std::wstring &file_name,
		const std::vector<std::wstring> &material_names)
	{
		VertexTool tool;
		MemoryBufferSharedPtr index_buffer;
		SubMeshes sub_meshes;
		Q3dLoader(resources->get_file_system().get_data_source(file_name))
			.load(tool, index_buffer, sub_meshes);
		if (!material_names.empty() && material_names.size() != sub_meshes.size())
		{
			throw invalid_parameter(format_message(L"Mesh '%1%' has %2% sub-meshes, not %3%.",
										file_name, sub_meshes.size(), material_names.size()));
		}
		// The index size is not read from the index buffer but follows from the vertex count, and
		// index_at steps by 4 or 2 bytes accordingly.
		const bool wide = uses_32_bit_indices(tool.get_vertex_count());
		const auto *indices = index_buffer->get_data();
		const auto index_at = [&](std::uint32_t k) -> std::uint32_t {
			if (wide)
			{
				std::uint32_t value;
				std::memcpy(&value, indices + 4 * static_cast<std::size_t>(k), 4);
				return value;
			}
			std::uint16_t value;
			std::memcpy(&value, indices + 2 * static_cast<std::size_t>(k), 2);
			return value;
		};

		PeerMesh result;
		// The mesh's box holds its sub-meshes and its origin, as loamwick's does.
		std::vector<PeerBuffer> buffers;
		for (std::size_t s = 0; s < sub_meshes.size(); ++s)
		{
			const SubMesh &sub_mesh = sub_meshes[s];
			result.box_min = min(result.box_min, sub_mesh.bounding_box.min);
			result.box_max = max(result.box_max, sub_mesh.bounding_box.max);
			PeerBuffer buffer;
			buffer.material =
				get_material_number(material_names.empty() ? sub_mesh.material : material_names[s]);
			result.materials.push_back(buffer.material);
			// Renumbers the vertices of this sub-mesh in order of first use: the file's indices
			// 700, 702, 701, 700 become 0, 1, 2, 0. Small sub-meshes of a large mesh thus fit into
			// 16 bits.
			std::unordered_map<std::uint32_t, std::uint16_t> remap;
			const auto vertex_of = [&](std::uint32_t index) {
				// The new number is the map's size before insertion, which is also the position
				// the vertex gets in buffer.vertices. The two stay in step only while each added
				// entry pushes exactly one vertex.
				const auto [it, added] =
					remap.emplace(index, static_cast<std::uint16_t>(remap.size()));
				if (added)
				{
					const auto position =
						to_peer(read_vec3(tool, VertexElementSemanticType::position, index));
					const auto normal =
						to_peer(read_vec3(tool, VertexElementSemanticType::normal, index));
					const Vec4 uv =
						tool.get_value(VertexElementSemanticType::texture_coordinate_0, index);
					buffer.vertices.push_back({{position[0], position[1], position[2]},
						{normal[0], normal[1], normal[2]}, {uv.x, uv.y}});
				}
				return it->second;
			};
			// Takes whole triangles only: with a count of 7, k runs through 0 and 3 and the last
			// index is ignored.
			for (std::uint32_t k = 0; k + 2 < sub_mesh.count; k += 3)
			{
				const std::uint32_t first = sub_mesh.offset + k;
				const std::uint16_t a = vertex_of(index_at(first));
				const std::uint16_t b = vertex_of(index_at(first + 1));
				const std::uint16_t c = vertex_of(index_at(first + 2));
				if (y_up_left_handed)
				{
					// The change of handedness mirrors every triangle: reverse its winding so
					// that the same faces stay in front.
					buffer.indices.insert(buffer.indices.end(), {a, c, b});
				}
				else
				{
					buffer.indices.insert(buffer.indices.end(), {a, b, c});
				}
			}
			// Numbers up to 65535 fit, so exactly 65536 vertices are accepted. One more would have
			// wrapped round to 0 in the loop above, and the exception keeps such a buffer from
			// reaching the peer.
			if (remap.size() > 65536)
			{
				throw invalid_parameter(format_message(L"Sub-mesh %1% of '%2%' uses more than "
														L"65536 vertices.",
											s, file_name));
			}
			buffers.push_back(std::move(buffer));
		}
		// The buffers live only until this method returns, so the peer has to take what it needs
		// during the call.
		result.id = peer.add_mesh(buffers);
		return result;
	}

	// Transforms the eight corners of the mesh's box and takes the box around them, which also
	// covers rotated objects, then widens the world's box by it. The mesh must outlive the queue,
	// as only its address is stored.
	void PeerWorldLoader::queue_node(PeerWorld &world, const PeerMesh &mesh, const Mat4 &transform)
	{
		PendingNode node{&mesh, transform, Vec3{1, 1, 1} * std::numeric_limits<float>::max(),
			Vec3{1, 1, 1} * -std::numeric_limits<float>::max()};
		for (unsigned k = 0; k < 8; ++k)
		{
			// Each bit of k picks one side of an axis: k = 5 takes the minimum in x and z and the
			// maximum in y.
			const Vec3 corner{(k & 1) ? mesh.box_min.x : mesh.box_max.x,
				(k & 2) ? mesh.box_min.y : mesh.box_max.y, (k & 4) ? mesh.box_min.z : mesh.box_max.z};
			const Vec3 p = transform.transform_point(corner);
			node.box_min = min(node.box_min, p);
			node.box_max = max(node.box_max, p);
		}
		world.box_min = min(world.box_min, node.box_min);
		world.box_max = max(world.box_max, node.box_max);
		pending.push_back(node);
	}

	std::size_t PeerWorldLoader::get_material_number(const std::wstring &material)
	{
		// Numbers are handed out from 0 without gaps and equal the position in materials. For a
		// name already known, emplace changes nothing and the old number is returned.
		const auto [it, added] = material_numbers.emplace(material, materials.size());
		if (added)
		{
			materials.push_back(material);
		}
		return it->second;
	}

	void PeerWorldLoader::load_textures(PeerWorld &world)
	{
		// Every image is decoded before the first is handed over: the decoding binds textures
		// behind the back of engines that remember what they bound.
		std::map<std::wstring, PeerImage> images;
		for (const std::wstring &material : materials)
		{
			const std::wstring texture_name = get_texture_name(material);
			// Materials that share a texture decode it once, but each of them is given it in the
			// second loop.
			if (!texture_name.empty() && !images.count(texture_name))
			{
				images.emplace(texture_name, read_texture(texture_name));
			}
		}
		for (std::size_t m = 0; m < materials.size(); ++m)
		{
			const std::wstring texture_name = get_texture_name(materials[m]);
			if (texture_name.empty())
			{
				++world.untextured_materials;
				continue;
			}
			// Always found, since the first loop has entered every non-empty texture name, even
			// one whose image came back empty.
			const auto found = images.find(texture_name);
			if (found->second.bgra.empty())
			{
				++world.untextured_materials;
				continue;
			}
			PeerTextureState state = read_texture_state(texture_name);
			state.alpha_test = is_alpha_tested(materials[m]);
			peer.set_texture(m, wstring_to_utf8(texture_name), found->second, state);
		}
		// Counts distinct texture names, including those that could not be read.
		world.textures = images.size();
	}

	// Compounds are resolved first, so the answer is for the material drawn at the configured
	// quality. A material that is not a DefaultMaterial counts as not tested.
	bool PeerWorldLoader::is_alpha_tested(const std::wstring &material_name)
	{
		const auto material = std::dynamic_pointer_cast<DefaultMaterial>(
			resolve(resources->get_material_manager()->get_material(material_name)));
		return material && material->is_transparent();
	}

	std::wstring PeerWorldLoader::get_texture_name(const std::wstring &material_name)
	{
		const auto material =
			resolve(resources->get_material_manager()->get_material(material_name));
		if (const auto simple = std::dynamic_pointer_cast<SimpleMaterial>(material))
		{
			return simple->get_texture_name();
		}
		if (const auto complex = std::dynamic_pointer_cast<ComplexMaterial>(material))
		{
			return complex->get_first_texture_name();
		}
		return {};
	}

	PeerImage PeerWorldLoader::read_texture(const std::wstring &texture_name)
	{
		const auto file = std::dynamic_pointer_cast<FileTexture>(
			resources->get_texture_manager()->get_texture(texture_name));
		// Textures that do not come from a file and cube maps give an empty image; load_textures
		// then counts their materials as untextured.
		if (!file || file->get_target() != TextureTargetType::texture_2d)
		{
			return {};
		}
		// Both engines hand the rows to OpenGL in the order they are stored, so the same texture
		// coordinates meet the same texels.
		return decode_with_driver(*ImageLoader::get().load(file->get_file_name(),
			file->get_format(), resources->get_file_system()), 0);
	}

	PeerTextureState PeerWorldLoader::read_texture_state(const std::wstring &texture_name)
	{
		PeerTextureState filter;
		const auto texture = resources->get_texture_manager()->get_texture(texture_name);
		filter.trilinear = texture->get_mipmap_filter() == TextureMipmapType::linear;
		// At most one of the two flags is set: linear mipmapping is reported as trilinear alone,
		// and bilinear is left for a linear minifying filter without it.
		filter.bilinear = !filter.trilinear && texture->get_min_filter() == TextureFilterType::linear;
		// What loamwick's texture sets: its wish, capped by the driver, only with mipmaps.
		const float anisotropy =
			std::min(texture->get_anisotropic_filter(), get_max_anisotropic_filter());
		// A wish of 16 with a driver limit of 8 gives 8, and 4.7 becomes 4. Values below 1, or a
		// texture without mipmaps, leave the 0 that means none; the cap of 255 keeps the value
		// within its byte.
		if (anisotropy >= 1.0f && texture->get_mipmap_filter() != TextureMipmapType::none)
		{
			filter.anisotropic = static_cast<std::uint8_t>(std::min(anisotropy, 255.0f));
		}
		return filter;
	}

	bool PeerWorldLoader::load_sky_box()
	{
		const std::wstring texture_name = get_texture_name(sky_box_material);
		const auto file = std::dynamic_pointer_cast<FileTexture>(
			resources->get_texture_manager()->get_texture(texture_name));
		if (texture_name.empty() || !file ||
			file->get_target() != TextureTargetType::cube_map)
		{
			return false;
		}
		const auto image = ImageLoader::get().load(file->get_file_name(), file->get_format(),
			resources->get_file_system());
		// The sky box looks up its cube with the world direction's y and z swapped, which is
		// the direction in Irrlicht's axes: face k of the cube is Irrlicht's face k.
		std::vector<PeerImage> faces;
		// OpenGL numbers the six face targets consecutively as +x, -x, +y, -y, +z, -z, which is
		// the order add_sky_box expects.
		for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
			 ++face)
		{
			faces.push_back(decode_with_driver(*image, face));
			// One unreadable face gives up the whole sky box before the peer has been handed
			// anything.
			if (faces.back().bgra.empty())
			{
				return false;
			}
		}
		peer.add_sky_box(faces);
		return true;
	}
}
