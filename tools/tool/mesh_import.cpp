/*
 * Turns a model that Assimp can read into a mesh, materials and DDS textures, and puts them into a
 * world. run_import_mesh checks the arguments, has import_model build the whole result in memory,
 * and then replaces the earlier import of that name in one change set that it commits last. Inside
 * import_model a ModelConverter takes the scene material by material, so that each material's
 * triangles form one run of indices. Its name sets and texture map are shared by all materials,
 * which keeps names unique and writes a repeated texture once.
 */
#include "mesh_import.hpp"

#include "mesh_scaling.hpp"
#include "world.hpp"
#include "world_names.hpp"

#include <assimp/GltfMaterial.h>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <charconv>
#include <set>
#include <sstream>
#include <stdexcept>

namespace loamwick::tool
{
	namespace
	{
		using formats::demo::MaterialEntry;
		using formats::demo::SubMaterialEntry;
		using formats::demo::TextureEntry;

		// The converter relies on these steps: node transforms are baked into the vertices, so it
		// can walk the scene's flat mesh list and ignore the node tree; polygons become triangles;
		// texture coordinate transforms are applied, so u and v are copied as they stand.
		constexpr unsigned post_processing = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
			aiProcess_GenSmoothNormals | aiProcess_PreTransformVertices | aiProcess_SortByPType |
			aiProcess_ValidateDataStructure | aiProcess_FindDegenerates | aiProcess_FindInvalidData |
			aiProcess_GenUVCoords | aiProcess_TransformUVCoords | aiProcess_RemoveRedundantMaterials |
			aiProcess_ImproveCacheLocality;

		/// Texture sources are named by the model; both separators occur in the wild.
		std::filesystem::path texture_path(const std::filesystem::path &model, std::string name)
		{
			// A backslash is an ordinary character in a POSIX path, so it is replaced before the
			// path is split. Dropping the root keeps an absolute name under the model's directory:
			// for m/a.obj, "C:\art\wood.png" is tried as m/C:/art/wood.png, then as m/wood.png.
			std::replace(name.begin(), name.end(), '\\', '/');
			const std::filesystem::path given = model.parent_path() / std::filesystem::path(name).relative_path();
			std::error_code error;
			if (std::filesystem::is_regular_file(given, error))
			{
				return given;
			}
			// Exporters often write the absolute path of the artist's machine.
			const auto beside = model.parent_path() / std::filesystem::path(name).filename();
			// When neither file exists the first candidate is returned, and read_texture names it
			// in its error.
			return std::filesystem::is_regular_file(beside, error) ? beside : given;
		}

		// The turn is a rotation and not a mirroring, so the winding of the triangles survives:
		// (1, 2, 3) becomes (1, -3, 2). Normals go through here too, with a scale of 1.
		Vec3 to_world(const aiVector3D &v, const MeshImportOptions &options, float scale)
		{
			// A y-up model turns a quarter turn about x: its +y becomes +z, its +z becomes -y.
			return options.z_up ? Vec3{v.x * scale, v.y * scale, v.z * scale}
								: Vec3{v.x * scale, -v.z * scale, v.y * scale};
		}

		std::uint8_t to_byte(float value)
		{
			// Clamping comes first because colour factors may lie outside 0 to 1 and would wrap in
			// a byte. 0.5 gives 127.5, which rounds to 128; 1.7 gives 255.
			return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
		}

		Picture solid_picture(const aiColor4D &colour)
		{
			Picture picture;
			picture.image = formats::RgbaImage(4, 4);
			for (std::uint32_t i = 0; i < 16; ++i)
			{
				std::uint8_t *p = &picture.image.pixels[i * 4];
				p[0] = to_byte(colour.r);
				p[1] = to_byte(colour.g);
				p[2] = to_byte(colour.b);
				p[3] = to_byte(colour.a);
			}
			// All 16 pixels are equal, so the first one's alpha speaks for the picture.
			picture.has_alpha = picture.image.pixels[3] != 255;
			return picture;
		}

