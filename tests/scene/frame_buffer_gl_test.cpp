// The core names of the live-object checks work whatever the engine's extension state says.
#define GL_GLEXT_PROTOTYPES
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/image/file_texture.hpp"
#include "loamwick/image/render_texture.hpp"
#include "loamwick/image/texture_manager.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/scene/frame_buffer.hpp"
#include "loamwick/scene/frame_buffer_manager.hpp"
#include "loamwick/scene/render_buffer.hpp"
#include "support/gl_context.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

using namespace loamwick;

namespace
{
	std::string gl_string(GLenum name)
	{
		// Needs a current OpenGL context: without one glGetString returns null, and a std::string
		// must not be built from null.
		return reinterpret_cast<const char *>(glGetString(name));
	}

	/// Builds the extension state from the real driver, with some extension names taken out of
	/// its extension string.
	void init_driver_without(const std::vector<std::string> &removed)
	{
		OpenglDriver driver;
		driver.get_proc_address = test::GlContext::get_proc_address;
		driver.version = gl_string(GL_VERSION);
		driver.extensions = gl_string(GL_EXTENSIONS);
		for (const auto &name : removed)
		{
			// Removes every occurrence, also inside longer names: taking out
			// 'GL_EXT_framebuffer_multisample' turns 'GL_EXT_framebuffer_multisample_blit_scaled'
			// into '_blit_scaled'. A name must not be empty, as find would match it for ever.
			for (auto at = driver.extensions.find(name); at != std::string::npos;
				 at = driver.extensions.find(name))
			{
				driver.extensions.erase(at, name.size());
			}
		}
		driver.query_max_texture_units = [] {
			GLint units = 0;
			glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
			return units;
		};
		// A fixed value, unlike the texture units, which are asked from the driver.
		driver.query_max_anisotropy = [] { return 16.0f; };
		init_opengl_extensions(driver);
	}

	// Answers for the frame buffer that is bound at the moment, so the target must have been used
	// first.
	GLint attachment_parameter(GLenum attachment, GLenum parameter)
	{
		GLint value = 0;
		gl::glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, attachment, parameter,
			&value);
		return value;
	}

	GLint get_integer(GLenum name)
	{
		GLint value = 0;
		glGetIntegerv(name, &value);
		return value;
	}

	/// How many names below 256 are live objects of each kind: what a failed load must not
	/// change.
	struct LiveObjects
	{
		int frame_buffers = 0;
		int render_buffers = 0;
		int textures = 0;

		static LiveObjects count()
		{
			LiveObjects live;
			// Name 0 is skipped because it never denotes an object. A name that was generated but
			// never bound is not counted either, as the glIs functions report false for it.
			for (GLuint name = 1; name < 256; ++name)
			{
				live.frame_buffers += glIsFramebuffer(name) ? 1 : 0;
				live.render_buffers += glIsRenderbuffer(name) ? 1 : 0;
				live.textures += glIsTexture(name) ? 1 : 0;
			}
			return live;
		}
		bool operator==(const LiveObjects &) const = default;
	};

	void expect_failure(const std::function<void()> &call, ExtendedExceptionType type,
		const std::wstring &description)
	{
		try
		{
			call();
			// ADD_FAILURE does not leave the function, so the caller's own checks still run. An
			// exception of another type passes through to the test framework.
			ADD_FAILURE() << "no exception";
		}
		catch (const ExtendedException &e)
		{
			EXPECT_EQ(e.get_type(), static_cast<int>(type));
			EXPECT_EQ(e.get_description(), description);
		}
	}

	// Sets up texture and frame buffer managers on one context, with the extension state taken
	// from the real driver.
	class FrameBufferTest : public test::GlTest
	{
	public:
		void SetUp() override
		{
			GlTest::SetUp();
			// Has to follow GlTest::SetUp, because reading the version and extension strings needs
			// the context.
			init_driver_without({});
			context.set_texture_manager(textures);
			context.set_frame_buffer_manager(frame_buffers);
		}

		void TearDown() override
		{
			// Some tests leave a reduced extension state behind. It lives outside the fixture, so
			// it is rebuilt in full for whatever runs next.
			init_driver_without({});
			GlTest::TearDown();
		}

		std::shared_ptr<RenderTexture> render_texture(const std::wstring &name,
			TextureFormatType format = TextureFormatType::rgba8)
		{
			// Registered under its name, which is how a frame buffer finds it when it loads. No
			// size is given here.
			auto texture = textures->create_render_texture(name);
			texture->set_formats({format});
			return texture;
		}

		std::shared_ptr<FrameBuffer> frame_buffer(std::uint32_t width, std::uint32_t height)
		{
			// The name is the same each time, so a test that makes several must delete the old one
			// or clear the manager in between.
			auto frame_buffer = frame_buffers->create_frame_buffer(L"target");
			frame_buffer->set_width(width);
			frame_buffer->set_height(height);
			return frame_buffer;
		}

		/// The load fails with that text and gives back every OpenGL object it made.
		void expect_failed_load(FrameBuffer &target, ExtendedExceptionType type,
			const std::wstring &description)
		{
			// Taken right before the use, so that objects made earlier by the test do not count as
			// left over.
			const auto before = LiveObjects::count();
			expect_failure([&] { target.use(); }, type, description);
			EXPECT_FALSE(target.is_loaded());
			EXPECT_EQ(target.get_frame_buffer_id(), 0u);
			EXPECT_EQ(target.get_render_buffer(), nullptr);
			// The binding must be back at 0, or later drawing would go to an object that no longer
			// exists.
			EXPECT_EQ(get_integer(GL_FRAMEBUFFER_BINDING_EXT), 0);
			EXPECT_TRUE(LiveObjects::count() == before) << "objects of the failed load remain";
			for (const auto &slot : target.get_color_textures())
			{
				EXPECT_EQ(slot.texture, nullptr);
			}
		}

		// Declared first because the initialisers of both managers use it.
		ResourceContext context;
		std::shared_ptr<TextureManager> textures = std::make_shared<TextureManager>(context);
		std::shared_ptr<FrameBufferManager> frame_buffers =
			std::make_shared<FrameBufferManager>(context);
	};
}

