#pragma once

#include "loamwick/image/abstract_codec.hpp"

#include <memory>
#include <string>
#include <vector>

namespace loamwick
{
	class FileSystem;

	/// Turns the name of an image file into an image in memory by asking the registered codecs,
	/// in registration order, whether they recognise the file's first 32 bytes.
	class ImageLoader
	{
	public:
		/// The one loader of the process; its creation also builds the DDS mask table.
		static ImageLoader &get();

		/// Appends a codec to the list and logs its use.
		void add_codec(const std::shared_ptr<AbstractCodec> &codec);

		/// The image of the first codec that accepts the file; that codec's failure is final.
		std::shared_ptr<AbstractImage> load(const std::wstring &name, TextureFormatType format,
			const FileSystem &file_system) const;
		/// The image of the first codec that accepts the file, decoded as the request asks; that
		/// codec's failure is final.
		std::shared_ptr<AbstractImage> load(const std::wstring &name, const ImageRequest &request,
			const FileSystem &file_system) const;

		/// The codecs in the order they are asked.
		const std::vector<std::shared_ptr<AbstractCodec>> &get_codecs() const noexcept
		{
			return codecs;
		}

		ImageLoader(const ImageLoader &) = delete;
		ImageLoader &operator=(const ImageLoader &) = delete;

	private:
		ImageLoader();

		std::vector<std::shared_ptr<AbstractCodec>> codecs;
	};

	/// Registers the DDS, JPEG 2000 and SDL codecs, in this order: the SDL codec accepts every
	/// file and must come last. Called once, by the library initialisation.
	void register_image_codecs();
}
