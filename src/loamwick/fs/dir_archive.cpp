#include "loamwick/fs/dir_archive.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/path_util.hpp"

namespace loamwick
{
	namespace
	{
		/// Whether the name, read as a relative path, names something inside the directory. A NUL
		/// would cut the name short on its way to the system, so such a name is refused as well.
		bool stays_inside(const std::wstring &name)
		{
			if (name.find(L'\0') != std::wstring::npos)
			{
				return false;
			}
			if (!name.empty() && (name.front() == L'/' || name.front() == L'\\'))
			{
				return false;
			}
			long depth = 0;
			std::size_t start = 0;
			while (start <= name.size())
			{
				auto end = name.find_first_of(L"/\\", start);
				if (end == std::wstring::npos)
				{
					end = name.size();
				}
				const std::wstring_view part(name.data() + start, end - start);
				if (part == L"..")
				{
					if (--depth < 0)
					{
						return false;
					}
				}
				else if (!part.empty() && part != L".")
				{
					++depth;
				}
				start = end + 1;
			}
			return true;
		}
	}

	DirArchive::DirArchive(const std::wstring &path_text)
		: path(to_file_path(path_text)), name(to_wide_text(path))
	{
		if (!path_exists(path))
		{
			throw io_error(format_message(L"Directory '%1%' doesn`t exist.", name), __FILE__,
				"loamwick::DirArchive::DirArchive", __LINE__);
		}
	}

	bool DirArchive::has_file(const std::wstring &file_name) const
	{
		return stays_inside(file_name) && path_exists(join_file_path(path, file_name));
	}

	std::shared_ptr<DataSource> DirArchive::get_file(const std::wstring &file_name)
	{
		if (!stays_inside(file_name))
		{
			throw file_not_found(format_message(L"Can`t find file '%1%' in directory '%2%'.",
									 file_name, name),
				__FILE__, "loamwick::DirArchive::get_file", __LINE__);
		}
		return std::make_shared<MemoryBufferedFileSource>(file_name, name);
	}

	std::shared_ptr<AbstractArchive> DirArchiveFactory::create_archive(const std::wstring &path)
	{
		return std::make_shared<DirArchive>(path);
	}
}
