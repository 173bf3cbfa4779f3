/*
 * Builds shaders from XML elements or from a bare name, and hands stored ones out under their
 * concrete type.
 */
#include "loamwick/shader/shader_manager.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/shader/shader.hpp"

namespace loamwick
{
	ResourceManager::ResourcePtr ShaderManager::load_resource(XmlReader &reader)
	{
		const auto name = reader.get_name();
		if (!is_resource_element(name))
		{
			throw internal_error(format_message(L"Unkown resource '%1%'.", name));
		}
		return std::make_shared<Shader>(reader, &get_owner());
	}

	std::shared_ptr<Shader> ShaderManager::get_shader(const std::wstring &name) const
	{
		// The cast is unchecked, so it relies on the store holding Shader objects, the type that
		// load_resource and create_shader both make.
		return std::static_pointer_cast<Shader>(get_resource(name));
	}

	std::shared_ptr<Shader> ShaderManager::create_shader(const std::wstring &name)
	{
		auto shader = std::make_shared<Shader>(name, &get_owner());
		add_resource(shader);
		return shader;
	}
}
