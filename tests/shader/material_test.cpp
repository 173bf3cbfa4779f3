/*
 * Tests how a compound material is built from XML and how one of its members is chosen. Helper
 * functions assemble the XML from strings; the compound is read from it, hands its name, surface,
 * blend and flags to its low, medium and high members, and picks one by the quality set in the
 * context. The manager applies the same choice while loading, unless told to keep the compound.
 * The last test follows requests for light buffers through the materials to the installed factory,
 * which is shared state and has to be taken out again.
 */
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/xml_file.hpp"
#include "loamwick/shader/complex_material.hpp"
#include "loamwick/shader/compound_material.hpp"
#include "loamwick/shader/light_buffer_factory.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/shader_material.hpp"
#include "loamwick/shader/simple_material.hpp"
#include "shader_test_support.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

using namespace loamwick;
using test::thrown_by;
using Q = MaterialQualityType;

namespace
{
	// The colour and alpha modes differ, so taking one for the other shows in the checks.
	const std::string blend_xml =
		"<blend><color_mode>max</color_mode><alpha_mode>add</alpha_mode>"
		"<source_color_function>source_alpha</source_color_function>"
		"<dest_color_function>one_minus_source_alpha</dest_color_function>"
		"<source_alpha_function>one</source_alpha_function>"
		"<dest_alpha_function>zero</dest_alpha_function><color>0 0 0 0</color></blend>";
	const std::string surface_xml =
		"<surface><emission>0 0 0 1</emission><ambient>0.5 0.5 0.5 1</ambient>"
		"<diffuse>1 0.5 0.25 1</diffuse><specular>0.5 0.25 1 1</specular>"
		"<shininess>12</shininess></surface>";

	// Lightning is spelt yes where transparent is true or false; the reader has to accept both
	// forms.
	std::string simple_xml(const std::string &texture, bool transparent = false)
	{
		return "<simple-material><texture_name>" + texture + "</texture_name><transparent>" +
			(transparent ? "true" : "false") + "</transparent><lightning>yes</lightning>" +
			"</simple-material>";
	}

	// The shader names carry the pass name, so finding lit_shadow_reciever under that pass proves
	// that the passes were not mixed up.
	std::string shader_material_xml()
	{
		std::string xml = "<shader-material>";
		for (const char *pass :
			{"selection", "shadow_caster", "shadow_reciever", "no_shadow_reciever"})
		{
			xml += std::string("<") + pass + "><shader>lit_" + pass + "</shader><parameters>" +
				"<auto_parameter><name>t</name><auto_type>time</auto_type></auto_parameter>" +
				"</parameters></" + pass + ">";
		}
		return xml + "</shader-material>";
	}

	std::string compound_xml(const std::string &name, const std::string &low,
		const std::string &medium, const std::string &high)
	{
		// Empty content gives a self-closing element, which the reader takes as a quality without
		// a member.
		const auto quality = [](const char *element, const std::string &content) {
			return content.empty() ? "<" + std::string(element) + "/>"
								   : "<" + std::string(element) + ">" + content + "</" +
					element + ">";
		};
		return "<compound-material><name>" + name + "</name>" + blend_xml + surface_xml +
			"<reflection>false</reflection><shadow_caster>no</shadow_caster><qualities>" +
			quality("low", low) + quality("medium", medium) + quality("high", high) +
			"</qualities></compound-material>";
	}

	std::shared_ptr<CompoundMaterial> read_compound(ResourceContext &context,
		const std::string &xml)
	{
		auto reader = test::reader_of(xml);
		return std::make_shared<CompoundMaterial>(reader, &context);
	}
}

