// The XML reader on any document: every node with its name, value and position, skipping the
// elements whose name starts with "s", and each text as the value types the resources read.

#include "support/fuzz_setup.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/material_quality_type.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/xml_file.hpp"

using namespace loamwick;

namespace
{
	// Runs the conversions only for what they do on odd text and drops the results. The last two
	// have a try block each, so a text refused as a boolean is still tried as a quality and the
	// walk goes on. An ExtendedException from a number conversion would end the whole input.
	void parse_values(const std::wstring &text)
	{
		get_value_from_str<float>(text);
		get_value_from_str<std::int32_t>(text);
		get_value_from_str<std::uint32_t>(text);
		get_value_from_str<std::uint8_t>(text);
		try
		{
			get_value_from_str<bool>(text);
		}
		catch (const ExtendedException &)
		{
		}
		try
		{
			get_value_from_str<MaterialQualityType>(text);
		}
		catch (const ExtendedException &)
		{
		}
	}

	void walk(XmlReader &reader)
	{
		bool more = reader.read();
		while (more)
		{
			reader.get_name();
			reader.get_line();
			reader.get_column();
			reader.is_empty_element();
			reader.is_comment();
			reader.is_whitespace();
			reader.is_element_end();
			if (reader.is_text())
			{
				parse_values(reader.get_value());
			}
			if (reader.is_element() && reader.get_name().starts_with(L"s"))
			{
				// Skipping already moves the reader on and reports whether a node follows; a
				// read() on top of it would pass over that node unseen.
				more = reader.skip_element();
				continue;
			}
			more = reader.read();
		}
	}
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::silence_logs();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	if (size > 0xFFFFFFFFu)
	{
		// Tells libFuzzer to keep the input out of the corpus.
		return -1;
	}
	const fuzz::MemoryWatch watch(size);
	try
	{
		MemorySource source(L"fuzz.xml", L"", std::span<const std::uint8_t>(data, size));
		// Declared after the source it reads from, so it is destroyed first.
		XmlFile reader(source);
		walk(reader);
	}
	catch (const ExtendedException &failure)
	{
		fuzz::refused(failure);
	}
	return 0;
}
