/*
 * Checks meshes, vertex elements and the mesh manager without an OpenGL context, mostly through
 * memory meshes. Data enters a mesh in two ways: set_data installs it directly and it cannot be
 * reloaded, while a file name lets use read it on demand and again after unload. Other tests send
 * meshes and elements through XML, where the order of the child elements matters, and build lists
 * of meshes whose class follows the quality settings. Failures are compared by exception type and
 * full message.
 */
#include "mesh_fixture.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/xml_file.hpp"
#include "loamwick/mesh/vertex_element_util.hpp"

#include <gtest/gtest.h>

#include <sstream>

using namespace loamwick;

namespace
{
	using S = VertexElementSemanticType;
	using T = VertexElementType;

	// The source is named test.xml, the name that appears in the expected parse errors.
	std::unique_ptr<XmlReader> xml(const std::string &text)
	{
		return std::make_unique<XmlFile>(std::make_shared<MemorySource>(L"test.xml", L"", text));
	}

	// Strides are 12 bytes in buffer 0 and 4 bytes in buffer 1, so five vertices take 60 + 20
	// bytes.
	VertexTool two_buffer_tool(std::uint32_t vertex_count)
	{
		VertexElements elements{{S::position, T::float3, 0}, {S::color, T::ubyte4, 1}};
		VertexElementUtil::prepare(elements);
		return VertexTool(elements, vertex_count);
	}

	// The fixed range ends at index 6 + 3 = 9. At 2 bytes each that fills exactly the 18-byte
	// index buffers used with it, and indices 1 to 4 fit the five vertices.
	SubMesh sub_mesh(const std::wstring &material, Vec3 min, Vec3 max)
	{
		SubMesh s;
		s.material = material;
		s.bounding_box = {min, max};
		s.offset = 6;
		s.count = 3;
		s.min_index = 1;
		s.max_index = 4;
		return s;
	}

	// Passes only if the action throws an ExtendedException with this type and exactly this
	// description. An exception of another type is not caught here and fails the test.
	void expect_failure(const std::function<void()> &action, ExtendedExceptionType type,
		const std::wstring &message)
	{
		try
		{
			action();
			ADD_FAILURE() << "no exception";
		}
		catch (const ExtendedException &e)
		{
			EXPECT_EQ(e.get_type(), static_cast<int>(type));
			EXPECT_EQ(e.get_description(), message);
		}
	}
}

TEST(Mesh, SetDataInstallsTheDataForGood)
{
	ResourceContext context;
	MemoryMesh mesh(L"generated", &context);
	EXPECT_FALSE(mesh.is_loaded());
	EXPECT_EQ(mesh.get_bounding_box().min, Vec3());
	EXPECT_EQ(mesh.get_bounding_box().max, Vec3());

	const auto tool = two_buffer_tool(5);
	auto indices = std::make_shared<MemoryBuffer>(18);
	mesh.set_data(tool, indices, {sub_mesh(L"a", {1, 1, 1}, {2, 2, 2})});
	EXPECT_TRUE(mesh.is_loaded());
	EXPECT_FALSE(mesh.is_reloadable());
	// 18 bytes of indices, 60 of positions and 20 of colours: 98 in all.
	EXPECT_EQ(mesh.get_memory_size(), 18u + 5 * 12 + 5 * 4);
	EXPECT_EQ(mesh.get_vertex_count(), 5u);
	EXPECT_EQ(mesh.get_strides(), (std::vector<std::uint32_t>{12, 4}));
	EXPECT_EQ(mesh.get_elements(), tool.get_elements());
	// The box always holds the origin.
	EXPECT_EQ(mesh.get_bounding_box().min, Vec3(0, 0, 0));
	EXPECT_EQ(mesh.get_bounding_box().max, Vec3(2, 2, 2));
	EXPECT_EQ(mesh.get_vertex_buffers(), tool.get_buffers());
	EXPECT_EQ(mesh.get_index_buffer(), indices);
	EXPECT_EQ(mesh.get_vertex_buffer_pointer(1), tool.get_buffers()[1]->get_data());
	EXPECT_EQ(mesh.get_index_buffer_pointer(), indices->get_data());
	EXPECT_EQ(mesh.get_index_bytes(), 2u);

	// This overload takes the buffers and the count separately, and the count given is the one
	// reported, although the buffers hold five vertices. The box joins both sub-meshes and the
	// origin: the least x is −4 from the second, the least z −3 from the first, and the greatest z
	// is 0 because both boxes end at or below it.
	mesh.set_data(tool.get_buffers(), tool, 3,
		indices, {sub_mesh(L"a", {-1, 2, -3}, {1, 3, -2}), sub_mesh(L"b", {-4, 0, 0}, {0, 0, 0})});
	EXPECT_EQ(mesh.get_vertex_count(), 3u);
	EXPECT_EQ(mesh.get_bounding_box().min, Vec3(-4, 0, -3));
	EXPECT_EQ(mesh.get_bounding_box().max, Vec3(1, 3, 0));

	// On a loaded mesh use has nothing to do. After unload the same call must throw, since data
	// from set_data has no file to come back from.
	mesh.use();
	mesh.unload();
	EXPECT_EQ(mesh.get_memory_size(), 0u);
	EXPECT_TRUE(mesh.get_vertex_buffers().empty());
	EXPECT_EQ(mesh.get_index_buffer(), nullptr);
	expect_failure([&] { mesh.use(); }, ExtendedExceptionType::internal_error,
		L"Can`t load mesh 'generated: 0', because resource is not reloadable.");
	EXPECT_FALSE(mesh.is_loaded());
}