TEST(CompoundMaterial, MembersInheritNameSurfaceBlendAndFlags)
{
	ResourceContext context;
	const auto compound = read_compound(context,
		compound_xml("stone", simple_xml("granite", true), "", shader_material_xml()));
	EXPECT_EQ(compound->get_name(), L"stone");
	EXPECT_FALSE(compound->is_reflection());
	EXPECT_FALSE(compound->is_shadow_caster());
	EXPECT_EQ(compound->get_blend().get_color_mode(), BlendModeType::max);
	EXPECT_EQ(compound->get_surface().get_diffuse(), (Vec4{1, 0.5f, 0.25f, 1}));
	EXPECT_FALSE(compound->get_sub_material(Q::medium));

	const auto simple =
		std::dynamic_pointer_cast<SimpleMaterial>(compound->get_sub_material(Q::low));
	ASSERT_TRUE(simple);
	EXPECT_EQ(simple->get_texture_name(), L"granite");
	EXPECT_TRUE(simple->is_transparent());
	EXPECT_TRUE(simple->is_lightning());
	const auto shader =
		std::dynamic_pointer_cast<ShaderMaterial>(compound->get_sub_material(Q::high));
	ASSERT_TRUE(shader);
	EXPECT_EQ(shader->get_pass(RenderPassType::shadow_reciever).shader_name,
		L"lit_shadow_reciever");
	EXPECT_EQ(shader->get_pass(RenderPassType::no_shadow_reciever).parameters.size(), 1u);
	// The members' own XML holds no name, surface or blend, so what is found here came from the
	// compound.
	for (const auto &member : {compound->get_sub_material(Q::low), compound->get_sub_material(Q::high)})
	{
		EXPECT_EQ(member->get_name(), L"stone");
		EXPECT_EQ(member->get_owner(), &context);
		EXPECT_EQ(member->get_surface(), compound->get_surface());
		EXPECT_EQ(member->get_blend(), compound->get_blend());
		EXPECT_FALSE(member->is_reflection());
		EXPECT_FALSE(member->is_shadow_caster());
	}

	{
		// The block destroys the writer before the file is opened again below.
		XmlWriter writer(L"compound.xml");
		compound->save_xml(writer);
	}
	FileSource source(L"compound.xml");
	XmlFile reader(source);
	const CompoundMaterial again(reader, &context);
	EXPECT_EQ(again.get_surface(), compound->get_surface());
	// An empty quality must survive saving and reading as empty.
	EXPECT_FALSE(again.get_sub_material(Q::medium));
	const auto reread = std::dynamic_pointer_cast<SimpleMaterial>(again.get_sub_material(Q::low));
	ASSERT_TRUE(reread);
	EXPECT_EQ(reread->get_texture_name(), L"granite");
	EXPECT_TRUE(reread->is_transparent());
	ASSERT_TRUE(std::dynamic_pointer_cast<ShaderMaterial>(again.get_sub_material(Q::high)));
}

TEST(CompoundMaterial, QualityWalksDownFromTheConfiguredOne)
{
	const std::string low = simple_xml("low_texture");
	const std::string medium = "<complex-material><first_texture_name>a</first_texture_name>"
							   "<second_texture_name>b</second_texture_name>"
							   "<transparent>0</transparent><lightning>0</lightning>"
							   "</complex-material>";
	const std::string high = shader_material_xml();
	struct Case
	{
		const char *name;
		bool low, medium, high;
		Q configured;
		const wchar_t *chosen; // type name, or the quality named in the failure
	};
	// The search starts at the configured quality and goes down only. With low and high present
	// and medium configured, medium is empty, so low is taken and high is never tried. With only
	// high present it fails, and the error names the configured medium, not the last one tried.
	const Case cases[] = {
		{"only low, high configured", true, false, false, Q::high, L"simple-material"},
		{"only high, medium configured", false, false, true, Q::medium, L"medium"},
		{"all, medium configured", true, true, true, Q::medium, L"complex-material"},
		{"low and high, high configured", true, false, true, Q::high, L"shader-material"},
		{"low and high, medium configured", true, false, true, Q::medium, L"simple-material"},
		{"none, low configured", false, false, false, Q::low, L"low"},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		ResourceContext context;
		context.get_quality_settings().set_material_quality(c.configured);
		// A missing member is passed as an empty string, which compound_xml turns into an empty
		// quality.
		const auto compound = read_compound(context, compound_xml("m", c.low ? low : "",
			c.medium ? medium : "", c.high ? high : ""));
		// The type names end in -material and the quality names do not, which tells expected
		// success from expected failure.
		if (std::wstring(c.chosen).find(L"-material") != std::wstring::npos)
		{
			EXPECT_EQ(compound->get_material()->get_type_name(), c.chosen);
			continue;
		}
		const auto e = thrown_by([&] { compound->get_material(); });
		EXPECT_EQ(e.get_type_name(), L"item_not_found");
		EXPECT_EQ(e.get_description(),
			L"Can`t find material quality '" + std::wstring(c.chosen) + L"' in material 'm'.");
	}
}

