// Loading maps of 10 000 and 100 000 placed objects that share a handful of meshes, with and
// without static instancing, and the draw calls and time of one frame that sees the whole world
// before and after. Runs on Mesa through an EGL surfaceless context drawing into a 1024 × 768
// frame buffer object.
#include "formats/dds_writer.hpp"
#include "formats/map_writer.hpp"
#include "formats/q3d_writer.hpp"
#include "loamwick/fs/dir_archive.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/image/file_texture.hpp"
#include "loamwick/image/texture_manager.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/scene/object_renderer.hpp"
#include "loamwick/scene/scene.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/simple_material.hpp"
#include "loamwick/world/map_loader.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

using namespace loamwick;

namespace
{
	// The size is used twice, for the render buffers in HeadlessContext and for the projection in
	// make_scene, so the aspect ratio follows the real drawing area.
	constexpr int frame_width = 1024;
	constexpr int frame_height = 768;
	// Sets how many mesh files WorldData writes, how many make_scene registers and the modulus by
	// which write_map hands them out. The three must agree, or a map would name a mesh that has no
	// file. The material count is separate: it is fixed at two by k % 2.
	constexpr int mesh_kinds = 4;
	/// Objects stand on a square grid this far apart.
	constexpr float spacing = 4.0f;

	/// EGL reached through dlopen: the engine links OpenGL but not EGL.
	class HeadlessContext
	{
	public:
		HeadlessContext()
		{
			library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
			if (library == nullptr)
			{
				throw std::runtime_error("libEGL.so.1 is missing");
			}
			// Functions come by two routes: the platform display function is an EGL extension and
			// has to come from eglGetProcAddress, while the core EGL functions below are plain
			// exports of the library that dlsym finds.
			get_proc = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(library, "eglGetProcAddress"));
			auto platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
				get_proc("eglGetPlatformDisplayEXT"));
			auto initialize = reinterpret_cast<EGLBoolean (*)(EGLDisplay, EGLint *, EGLint *)>(
				dlsym(library, "eglInitialize"));
			auto bind_api = reinterpret_cast<EGLBoolean (*)(EGLenum)>(dlsym(library, "eglBindAPI"));
			auto create_context = reinterpret_cast<EGLContext (*)(EGLDisplay, EGLConfig, EGLContext,
				const EGLint *)>(dlsym(library, "eglCreateContext"));
			auto make_current = reinterpret_cast<EGLBoolean (*)(EGLDisplay, EGLSurface, EGLSurface,
				EGLContext)>(dlsym(library, "eglMakeCurrent"));
			EGLDisplay display =
				platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
			// The compatibility profile is needed because the drawing uses the fixed-function
			// pipeline, such as glMatrixMode in look_at_world, which a core profile rejects.
			const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
				EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
			// EGL starts out bound to OpenGL ES, so desktop OpenGL must be bound before the
			// context is created. The tests short-circuit, so nothing is initialised on a missing
			// display.
			if (display == EGL_NO_DISPLAY || !initialize(display, nullptr, nullptr) ||
				!bind_api(EGL_OPENGL_API))
			{
				throw std::runtime_error("No surfaceless EGL display");
			}
			EGLContext context = create_context(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
			if (context == EGL_NO_CONTEXT ||
				!make_current(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
			{
				throw std::runtime_error("No current OpenGL context");
			}
			// Needs the context to be current and get_proc to be set. The gl:: entry points used
			// below depend on this call.
			init_opengl_extensions(&HeadlessContext::proc_address);
			GLuint colour = 0;
			GLuint depth = 0;
			GLuint framebuffer = 0;
			gl::glGenRenderbuffersEXT(1, &colour);
			gl::glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colour);
			gl::glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, frame_width, frame_height);
			gl::glGenRenderbuffersEXT(1, &depth);
			gl::glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depth);
			gl::glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH24_STENCIL8_EXT, frame_width,
				frame_height);
			// Without a surface there is no default frame buffer to draw into. This one is left
			// bound for the life of the process, so later draws land in it.
			gl::glGenFramebuffersEXT(1, &framebuffer);
			gl::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
			gl::glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
				GL_RENDERBUFFER_EXT, colour);
			gl::glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
				GL_RENDERBUFFER_EXT, depth);
			glEnable(GL_DEPTH_TEST);
			glEnable(GL_CULL_FACE);
		}

	private:
		// Static, since it is passed as a plain function pointer without an object. That is why
		// get_proc is a static member while the library handle is not.
		static void *proc_address(const char *name)
		{
			return reinterpret_cast<void *>(get_proc(name));
		}

		void *library = nullptr;
		static inline PFNEGLGETPROCADDRESSPROC get_proc = nullptr;
	};

	/// A small box of 24 vertices and 12 triangles on the ground, one material.
	formats::Q3dFile make_box(const std::string &material, float size)
	{
		// Each face gets four vertices of its own because the normal and texture coordinates
		// differ between faces that share a corner.
		formats::Q3dFile file;
		const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
		for (const Vec3 &n : normals)
		{
			// Two axes across the face, chosen so that the corners wind counter-clockwise.
			const Vec3 u = std::abs(n.x) > 0 ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
			// With v = n × u, the cross product u × v points back along n, so the corner order is
			// counter-clockwise seen from outside and survives GL_CULL_FACE.
			const Vec3 v = n.cross(u);
			const auto first = static_cast<std::uint32_t>(file.vertices.size());
			for (const auto &[a, b] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
			{
				formats::Q3dVertex vertex;
				const Vec3 p = (n + u * static_cast<float>(a) + v * static_cast<float>(b)) * (size / 2);
				// Lifting by half the size puts the base at z = 0: for size 1.5 the heights run
				// from 0 to 1.5 instead of -0.75 to 0.75.
				vertex.position = p + Vec3(0, 0, size / 2);
				vertex.normal = n;
				vertex.u = (a + 1) / 2.0f;
				vertex.v = (b + 1) / 2.0f;
				file.vertices.push_back(vertex);
			}
			// Splits the face along the diagonal from its first to its third corner. The second
			// face starts at vertex 4 and gives 4, 5, 6 and 4, 6, 7.
			file.indices.insert(file.indices.end(),
				{first, first + 1, first + 2, first, first + 2, first + 3});
		}
		file.add_sub_mesh(material, 0, static_cast<std::uint32_t>(file.indices.size()));
		return file;
	}

	/// A data directory with the meshes, one texture, the materials and one map per size.
	class WorldData
	{
	public:
		WorldData()
		{
			std::string pattern =
				(std::filesystem::temp_directory_path() / "loamwick-world-bench-XXXXXX").string();
			// mkdtemp replaces the X characters in place, so the pattern has to be a writable
			// string.
			dir = mkdtemp(pattern.data());
			// The log files land here, not where the benchmark was started.
			std::filesystem::current_path(dir);
			// Sizes are 1, 1.5, 2 and 2.5, and the materials alternate: things 0 and 2 use stone0,
			// things 1 and 3 use stone1. Even the largest box has a diagonal of about 3.5, below
			// the grid spacing of 4, so neighbours stay apart however they are turned.
			for (int k = 0; k < mesh_kinds; ++k)
			{
				formats::write_q3d_file(dir / "meshes" / ("thing" + std::to_string(k) + ".q3d"),
					make_box("stone" + std::to_string(k % 2), 1.0f + 0.5f * static_cast<float>(k)));
			}
			formats::RgbaImage white(4, 4);
			std::fill(white.pixels.begin(), white.pixels.end(), std::uint8_t{255});
			const auto dds = formats::make_dds(formats::DdsPixelFormat::a8r8g8b8(), {white}).bytes();
			std::ofstream(dir / "white.dds", std::ios::binary).write(dds.data(), static_cast<std::streamsize>(dds.size()));
			for (const std::uint32_t count : {10000u, 100000u})
			{
				write_map(count);
			}
		}

		~WorldData() { std::filesystem::remove_all(dir); }

		// Relative to the data directory, which make_scene mounts as an archive. It must match the
		// path that write_map builds.
		static std::wstring map_name(std::uint32_t count)
		{
			return L"maps/world" + std::to_wstring(count) + L".gvx";
		}

		// Objects per row, rounded up so that the square holds them all: 100 for 10 000 objects,
		// and 317 for 100 000, whose last row is partly empty.
		static float side(std::uint32_t count)
		{
			return std::ceil(std::sqrt(static_cast<float>(count)));
		}

		std::filesystem::path dir;

	private:
		void write_map(std::uint32_t count)
		{
			formats::MapFile map;
			const auto per_row = static_cast<std::uint32_t>(side(count));
			// Fills the grid row by row. In the 10 000 map, object 1234 is in column 34 of row 12,
			// so it stands at (136, 48), uses thing2 and gets 154 as its third rotation value.
			for (std::uint32_t i = 0; i < count; ++i)
			{
				const float x = spacing * static_cast<float>(i % per_row);
				const float y = spacing * static_cast<float>(i / per_row);
				map.objects.push_back({"./meshes/thing" + std::to_string(i % mesh_kinds) + ".q3d",
					{x, y, 0}, {0, 0, static_cast<float>(i % 360)}});
			}
			formats::write_map_file(dir / "maps" / ("world" + std::to_string(count) + ".gvx"), map);
		}
	};

	WorldData &world_data()
	{
		// The order matters: the context exists before any caller can touch OpenGL, and as statics
		// are destroyed in reverse, the data directory is removed first.
		static HeadlessContext context;
		static WorldData data;
		return data;
	}

	/// A scene as the viewer configures it (buffer objects, fixed function), over the data.
	std::unique_ptr<Scene> make_scene()
	{
		auto &data = world_data();
		auto scene = std::make_unique<Scene>();
		auto &resources = scene->get_resources();
		resources.get_quality_settings().set_allowed_extensions(
			{OpenglExtensionType::arb_vertex_buffer_object});
		resources.get_file_system().add_archive(std::make_shared<DirArchive>(data.dir.wstring()));
		for (int k = 0; k < mesh_kinds; ++k)
		{
			const std::wstring name = L"meshes/thing" + std::to_wstring(k) + L".q3d";
			resources.get_mesh_manager()->create_mesh(name)->set_file_name(name);
		}
		auto texture = resources.get_texture_manager()->create_file_texture(L"white");
		texture->set_file_name(L"white.dds");
		texture->set_formats({TextureFormatType::rgba8});
		// The box files hold the bare names stone0 and stone1, while the materials are registered
		// with the directory of the meshes in front.
		for (const wchar_t *material : {L"meshes/stone0", L"meshes/stone1"})
		{
			resources.get_material_manager()->create_simple_material(material)->set_texture_name(L"white");
		}
		scene->set_projection(45.0f, frame_width, frame_height, 1.0f, 10000.0f);
		return scene;
	}

	/// Looks down on the whole world from where it fills the frame.
	void look_at_world(std::uint32_t count)
	{
		// For 10 000 objects the centre is 200, so the eye is at (200, 140, 520), looking at (200,
		// 200, 0). The view runs mostly along z, which is why y serves as the up direction.
		const float centre = WorldData::side(count) * spacing / 2;
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		gluLookAt(centre, centre - 0.3f * centre, 2.6f * centre, centre, centre, 0, 0, 1, 0);
	}

	void BM_LoadMap(benchmark::State &state)
	{
		const auto count = static_cast<std::uint32_t>(state.range(0));
		const bool instancing = state.range(1) != 0;
		// Must come before look_at_world, because the first call creates the OpenGL context that
		// the matrix calls need.
		auto scene = make_scene();
		look_at_world(count);
		for (auto _ : state)
		{
			MapLoader::load_map(*scene, WorldData::map_name(count), instancing);
		}
		state.counters["objects"] = static_cast<double>(count);
		// The rate divides the objects loaded by the elapsed time and the inversion flips it into
		// seconds per object: 50 000 objects in 0.1 s give 2e-6, which is 2 µs.
		state.counters["us_per_object"] = benchmark::Counter(
			static_cast<double>(count) * static_cast<double>(state.iterations()),
			benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
		state.counters["objects_after"] = static_cast<double>(scene->get_objects().size());
	}

	void BM_DrawFrame(benchmark::State &state)
	{
		const auto count = static_cast<std::uint32_t>(state.range(0));
		const bool instancing = state.range(1) != 0;
		auto scene = make_scene();
		look_at_world(count);
		MapLoader::load_map(*scene, WorldData::map_name(count), instancing);
		scene->set_daylight(true);
		look_at_world(count);
		// An untimed first frame takes the one-off costs. The glFinish after it keeps its
		// remaining work out of the first timed iteration.
		scene->draw(true);
		glFinish();
		auto &renderer = ObjectRenderer::get();
		for (auto _ : state)
		{
			// Resetting in each iteration leaves the draw calls of a single frame in the counter
			// after the loop, not a sum that grows with the iteration count.
			renderer.reset_counters();
			scene->draw(false);
			glFinish();
		}
		state.counters["draw_calls"] = static_cast<double>(renderer.get_counters().draw_calls);
		state.counters["visible_objects"] = static_cast<double>(scene->get_visible_objects().size());
		// Done after the counters are read and while the scene, which is destroyed on return,
		// still exists.
		renderer.release_mesh();
	}
}

BENCHMARK(BM_LoadMap)
	->ArgsProduct({{10000, 100000}, {0, 1}})
	->ArgNames({"objects", "instancing"})
	->Unit(benchmark::kMillisecond)
	->UseRealTime();
// Wall time is used because glFinish may wait for work done outside this thread, which CPU time
// would miss.
BENCHMARK(BM_DrawFrame)
	->ArgsProduct({{10000, 100000}, {0, 1}})
	->ArgNames({"objects", "instancing"})
	->Unit(benchmark::kMillisecond)
	->UseRealTime();

BENCHMARK_MAIN();
