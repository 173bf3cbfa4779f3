/*
 * Feeds short documents to XmlReader and compares the values it returns and the exceptions it
 * throws. A typical test makes a reader over a string with reader_of, steps into the root with
 * read_element_start and then reads typed values, while thrown_by hands back the exception of a
 * step that must fail. The reader moves forward through the document, so the calls in a test have
 * to follow the order of its nodes. The conversion from text is also tested without a document,
 * through get_value_from_str. The last tests deal with document types and entities, where a
 * refusal comes as early as the opening of the reader.
 */
#include "support/exceptions.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/material_quality_type.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/fs/data_source.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>

using namespace loamwick;
using loamwick::test::reader_of;
using loamwick::test::thrown_by;

namespace
{
	// compare() cuts the length down to what the text has, so a text shorter than the prefix is
	// simply unequal and nothing is thrown.
	bool starts_with(const std::wstring &text, const std::wstring &prefix)
	{
		return text.compare(0, prefix.size(), prefix) == 0;
	}
}

TEST(XmlReader, ReadValuesCountsTokensAtSingleSpaces)
{
	struct Case
	{
		const char *text;
		int tokens; // 4 reads, anything else fails with the count
	};
	// The count is the number of spaces plus one, except that a trailing space starts no new
	// token: "1 0 0" has two spaces and gives 3, "1  0 0 1" has four and gives 5, while "1 0 0 1 "
	// also has four but gives 4.
	const Case cases[] = {
		{"1 0 0 1", 4},
		{"\n\t1 0.5 -2 1e1\n", 4}, // line breaks stay in the outer tokens and are skipped
		{"1 0 0 1 ", 4},           // a trailing space ends the last token
		{"1 0 0", 3},
		{"1  0 0 1", 5}, // two spaces make an empty token
		{" 1 0 0 1", 5},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.text);
		auto reader = reader_of(std::string("<r><a>") + c.text + "</a></r>");
		reader.read_element_start(L"r");
		if (c.tokens == 4)
		{
			const Vec4 v = reader.read_values(L"a");
			EXPECT_EQ(v[0], 1.0f);
			// One accepted text ends in 1e1, which is 10; the others end in 1. Checking the last
			// component shows that the line break behind the number does no harm.
			EXPECT_EQ(v[3], std::string(c.text).find("1e1") == std::string::npos ? 1.0f : 10.0f);
			continue;
		}
		const auto e = thrown_by([&] { reader.read_values(L"a"); });
		EXPECT_EQ(e.get_type_name(), L"item_not_found");
		EXPECT_EQ(e.get_description(),
			L"Expected 4 elements for 'a', but found " + std::to_wstring(c.tokens) + L" elements");
	}
}

TEST(XmlReader, BooleansAreSixExactWords)
{
	// The words are compared exactly. The refused list below differs from them by case, by a
	// leading space or by being another number.
	const std::pair<const char *, bool> accepted[] = {{"true", true}, {"yes", true},
		{"1", true}, {"false", false}, {"no", false}, {"0", false}};
	for (const auto &[text, value] : accepted)
	{
		auto reader = reader_of(std::string("<b>") + text + "</b>");
		EXPECT_EQ(reader.read_value<bool>(L"b"), value) << text;
	}
	for (const char *text : {"True", "YES", " true", "2"})
	{
		auto reader = reader_of(std::string("<b>") + text + "</b>");
		const auto e = thrown_by([&] { reader.read_value<bool>(L"b"); });
		EXPECT_EQ(e.get_type_name(), L"invalid_parameter");
		// The message quotes the refused text unchanged, with the leading space of " true" still
		// in it.
		EXPECT_EQ(e.get_description(),
			L"Expected boolean value 'true', 'yes', '1', 'false', 'no' or '0', but found value '" +
				utf8_to_wstring(text) + L"'");
	}
}

