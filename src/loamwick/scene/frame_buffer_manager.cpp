/*
 * Keeps a context's frame buffers by name, whether read from XML or created in code. Both ways
 * hand the owning context to the FrameBuffer, which needs it to find its textures when it loads.
 */
#include "loamwick/scene/frame_buffer_manager.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/scene/frame_buffer.hpp"

namespace loamwick
{
	FrameBufferManager::FrameBufferManager(ResourceContext &owner) : ResourceManager(owner)
	{
	}

	bool FrameBufferManager::is_resource_element(const std::wstring &name) const
	{
		return name == L"framebuffer";
	}

	ResourceManager::ResourcePtr FrameBufferManager::load_resource(XmlReader &reader)
	{
		const std::wstring name = reader.get_name();
		if (!is_resource_element(name))
		{
			throw internal_error(format_message(L"Unkown resource '%1%'.", name));
		}
		return std::make_shared<FrameBuffer>(reader, &get_owner());
	}

	std::shared_ptr<FrameBuffer> FrameBufferManager::get_frame_buffer(
		const std::wstring &name) const
	{
		// The cast is unchecked: it relies on this manager holding nothing but FrameBuffer
		// objects, which is what load_resource and create_frame_buffer make.
		return std::static_pointer_cast<FrameBuffer>(get_resource(name));
	}

	std::shared_ptr<FrameBuffer> FrameBufferManager::create_frame_buffer(const std::wstring &name)
	{
		auto frame_buffer = std::make_shared<FrameBuffer>(name, &get_owner());
		add_resource(frame_buffer);
		return frame_buffer;
	}
}