		// Multiplies every pixel by the colour in place: a byte of 200 with a factor of 0.5
		// becomes 100. Whether the picture has alpha is worked out anew from the rounded results,
		// since a factor with alpha 0.5 makes an opaque picture transparent, while 0.999 still
		// rounds to 255.
		void tint(Picture &picture, const aiColor4D &colour)
		{
			picture.has_alpha = false;
			for (std::size_t i = 0; i < picture.image.pixels.size(); i += 4)
			{
				std::uint8_t *p = &picture.image.pixels[i];
				p[0] = to_byte(p[0] / 255.0f * colour.r);
				p[1] = to_byte(p[1] / 255.0f * colour.g);
				p[2] = to_byte(p[2] / 255.0f * colour.b);
				p[3] = to_byte(p[3] / 255.0f * colour.a);
				picture.has_alpha = picture.has_alpha || p[3] != 255;
			}
		}

		bool is_white(const aiColor4D &colour)
		{
			// Exact comparison is enough: it only lets layer_texture skip a tint that would change
			// nothing, and a nearly white factor is simply applied.
			return colour.r == 1.0f && colour.g == 1.0f && colour.b == 1.0f && colour.a == 1.0f;
		}

		// Converts one scene, once: convert moves the result out. It keeps a reference to the
		// options and a pointer to the scene, so both must outlive the call.
		class ModelConverter
		{
		public:
			ModelConverter(const std::filesystem::path &file, const MeshImportOptions &options)
				: file(file), options(options)
			{
			}

			ImportedMesh convert(const aiScene &scene)
			{
				this->scene = &scene;
				collect_vertex_options();
				for (unsigned m = 0; m < scene.mNumMaterials; ++m)
				{
					add_material_group(m);
				}
				// Materials without triangles add no sub-mesh, so a model of nothing but points
				// and lines ends here.
				if (result.mesh.sub_meshes.empty())
				{
					throw std::runtime_error("the model '" + file.string() + "' holds no triangles");
				}
				return std::move(result);
			}

		private:
			void collect_vertex_options()
			{
				for (unsigned i = 0; i < scene->mNumMeshes; ++i)
				{
					// The option holds for the whole mesh file, so one coloured mesh turns it on
					// for all; vertices of meshes without colours keep the default colour of
					// Q3dVertex.
					if (scene->mMeshes[i]->HasVertexColors(0))
					{
						result.mesh.vertex_options |= formats::q3d_color;
					}
				}
			}

			// Picks the texture coordinate set that the material's first colour texture names,
			// base colour before diffuse as in make_material. A vertex gets one u and v, so this
			// set serves a second layer as well. Without an entry, or with a negative one, it is
			// set 0.
			unsigned uv_channel(const aiMaterial &material)
			{
				int channel = 0;
				for (const aiTextureType type : {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE})
				{
					if (material.GetTextureCount(type) > 0 &&
						material.Get(AI_MATKEY_UVWSRC(type, 0), channel) == AI_SUCCESS)
					{
						return static_cast<unsigned>(std::max(channel, 0));
					}
				}
				return 0;
			}

			// A sub-mesh is a start and a count in the shared index list, so all meshes of a
			// material must be appended back to back. Two meshes of 10 and 5 triangles appended to
			// an empty list give first 0 and count 45.
			void add_material_group(unsigned material_index)
			{
				const aiMaterial &material = *scene->mMaterials[material_index];
				const unsigned channel = uv_channel(material);
				const auto first = static_cast<std::uint32_t>(result.mesh.indices.size());
				for (unsigned i = 0; i < scene->mNumMeshes; ++i)
				{
					const aiMesh &mesh = *scene->mMeshes[i];
					if (mesh.mMaterialIndex == material_index && (mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) != 0)
					{
						append(mesh, channel);
					}
				}
				const auto count = static_cast<std::uint32_t>(result.mesh.indices.size()) - first;
				// Leaving before a name is chosen keeps sub-meshes and materials paired one to
				// one, and an unused material takes no name from a later one.
				if (count == 0)
				{
					return;
				}
				const std::string sub_name = unique_material_name(material, material_index);
				// The sub-mesh and the last part of the material's resource name are the same
				// string, so it is chosen once and handed to both.
				result.mesh.add_sub_mesh(sub_name, first, count);
				result.materials.push_back(make_material(material, sub_name));
			}

