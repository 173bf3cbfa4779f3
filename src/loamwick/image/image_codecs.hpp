#pragma once

#include "loamwick/image/abstract_codec.hpp"

namespace loamwick
{
	/// Files that start with "DDS ", read by the engine itself.
	class DdsCodec : public AbstractCodec
	{
	public:
		bool check(const ImageHeader &header) const override;
		std::shared_ptr<AbstractImage> load(const std::shared_ptr<DataSource> &source,
			const ImageRequest &request) const override;
		std::wstring get_name() const override { return L"DDS Codec"; }
	};

	/// JPEG 2000 files with the signature and file type boxes of the JP2 file format.
	class J2kCodec : public AbstractCodec
	{
	public:
		bool check(const ImageHeader &header) const override;
		std::shared_ptr<AbstractImage> load(const std::shared_ptr<DataSource> &source,
			const ImageRequest &request) const override;
		std::wstring get_name() const override { return L"J2k Codec"; }
	};

	/// Everything else, through SDL_image; it accepts every file, so it is asked last.
	class SdlCodec : public AbstractCodec
	{
	public:
		bool check(const ImageHeader &header) const override;
		std::shared_ptr<AbstractImage> load(const std::shared_ptr<DataSource> &source,
			const ImageRequest &request) const override;
		std::wstring get_name() const override { return L"SDL Codec"; }
	};
}
