// import-texture: a picture as a DDS file with its whole mipmap chain, registered.
#include "world_support.hpp"

#include "formats/squish_dds.hpp"

#include <gtest/gtest.h>
#include <squish.h>

#include <cstring>

using namespace loamwick::test;

namespace
{
	// Copies four bytes in the machine's own order, which suits the little-endian fields of a DDS
	// file on a little-endian machine. The caller must keep offset + 4 within the string.
	std::uint32_t word(const std::string &bytes, std::size_t offset)
	{
		std::uint32_t value = 0;
		std::memcpy(&value, bytes.data() + offset, 4);
		return value;
	}

	// The pixel format's flags lie at byte 80 of the file, counted with the leading magic; bit 0x4
	// says that the code at byte 84 is valid. Without it the texels are uncompressed and the
	// answer is "none".
	std::string fourcc(const std::string &dds)
	{
		return word(dds, 80) & 0x4 ? dds.substr(84, 4) : "none";
	}

	struct TextureCase
	{
		const char *name;
		/// ImageMagick's drawing of the picture.
		const char *picture;
		const char *options;
		const char *format;
		const char *fourcc;
	};
}

// The first row of the file is the picture's bottom: the texture reads as the engine reads the
// picture itself, v = 0 at the bottom. A red top over a blue bottom survives DXT exactly.
TEST(ImportTexture, WritesTheWholeMipmapChainBottomRowFirstInTheFormatItsAlphaNeeds)
{
	// The colours meet at row 12, a multiple of 4, so no 4 x 4 block of the base level holds both.
	const TextureCase cases[] = {
		{"opaque", "-size 40x24 xc:red -fill blue -draw 'rectangle 0,12 39,23'", "", "RGB_DXT1", "DXT1"},
		{"alpha", "-size 40x24 xc:'rgba(255,0,0,0.5)' -fill blue -draw 'rectangle 0,12 39,23'", "", "RGBA_DXT5",
			"DXT5"},
		{"forced_dxt5", "-size 40x24 xc:red -fill blue -draw 'rectangle 0,12 39,23'", "--format dxt5",
			"RGBA_DXT5", "DXT5"},
		{"plain", "-size 40x24 xc:red -fill blue -draw 'rectangle 0,12 39,23'", "--format rgba", "RGBA8", "none"},
	};
	ScopedDir dir;
	const auto world = make_new_world(dir);
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		const auto picture = dir.path() / (std::string(c.name) + ".png");
		ASSERT_EQ(run_shell(dir, std::string("/usr/bin/convert ") + c.picture + " " + quoted(picture)).exit_code, 0);
		const ToolRun run = run_tool(dir, "import-texture " + quoted(picture) + " " + quoted(world) + " " + c.options);
		ASSERT_EQ(run.exit_code, 0) << run.err;

		const std::string name = "textures/" + std::string(c.name) + ".dds";
		const std::string dds = read_file(world / "data" / name);
		EXPECT_EQ(fourcc(dds), c.fourcc);
		// Byte 28 is the header's mipmap count. The widths run 40, 20, 10, 5, 2, 1 and the heights
		// 24, 12, 6, 3, 1, 1.
		EXPECT_EQ(word(dds, 28), 5u) << "40 x 24 down to 1 x 1: five levels after the base";
		EXPECT_EQ(resource_field(world, "textures.xml", name, "formats"), c.format);

		// The suffix [0] makes ImageMagick read the base level alone.
		const std::string texels = magick_rgba(dir, (world / "data" / name).string() + "[0]");
		ASSERT_EQ(texels.size(), 40u * 24 * 4);
		// The length is passed because the text starts with zero bytes, at which a plain literal
		// would end. Only three bytes are compared, as alpha differs between the cases.
		EXPECT_EQ(texels.substr(0, 3), std::string("\0\0\xff", 3)) << "the first row is the bottom, blue";
		EXPECT_EQ(texels.substr(texels.size() - 4, 3), std::string("\xff\0\0", 3)) << "the last is the top, red";
	}
}

TEST(ImportTexture, ReplacesATextureOfTheSameNameAndRefusesWhatIsNoPicture)
{
	ScopedDir dir;
	const auto world = make_new_world(dir);
	ASSERT_EQ(run_shell(dir, "/usr/bin/convert -size 8x8 xc:green grass.png").exit_code, 0);
	ASSERT_EQ(run_tool(dir, "import-texture grass.png " + quoted(world)).exit_code, 0);
	// Another format than the first import's, so the check on the registered format shows which of
	// the two remained.
	ASSERT_EQ(run_tool(dir, "import-texture grass.png " + quoted(world) + " --format rgba").exit_code, 0);
	const auto names = resource_names(world, "textures.xml");
	EXPECT_EQ(std::count(names.begin(), names.end(), "textures/grass.dds"), 1);
	EXPECT_EQ(resource_field(world, "textures.xml", "textures/grass.dds", "formats"), "RGBA8");

	// Taken after the good imports, so that only the two refusals below are measured.
	const FileTree before = read_tree(world);
	dir.write("broken.png", "not a picture at all");
	const ToolRun broken = run_tool(dir, "import-texture broken.png " + quoted(world));
	EXPECT_EQ(broken.exit_code, 1);
	EXPECT_TRUE(contains(broken.err, "cannot decode the picture")) << broken.err;
	// The picture itself is good, so the format is the only reason to refuse; wrong usage exits
	// with 2, an unreadable picture with 1.
	const ToolRun usage = run_tool(dir, "import-texture grass.png " + quoted(world) + " --format dxt3");
	EXPECT_EQ(usage.exit_code, 2);
	EXPECT_TRUE(contains(usage.err, "--format takes dxt1, dxt5 or rgba")) << usage.err;
	EXPECT_EQ(changed_files(before, read_tree(world)), std::vector<std::string>{});
}

// The blocks come out as libsquish's own whole-image call writes them, for levels smaller than a
// block, with partial blocks at the edges, and for levels large enough to share among threads.
TEST(ImportTexture, CompressesEveryLevelSizeAsLibsquishDoes)
{
	const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {6, 5}, {130, 9}, {258, 150}};
	for (const bool dxt5 : {false, true})
	{
		for (const auto &[width, height] : sizes)
		{
			SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + (dxt5 ? " DXT5" : " DXT1"));
			loamwick::formats::RgbaImage image(width, height);
			for (std::size_t i = 0; i < image.pixels.size(); ++i)
			{
				// Mixes the byte index with the texel index, so neighbouring channels and texels
				// differ and alpha varies as well; the cast keeps the low eight bits.
				image.pixels[i] = static_cast<std::uint8_t>((i * 37 + i / 4 * 11) ^ (i >> 7));
			}
			// Byte equality needs the same flags on both sides. Weighting by alpha is set for DXT5
			// only.
			const int flags = (dxt5 ? squish::kDxt5 | squish::kWeightColourByAlpha : squish::kDxt1) |
				squish::kColourIterativeClusterFit;
			// Partial blocks count as whole ones: 6 x 5 takes 2 x 2 blocks, 32 bytes in DXT1 and
			// 64 in DXT5.
			std::string expected(static_cast<std::size_t>(squish::GetStorageRequirements(
									 static_cast<int>(width), static_cast<int>(height), flags)),
				'\0');
			squish::CompressImage(image.pixels.data(), static_cast<int>(width), static_cast<int>(height),
				expected.data(), flags);
			EXPECT_EQ(loamwick::formats::make_squish_dds(dxt5, {image}).data, expected);
		}
	}
}
