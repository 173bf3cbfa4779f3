#include "shader_test_support.hpp"

#include "formats/dds_writer.hpp"
#include "loamwick/core/encoding.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/image/file_texture.hpp"
#include "loamwick/image/image_codecs.hpp"
#include "loamwick/image/image_loader.hpp"
#include "loamwick/image/texture_manager.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/shader.hpp"
#include "loamwick/shader/shader_manager.hpp"
#include "support/gl_context.hpp"

namespace loamwick::test
{
	ShaderResources::ShaderResources()
	{
		// A function-local static runs its initialiser once, so building many fixtures adds the
		// codec to the shared loader a single time.
		static const bool codecs = [] {
			ImageLoader::get().add_codec(std::make_shared<DdsCodec>());
			return true;
		}();
		(void)codecs;
		context.get_file_system().add_archive(archive);
		context.set_material_manager(std::make_shared<MaterialManager>(context));
		context.set_shader_manager(std::make_shared<ShaderManager>(context));
		context.set_texture_manager(std::make_shared<TextureManager>(context));
	}

	ShaderResources::~ShaderResources() = default;

	void ShaderResources::add_texture(const std::wstring &name, std::uint8_t r, std::uint8_t g,
		std::uint8_t b, std::uint8_t a)
	{
		formats::RgbaImage image(1, 1);
		image.pixels = {r, g, b, a};
		// The image is stored under the name with .dds appended, while the texture is registered
		// under the bare name, so materials refer to it without the extension.
		add_file(name + L".dds",
			formats::make_dds(formats::DdsPixelFormat::a8r8g8b8(), {image}).bytes());
		const auto texture = context.get_texture_manager()->create_file_texture(name);
		texture->set_file_name(name + L".dds");
		texture->set_formats({TextureFormatType::rgba8});
		texture->set_mipmap_filter(TextureMipmapType::none);
	}

	std::shared_ptr<Shader> add_shader(ShaderResources &resources, const std::string &xml)
	{
		auto reader = reader_of(xml);
		reader.read();
		const auto manager = resources.context.get_shader_manager();
		const auto shader = std::static_pointer_cast<Shader>(manager->load_resource(reader));
		manager->add_resource(shader);
		return shader;
	}

	std::string shader_xml(ShaderResources &resources, const std::string &name,
		const std::string &vertex, const std::string &fragment, const std::string &parameters)
	{
		std::string files;
		if (!vertex.empty())
		{
			// The archive name and the name in the XML must stay the same, or the stage's source
			// cannot be found.
			resources.add_file(utf8_to_wstring(name + ".vert"), vertex);
			files += "<vertex_shader>" + name + ".vert</vertex_shader>";
		}
		if (!fragment.empty())
		{
			resources.add_file(utf8_to_wstring(name + ".frag"), fragment);
			files += "<fragment_shader>" + name + ".frag</fragment_shader>";
		}
		return "<shader><name>" + name + "</name><files>" + files + "</files><parameters>" +
			parameters + "</parameters></shader>";
	}

	FakeDriver::FakeDriver(const std::string &version, const std::string &extensions, int units)
	{
		OpenglDriver driver;
		driver.get_proc_address = &GlContext::get_proc_address;
		driver.version = version;
		driver.extensions = extensions;
		// Captured by value because the parameter is gone once the constructor returns.
		driver.query_max_texture_units = [units] { return units; };
		driver.query_max_anisotropy = [] { return 1.0f; };
		init_opengl_extensions(driver);
	}

	FakeDriver::~FakeDriver()
	{
		// This goes back to the real driver and not to a saved state, so ending a nested
		// FakeDriver also drops the outer one's settings.
		init_opengl_extensions(&GlContext::get_proc_address);
	}

	void draw_full_quad()
	{
		// The corners at -1 and 1 cover the viewport only while no transform moves them, as with
		// identity matrices.
		glBegin(GL_QUADS);
		glVertex2f(-1, -1);
		glVertex2f(1, -1);
		glVertex2f(1, 1);
		glVertex2f(-1, 1);
		glEnd();
	}
}
