#include "loamwick/image/surface_object.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/fs/data_source.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cwctype>
#include <vector>

namespace loamwick
{
	namespace
	{
		bool has_tga_suffix(const std::wstring &name)
		{
			static const std::wstring suffix = L".tga";
			if (name.size() < suffix.size())
			{
				return false;
			}
			return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
				[](wchar_t a, wchar_t b) { return static_cast<wint_t>(a) == std::towlower(b); });
		}

		SDL_Surface *decode(std::vector<std::uint8_t> &bytes, const char *type)
		{
			SDL_RWops *stream = SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size()));
			if (stream == nullptr)
			{
				return nullptr;
			}
			// SDL_image frees the stream (the last argument).
			if (type == nullptr)
			{
				return IMG_Load_RW(stream, 1);
			}
			return IMG_LoadTyped_RW(stream, 1, const_cast<char *>(type));
		}
	}

	SurfaceObject::~SurfaceObject()
	{
		release();
	}

	void SurfaceObject::load(const std::shared_ptr<DataSource> &source)
	{
		release();
		std::vector<std::uint8_t> bytes(source->get_size());
		source->read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
		surface = decode(bytes, nullptr);
		if (surface == nullptr && has_tga_suffix(source->get_name()))
		{
			surface = decode(bytes, "TGA");
		}
		if (surface == nullptr)
		{
			throw io_error(format_message(L"Can`t load file '%1%' with SDL image.", source->get_name()),
				__FILE__, "loamwick::SurfaceObject::load", __LINE__);
		}
		log_info(LogCategoryType::sdl_image, format_message(L"Loading image '%1%'.", source->get_name()));
	}

	void SurfaceObject::lock()
	{
		if (surface != nullptr && !locked)
		{
			SDL_LockSurface(surface);
			locked = true;
		}
	}

	void SurfaceObject::unlock()
	{
		if (surface != nullptr && locked)
		{
			SDL_UnlockSurface(surface);
			locked = false;
		}
	}

	void SurfaceObject::release()
	{
		unlock();
		if (surface != nullptr)
		{
			SDL_FreeSurface(surface);
			surface = nullptr;
		}
	}
}
