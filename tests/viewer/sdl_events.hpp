/*
 * Builds zero-initialised mouse events, so that tests can call the viewer's mouse handlers
 * directly, without a window or event queue; a motion's relative movement stays 0.
 */
#pragma once

#include <SDL.h>

namespace loamwick::test
{
	inline SDL_MouseButtonEvent button_down(Uint8 number, Uint16 x = 0, Uint16 y = 0)
	{
		SDL_MouseButtonEvent event{};
		event.type = SDL_MOUSEBUTTONDOWN;
		event.button = number;
		event.state = SDL_PRESSED;
		event.x = x;
		event.y = y;
		return event;
	}

	/// state: the held buttons, SDL_BUTTON(n) bits.
	inline SDL_MouseMotionEvent motion(Uint8 state, Uint16 x, Uint16 y)
	{
		SDL_MouseMotionEvent event{};
		event.type = SDL_MOUSEMOTION;
		event.state = state;
		event.x = x;
		event.y = y;
		return event;
	}
}
