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
			throw io_error(format_message(L"Directory '%1%' doesn`t exist.", name));
		}
		real_folder = real_path(path);
	}

	DirArchive::Place DirArchive::locate(const std::wstring &file_name,
		std::filesystem::path &real_file) const
	{
		if (!stays_inside(file_name))
		{
			return Place::outside;
		}
		// Step from the real folder one part of the name at a time. Without a link on the way
		// the path stepped is the real path; a link may lead anywhere, and ".." after a linked
		// folder climbs from the link's target, so then only the resolved path tells.
		real_file = real_folder;
		auto type = std::filesystem::file_type::directory;
		for (const auto &part : to_file_path(file_name))
		{
			if (type != std::filesystem::file_type::directory)
			{
				return Place::missing;
			}
			if (part == "..")
			{
				real_file = real_file.parent_path(); // never above the folder: the name stays inside
				continue;
			}
			if (part.empty() || part == ".")
			{
				continue;
			}
			real_file /= part;
			type = link_type(real_file);
			if (type == std::filesystem::file_type::not_found)
			{
				return Place::missing;
			}
			if (type == std::filesystem::file_type::symlink)
			{
				return locate_through_links(file_name, real_file);
			}
		}
		return Place::inside;
	}

	DirArchive::Place DirArchive::locate_through_links(const std::wstring &file_name,
		std::filesystem::path &real_file) const
	{
		const auto file = join_file_path(path, file_name);
		if (!path_exists(file))
		{
			return Place::missing;
		}
		real_file = real_path(file);
		return lies_within(real_file, real_folder) ? Place::inside : Place::outside;
	}

	bool DirArchive::has_file(const std::wstring &file_name) const
	{
		last_located.name = file_name;
		last_located.place = locate(file_name, last_located.real_file);
		return last_located.place == Place::inside;
	}

	std::shared_ptr<DataSource> DirArchive::get_file(const std::wstring &file_name)
	{
		std::filesystem::path real_file;
		Place place;
		if (last_located.place && last_located.name == file_name)
		{
			place = *last_located.place;
			real_file = std::move(last_located.real_file);
		}
		else
		{
			place = locate(file_name, real_file);
		}
		last_located.place.reset();
		switch (place)
		{
		case Place::inside:
			// The checked file, not the name again: a link changed since cannot redirect the read.
			return std::make_shared<MemoryBufferedFileSource>(file_name, name, real_file);
		case Place::missing:
			return std::make_shared<MemoryBufferedFileSource>(file_name, name);
		case Place::outside:
			break;
		}
		throw file_not_found(format_message(L"Can`t find file '%1%' in directory '%2%'.", file_name,
								 name));
	}

	std::shared_ptr<AbstractArchive> DirArchiveFactory::create_archive(const std::wstring &path)
	{
		return std::make_shared<DirArchive>(path);
	}
}
