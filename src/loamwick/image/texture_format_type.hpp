#pragma once

#include "loamwick/core/enum_util.hpp"

#include <cstdint>

namespace loamwick
{
	/// Internal formats of textures; each value is the OpenGL enumerant.
	enum class TextureFormatType : std::uint32_t
	{
		rgba4 = 0x8056,
		rgb8 = 0x8051,
		r5g6b5 = 0x8050,
		rgba8 = 0x8058,
		rgb5_a1 = 0x8057,
		rgb10_a2 = 0x8059,
		rgb16 = 0x8054,
		rgba16 = 0x805B,
		l8 = 0x8040,
		la8 = 0x8045,
		l16 = 0x8042,
		la16 = 0x8048,
		rgb32f = 0x8815,
		rgba32f = 0x8814,
		l32f = 0x8818,
		la32f = 0x8819,
		rgb16f = 0x881B,
		rgba16f = 0x881A,
		l16f = 0x881E,
		la16f = 0x881F,
		rgb_dxt1 = 0x83F0,
		rgba_dxt1 = 0x83F1,
		rgba_dxt3 = 0x83F2,
		rgba_dxt5 = 0x83F3,
		la_3dc = 0x8837,
		l_latc1 = 0x8C70,
		la_latc2 = 0x8C72,
		d16 = 0x81A5,
		d24 = 0x81A6,
		d32 = 0x81A7,
		d24s8 = 0x88F0
	};

	/// A row of the format table: the value, its name and its size.
	struct TextureFormatEntry
	{
		/// The format.
		TextureFormatType value;
		/// Its name in XML.
		std::wstring name;
		/// Bits of one texel; for block-compressed formats the average.
		std::uint32_t bits_per_texel;
	};

	/// The name table of `TextureFormatType`.
	struct TextureFormatTypeName
	{
		/// The enumeration's name in messages.
		static constexpr const wchar_t *name = L"TextureFormatType";
		/// Fills the table with the format names and sizes.
		static void insert_rows(EnumRows<TextureFormatType, TextureFormatEntry> &rows);
	};

	LOAMWICK_ENUM_TRAITS(TextureFormatType, TextureFormatTypeName, TextureFormatEntry)

	using TextureFormatUtil = EnumUtil<TextureFormatType, TextureFormatTypeName, TextureFormatEntry>;

	inline std::uint32_t get_bits_per_texel(TextureFormatType format)
	{
		return TextureFormatUtil::get_data(format).bits_per_texel;
	}

	/// The DXT formats, which need S3TC in the driver.
	inline bool is_s3tc_format(TextureFormatType format)
	{
		return format == TextureFormatType::rgb_dxt1 || format == TextureFormatType::rgba_dxt1 ||
			format == TextureFormatType::rgba_dxt3 || format == TextureFormatType::rgba_dxt5;
	}

	/// The plain format that holds what an S3TC format decodes to: RGB8 for RGB_DXT1, else RGBA8.
	inline TextureFormatType get_decoded_s3tc_format(TextureFormatType format)
	{
		return format == TextureFormatType::rgb_dxt1 ? TextureFormatType::rgb8
													 : TextureFormatType::rgba8;
	}
}
