/*
 * Fills the table that gives each texture format its name and its bits per texel, which
 * get_bits_per_texel reads back.
 */
#include "loamwick/image/texture_format_type.hpp"

namespace loamwick
{
	void TextureFormatTypeName::insert_rows(EnumRows<TextureFormatType, TextureFormatEntry> &rows)
	{
		using T = TextureFormatType;
		// For uncompressed formats the size is the sum of the channel widths: RGBA4 takes 4 * 4 =
		// 16 bits, RGB10_A2 takes 3 * 10 + 2 = 32.
		rows.add({T::rgba4, L"RGBA4", 16});
		rows.add({T::rgb8, L"RGB8", 24});
		rows.add({T::r5g6b5, L"R5G6B5", 16});
		rows.add({T::rgba8, L"RGBA8", 32});
		rows.add({T::rgb5_a1, L"RGB5_A1", 16});
		rows.add({T::rgb10_a2, L"RGB10_A2", 32});
		rows.add({T::rgb16, L"RGB16", 48});
		rows.add({T::rgba16, L"RGBA16", 64});
		rows.add({T::l8, L"L8", 8});
		rows.add({T::la8, L"LA8", 16});
		rows.add({T::l16, L"L16", 16});
		rows.add({T::la16, L"LA16", 32});
		rows.add({T::rgb32f, L"RGB32F", 96});
		rows.add({T::rgba32f, L"RGBA32F", 128});
		rows.add({T::l32f, L"L32F", 32});
		rows.add({T::la32f, L"LA32F", 64});
		rows.add({T::rgb16f, L"RGB16F", 48});
		rows.add({T::rgba16f, L"RGBA16F", 64});
		rows.add({T::l16f, L"L16F", 16});
		rows.add({T::la16f, L"LA16F", 32});
		// Blocks cover 4x4 texels, so a DXT1 block of 8 bytes gives 64 / 16 = 4 bits and a DXT5
		// block of 16 bytes gives 8.
		rows.add({T::rgb_dxt1, L"RGB_DXT1", 4});
		rows.add({T::rgba_dxt1, L"RGBA_DXT1", 4});
		rows.add({T::rgba_dxt3, L"RGBA_DXT3", 8});
		rows.add({T::rgba_dxt5, L"RGBA_DXT5", 8});
		rows.add({T::la_3dc, L"LA_3DC", 8});
		rows.add({T::l_latc1, L"L_LATC1", 4});
		rows.add({T::la_latc2, L"LA_LATC2", 8});
		rows.add({T::d16, L"D16", 16});
		rows.add({T::d24, L"D24", 24});
		rows.add({T::d32, L"D32", 32});
		rows.add({T::d24s8, L"D24S8", 32});
	}
}