TEST(XmlReader, NumbersStringsAndEnumerations)
{
	// A number skips leading whitespace and ends at the first character that does not fit, so "
	// 12abc" is 12. Text without digits gives 0 and no exception, unlike an unknown enumeration
	// name.
	EXPECT_EQ(get_value_from_str<int>(L" 12abc"), 12);
	EXPECT_EQ(get_value_from_str<int>(L"abc"), 0);
	EXPECT_EQ(get_value_from_str<int>(L"-7"), -7);
	// This value is above the largest 32-bit int, 2147483647, so a conversion by way of int would
	// lose it.
	EXPECT_EQ(get_value_from_str<std::uint32_t>(L"4000000000"), 4000000000u);
	EXPECT_EQ(get_value_from_str<std::uint8_t>(L"200"), 200); // a number, not the character '2'
	EXPECT_FLOAT_EQ(get_value_from_str<float>(L"\n2.5\n"), 2.5f);
	// Strings are the exception among these conversions: their outer spaces are kept.
	EXPECT_EQ(get_value_from_str<std::wstring>(L" as is "), L" as is ");
	EXPECT_EQ(get_value_from_str<MaterialQualityType>(L"high"), MaterialQualityType::high);
	// Without a reader there is no position to report, so this message has just the name and the
	// type. read_value gives a different one with line and column.
	const auto e = thrown_by([] { get_value_from_str<MaterialQualityType>(L"ultra"); });
	EXPECT_EQ(e.get_description(), L"Can`t find string ultra in enum MaterialQualityType.");

	// The bytes are the UTF-8 forms of U+00E9 and U+20AC; the reader must return them as single
	// wide characters.
	auto reader = reader_of("<r><name>caf\xc3\xa9 \xe2\x82\xac</name><n>42</n></r>");
	reader.read_element_start(L"r");
	EXPECT_EQ(reader.read_value<std::wstring>(L"name"), L"caf\u00e9 \u20ac");
	EXPECT_EQ(reader.read_value<int>(L"n"), 42);
	reader.read_element_end();
}

namespace
{
	// Pairs a text with the value it must give. The type is named at each call, so that limits and
	// plain literals in the lists convert to it.
	template <typename T>
	struct Number
	{
		const wchar_t *text;
		T value;
	};

	/// What each text reads as, for one type.
	template <typename T>
	void expect_numbers(const char *type, std::initializer_list<Number<T>> cases)
	{
		for (const auto &c : cases)
		{
			EXPECT_EQ(get_value_from_str<T>(c.text), c.value) << type << " from " << c.text;
		}
	}
}

// Beyond its type's range a number reads as the nearest limit, as the stream extraction leaves it.
TEST(XmlReader, NumbersBeyondTheirRangeTakeTheNearestLimit)
{
	using F = std::numeric_limits<float>;
	using D = std::numeric_limits<double>;
	using LD = std::numeric_limits<long double>;
	using I = std::numeric_limits<int>;
	using U = std::numeric_limits<unsigned>;
	using S = std::numeric_limits<short>;
	using US = std::numeric_limits<unsigned short>;
	using LL = std::numeric_limits<long long>;
	using ULL = std::numeric_limits<unsigned long long>;
	// The largest float is about 3.4e38, so 3.5e38 and 1e39 already stop there and do not become
	// infinity. 1e-50 is too small for a float and gives 0. The word "inf" is not read as a
	// number, so it gives 0 as well.
	expect_numbers<float>("float", {{L"1e50", F::max()}, {L"-1e50", -F::max()},
		{L" 1e39x", F::max()}, {L"1e-50", 0.0f}, {L"3.5e38", F::max()}, {L"inf", 0.0f}});
	// The largest double is about 1.8e308: 1e400 is cut to it, while 1e300 fits and must come
	// through unchanged.
	expect_numbers<double>("double",
		{{L"1e400", D::max()}, {L"-1e400", -D::max()}, {L"1e-400", 0.0}, {L"1e300", 1e300}});
	expect_numbers<long double>("long double", {{L"1e5000", LD::max()}, {L"-1e5000", -LD::max()}});
	// 2147483648 is one more than the maximum and is cut to it, whereas -2147483648 is the minimum
	// itself and fits.
	expect_numbers<int>("int", {{L"99999999999", I::max()}, {L"-99999999999", I::min()},
		{L"2147483648", I::max()}, {L"-2147483648", I::min()}, {L"x", 0}});
	// Unsigned types take a negative number modulo their range, like strtoul.
	expect_numbers<unsigned>("unsigned", {{L"99999999999", U::max()}, {L"-99999999999", U::max()},
		{L"4294967295", U::max()}, {L"-1", U::max()}, {L"-4294967295", 1u}});
	expect_numbers<short>("short", {{L"40000", S::max()}, {L"-40000", S::min()}});
	// 70000 is cut to the limit 65535. -1 gives the same number by another way, as -1 modulo
	// 65536.
	expect_numbers<unsigned short>("unsigned short", {{L"70000", US::max()}, {L"-1", US::max()}});
	// The twenty nines are close to 1e20, beyond the signed limit of about 9.2e18 and the unsigned
	// one of about 1.8e19.
	expect_numbers<long long>("long long",
		{{L"99999999999999999999", LL::max()}, {L"-99999999999999999999", LL::min()}});
	expect_numbers<unsigned long long>("unsigned long long",
		{{L"99999999999999999999", ULL::max()}, {L"-1", ULL::max()}});
	// The 8-bit types are character types to a stream, which would take just the '3' of "300".
	// They have to be read as numbers and then cut to their own range, even when the text is too
	// large for an int.
	expect_numbers<std::int8_t>("int8_t", {{L"300", 127}, {L"-300", -128}, {L"99999999999", 127}});
	expect_numbers<std::uint8_t>("uint8_t", {{L"300", 255}, {L"-1", 255}, {L"255", 255}});

	// The same limits must hold when the text comes out of a document.
	auto reader = reader_of("<r><f>1e50</f><i>-99999999999</i></r>");
	reader.read_element_start(L"r");
	EXPECT_EQ(reader.read_value<float>(L"f"), F::max());
	EXPECT_EQ(reader.read_value<int>(L"i"), I::min());
}