			void append(const aiMesh &mesh, unsigned channel)
			{
				// Indices are 32 bits wide; this check, made before anything is appended, keeps
				// the base and the sums below from wrapping.
				if (result.mesh.vertices.size() + mesh.mNumVertices > std::numeric_limits<std::uint32_t>::max())
				{
					throw std::runtime_error("the model '" + file.string() + "' has too many vertices");
				}
				// Face indices count from the start of their own mesh. With 100 vertices already
				// stored, index 3 of this mesh becomes 103.
				const auto base = static_cast<std::uint32_t>(result.mesh.vertices.size());
				const bool has_uv = mesh.HasTextureCoords(channel);
				for (unsigned v = 0; v < mesh.mNumVertices; ++v)
				{
					formats::Q3dVertex vertex;
					vertex.position = to_world(mesh.mVertices[v], options, options.scale);
					if (mesh.HasNormals())
					{
						Vec3 n = to_world(mesh.mNormals[v], options, 1.0f);
						const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
						// A zero, infinite or NaN length cannot be divided by usefully, so such a
						// normal points straight up in the world.
						vertex.normal = length > 0.0f && std::isfinite(length)
							? Vec3{n.x / length, n.y / length, n.z / length}
							: Vec3{0.0f, 0.0f, 1.0f};
					}
					if (has_uv)
					{
						vertex.u = mesh.mTextureCoords[channel][v].x;
						vertex.v = mesh.mTextureCoords[channel][v].y;
					}
					if (mesh.HasVertexColors(0))
					{
						const aiColor4D &c = mesh.mColors[0][v];
						vertex.color = {to_byte(c.r), to_byte(c.g), to_byte(c.b), to_byte(c.a)};
					}
					result.mesh.vertices.push_back(vertex);
				}
				for (unsigned f = 0; f < mesh.mNumFaces; ++f)
				{
					const aiFace &face = mesh.mFaces[f];
					// Degenerate triangles can come out of Assimp's clean-up as lines or points;
					// taking them would break the rule of three indices per triangle.
					if (face.mNumIndices != 3)
					{
						continue;
					}
					for (unsigned k = 0; k < 3; ++k)
					{
						// Tested before the base is added, as the sum could otherwise land on a
						// vertex of another mesh and go unnoticed.
						if (face.mIndices[k] >= mesh.mNumVertices)
						{
							throw std::runtime_error("the model '" + file.string() + "' has a face of vertex " +
								std::to_string(face.mIndices[k]) + ", beyond its " +
								std::to_string(mesh.mNumVertices) + " vertices");
						}
						result.mesh.indices.push_back(base + face.mIndices[k]);
					}
				}
			}

			std::string unique_material_name(const aiMaterial &material, unsigned index)
			{
				aiString name;
				material.Get(AI_MATKEY_NAME, name);
				const std::string fallback = "material" + std::to_string(index);
				std::string chosen = import_name_from(name.C_Str(), fallback);
				// insert reports whether the name was free, and takes it in the same step. Three
				// materials that all yield "wood" become wood, wood_2 and wood_3.
				for (int n = 2; !used_names.insert(chosen).second; ++n)
				{
					chosen = import_name_from(name.C_Str(), fallback) + "_" + std::to_string(n);
				}
				return chosen;
			}

