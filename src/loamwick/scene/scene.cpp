#include "loamwick/scene/scene.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/scene/library.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <numbers>

namespace loamwick
{
	Scene::Scene()
	{
		initialize_library();
	}

	Scene::~Scene() = default;

	void Scene::load_configuration([[maybe_unused]] const std::wstring &file_name)
	{
	}

	void Scene::set_projection(float fov, float width, float height, float near, float far)
	{
		viewport_width = static_cast<int>(width);
		viewport_height = static_cast<int>(height);
		const float m = 1.0f / std::tan(fov * std::numbers::pi_v<float> / 360.0f);
		projection = Mat4{};
		projection(0, 0) = m / (width / height);
		projection(1, 1) = m;
		projection(2, 2) = (near + far) / (near - far);
		projection(2, 3) = 2.0f * near * far / (near - far);
		projection(3, 2) = -1.0f;
	}

	void Scene::update_camera()
	{
		glGetFloatv(GL_TRANSPOSE_MODELVIEW_MATRIX, view.data());
	}

	void Scene::draw(bool camera_changed)
	{
		if (camera_changed)
		{
			update_camera();
		}
		glViewport(0, 0, viewport_width, viewport_height);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		glMatrixMode(GL_PROJECTION);
		glLoadTransposeMatrixf(projection.data());
		glMatrixMode(GL_MODELVIEW);
		glLoadTransposeMatrixf(view.data());
	}

	void Scene::set_daylight([[maybe_unused]] bool day)
	{
		// Only a loaded world has a sun and lights to switch; the empty scene has none.
	}

	void Scene::load_map(const std::wstring &name, [[maybe_unused]] bool static_instancing)
	{
		throw internal_error(
			format_message(L"Can`t load map '%1%', because this build has no map loader.", name),
			__FILE__, "loamwick::Scene::load_map", __LINE__);
	}

	void Scene::load_height_map(const std::wstring &name)
	{
		throw internal_error(format_message(
			L"Can`t load height map '%1%', because this build has no terrain loader.", name),
			__FILE__, "loamwick::Scene::load_height_map", __LINE__);
	}

	Scene::Bounds Scene::get_bounding_box() const
	{
		return {};
	}
}