TEST(XmlReader, UnknownEnumerationNamesArePlacedInTheDocument)
{
	// More than the parser's chunk follows the value, so its own position is far ahead of it.
	const std::string tail = "\n<pad>" + std::string(2000, 'x') + "</pad>\n</r>";
	struct Case
	{
		const char *name;
		std::string document;
		const wchar_t *message;
	};
	// Columns count from 1 and point at the value. In the first case a tab and the nine characters
	// of the tag come before it, which gives 11; in the second the two tags take 3 + 9 characters,
	// which gives 13. In the third the source spells the name differently from the decoded value,
	// so the position falls back to column 1 of its line.
	const Case cases[] = {
		{"a wrong name", "<r>\n\n\t<quality>ultra</quality>" + tail,
			L"Unknown value 'ultra' for 'quality' in 'test.xml' at line 3 column 11: "
			L"MaterialQualityType accepts low, medium, high."},
		{"a name in another case", "<r><quality>High</quality>" + tail,
			L"Unknown value 'High' for 'quality' in 'test.xml' at line 1 column 13: "
			L"MaterialQualityType accepts low, medium, high."},
		{"a name spelled by references: the line's start", "<r>\n<quality>&#117;ltra</quality>" + tail,
			L"Unknown value 'ultra' for 'quality' in 'test.xml' at line 2 column 1: "
			L"MaterialQualityType accepts low, medium, high."},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		auto reader = reader_of(c.document);
		reader.read_element_start(L"r");
		const auto e = thrown_by([&] { reader.read_value<MaterialQualityType>(L"quality"); });
		EXPECT_EQ(e.get_type_name(), L"io_error");
		EXPECT_EQ(e.get_description(), c.message);
	}
	// The counterpart without an error: a known name is read by the same call.
	auto reader = reader_of("<r><quality>medium</quality></r>");
	reader.read_element_start(L"r");
	EXPECT_EQ(reader.read_value<MaterialQualityType>(L"quality"), MaterialQualityType::medium);
}

TEST(XmlReader, WhitespaceBetweenElementsIsNeverSeen)
{
	auto reader = reader_of("<?xml version=\"1.0\"?>\n<r>\n\t<a>x</a>\n\t\t<b>\n\t\t\t<c>y</c>\n\t\t</b>\n</r>\n");
	std::wstring seen;
	while (reader.read())
	{
		// A node that is neither a start nor an end is written with its name and value, so a
		// whitespace node that slipped through would show up in the result.
		seen += reader.is_element() ? L"<" + reader.get_name() + L">"
			: reader.is_element_end() ? L"</" + reader.get_name() + L">"
									  : L"[" + reader.get_name() + L":" + reader.get_value() + L"]";
	}
	EXPECT_EQ(seen, L"<r><a>[#text:x]</a><b><c>[#text:y]</c></b></r>");
}

