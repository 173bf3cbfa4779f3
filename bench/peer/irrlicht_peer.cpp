/*
 * Draws a world of small static meshes in an Irrlicht window, with one camera and one sun. Meshes
 * come first, then the nodes that place them, and textures are put on by material number once the
 * meshes using that number are there. All methods share one State, whose lists tie nodes to meshes
 * and mesh buffers to material numbers by position. Each frame then needs a camera pose and one
 * drawing call, after which visible nodes can be counted against the same camera.
 */
#include "irrlicht_peer.hpp"

#include <irrlicht.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace loamwick::peer
{
	using namespace irr;

	// The lists go in pairs by index: meshes[m] with mesh_materials[m], and nodes[n] with
	// node_meshes[n]. Whoever adds to one list must add to its partner, since lookups are not
	// checked.
	struct IrrlichtPeer::State
	{
		// One reference is held here, given back by the destructor.
		IrrlichtDevice *device = nullptr;
		// Borrowed from the scene manager, so it is not dropped here.
		scene::ICameraSceneNode *camera = nullptr;
		// Each entry holds the reference that came with new, and the destructor drops it.
		std::vector<scene::SMesh *> meshes;
		/// The material number of every buffer of every mesh.
		std::vector<std::vector<std::size_t>> mesh_materials;
		// Borrowed pointers: the scene manager owns the nodes.
		std::vector<scene::IMeshSceneNode *> nodes;
		// For nodes[n], the index into meshes that add_node was given.
		std::vector<std::size_t> node_meshes;
	};

	IrrlichtPeer::IrrlichtPeer(std::uint32_t width, std::uint32_t height)
		: state(std::make_unique<State>())
	{
		SIrrlichtCreationParameters parameters;
		parameters.DriverType = video::EDT_OPENGL;
		parameters.WindowSize = core::dimension2d<u32>(width, height);
		parameters.Bits = 32;
		parameters.ZBufferBits = 24;
		parameters.Stencilbuffer = true;
		parameters.Doublebuffer = true;
		// No waiting for the display's refresh: the loop runs as fast as the driver draws.
		parameters.Vsync = false;
		state->device = createDeviceEx(parameters);
		// Throwing here leaves the constructor unfinished, so the destructor, which uses the
		// device without testing it, does not run.
		if (state->device == nullptr)
		{
			throw std::runtime_error("Irrlicht could not open an OpenGL window");
		}
		state->device->setWindowCaption(L"loamwick-peer");
		// Irrlicht 1.8 keeps meshes under 500 vertices in client memory whatever their hint;
		// every mesh of the demo world is smaller than that.
		state->device->getVideoDriver()->setMinHardwareBufferVertexCount(0);
		// The first camera added becomes the active one, through which drawAll draws and isCulled
		// tests.
		state->camera = state->device->getSceneManager()->addCameraSceneNode();
	}

	IrrlichtPeer::~IrrlichtPeer()
	{
		// The nodes hold references of their own to their meshes, so this gives up just the share
		// kept in the list.
		for (scene::SMesh *mesh : state->meshes)
		{
			mesh->drop();
		}
		state->device->closeDevice();
		// Running once more handles the window's remaining events between closing the device and
		// releasing it.
		state->device->run();
		state->device->drop();
	}

	// Turns each source buffer into one mesh buffer, in the same order, and returns the mesh's
	// index, which add_node takes.
	std::size_t IrrlichtPeer::add_mesh(const std::vector<PeerBuffer> &buffers)
	{
		auto *mesh = new scene::SMesh;
		std::vector<std::size_t> materials;
		for (const PeerBuffer &source : buffers)
		{
			auto *buffer = new scene::SMeshBuffer;
			buffer->Vertices.reallocate(static_cast<u32>(source.vertices.size()));
			for (const PeerVertex &v : source.vertices)
			{
				// The white vertex colour leaves light and texture unchanged.
				buffer->Vertices.push_back(video::S3DVertex(
					core::vector3df(v.position[0], v.position[1], v.position[2]),
					core::vector3df(v.normal[0], v.normal[1], v.normal[2]),
					video::SColor(255, 255, 255, 255), core::vector2df(v.uv[0], v.uv[1])));
			}
			buffer->Indices.reallocate(static_cast<u32>(source.indices.size()));
			for (const std::uint16_t index : source.indices)
			{
				buffer->Indices.push_back(index);
			}
			// Must come before the mesh's own box is worked out below, as that one is merged from
			// the buffers' boxes. Culling relies on the result.
			buffer->recalculateBoundingBox();
			buffer->Material.Lighting = true;
			buffer->Material.BackfaceCulling = true;
			mesh->addMeshBuffer(buffer);
			// The mesh took its own reference in addMeshBuffer, so dropping ours leaves it the
			// sole owner.
			buffer->drop();
			// Entry b belongs to mesh buffer b; set_texture finds buffers by this order.
			materials.push_back(source.material);
		}
		mesh->recalculateBoundingBox();
		// Buffer objects, as loamwick's hardware meshes use.
		mesh->setHardwareMappingHint(scene::EHM_STATIC);
		state->meshes.push_back(mesh);
		state->mesh_materials.push_back(materials);
		return state->meshes.size() - 1;
	}

	// Splits the matrix into a translation and a rotation for a new node, then returns the largest
	// difference between any element of the node's real transform and the wanted one. Scale is not
	// passed on, so it shows up as error: a pure scale by 2 gives 1. The last argument is ignored,
	// as every object gets its own node here.
	float IrrlichtPeer::add_node(std::size_t mesh, const float matrix[16], bool)
	{
		// Left uninitialised, since setM fills all sixteen elements.
		core::matrix4 target(core::matrix4::EM4CONST_NOTHING);
		target.setM(matrix);
		scene::IMeshSceneNode *node = state->device->getSceneManager()->addMeshSceneNode(
			state->meshes.at(mesh), nullptr, -1, target.getTranslation(),
			target.getRotationDegrees());
		// The default culling tests the node's box against the frustum's box alone, which lets
		// through nearly twice the nodes that the frustum's planes keep.
		node->setAutomaticCulling(scene::EAC_BOX | scene::EAC_FRUSTUM_BOX);
		// The absolute transform is cached, so it is brought up to date before it is read back.
		node->updateAbsolutePosition();
		const core::matrix4 &actual = node->getAbsoluteTransformation();
		float error = 0.0f;
		for (int i = 0; i < 16; ++i)
		{
			error = std::max(error, std::abs(actual[i] - target[i]));
		}
		state->nodes.push_back(node);
		state->node_meshes.push_back(mesh);
		return error;
	}

	void IrrlichtPeer::add_sun(const float direction[3], float ambient)
	{
		scene::ISceneManager *scene = state->device->getSceneManager();
		scene->setAmbientLight(video::SColorf(ambient, ambient, ambient, 0.0f));
		scene::ILightSceneNode *sun = scene->addLightSceneNode();
		video::SLight light;
		light.Type = video::ELT_DIRECTIONAL;
		light.DiffuseColor = video::SColorf(1.0f, 1.0f, 1.0f, 1.0f);
		light.AmbientColor = video::SColorf(ambient, ambient, ambient, 0.0f);
		light.SpecularColor = video::SColorf(0.0f, 0.0f, 0.0f, 0.0f);
		sun->setLightData(light);
		// A directional light shines along its node's +z, and this angle turns +z onto the
		// direction: (1, 0, 0) gives a yaw of 90 degrees and no pitch.
		sun->setRotation(core::vector3df(direction[0], direction[1], direction[2]).getHorizontalAngle());
	}

	// Uploads the image and gives it to every buffer carrying this material number. A node added
	// later copies its mesh's textured material, but a mesh added later would stay without the
	// texture.
	void IrrlichtPeer::set_texture(std::size_t material, const std::string &name,
		const PeerImage &image, const PeerTextureState &filter)
	{
		video::IVideoDriver *driver = state->device->getVideoDriver();
		// The driver wants a pointer to writable data, hence the copy of the const image. It makes
		// its own copy in turn, so this one may go when the method ends.
		std::vector<std::uint8_t> pixels = image.bgra;
		video::IImage *picture = driver->createImageFromData(video::ECF_A8R8G8B8,
			core::dimension2d<u32>(image.width, image.height), pixels.data(), false, false);
		video::ITexture *texture = driver->addTexture(name.c_str(), picture);
		// The image was created here and is dropped here; the texture belongs to the driver.
		picture->drop();
		const auto apply = [&](video::SMaterial &target) {
			target.setTexture(0, texture);
			target.TextureLayer[0].BilinearFilter = filter.bilinear;
			target.TextureLayer[0].TrilinearFilter = filter.trilinear;
			target.TextureLayer[0].AnisotropicFilter = filter.anisotropic;
			// Irrlicht's alpha reference material tests in the solid pass, as loamwick does.
			target.MaterialType =
				filter.alpha_test ? video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF : video::EMT_SOLID;
		};
		for (std::size_t m = 0; m < state->meshes.size(); ++m)
		{
			for (std::size_t b = 0; b < state->mesh_materials[m].size(); ++b)
			{
				if (state->mesh_materials[m][b] == material)
				{
					apply(state->meshes[m]->getMeshBuffer(static_cast<u32>(b))->getMaterial());
				}
			}
		}
		// Mesh scene nodes hold copies of their mesh's materials.
		for (std::size_t n = 0; n < state->nodes.size(); ++n)
		{
			const auto &materials = state->mesh_materials[state->node_meshes[n]];
			for (std::size_t b = 0; b < materials.size(); ++b)
			{
				if (materials[b] == material)
				{
					apply(state->nodes[n]->getMaterial(static_cast<u32>(b)));
				}
			}
		}
	}

	// Takes six faces in the order +x, −x, +y, −y, +z, −z; with fewer, at() throws.
	void IrrlichtPeer::add_sky_box(const std::vector<PeerImage> &faces)
	{
		video::IVideoDriver *driver = state->device->getVideoDriver();
		std::vector<video::ITexture *> textures;
		for (std::size_t i = 0; i < faces.size(); ++i)
		{
			std::vector<std::uint8_t> pixels = faces[i].bgra;
			video::IImage *picture = driver->createImageFromData(video::ECF_A8R8G8B8,
				core::dimension2d<u32>(faces[i].width, faces[i].height), pixels.data(), false, false);
			textures.push_back(driver->addTexture(("sky face " + std::to_string(i)).c_str(), picture));
			picture->drop();
		}
		// Irrlicht's sky box puts "left" at +x, "front" at −z and "back" at +z.
		state->device->getSceneManager()->addSkyBoxSceneNode(textures.at(2), textures.at(3),
			textures.at(0), textures.at(1), textures.at(5), textures.at(4));
	}

	// The target is a point in the world, not a direction, so it has to be given anew whenever the
	// eye moves.
	void IrrlichtPeer::set_camera(const float eye[3], const float target[3], const float up[3])
	{
		state->camera->setPosition(core::vector3df(eye[0], eye[1], eye[2]));
		state->camera->setTarget(core::vector3df(target[0], target[1], target[2]));
		state->camera->setUpVector(core::vector3df(up[0], up[1], up[2]));
		state->camera->updateAbsolutePosition();
	}

	void IrrlichtPeer::set_projection(float fov, float aspect, float near, float far)
	{
		state->camera->setFOV(fov);
		state->camera->setAspectRatio(aspect);
		state->camera->setNearValue(near);
		state->camera->setFarValue(far);
	}

	// Handles window events, draws the scene and shows it. The result of run is ignored, so
	// closing the window does not end the loop that calls this.
	void IrrlichtPeer::draw_frame(const std::function<void()> &before_swap)
	{
		state->device->run();
		video::IVideoDriver *driver = state->device->getVideoDriver();
		driver->beginScene(true, true, video::SColor(0, 0, 0, 0));
		state->device->getSceneManager()->drawAll();
		// The finished picture is still in the back buffer here, which is why a screenshot is
		// taken before endScene swaps it.
		if (before_swap)
		{
			before_swap();
		}
		driver->endScene();
	}

	// Repeats the culling test for each node instead of asking the driver. Draw calls are worked
	// out as one per mesh buffer: two visible nodes with 3 and 1 buffers add 2 nodes and 4 calls.
	// The sky box is not in the list and so is not counted.
	IrrlichtPeer::Visible IrrlichtPeer::count_visible() const
	{
		Visible visible;
		const scene::ISceneManager *scene = state->device->getSceneManager();
		for (std::size_t n = 0; n < state->nodes.size(); ++n)
		{
			if (!scene->isCulled(state->nodes[n]))
			{
				++visible.nodes;
				visible.draw_calls += state->mesh_materials[state->node_meshes[n]].size();
			}
		}
		return visible;
	}

}
