/*
 * Checks how vertex attributes are laid out in buffers and how single values are converted to and
 * from raw bytes. Preparing a list of elements renumbers buffers, assigns offsets and sorts; a
 * VertexTool then allocates or wraps the buffers and reads and writes Vec4 values through them.
 * Errors are compared by their full text. The unused-buffer test compares the whole warnings.log
 * of the working directory, so a warning logged there earlier would fail it.
 */
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/mesh/vertex_element_util.hpp"
#include "loamwick/mesh/vertex_tool.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace loamwick;

namespace
{
	using S = VertexElementSemanticType;
	using T = VertexElementType;

	// Takes its list by value because the preparation works in place: a test can pass a braced
	// list and gets the changed copy back.
	VertexElements prepare(VertexElements elements)
	{
		VertexElementUtil::prepare(elements);
		return elements;
	}

	std::vector<S> semantics_of(const VertexElements &elements)
	{
		std::vector<S> result;
		for (const auto &element : elements)
		{
			result.push_back(element.semantic);
		}
		return result;
	}
}

TEST(VertexElementTables, RowsCarryTheirData)
{
	struct TypeRow
	{
		T type;
		const wchar_t *name;
		int size;
		int count;
		unsigned gl_type;
	};
	const TypeRow types[] = {{T::float1, L"float1", 4, 1, 0x1406}, {T::float2, L"float2", 8, 2, 0x1406},
		{T::float3, L"float3", 12, 3, 0x1406}, {T::float4, L"float4", 16, 4, 0x1406},
		{T::short2, L"short2", 4, 2, 0x1402}, {T::short4, L"short4", 8, 4, 0x1402},
		{T::ubyte4, L"ubyte4", 4, 4, 0x1401}};
	// A type that is added to the table but not here fails at this size check, which ends the test
	// before the lookups.
	ASSERT_EQ(VertexElementTypeUtil::rows().size(), std::size(types));
	for (const auto &row : types)
	{
		const auto &entry = VertexElementTypeUtil::get_data(row.type);
		EXPECT_EQ(entry.name, row.name);
		EXPECT_EQ(entry.size, row.size) << row.name;
		EXPECT_EQ(entry.count, row.count) << row.name;
		EXPECT_EQ(entry.gl_type, row.gl_type) << row.name;
	}

	struct SemanticRow
	{
		S semantic;
		const wchar_t *name;
		int location;
		bool normalized;
	};
	// The locations use 0 to 9 once each and do not follow the row order: normal is the second row
	// but has location 2, while matrix_weight has 1.
	const SemanticRow semantics[] = {{S::position, L"position", 0, false},
		{S::normal, L"normal", 2, true}, {S::color, L"color", 3, true},
		{S::secondary_color, L"secondary_color", 4, true},
		{S::matrix_weight, L"matrix_weight", 1, true}, {S::matrix_index, L"matrix_index", 6, false},
		{S::texture_coordinate_0, L"texture_coordinate_0", 8, false},
		{S::texture_coordinate_1, L"texture_coordinate_1", 9, false},
		{S::tangent, L"tangent", 7, true}, {S::terrain, L"terrain", 5, true}};
	ASSERT_EQ(VertexElementSemanticTypeUtil::rows().size(), std::size(semantics));
	for (const auto &row : semantics)
	{
		const auto &entry = VertexElementSemanticTypeUtil::get_data(row.semantic);
		EXPECT_EQ(entry.name, row.name);
		EXPECT_EQ(entry.location, row.location) << row.name;
		EXPECT_EQ(entry.normalized, row.normalized) << row.name;
	}

	try
	{
		VertexElementTypeUtil::get_from_str(L"double3");
		// FAIL() returns from the test, so a lookup that does not throw is reported here and does
		// not reach the handler.
		FAIL();
	}
	catch (const ExtendedException &e)
	{
		EXPECT_EQ(e.get_description(), L"Can`t find string double3 in enum VertexElementType.");
	}
	VertexElement unknown;
	unknown.semantic = static_cast<S>(10);
	try
	{
		unknown.update_from_tables();
		FAIL();
	}
	catch (const ExtendedException &e)
	{
		EXPECT_EQ(e.get_description(), L"Can`t find value 10 in enum VertexElementSemanticType.");
	}
}

TEST(VertexElement, TextForm)
{
	std::wostringstream text;
	text << VertexElement(S::texture_coordinate_0, T::float2, 1, 24);
	EXPECT_EQ(text.str(), L"[semantic] texture_coordinate_0 [type] float2 [buffer] 1 [offset] 24");
}

