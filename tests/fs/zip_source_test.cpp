/*
 * Builds ZipSource objects straight from bytes in memory, with no archive around them. The first
 * test reads good entries back and compares them with the text they were made from. The second
 * expects a refusal with a given message for sizes or data that cannot be right.
 */
#include "fs_test_support.hpp"
#include "loamwick/fs/zip_source.hpp"
#include "formats/zip_writer.hpp"

#include <functional>

using namespace loamwick;

namespace
{
	std::span<const std::uint8_t> as_bytes(const std::string &text)
	{
		// The span borrows the string's storage, so a named string must outlive its use. A
		// temporary made from a literal lasts only to the end of the declaration it appears in.
		return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
	}

	std::string content_of(DataSource &source)
	{
		std::string bytes(source.get_size(), '\0');
		source.read(bytes.data(), source.get_size());
		return bytes;
	}

	const std::string sample = "a fairly repetitive text, a fairly repetitive text, a fairly";
}

TEST(ZipSource, StoredAndDeflatedEntriesGiveTheirBytes)
{
	const std::string deflated = formats::deflate_raw(sample);
	ZipSource inflated(L"t/a.txt", L"pack.zip", as_bytes(deflated), sample.size(), true, 1234);
	EXPECT_EQ(content_of(inflated), sample);
	EXPECT_EQ(inflated.get_path(), L"pack.zip");
	EXPECT_EQ(inflated.get_name_path(), L"t/");
	EXPECT_EQ(inflated.get_crc(), 1234u); // kept, not checked

	// A stored entry whose data runs on past its size gives its size.
	ZipSource stored(L"a.txt", L"pack.zip", as_bytes("abcdef"), 3, false, 0);
	EXPECT_EQ(content_of(stored), "abc");

	ZipSource empty_stored(L"e", L"pack.zip", {}, 0, false, 0);
	EXPECT_EQ(empty_stored.get_size(), 0u);
	const std::string nothing = formats::deflate_raw("");
	ZipSource empty_deflated(L"e", L"pack.zip", as_bytes(nothing), 0, true, 0);
	EXPECT_EQ(empty_deflated.get_size(), 0u);
}

// Sizes that cannot be true are refused before the buffer is allocated or garbage is returned.
TEST(ZipSource, ImpossibleSizesAndBrokenDataAreRefused)
{
	const std::string deflated = formats::deflate_raw(sample);
	const auto deflated_size = static_cast<std::uint32_t>(deflated.size());
	const std::string half = deflated.substr(0, deflated.size() / 2);
	const std::string garbage = "\xff\xff\xff\xff";
	const std::wstring in = L"File 'x' in zip file 'z.zip' ";
	struct Case
	{
		const char *label;
		// A reference, so rows share the strings above. The temporary from substr lives as long as
		// the array, because brace initialisation of an aggregate extends it.
		const std::string &data;
		std::uint32_t size;
		bool deflated;
		std::wstring message;
	};
	// Deflate yields at most 258 bytes from 2 bits, or 1032 per byte, so the first row claims one
	// byte too many. The next two rows break both that ratio and the 256 MiB limit, and their
	// messages show that the limit is reported first. The sample has 60 bytes, which the claims of
	// 61, 65 and 59 each miss. The last row claims 10 bytes, possible for 4 deflated ones, but its
	// first block has the reserved type 3.
	const Case cases[] = {
		{"bomb", deflated, deflated_size * 1032 + 1, true,
			in + L"claims " + std::to_wstring(deflated_size * 1032 + 1) + L" bytes from " +
				std::to_wstring(deflated_size) + L" deflated bytes, more than deflate can produce."},
		{"4 GiB from one byte", garbage.substr(0, 1), 0xFFFFFFFF, true,
			in + L"claims 4294967295 bytes, more than the 268435456 bytes (256 MiB) a zip entry "
				 L"may inflate to."},
		{"one byte over the limit", garbage, ZipSource::inflated_size_limit + 1, true,
			in + L"claims 268435457 bytes, more than the 268435456 bytes (256 MiB) a zip entry may "
				 L"inflate to."},
		{"short stored", sample, static_cast<std::uint32_t>(sample.size() + 1), false,
			in + L"claims " + std::to_wstring(sample.size() + 1) + L" bytes, but stores only " +
				std::to_wstring(sample.size()) + L"."},
		{"declares more", deflated, static_cast<std::uint32_t>(sample.size() + 5), true,
			in + L"inflates to " + std::to_wstring(sample.size()) + L" bytes instead of " +
				std::to_wstring(sample.size() + 5) + L"."},
		{"declares less", deflated, static_cast<std::uint32_t>(sample.size() - 1), true,
			in + L"inflates to more than " + std::to_wstring(sample.size() - 1) + L" bytes."},
		{"cut short", half, static_cast<std::uint32_t>(sample.size()), true,
			in + L"ends inside its deflated data."},
		{"not deflate at all", garbage, 10, true, L"invalid block type"},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.label);
		// The lambda only constructs the source, so the error has to come before any read.
		test::expect_io_error(
			[&] { ZipSource source(L"x", L"z.zip", as_bytes(c.data), c.size, c.deflated, 0); },
			c.message);
	}
}
