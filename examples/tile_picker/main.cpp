// tile_picker: a small game on the loamwick engine, built only from its installed package.
//
// Run it in a directory that holds a config.xml, such as the demo world's low/, medium/ or high/.
// Point at an object to highlight it; click to select it, and the caption names it and its tile;
// a right click lets go. The arrow keys move the lamp, n brings the night (the lamp lights up),
// d the day; the mouse wheel zooms; Escape or q quits.

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/mesh/mesh.hpp"
#include "loamwick/scene/light.hpp"
#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/simple_material.hpp"
#include "loamwick/world/world_scene.hpp"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
	using loamwick::ObjectSharedPtr;
	using loamwick::Vec3;

	constexpr int width = 1024;
	constexpr int height = 768;
	// The edge of a map tile in world units, as the map loader lays them out.
	constexpr float tile_size = 3.0f;
	constexpr float lamp_height = 3.2f;

	class TilePicker
	{
	public:
		TilePicker()
		{
			// 1. Start the engine: the OpenGL entry points, then config.xml with its archives,
			// quality settings and resource lists.
			loamwick::init_opengl_extensions(SDL_GL_GetProcAddress);
			scene.load_configuration(L"config.xml");
			glEnable(GL_DEPTH_TEST);
			glEnable(GL_CULL_FACE);
			glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
			glEnable(GL_COLOR_MATERIAL);
			glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
			scene.set_projection(60.0f, width, height, 1.0f, 2500.0f);

			// 2. Load a map: its tiles, objects and lights replace whatever the scene held.
			scene.load_map(L"maps/startmap.gvx", false);
			const auto box = scene.get_bounding_box();
			centre = (box.min + box.max) / 2.0f;
			distance = std::max(box.max.x - box.min.x, box.max.y - box.min.y) * 0.9f;

			// 3. Add to the world: a lamp of our own (a post and a light) and the material that
			// marks the object under the mouse.
			lamp_post = scene.add_object(L"3dobjects/structures/lamppost.q3d");
			lamp_post->set_visible(true);
			lamp = scene.add_light();
			lamp->set_diffuse({1.6f, 1.3f, 0.7f, 0.0f});
			lamp->set_ambient({0.0f, 0.0f, 0.0f, 0.0f});
			lamp->set_specular({0.0f, 0.0f, 0.0f, 0.0f});
			lamp->set_attenuation({0.3f, 0.1f, 0.03f, 0.0f});
			lamp_tile_x = static_cast<int>(centre.x / tile_size);
			lamp_tile_y = static_cast<int>(centre.y / tile_size);
			place_lamp();
			make_highlight();
			set_day(true);
		}

		// 4. The loop: react to input, then draw a frame; the scene redoes visibility only
		// when told that the camera moved.
		void run()
		{
			update_caption();
			while (running)
			{
				for (SDL_Event event; SDL_PollEvent(&event);)
				{
					if (event.type == SDL_QUIT)
					{
						running = false;
					}
					else if (event.type == SDL_MOUSEMOTION)
					{
						hover(scene.pick(event.motion.x, event.motion.y));
					}
					else if (event.type == SDL_MOUSEBUTTONDOWN)
					{
						click(event.button);
					}
					else if (event.type == SDL_KEYDOWN)
					{
						press(event.key.keysym.sym);
					}
				}
				draw();
			}
		}

	private:
		void click(const SDL_MouseButtonEvent &button)
		{
			if (button.button == SDL_BUTTON_LEFT)
			{
				const auto hit = scene.pick(button.x, button.y);
				selection = hit ? name_of(*hit->object) + " at tile (" +
						std::to_string(hit->tile_x) + ", " + std::to_string(hit->tile_y) + ")"
								: "Nothing there";
			}
			else if (button.button == SDL_BUTTON_RIGHT)
			{
				selection.clear();
			}
			else if (button.button == SDL_BUTTON_WHEELUP || button.button == SDL_BUTTON_WHEELDOWN)
			{
				distance *= button.button == SDL_BUTTON_WHEELUP ? 0.9f : 1.1f;
				camera_changed = true;
			}
			update_caption();
		}

		void press(SDLKey key)
		{
			switch (key)
			{
			case SDLK_ESCAPE:
			case SDLK_q:
				running = false;
				break;
			case SDLK_d:
			case SDLK_n:
				set_day(key == SDLK_d);
				break;
			case SDLK_LEFT:
			case SDLK_RIGHT:
			case SDLK_UP:
			case SDLK_DOWN:
				lamp_tile_x += key == SDLK_RIGHT ? 1 : key == SDLK_LEFT ? -1 : 0;
				lamp_tile_y += key == SDLK_UP ? 1 : key == SDLK_DOWN ? -1 : 0;
				place_lamp();
				break;
			default:
				break;
			}
		}

		// 5. Change the world between frames: swap the hovered object's materials for the
		// highlight and give the old ones back when the mouse leaves it. New light buffers
		// choose their lights again.
		void hover(const std::optional<loamwick::PickResult> &hit)
		{
			const ObjectSharedPtr object = hit ? hit->object : nullptr;
			if (object == hovered)
			{
				return;
			}
			if (hovered)
			{
				hovered->set_materials(hovered_materials);
				hovered->select_lights(scene.get_light_manager());
			}
			hovered = object;
			hovered_materials.clear();
			if (hovered)
			{
				for (const auto &buffer : hovered->get_light_buffers())
				{
					hovered_materials.push_back(buffer->get_material());
				}
				hovered->set_materials(std::vector<std::shared_ptr<loamwick::Material>>(
					hovered_materials.size(), highlight));
				hovered->select_lights(scene.get_light_manager());
			}
		}

		void place_lamp()
		{
			// Stand on whatever is below the tile's centre: ground, water or a roof.
			const float x = (static_cast<float>(lamp_tile_x) + 0.5f) * tile_size;
			const float y = (static_cast<float>(lamp_tile_y) + 0.5f) * tile_size;
			lamp_post->set_visible(false);
			const auto below = scene.pick_ray({x, y, 1000.0f}, {0.0f, 0.0f, -1.0f});
			lamp_post->set_visible(true);
			const float ground = below ? below->point.z : 0.0f;
			const loamwick::Object::Transform transform{1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, ground};
			lamp_post->set_transform(transform);
			lamp->set_position({x, y, ground + lamp_height, 1.0f});
			// Moves the post in the object index and lets what the lamp reaches choose again.
			scene.update();
		}

		void set_day(bool value)
		{
			day = value;
			scene.set_daylight(day);
			update_caption();
		}

		void make_highlight()
		{
			auto materials = scene.get_resources().get_material_manager();
			highlight = materials->create_simple_material(L"tile_picker/highlight");
			highlight->set_texture_name(L"textures/paving.bmp");
			highlight->set_lightning(true);
			loamwick::MaterialSurface surface;
			surface.set_emission({0.8f, 0.55f, 0.1f, 1.0f});
			surface.set_ambient({1.0f, 0.9f, 0.5f, 1.0f});
			surface.set_diffuse({1.0f, 0.9f, 0.5f, 1.0f});
			highlight->set_surface(surface);
		}

		void draw()
		{
			glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
			glMatrixMode(GL_MODELVIEW);
			glLoadIdentity();
			glTranslatef(0.0f, 0.0f, -distance);
			// Looking north and down: the arrow keys move the lamp as the screen shows it.
			glRotatef(-40.0f, 1.0f, 0.0f, 0.0f);
			glTranslatef(-centre.x, -centre.y, -centre.z);
			scene.draw(camera_changed);
			camera_changed = false;
			SDL_GL_SwapBuffers();
		}

		void update_caption()
		{
			const std::string text = (selection.empty() ? "Click an object" : selection) +
				(day ? "  -  day" : "  -  night");
			SDL_WM_SetCaption(text.c_str(), nullptr);
		}

		// "3dobjects/structures/house1.q3d" is a "house1".
		static std::string name_of(const loamwick::Object &object)
		{
			const std::wstring &mesh = object.get_mesh()->get_name();
			return loamwick::wstring_to_utf8(std::filesystem::path(mesh).stem().wstring());
		}

		loamwick::WorldScene scene;
		Vec3 centre;
		float distance = 100.0f;
		bool camera_changed = true;
		bool running = true;
		bool day = true;
		std::string selection;
		ObjectSharedPtr hovered;
		std::vector<std::shared_ptr<loamwick::Material>> hovered_materials;
		std::shared_ptr<loamwick::SimpleMaterial> highlight;
		ObjectSharedPtr lamp_post;
		std::shared_ptr<loamwick::Light> lamp;
		int lamp_tile_x = 0;
		int lamp_tile_y = 0;
	};
}

int main()
{
	if (SDL_Init(SDL_INIT_VIDEO) == -1)
	{
		std::fprintf(stderr, "Could not initialize SDL: %s.\n", SDL_GetError());
		return 1;
	}
	SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
	SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
	if (SDL_SetVideoMode(width, height, 0, SDL_OPENGL) == nullptr)
	{
		std::fprintf(stderr, "Video mode set failed: %s.\n", SDL_GetError());
		SDL_Quit();
		return 1;
	}
	int status = 0;
	try
	{
		TilePicker game;
		game.run();
	}
	catch (const loamwick::ExtendedException &e)
	{
		// Every engine failure names what went wrong and where; errors.log has it too.
		loamwick::log_error(e.get_text());
		std::fprintf(stderr, "%s\n", loamwick::wstring_to_utf8(e.get_text()).c_str());
		status = 1;
	}
	SDL_Quit();
	return status;
}
