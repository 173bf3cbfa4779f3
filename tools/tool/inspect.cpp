#include "inspect.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/resource_context.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/zip_archive.hpp"
#include "loamwick/image/dds_image.hpp"
#include "loamwick/image/j2k_image.hpp"
#include "loamwick/image/sdl_image.hpp"
#include "loamwick/image/texture_format_type.hpp"
#include "loamwick/mesh/memory_mesh.hpp"
#include "loamwick/mesh/q3d_loader.hpp"
#include "loamwick/world/map_loader.hpp"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cstring>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace loamwick::tool
{
	namespace
	{
		std::string narrow(const std::wstring &text)
		{
			return wstring_to_utf8(text);
		}

		std::string hex(std::uint32_t value)
		{
			std::ostringstream out;
			out << "0x" << std::hex << std::uppercase << value;
			return out.str();
		}

		std::shared_ptr<DataSource> open(const std::filesystem::path &file)
		{
			return std::make_shared<FileSource>(utf8_to_wstring(file.string()));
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
		Kind kind_of(const std::filesystem::path &file, const std::string &header)
		{
			std::string extension = file.extension().string();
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
			if (header.size() >= 23 && header.compare(0, 8, std::string("\0\0\0\x0CjP  ", 8)) == 0 &&
				header.compare(20, 3, "jp2") == 0)
			{
				return Kind::jpeg2000;
			}
			if (starts("PK\x03\x04") || starts("PK\x05\x06"))
			{
				return Kind::zip;
			}
			return Kind::other;
		}

		std::string read_header(const std::filesystem::path &file)
		{
			auto source = open(file);
			std::string header(std::min<std::uint32_t>(32, source->get_size()), '\0');
			source->read(header.data(), static_cast<std::uint32_t>(header.size()));
			return header;
		}

		void inspect_map(const std::filesystem::path &file, std::ostream &out)
		{
			MapLoader loader(open(file));
			const MapLoader::Header header = loader.read_header();
			const std::vector<std::uint8_t> tiles = loader.read_tile_map(header);
			out << "map: " << header.width << " x " << header.height << " tiles, "
				<< header.object_count << " objects (records of " << header.object_record_size
				<< " bytes), " << header.light_count << " lights (records of "
				<< header.light_record_size << " bytes)\n";
			out << "ambient colour: " << header.ambient_colour.x << ", " << header.ambient_colour.y
				<< ", " << header.ambient_colour.z << "\n";
			std::map<int, std::uint32_t> counts;
			for (const std::uint8_t t : tiles)
			{
				++counts[t];
			}
			out << "tiles:\n";
			for (const auto &[value, count] : counts)
			{
				out << "  " << std::setw(6) << count << "  ";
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
				++meshes[loader.read_object(header, i).mesh_name];
			}
			out << "objects by mesh:\n";
			for (const auto &[name, count] : meshes)
			{
				out << "  " << std::setw(6) << count << "  " << narrow(name) << "\n";
			}
			if (header.light_count > 0)
			{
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

		void inspect_mesh(const std::filesystem::path &file, std::ostream &out)
		{
			auto source = open(file);
			VertexTool tool;
			MemoryBufferSharedPtr indices;
			SubMeshes sub_meshes;
			Q3dLoader(source).load(tool, indices, sub_meshes);
			std::uint32_t index_count = 0;
			for (const auto &sub_mesh : sub_meshes)
			{
				index_count += sub_mesh.count;
			}
			out << "mesh: " << tool.get_vertex_count() << " vertices, " << index_count
				<< " indices in " << sub_meshes.size() << " sub-meshes\n";
			ResourceContext context;
			MemoryMesh mesh(source->get_name(), &context);
			mesh.set_data(tool, indices, sub_meshes);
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
			switch (format)
			{
			case 0x1909: return "GL_LUMINANCE";
			case 0x190A: return "GL_LUMINANCE_ALPHA";
			case 0x1907: return "GL_RGB";
			case 0x1908: return "GL_RGBA";
			case 0x80E1: return "GL_BGRA";
			case 0x8000: return "GL_ABGR_EXT";
			default: return hex(format);
			}
		}

		// A compressed file is read as the format it keeps; anything else as RGBA8.
		TextureFormatType requested_format(const std::string &header)
		{
			if (header.size() < 88)
			{
				return TextureFormatType::rgba8;
			}
			const std::string fourcc = header.substr(84, 4);
			if (fourcc == "DXT1")
			{
				return TextureFormatType::rgba_dxt1;
			}
			if (fourcc == "DXT2" || fourcc == "DXT3")
			{
				return TextureFormatType::rgba_dxt3;
			}
			if (fourcc == "DXT4" || fourcc == "DXT5")
			{
				return TextureFormatType::rgba_dxt5;
			}
			if (fourcc == "ATI1")
			{
				return TextureFormatType::l_latc1;
			}
			if (fourcc == "ATI2")
			{
				return TextureFormatType::la_3dc;
			}
			return TextureFormatType::rgba8;
		}

		void print_levels(const AbstractImage &image, std::ostream &out)
		{
			out << "levels:";
			for (std::uint32_t level = 0; level <= image.get_mipmap_count(); ++level)
			{
				out << " " << image.get_size(level);
			}
			out << " bytes\n";
		}

		void inspect_dds(const std::filesystem::path &file, std::ostream &out)
		{
			auto source = open(file);
			std::string header(std::min<std::uint32_t>(128, source->get_size()), '\0');
			source->read(header.data(), static_cast<std::uint32_t>(header.size()));
			source->set_position(0);
			const DdsImage image(source, requested_format(header));
			const DdsImage::Header &h = image.get_header();
			out << "DDS image: " << image.get_width() << " x " << image.get_height();
			if (image.get_depth() > 1)
			{
				out << " x " << image.get_depth();
			}
			out << ", " << image.get_mipmap_count() << " mipmap levels after the base\n";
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

		void inspect_jpeg2000(const std::filesystem::path &file, std::ostream &out)
		{
			const J2kImage image(open(file));
			out << "JPEG 2000 image: " << image.get_width() << " x " << image.get_height() << "\n"
				<< "format: " << format_name(image.get_format()) << ", "
				<< (image.get_type() == 0x1401 ? 8 : (image.get_type() == 0x1403 ? 16 : 32))
				<< " bits per component\n";
			print_levels(image, out);
		}

		void inspect_zip(const std::filesystem::path &file, std::ostream &out)
		{
			ZipArchive archive(open(file));
			std::vector<const ZipArchive::Entry *> entries;
			for (const auto &[name, entry] : archive.get_entries())
			{
				entries.push_back(&entry);
			}
			std::sort(entries.begin(), entries.end(),
				[](const auto *a, const auto *b) { return a->name < b->name; });
			out << "zip archive: " << entries.size() << " entries\n";
			for (const auto *entry : entries)
			{
				// Reading every entry shows a broken one.
				archive.get_file(entry->name);
				out << "  " << std::setw(9) << entry->uncompressed_size << "  "
					<< (entry->deflated ? "deflated " : "stored   ") << std::setw(9)
					<< entry->compressed_size << "  " << narrow(entry->name) << "\n";
			}
		}

		void inspect_other(const std::filesystem::path &file, std::ostream &out)
		{
			SDL_Init(0);
			const SdlImage image(open(file));
			out << "image (SDL_image): " << image.get_width() << " x " << image.get_height()
				<< ", read as RGBA\n";
		}
	}

	bool inspect_file(const std::filesystem::path &file, std::ostream &out, std::ostream &err)
	{
		out << file.string() << "\n";
		try
		{
			switch (kind_of(file, read_header(file)))
			{
			case Kind::map: inspect_map(file, out); break;
			case Kind::mesh: inspect_mesh(file, out); break;
			case Kind::dds: inspect_dds(file, out); break;
			case Kind::jpeg2000: inspect_jpeg2000(file, out); break;
			case Kind::zip: inspect_zip(file, out); break;
			case Kind::other: inspect_other(file, out); break;
			}
			return true;
		}
		catch (const ExtendedException &e)
		{
			err << file.string() << ": " << narrow(e.get_description()) << "\n";
		}
		catch (const std::exception &e)
		{
			err << file.string() << ": " << e.what() << "\n";
		}
		return false;
	}
}
