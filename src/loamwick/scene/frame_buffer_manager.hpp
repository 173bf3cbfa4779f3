#pragma once

#include "loamwick/resource/resource_manager.hpp"

#include <memory>
#include <string>

namespace loamwick
{
	class FrameBuffer;

	/// The frame buffers of the resource list "frame-buffers".
	class FrameBufferManager : public ResourceManager
	{
	public:
		/// A manager without frame buffers for the context.
		explicit FrameBufferManager(ResourceContext &owner);

		std::wstring get_list_name() const override { return L"frame-buffers"; }
		/// A "framebuffer" element; any other fails with internal_error.
		ResourcePtr load_resource(XmlReader &reader) override;
		bool is_resource_element(const std::wstring &name) const override;

		/// The frame buffer of the name; an unknown name fails with item_not_found.
		std::shared_ptr<FrameBuffer> get_frame_buffer(const std::wstring &name) const;
		/// A new empty frame buffer of that name, registered under the next id.
		std::shared_ptr<FrameBuffer> create_frame_buffer(const std::wstring &name);
	};
}
