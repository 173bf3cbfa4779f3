/*
 * Gathers the names that the archives of a world serve, reads each through the engine's own file
 * system and deflates them into one zip. The names come from the single archives, but the bytes
 * come from the file system that holds all of them, so overridden files resolve as they do in the
 * viewer. The zip and a rewritten config.xml per configuration go into one ChangeSet, which is
 * committed only after all of them have been prepared.
 */
#include "import_commands.hpp"

#include "log_directory.hpp"
#include "world.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/dir_archive.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/fs/zip_archive.hpp"
#include "loamwick/scene/library.hpp"

#include "formats/zip_writer.hpp"

#include <libxml/tree.h>

#include <set>
#include <stdexcept>

namespace loamwick::tool
{
	namespace
	{
		/// The zip reader takes files below 4 GiB and entries of up to 256 MiB.
		constexpr std::uint64_t largest_zip = 0xFFFFFFFFull;
		// This limit is inclusive, so an entry of exactly 268435456 bytes passes, whereas a zip of
		// exactly largest_zip bytes is refused.
		constexpr std::uint64_t largest_entry = 256ull * 1024 * 1024;

		/// The names a directory archive serves: its files, those behind links included as long as
		/// they stay in its folder, as the archive itself decides.
		void add_directory_names(const std::filesystem::path &folder, const DirArchive &archive,
			std::set<std::wstring> &names)
		{
			std::error_code error;
			for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
				 it != std::filesystem::recursive_directory_iterator(); it.increment(error))
			{
				if (error)
				{
					throw std::runtime_error("cannot walk the folder '" + folder.string() + "': " + error.message());
				}
				// The name as the archive knows it: relative to its folder, with forward slashes,
				// such as "textures/ground.dds".
				const auto name = it->path().lexically_relative(folder).generic_string();
				if (name.starts_with(".loamwick-"))
				{
					// The prefix is tested on the relative name, so it matches only at the top of
					// the folder. A folder found this way is not entered.
					it.disable_recursion_pending();
					continue;
				}
				const std::wstring wide_name = utf8_to_wstring(name);
				if (it->is_regular_file(error) && archive.has_file(wide_name))
				{
					names.insert(wide_name);
				}
			}
		}

		// Returns the whole source as one string; an empty source gives an empty string without a
		// read.
		std::string read_source(DataSource &source)
		{
			std::string bytes(source.get_size(), '\0');
			if (!bytes.empty())
			{
				source.read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
			}
			return bytes;
		}

		/// config.xml with one archive, the zip; everything else as it was.
		std::string packed_config(const std::filesystem::path &config, const std::string &zip)
		{
			XmlDocument document(read_whole_file(config), config.string());
			const auto archives = XmlDocument::first_child(document.root(), "archives");
			if (archives == nullptr)
			{
				throw std::runtime_error("'" + config.string() + "' has no archives");
			}
			// The old entries have to go, or the packed configuration would still list the
			// archives it replaces.
			for (const auto archive : XmlDocument::children(archives))
			{
				XmlDocument::unlink(archive);
			}
			// Unlike xmlNewChild, this call escapes the text, so a zip name with an ampersand
			// stays valid XML.
			xmlNewTextChild(archives, nullptr, reinterpret_cast<const xmlChar *>("zip"),
				reinterpret_cast<const xmlChar *>(zip.c_str()));
			return document.text();
		}