			/// The texture's picture: a file beside the model, or one embedded in it.
			Picture read_texture(const std::string &reference, std::string &stem)
			{
				// Embedded textures are looked up first; a reference such as "*0" is an index into
				// the scene and no file name, so its stem becomes "embedded0".
				if (const aiTexture *embedded = scene->GetEmbeddedTexture(reference.c_str()))
				{
					stem = reference.starts_with("*") ? "embedded" + reference.substr(1)
													  : std::filesystem::path(reference).stem().string();
					// Assimp marks a texture that is still a compressed file by a height of 0; its
					// width is then the length in bytes. The format hint ends the name passed on,
					// as an extension would.
					if (embedded->mHeight == 0)
					{
						const std::string bytes(reinterpret_cast<const char *>(embedded->pcData), embedded->mWidth);
						return decode_picture(bytes, "the texture '" + reference + "' of '" + file.string() +
								"'." + embedded->achFormatHint);
					}
					Picture picture;
					picture.image = formats::RgbaImage(embedded->mWidth, embedded->mHeight);
					for (std::uint32_t i = 0; i < embedded->mWidth * embedded->mHeight; ++i)
					{
						// aiTexel keeps its channels in the order b, g, r, a, so they are copied
						// one by one and not as a block.
						const aiTexel &t = embedded->pcData[i];
						std::uint8_t *p = &picture.image.pixels[i * 4];
						p[0] = t.r;
						p[1] = t.g;
						p[2] = t.b;
						p[3] = t.a;
						picture.has_alpha = picture.has_alpha || t.a != 255;
					}
					return picture;
				}
				const auto path = texture_path(file, reference);
				stem = path.stem().string();
				std::error_code error;
				if (!std::filesystem::is_regular_file(path, error))
				{
					throw std::runtime_error("the texture '" + reference + "' of '" + file.string() +
						"' does not exist (looked for '" + path.string() + "')");
				}
				return read_picture(path);
			}

			/// The texture resource for a picture source and colour, written once however many
			/// materials use it.
			std::string add_texture(const std::string &key, const std::string &stem, Picture picture,
				bool &has_alpha)
			{
				const auto known = textures_by_key.find(key);
				if (known != textures_by_key.end())
				{
					// The caller decides on transparency from this flag, so a texture found again
					// must report its alpha just as a new one does.
					has_alpha = known->second.second;
					return known->second.first;
				}
				std::string chosen = import_name_from(stem, "texture");
				// Different pictures can share a stem: a/wood.png and b/wood.png become wood and
				// wood_2. This set is apart from the material names, so a texture and a material
				// may have the same name.
				for (int n = 2; !used_texture_names.insert(chosen).second; ++n)
				{
					chosen = import_name_from(stem, "texture") + "_" + std::to_string(n);
				}
				const std::string name = mesh_texture_folder(options.name) + "/" + chosen + ".dds";
				EncodedTexture encoded = encode_texture(picture, TextureEncoding::automatic);
				// std::move is only a cast here; the encoded texture is moved inside emplace_back,
				// after texture_entry has read it.
				result.textures.emplace_back(texture_entry(name, encoded), std::move(encoded));
				textures_by_key[key] = {name, picture.has_alpha};
				has_alpha = picture.has_alpha;
				return name;
			}

			// The stream's default of six significant digits applies, so colours that differ only
			// beyond that share a key. A half-bright red factor gives "0.5 0 0 1".
			std::string colour_key(const aiColor4D &c)
			{
				std::ostringstream key;
				key << c.r << ' ' << c.g << ' ' << c.b << ' ' << c.a;
				return key.str();
			}

			/// The texture of one layer: the picture tinted by the base colour factor, or a
			/// plain picture of the colour when the material has no texture.
			std::string layer_texture(const aiMaterial &material, aiTextureType type, unsigned layer,
				const aiColor4D &factor, const std::string &fallback_stem, bool &has_alpha)
			{
				aiString reference;
				if (material.GetTexture(type, layer, &reference) == AI_SUCCESS && reference.length > 0)
				{
					std::string stem;
					Picture picture = read_texture(reference.C_Str(), stem);
					if (!is_white(factor))
					{
						tint(picture, factor);
					}
					// The factor is part of the key because the tint is baked into the pixels: one
					// picture used with two factors makes two textures.
					return add_texture(std::string(reference.C_Str()) + "|" + colour_key(factor), stem,
						std::move(picture), has_alpha);
				}
				return add_texture("colour|" + colour_key(factor), fallback_stem, solid_picture(factor), has_alpha);
			}