TEST(Mesh, IndexWidthRule)
{
	ResourceContext context;
	MemoryMesh mesh(L"m", &context);
	// 65535 is the last count with 2-byte indices. The count is passed apart from the one-vertex
	// buffers, so the limit is tested without large allocations.
	for (const auto &[count, bytes, type] : {std::tuple{65535u, 2u, 0x1403u}, {65536u, 4u, 0x1405u}})
	{
		mesh.set_data(two_buffer_tool(1).get_buffers(), two_buffer_tool(1), count,
			std::make_shared<MemoryBuffer>(0), {});
		EXPECT_EQ(mesh.get_index_bytes(), bytes);
		EXPECT_EQ(mesh.get_index_type(), type);
	}
}

TEST(Mesh, PrintDumpsFormatCountAndSubMeshes)
{
	ResourceContext context;
	MemoryMesh mesh(L"m", &context);
	// Colour is printed first although position was listed first, so the elements are reordered on
	// their way into the mesh.
	mesh.set_data(two_buffer_tool(5), std::make_shared<MemoryBuffer>(18),
		{sub_mesh(L"meshes/wall.xml", {-1, 0, 0.5f}, {1, 2, 3})});
	std::wostringstream text;
	mesh.print(text);
	EXPECT_EQ(text.str(),
		L"[semantic] color [type] ubyte4 [buffer] 1 [offset] 0\n"
		L"[semantic] position [type] float3 [buffer] 0 [offset] 0\n"
		L"[vertex count] 5\n"
		L"[aabb] <-1, 0, 0.5>, <1, 2, 3> [material] meshes/wall.xml [offset] 6 [count] 3 "
		L"[min_index] 1 [max_index] 4\n");
}

