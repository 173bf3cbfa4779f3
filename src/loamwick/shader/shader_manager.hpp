#pragma once

#include "loamwick/resource/resource_manager.hpp"

#include <memory>
#include <string>

namespace loamwick
{
	class Shader;

	/// The shaders of the "shaders" resource list, one "shader" element each.
	class ShaderManager : public ResourceManager
	{
	public:
		/// A manager without shaders for the context.
		explicit ShaderManager(ResourceContext &owner) : ResourceManager(owner) {}

		std::wstring get_list_name() const override { return L"shaders"; }
		ResourcePtr load_resource(XmlReader &reader) override;
		bool is_resource_element(const std::wstring &name) const override
		{
			return name == L"shader";
		}

		/// The shader of the name; an unknown name fails with item_not_found.
		std::shared_ptr<Shader> get_shader(const std::wstring &name) const;
		/// A new shader, stored unless the name is taken (see `add_resource`).
		std::shared_ptr<Shader> create_shader(const std::wstring &name);
	};
}
