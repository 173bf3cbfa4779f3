/*
 * Sets up SDL video and the OpenGL window, or throws with SDL's message.
 */
#include "bench_window.hpp"

#include <SDL.h>

#include <stdexcept>
#include <string>

namespace loamwick::bench
{
	void open_window(const char *caption)
	{
		if (SDL_Init(SDL_INIT_VIDEO) == -1)
		{
			throw std::runtime_error(std::string("Could not initialize SDL: ") + SDL_GetError());
		}
		const SDL_VideoInfo *info = SDL_GetVideoInfo();
		// The attributes apply when the context is created, so they must precede SDL_SetVideoMode.
		SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
		SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
		SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
		SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
		SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
		SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
		SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
		SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 0);
		// The null test must come first, because the mode call reads info.
		if (info == nullptr ||
			SDL_SetVideoMode(window_width, window_height, info->vfmt->BitsPerPixel, SDL_OPENGL) ==
				nullptr)
		{
			// Copied before SDL_Quit, which may disturb SDL's own message buffer.
			const std::string error = SDL_GetError();
			SDL_Quit();
			throw std::runtime_error("Video mode set failed: " + error);
		}
		SDL_WM_SetCaption(caption, caption);
	}
}