TEST(Mesh, LoadsFromItsFileAndReloads)
{
	test::MeshWorld world;
	world.write_mesh("meshes/square.q3d", test::make_square());
	auto mesh = world.meshes->create_memory_mesh(L"square");
	mesh->set_file_name(L"meshes/square.q3d");
	mesh->use();
	ASSERT_TRUE(mesh->is_loaded());
	EXPECT_TRUE(mesh->is_reloadable());
	EXPECT_EQ(mesh->get_vertex_count(), 4u);
	// Four vertices of 32 bytes and six 2-byte indices, 140 bytes together.
	EXPECT_EQ(mesh->get_memory_size(), 4u * 32 + 6 * 2);
	ASSERT_EQ(mesh->get_sub_meshes().size(), 2u);
	// The file stores just upper.xml; the directory of the mesh file is put in front of it.
	EXPECT_EQ(mesh->get_sub_meshes()[1].material, L"meshes/upper.xml");
	// The stored box starts at −1 and is widened by 0.00001 on loading.
	EXPECT_NEAR(mesh->get_bounding_box().min.x, -1.00001f, 1e-6f);

	mesh->unload();
	EXPECT_EQ(mesh->get_memory_size(), 0u);
	mesh->use();
	EXPECT_EQ(mesh->get_vertex_count(), 4u);

	// A new file name means new contents.
	world.write_mesh("meshes/empty.q3d", formats::Q3dFile{});
	// Changing the name unloads the old contents at once, and the next use reads the new file. An
	// empty file is a valid mesh with no vertices.
	mesh->set_file_name(L"meshes/empty.q3d");
	EXPECT_FALSE(mesh->is_loaded());
	mesh->use();
	EXPECT_EQ(mesh->get_vertex_count(), 0u);
}

TEST(Mesh, FailedLoadsLeaveTheMeshUnloaded)
{
	test::MeshWorld world;
	// The 40 zero bytes after the tag make the file long enough for the magic number to be the
	// reported fault, and not its length.
	world.dir.write("bad.q3d", "q3dz" + std::string(40, '\0'));
	auto mesh = world.meshes->create_memory_mesh(L"m");
	mesh->set_file_name(L"missing.q3d");
	expect_failure([&] { mesh->use(); }, ExtendedExceptionType::file_not_found,
		L"Can`t find file 'missing.q3d'.");
	EXPECT_FALSE(mesh->is_loaded());
	// The failed load leaves the mesh usable: it takes another name and tries again, this time
	// failing for the new file's own reason.
	mesh->set_file_name(L"bad.q3d");
	expect_failure([&] { mesh->use(); }, ExtendedExceptionType::io_error,
		L"File 'bad.q3d' has wrong magic number.");
	EXPECT_FALSE(mesh->is_loaded());
	EXPECT_EQ(mesh->get_memory_size(), 0u);
}

TEST(Mesh, XmlRoundTrip)
{
	ResourceContext context;
	auto reader = xml("<mesh><name>house</name><file_name>meshes/house.q3d</file_name></mesh>");
	MemoryMesh mesh(*reader, &context);
	EXPECT_EQ(mesh.get_name(), L"house");
	EXPECT_EQ(mesh.get_file_name(), L"meshes/house.q3d");
	{
		// The inner block ends the writer's life before the file is read back.
		XmlWriter writer(L"mesh.xml");
		mesh.save_xml(writer);
	}
	const auto text = test::read_file("mesh.xml");
	EXPECT_NE(text.find("<mesh>\n\t<name>house</name>\n\t<file_name>meshes/house.q3d</file_name>\n</mesh>"),
		std::string::npos)
		<< text;

	// The same two elements in reverse order are refused, so name has to come before file_name.
	auto swapped = xml("<mesh><file_name>a</file_name><name>b</name></mesh>");
	EXPECT_THROW(MemoryMesh(*swapped, &context), ExtendedException);
}