TEST(XmlReader, CheckedStepsNameTheNodeFoundOrTheParsersError)
{
	// The common start of messages about a document that the parser can't read. It ends before the
	// column number, which the cases leave open.
	const wchar_t *const broken = L"Can`t read 'test.xml' at line 1 column ";
	// The steps run on a fresh reader, and the last of them is the one that has to throw.
	struct Case
	{
		const char *name;
		const char *document;
		std::function<void(XmlReader &)> steps;
		const wchar_t *message_start;
		const char *function;
	};
	const Case cases[] = {
		{"comment where an element is expected", "<r><!-- note --><a>1</a></r>",
			[](XmlReader &r) {
				r.read_element_start(L"r");
				r.read_element_start(L"a");
			},
			L"Expected element node 'a', but found #comment at line ",
			"loamwick::XmlReader::read_element_start"},
		{"element of another name", "<r><b>1</b></r>",
			[](XmlReader &r) {
				r.read_element_start(L"r");
				r.read_element_start(L"a");
			},
			L"Expected element node 'a', but found node 'b' at line ",
			"loamwick::XmlReader::read_element_start"},
		{"empty element read as a value: the next node is reported", "<r><a/><c>2</c></r>",
			[](XmlReader &r) {
				r.read_element_start(L"r");
				// An empty element has neither text nor an end node, so the step to the text lands
				// on the next element, and that is the one the message names.
				r.read_value<int>(L"a");
			},
			L"Expected a text node, but found node 'c' at line ", "loamwick::XmlReader::read_text"},
		{"immediately closed element", "<r><a></a></r>",
			[](XmlReader &r) {
				r.read_element_start(L"r");
				// Here the element does have an end node. It is the next node and bears the same
				// name, so the message names 'a' itself.
				r.read_value<int>(L"a");
			},
			L"Expected a text node, but found node 'a' at line ", "loamwick::XmlReader::read_text"},
		{"text where any element is expected", "<r>words</r>",
			[](XmlReader &r) {
				r.read_element_start();
				r.read_element_start();
			},
			L"Expected an element node, but found node '#text' at line ",
			"loamwick::XmlReader::read_element_start"},
		{"element where the end is expected", "<r><a>1</a><b>2</b></r>",
			[](XmlReader &r) {
				r.read_element_start(L"r");
				r.read_value<int>(L"a");
				r.read_element_end();
			},
			L"Expected an element end node, but found node 'b' at line ",
			"loamwick::XmlReader::check_element_end"},
		{"check without advancing", "<r/>",
			[](XmlReader &r) {
				r.read_element_start(L"r");
				// check_node_name looks at the current node without moving, so it still finds the
				// root.
				r.check_node_name(L"q");
			},
			L"Expected element node 'q', but found node 'r' at line ",
			"loamwick::XmlReader::check_node_name"},
		{"past the end of the document: no node", "<r/>",
			[](XmlReader &r) {
				r.read_element_start(L"r");
				// The document is complete and correct, so this is no parser error: the reader has
				// run out of nodes, and the empty name leaves two spaces in the message.
				r.read_element_start(L"a");
			},
			L"Expected element node 'a', but found  at line ",
			"loamwick::XmlReader::read_element_start"},
		// libxml2 leaves the last node it gave in place when it stops: no step may take it for
		// the one that it expects.
		{"the same element twice", "<r><a/>",
			[](XmlReader &r) {
				r.read_element_start(L"r");
				r.read_element_start(L"a");
				r.read_element_start(L"a");
			},
			broken, "loamwick::XmlReader::read_element_start"},
		{"any element after the last one", "<r><a/>",
			[](XmlReader &r) {
				r.read_element_start();
				r.read_element_start();
				// This form compares no name, so nothing but the failed read can tell that the
				// element still in place is an old one.
				r.read_element_start();
			},
			broken, "loamwick::XmlReader::read_element_start"},
		{"the same end twice", "<r><a><b>1</b></a><",
			[](XmlReader &r) {
				r.read_element_start(L"r");
				r.read_element_start(L"a");
				EXPECT_EQ(r.read_value<int>(L"b"), 1);
				r.read_element_end();
				// read_value has already passed the end of b, so the first call takes the end of
				// a. This one meets the lone '<' while the last node given is still an element
				// end.
				r.read_element_end();
			},
			broken, "loamwick::XmlReader::read_element_end"},
		{"a check after a failed plain read: no node is left", "<r><a/>",
			[](XmlReader &r) {
				r.read_element_start(L"r");
				r.read_element_start(L"a");
				// read() reports a parser error by returning false. The reader must then act as if
				// it had no node, and the next checked step throws the error.
				EXPECT_FALSE(r.read());
				EXPECT_FALSE(r.is_element());
				EXPECT_FALSE(r.is_empty_element());
				EXPECT_EQ(r.get_name(), L"");
				r.check_node_name(L"a");
			},
			broken, "loamwick::XmlReader::check_node_name"},
		{"not XML at all", "just text", [](XmlReader &r) { r.read_element_start(L"config"); },
			broken, "loamwick::XmlReader::read_element_start"},
		{"empty document", "", [](XmlReader &r) { r.read_element_start(L"config"); }, broken,
			"loamwick::XmlReader::read_element_start"},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		auto reader = reader_of(c.document);
		const auto e = thrown_by([&] { c.steps(reader); });
		EXPECT_EQ(e.get_type_name(), L"io_error");
		EXPECT_TRUE(starts_with(e.get_description(), c.message_start)) << e.get_text();
		// The method named is the one that gave up, which need not be the one called: read_value
		// fails in read_text, and read_element_end can fail in check_element_end.
		EXPECT_EQ(e.get_function(), utf8_to_wstring(c.function));
	}
}