		int run_pack(const std::vector<std::string> &arguments, const Output &output)
		{
			const ParsedArguments parsed = parse_arguments(arguments, {});
			expect_names(parsed, 2, 2);
			// Both paths are made absolute and normal because the steps below compare them and
			// derive relative paths purely from their text.
			const auto world = std::filesystem::absolute(parsed.names[0]).lexically_normal();
			const auto zip = std::filesystem::absolute(parsed.names[1]).lexically_normal();
			// A path that ends in a slash has no file name, even after normalising.
			if (!zip.has_filename())
			{
				throw UsageError("OUT.zip names a folder: '" + parsed.names[1] + "'");
			}
			const auto configs = find_configs(world);
			// Only the archives of the first configuration are read below, so the others must list
			// the same ones.
			for (const auto &config : configs)
			{
				if (config.archives != configs[0].archives)
				{
					throw std::runtime_error("the configurations of '" + world.string() +
						"' list different archives: one zip cannot serve them all");
				}
			}

			const LogDirectory logs;
			initialize_library();
			// The engine's file system serves each name from the archive searched first.
			FileSystem file_system;
			// A set holds a name once even when several archives serve it, and its sorted order
			// fixes the order of the zip's entries.
			std::set<std::wstring> names;
			// The archives are added in the order of the configuration, as the file system's
			// search depends on it.
			for (const auto &[type, path] : configs[0].archives)
			{
				if (type == "dir")
				{
					auto archive = std::make_shared<DirArchive>(utf8_to_wstring(path.string()));
					add_directory_names(path, *archive, names);
					file_system.add_archive(archive);
				}
				else if (type == "zip")
				{
					auto archive = ZipArchiveFactory().create_archive(utf8_to_wstring(path.string()));
					// The zip factory made this archive, so the cast to ZipArchive holds; it is
					// needed to list the entries.
					for (const auto &[name, entry] : std::static_pointer_cast<ZipArchive>(archive)->get_entries())
					{
						names.insert(name);
					}
					file_system.add_archive(archive);
				}
				else
				{
					throw std::runtime_error("the archive type '" + type + "' is unknown");
				}
			}

			formats::ZipWriter writer;
			std::uint64_t total = 0;
			for (const auto &name : names)
			{
				// Asks the file system and not the archive the name came from, so a name held by
				// two archives gets the contents the engine would load.
				const auto source = file_system.get_data_source(name);
				// The zip itself, packed before into a folder of the world, is not part of the world.
				if (source->get_name() == utf8_to_wstring(zip.string()))
				{
					continue;
				}
				std::string bytes = read_source(*source);
				if (bytes.size() > largest_entry)
				{
					throw std::runtime_error("'" + wstring_to_utf8(name) + "' is larger than the 256 MiB a zip entry may hold");
				}
				// Counted before the move below, after which the string's size can no longer be
				// relied on.
				total += bytes.size();
				writer.add_deflated(wstring_to_utf8(name), std::move(bytes));
			}
			std::string packed = writer.bytes();
			if (packed.size() >= largest_zip)
			{
				throw std::runtime_error("the packed world would take 4 GiB or more, which the engine does not read");
			}

			// The zip and a config.xml for each configuration, beside it in folders of the same
			// names, written together.
			const std::size_t size = packed.size();
			// A configuration without archives makes packed_config throw before the commit.
			ChangeSet files(zip.parent_path());
			files.write(zip.filename().string(), std::move(packed));
			for (const auto &config : configs)
			{
				// For the world /w, its configuration in /w/low and the zip /out/world.zip,
				// relative is "low", the target is /out/low/config.xml and zip_name becomes
				// "../world.zip".
				const auto relative = config.folder.lexically_relative(world);
				const auto target = zip.parent_path() / relative / "config.xml";
				const auto zip_name = zip.lexically_relative(target.parent_path()).generic_string();
				// A configuration in the world's own folder has the relative path "."; normalising
				// turns "./config.xml" into "config.xml".
				files.write((relative / "config.xml").lexically_normal().generic_string(),
					packed_config(config.folder / "config.xml", zip_name));
			}
			files.commit();
			output.out << "Packed " << names.size() << " files (" << total / 1024 << " KiB, " << size / 1024
					   << " KiB packed) into " << parsed.names[1] << "; the configurations beside it read it:";
			for (const auto &config : configs)
			{
				output.out << " " << (zip.parent_path().filename() / config.folder.lexically_relative(world)).generic_string()
						   << "/config.xml";
			}
			output.out << ".\n";
			return 0;
		}
	}

	Command pack_command()
	{
		return {"pack", "DIR OUT.zip", "packs the data of the world DIR into one zip archive",
			"Writes every file the archives of the world DIR serve (from the archive the engine\n"
			"searches first, when several hold a name) into the zip archive OUT.zip, and a\n"
			"config.xml for each configuration of the world beside it, in a folder of the same\n"
			"name (low/, medium/, high/), that lists the zip as its only archive. Start the viewer\n"
			"there: it shows what the unpacked world shows. With OUT.zip inside DIR, DIR's own\n"
			"configurations are rewritten to read the zip.\n",
			run_pack};
	}
}
