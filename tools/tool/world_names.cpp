/*
 * Derives file paths from import names and keeps those names fit for use in paths. A name given by
 * the user is checked and refused, while one taken from other text is altered until it passes the
 * same rules. The paths of scaled meshes are written and recognised through one shared marker.
 */
#include "world_names.hpp"

#include "command_line.hpp"

#include <cctype>
#include <charconv>
#include <sstream>

namespace loamwick::tool
{
	namespace
	{
		// Takes an unsigned char because isalnum is undefined for negative values, which a plain
		// char can hold.
		bool is_name_character(unsigned char c)
		{
			return std::isalnum(c) != 0 || c == '_' || c == '-';
		}

		const std::string scale_marker = ".scale-";
	}

	void check_import_name(const std::string &name)
	{
		if (name.empty() || name.size() > longest_import_name)
		{
			throw UsageError("--name takes 1 to " + std::to_string(longest_import_name) +
				" characters, not '" + name + "'");
		}
		for (const unsigned char c : name)
		{
			if (!is_name_character(c))
			{
				throw UsageError("--name takes letters, digits, '_' and '-', not '" + name + "'");
			}
		}
	}

	std::string import_name_from(const std::string &text, const std::string &fallback)
	{
		std::string name;
		for (const unsigned char c : text)
		{
			if (name.size() == longest_import_name)
			{
				break;
			}
			name += is_name_character(c) ? static_cast<char>(c) : '_';
		}
		// A text that is empty or leaves nothing but underscores gives the fallback; "a b.c"
		// becomes "a_b_c".
		const bool meaningful = name.find_first_not_of('_') != std::string::npos;
		return meaningful ? name : fallback;
	}

	std::string mesh_folder(const std::string &name)
	{
		return "3dobjects/" + name;
	}

	std::string mesh_file(const std::string &name)
	{
		return mesh_folder(name) + "/" + name + ".q3d";
	}

	std::string mesh_texture_folder(const std::string &name)
	{
		return "textures/" + name;
	}

	std::string texture_file(const std::string &name)
	{
		return "textures/" + name + ".dds";
	}

	std::string folder_of(const std::string &name)
	{
		const auto slash = name.rfind('/');
		return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
	}

	std::string scaled_mesh_file(const std::string &mesh, float scale)
	{
		std::ostringstream factor;
		factor << scale;
		// "crate.q3d" at 0.5 becomes "crate.scale-0.5.q3d".
		const std::string stem = mesh.ends_with(".q3d") ? mesh.substr(0, mesh.size() - 4) : mesh;
		return stem + scale_marker + factor.str() + ".q3d";
	}

	bool is_scaled_mesh_file(const std::string &name, std::string &original, float &scale)
	{
		const auto marker = name.rfind(scale_marker);
		// A slash behind the marker means it belongs to a folder name.
		if (marker == std::string::npos || !name.ends_with(".q3d") || name.find('/', marker) != std::string::npos)
		{
			return false;
		}
		const char *first = name.data() + marker + scale_marker.size();
		const char *last = name.data() + name.size() - 4;
		const auto [end, error] = std::from_chars(first, last, scale);
		// The number must reach right up to the extension, so "0.5x" is refused; the negated
		// comparison also refuses NaN.
		if (error != std::errc() || end != last || !(scale > 0.0f))
		{
			return false;
		}
		original = name.substr(0, marker) + ".q3d";
		return true;
	}

	std::string comment_text(std::string text)
	{
		// XML forbids "--" inside a comment and "-" at its end. The search restarts at the front
		// because a new dash can pair with the next: "a---b" becomes "a--b", then "a-b".
		for (auto at = text.find("--"); at != std::string::npos; at = text.find("--"))
		{
			text.replace(at, 2, "-");
		}
		if (text.ends_with("-"))
		{
			text += ' ';
		}
		return text;
	}
}