TEST(XmlReader, LineAndColumnArePartOfTheMessage)
{
	auto reader = reader_of("<r>\n\n<b>1</b></r>");
	reader.read_element_start(L"r");
	const auto e = thrown_by([&] { reader.read_element_start(L"a"); });
	const auto &text = e.get_description();
	const auto at = text.find(L" at line ");
	ASSERT_NE(at, std::wstring::npos);
	// A failed check leaves the reader where it is, so the position in the message must equal what
	// the reader reports afterwards.
	EXPECT_EQ(text.substr(at), L" at line " + std::to_wstring(reader.get_line()) + L" colum " +
								   std::to_wstring(reader.get_column()) + L".");
	EXPECT_GE(reader.get_line(), 3);
}

TEST(XmlReader, SkipElementMovesPastItsWholeContent)
{
	// The elements named a inside x are there to be passed over: a skip that stopped at the first
	// end or at the first a would not arrive at e.
	auto reader = reader_of("<r><x><a>1</a><y><a>2</a></y></x><e/><a>3</a></r>");
	reader.read_element_start(L"r");
	reader.read_element_start(L"x");
	ASSERT_TRUE(reader.skip_element());
	EXPECT_EQ(reader.get_name(), L"e");
	// An empty element has no end node to look for, so the skip must move just one element on.
	ASSERT_TRUE(reader.skip_element());
	EXPECT_EQ(reader.get_name(), L"a");
	// The skip has already placed the reader on a, so the text is read without another
	// read_element_start, which would move past it.
	EXPECT_EQ(reader.read_element_text(), L"3");
}

TEST(XmlReader, PredefinedEntitiesAndCharacterReferencesAreReplaced)
{
	// A document type without entity declarations is no reason to refuse a document.
	const char *documents[] = {
		"<r><a>1 &lt; 2 &amp; &#233;&#x20ac;</a></r>",
		"<!DOCTYPE r><r><a>1 &lt; 2 &amp; &#233;&#x20ac;</a></r>",
		"<!DOCTYPE r SYSTEM \"r.dtd\" [<!ELEMENT r ANY><!-- no entity -->]>"
		"<r><a>1 &lt; 2 &amp; &#233;&#x20ac;</a></r>",
	};
	for (const char *document : documents)
	{
		SCOPED_TRACE(document);
		// A refusal would be thrown right here, since document types are judged when the reader is
		// opened. The third document also names an external r.dtd, which must not be needed.
		auto reader = reader_of(document);
		reader.read_element_start(L"r");
		EXPECT_EQ(reader.read_value<std::wstring>(L"a"), L"1 < 2 & \u00e9\u20ac");
		reader.read_element_end();
	}
}