			MaterialEntry make_material(const aiMaterial &material, const std::string &sub_name)
			{
				// glTF's base colour multiplies its texture; the older diffuse colour stands in
				// for a texture only where there is none.
				aiColor4D base(1.0f, 1.0f, 1.0f, 1.0f);
				// The result of Get tells whether the material has a base colour at all; white
				// alone could not, being also the default.
				const bool pbr = material.Get(AI_MATKEY_BASE_COLOR, base) == AI_SUCCESS;
				aiColor4D diffuse(1.0f, 1.0f, 1.0f, 1.0f);
				material.Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
				float opacity = 1.0f;
				material.Get(AI_MATKEY_OPACITY, opacity);
				aiString alpha_mode;
				// Each alpha mode other than OPAQUE counts as blended, masks included; a material
				// without the property does not.
				const bool blended = material.Get(AI_MATKEY_GLTF_ALPHAMODE, alpha_mode) == AI_SUCCESS &&
					std::string(alpha_mode.C_Str()) != "OPAQUE";

				const aiTextureType type = material.GetTextureCount(aiTextureType_BASE_COLOR) > 0
					? aiTextureType_BASE_COLOR
					: aiTextureType_DIFFUSE;
				const bool textured = material.GetTextureCount(type) > 0;
				// A base colour is always used as the factor. Without one, a textured material
				// keeps its picture untinted, and an untextured one becomes its diffuse colour.
				aiColor4D factor = pbr ? base : (textured ? aiColor4D(1, 1, 1, 1) : diffuse);
				// Opacity ends up in the pixels: alpha 0.8 with opacity 0.5 gives 0.4, which
				// make_material then sees as alpha in the first layer.
				factor.a = std::clamp(factor.a * opacity, 0.0f, 1.0f);

				bool alpha = false;
				const std::string first = layer_texture(material, type, 0, factor, sub_name, alpha);
				const std::string material_name = mesh_folder(options.name) + "/" + sub_name;
				MaterialEntry entry;
				entry.name = material_name;
				const bool transparent = alpha || blended;
				// A second colour layer makes a material that blends two textures.
				aiString second_reference;
				// The second layer is looked for among the diffuse textures whatever type the
				// first has, and is taken untinted, as the factor belongs to the first.
				if (material.GetTextureCount(aiTextureType_DIFFUSE) > 1 &&
					material.GetTexture(aiTextureType_DIFFUSE, 1, &second_reference) == AI_SUCCESS)
				{
					bool second_alpha = false;
					const std::string second = layer_texture(material, aiTextureType_DIFFUSE, 1,
						aiColor4D(1, 1, 1, 1), sub_name + "_2", second_alpha);
					entry.low = SubMaterialEntry::complex(first, second);
					entry.low.transparent = transparent;
					result.material_notes.push_back(material_name + " (complex: " + first + ", " + second + ")");
				}
				else
				{
					entry.low = SubMaterialEntry::simple(first, transparent);
					result.material_notes.push_back(material_name + " (simple: " + first +
						(transparent ? ", transparent" : "") + ")");
				}
				return entry;
			}

			std::filesystem::path file;
			const MeshImportOptions &options;
			const aiScene *scene = nullptr;
			ImportedMesh result;
			std::set<std::string> used_names;
			std::set<std::string> used_texture_names;
			// From picture source and factor to the texture's resource name and whether it has
			// alpha.
			std::map<std::string, std::pair<std::string, bool>> textures_by_key;
		};

		/// Some files make a reader allocate far more than any model needs (assimp-testmodels has
		/// an OFF file of a few hundred bytes that asks for 15 GiB): while one lives, the process
		/// may take no more address space than this, and the reader fails instead. A sanitizer's
		/// own reservations exceed any such limit, so its builds go without.
		class MemoryLimit
		{
		public:
			static constexpr rlim_t bytes = rlim_t{4} << 30;

			// Only the soft limit is lowered, which a process may raise again up to its hard
			// limit, so the destructor can restore it. A limit already at or below 4 GiB stays as
			// it is. It holds for the whole process, other threads included.
			MemoryLimit()
			{
#if !defined(__SANITIZE_ADDRESS__)
				if (getrlimit(RLIMIT_AS, &previous) == 0 && previous.rlim_cur > bytes)
				{
					rlimit lowered = previous;
					lowered.rlim_cur = bytes;
					active = setrlimit(RLIMIT_AS, &lowered) == 0;
				}
#endif
			}

