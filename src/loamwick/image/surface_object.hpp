#pragma once

#include <memory>

struct SDL_Surface;

namespace loamwick
{
	class DataSource;

	/// One SDL surface decoded by SDL_image; destroying the object unlocks and frees it.
	class SurfaceObject
	{
	public:
		SurfaceObject() = default;
		~SurfaceObject();
		SurfaceObject(const SurfaceObject &) = delete;
		SurfaceObject &operator=(const SurfaceObject &) = delete;

		/// Decodes the whole content of the source, read in the pieces the decoder asks for rather
		/// than copied first. A name ending in ".tga" is also tried as TGA, which SDL_image cannot
		/// recognise by content.
		void load(const std::shared_ptr<DataSource> &source);

		/// Locks the surface for reading its pixels.
		void lock();
		/// Unlocks a locked surface.
		void unlock();
		/// The decoded surface; null before `load`.
		SDL_Surface *get() const { return surface; }

	private:
		void release();

		SDL_Surface *surface = nullptr;
		bool locked = false;
	};
}