TEST(XmlReader, ExternalEntitiesAndDtdsAreNeverLoaded)
{
	test::ScopedDir dir;
	// The marker must turn up neither in a value, nor in a message, nor in the log.
	const auto secret = dir.write("secret.txt", "TOP-SECRET-CONTENT");
	// A second way to the same file: whoever loads this document type gets an entity that points
	// to the marker.
	const auto dtd = dir.write("evil.dtd", "<!ENTITY leak SYSTEM \"file://" + secret.string() + "\">");
	const std::string secret_url = "file://" + secret.string();
	const std::string documents[] = {
		"<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret_url + "\">]><r><a>&x;</a></r>",
		"<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret.string() + "\">]><r><a>&x;</a></r>",
		"<!DOCTYPE r [<!ENTITY x SYSTEM \"http://127.0.0.1:9/leak\">]><r><a>&x;</a></r>",
		"<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + dtd.string() + "\"> %p;]><r><a>&leak;</a></r>",
		"<!DOCTYPE r SYSTEM \"file://" + dtd.string() + "\"><r><a>&leak;</a></r>",
	};
	for (const auto &document : documents)
	{
		SCOPED_TRACE(document);
		std::wstring text;
		// thrown_by would not do here: whether the document is read or refused, the resulting text
		// has to be searched for the marker. ADD_FAILURE records the failure and lets the search
		// go on.
		try
		{
			auto reader = reader_of(document);
			reader.read_element_start(L"r");
			text = reader.read_value<std::wstring>(L"a");
			ADD_FAILURE() << "read the document";
		}
		catch (const ExtendedException &e)
		{
			EXPECT_EQ(e.get_type_name(), L"io_error") << e.get_text();
			text = e.get_text();
		}
		EXPECT_EQ(text.find(L"TOP-SECRET"), std::wstring::npos);
	}
	EXPECT_EQ(test::read_file("infos.log").find("TOP-SECRET"), std::string::npos);
}

TEST(XmlReader, DocumentsThatDeclareEntitiesAreRefusedAsTheyOpen)
{
	const auto repeat = [](const std::string &text, int times) {
		std::string result;
		for (int i = 0; i < times; ++i)
		{
			result += text;
		}
		return result;
	};
	// Each entity holds ten of the one before.
	std::string exponential = "<!DOCTYPE r [<!ENTITY e0 \"lollollollollollollollollollol\">";
	// Each step multiplies by ten, so e12 stands for 10^12 copies of the text in e0, although the
	// document itself stays short.
	for (int i = 1; i <= 12; ++i)
	{
		exponential += "<!ENTITY e" + std::to_string(i) + " \"" +
			repeat("&e" + std::to_string(i - 1) + ";", 10) + "\">";
	}
	exponential += "]><r><a>&e12;</a></r>";
	// The same with parameter entities, inside the document type: these 400 bytes keep libxml2
	// busy for minutes.
	std::string parameters = "<!DOCTYPE r [<!ENTITY % p0 \"<!-- lol -->\">";
	// &#37; is a percent sign written as a character reference. It puts a reference to the
	// previous entity into the value without the parser following it while it reads the
	// declaration. p4 ends up with 10^4 copies of the comment.
	for (int i = 1; i <= 4; ++i)
	{
		parameters += "<!ENTITY % p" + std::to_string(i) + " \"" +
			repeat("&#37;p" + std::to_string(i - 1) + ";", 10) + "\">";
	}
	parameters += "%p4;]><r><a>x</a></r>";

	// The second member is the entity that the message must name: the first one declared, with a
	// percent sign if it is a parameter entity. The chains are therefore reported by e0 and %p0.
	// The entity big would turn about 100,000 characters into 500 million.
	const std::pair<std::string, const char *> cases[] = {
		{"<!DOCTYPE r [<!ENTITY who \"world\">]><r><a>hello &who;</a></r>", "who"},
		{"<?xml version=\"1.0\"?>\n<!-- note -->\n<!DOCTYPE r [\n<!ELEMENT r ANY>\n"
		 "<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n<r><a>&x;</a></r>",
			"x"},
		{"<!DOCTYPE r [<!ENTITY % p SYSTEM \"http://127.0.0.1:9/p.dtd\"> %p;]><r/>", "%p"},
		{exponential, "e0"},
		{"<!DOCTYPE r [<!ENTITY big \"" + std::string(50000, 'x') + "\">]><r><a>" +
				repeat("&big;", 10000) + "</a></r>",
			"big"},
		{parameters, "%p0"},
		{"<!DOCTYPE r [<!NOTATION gif SYSTEM \"gif\"><!ENTITY img SYSTEM \"x.gif\" NDATA gif>]>"
		 "<r/>",
			"img"},
	};
	for (const auto &[document, entity] : cases)
	{
		SCOPED_TRACE(entity);
		// Nothing is read after the opening, so the exception must come from reader_of itself.
		// This also covers entities that the content never uses, such as img.
		const auto e = thrown_by([&] { reader_of(document); });
		EXPECT_EQ(e.get_type_name(), L"io_error");
		EXPECT_EQ(e.get_description(), L"Can`t read 'test.xml', because it declares the entity '" +
										   utf8_to_wstring(entity) +
										   L"': entity declarations are not allowed.");
	}
}