TEST(CompoundMaterial, XmlFailures)
{
	ResourceContext context;
	auto e = thrown_by([&] {
		// The name of the element picks the member's class, so an unknown one fails as an unknown
		// resource.
		read_compound(context, compound_xml("m", "<fancy-material/>", "", ""));
	});
	EXPECT_EQ(e.get_type_name(), L"internal_error");
	EXPECT_EQ(e.get_description(), L"Unkown resource 'fancy-material'.");

	e = thrown_by([&] {
		// A shader material needs its passes, so with selection alone the reader fails at
		// shadow_caster, the next one it looks for.
		read_compound(context, compound_xml("m", "", "", "<shader-material><selection>"
														  "<shader>s</shader><parameters/>"
														  "</selection></shader-material>"));
	});
	EXPECT_EQ(e.get_type_name(), L"io_error");
	EXPECT_NE(e.get_description().find(L"'shadow_caster'"), std::wstring::npos)
		<< e.get_text();

	e = thrown_by([&] {
		read_compound(context, compound_xml("m", "", "text", ""));
	});
	EXPECT_EQ(e.get_type_name(), L"io_error");
	// Searching backwards from position 0 can only match at the start, so the rest of the message
	// is left open.
	EXPECT_EQ(e.get_description().rfind(L"Expected an element node, but found node '#text'", 0),
		0u)
		<< e.get_text();
}

TEST(CompoundMaterial, EmptyQualityWithEndTagIsEmpty)
{
	ResourceContext context;
	// A start tag directly followed by its end tag reaches a streaming reader as two nodes, unlike
	// the self-closing form; both have to mean an empty quality.
	auto reader = test::reader_of("<compound-material><name>m</name>" + blend_xml + surface_xml +
		"<reflection>1</reflection><shadow_caster>1</shadow_caster><qualities><low></low>"
		"<medium/><high>" +
		simple_xml("t") + "</high></qualities></compound-material>");
	const CompoundMaterial compound(reader, &context);
	EXPECT_FALSE(compound.get_sub_material(Q::low));
	EXPECT_TRUE(compound.get_sub_material(Q::high));
}