TEST(VertexElementUtil, OneBufferPacksAndPutsPositionLast)
{
	// Offsets follow the order of this list, not the sorted one: position takes bytes 0 to 11,
	// normal 12 to 23 and the coordinates 24 to 31, which makes the stride 32. Sorting moves
	// position to the end, but its offset stays 0.
	const auto elements = prepare({{S::position, T::float3}, {S::normal, T::float3},
		{S::texture_coordinate_0, T::float2}});
	EXPECT_EQ(semantics_of(elements),
		(std::vector<S>{S::normal, S::texture_coordinate_0, S::position}));
	EXPECT_EQ(elements[0].offset, 12u);
	EXPECT_EQ(elements[1].offset, 24u);
	EXPECT_EQ(elements[2].offset, 0u);
	EXPECT_EQ(get_strides(elements), std::vector<std::uint32_t>{32});
}

TEST(VertexElementUtil, OtherBuffersComeFirstHighestFirst)
{
	// Buffers 0 and 2 named, 1 not: compacting renumbers 2 to 1.
	auto elements = prepare({{S::position, T::float3, 0}, {S::color, T::ubyte4, 2},
		{S::normal, T::float3, 0}, {S::tangent, T::float3, 3}});
	// Buffer 3 becomes 2, so tangent leads, then color, then the position's buffer. Strides are
	// indexed by buffer number, not by element order: buffer 0 holds position and normal, 24
	// bytes.
	EXPECT_EQ(semantics_of(elements),
		(std::vector<S>{S::tangent, S::color, S::normal, S::position}));
	EXPECT_EQ(elements[0].buffer, 2u);
	EXPECT_EQ(elements[1].buffer, 1u);
	EXPECT_EQ(elements[2].offset, 12u);
	EXPECT_EQ(get_strides(elements), (std::vector<std::uint32_t>{24, 4, 12}));

	// The position in a later buffer: its buffer-mates follow the other buffers, then position.
	elements = prepare({{S::color, T::ubyte4, 0}, {S::normal, T::float3, 1},
		{S::position, T::float3, 1}, {S::texture_coordinate_0, T::float2, 1}});
	// Color leads although its buffer 0 is the lowest, because the position's own buffer goes last
	// whatever its number.
	EXPECT_EQ(semantics_of(elements),
		(std::vector<S>{S::color, S::normal, S::texture_coordinate_0, S::position}));

	// Without a position only the buffer counts.
	elements = prepare({{S::normal, T::float3, 0}, {S::color, T::ubyte4, 1}});
	EXPECT_EQ(semantics_of(elements), (std::vector<S>{S::color, S::normal}));

	VertexElements empty;
	VertexElementUtil util(empty);
	EXPECT_EQ(util.get_buffer_count(), 0u);
	EXPECT_TRUE(VertexTool(empty, 5).get_buffers().empty());
}

TEST(VertexTool, UnusedBufferWarnsAndStaysEmpty)
{
	VertexElements elements{{S::position, T::float3, 0}, {S::color, T::ubyte4, 2}};
	const VertexTool tool(elements, 10);
	ASSERT_EQ(tool.get_buffers().size(), 3u);
	// With ten vertices the strides 12, 0 and 4 give 120, 0 and 40 bytes. Buffer 1 keeps an empty
	// slot, so that color is still found at index 2.
	EXPECT_EQ(tool.get_strides(), (std::vector<std::uint32_t>{12, 0, 4}));
	EXPECT_EQ(tool.get_buffers()[0]->get_size(), 120u);
	EXPECT_EQ(tool.get_buffers()[1]->get_size(), 0u);
	EXPECT_EQ(tool.get_buffers()[1]->get_data(), nullptr);
	EXPECT_EQ(tool.get_buffers()[2]->get_size(), 40u);
	EXPECT_EQ(test::read_file("warnings.log"), "Buffer 1 is not used.\n");

	// Compacting changes the caller's list: color moves from buffer 2 to 1. The second tool finds
	// no gap, so the log must not grow.
	VertexElementUtil(elements).compact_buffers();
	const VertexTool compacted(elements, 10);
	EXPECT_EQ(compacted.get_buffers().size(), 2u);
	EXPECT_EQ(test::read_file("warnings.log"), "Buffer 1 is not used.\n");
}

TEST(VertexTool, WrapsBuffersAndChecksThem)
{
	const VertexElements elements{{S::position, T::float3, 0}, {S::color, T::ubyte4, 1}};
	auto buffer = std::make_shared<MemoryBuffer>(24);
	try
	{
		VertexTool(elements, {buffer}, 2);
		FAIL();
	}
	catch (const ExtendedException &e)
	{
		EXPECT_EQ(e.get_type(), static_cast<int>(ExtendedExceptionType::invalid_parameter));
		EXPECT_EQ(e.get_description(), L"Vertex element semantic 'color' uses an undefined buffer.");
	}
	VertexTool tool(elements, {buffer, std::make_shared<MemoryBuffer>(8)}, 2);
	tool.set_value(S::position, 1, {4, 5, 6, 0});
	VertexTool copy = tool;
	// A float3 has no fourth component, so the 0 written for it is dropped and reads back as the
	// default 1.
	EXPECT_EQ(copy.get_value(S::position, 1), Vec4(4, 5, 6, 1));
	// Copying a tool copies the shared pointers, not the bytes, so both tools work on the same
	// memory.
	EXPECT_EQ(copy.get_buffers()[0], buffer);
	float stored[3];
	std::memcpy(stored, buffer->get_data() + 12, 12);
	EXPECT_EQ(stored[2], 6.0f);
}