TEST(VertexElement, XmlRoundTrip)
{
	{
		XmlWriter writer(L"element.xml");
		writer.start_element(L"format");
		// The constructor takes the buffer before the offset, 3 and then 20, while the XML has the
		// offset first.
		VertexElement(S::texture_coordinate_1, T::short2, 3, 20).save_xml(writer);
		writer.end_element();
	}
	const auto text = test::read_file("element.xml");
	EXPECT_NE(text.find("<vertex_element>\n\t\t<semantic>texture_coordinate_1</semantic>\n\t\t"
						"<type>short2</type>\n\t\t<offset>20</offset>\n\t\t<buffer>3</buffer>\n\t"
						"</vertex_element>"),
		std::string::npos)
		<< text;
	auto reader = xml(text);
	reader->read_element_start(L"format");
	VertexElement element;
	element.load_xml(*reader);
	EXPECT_EQ(element, VertexElement(S::texture_coordinate_1, T::short2, 3, 20));
	// Size and location are not in the XML and have to be derived on loading: short2 is 2 · 2 = 4
	// bytes, and the second texture coordinates use location 9.
	EXPECT_EQ(element.size, 4);
	EXPECT_EQ(element.location, 9);

	// Column 27 is where the bad value starts: the two opening tags before it take 16 + 10 = 26
	// characters.
	auto unknown = xml("<vertex_element><semantic>colour</semantic><type>float3</type>"
					   "<offset>0</offset><buffer>0</buffer></vertex_element>");
	expect_failure([&] { VertexElement().load_xml(*unknown); }, ExtendedExceptionType::io_error,
		L"Unknown value 'colour' for 'semantic' in 'test.xml' at line 1 column 27: "
		L"VertexElementSemanticType accepts position, normal, color, secondary_color, "
		L"matrix_weight, matrix_index, texture_coordinate_0, texture_coordinate_1, tangent, "
		L"terrain.");
	auto reordered = xml("<vertex_element><semantic>color</semantic><type>float3</type>"
						 "<buffer>0</buffer><offset>0</offset></vertex_element>");
	EXPECT_THROW(VertexElement().load_xml(*reordered), ExtendedException);
}

TEST(MeshManager, CreatesMeshesByTheQualitySettings)
{
	test::MeshWorld world;
	world.dir.write("meshs.xml",
		"<meshs><mesh><name>a</name><file_name>a.q3d</file_name></mesh>"
		"<texture/><mesh><name>b</name><file_name>b.q3d</file_name></mesh></meshs>");
	auto &manager = *world.meshes;
	EXPECT_EQ(manager.get_list_name(), L"meshs");
	// The unknown texture element between the meshes is logged as a warning and passed over, so
	// both meshes are still created. They are not loaded yet; their files do not even exist.
	manager.load_resources(L"meshs.xml");
	ASSERT_EQ(manager.get_resource_count(), 2u);
	EXPECT_NE(std::dynamic_pointer_cast<MemoryMesh>(manager.get_mesh(L"b")), nullptr);
	EXPECT_EQ(manager.get_mesh(L"b")->get_file_name(), L"b.q3d");
	EXPECT_EQ(manager.get_mesh(L"a")->get_id(), 1u);
	EXPECT_FALSE(manager.get_mesh(L"a")->is_loaded());
	EXPECT_NE(test::read_file("infos.log").find("Loading resource 'b' of type 'mesh'.\n"),
		std::string::npos);
	EXPECT_NE(test::read_file("warnings.log").find("Unkown resource 'texture'.\n"), std::string::npos);
	EXPECT_NE(std::dynamic_pointer_cast<MemoryMesh>(manager.create_mesh(L"c")), nullptr);

	// Allowing vertex buffer objects changes what create_mesh and the list loading produce from
	// here on. create_memory_mesh ignores the setting.
	world.context.get_quality_settings().set_allowed_extensions(
		{OpenglExtensionType::arb_vertex_buffer_object});
	manager.clear();
	manager.load_resources(L"meshs.xml");
	EXPECT_NE(std::dynamic_pointer_cast<HardwareMesh>(manager.get_mesh(L"a")), nullptr);
	// Ids continue after clear: a, b and c took 1 to 3, so the new a gets 4.
	EXPECT_EQ(manager.get_mesh(L"a")->get_id(), 4u);
	EXPECT_NE(std::dynamic_pointer_cast<HardwareMesh>(manager.create_mesh(L"c")), nullptr);
	EXPECT_NE(std::dynamic_pointer_cast<MemoryMesh>(manager.create_memory_mesh(L"d")), nullptr);

	expect_failure([&] { manager.get_mesh(L"x"); }, ExtendedExceptionType::item_not_found,
		L"Can`t find resource 'x' in 'meshs'.");
	auto reader = xml("<texture><name>t</name></texture>");
	// Moves the reader onto the texture element, where load_resource expects it. Called directly,
	// the method throws for an unknown element, which load_resources merely logs.
	reader->read();
	expect_failure([&] { manager.load_resource(*reader); }, ExtendedExceptionType::internal_error,
		L"Unkown resource 'texture'.");
}
