#pragma once

#include <cstdint>
#include <string>

namespace loamwick
{
	/// Decoded pixels in memory, as the texture code uploads them: plain, block-compressed,
	/// mipmapped or cube map images alike. The data belongs to the image and lives as long as it.
	class AbstractImage
	{
	public:
		virtual ~AbstractImage() = default;

		/// The width of level 0 in pixels.
		virtual std::uint32_t get_width() const = 0;
		/// The height of level 0 in pixels.
		virtual std::uint32_t get_height() const = 0;
		/// Slices of a volume, 1 otherwise.
		virtual std::uint32_t get_depth() const = 0;
		/// Levels after the base level.
		virtual std::uint32_t get_mipmap_count() const = 0;
		/// OpenGL pixel format of the data; for compressed data the compressed internal format.
		virtual std::uint32_t get_format() const = 0;
		/// OpenGL component type of the data.
		virtual std::uint32_t get_type() const = 0;
		/// face: a cube face enumerant (GL_TEXTURE_CUBE_MAP_POSITIVE_X to NEGATIVE_Z).
		virtual const void *get_data(std::uint32_t level, std::uint32_t face) const = 0;
		/// The data of the level of a plain (not cube) image.
		virtual const void *get_data(std::uint32_t level) const = 0;
		/// Bytes of one level of one face.
		virtual std::uint32_t get_size(std::uint32_t level) const = 0;
		/// Whether the level holds that cube face.
		virtual bool has_face(std::uint32_t level, std::uint32_t face) const = 0;
		/// Whether the data is block-compressed.
		virtual bool is_compressed() const = 0;
		/// Bytes that each row of plain data is padded to, the unpack alignment of its upload.
		virtual std::uint32_t get_row_alignment() const { return 4; }
		/// The kind's name, for messages.
		virtual std::wstring get_name() const = 0;
	};
}
