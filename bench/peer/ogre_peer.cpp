/*
 * Draws the same kind of world through Ogre, either with one entity per object or with the
 * mergeable objects baked into a StaticGeometry. Whether the merged geometry exists decides the
 * path: every method concerned tests that pointer. Meshes must be added before the nodes that use
 * them, the merge grid set before the nodes are finished, and a material must have been named by
 * some mesh before it can be textured. The draw counts come from the window's statistics, so they
 * describe the last frame drawn.
 */
#include "ogre_peer.hpp"

#include <Ogre.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace loamwick::peer
{
	namespace
	{
		// The one resource group of all meshes, materials and textures made here, and so also
		// where set_texture looks for a texture by name.
		const char *const group = Ogre::RGN_DEFAULT;

		// The name ties a sub-mesh to its material: add_mesh creates material 3 and points
		// sub-meshes at it through the same string, "loamwick-peer/material 3".
		std::string material_name(std::size_t material)
		{
			return "loamwick-peer/material " + std::to_string(material);
		}

		// Reads three rows of four, with the translation in elements 3, 7 and 11. The last four
		// elements are not read, as an affine matrix has a fixed bottom row.
		Ogre::Affine3 to_matrix(const float m[16])
		{
			return Ogre::Affine3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10],
				m[11]);
		}

		/// loamwick's cube is looked up with the world direction's y and z swapped; Ogre's sky
		/// box looks its cube map up with the box's own direction, z negated. Turning the box by
		/// a quarter about x makes the two meet.
		const Ogre::Quaternion sky_orientation(Ogre::Degree(90), Ogre::Vector3::UNIT_X);
	}

	// The raw pointers are borrowed: the scene's objects belong to Ogre and go when the root does.
	struct OgrePeer::State
	{
		// Has to outlive the root, which writes to it while shutting down.
		std::unique_ptr<Ogre::LogManager> log;
		std::unique_ptr<Ogre::Root> root;
		Ogre::RenderWindow *window = nullptr;
		Ogre::SceneManager *scene = nullptr;
		Ogre::Camera *camera = nullptr;
		Ogre::SceneNode *camera_node = nullptr;
		bool static_geometry = false;
		// Null unless objects are to be merged.
		Ogre::StaticGeometry *merged = nullptr;
		// The position in this list is the index that add_mesh returns.
		std::vector<Ogre::MeshPtr> meshes;
		// Holds the entities with scene nodes of their own; merged objects are counted by region
		// instead.
		std::vector<Ogre::Entity *> entities;
		/// Templates copied into the StaticGeometry, destroyed once it is built.
		std::vector<Ogre::Entity *> merged_templates;
		// Indexed by material number, without gaps, since add_mesh creates every number up to the
		// one it needs.
		std::vector<Ogre::MaterialPtr> materials;
	};

	OgrePeer::OgrePeer(std::uint32_t width, std::uint32_t height, bool static_geometry)
		: state(std::make_unique<State>())
	{
		state->static_geometry = static_geometry;
		// Ogre's log goes nowhere: the world's folder keeps loamwick's three logs only.
		state->log = std::make_unique<Ogre::LogManager>();
		// This is the default log, with file output suppressed. It has to exist before the root,
		// which would otherwise make a log manager of its own.
		state->log->createLog("ogre.log", true, false, true);
		state->root = std::make_unique<Ogre::Root>("", "", "");
		// Loading the plugin registers the render system, so the lookup by name must follow it.
		state->root->loadPlugin(LOAMWICK_OGRE_PLUGIN_DIR "/RenderSystem_GL");
		Ogre::RenderSystem *system = state->root->getRenderSystemByName("OpenGL Rendering Subsystem");
		if (system == nullptr)
		{
			throw std::runtime_error("Ogre has no fixed-function OpenGL render system");
		}
		state->root->setRenderSystem(system);
		// False keeps Ogre from opening a window itself; ours is created below with its own
		// parameters.
		state->root->initialise(false);
		Ogre::NameValuePairList parameters;
		// No waiting for the display's refresh: the loop runs as fast as the driver draws.
		parameters["vsync"] = "false";
		parameters["FSAA"] = "0";
		parameters["colourDepth"] = "32";
		parameters["hidden"] = "false";
		state->window = state->root->createRenderWindow("loamwick-peer-ogre", width, height, false,
			&parameters);
		// The window is updated by draw_frame alone, which also chooses the moment of the swap.
		state->window->setAutoUpdated(false);
		state->scene = state->root->createSceneManager();
		state->camera = state->scene->createCamera("camera");
		state->camera_node = state->scene->getRootSceneNode()->createChildSceneNode();
		// Position and orientation are set on this node, not on the camera.
		state->camera_node->attachObject(state->camera);
		Ogre::Viewport *viewport = state->window->addViewport(state->camera);
		viewport->setBackgroundColour(Ogre::ColourValue(0, 0, 0, 0));
		viewport->setClearEveryFrame(true);
		if (static_geometry)
		{
			state->merged = state->scene->createStaticGeometry("loamwick-peer/merged");
		}
	}

	OgrePeer::~OgrePeer()
	{
		// The shared pointers to meshes and materials must go while the root and its resource
		// managers are still alive, so they are cleared before it.
		state->meshes.clear();
		state->materials.clear();
		state->root.reset();
		state->log.reset();
	}

	std::string OgrePeer::get_engine_name() const
	{
		return state->static_geometry ? "ogre-1.12-static" : "ogre-1.12";
	}

	// Builds one sub-mesh per source buffer, each with its own vertices and indices, and returns
	// the mesh's index for add_node. Materials the buffers name are created here without textures;
	// set_texture fills them in later.
	std::size_t OgrePeer::add_mesh(const std::vector<PeerBuffer> &buffers)
	{
		const std::string name = "loamwick-peer/mesh " + std::to_string(state->meshes.size());
		Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual(name, group);
		Ogre::AxisAlignedBox box;
		Ogre::HardwareBufferManager &buffer_manager = Ogre::HardwareBufferManager::getSingleton();
		for (const PeerBuffer &source : buffers)
		{
			Ogre::SubMesh *sub_mesh = mesh->createSubMesh();
			sub_mesh->useSharedVertices = false;
			// The sub-mesh takes ownership and deletes it.
			sub_mesh->vertexData = new Ogre::VertexData();
			sub_mesh->vertexData->vertexCount = source.vertices.size();
			Ogre::VertexDeclaration *declaration = sub_mesh->vertexData->vertexDeclaration;
			// Offsets are in bytes: three floats of position fill 0 to 11, three of the normal 12
			// to 23, and the texture coordinates start at 24. The vertices are copied as raw
			// memory, so a change to PeerVertex has to be matched here.
			declaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
			declaration->addElement(0, 12, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
			declaration->addElement(0, 24, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0);
			// A copy in memory lets StaticGeometry read the vertices back; drawing uses the
			// static buffer object alone.
			Ogre::HardwareVertexBufferSharedPtr vertices = buffer_manager.createVertexBuffer(
				sizeof(PeerVertex), source.vertices.size(), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY,
				true);
			vertices->writeData(0, vertices->getSizeInBytes(), source.vertices.data(), true);
			sub_mesh->vertexData->vertexBufferBinding->setBinding(0, vertices);
			Ogre::HardwareIndexBufferSharedPtr indices = buffer_manager.createIndexBuffer(
				Ogre::HardwareIndexBuffer::IT_16BIT, source.indices.size(),
				Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
			indices->writeData(0, indices->getSizeInBytes(), source.indices.data(), true);
			sub_mesh->indexData->indexBuffer = indices;
			sub_mesh->indexData->indexStart = 0;
			sub_mesh->indexData->indexCount = source.indices.size();
			for (const PeerVertex &v : source.vertices)
			{
				box.merge(Ogre::Vector3(v.position[0], v.position[1], v.position[2]));
			}
			// Fills the list up to the number asked for, so that index and material number stay
			// equal. If the first buffer uses material 2, then 0, 1 and 2 are all created.
			while (state->materials.size() <= source.material)
			{
				Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(
					material_name(state->materials.size()), group);
				Ogre::Pass *pass = material->getTechnique(0)->getPass(0);
				pass->setLightingEnabled(true);
				// White ambient and diffuse with black specular leave the colour to the light and
				// the texture, without highlights.
				pass->setAmbient(1, 1, 1);
				pass->setDiffuse(1, 1, 1, 1);
				pass->setSpecular(0, 0, 0, 1);
				state->materials.push_back(material);
			}
			sub_mesh->setMaterialName(material_name(source.material), group);
		}
		// Ogre does not work out the bounds of a mesh built by hand, and culling depends on them.
		// The box covers the vertices of all buffers.
		mesh->_setBounds(box);
		mesh->_setBoundingSphereRadius(
			std::max(box.getMaximum().length(), box.getMinimum().length()));
		mesh->load();
		state->meshes.push_back(mesh);
		return state->meshes.size() - 1;
	}

	// Does nothing unless objects are merged. It must be called before finish_nodes, because
	// objects are sorted into regions when the geometry is built.
	void OgrePeer::set_merge_grid(const float origin[3], float cell_size)
	{
		if (state->merged != nullptr)
		{
			state->merged->setOrigin(Ogre::Vector3(origin[0], origin[1], origin[2]));
			// loamwick's cells span the whole height of the world.
			state->merged->setRegionDimensions(Ogre::Vector3(cell_size, cell_size, 1.0e6f));
		}
	}

	// Breaks the matrix into position, scale and orientation, places the object by them and
	// returns the largest difference from the wanted matrix. Shear cannot be expressed by these
	// three and so appears in the returned error.
	float OgrePeer::add_node(std::size_t mesh, const float matrix[16], bool mergeable)
	{
		const Ogre::Affine3 target = to_matrix(matrix);
		Ogre::Vector3 position;
		Ogre::Vector3 scale;
		Ogre::Quaternion orientation;
		target.decomposition(position, scale, orientation);
		Ogre::Entity *entity = state->scene->createEntity(state->meshes.at(mesh));
		Ogre::Affine3 actual;
		// For a merged object this recomposed matrix is what gets compared; an object with its own
		// node replaces it below by the node's real transform.
		actual.makeTransform(position, scale, orientation);
		if (mergeable && state->merged != nullptr)
		{
			// The entity just serves as a pattern and is attached to no node, so it is not drawn
			// itself. It is kept in the list until finish_nodes destroys it.
			state->merged->addEntity(entity, position, orientation, scale);
			state->merged_templates.push_back(entity);
		}
		else
		{
			Ogre::SceneNode *node = state->scene->getRootSceneNode()->createChildSceneNode(
				position, orientation);
			node->setScale(scale);
			node->attachObject(entity);
			state->entities.push_back(entity);
			actual = node->_getFullTransform();
		}
		float error = 0.0f;
		// Three rows are enough, as the fourth is always 0, 0, 0, 1.
		for (int r = 0; r < 3; ++r)
		{
			for (int c = 0; c < 4; ++c)
			{
				error = std::max(error, std::abs(actual[r][c] - target[r][c]));
			}
		}
		return error;
	}

	// To be called after the last add_node, as the build takes in what has been queued by then.
	// Without merging there is nothing to finish.
	void OgrePeer::finish_nodes()
	{
		if (state->merged == nullptr)
		{
			return;
		}
		state->merged->build();
		for (Ogre::Entity *entity : state->merged_templates)
		{
			state->scene->destroyEntity(entity);
		}
		// The pointers are dead after the loop, so none may stay in the list.
		state->merged_templates.clear();
	}

	void OgrePeer::add_sun(const float direction[3], float ambient)
	{
		state->scene->setAmbientLight(Ogre::ColourValue(ambient, ambient, ambient));
		Ogre::Light *sun = state->scene->createLight("sun");
		sun->setType(Ogre::Light::LT_DIRECTIONAL);
		sun->setDiffuseColour(1, 1, 1);
		sun->setSpecularColour(0, 0, 0);
		Ogre::SceneNode *node = state->scene->getRootSceneNode()->createChildSceneNode();
		// The direction is set on the node, which the light attached to it follows.
		node->setDirection(Ogre::Vector3(direction[0], direction[1], direction[2]),
			Ogre::Node::TS_WORLD);
		node->attachObject(sun);
	}

	// Gives a material its texture, filter and alpha test. Each call adds a texture unit to the
	// pass, so a material is meant to be textured once. A number that no mesh has used makes at()
	// throw.
	void OgrePeer::set_texture(std::size_t material, const std::string &name,
		const PeerImage &image, const PeerTextureState &filter)
	{
		// Several materials may share a texture name: the first call uploads the image, and later
		// ones reuse it without reading theirs.
		Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().getByName(name, group);
		if (!texture)
		{
			Ogre::Image picture;
			// Ogre asks for a writable pointer but borrows the bytes here without taking
			// ownership, so the cast avoids a copy.
			picture.loadDynamicImage(const_cast<Ogre::uchar *>(image.bgra.data()), image.width,
				image.height, 1, Ogre::PF_BYTE_BGRA);
			texture = Ogre::TextureManager::getSingleton().loadImage(name, group, picture);
		}
		Ogre::Pass *pass = state->materials.at(material)->getTechnique(0)->getPass(0);
		Ogre::TextureUnitState *unit = pass->createTextureUnitState();
		unit->setTexture(texture);
		// Anisotropic filtering wins over trilinear, and trilinear over bilinear.
		if (filter.anisotropic > 0)
		{
			unit->setTextureFiltering(Ogre::TFO_ANISOTROPIC);
			unit->setTextureAnisotropy(filter.anisotropic);
		}
		else
		{
			unit->setTextureFiltering(filter.trilinear
					? Ogre::TFO_TRILINEAR
					: (filter.bilinear ? Ogre::TFO_BILINEAR : Ogre::TFO_NONE));
		}
		// On the 0 to 255 scale 0.06 is 15.3, so an alpha of 16 is the first to pass and 15 is
		// rejected, which is what "greater than 15" gives.
		if (filter.alpha_test)
		{
			// loamwick's alpha test: greater than 0.06.
			pass->setAlphaRejectSettings(Ogre::CMPF_GREATER, 15);
		}
		state->materials.at(material)->compile();
	}

	// Joins the faces into one block of pixels and loads it as a cube map. Width and height are
	// taken from the first face, so all faces must share its size. An empty list makes at() throw.
	void OgrePeer::add_sky_box(const std::vector<PeerImage> &faces)
	{
		const PeerImage &first = faces.at(0);
		std::vector<Ogre::uchar> pixels;
		for (const PeerImage &face : faces)
		{
			pixels.insert(pixels.end(), face.bgra.begin(), face.bgra.end());
		}
		Ogre::Image cube;
		// The image borrows the joined pixels, which therefore have to live until the texture is
		// loaded.
		cube.loadDynamicImage(pixels.data(), first.width, first.height, 1, Ogre::PF_BYTE_BGRA,
			false, faces.size());
		Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().loadImage(
			"loamwick-peer/sky", group, cube, Ogre::TEX_TYPE_CUBE_MAP, 0);
		Ogre::MaterialPtr material =
			Ogre::MaterialManager::getSingleton().create("loamwick-peer/sky", group);
		Ogre::Pass *pass = material->getTechnique(0)->getPass(0);
		pass->setLightingEnabled(false);
		// Without depth writes the sky cannot hide anything drawn after it.
		pass->setDepthWriteEnabled(false);
		// The camera is inside the box and sees its faces from behind.
		pass->setCullingMode(Ogre::CULL_NONE);
		Ogre::TextureUnitState *unit = pass->createTextureUnitState();
		unit->setTexture(texture);
		// Clamping stops filtering from wrapping round to the opposite edge, which would show as
		// seams between faces.
		unit->setTextureAddressingMode(Ogre::TextureUnitState::TAM_CLAMP);
		unit->setTextureFiltering(Ogre::TFO_BILINEAR);
		material->load();
		// The box is drawn first. At distance 500 its corners are about 866 away, well inside the
		// far plane of 2500 that the program sets.
		state->scene->setSkyBox(true, "loamwick-peer/sky", 500, true, sky_orientation, group);
	}

	// Builds the camera's three axes from the view. With the eye at the origin, target (0, 1, 0)
	// and up (0, 0, 1), back is (0, −1, 0), right is (1, 0, 0) and the camera's up comes out as
	// (0, 0, 1). Up need not be at right angles to the view, but it must not be parallel to it,
	// and eye and target must differ.
	void OgrePeer::set_camera(const float eye[3], const float target[3], const float up[3])
	{
		const Ogre::Vector3 position(eye[0], eye[1], eye[2]);
		// Ogre's camera looks along its −z with y up.
		const Ogre::Vector3 back =
			(position - Ogre::Vector3(target[0], target[1], target[2])).normalisedCopy();
		const Ogre::Vector3 right = Ogre::Vector3(up[0], up[1], up[2]).crossProduct(back).normalisedCopy();
		state->camera_node->setOrientation(Ogre::Quaternion(right, back.crossProduct(right), back));
		state->camera_node->setPosition(position);
	}

	void OgrePeer::set_projection(float fov, float aspect, float near, float far)
	{
		// The angle is the vertical one, in radians.
		state->camera->setFOVy(Ogre::Radian(fov));
		state->camera->setAspectRatio(aspect);
		state->camera->setNearClipDistance(near);
		state->camera->setFarClipDistance(far);
	}

	// Sends by hand the frame events that Ogre's own render loop would send, as that loop is not
	// used.
	void OgrePeer::draw_frame(const std::function<void()> &before_swap)
	{
		state->root->_fireFrameStarted();
		// False draws without swapping, so before_swap still finds the picture in the back buffer.
		state->window->update(false);
		if (before_swap)
		{
			before_swap();
		}
		state->window->swapBuffers();
		state->root->_fireFrameEnded();
	}

	// Tests boxes against the camera's frustum, counting each StaticGeometry region as one node:
	// 40 visible entities and 3 visible regions add 43. Batches and triangles are the window's own
	// figures for its last update, so a frame must have been drawn first.
	OgrePeer::Visible OgrePeer::count_visible() const
	{
		Visible visible;
		for (Ogre::Entity *entity : state->entities)
		{
			visible.nodes += state->camera->isVisible(entity->getWorldBoundingBox(true)) ? 1 : 0;
		}
		if (state->merged != nullptr)
		{
			for (const auto &region : state->merged->getRegions())
			{
				visible.nodes +=
					state->camera->isVisible(region.second->getWorldBoundingBox(true)) ? 1 : 0;
			}
		}
		visible.draw_calls = state->window->getStatistics().batchCount;
		visible.triangles = state->window->getStatistics().triangleCount;
		return visible;
	}
}
