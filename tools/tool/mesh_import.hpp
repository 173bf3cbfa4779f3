#pragma once

#include "command_line.hpp"
#include "texture_encoding.hpp"

#include "formats/demo_resources.hpp"
#include "formats/q3d_writer.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace loamwick::tool
{
	struct MeshImportOptions
	{
		/// The import name NAME (see world_names.hpp).
		std::string name;
		float scale = 1.0f;
		/// The model's up axis is z, the world's; otherwise y, turned up to z.
		bool z_up = false;
	};

	/// A model converted to what a world holds, before anything is written.
	struct ImportedMesh
	{
		formats::Q3dFile mesh;
		/// Full resource names; each file's name is its resource's name.
		std::vector<formats::demo::MaterialEntry> materials;
		std::vector<std::pair<formats::demo::TextureEntry, EncodedTexture>> textures;
		/// One line per material for the summary.
		std::vector<std::string> material_notes;
	};

	/// Reads any model Assimp reads and turns it into a mesh of the world's name conventions:
	/// one sub-mesh per material, one material per sub-mesh, each texture as a DDS file.
	ImportedMesh import_model(const std::filesystem::path &file, const MeshImportOptions &options);

	/// import-mesh FILE DIR [--name NAME] [--scale S] [--up y|z]
	Command import_mesh_command();
}