TEST(VertexTool, MissingSemanticReadsDefaultAndIgnoresWrites)
{
	VertexTool tool({{S::position, T::float2}}, 1);
	// A float2 stores x and y only: the 3 and 4 are lost, and z and w read back as 0 and 1.
	tool.set_value(S::position, 0, {1, 2, 3, 4});
	tool.set_value(S::normal, 0, {9, 9, 9, 9});
	EXPECT_EQ(tool.get_value(S::normal, 0), Vec4(0, 0, 0, 1));
	EXPECT_EQ(tool.get_value(S::position, 0), Vec4(1, 2, 0, 1));
}

TEST(VertexTool, PerTypeConversions)
{
	struct Case
	{
		const char *name;
		T type;
		bool normalized;
		Vec4 written;
		std::vector<std::uint8_t> bytes;
		Vec4 read;
	};
	auto shorts = [](std::vector<std::int16_t> values) {
		std::vector<std::uint8_t> bytes(values.size() * 2);
		std::memcpy(bytes.data(), values.data(), bytes.size());
		return bytes;
	};
	// Plain integers drop the fraction and keep the low bits: 70000 - 65536 = 4464, 256 + 7 gives
	// 7 and -1 gives 255. Normalised ones are scaled first: 0.5 * 32767 = 16383.5 becomes 16383,
	// and 0.5 * 255 = 127.5 becomes 127. A negative value in a normalised unsigned type ends as 0.
	const Case cases[] = {
		{"float1", T::float1, false, {7, 8, 9, 10}, {0, 0, 0xe0, 0x40}, {7, 0, 0, 1}},
		{"short2 plain", T::short2, false, {-3.9f, 70000.0f, 5, 5}, shorts({-3, 4464}),
			{-3, 4464, 0, 1}},
		{"short4 normalised", T::short4, true, {1.0f, -1.0f, 0.5f, 0.0f},
			shorts({32767, -32768, 16383, 0}), {1.0f, -1.0f, 16383 / 32767.0f, 0.0f}},
		{"ubyte4 normalised", T::ubyte4, true, {1.0f, -0.5f, 0.5f, 0.0f}, {255, 0, 127, 0},
			{1.0f, 0.0f, 127 / 255.0f, 0.0f}},
		{"ubyte4 plain keeps low bits", T::ubyte4, false, {256 + 7, 3.99f, -1.0f, 255},
			{7, 3, 255, 255}, {7, 3, 255, 255}},
	};
	for (const auto &c : cases)
	{
		// The filler reveals a write past the attribute. The byte after the attribute must lie
		// inside these 16, so a float4 row would need a larger array.
		std::vector<std::uint8_t> memory(16, 0xAA);
		VertexTool::set_value(c.type, c.normalized, c.written, memory.data());
		EXPECT_EQ(std::vector<std::uint8_t>(memory.begin(), memory.begin() + c.bytes.size()),
			c.bytes)
			<< c.name;
		EXPECT_EQ(memory[c.bytes.size()], 0xAA) << c.name << ": wrote past the attribute";
		EXPECT_EQ(VertexTool::get_value(c.type, c.normalized, memory.data()), c.read) << c.name;
	}
	// Dividing -32768 by 32767 would give slightly less than -1, yet the lowest short has to read
	// as exactly -1.
	const std::int16_t extremes[2] = {-32768, 32767};
	EXPECT_EQ(VertexTool::get_value(T::short2, true, extremes), Vec4(-1.0f, 1.0f, 0.0f, 1.0f));

	std::uint8_t memory[16] = {};
	try
	{
		VertexTool::set_value(static_cast<T>(9), false, {}, memory);
		FAIL();
	}
	catch (const ExtendedException &e)
	{
		EXPECT_EQ(e.get_type(), static_cast<int>(ExtendedExceptionType::internal_error));
		EXPECT_EQ(e.get_description(), L"Can`t find value 9 in the switch");
		EXPECT_EQ(e.get_function(), L"loamwick::VertexTool::set_value");
	}
	EXPECT_THROW(VertexTool::get_value(static_cast<T>(-1), false, memory), ExtendedException);
}