TEST(MaterialManager, ReplacesCompoundsByTheirSelectedMember)
{
	test::ShaderResources resources;
	// Medium sends grass, which has only low and high, down to its low member, while rock is taken
	// at medium.
	resources.context.get_quality_settings().set_material_quality(Q::medium);
	resources.add_file(L"materials.xml",
		"<materials>" + compound_xml("grass", simple_xml("grass"), "", shader_material_xml()) +
			"<light/>" + compound_xml("rock", "", simple_xml("rock"), "") + "</materials>");
	const auto manager = resources.context.get_material_manager();
	manager->load_resources(L"materials.xml");
	// The light element between the two compounds neither counts as a resource nor stops the
	// loading.
	EXPECT_EQ(manager->get_resource_count(), 2u);
	EXPECT_EQ(manager->get_material(L"grass")->get_type_name(), L"simple-material");
	EXPECT_EQ(manager->get_material(L"rock")->get_type_name(), L"simple-material");
	EXPECT_EQ(manager->get_material(L"grass")->get_id(), 1u);
	const auto infos = test::read_file("infos.log");
	// The log names the member's type, so the compound was replaced before the resource was
	// reported.
	EXPECT_NE(infos.find("Loading resource 'rock' of type 'simple-material'.\n"),
		std::string::npos);

	manager->clear();
	// With this set, the manager stores the compound itself, which then picks its member in
	// get_material. It has to be set before the load it is to affect.
	manager->set_keep_compound(true);
	manager->load_resources(L"materials.xml");
	const auto grass = manager->get_material(L"grass");
	EXPECT_EQ(grass->get_type_name(), L"compound-material");
	EXPECT_EQ(std::static_pointer_cast<CompoundMaterial>(grass)->get_material()->get_type_name(),
		L"simple-material");

	const auto e = thrown_by([&] {
		auto reader = test::reader_of("<simple-material/>");
		// Moves the reader onto the element, where load_resource expects it.
		reader.read();
		manager->load_resource(reader);
	});
	// Outside a compound a simple material is not a known resource, though the manager can create
	// materials directly.
	EXPECT_EQ(e.get_description(), L"Unkown resource 'simple-material'.");
	EXPECT_EQ(manager->create_shader_material(L"water")->get_type_name(), L"shader-material");
	EXPECT_TRUE(manager->has_resource(L"water"));
}

namespace
{
	/// Records which kind of light buffer was asked for, and for which material.
	class RecordingFactory : public LightBufferFactory
	{
	public:
		// Returning null is enough, as the test looks only at the recorded calls.
		std::shared_ptr<LightBuffer> create_default_light_buffer(
			const std::shared_ptr<Material> &material) override
		{
			calls.push_back({L"default", material});
			return nullptr;
		}
		std::shared_ptr<LightBuffer> create_shader_light_buffer(
			const std::shared_ptr<Material> &material) override
		{
			calls.push_back({L"shader", material});
			return nullptr;
		}

		std::vector<std::pair<std::wstring, std::shared_ptr<Material>>> calls;
	};
}

TEST(Material, LightBuffersComeFromTheInstalledFactory)
{
	ResourceContext context;
	const auto simple = std::make_shared<SimpleMaterial>(L"s", &context);
	// Relies on no factory being installed yet; the failed request is also not among the four
	// calls counted later.
	auto e = thrown_by([&] { simple->create_light_buffer(simple); });
	EXPECT_EQ(e.get_type_name(), L"internal_error");
	EXPECT_EQ(e.get_description(), L"No light buffer factory is installed.");

	const auto factory = std::make_shared<RecordingFactory>();
	LightBufferFactory::install(factory);
	const auto complex = std::make_shared<ComplexMaterial>(L"c", &context);
	const auto shader = std::make_shared<ShaderMaterial>(L"h", &context);
	const auto compound = std::make_shared<CompoundMaterial>(L"k", &context);
	// Low can be reached from each configured quality, since the choice walks downwards, so the
	// test need not set one.
	compound->set_sub_material(Q::low, shader);
	simple->create_light_buffer(simple);
	complex->create_light_buffer(complex);
	shader->create_light_buffer(shader);
	// The compound forwards to its member but hands on its own pointer.
	compound->create_light_buffer(compound);
	// The installed factory outlives the test unless it is removed, and would go on recording for
	// others.
	LightBufferFactory::install(nullptr);

	ASSERT_EQ(factory->calls.size(), 4u);
	EXPECT_EQ(factory->calls[0].first, L"default");
	EXPECT_EQ(factory->calls[0].second, simple);
	EXPECT_EQ(factory->calls[1].first, L"default");
	EXPECT_EQ(factory->calls[2].first, L"shader");
	EXPECT_EQ(factory->calls[3].first, L"shader");
	EXPECT_EQ(factory->calls[3].second, compound);
}
