/*
 * Checks a world with the engine's own classes and collects failures instead of stopping at the
 * first. For each configuration, run_check makes its folder the working directory and runs a
 * ConfigCheck, which reads the lists through managers that tolerate broken elements, loads the
 * resources and then follows the names that start-up, the map and the height map ask for. Load
 * failures wait until that walk has filled the set of used names, as this set decides between
 * problem and warning. If no problem turned up, a WorldScene goes through the same steps for real.
 * The OpenGL context and the library must be set up before the first check.
 */
#include "import_commands.hpp"

#include "log_directory.hpp"
#include "offscreen_context.hpp"
#include "world.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/core/material_quality_type.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/fs/xml_file.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/image/image_loader.hpp"
#include "loamwick/image/render_texture.hpp"
#include "loamwick/image/texture_manager.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/resource/load_config.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/scene/frame_buffer_manager.hpp"
#include "loamwick/scene/library.hpp"
#include "loamwick/shader/auto_parameter.hpp"
#include "loamwick/shader/complex_material.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/render_pass_type.hpp"
#include "loamwick/shader/shader.hpp"
#include "loamwick/shader/shader_material.hpp"
#include "loamwick/shader/simple_material.hpp"
#include "loamwick/shader/shader_manager.hpp"
#include "loamwick/world/map_loader.hpp"
#include "loamwick/world/world_scene.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace loamwick::tool
{
	namespace
	{
		std::string narrow(const std::wstring &text)
		{
			return wstring_to_utf8(text);
		}

		std::wstring wide(const std::string &text)
		{
			return utf8_to_wstring(text);
		}

		/// Problems in the order found, each once.
		class Findings
		{
		public:
			void problem(const std::string &text) { add(problems, text); }
			void warning(const std::string &text) { add(warnings, text); }
			const std::vector<std::string> &get_problems() const { return problems; }
			const std::vector<std::string> &get_warnings() const { return warnings; }
			// Leaves the warnings in place; read_lists uses it to drop what the first of its two
			// readings noted.
			void clear_problems() { problems.clear(); }

		private:
			// Searches the whole list by text, which keeps the order of discovery that a sorted
			// set would lose.
			static void add(std::vector<std::string> &list, const std::string &text)
			{
				if (std::find(list.begin(), list.end(), text) == list.end())
				{
					list.push_back(text);
				}
			}

			std::vector<std::string> problems;
			std::vector<std::string> warnings;
		};

		// An ExtendedException carries its description as a wide string, so that type is tried
		// first; any other exception gives its what().
		std::string describe(const std::exception &e)
		{
			if (const auto *extended = dynamic_cast<const ExtendedException *>(&e))
			{
				return narrow(extended->get_description());
			}
			return e.what();
		}

		/// Stands in a list for a resource whose element did not read, so that the list goes on;
		/// removed again once the list is read.
		class BrokenResource : public Resource
		{
		public:
			BrokenResource(const std::wstring &name, ResourceContext *owner) : Resource(name, owner) {}
			std::wstring get_type_name() const override { return L"broken"; }
			std::uint32_t get_memory_size() const override { return 0; }

		protected:
			// The overrides can stay empty because the placeholder is deleted before load_every
			// walks the managers.
			void do_load() override {}
			void do_unload() override {}
			void do_use() override {}
			void do_save_to_xml(XmlWriter &) const override {}
			void do_load_from_xml(XmlReader &) override {}
		};

		// The escape character is not allowed in an XML 1.0 document, so a name read from a list
		// cannot start like this. The space after it is needed: without it the b of "broken" would
		// be taken as one more hex digit.
		const std::wstring broken_prefix = L"\x1b broken resource ";

		/// A manager that reads its list like the engine's, but notes a resource element that
		/// fails and goes on with the next one, so that one run finds every broken element.
		template <typename Base>
		class TolerantManager final : public Base
		{
		public:
			TolerantManager(ResourceContext &owner, Findings &findings) : Base(owner), findings(findings) {}

			ResourceManager::ResourcePtr load_resource(XmlReader &reader) override
			{
				// Saved before the call, because the reader moves on while the element is read and
				// skip_rest needs the name to find the element's end.
				const std::wstring element = reader.get_name();
				try
				{
					return Base::load_resource(reader);
				}
				catch (const std::exception &e)
				{
					findings.problem(narrow(reader.get_source_name()) + ": " + describe(e));
					skip_rest(reader, element);
					// The counter gives each placeholder in a manager a name of its own, ending in
					// 1, 2 and so on.
					return std::make_shared<BrokenResource>(broken_prefix + std::to_wstring(++broken),
						&this->get_owner());
				}
			}

			void remove_broken()
			{
				for (const auto &resource : this->get_resources())
				{
					if (resource->get_name().starts_with(broken_prefix))
					{
						this->delete_resource(resource->get_name());
					}
				}
			}

		private:
			// Brings the reader to the end of the element that failed, so that the next read finds
			// its sibling. The end tag is matched by name, without counting nesting, and the loop
			// also stops when the document runs out.
			static void skip_rest(XmlReader &reader, const std::wstring &element)
			{
				const bool on_element = reader.get_name() == element;
				// The reader may already be at the end: on the end tag, or on an empty element
				// such as <mesh/>, which has no end tag. Reading on from there would swallow the
				// following siblings up to the next end tag of that name.
				if (on_element && (reader.is_element_end() || (reader.is_element() && reader.is_empty_element())))
				{
					return;
				}
				while (reader.read())
				{
					if (reader.is_element_end() && reader.get_name() == element)
					{
						return;
					}
				}
			}

			Findings &findings;
			unsigned broken = 0;
		};

		// Holds the managers by their tolerant types, since remove_broken is a member that only
		// the template adds.
		struct Managers
		{
			std::shared_ptr<TolerantManager<MaterialManager>> materials;
			std::shared_ptr<TolerantManager<MeshManager>> meshes;
			std::shared_ptr<TolerantManager<ShaderManager>> shaders;
			std::shared_ptr<TolerantManager<TextureManager>> textures;
			std::shared_ptr<TolerantManager<FrameBufferManager>> frame_buffers;

			void remove_broken() const
			{
				materials->remove_broken();
				meshes->remove_broken();
				shaders->remove_broken();
				textures->remove_broken();
				frame_buffers->remove_broken();
			}
		};

		// The context and the result refer to the same managers, so the lists read through the
		// context fill the ones that load_every walks later. This has to happen before
		// load_config, or broken elements would not reach the tolerant load_resource.
		Managers install_managers(ResourceContext &context, Findings &findings)
		{
			Managers m{std::make_shared<TolerantManager<MaterialManager>>(context, findings),
				std::make_shared<TolerantManager<MeshManager>>(context, findings),
				std::make_shared<TolerantManager<ShaderManager>>(context, findings),
				std::make_shared<TolerantManager<TextureManager>>(context, findings),
				std::make_shared<TolerantManager<FrameBufferManager>>(context, findings)};
			context.set_material_manager(m.materials);
			context.set_mesh_manager(m.meshes);
			context.set_shader_manager(m.shaders);
			context.set_texture_manager(m.textures);
			context.set_frame_buffer_manager(m.frame_buffers);
			return m;
		}

		/// Reads config.xml up to the resource lists in the steps the engine takes, without
		/// keeping anything: a failure here ends the engine's reading before any list.
		std::map<std::wstring, std::wstring> read_config_head()
		{
			// The path is relative, so the configuration's folder must be the working directory by
			// now.
			FileSource source(L"config.xml", L"./");
			XmlFile reader(source);
			reader.read_element_start(L"config");
			// A file system just for this reading, gone when the function returns; the later
			// checks read through the one in the ResourceContext.
			FileSystem archives;
			archives.load_archives(reader);
			reader.read_element_start(L"opengl_extensions");
			// The values are dropped. Reading each with its real type is what makes a missing or
			// malformed one fail here.
			for (const auto &row : OpenglExtensionUtil::rows())
			{
				reader.read_value<bool>(row.name);
			}
			reader.read_element_end();
			reader.read_element_start(L"quality");
			reader.read_value<MaterialQualityType>(L"material_quality");
			for (const wchar_t *wish : {L"use_shaders", L"use_reflections", L"use_shadows"})
			{
				reader.read_value<bool>(wish);
			}
			reader.read_element_end();
			reader.read_element_start(L"resources");
			std::map<std::wstring, std::wstring> lists;
			// The result holds a key for each list element or the function throws, which is why
			// read_lists can use lists.at without a test.
			for (const auto &list : list_elements)
			{
				lists[wide(list)] = reader.read_value<std::wstring>(wide(list));
			}
			return lists;
		}

		/// The new lines of the engine's warning log since the last call.
		class WarningLog
		{
		public:
			explicit WarningLog(std::filesystem::path file) : file(std::move(file)) {}

			std::vector<std::string> take()
			{
				// Binary mode keeps one character of a line equal to one byte of the file, so the
				// offset stays right. A file that cannot be opened yields no lines and leaves the
				// offset where it was.
				std::ifstream in(file, std::ios::binary);
				in.seekg(static_cast<std::streamoff>(offset));
				std::vector<std::string> lines;
				for (std::string line; std::getline(in, line);)
				{
					// The extra one is the newline that getline removes: the lines "ab" and "cde"
					// move the offset from 0 to 3 and then to 7.
					offset += line.size() + 1;
					lines.push_back(line);
				}
				return lines;
			}

		private:
			std::filesystem::path file;
			std::size_t offset = 0;
		};

		/// A resource that failed to load: a problem when the configuration uses it, a warning
		/// when nothing the viewer draws at this quality does.
		struct LoadFailure
		{
			// Has to be a string that Used::of tells apart, as sort_failures looks the name up by
			// it.
			std::string kind;
			std::wstring name;
			std::string message;
		};

		// Catches each failure on its own so that the rest still load, and stores it without
		// judging it: whether it counts is known only when the used names are complete.
		template <typename Manager>
		void load_every(const Manager &manager, const std::string &kind, std::vector<LoadFailure> &failures)
		{
			for (const auto &resource : manager.get_resources())
			{
				// A render texture loads with the frame buffer it is attached to, and only so.
				if (std::dynamic_pointer_cast<RenderTexture>(resource) != nullptr)
				{
					continue;
				}
				try
				{
					resource->load();
				}
				catch (const std::exception &e)
				{
					failures.push_back({kind, resource->get_name(), describe(e)});
				}
			}
		}

		/// What the viewer uses of the lists at one quality.
		struct Used
		{
			std::set<std::wstring> materials;
			std::set<std::wstring> meshes;
			std::set<std::wstring> textures;
			std::set<std::wstring> shaders;
			std::set<std::wstring> frame_buffers;

			// Expects the kinds that load_resources passes on. Anything but the first four ends at
			// the frame buffers, so a new kind needs a branch here or its failures are looked up
			// in the wrong set.
			const std::set<std::wstring> &of(const std::string &kind) const
			{
				if (kind == "material")
				{
					return materials;
				}
				if (kind == "mesh")
				{
					return meshes;
				}
				if (kind == "texture")
				{
					return textures;
				}
				return kind == "shader" ? shaders : frame_buffers;
			}
		};

		void add_parameter_textures(const Parameters &parameters, Used &used)
		{
			for (const auto &parameter : parameters)
			{
				// Other kinds of parameter are passed over, and so is an automatic one with an
				// empty texture name.
				const auto *automatic = dynamic_cast<const AutoParameter *>(parameter.get());
				if (automatic != nullptr && !automatic->get_texture_name().empty())
				{
					used.textures.insert(automatic->get_texture_name());
				}
			}
		}

		/// The textures and shaders the used materials name (the member of the quality).
		void add_material_parts(const ResourceContext &context, Used &used)
		{
			// Needs the finished set of materials: start-up, map and height map checks fill it
			// beforehand, and sort_failures afterwards relies on the textures and shaders added
			// here.
			const auto materials = context.get_material_manager();
			const auto shaders = context.get_shader_manager();
			for (const auto &name : used.materials)
			{
				// A missing material was reported by need() where it was asked for, so it is not
				// reported again.
				if (!materials->has_resource(name))
				{
					continue;
				}
				const auto resource = materials->get_resource(name);
				if (const auto simple = std::dynamic_pointer_cast<SimpleMaterial>(resource))
				{
					// A name that is in no list does no harm in these sets, which are only
					// searched for resources that failed to load.
					used.textures.insert(simple->get_texture_name());
				}
				else if (const auto complex = std::dynamic_pointer_cast<ComplexMaterial>(resource))
				{
					used.textures.insert(complex->get_first_texture_name());
					used.textures.insert(complex->get_second_texture_name());
				}
				else if (const auto shader = std::dynamic_pointer_cast<ShaderMaterial>(resource))
				{
					// All passes are taken, not just one. Textures can come from the pass's own
					// parameters and from those of its shader, so both are collected; a shader
					// that is not in the list adds its name alone.
					for (const auto &row : RenderPassTypeUtil::rows())
					{
						const ShaderMaterialPass &pass = shader->get_pass(row.value);
						used.shaders.insert(pass.shader_name);
						add_parameter_textures(pass.parameters, used);
						if (shaders->has_resource(pass.shader_name))
						{
							if (const auto program = std::dynamic_pointer_cast<Shader>(
									shaders->get_resource(pass.shader_name)))
							{
								add_parameter_textures(program->get_parameters(), used);
							}
						}
					}
				}
			}
		}

		// Serves one configuration: the failures, used names and quality gather during run() and
		// are not reset, so each configuration takes a new object.
		class ConfigCheck
		{
		public:
			ConfigCheck(Findings &findings) : findings(findings) {}

			void run()
			{
				std::map<std::wstring, std::wstring> lists;
				try
				{
					lists = read_config_head();
				}
				catch (const std::exception &e)
				{
					// Without the names of the lists there is nothing further to check, so this
					// stays the only problem of the run.
					findings.problem("config.xml: " + describe(e));
					return;
				}
				ResourceContext context;
				const Managers managers = install_managers(context, findings);
				read_lists(context, managers, lists);
				// Comes before the checks, because they look at the sub-meshes of meshes that have
				// loaded and skip the others.
				load_resources(managers);
				check_start_up(context);
				check_map(context);
				check_height_map(context);
				add_material_parts(context, used);
				// Has to follow everything that adds to the used names; a failure judged earlier
				// could end up as a warning although a later step uses the resource.
				sort_failures();
				// Runs only when nothing was found, so what it reports is new and not a second
				// wording of a problem above.
				if (findings.get_problems().empty())
				{
					load_as_the_viewer();
				}
			}

		private:
			void read_lists(ResourceContext &context, const Managers &managers,
				const std::map<std::wstring, std::wstring> &lists)
			{
				// The engine's own reading sets up the archives and the quality settings; the lists
				// are then read once more, each on its own, so that a list that fails as a whole
				// does not hide the lists after it.
				std::string stopped;
				try
				{
					load_config(context, L"config.xml");
				}
				catch (const std::exception &e)
				{
					stopped = describe(e);
				}
				// Drops what the tolerant managers noted during load_config; the loop below reads
				// the same lists and notes it again.
				findings.clear_problems();
				for (const auto &list : list_elements)
				{
					auto &manager = context.get_resource_manager(wide(list));
					// Removes what load_config left behind, so that the second reading starts from
					// an empty manager.
					manager.clear();
					try
					{
						manager.load_resources(lists.at(wide(list)));
					}
					catch (const std::exception &e)
					{
						// Reached when the list fails outside a single resource element; failures
						// within one are noted by TolerantManager::load_resource and do not end
						// the list.
						findings.problem("the " + list + " list '" + narrow(lists.at(wide(list))) + "': " + describe(e));
					}
				}
				managers.remove_broken();
				// The message of load_config counts only when the separate readings found nothing.
				// Otherwise one fault in a list would show up twice, once for the list and once
				// for config.xml.
				if (findings.get_problems().empty() && !stopped.empty())
				{
					findings.problem("config.xml: " + stopped);
				}
				// Taken after load_config has had its chance to set them; check_start_up and
				// check_tiles choose the names they ask for by these settings.
				quality = context.get_quality_settings();
			}

			void load_resources(const Managers &managers)
			{
				load_every(*managers.textures, "texture", failures);
				load_every(*managers.shaders, "shader", failures);
				load_every(*managers.meshes, "mesh", failures);
				load_every(*managers.materials, "material", failures);
				load_every(*managers.frame_buffers, "frame buffer", failures);
			}

			void sort_failures()
			{
				for (const auto &failure : failures)
				{
					const std::string resource = failure.kind + " '" + narrow(failure.name) + "'";
					// A texture that failed and that no used material names becomes a warning,
					// which does not affect the exit code; the same failure in a used texture is a
					// problem.
					if (used.of(failure.kind).count(failure.name) != 0)
					{
						findings.problem(resource + ": " + failure.message);
					}
					else
					{
						findings.warning(resource + ", which nothing of this configuration uses: " + failure.message);
					}
				}
			}

			// Only reports. It does not mark the name as used, so each caller also inserts it into
			// the matching set, or a resource that exists but failed to load would be judged a
			// mere warning.
			void need(const ResourceManager &manager, const std::wstring &name, const std::string &kind,
				const std::string &when)
			{
				if (!manager.has_resource(name))
				{
					findings.problem(when + ": the " + kind + " '" + narrow(name) + "' is missing");
				}
			}

			void check_start_up(const ResourceContext &context)
			{
				// The sky box is asked for at any quality, the two frame buffers only when their
				// setting is on. With use_shadows off, a missing "shadow" is no problem and a
				// broken one only a warning.
				need(*context.get_material_manager(), L"sky box", "material", "start-up (the sky box)");
				used.materials.insert(L"sky box");
				if (quality.get_use_reflections())
				{
					need(*context.get_frame_buffer_manager(), L"reflection", "frame buffer",
						"start-up (use_reflections)");
					used.frame_buffers.insert(L"reflection");
				}
				if (quality.get_use_shadows())
				{
					need(*context.get_frame_buffer_manager(), L"shadow", "frame buffer", "start-up (use_shadows)");
					used.frame_buffers.insert(L"shadow");
				}
			}

			void check_map(ResourceContext &context)
			{
				const std::wstring name = L"maps/startmap.gvx";
				const std::string when = "F1 and F3";
				try
				{
					// Opened through the context's file system, which has its archives from the
					// load_config call in read_lists. Any failure in reading the map ends this
					// check with one problem; what the tiles have already shown is kept.
					MapLoader loader(context.get_file_system().get_data_source(name));
					const auto header = loader.read_header();
					const auto tiles = loader.read_tile_map(header);
					check_tiles(context, tiles, when);
					// A set, so that a mesh placed many times is looked at once.
					std::set<std::wstring> meshes;
					for (std::uint32_t i = 0; i < header.object_count; ++i)
					{
						meshes.insert(loader.read_object(header, i).mesh_name);
					}
					for (std::uint32_t i = 0; i < header.light_count; ++i)
					{
						// The light itself is not needed; it is read so that a damaged entry fails
						// here.
						loader.read_light(header, i);
					}
					for (const auto &mesh : meshes)
					{
						check_placed_mesh(context, mesh, when);
					}
				}
				catch (const std::exception &e)
				{
					findings.problem(when + ": the map '" + narrow(name) + "': " + describe(e));
				}
			}

			void check_tiles(ResourceContext &context, const std::vector<std::uint8_t> &tiles,
				const std::string &when)
			{
				// Counts the tiles per value so that each value is judged once. Tiles 3, 3 and 5,
				// none of them no_tile, give 2 for value 3 and 1 for value 5.
				std::map<std::uint8_t, std::uint32_t> counts;
				for (const std::uint8_t t : tiles)
				{
					if (t != MapLoader::no_tile)
					{
						++counts[t];
					}
				}
				// A map of nothing but empty tiles needs neither the floor mesh nor any tile
				// material.
				if (counts.empty())
				{
					return;
				}
				const std::wstring floor = L"3dobjects/structures/wall1.q3d";
				used.meshes.insert(floor);
				const auto meshes = context.get_mesh_manager();
				if (!meshes->has_resource(floor))
				{
					findings.problem(when + ": the floor mesh of the tiles, '" + narrow(floor) + "', is missing");
				}
				else if (const auto mesh = meshes->get_mesh(floor); mesh->is_loaded() && mesh->get_sub_meshes().size() != 1)
				{
					findings.problem(when + ": the floor mesh '" + narrow(floor) + "' has " +
						std::to_string(mesh->get_sub_meshes().size()) + " sub-meshes, not 1");
				}
				const auto materials = context.get_material_manager();
				for (const auto &[tile, count] : counts)
				{
					if (tile == MapLoader::water_tile)
					{
						// With reflections on, water is drawn with the material "reflection",
						// which is a different resource from the frame buffer of that name that
						// start-up needs.
						const std::wstring water = quality.get_use_reflections() ? L"reflection" : L"water";
						need(*materials, water, "material", when + " (water tiles)");
						used.materials.insert(water);
					}
					else if (materials->has_resource(MapLoader::get_tile_material_name(tile)))
					{
						used.materials.insert(MapLoader::get_tile_material_name(tile));
					}
					else
					{
						// Only a warning, unlike the missing water material above, and the value
						// adds nothing to the used names.
						findings.warning(when + ": " + std::to_string(count) + " tiles of value " +
							std::to_string(tile) + " have no material '" +
							narrow(MapLoader::get_tile_material_name(tile)) + "': the viewer leaves them out");
					}
				}
			}

			void check_placed_mesh(ResourceContext &context, const std::wstring &name, const std::string &when)
			{
				const auto meshes = context.get_mesh_manager();
				// Marked before the tests, so that a mesh that is listed but failed to load counts
				// as a problem and not as a warning.
				used.meshes.insert(name);
				if (!meshes->has_resource(name))
				{
					findings.problem(when + ": the mesh '" + narrow(name) + "' of a placed object is missing");
					return;
				}
				const auto mesh = meshes->get_mesh(name);
				if (!mesh->is_loaded())
				{
					return; // its loading failure is listed already
				}
				for (const auto &sub_mesh : mesh->get_sub_meshes())
				{
					used.materials.insert(sub_mesh.material);
					// Two sub-meshes of one mesh with the same missing material give the same
					// text, which Findings keeps once.
					need(*context.get_material_manager(), sub_mesh.material, "material",
						when + " (a sub-mesh of '" + narrow(name) + "')");
				}
			}

			void check_height_map(ResourceContext &context)
			{
				const std::string when = "F2";
				try
				{
					// The image is thrown away; the call is made for the exception it raises when
					// the file is missing or unreadable. The material below is checked in either
					// case.
					ImageLoader::get().load(L"terrain/map.dds", TextureFormatType::la8, context.get_file_system());
				}
				catch (const std::exception &e)
				{
					findings.problem(when + ": the height map 'terrain/map.dds': " + describe(e));
				}
				need(*context.get_material_manager(), L"terrain", "material", when);
				used.materials.insert(L"terrain");
			}

			/// The viewer's own road: configuration, F1, F2, F3, each after the other.
			void load_as_the_viewer()
			{
				// One scene goes through all the steps, so each loads on top of what the steps
				// before it left.
				WorldScene scene;
				const std::pair<const char *, std::function<void()>> steps[] = {
					{"start-up", [&] { scene.load_configuration(L"config.xml"); }},
					{"F1", [&] { scene.load_map(L"maps/startmap.gvx", false); }},
					{"F2", [&] { scene.load_height_map(L"terrain/map.dds"); }},
					{"F3", [&] { scene.load_map(L"maps/startmap.gvx", true); }},
				};
				for (const auto &[when, step] : steps)
				{
					try
					{
						step();
					}
					catch (const std::exception &e)
					{
						findings.problem(std::string(when) + ": " + describe(e));
						// A failed start-up ends the run, as the later steps build on the
						// configuration; after a failed F1, F2 and F3 are still tried. The
						// conversion to std::string compares the text, where two char pointers
						// would compare addresses.
						if (std::string(when) == "start-up")
						{
							return;
						}
					}
				}
			}

			Findings &findings;
			QualitySettings quality;
			std::vector<LoadFailure> failures;
			Used used;
		};

		/// Messages of several lines (a compiler's log) keep to the item they belong to.
		std::string indented(std::string text)
		{
			// Newlines at the end go first, or the last one would be followed by a line of four
			// spaces.
			while (!text.empty() && text.back() == '\n')
			{
				text.pop_back();
			}
			// Starts again right behind the newline just handled, so none is indented twice. The
			// lines "a" and "b" come out as "a" and "    b".
			for (auto at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
			{
				text.insert(at + 1, "    ");
			}
			return text;
		}

		std::string shown(const std::filesystem::path &world, const WorldConfig &config)
		{
			// For the world /w and the folder /w/low this gives low/config.xml. The relative path
			// is empty when the two have no common root, and then the full path is shown.
			const auto relative = (config.folder / "config.xml").lexically_relative(world);
			return relative.empty() ? (config.folder / "config.xml").string() : relative.generic_string();
		}

		int run_check(const std::vector<std::string> &arguments, const Output &output)
		{
			const ParsedArguments parsed = parse_arguments(arguments, {});
			expect_names(parsed, 1, 1);
			// Made absolute because the loop changes the working directory, after which a relative
			// DIR would point elsewhere.
			const std::filesystem::path world = std::filesystem::absolute(parsed.names[0]).lexically_normal();
			const auto configs = find_configs(world);

			const LogDirectory logs;
			Logger::get();
			// current_path() is absolute, so the log is still found after the directory changes.
			// One object serves all configurations, and its offset gives each of them only the
			// lines it caused.
			WarningLog warning_log(std::filesystem::current_path() / "warnings.log");
			// Comes before the extension functions are looked up, which takes a context. It lives
			// until the function returns, so the resources of each check are released while it
			// still exists.
			const OffscreenContext gl;
			init_opengl_extensions(&OffscreenContext::get_proc_address);
			initialize_library();

			std::size_t problems = 0;
			for (const auto &config : configs)
			{
				Findings findings;
				// Must come before the check, which opens config.xml by its bare name.
				std::filesystem::current_path(config.folder);
				ConfigCheck(findings).run();
				// Taken after the run, so the lines belong to this configuration; repeated ones
				// are merged by Findings.
				for (const auto &line : warning_log.take())
				{
					findings.warning(line);
				}
				const auto &found = findings.get_problems();
				problems += found.size();
				output.out << shown(world, config) << ": "
						   << (found.empty() ? "the viewer loads F1, F2 and F3"
											 : std::to_string(found.size()) + (found.size() == 1 ? " problem" : " problems"))
						   << "\n";
				for (const auto &problem : found)
				{
					output.out << "  problem: " << indented(problem) << "\n";
				}
				for (const auto &warning : findings.get_warnings())
				{
					output.out << "  warning: " << indented(warning) << "\n";
				}
			}
			output.out << (problems == 0 ? "The world is complete.\n"
										 : std::to_string(problems) + (problems == 1 ? " problem" : " problems") +
								 " in all.\n");
			// Only problems decide the exit code; a world with nothing but warnings still gives 0.
			return problems == 0 ? 0 : 1;
		}
	}

	Command check_command()
	{
		return {"check", "DIR", "lists every problem that keeps the viewer from loading the world DIR",
			"Resolves every reference of the world DIR at once, with the engine's own readers on\n"
			"the real OpenGL driver (without a display), for each of its configurations: config.xml\n"
			"and the archives it names; every resource list and every mesh, texture, shader,\n"
			"material and frame buffer in it; the names the engine asks for itself (\"sky box\",\n"
			"the frame buffers of the quality, the floor mesh, the tile and water materials,\n"
			"\"terrain\"); the start map's meshes and materials; the height map. When nothing is\n"
			"wrong it loads the world as the viewer does (start-up, F1, F2, F3).\n"
			"\n"
			"Lists every problem, not only the first, and the engine's warnings. Exits with 0 when\n"
			"the viewer loads F1, F2 and F3 with every configuration, 1 otherwise.\n",
			run_check};
	}
}
