#pragma once

#include "loamwick/core/source_location.hpp"

#include <algorithm>
#include <ostream>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace loamwick
{
	// The failures of every table, out of line so that the header stays light: it is included
	// almost everywhere.
	[[noreturn]] void throw_enum_name_missing(const std::wstring &name, const wchar_t *enum_name,
		SourceLocation where);
	[[noreturn]] void throw_enum_value_missing(long long number, const wchar_t *enum_name,
		SourceLocation where);

	/// The plain row of a name table: a value and its name. Richer rows add fields of their own
	/// but keep `value` and `name`.
	template <typename Enum>
	struct EnumElement
	{
		/// The enumeration value of the row.
		Enum value;
		/// Its name, as files and messages spell it.
		std::wstring name;
	};

	/// What a table's `insert_rows` fills: rows whose value or name is already present are ignored.
	template <typename Enum, typename Entry = EnumElement<Enum>>
	class EnumRows
	{
	public:
		/// Adds the row, unless its value or its name is already in the table.
		void add(Entry entry)
		{
			const auto number = static_cast<long long>(entry.value);
			if (by_value.count(number) != 0 || by_name.count(entry.name) != 0)
			{
				return;
			}
			by_value.emplace(number, 0);
			by_name.emplace(entry.name, 0);
			sorted.push_back(std::move(entry));
		}

	private:
		template <typename, typename, typename>
		friend class EnumUtil;

		void index()
		{
			std::stable_sort(sorted.begin(), sorted.end(), [](const Entry &a, const Entry &b) {
				return static_cast<long long>(a.value) < static_cast<long long>(b.value);
			});
			for (std::size_t i = 0; i < sorted.size(); ++i)
			{
				by_value[static_cast<long long>(sorted[i].value)] = i;
				by_name[sorted[i].name] = i;
			}
		}

		std::vector<Entry> sorted;
		std::unordered_map<long long, std::size_t> by_value;
		std::unordered_map<std::wstring, std::size_t> by_name;
	};

	/// Name table of an enumeration. `EnumName` supplies `name` (the enumeration's name for
	/// messages) and `insert_rows(EnumRows<Enum, Entry> &)`; the table is built on first use.
	template <typename Enum, typename EnumName, typename Entry = EnumElement<Enum>>
	class EnumUtil
	{
	public:
		/// The name of the value; a value without a row fails with internal_error.
		static const std::wstring &get_str(Enum value) { return get_data(value).name; }

		/// The value of the name; an unknown name fails with internal_error.
		static Enum get_from_str(const std::wstring &name,
			SourceLocation where = SourceLocation::current())
		{
			const auto &table = get_table();
			const auto found = table.by_name.find(name);
			if (found == table.by_name.end())
			{
				throw_enum_name_missing(name, EnumName::name, where);
			}
			return table.sorted[found->second].value;
		}

		/// The whole row of the value; a value without a row fails with internal_error.
		static const Entry &get_data(Enum value)
		{
			const auto &table = get_table();
			const auto number = static_cast<long long>(value);
			const auto found = table.by_value.find(number);
			if (found == table.by_value.end())
			{
				throw_missing_value(number);
			}
			return table.sorted[found->second];
		}

		/// The number as the enumeration; a number without a row fails with internal_error.
		static Enum convert(long long number)
		{
			if (!has_value(number))
			{
				throw_missing_value(number);
			}
			return static_cast<Enum>(number);
		}

		/// Whether some row has this number as its value.
		static bool has_value(long long number)
		{
			return get_table().by_value.count(number) != 0;
		}

		/// Whether some row has this name.
		static bool has_name(const std::wstring &name)
		{
			return get_table().by_name.count(name) != 0;
		}

		/// Every row, in ascending order of value.
		static const std::vector<Entry> &rows() { return get_table().sorted; }

	private:
		[[noreturn]] static void throw_missing_value(long long number,
			SourceLocation where = SourceLocation::current())
		{
			throw_enum_value_missing(number, EnumName::name, where);
		}

		static const EnumRows<Enum, Entry> &get_table()
		{
			static const EnumRows<Enum, Entry> table = [] {
				EnumRows<Enum, Entry> rows;
				EnumName::insert_rows(rows);
				rows.index();
				return rows;
			}();
			return table;
		}
	};

	/// Ties an enumeration to its table so that writing a value to a wide stream writes its name.
	template <typename Enum>
	struct EnumTraits;

#define LOAMWICK_ENUM_TRAITS(Enum, EnumName, Entry)                                           \
	template <>                                                                                \
	struct EnumTraits<Enum>                                                                    \
	{                                                                                          \
		using name_type = EnumName;                                                            \
		using entry_type = Entry;                                                              \
		using util = EnumUtil<Enum, EnumName, Entry>;                                          \
	};

	template <typename Enum>
		requires std::is_enum_v<Enum> && requires { typename EnumTraits<Enum>::util; }
	std::wostream &operator<<(std::wostream &stream, Enum value)
	{
		return stream << EnumTraits<Enum>::util::get_str(value);
	}
}
