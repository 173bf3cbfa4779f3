/*
 * Reports what files hold by running the engine's readers over them. The run function locates the
 * files first and then passes them one by one to inspect_file, which picks a reader by suffix or
 * leading bytes. The function for that kind writes into a buffer and lets exceptions pass when the
 * file is broken; inspect_file turns them into a message and a false result, from which run forms
 * the exit code. A usage error from locating a file is not caught here and reaches the caller.
 */
#include "inspect.hpp"

#include "data_file.hpp"
#include "image_source.hpp"
#include "log_directory.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/zip_archive.hpp"
#include "loamwick/image/dds_image.hpp"
#include "loamwick/image/j2k_image.hpp"
#include "loamwick/image/texture_format_type.hpp"
#include "loamwick/mesh/memory_mesh.hpp"
#include "loamwick/mesh/q3d_loader.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/world/map_loader.hpp"

#include <algorithm>
#include <cctype>
#include <array>
#include <cstring>
#include <iomanip>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace loamwick::tool
{
	namespace
	{
		std::string narrow(const std::wstring &text)
		{
			return wstring_to_utf8(text);
		}

		// Without padding: 255 gives 0xFF and 0 gives 0x0. The prefix is plain text, so uppercase
		// affects the digits only.
		std::string hex(std::uint32_t value)
		{
			std::ostringstream out;
			out << "0x" << std::hex << std::uppercase << value;
			return out.str();
		}

		enum class Kind
		{
			map,
			mesh,
			dds,
			jpeg2000,
			zip,
			other
		};

		// By the name first, so that a file with a broken magic number meets its own reader.
		Kind kind_of(const DataFile &file, const std::string &header)
		{
			std::string extension = std::filesystem::path(file.name).extension().string();
			// The parameter is unsigned because std::tolower is undefined for negative values,
			// which a plain char above 127 may have. Lower case makes .DDS and .dds the same
			// suffix.
			std::transform(extension.begin(), extension.end(), extension.begin(),
				[](unsigned char c) { return static_cast<char>(std::tolower(c)); });
			const std::map<std::string, Kind> by_extension = {{".gvx", Kind::map},
				{".q3d", Kind::mesh}, {".dds", Kind::dds}, {".jp2", Kind::jpeg2000},
				{".zip", Kind::zip}};
			const auto known = by_extension.find(extension);
			if (known != by_extension.end())
			{
				return known->second;
			}
			auto starts = [&](std::string_view magic) { return header.starts_with(magic); };
			if (starts("gorv"))
			{
				return Kind::map;
			}
			if (starts("q3dx"))
			{
				return Kind::mesh;
			}
			if (starts("DDS "))
			{
				return Kind::dds;
			}
			// The length 8 is given because the literal starts with zero bytes, at which a string
			// built without it would end. The brand stands at 20, after the 12 bytes of the
			// signature box and the 8 of the next box's length and type.
			if (header.size() >= 23 && header.compare(0, 8, std::string("\0\0\0\x0CjP  ", 8)) == 0 &&
				header.compare(20, 3, "jp2") == 0)
			{
				return Kind::jpeg2000;
			}
			// The second form is the end record, with which a zip archive without entries begins.
			if (starts("PK\x03\x04") || starts("PK\x05\x06"))
			{
				return Kind::zip;
			}
			return Kind::other;
		}

		// Kept as a string so that kind_of can compare prefixes. A shorter file gives a shorter
		// string, and zero bytes are kept.
		std::string read_header(const DataFile &file)
		{
			const std::vector<std::uint8_t> start = read_start(file, 128);
			return std::string(start.begin(), start.end());
		}

		void inspect_map(const DataFile &file, std::ostream &out)
		{
			MapLoader loader(open_data_file(file));
			const MapLoader::Header header = loader.read_header();
			const std::vector<std::uint8_t> tiles = loader.read_tile_map(header);
			out << "map: " << header.width << " x " << header.height << " tiles, "
				<< header.object_count << " objects (records of " << header.object_record_size
				<< " bytes), " << header.light_count << " lights (records of "
				<< header.light_record_size << " bytes)\n";
			out << "ambient colour: " << header.ambient_colour.x << ", " << header.ambient_colour.y
				<< ", " << header.ambient_colour.z << "\n";
			// An ordered map lists the tiles by rising value, and values that do not occur get no
			// line.
			std::map<int, std::uint32_t> counts;
			for (const std::uint8_t t : tiles)
			{
				++counts[t];
			}
			out << "tiles:\n";
			for (const auto &[value, count] : counts)
			{
				out << "  " << std::setw(6) << count << "  ";
				// Water and the missing tile are sorted out before a material name is looked up
				// for the value.
				if (value == MapLoader::water_tile)
				{
					out << "water\n";
				}
				else if (value == MapLoader::no_tile)
				{
					out << "no tile\n";
				}
				else
				{
					out << narrow(MapLoader::get_tile_material_name(static_cast<std::uint8_t>(value)))
						<< (value >= MapLoader::first_lowered_tile ? " (lowered)" : "") << "\n";
				}
			}
			std::map<std::wstring, std::uint32_t> meshes;
			for (std::uint32_t i = 0; i < header.object_count; ++i)
			{
				// Reading the records one after the other also brings to light a broken one, which
				// ends the report with an exception.
				++meshes[loader.read_object(header, i).mesh_name];
			}
			out << "objects by mesh:\n";
			for (const auto &[name, count] : meshes)
			{
				out << "  " << std::setw(6) << count << "  " << narrow(name) << "\n";
			}
			if (header.light_count > 0)
			{
				// The box starts from light 0 and not from zeros, which would wrongly pull the
				// origin into it; this is why at least one light is needed. Lights at <1, 5, 2>
				// and <3, 0, 4> give <1, 0, 2> to <3, 5, 4>.
				Vec3 low = loader.read_light(header, 0).position;
				Vec3 high = low;
				for (std::uint32_t i = 0; i < header.light_count; ++i)
				{
					const Vec3 p = loader.read_light(header, i).position;
					for (int a = 0; a < 3; ++a)
					{
						low[a] = std::min(low[a], p[a]);
						high[a] = std::max(high[a], p[a]);
					}
				}
				out << "lights within <" << low.x << ", " << low.y << ", " << low.z << "> to <"
					<< high.x << ", " << high.y << ", " << high.z << ">\n";
			}
		}

		void inspect_mesh(const DataFile &file, std::ostream &out)
		{
			auto source = open_data_file(file);
			VertexTool tool;
			MemoryBufferSharedPtr indices;
			SubMeshes sub_meshes;
			Q3dLoader(source).load(tool, indices, sub_meshes);
			// Adds up what the sub-meshes use, which need not be the size of the index buffer.
			std::uint32_t index_count = 0;
			for (const auto &sub_mesh : sub_meshes)
			{
				index_count += sub_mesh.count;
			}
			out << "mesh: " << tool.get_vertex_count() << " vertices, " << index_count
				<< " indices in " << sub_meshes.size() << " sub-meshes\n";
			// Declared before the mesh, which is given its address, so that it is destroyed after
			// it.
			ResourceContext context;
			MemoryMesh mesh(source->get_name(), &context);
			mesh.set_data(tool, indices, sub_meshes);
			// The mesh prints wide characters, so its text is gathered here and converted to UTF-8
			// in one go.
			std::wostringstream dump;
			mesh.print(dump);
			out << narrow(dump.str());
		}

		std::string format_name(std::uint32_t format)
		{
			const auto value = static_cast<TextureFormatType>(format);
			if (TextureFormatUtil::has_value(format))
			{
				return narrow(TextureFormatUtil::get_str(value));
			}
			// Formats outside the engine's own table are named by their OpenGL constants; anything
			// else appears as a number, so a new format still gives a readable line.
			switch (format)
			{
			case 0x1909: return "GL_LUMINANCE";
			case 0x190A: return "GL_LUMINANCE_ALPHA";
			case 0x1907: return "GL_RGB";
			case 0x80E0: return "GL_BGR";
			case 0x1908: return "GL_RGBA";
			case 0x80E1: return "GL_BGRA";
			case 0x8000: return "GL_ABGR_EXT";
			default: return hex(format);
			}
		}

		void print_levels(const AbstractImage &image, std::ostream &out)
		{
			out << "levels:";
			// The limit is included because the count leaves out the base level: a count of 3
			// prints four sizes.
			for (std::uint32_t level = 0; level <= image.get_mipmap_count(); ++level)
			{
				out << " " << image.get_size(level);
			}
			out << " bytes\n";
		}

		void inspect_dds(const DataFile &file, std::ostream &out)
		{
			const std::string header = read_header(file);
			// Asks for the blocks as stored, unlike the decode command, so that ATI1 and ATI2
			// files are described in their own format and not as RGBA8.
			const DdsImage image(open_data_file(file),
				format_keeping_blocks(std::vector<std::uint8_t>(header.begin(), header.end())));
			const DdsImage::Header &h = image.get_header();
			out << "DDS image: " << image.get_width() << " x " << image.get_height();
			if (image.get_depth() > 1)
			{
				out << " x " << image.get_depth();
			}
			out << ", " << image.get_mipmap_count() << " mipmap levels after the base\n";
			// Bit 0x4 says that the FourCC is valid; otherwise the channel masks describe the
			// pixels. The code is taken from the raw bytes 84 to 87.
			if (h.pixel_format_flags & 0x4)
			{
				out << "FourCC: " << std::string(header.substr(84, 4)) << "\n";
			}
			else
			{
				out << "masks: red " << hex(h.red_mask) << ", green " << hex(h.green_mask) << ", blue "
					<< hex(h.blue_mask) << ", alpha " << hex(h.alpha_mask) << ", " << h.bit_count
					<< " bits\n";
			}
			out << "format: " << format_name(image.get_format())
				<< (image.is_compressed() ? " (compressed)" : "") << "\n";
			if (image.get_face_count() > 0)
			{
				out << "cube map: " << image.get_face_count() << " faces of "
					<< image.get_face_size() << " bytes\n";
			}
			print_levels(image, out);
		}

		void inspect_jpeg2000(const DataFile &file, std::ostream &out)
		{
			const J2kImage image(open_data_file(file));
			out << "JPEG 2000 image: " << image.get_width() << " x " << image.get_height() << "\n"
				<< "format: " << format_name(image.get_format()) << ", "
				<< (image.get_type() == 0x1401 ? 8 : (image.get_type() == 0x1403 ? 16 : 32))
				<< " bits per component\n";
			print_levels(image, out);
		}

		void inspect_zip(const DataFile &file, std::ostream &out)
		{
			ZipArchive archive(open_data_file(file));
			std::vector<const ZipArchive::Entry *> entries;
			for (const auto &[name, entry] : archive.get_entries())
			{
				entries.push_back(&entry);
			}
			// Sorted by name, so the listing does not depend on the order in which the archive
			// keeps its entries. Only pointers move, so the archive has to outlive this list.
			std::sort(entries.begin(), entries.end(),
				[](const auto *a, const auto *b) { return a->name < b->name; });
			out << "zip archive: " << entries.size() << " entries\n";
			for (const auto *entry : entries)
			{
				// Reading every entry shows a broken one.
				try
				{
					archive.get_file(entry->name);
				}
				catch (const ExtendedException &e)
				{
					// Adds the entry's name, which tells the user where in the archive the fault
					// lies. The new exception ends the report at the first broken entry.
					throw std::runtime_error(narrow(entry->name) + ": " + narrow(e.get_description()));
				}
				out << "  " << std::setw(9) << entry->uncompressed_size << "  "
					<< (entry->deflated ? "deflated " : "stored   ") << std::setw(9)
					<< entry->compressed_size << "  " << narrow(entry->name) << "\n";
			}
		}

		void inspect_other(const DataFile &file, std::ostream &out)
		{
			// Reached when neither suffix nor first bytes matched, so this is also where a file of
			// no known kind fails, with the message from load_image.
			const auto image = load_image(file, TextureFormatType::rgba8);
			out << "image (SDL_image): " << image->get_width() << " x " << image->get_height()
				<< ", read as RGBA\n";
		}
	}

	// Returns false for a broken file instead of throwing, so that the caller can go on with the
	// next one. Out receives nothing in that case.
	bool inspect_file(const DataFile &file, std::ostream &out, std::ostream &err)
	{
		// A report is printed whole or not at all: a file that breaks half-way shows its fault.
		std::ostringstream report;
		try
		{
			report << file.shown << "\n" << "name: " << file.name << "\n";
			// The header is read inside the try block, so a file that can't be opened is reported
			// like a broken one.
			switch (kind_of(file, read_header(file)))
			{
			case Kind::map: inspect_map(file, report); break;
			case Kind::mesh: inspect_mesh(file, report); break;
			case Kind::dds: inspect_dds(file, report); break;
			case Kind::jpeg2000: inspect_jpeg2000(file, report); break;
			case Kind::zip: inspect_zip(file, report); break;
			case Kind::other: inspect_other(file, report); break;
			}
			out << report.str();
			return true;
		}
		catch (const ExtendedException &e)
		{
			err << file.shown << ": " << narrow(e.get_description()) << "\n";
		}
		catch (const std::exception &e)
		{
			err << file.shown << ": " << e.what() << "\n";
		}
		return false;
	}

	namespace
	{
		const char *const details =
			"Tells what each FILE holds, read with the engine's own readers: a map (.gvx), a mesh\n"
			"(.q3d), a DDS, JPEG 2000 or other image, or a zip archive. A file is known by its\n"
			"name's suffix, else by its first bytes. For a broken file the report is left out and\n"
			"the first thing wrong with it is named on the error stream; the exit code is then 1.\n"
			"\n"
			"Names are shown as the engine sees them, inside the data directory that a directory\n"
			"archive of config.xml serves: a mesh's materials, for example, as\n"
			"3dobjects/structures/lamp.\n"
			"\n"
			"options:\n"
			"  --root DIR  the data directory; by default the nearest directory above the file\n"
			"              that holds a resource list (meshs.xml, textures.xml, materials.xml,\n"
			"              shaders.xml or frame-buffers.xml), else the working directory when the\n"
			"              file lies below it, else the file's own directory\n";

		int run(const std::vector<std::string> &arguments, const Output &output)
		{
			const ParsedArguments parsed = parse_arguments(arguments, {{}, {"--root"}});
			// At least one file, with no upper limit.
			expect_names(parsed, 1, std::numeric_limits<std::size_t>::max());
			std::vector<DataFile> files;
			for (const auto &name : parsed.names)
			{
				// Locating the whole list before the first report means that a file outside --root
				// stops the command with a usage error and no partial output. It also resolves
				// relative names before LogDirectory is created.
				files.push_back(locate_data_file(name, parsed.value("--root", "")));
			}
			const LogDirectory logs;
			bool sound = true;
			for (const auto &file : files)
			{
				// The call stands left of &&, so it runs even after an earlier file has failed;
				// the other way round, the first broken file would silence the rest.
				sound = inspect_file(file, output.out, output.err) && sound;
			}
			return sound ? 0 : 1;
		}
	}

	Command inspect_command()
	{
		return {"inspect", "[--root DIR] FILE...",
			"tells what a map, mesh, image or zip file holds, or names the first thing wrong", details,
			run};
	}
}