// Slots are packed when they are attached: slot 0 goes to attachment 0, slot 2 moves up to
// attachment 1, and attachment 2 stays empty.
TEST_F(FrameBufferTest, ColourNamesInSlotsZeroAndTwoAttachAtZeroAndOne)
{
	const auto first = render_texture(L"first");
	const auto third = render_texture(L"third");
	const auto target = frame_buffer(16, 8);
	target->set_color_texture_name(0, L"first");
	target->set_color_texture_name(2, L"third");

	target->use();
	ASSERT_TRUE(target->is_loaded());
	EXPECT_EQ(get_integer(GL_FRAMEBUFFER_BINDING_EXT), static_cast<GLint>(target->get_frame_buffer_id()));
	std::array<GLint, 4> viewport{};
	glGetIntegerv(GL_VIEWPORT, viewport.data());
	EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, 16, 8}));
	EXPECT_EQ(gl::glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT),
		static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT));

	EXPECT_EQ(attachment_parameter(GL_COLOR_ATTACHMENT0_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT),
		static_cast<GLint>(first->get_texture_object()));
	EXPECT_EQ(attachment_parameter(GL_COLOR_ATTACHMENT1_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT),
		static_cast<GLint>(third->get_texture_object()));
	// Asks for the type and not the name, since with nothing attached the type is the one
	// parameter the EXT extension lets you query.
	EXPECT_EQ(attachment_parameter(GL_COLOR_ATTACHMENT2_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT),
		GL_NONE);
	// The textures were created without a size; loading the frame buffer gave them its own 16 by
	// 8.
	EXPECT_EQ(first->get_width(), 16u);
	EXPECT_EQ(third->get_height(), 8u);

	// Drawing lands in the first texture.
	glClearColor(0, 1, 0, 1);
	glClear(GL_COLOR_BUFFER_BIT);
	// 16 * 8 pixels of 4 bytes are 512 bytes. Index 1 is the green of the first pixel, and 512 - 3
	// = 509 the green of the last, so both ends of the image are checked.
	std::vector<std::uint8_t> pixels(16 * 8 * 4);
	glBindTexture(GL_TEXTURE_2D, first->get_texture_object());
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
	glBindTexture(GL_TEXTURE_2D, 0);
	EXPECT_EQ(pixels[0], 0);
	EXPECT_EQ(pixels[1], 255);
	EXPECT_EQ(pixels[pixels.size() - 3], 255);

	// Kept so that the driver can be asked about the object after the unload.
	const GLuint id = target->get_frame_buffer_id();
	target->unload();
	EXPECT_EQ(get_integer(GL_FRAMEBUFFER_BINDING_EXT), 0);
	EXPECT_FALSE(gl::glIsFramebufferEXT(id));
	EXPECT_FALSE(first->is_loaded());
	EXPECT_FALSE(third->is_loaded());
	EXPECT_EQ(target->get_color_textures()[0].texture, nullptr);

	target->use();
	EXPECT_TRUE(first->is_loaded()) << "a second load attaches the render textures again";
	EXPECT_EQ(attachment_parameter(GL_COLOR_ATTACHMENT0_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT),
		static_cast<GLint>(first->get_texture_object()));
}

