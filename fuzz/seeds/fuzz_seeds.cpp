// Writes the seed corpus, the dictionary and the regression inputs of every fuzz target, made by
// the format writers: fuzz_seeds <directory> gives <directory>/<target>/<seed>,
// <directory>/<target>.dict and <directory>/<target>.regressions/<input>.

#include "support/sample_world.hpp"
#include "support/sample_xml.hpp"

#include "formats/dds_writer.hpp"
#include "formats/image_writers.hpp"
#include "formats/j2k_writer.hpp"
#include "formats/map_writer.hpp"
#include "formats/q3d_writer.hpp"
#include "formats/zip_writer.hpp"
#include "loamwick/core/log_category_type.hpp"
#include "loamwick/core/material_quality_type.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/image/blend_mode_type.hpp"
#include "loamwick/image/cube_face_type.hpp"
#include "loamwick/image/texture_filter_type.hpp"
#include "loamwick/image/texture_format_type.hpp"
#include "loamwick/image/texture_mipmap_type.hpp"
#include "loamwick/image/texture_target_type.hpp"
#include "loamwick/image/texture_wrap_type.hpp"
#include "loamwick/mesh/vertex_element_semantic_type.hpp"
#include "loamwick/mesh/vertex_element_type.hpp"
#include "loamwick/shader/auto_parameter_type.hpp"
#include "loamwick/shader/parameter_type.hpp"
#include "loamwick/shader/render_pass_type.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace loamwick;
using namespace loamwick::formats;

namespace
{
	// Set once in main before the first generator runs; write() takes full paths, so seed(),
	// regression() and dictionary() put this in front. The parameter of the same name in
	// entity_expansion is an element name and hides this one.
	std::filesystem::path root;

	void write(const std::filesystem::path &path, std::string_view bytes)
	{
		// A bare file name has an empty parent path, for which there is no directory to create.
		// Directories that already exist are no error, so a second run into the same place works.
		if (path.has_parent_path())
		{
			std::filesystem::create_directories(path.parent_path());
		}
		// Binary mode keeps bytes such as 0x0A from being translated, and trunc drops what an
		// earlier run left, so a shorter seed does not keep the tail of a longer one. The
		// temporary stream is flushed and closed at the end of the statement.
		std::ofstream(path, std::ios::binary | std::ios::trunc)
			.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
	}

	// Names must be unique within a target: a second seed of the same name silently replaces the
	// first.
	void seed(const std::string &target, const std::string &name, std::string_view bytes)
	{
		write(root / target / name, bytes);
	}

	/// An input that must end within the target's limits but is too large for its corpus: run.sh
	/// replays these with the seeds before it fuzzes.
	void regression(const std::string &target, const std::string &name, std::string_view bytes)
	{
		// The directory lies beside the corpus, not inside it, so that a run over <target>/ does
		// not pick these inputs up.
		write(root / (target + ".regressions") / name, bytes);
	}

	// Puts a selector byte in front of the file bytes, the layout that a target takes apart with
	// Input::take_byte() and Input::rest().
	std::string selected(std::uint8_t selector, std::string_view bytes)
	{
		// The count constructor makes a one-character string even for selector 0; building it from
		// a C string would lose that byte.
		return std::string(1, static_cast<char>(selector)) + std::string(bytes);
	}

	// The inner call prefixes the second selector, so the first ends up in front: selected(1,
	// 0x25, "ab") gives the bytes 01 25 61 62.
	std::string selected(std::uint8_t first, std::uint8_t second, std::string_view bytes)
	{
		return selected(first, selected(second, bytes));
	}

	// Turns raw bytes into the text between the quotes of a dictionary entry. Printable ASCII
	// stays, a quote or backslash gets a backslash in front, and other bytes become \xNN, so byte
	// 0xFF turns into the four characters \xFF.
	std::string escaped(std::string_view token)
	{
		std::string text;
		// Unsigned, because a signed char holding 0xFF would be negative: it would still count as
		// below 0x20, but %02X would then print the sign-extended value with more than two digits.
		for (const unsigned char c : token)
		{
			if (c == '"' || c == '\\')
			{
				text += '\\';
				text += static_cast<char>(c);
			}
			else if (c < 0x20 || c >= 0x7F)
			{
				// Holds the backslash, the x, two digits and the terminating zero.
				char hex[5];
				std::snprintf(hex, sizeof hex, "\\x%02X", c);
				text += hex;
			}
			else
			{
				text += static_cast<char>(c);
			}
		}
		return text;
	}

