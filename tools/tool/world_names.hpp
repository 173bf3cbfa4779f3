#pragma once

#include <string>

namespace loamwick::tool
{
	// Where the importers put what they write, inside the world's data directory. Every file
	// is named after its resource, so that names in lists and on disk stay alike:
	//   3dobjects/NAME/NAME.q3d     the mesh imported as NAME, with its materials 3dobjects/NAME/*
	//   textures/NAME/*.dds         the textures of that mesh
	//   textures/NAME.dds           a texture imported as NAME
	//   tiles/tileN.bmp             the tile materials (the engine's names), textures/tiles/*.dds
	//   3dobjects/tiles/*           tiles placed as objects (raised, or beyond the map's values)

	/// The longest name the importers take: a mesh name has to fit a map's 80-byte object name.
	constexpr std::size_t longest_import_name = 24;

	/// NAME for a mesh or texture: letters, digits, "_" and "-", not longer than
	/// `longest_import_name`; a usage error otherwise.
	void check_import_name(const std::string &name);
	/// A file name or a material name of a model turned into such a name: other characters become
	/// "_", and it is cut to the longest name; `fallback` when nothing is left.
	std::string import_name_from(const std::string &text, const std::string &fallback);

	std::string mesh_folder(const std::string &name);
	std::string mesh_file(const std::string &name);
	std::string mesh_texture_folder(const std::string &name);
	std::string texture_file(const std::string &name);

	/// A copy of a mesh file scaled by a factor: "3dobjects/box/box.q3d" scaled by 2 is
	/// "3dobjects/box/box.scale-2.q3d", beside the original so that it has the same materials.
	std::string scaled_mesh_file(const std::string &mesh, float scale);
	/// Whether the name is such a copy; `original` and `scale` get its parts.
	bool is_scaled_mesh_file(const std::string &name, std::string &original, float &scale);

	/// The part of a name up to its last "/", with the "/".
	std::string folder_of(const std::string &name);

	/// Text for an XML comment: "--" cannot stand in one.
	std::string comment_text(std::string text);
}
