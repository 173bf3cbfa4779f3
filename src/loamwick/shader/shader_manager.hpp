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
		explicit ShaderManager(ResourceContext &owner) : ResourceManager(owner) {}

		std::wstring get_list_name() const override { return L"shaders"; }
		ResourcePtr load_resource(XmlReader &reader) override;
		bool is_resource_element(const std::wstring &name) const override
		{
			return name == L"shader";
		}

		std::shared_ptr<Shader> get_shader(const std::wstring &name) const;
		std::shared_ptr<Shader> create_shader(const std::wstring &name);
	};
}
