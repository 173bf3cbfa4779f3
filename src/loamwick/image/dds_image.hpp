#pragma once

#include "loamwick/fs/basic_loader.hpp"
#include "loamwick/fs/byte_array.hpp"
#include "loamwick/image/abstract_codec.hpp"
#include "loamwick/image/abstract_image.hpp"
#include "loamwick/image/texture_format_type.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace loamwick
{
	/// A DirectDraw Surface file in memory: validated, its levels, faces and slices laid out, and
	/// its pixels in the form the texture code uploads without conversion. Block-compressed data
	/// stays compressed unless a one- or two-channel format is asked for as something else, or
	/// S3TC data cannot reach the driver.
	class DdsImage : public AbstractImage, public BasicLoader
	{
	public:
		/// The 31 words after the magic number, in file order.
		struct Header
		{
			/// Bytes of the header: 124.
			std::uint32_t size;
			/// Which of the fields hold values (DDSD_* bits).
			std::uint32_t flags;
			/// Height of level 0 in pixels.
			std::uint32_t height;
			/// Width of level 0 in pixels.
			std::uint32_t width;
			/// Bytes of a row, or of the whole level 0 when compressed.
			std::uint32_t pitch_or_linear_size;
			/// Slices of a volume texture.
			std::uint32_t depth;
			/// Levels in the file, level 0 included.
			std::uint32_t mipmap_count;
			/// Unused words.
			std::array<std::uint32_t, 11> reserved;
			/// Bytes of the pixel format record: 32.
			std::uint32_t pixel_format_size;
			/// What the pixel format holds (DDPF_* bits).
			std::uint32_t pixel_format_flags;
			/// The compression's four characters, as a little-endian word.
			std::uint32_t fourcc;
			/// Bits of one uncompressed texel.
			std::uint32_t bit_count;
			/// The bits of red in a texel.
			std::uint32_t red_mask;
			/// The bits of green in a texel.
			std::uint32_t green_mask;
			/// The bits of blue in a texel.
			std::uint32_t blue_mask;
			/// The bits of alpha in a texel.
			std::uint32_t alpha_mask;
			/// What the surface is (DDSCAPS_* bits).
			std::uint32_t caps;
			/// Cube faces and volumes (DDSCAPS2_* bits).
			std::uint32_t caps2;
			/// Unused.
			std::uint32_t caps3;
			/// Unused.
			std::uint32_t caps4;
			/// Unused.
			std::uint32_t reserved2;
		};

		/// source stands at position 0; format is the first format of the texture being loaded.
		DdsImage(std::shared_ptr<DataSource> source, TextureFormatType format);
		/// Reads the header and the levels the request asks for from the source.
		DdsImage(std::shared_ptr<DataSource> source, const ImageRequest &request);

		std::uint32_t get_width() const override { return header.width; }
		std::uint32_t get_height() const override { return header.height; }
		std::uint32_t get_depth() const override { return header.depth; }
		std::uint32_t get_mipmap_count() const override { return header.mipmap_count; }
		std::uint32_t get_format() const override { return format; }
		std::uint32_t get_type() const override { return type; }
		const void *get_data(std::uint32_t level, std::uint32_t face) const override;
		const void *get_data(std::uint32_t level) const override;
		std::uint32_t get_size(std::uint32_t level) const override;
		bool has_face(std::uint32_t level, std::uint32_t face) const override;
		bool is_compressed() const override { return compressed; }
		/// Decoded texels are packed tightly; plain rows as the file stores them, padded to 4 bytes
		/// or not padded at all.
		std::uint32_t get_row_alignment() const override
		{
			return bytes_per_texel != 0 ? 1 : row_alignment;
		}
		std::wstring get_name() const override { return L"DDS Image"; }

		/// The position of a cube face (a cube face enumerant) among the faces present.
		std::uint32_t get_faces(std::uint32_t face) const;
		/// Faces present, 0 for an image that is not a cube map.
		std::uint32_t get_face_count() const { return face_count; }
		/// Bytes of one face, all its levels together.
		std::uint32_t get_face_size() const { return face_size; }
		/// 1 or 2 when the data was decoded from a one- or two-channel block format, 4 when from
		/// S3TC blocks, else 0.
		std::uint32_t get_bytes_per_texel() const { return bytes_per_texel; }
		/// The header as read and repaired by the validation.
		const Header &get_header() const { return header; }
		/// Bytes of one 4 × 4 block of the file's FourCC.
		std::uint32_t get_block_size() const;

	private:
		enum class Storage
		{
			plain,
			compressed,
			decoded
		};

		/// The block formats the decoder reads.
		enum class BlockKind
		{
			ati1,
			ati2,
			dxt1_rgb,
			dxt1_rgba,
			dxt3,
			dxt5
		};

		void init_dds_image(const ImageRequest &request);
		void read_header();
		void validate_header();
		void count_faces();
		void load_supported(const ImageRequest &request);
		void choose_masked_format();
		void prepare_uncompress(BlockKind kind);
		void fit_levels_to_data();
		void choose_row_alignment();
		/// Bytes of the first `levels` levels of all faces as stored; past the data it stops
		/// counting and returns some size beyond it.
		std::uint64_t stored_chain_size(std::uint32_t levels) const;
		void set_default_ptr(std::uint32_t element_size);
		void uncompress();
		/// One block of the file's format into 16 texels of bytes_per_texel bytes, row by row.
		void decode_block(const std::uint8_t *block, std::uint8_t *texels) const;
		void lay_out_levels();

		std::uint64_t stored_level_size(std::uint32_t level) const;
		std::uint64_t loaded_level_size(std::uint32_t level) const;
		std::uint32_t face_bit(std::uint32_t face) const;
		std::uint32_t data_bytes() const;
		const std::wstring &source_name() const { return BasicLoader::get_name(); }

		Header header{};
		std::uint32_t format = 0;
		std::uint32_t type = 0;
		std::array<std::uint32_t, 6> face_indices{};
		std::uint32_t face_count = 0;
		std::uint32_t face_size = 0;
		std::shared_ptr<ByteArray> data;
		std::uint32_t bytes_per_texel = 0;
		bool compressed = false;

		Storage storage = Storage::plain;
		// Bytes per element as read from the file, and bytes per texel of plain data.
		std::uint32_t element_size = 1;
		std::uint32_t plain_texel_bytes = 0;
		BlockKind block_kind = BlockKind::ati1;
		/// Bytes each row of plain data is padded to: 4, or 1 for rows stored without padding.
		std::uint32_t row_alignment = 4;
		std::vector<std::uint32_t> level_offsets;
		std::vector<std::uint32_t> level_sizes;
	};
}
