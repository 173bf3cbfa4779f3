#pragma once

#include "loamwick/core/xml_reader.hpp"
#include "loamwick/image/texture_filter_type.hpp"
#include "loamwick/image/texture_format_type.hpp"
#include "loamwick/image/texture_mipmap_type.hpp"
#include "loamwick/image/texture_target_type.hpp"
#include "loamwick/image/texture_wrap_type.hpp"
#include "loamwick/resource/resource.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace loamwick
{
	class AbstractImage;

	/// One OpenGL texture object with the settings it is sampled with. Changed sampling settings
	/// only mark themselves; the next bind sends them.
	class Texture : public Resource
	{
	public:
		using Formats = std::vector<TextureFormatType>;

		Texture(const std::wstring &name, ResourceContext *owner);
		~Texture() override;

		std::uint32_t get_memory_size() const override { return memory_size; }

		/// Uploads the image's levels and faces into the texture object.
		void set_image(const std::shared_ptr<AbstractImage> &image);
		/// Sends the filters and the anisotropy for the bound texture.
		void update_filter();
		/// Sends the wrap modes for the bound texture.
		void set_texture_wrap();

		std::uint32_t get_texture_object() const { return texture_object; }
		std::uint32_t get_width() const { return width; }
		std::uint32_t get_height() const { return height; }
		std::uint32_t get_depth() const { return depth; }

		/// Only the first format is used: the internal format of every upload and the format asked
		/// of the image loader.
		const Formats &get_formats() const { return formats; }
		TextureFormatType get_format() const { return formats.front(); }
		/// Whether the first format is an S3TC format that cannot reach the driver, because the
		/// driver or the configuration of the owner lacks GL_EXT_texture_compression_s3tc: its
		/// images are then decoded and uploaded as `get_upload_format()`.
		bool decodes_s3tc() const;
		/// The internal format of every upload: the first format, or the plain format an S3TC
		/// format decodes to when it cannot be used.
		TextureFormatType get_upload_format() const;
		TextureTargetType get_target() const { return target; }
		TextureFilterType get_mag_filter() const { return mag_filter; }
		TextureFilterType get_min_filter() const { return min_filter; }
		TextureMipmapType get_mipmap_filter() const { return mipmap_filter; }
		float get_anisotropic_filter() const { return anisotropic_filter; }
		std::uint32_t get_mipmap_count() const { return mipmap_count; }
		TextureWrapType get_wrap_s() const { return wrap_s; }
		TextureWrapType get_wrap_t() const { return wrap_t; }
		TextureWrapType get_wrap_r() const { return wrap_r; }
		bool is_wrap_changed() const { return wrap_changed; }
		bool is_filter_changed() const { return filter_changed; }
		/// Whether sampling compares a reference depth with the texel (GL_ARB_shadow) instead of
		/// returning the texel: what a shadow sampler reads from a depth texture, filtered by the
		/// hardware over the texels around the reference when the filters are linear.
		bool is_depth_compare() const { return depth_compare; }

		/// These change the contents: a loaded texture unloads and loads again at its next use.
		void set_formats(const Formats &value);
		void set_target(TextureTargetType value);

		void set_mag_filter(TextureFilterType value);
		void set_min_filter(TextureFilterType value);
		void set_mipmap_filter(TextureMipmapType value);
		void set_anisotropic_filter(float value);
		/// Sent with the filters at the next bind.
		void set_depth_compare(bool value);
		/// Takes effect at the next load.
		void set_mipmap_count(std::uint32_t value) { mipmap_count = value; }
		void set_wrap_s(TextureWrapType value);
		void set_wrap_t(TextureWrapType value);
		void set_wrap_r(TextureWrapType value);

	protected:
		void do_unload() override;
		void do_use() override;

		void create_texture_object();
		void delete_texture_object();
		void set_size(std::uint32_t new_width, std::uint32_t new_height, std::uint32_t new_depth);

		// The XML children both kinds share, each read or written in its place of the sequence.
		void read_formats(XmlReader &reader);
		void read_filters(XmlReader &reader);
		void read_anisotropic_filter(XmlReader &reader);
		/// "wrap_s", then "wrap_t" and "wrap_r" as far as the target has dimensions.
		void read_wraps(XmlReader &reader);
		void write_formats(XmlWriter &writer) const;
		void write_filters(XmlWriter &writer) const;
		void write_wraps(XmlWriter &writer) const;

		/// A texture made for drawing into has a single level sampled without mipmaps.
		void use_single_level();

	private:
		void upload_level(const AbstractImage &image, std::uint32_t internal_format,
			std::uint32_t level, std::uint32_t level_width, std::uint32_t level_height,
			std::uint32_t level_depth);
		void upload_memory_size(std::uint32_t levels);

		std::uint32_t texture_object = 0;
		std::uint32_t width = 0;
		std::uint32_t height = 0;
		std::uint32_t depth = 0;
		Formats formats{TextureFormatType::rgba_dxt5};
		TextureTargetType target = TextureTargetType::texture_2d;
		TextureFilterType mag_filter = TextureFilterType::linear;
		TextureFilterType min_filter = TextureFilterType::linear;
		TextureMipmapType mipmap_filter = TextureMipmapType::nearest;
		float anisotropic_filter = 1.0f;
		std::uint32_t mipmap_count = 9999;
		TextureWrapType wrap_s = TextureWrapType::repeat;
		TextureWrapType wrap_t = TextureWrapType::repeat;
		TextureWrapType wrap_r = TextureWrapType::repeat;
		std::uint32_t memory_size = 0;
		bool wrap_changed = true;
		bool filter_changed = true;
		bool depth_compare = false;
		/// The texture object may hold a compare mode that `depth_compare` no longer asks for.
		bool depth_compare_sent = false;
	};

	/// Reads a text element up to its first space: the rule for single names.
	std::wstring read_single_name(XmlReader &reader, const std::wstring &name);

	template <typename Enum>
	Enum read_enum_value(XmlReader &reader, const std::wstring &name)
	{
		return reader.template get_enum_value<Enum>(name, read_single_name(reader, name));
	}
}