			~MemoryLimit()
			{
				if (active)
				{
					setrlimit(RLIMIT_AS, &previous);
				}
			}

			MemoryLimit(const MemoryLimit &) = delete;
			MemoryLimit &operator=(const MemoryLimit &) = delete;

		private:
			rlimit previous{};
			// Set only when the limit was really lowered; otherwise there is nothing to restore.
			bool active = false;
		};

		float parse_scale(const std::string &text)
		{
			float value = 0.0f;
			const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
			// from_chars stops at the first character it cannot use, so the end must be checked to
			// refuse "2x". It also reads "inf" and "nan": the first fails isfinite, and the second
			// fails the comparison, which is written negated for that reason.
			if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
				!(value > 0.0f) || !std::isfinite(value))
			{
				throw UsageError("--scale takes a number above 0, not '" + text + "'");
			}
			return value;
		}

		std::string describe_indices(std::size_t vertices)
		{
			return vertices > 65535 ? "32-bit indices" : "16-bit indices";
		}

		int run_import_mesh(const std::vector<std::string> &arguments, const Output &output)
		{
			const ParsedArguments parsed = parse_arguments(arguments, {{}, {"--name", "--scale", "--up"}});
			expect_names(parsed, 2, 2);
			const std::filesystem::path model = parsed.names[0];
			const std::filesystem::path world = parsed.names[1];
			MeshImportOptions options;
			options.name = parsed.value("--name", import_name_from(model.stem().string(), "mesh"));
			check_import_name(options.name);
			options.scale = parse_scale(parsed.value("--scale", "1"));
			const std::string up = parsed.value("--up", "y");
			if (up != "y" && up != "z")
			{
				throw UsageError("--up takes y or z, not '" + up + "'");
			}
			options.z_up = up == "z";

			WorldData data(world);
			std::error_code error;
			if (!std::filesystem::is_regular_file(model, error))
			{
				throw std::runtime_error("the model '" + model.string() + "' does not exist");
			}
			// The model is converted before any removal is queued, so a model that cannot be read
			// leaves the former import alone.
			ImportedMesh imported = import_model(model, options);

			// A second import of a name replaces the first, scaled copies of its mesh included.
			const std::string folder = mesh_folder(options.name) + "/";
			// Scales are gathered from the old list entries, so this must come before remove_if
			// drops them; the copies are made again from the new mesh below.
			std::vector<float> scales;
			for (const auto &name : data.names("meshs"))
			{
				std::string original;
				float scale = 0.0f;
				if (is_scaled_mesh_file(name, original, scale) && original == mesh_file(options.name))
				{
					scales.push_back(scale);
				}
			}
			auto in_folder = [&](const std::string &prefix) {
				return [prefix](const std::string &name) { return name.starts_with(prefix); };
			};
			// The prefix ends in a slash, so importing "tree" again leaves the entries of "tree2"
			// alone.
			data.remove_if("meshs", in_folder(folder));
			data.remove_if("materials", in_folder(folder));
			data.remove_if("textures", in_folder(mesh_texture_folder(options.name) + "/"));
			ChangeSet &files = data.files();
			// The old folders go before the new files are written into the same places. This also
			// clears files that the new import no longer has.
			files.remove(mesh_folder(options.name));
			files.remove(mesh_texture_folder(options.name));

			const std::string bytes = formats::write_q3d(imported.mesh);
			std::vector<std::string> meshes = {mesh_file(options.name)};
			files.write(meshes[0], bytes);
			for (const float scale : scales)
			{
				meshes.push_back(scaled_mesh_file(meshes[0], scale));
				// Each copy is made from the unscaled bytes, so factors do not build up from one
				// copy to the next.
				files.write(meshes.back(), scale_mesh_file(bytes, scale, meshes[0]));
			}
			std::vector<TextureEntry> texture_entries;
			for (const auto &[entry, texture] : imported.textures)
			{
				files.write(entry.file_name, texture.bytes);
				texture_entries.push_back(entry);
			}
			const std::string comment = "import-mesh " + model.filename().string() + " as " + options.name;
			data.add("meshs", formats::demo::meshs_xml(meshes), comment);
			data.add("textures", formats::demo::textures_xml(texture_entries, {}), comment);
			data.add("materials", formats::demo::materials_xml(imported.materials), comment);
			// Files and list entries are all in place by now, so the lists name no file that was
			// not queued with them.
			data.commit();

			const auto vertices = imported.mesh.vertices.size();
			output.out << "Mesh " << meshes[0] << " from " << model.filename().string() << ": " << vertices
					   << " vertices, " << imported.mesh.indices.size() / 3 << " triangles ("
					   << describe_indices(vertices) << "), " << imported.mesh.sub_meshes.size()
					   << (imported.mesh.sub_meshes.size() == 1 ? " sub-mesh" : " sub-meshes") << ".\n";
			for (const auto &note : imported.material_notes)
			{
				output.out << "  material " << note << "\n";
			}
			for (const auto &[entry, texture] : imported.textures)
			{
				output.out << "  texture " << entry.name << " (" << texture.layout << ", " << texture.levels
						   << " levels)\n";
			}
			if (vertices > 65535)
			{
				output.err << "warning: the mesh has more than 65535 vertices: static instancing (F3) cannot "
							  "merge it with other objects of its material\n";
			}
			return 0;
		}
	}

	ImportedMesh import_model(const std::filesystem::path &file, const MeshImportOptions &options)
	{
		// Declared outside the try block, so it covers reading and conversion and is lifted on
		// return and on a throw alike.
		const MemoryLimit limit;
		try
		{
			Assimp::Importer importer;
			// Together with aiProcess_SortByPType this drops points and lines, so the converter
			// meets triangles.
			importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
			importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 80.0f);
			const aiScene *scene = importer.ReadFile(file.string(), post_processing);
			const std::string error = importer.GetErrorString();
			// Assimp catches exceptions inside ReadFile and leaves only their text. Throwing again
			// brings this case to the same handler as an allocation that fails during conversion.
			if (scene == nullptr && error.find("bad_alloc") != std::string::npos)
			{
				throw std::bad_alloc();
			}
			if (scene == nullptr)
			{
				throw std::runtime_error("cannot read the model '" + file.string() + "': " + error);
			}
			if ((scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0 || scene->mNumMeshes == 0)
			{
				throw std::runtime_error("the model '" + file.string() + "' holds no meshes");
			}
			// The importer owns the scene, so the conversion has to finish before the importer
			// goes out of scope.
			return ModelConverter(file, options).convert(*scene);
		}
		catch (const std::bad_alloc &)
		{
			throw std::runtime_error("cannot read the model '" + file.string() + "': it needs more than the " +
				std::to_string(MemoryLimit::bytes >> 30) + " GiB of memory an import may take");
		}
	}

	Command import_mesh_command()
	{
		return {"import-mesh", "FILE DIR [--name NAME] [--scale S] [--up y|z]",
			"imports a model (glTF, OBJ, FBX, ...) into the world DIR",
			"Reads a model in any format that Assimp reads (glTF 2, OBJ with its MTL, FBX, Collada,\n"
			"...) and writes it into the data directory of the world DIR: the mesh as\n"
			"3dobjects/NAME/NAME.q3d (positions, normals, texture coordinates and vertex colours,\n"
			"one sub-mesh per material), one material 3dobjects/NAME/MATERIAL per sub-mesh (a\n"
			"simple material of the base colour and texture, a complex one for two colour layers),\n"
			"its textures as DDS files under textures/NAME/, and their entries in the resource\n"
			"lists. Importing a NAME again replaces what the first import wrote.\n"
			"\n"
			"options:\n"
			"  --name NAME  the import name (letters, digits, '_', '-'); the file's name by default\n"
			"  --scale S    multiplies every position (the world's unit is one metre)\n"
			"  --up y|z     the model's up axis; y (glTF, OBJ) turns up to the world's z\n",
			run_import_mesh};
	}
}
