#include "viewer.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/logger.hpp"

#include <SDL.h>

#include <exception>
#include <iostream>

namespace
{
	constexpr int window_width = 1024;
	constexpr int window_height = 768;

	// Start-up failures happen before there is a window, so they go to the standard error stream.
	// SDL is shut down still, so that what it did start (a text-mode video driver that took over
	// the terminal, say) is given back.
	void report_start_failure(const char *what)
	{
		std::cerr << what << SDL_GetError() << "." << std::endl;
		SDL_Quit();
	}

	bool open_window()
	{
		const SDL_VideoInfo *info = SDL_GetVideoInfo();
		if (info == nullptr)
		{
			report_start_failure("Video query failed: ");
			return false;
		}
		SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
		SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
		SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
		SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
		SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
		SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
		SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
		if (SDL_SetVideoMode(window_width, window_height, info->vfmt->BitsPerPixel, SDL_OPENGL) ==
			nullptr)
		{
			report_start_failure("Video mode set failed: ");
			return false;
		}
		return true;
	}

	void run_viewer()
	{
		try
		{
			loamwick::Viewer viewer;
			viewer.init(window_width, window_height);
			viewer.run();
		}
		catch (const loamwick::ExtendedException &e)
		{
			loamwick::log_error(e.get_text());
		}
		catch (const std::exception &e)
		{
			loamwick::log_error(loamwick::local_to_wstring(e.what()));
		}
	}
}

int main()
{
	if (SDL_Init(0xFFFF) == -1)
	{
		report_start_failure("Could not initialize SDL: ");
		return 0;
	}
	if (!open_window())
	{
		return 0;
	}
	SDL_WM_SetCaption("No map", "test");
	run_viewer();
	SDL_Quit();
	return 0;
}