// Without a depth texture the frame buffer makes its own render buffer. If packed depth and
// stencil is available, that one buffer fills both attachments; otherwise it is a 24-bit depth
// buffer and the stencil attachment stays empty.
TEST_F(FrameBufferTest, DepthTargetFollowsTheDriver)
{
	struct Case
	{
		const char *what;
		std::vector<std::string> removed;
		GLint format;
		GLint stencil_type;
	};
	const Case cases[] = {
		{"packed depth and stencil", {}, GL_DEPTH24_STENCIL8_EXT, GL_RENDERBUFFER_EXT},
		{"depth only", {"GL_EXT_packed_depth_stencil"}, GL_DEPTH_COMPONENT24, GL_NONE},
	};
	// Made once for both cases: unloading a frame buffer unloads its render texture but does not
	// remove it from the manager.
	render_texture(L"colour");
	for (const auto &c : cases)
	{
		init_driver_without(c.removed);
		const auto target = frame_buffer(8, 8);
		target->set_color_texture_name(0, L"colour");
		target->use();
		const auto &render_buffer = target->get_render_buffer();
		ASSERT_NE(render_buffer, nullptr) << c.what;
		EXPECT_EQ(render_buffer->get_format(), static_cast<GLenum>(c.format)) << c.what;
		gl::glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, render_buffer->get_render_buffer_id());
		GLint format = 0;
		// Reads the format back from the driver, so the check does not rest on what the wrapper
		// reports.
		gl::glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_INTERNAL_FORMAT_EXT,
			&format);
		EXPECT_EQ(format, c.format) << c.what;
		EXPECT_EQ(attachment_parameter(GL_DEPTH_ATTACHMENT_EXT,
					  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT),
			static_cast<GLint>(render_buffer->get_render_buffer_id()))
			<< c.what;
		EXPECT_EQ(attachment_parameter(GL_STENCIL_ATTACHMENT_EXT,
					  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT),
			c.stencil_type)
			<< c.what;
		// Read before the unload, which destroys the render buffer.
		const GLuint name = render_buffer->get_render_buffer_id();
		target->unload();
		EXPECT_FALSE(gl::glIsRenderbufferEXT(name)) << c.what;
		frame_buffers->delete_resource(L"target");
	}
}

TEST_F(FrameBufferTest, NamedDepthTextureTakesTheDepthAttachment)
{
	const auto depth = render_texture(L"depth", TextureFormatType::d24);
	render_texture(L"colour");
	const auto target = frame_buffer(32, 32);
	target->set_depth_texture_name(L"depth");
	target->set_color_texture_name(0, L"colour");
	target->use();
	// The named texture replaces the render buffer, so none may be made beside it.
	EXPECT_EQ(target->get_render_buffer(), nullptr);
	EXPECT_EQ(attachment_parameter(GL_DEPTH_ATTACHMENT_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT),
		GL_TEXTURE);
	EXPECT_EQ(attachment_parameter(GL_DEPTH_ATTACHMENT_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT),
		static_cast<GLint>(depth->get_texture_object()));
	// Changing 32 to 16 unloads at once, without waiting for the next use, and the attached depth
	// texture is unloaded along with it.
	target->set_width(16);
	EXPECT_FALSE(target->is_loaded()) << "a new size unloads";
	EXPECT_FALSE(depth->is_loaded());
}