	// Writes one quoted token per line. The set drops duplicates and fixes the order, so the same
	// tokens give the same file whatever order they were added in.
	void dictionary(const std::string &target, const std::set<std::string> &tokens)
	{
		std::string text;
		for (const auto &token : tokens)
		{
			text += "\"" + escaped(token) + "\"\n";
		}
		write(root / (target + ".dict"), text);
	}

	/// The document with a 24-character internal entity declared before its root element and
	/// used `uses` times in place of `marker`. libxml2 appends each copy to one growing text node,
	/// so the time grows with the square of the uses: 40 000 of them (a 120 KB file) kept the fuzz
	/// build busy for 45 s.
	std::string entity_expansion(std::string document, const std::string &root,
		const std::string &marker, int uses = 40'000)
	{
		// Each reference takes 3 bytes and expands to 24 characters, so the default 40,000 uses
		// are 120,000 bytes in the file and 960,000 characters after expansion.
		std::string references;
		for (int i = 0; i < uses; ++i)
		{
			references += "&e;";
		}
		// Only the first occurrence of the marker is replaced, and it must exist: find() would
		// return npos, for which replace() throws std::out_of_range.
		document.replace(document.find(marker), marker.size(), references);
		// The declaration goes between the XML declaration and the root element, where XML wants
		// it. The root start tag must be written without attributes, because the search is for the
		// literal tag and insert() throws when it is not found.
		document.insert(document.find("<" + root + ">"),
			"<!DOCTYPE " + root + " [<!ENTITY e \"abcdefghijklmnopqrstuvwx\">]>\n");
		return document;
	}

	// Built once during static initialisation, before main has set the output directory, which is
	// fine because entity_expansion works on its arguments alone. Both the XML reader and the
	// resource list corpus use it.
	const std::string entity_meshes = entity_expansion(
		"<?xml version=\"1.0\"?>\n<meshs><mesh><name>@</name><file_name>a.q3d</file_name></mesh>"
		"</meshs>\n",
		"meshs", "@");

	// Narrows character by character, so it is right only for text whose characters are all below
	// 128, as the enumeration names passed here have to be.
	std::string ascii(const std::wstring &text)
	{
		return std::string(text.begin(), text.end());
	}

	template <typename Enum>
	void add_names(std::set<std::string> &tokens)
	{
		// Reads the table of the enumeration itself, so a newly added row reaches the dictionaries
		// without a change here.
		for (const auto &row : EnumTraits<Enum>::util::rows())
		{
			tokens.insert(ascii(row.name));
		}
	}

	/// Element names of the samples, every enumeration name and XML's own markup.
	std::set<std::string> xml_tokens()
	{
		// Besides markup these hold values at the edge of number parsing: 4294967295 is the
		// largest unsigned 32-bit value and 1e38 lies just below the largest float.
		std::set<std::string> tokens = {"<", ">", "</", "/>", "<?xml version=\"1.0\"?>",
			"encoding=\"utf-8\"", "<!--", "-->", "<![CDATA[", "]]>", "<!DOCTYPE", "<!ENTITY",
			"SYSTEM", "&amp;", "&#", "true", "false", "yes", "no", "0", "1", "-1", "4294967295",
			"1e38", "nan", "inf", " "};
		// Gathers the text of all samples in one named string, because the regex iterators below
		// point into it and need it to outlive them.
		std::string all;
		for (const auto &sample : fuzz::sample_lists())
		{
			all += sample.text;
		}
		for (const auto &sample : fuzz::variant_lists())
		{
			all += sample.text;
		}
		all += fuzz::sample_config("<dir>fuzz-data</dir>", "") + fuzz::sample_vertex_format();
		// Matches start tags only: after the < there must be a lower-case letter, digit,
		// underscore or hyphen, so end tags, comments and declarations are passed over. Attributes
		// are left out of the captured name. The regex is a named object because the iterator
		// keeps a pointer to it.
		const std::regex element("<([a-z_0-9-]+)");
		for (auto it = std::sregex_iterator(all.begin(), all.end(), element);
			 it != std::sregex_iterator(); ++it)
		{
			// Both tags are made from the one captured name: <file_name> in a sample gives
			// <file_name> and </file_name>. Repeats of an element vanish in the set.
			tokens.insert("<" + (*it)[1].str() + ">");
			tokens.insert("</" + (*it)[1].str() + ">");
		}
		add_names<TextureFormatType>(tokens);
		add_names<TextureTargetType>(tokens);
		add_names<TextureFilterType>(tokens);
		add_names<TextureMipmapType>(tokens);
		add_names<TextureWrapType>(tokens);
		add_names<BlendModeType>(tokens);
		add_names<BlendFunctionType>(tokens);
		add_names<CubeFaceType>(tokens);
		add_names<MaterialQualityType>(tokens);
		add_names<RenderPassType>(tokens);
		add_names<ParameterType>(tokens);
		add_names<AutoParameterType>(tokens);
		add_names<VertexElementSemanticType>(tokens);
		add_names<VertexElementType>(tokens);
		add_names<OpenglExtensionType>(tokens);
		return tokens;
	}

	// Makes a small image whose channels all differ, so that swapped channels, rows or columns
	// change the result. The texels depend on nothing but the position, which keeps the seeds the
	// same from run to run.
	RgbaImage gradient(std::uint32_t width, std::uint32_t height)
	{
		RgbaImage image(width, height);
		for (std::uint32_t y = 0; y < height; ++y)
		{
			for (std::uint32_t x = 0; x < width; ++x)
			{
				std::uint8_t *texel = image.at(x, y);
				// Red runs from 0 at the left edge to 255 at the right: with width 8, x = 3 gives
				// 3 * 255 / 7 = 109. The max() keeps a width of 1 from dividing by zero; green
				// does the same with the height.
				texel[0] = static_cast<std::uint8_t>(x * 255 / std::max(1u, width - 1));
				texel[1] = static_cast<std::uint8_t>(y * 255 / std::max(1u, height - 1));
				// Wraps modulo 256 on purpose of the cast: x = 4 and y = 3 give 280, stored as 24.
				texel[2] = static_cast<std::uint8_t>((x + y) * 40);
				// Falls by 16 per column, so x = 7 gives 143. Beyond x = 15 the value would wrap;
				// the images made here are at most 8 wide.
				texel[3] = static_cast<std::uint8_t>(255 - x * 16);
			}
		}
		return image;
	}

	void zip_seeds()
	{
		const std::string target = "zip_archive_fuzzer";
		const std::string text = "<meshs><mesh><name>a</name><file_name>a.q3d</file_name></mesh>"
								 "</meshs>\n";
		seed(target, "stored.zip", ZipWriter().add_stored("lists/meshs.xml", text).bytes());
		// Mixes deflated and stored entries in one archive, with a deflated entry of no content
		// and a directory, which ZIP marks by the trailing slash.
		seed(target, "deflated.zip",
			ZipWriter()
				.add_deflated("lists/meshs.xml", text)
				.add_deflated("empty.txt", "")
				.add_stored("dir/", "")
				.bytes());
		// Method 8 is deflate and 0 is stored in the ZIP format, so the archive below has one
		// entry of each kind whose sizes come after its data.
		ZipEntry described{"maps/startmap.gvx", text, 8, true};
		ZipEntry unsigned_descriptor{"b.txt", "bbbb", 0, true, false};
		seed(target, "sizes-after-data.zip",
			ZipWriter().add(described).add(unsigned_descriptor).set_comment("comment").bytes());
		ZipEntry extra{"extra.txt", "extra", 0};
		// The length is given because the bytes contain zeros, at the first of which a plain
		// literal would end.
		extra.extra = std::string("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9);
		seed(target, "extra-field.zip", ZipWriter().add(extra).add_stored("a", "a").bytes());
		seed(target, "local-only.zip", ZipWriter().add_deflated("cut.txt", text).local_bytes());
		// Zip bombs for the limit on an entry's size (256 MiB): 257 MiB of zeros in 260 KB, just
		// beyond it, an entry that claims 4 GiB − 2 bytes, and as a regression input 384 MiB,
		// which would exceed the fuzzer's allocation limit if it were inflated.
		seed(target, "zeros-257MiB.zip",
			ZipWriter().add_deflated("textures/sand.png", std::string(257u << 20, '\0')).bytes());
		// Only 1 MiB of zeros is really there; the declared size is overridden. 0xFFFFFFFE is the
		// largest size that can be claimed in the 32-bit field, since ZIP keeps 0xFFFFFFFF as the
		// sign that the size stands in a ZIP64 field.
		seed(target, "declares-4GiB.zip",
			ZipWriter()
				.add({.name = "textures/sand.png", .content = std::string(1 << 20, '\0'),
					.method = 8, .uncompressed_size = 0xFFFFFFFEu})
				.bytes());
		// The zeros are built uncompressed in memory before they are deflated, so this step needs
		// more than 384 MiB in this program, although the file it writes is small.
		regression(target, "zeros-384MiB.zip",
			ZipWriter().add_deflated("textures/sand.png", std::string(384u << 20, '\0')).bytes());
		// Tokens with a zero byte are built with an explicit length; as plain literals they would
		// be cut at that byte.
		dictionary(target, {"PK\x03\x04", "PK\x01\x02", "PK\x05\x06", "PK\x07\x08",
							   std::string("\x08\x00", 2), std::string("\x00\x00", 2),
							   "\xFF\xFF\xFF\xFF"});
	}

	void xml_seeds()
	{
		const std::string target = "xml_reader_fuzzer";
		for (const auto &sample : fuzz::sample_lists())
		{
			seed(target, sample.list + ".xml", sample.text);
		}
		seed(target, "config.xml", fuzz::sample_config("<dir>fuzz-data</dir>", ""));
		seed(target, "vertex-format.xml", fuzz::sample_vertex_format());
		// The entities are nested: &f; expands to &n;.q3d and from there to house.q3d. The
		// document also holds a comment, unknown elements inside each other, a CDATA section with
		// a bare < and a processing instruction.
		seed(target, "entities.xml",
			"<?xml version=\"1.0\"?>\n<!DOCTYPE meshs [<!ENTITY n \"house\"><!ENTITY f "
			"\"&n;.q3d\">]>\n<meshs><!-- c --><mesh><name>&n;</name><file_name>&f;</file_name>"
			"</mesh><skip><s/></skip><![CDATA[x < y]]><?pi data?></meshs>");
		// Holds UTF-8 sequences of two, three and four bytes. The literal is split before the e
		// because a hex escape takes every hex digit that follows, so \x9Fe would be read as one
		// number.
		seed(target, "utf8.xml", "<names><name>Stra\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x8C\xB2</name>"
								 "<value> 1.5e3 </value><empty/></names>");
		seed(target, "entity-used-40000-times.xml", entity_meshes);
		dictionary(target, xml_tokens());
	}

	void resource_list_seeds()
	{
		const std::string target = "resource_list_fuzzer";
		// The list selector of the target: meshs, textures, materials, materials keeping their
		// compounds, shaders, frame buffers, vertex format.
		const std::map<std::string, std::vector<std::uint8_t>> selectors = {{"meshs", {0}},
			{"textures", {1}}, {"materials", {2, 3}}, {"shaders", {4}}, {"frame-buffers", {5}}};
		// Quality bytes: low without shaders or extensions; medium and high with both.
		const std::uint8_t qualities[] = {0x00, 0x25, 0x26};
		// Counts across all samples and both loops below, so two samples of the same list never
		// share a seed name.
		int n = 0;
		auto add = [&](const fuzz::SampleList &sample) {
			// at() throws for a list name that has no entry in the map, so a new kind of sample
			// list needs its selector there first.
			for (const std::uint8_t selector : selectors.at(sample.list))
			{
				for (const std::uint8_t quality : qualities)
				{
					// Selector first, then quality. A materials sample has two selectors and three
					// qualities and so gives six seeds; the other lists give three per sample.
					seed(target, sample.list + "-" + std::to_string(n++),
						selected(selector, quality, sample.text));
				}
			}
		};
		for (const auto &sample : fuzz::sample_lists())
		{
			add(sample);
		}
		for (const auto &sample : fuzz::variant_lists())
		{
			add(sample);
		}
		seed(target, "vertex-format", selected(6, 3, fuzz::sample_vertex_format()));
		// Selector 0 is the mesh list, which fits the meshs root element of this document.
		seed(target, "entity-used-40000-times", selected(0, 0, entity_meshes));
		dictionary(target, xml_tokens());
	}

	void config_seeds()
	{
		// The seeds cover a directory, a zip file, both together and neither. The switches are
		// spelled in several ways, as true, false, yes and 0, so that each spelling is in the
		// corpus.
		const std::string target = "config_fuzzer";
		const std::string quality_low = "<material_quality>low</material_quality><use_shaders>"
										"false</use_shaders><use_reflections>false"
										"</use_reflections><use_shadows>false</use_shadows>";
		const std::string quality_high = "<material_quality>high</material_quality><use_shaders>"
										 "true</use_shaders><use_reflections>true"
										 "</use_reflections><use_shadows>yes</use_shadows>";
		seed(target, "dir-low.xml", fuzz::sample_config("<dir>fuzz-data</dir>", quality_low));
		seed(target, "zip-high.xml", fuzz::sample_config("<zip>fuzz-data.zip</zip>", quality_high));
		seed(target, "both-medium.xml",
			fuzz::sample_config("<dir>fuzz-data</dir><zip>fuzz-data.zip</zip>",
				"<material_quality>medium</material_quality><use_shaders>false</use_shaders>"
				"<use_reflections>true</use_reflections><use_shadows>0</use_shadows>"));
		seed(target, "no-archives.xml", fuzz::sample_config("", quality_low));
		// The marker sits inside the dir element, so the path becomes fuzz-data followed by all
		// the references. The sample must have a plain <config> start tag and no earlier @, since
		// entity_expansion takes the first match.
		seed(target, "entity-used-40000-times.xml",
			entity_expansion(fuzz::sample_config("<dir>fuzz-data@</dir>", quality_low), "config", "@"));
		// A copy of the common XML tokens, extended by the archive names that the seeds above use.
		auto tokens = xml_tokens();
		tokens.insert({"fuzz-data", "fuzz-data.zip", "<dir>", "<zip>", "lists/meshs.xml"});
		dictionary(target, tokens);
	}

	// Builds a unit square at z = 0.5 out of two triangles. The attributes are filled whatever the
	// options say, so one builder serves every variant.
	Q3dFile quad(std::uint8_t options)
	{
		Q3dFile file;
		file.vertex_options = options;
		const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
		for (const auto &corner : corners)
		{
			Q3dVertex vertex;
			vertex.position = {corner[0], corner[1], 0.5f};
			vertex.u = corner[0];
			vertex.v = corner[1];
			// The second set of coordinates is mirrored, (0, 0) becoming (1, 1), so it differs
			// from the first at every corner.
			vertex.u1 = 1 - corner[0];
			vertex.v1 = 1 - corner[1];
			vertex.color = {200, 100, 50, 255};
			file.vertices.push_back(vertex);
		}
		// The triangles 0, 1, 2 and 0, 2, 3 share the diagonal from corner 0 to corner 2.
		file.indices = {0, 1, 2, 0, 2, 3};
		// Offset and count: the two sub-meshes cover indices 0 to 2 and 3 to 5, all six without a
		// gap or overlap.
		file.add_sub_mesh("stone", 0, 3);
		file.add_sub_mesh("grass", 3, 3);
		return file;
	}

	void q3d_seeds()
	{
		const std::string target = "q3d_loader_fuzzer";
		const std::uint8_t all_options = q3d_tangent | q3d_texture_coordinate_1 | q3d_color |
			q3d_secondary_color;
		std::vector<std::pair<std::string, Q3dFile>> files = {{"plain", quad(0)},
			{"all", quad(all_options)}, {"no-normal", quad(q3d_no_normal | q3d_color)}};
		// These are still descriptions; the paddings and the header position take effect when
		// write_q3d turns each file into bytes in the loop below.
		Q3dFile padded = quad(q3d_texture_coordinate_1);
		padded.vertex_padding = 6;
		padded.index_padding = 4;
		padded.sub_mesh_padding = 3;
		files.emplace_back("padded", padded);
		Q3dFile header_last = quad(q3d_tangent);
		header_last.header_last = true;
		files.emplace_back("header-last", header_last);
		// Left as constructed, for a file without any geometry added.
		Q3dFile empty;
		files.emplace_back("empty", empty);
		// Each of the six files is written once for every selector from 0 to 5, which makes 36
		// seeds.
		constexpr std::uint8_t format_count = 6;
		for (const auto &[name, file] : files)
		{
			const std::string bytes = write_q3d(file);
			for (std::uint8_t format = 0; format < format_count; ++format)
			{
				seed(target, name + "-" + std::to_string(format), selected(format, bytes));
			}
		}
		dictionary(target, {"q3dx", std::string("\x01\x00\x00\x00", 4),
							   std::string("\xAC\x00\x00\x00", 4), std::string("\x25\x00\x00\x00", 4),
							   "\xFF\xFF\x00\x00", std::string("\x00\x00\x01\x00", 4),
							   "\xFF\xFF\xFF\xFF"});
	}

	// Gives the position of the format in the table, not the value of the enumerator, so adding or
	// reordering rows changes the selector bytes of the seeds. A format without a row gives 0, the
	// same as the first row.
	std::uint8_t format_selector(TextureFormatType format)
	{
		const auto &rows = TextureFormatUtil::rows();
		for (std::size_t i = 0; i < rows.size(); ++i)
		{
			if (rows[i].value == format)
			{
				return static_cast<std::uint8_t>(i);
			}
		}
		return 0;
	}

	void dds_seeds()
	{
		using F = TextureFormatType;
		const std::string target = "dds_image_fuzzer";
		const auto levels = mip_chain(gradient(8, 8));
		// A single level that is wider than high, so that swapped dimensions do not go unnoticed.
		const auto base = std::vector<RgbaImage>{gradient(8, 4)};
		// Each row pairs the layout stored in the file with the texture formats to request for it.
		// Most have one request; dxt1, ati1 and ati2 have several. The 18 rows hold 23 requests,
		// and with four files for each that makes 92 seeds.
		const std::vector<std::tuple<std::string, DdsPixelFormat, std::vector<F>>> formats = {
			{"a8r8g8b8", DdsPixelFormat::a8r8g8b8(), {F::rgba8}},
			{"x8r8g8b8", DdsPixelFormat::x8r8g8b8(), {F::rgb8}},
			{"a8b8g8r8", DdsPixelFormat::a8b8g8r8(), {F::rgba8}},
			{"r5g6b5", DdsPixelFormat::r5g6b5(), {F::r5g6b5}},
			{"x1r5g5b5", DdsPixelFormat::x1r5g5b5(), {F::rgb5_a1}},
			{"a1r5g5b5", DdsPixelFormat::a1r5g5b5(), {F::rgb5_a1}},
			{"a4r4g4b4", DdsPixelFormat::a4r4g4b4(), {F::rgba4}},
			{"a2b10g10r10", DdsPixelFormat::a2b10g10r10(), {F::rgb10_a2}},
			{"l8", DdsPixelFormat::l8(), {F::l8}},
			{"a8l8", DdsPixelFormat::a8l8(), {F::la8}},
			{"l16", DdsPixelFormat::l16(), {F::l16}},
			{"dxt1", DdsPixelFormat::dxt1(), {F::rgb_dxt1, F::rgba_dxt1, F::rgba8}},
			{"dxt2", DdsPixelFormat::dxt3('2'), {F::rgba_dxt3}},
			{"dxt3", DdsPixelFormat::dxt3(), {F::rgba_dxt3}},
			{"dxt4", DdsPixelFormat::dxt5('4'), {F::rgba_dxt5}},
			{"dxt5", DdsPixelFormat::dxt5(), {F::rgba_dxt5}},
			{"ati1", DdsPixelFormat::ati1(), {F::l_latc1, F::l8}},
			{"ati2", DdsPixelFormat::ati2(), {F::la_3dc, F::la_latc2, F::la8}},
		};
		// The four files are made once per stored layout, because a request changes nothing but
		// the selector byte in front.
		for (const auto &[name, format, requests] : formats)
		{
			const std::string mipmapped = make_dds(format, levels).bytes();
			const std::string single = make_dds(format, base).bytes();
			// One list of images per face, so the outer vector must be as long as the number of
			// faces named: six here with mipmaps, two below with a single level each.
			const std::string cube = make_dds_cube_map(format, dds::all_faces,
				std::vector<std::vector<RgbaImage>>(6, mip_chain(gradient(4, 4))))
										 .bytes();
			const std::string faces = make_dds_cube_map(format, dds::positive_x | dds::negative_z,
				std::vector<std::vector<RgbaImage>>(2, {gradient(4, 4)}))
										  .bytes();
			for (const F request : requests)
			{
				const std::uint8_t selector = format_selector(request);
				// Without the requested format in the name, the three dxt1 requests would
				// overwrite each other's files.
				const std::string suffix = "-" + ascii(TextureFormatUtil::get_str(request));
				seed(target, name + "-mipmaps" + suffix, selected(selector, mipmapped));
				seed(target, name + "-single" + suffix, selected(selector, single));
				seed(target, name + "-cube" + suffix, selected(selector, cube));
				seed(target, name + "-faces" + suffix, selected(selector, faces));
			}
		}
		// A volume of two slices, and plain data named by a format number.
		DdsFile volume = make_dds(DdsPixelFormat::a8r8g8b8(), {gradient(4, 4)});
		// The header is changed by hand to describe a volume, and the data must follow it: a slice
		// of 4 × 4 texels with 4 bytes each takes 64 bytes, so depth 2 needs the 128 that doubling
		// the data gives.
		volume.header.flags |= dds::depth;
		volume.header.depth = 2;
		volume.header.caps |= dds::complex;
		volume.header.caps2 |= dds::volume;
		volume.data += volume.data;
		seed(target, "volume", selected(format_selector(F::rgba8), volume.bytes()));
		for (const std::uint32_t code : {20u, 36u, 114u, 115u, 116u})
		{
			// The dxt1 file serves as a template for a header that carries a fourcc; the code and
			// the data are both replaced.
			DdsFile numbered = make_dds(DdsPixelFormat::dxt1(), {gradient(4, 4)});
			numbered.header.fourcc = code;
			// 16 bytes for each of the 4 × 4 texels, 256 in all, as the requested rgba32f needs.
			// Read as a float, four bytes of 0x3F are about 0.747, an ordinary finite number.
			numbered.data = std::string(4 * 4 * 16, '\x3F');
			seed(target, "fourcc-" + std::to_string(code),
				selected(format_selector(F::rgba32f), numbered.bytes()));
		}
		dictionary(target, {"DDS ", "DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "ATI1", "ATI2",
							   std::string("\x7C\x00\x00\x00", 4), std::string("\x20\x00\x00\x00", 4),
							   std::string("\x07\x10\x00\x00", 4), std::string("\x00\x10\x00\x00", 4),
							   std::string("\x00\x02\x00\x00", 4), std::string("\x00\xFC\x00\x00", 4),
							   std::string("\x00\x00\x20\x00", 4), std::string("\x00\x00\x80\x00", 4),
							   std::string("\x08\x00\x40\x00", 4), "\xFF\xFF\xFF\xFF"});
	}

	void j2k_seeds()
	{
		const std::string target = "j2k_image_fuzzer";
		for (unsigned components = 1; components <= 4; ++components)
		{
			seed(target, "rgba-" + std::to_string(components) + ".jp2",
				encode_jp2(gradient(8, 8), components));
		}
		// Makes the 16 samples of a 4 × 4 component. The mask keeps them within the precision: for
		// 8 bits it is 255, and a step of 17 runs from 0 to exactly 255 at i = 15. With 1 bit any
		// odd step alternates between 0 and 1.
		auto plane = [](std::uint32_t precision, std::int32_t step) {
			J2kComponent component;
			component.precision = precision;
			for (std::int32_t i = 0; i < 16; ++i)
			{
				component.samples.push_back((i * step) & ((1 << precision) - 1));
			}
			return component;
		};
		// Two components of different precision in one image; the 12-bit one reaches 15 * 255 =
		// 3825, more than 8 bits can hold.
		seed(target, "mixed-8-12.jp2", encode_jp2(4, 4, {plane(8, 17), plane(12, 255)}));
		seed(target, "deep-16.jp2", encode_jp2(4, 4, {plane(16, 4097)}));
		seed(target, "one-bit.jp2", encode_jp2(4, 4, {plane(1, 1), plane(1, 3), plane(1, 5)}));
		dictionary(target, {std::string("\x00\x00\x00\x0CjP  \x0D\x0A\x87\x0A", 12), "ftyp", "jp2 ",
							   "jp2h", "ihdr", "colr", "jp2c", "\xFF\x4F\xFF\x51", "\xFF\x52",
							   "\xFF\x5C", "\xFF\x90", "\xFF\x93", "\xFF\xD9"});
	}

	void sdl_seeds()
	{
		const std::string target = "sdl_image_fuzzer";
		const RgbaImage image = gradient(6, 5);
		seed(target, "rgba.png", selected(0, encode_png(image, true)));
		seed(target, "rgb.png", selected(0, encode_png(image, false)));
		seed(target, "image.bmp", selected(0, encode_bmp(image)));
		// Only TGA gets selector 1: it has no signature at its start, whereas the other formats
		// here can be told by their first bytes.
		seed(target, "image.tga", selected(1, encode_tga(image)));
		// The sizes in these headers must match the 6 × 5 gradient above, as the pixel data has no
		// size of its own: 90 bytes for the PPM and 30 for the PGM.
		std::string ppm = "P6\n6 5\n255\n";
		std::string pgm = "P5\n6 5\n255\n";
		for (std::uint32_t y = 0; y < image.height; ++y)
		{
			for (std::uint32_t x = 0; x < image.width; ++x)
			{
				// Three of the four bytes of a texel, as PPM has no alpha; the PGM takes red as
				// its grey value.
				ppm.append(reinterpret_cast<const char *>(image.at(x, y)), 3);
				pgm += static_cast<char>(image.at(x, y)[0]);
			}
		}
		seed(target, "image.ppm", selected(0, ppm));
		seed(target, "image.pgm", selected(0, pgm));
		seed(target, "image.xpm",
			selected(0, "/* XPM */\nstatic char *x[] = {\n\"2 2 2 1\",\n\"a c #FF0000\",\n"
						"\"b c None\",\n\"ab\",\n\"ba\"};\n"));
		// A 1 × 1 header, then an ancillary chunk whose length claims 65535 bytes while the
		// file ends four bytes later: 45 bytes that kept libpng reading past the end for ever.
		const std::string png_start = encode_png(gradient(1, 1), false).substr(0, 33);
		const std::vector<std::string> ancillary = {"cHRM", "gAMA", "iCCP", "sBIT", "sRGB", "bKGD",
			"hIST", "tRNS", "pHYs", "sPLT", "tIME", "iTXt", "tEXt", "zTXt", "eXIf"};
		// Stands where the data of the chunk should begin. The length is needed because the first
		// byte is zero.
		const std::string end_of_file("\x00\x01\x86\xA0", 4);
		// The 33 bytes kept from the PNG are the 8-byte signature and the 25-byte IHDR chunk. With
		// 4 bytes of length, 4 of type and the last 4 that makes 45, and the selector byte comes
		// in front of them.
		for (const auto &type : ancillary)
		{
			seed(target, "overlong-" + type + ".png",
				selected(0, png_start + std::string("\x00\x00\xFF\xFF", 4) + type + end_of_file));
		}
		// libpng allocates what an eXIf chunk claims before it reads the chunk: 1 GiB here.
		seed(target, "claims-1GiB-eXIf.png",
			selected(0, png_start + std::string("\x40\x00\x00\x00", 4) + "eXIf" + end_of_file));
		std::set<std::string> tokens = {"\x89PNG\x0D\x0A\x1A\x0A", "IHDR", "PLTE", "IDAT", "IEND",
			std::string("\x00\x00\x00\x0DIHDR", 8), std::string("\x00\x00\x00\x00IEND\xAE\x42\x60\x82", 12),
			std::string("\x00\x00\xFF\xFF", 4), "\x7F\xFF\xFF\xFF", "BM", "P6", "P5", "/* XPM */",
			"GIF89a", "\xFF\xD8\xFF"};
		tokens.insert(ancillary.begin(), ancillary.end());
		dictionary(target, tokens);
	}

	void map_seeds()
	{
		const std::string target = "map_loader_fuzzer";
		// The switches are bits that add up: 3 is static instancing together with buffer objects.
		for (const auto &[name, bytes] : fuzz::sample_maps())
		{
			// Switches: static instancing, buffer objects, reflections.
			for (const std::uint8_t switches : {0, 1, 3, 4})
			{
				seed(target, name + "-" + std::to_string(switches), selected(switches, bytes));
			}
		}
		for (const auto &[name, bytes] : fuzz::sample_maps())
		{
			// Bit 1 is left out here, because this target loads every map both unmerged and merged
			// whatever its switch byte says.
			for (const std::uint8_t switches : {0, 2, 4})
			{
				seed("static_instancing_fuzzer", name + "-" + std::to_string(switches),
					selected(switches, bytes));
			}
		}
		// Objects on one spot: every removal from the object index visited each node that overlaps
		// the spot, so loading them took time with the square of their number. A hundred of them
		// seed the corpus; seventy thousand (7 MB, far beyond the inputs the map targets fuzz) are a
		// regression input, which took the targets 22 s and 55 s before.
		auto crowded = [](std::uint32_t count) {
			// The map is a single tile, and all objects are copies of one entry with the same mesh
			// and position, so only their number sets the size of the file.
			MapFile map;
			map.width = 1;
			map.height = 1;
			map.tiles = {12};
			map.objects.assign(count, {"./3dobjects/tree.q3d", Vec3(2, 2, 0), Vec3(0, 0, 0)});
			return selected(0, write_map(map));
		};
		// Both targets read a switch byte followed by a map, so they can share these inputs, and
		// the dictionary below as well.
		for (const std::string name : {"map_loader_fuzzer", "static_instancing_fuzzer"})
		{
			seed(name, "objects-on-one-spot-100", crowded(100));
			regression(name, "objects-on-one-spot-70000", crowded(70'000));
		}
		const std::set<std::string> tokens = {"gorv", "./3dobjects/house.q3d",
			"./3dobjects/tree.q3d", std::string("\x48\x00\x00\x00", 4),
			std::string("\x68\x00\x00\x00", 4), std::string("\x18\x00\x00\x00", 4),
			std::string("\x00\x00\x80\x7F", 4), std::string("\x00\x00\xC0\x7F", 4),
			"\xFF\xFF\x7F\x7F", "\xFF\xFF\xFF\xFF"};
		dictionary(target, tokens);
		dictionary("static_instancing_fuzzer", tokens);
	}
}

int main(int argc, char **argv)
{
	if (argc != 2)
	{
		std::fprintf(stderr, "usage: fuzz_seeds <directory>\n");
		return 2;
	}
	// Has to come before the generators: with an empty root the paths would be relative to the
	// working directory. The generators do not depend on each other, so their order is free.
	root = argv[1];
	zip_seeds();
	xml_seeds();
	resource_list_seeds();
	config_seeds();
	q3d_seeds();
	dds_seeds();
	j2k_seeds();
	sdl_seeds();
	map_seeds();
	return 0;
}