TEST_F(FrameBufferTest, FailedLoadsGiveBackWhatTheyMade)
{
	render_texture(L"colour");
	// A file texture is a known name of the wrong type, so the lookup succeeds and the load fails
	// on the type.
	textures->create_file_texture(L"picture");
	{
		const auto target = frame_buffer(8, 8);
		target->set_color_texture_name(0, L"colour");
		target->set_color_texture_name(1, L"picture");
		expect_failed_load(*target, ExtendedExceptionType::invalid_parameter,
			L"Texture 'picture' is not a a render texture.");
		// The good texture in slot 0 must not stay loaded because its neighbour in slot 1 failed.
		EXPECT_FALSE(textures->get_texture(L"colour")->is_loaded());
		frame_buffers->delete_resource(L"target");
	}
	{
		const auto target = frame_buffer(8, 8);
		target->set_color_texture_name(0, L"colour");
		// An unknown name fails in the texture manager's lookup, and its error comes through
		// unchanged.
		target->set_color_texture_name(3, L"nowhere");
		expect_failed_load(*target, ExtendedExceptionType::item_not_found,
			L"Can`t find resource 'nowhere' in 'textures'.");
		frame_buffers->delete_resource(L"target");
	}
}

// A colour target in a format that cannot be drawn into leaves the frame buffer object
// incomplete: GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT, 36054.
TEST_F(FrameBufferTest, IncompleteFrameBufferFailsWithItsStatusNumber)
{
	render_texture(L"compressed", TextureFormatType::rgba_dxt5);
	const auto target = frame_buffer(8, 8);
	target->set_color_texture_name(0, L"compressed");
	// The status appears in decimal: 0x8CD6 is 36054.
	expect_failed_load(*target, ExtendedExceptionType::invalid_parameter,
		L"Framebuffer status error 36054.");
}

TEST_F(FrameBufferTest, MissingExtensionsAreNamed)
{
	struct Case
	{
		const char *what;
		std::vector<std::string> removed;
		// Takes the fixture as a parameter because the lambdas in the table capture nothing; only
		// the first case needs it.
		std::function<void(FrameBufferTest &)> call;
		std::wstring description;
	};
	// The first two cases expect the same text, whether the frame buffer or the render buffer
	// meets the missing extension. The third asks for 4 samples, as with 0 the multisample
	// extension would not be needed.
	const Case cases[] = {
		{"frame buffer", {"GL_EXT_framebuffer_object"},
			[](FrameBufferTest &t) { t.frame_buffer(8, 8)->use(); },
			L"Can`t use render buffer, because 'GL_EXT_framebuffer_object' extension is missing."},
		{"render buffer", {"GL_EXT_framebuffer_object"},
			[](FrameBufferTest &) { RenderBuffer(8, 8, 0, GL_DEPTH_COMPONENT24); },
			L"Can`t use render buffer, because 'GL_EXT_framebuffer_object' extension is missing."},
		{"multisample render buffer", {"GL_EXT_framebuffer_multisample"},
			[](FrameBufferTest &) { RenderBuffer(8, 8, 4, GL_RGBA8); },
			L"Can`t use frame buffer multisample, because 'GL_EXT_framebuffer_multisample' "
			L"extension is missing."},
	};
	for (const auto &c : cases)
	{
		// Starts from the driver's full list each time, so the removals of one case do not carry
		// over to the next.
		init_driver_without(c.removed);
		const auto before = LiveObjects::count();
		SCOPED_TRACE(c.what);
		expect_failure([&] { c.call(*this); }, ExtendedExceptionType::internal_error,
			c.description);
		EXPECT_TRUE(LiveObjects::count() == before);
		// Frees the name 'target', which the frame buffer case registered before it failed.
		frame_buffers->clear();
	}
}

TEST_F(FrameBufferTest, MultisampleRenderBufferHasItsSamples)
{
	// Stops here if the driver lacks the extension, since the constructor below would throw.
	ASSERT_TRUE(has_extension(OpenglExtensionType::ext_framebuffer_multisample));
	const RenderBuffer render_buffer(8, 8, 4, GL_RGBA8);
	gl::glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, render_buffer.get_render_buffer_id());
	GLint samples = 0;
	gl::glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_SAMPLES_EXT, &samples);
	// OpenGL may give more samples than were asked for, but not fewer.
	EXPECT_GE(samples, 4);
	gl::glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
}
