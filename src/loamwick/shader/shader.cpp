/*
 * Builds an OpenGL program from shader files, finds its uniforms and feeds them from constant and
 * automatic parameters. Loading compiles, links, records every uniform that has a location, gives
 * samplers their texture units and sends the constants once, since a program keeps its uniform
 * values. Automatic parameters are resolved at that time into small records of location, type and
 * size, which are then sent for drawing without further name lookups. Every send goes to the
 * program that is current, so a shader must be in use before its automatic values are set.
 * Changing files or parameters unloads the program, because everything recorded was derived from
 * them.
 */
#include "loamwick/shader/shader.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/image/material_surface.hpp"
#include "loamwick/image/texture.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/shader/auto_parameter.hpp"
#include "loamwick/shader/constant_parameter.hpp"
#include "loamwick/shader/material_textures.hpp"
#include "loamwick/shader/scene_shader_data.hpp"
#include "loamwick/shader/shader_light_data.hpp"
#include "loamwick/shader/shader_object.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace loamwick
{
	namespace
	{
		// The default argument is evaluated at the call, so the error reports the place of the
		// failed switch and not this helper.
		[[noreturn]] void fail_switch(long long value,
			std::source_location where = std::source_location::current())
		{
			throw internal_error(format_message(L"Can`t find value %1% in the switch", value), where);
		}

		// The non-square matrix calls come with OpenGL 2.1; a 2.0 driver leaves them unloaded.
		template <typename Function>
		Function require_2_1(Function function, ParameterType type)
		{
			if (function == nullptr)
			{
				throw internal_error(
					format_message(L"Can`t send uniform of type '%1%', because only OpenGL %2% is "
								   L"supported and not OpenGL 2.1.",
						type, get_opengl_version()));
			}
			return function;
		}

		/// The 3 × 4 rows of an object transform, column by column as a GLSL mat4x3 takes them.
		std::array<float, 12> transform_columns(ObjectTransform transform)
		{
			// Turns row-by-row storage into column-by-column storage. The fourth column, at
			// indices 3, 7 and 11 of the transform, ends up at 9, 10 and 11 of the result.
			std::array<float, 12> columns{};
			for (std::size_t column = 0; column < 4; ++column)
			{
				for (std::size_t row = 0; row < 3; ++row)
				{
					columns[column * 3 + row] = transform[row * 4 + column];
				}
			}
			return columns;
		}

		/// Whether the elements of the light array that the datum sends are the same in both.
		bool same_light_values(const AutoParameterData &data, const ShaderLightData &a,
			const ShaderLightData &b)
		{
			const auto &from_a = AutoParameterUtil::get_light_values(data.auto_type, a);
			const auto &from_b = AutoParameterUtil::get_light_values(data.auto_type, b);
			std::size_t first = 0;
			// Only the elements that would be sent count: an array size of 4 compares the first
			// four lights, and a size above the length of the light array is cut to that length.
			std::size_t count = std::min<std::size_t>(data.array_size, from_a.size());
			if (AutoParameterUtil::is_one_light(data.auto_type))
			{
				if (data.extra < 0 || static_cast<std::size_t>(data.extra) >= from_a.size())
				{
					// Sending it fails as it did for the first draw call.
					return false;
				}
				// A datum for a single light compares just that one, so a change in another light
				// doesn't cause a send.
				first = static_cast<std::size_t>(data.extra);
				count = 1;
			}
			return std::memcmp(from_a[first].data(), from_b[first].data(),
					   count * sizeof(Vec4)) == 0;
		}

		bool same_transform(ObjectTransform a, ObjectTransform b)
		{
			// Compares bytes, not numbers: 0.0 and -0.0 count as different, which costs one
			// needless send but never skips a needed one.
			return std::memcmp(a.data(), b.data(), a.size_bytes()) == 0;
		}

		const float *first_light(const ShaderLightData::Array &values, std::int32_t index)
		{
			// The sign is tested before the cast, as -1 would otherwise turn into a huge unsigned
			// index. With eight elements, 7 is the last index accepted. The pointer returned leads
			// into the caller's array.
			if (index < 0 || static_cast<std::size_t>(index) >= values.size())
			{
				throw internal_error(format_message(L"Light index %1% is not below %2%.", index,
										 values.size()));
			}
			return values[static_cast<std::size_t>(index)].data();
		}
	}

	Shader::Shader(const std::wstring &name, ResourceContext *owner) : Resource(name, owner)
	{
	}

	// The name is empty at first because it is only known once the XML has been read.
	Shader::Shader(XmlReader &reader, ResourceContext *owner) : Resource(L"", owner)
	{
		load_xml(reader);
	}

	// Unloading has to happen in this destructor: once the base class destructor runs, virtual
	// calls no longer reach do_unload. An OpenGL context must be current for the program to be
	// deleted.
	Shader::~Shader()
	{
		unload();
	}

	// The linked program was built from the former files, so it is dropped before they are
	// replaced.
	void Shader::set_vertex_shaders(const std::vector<std::wstring> &files)
	{
		unload();
		vertex_shaders = files;
	}

	void Shader::set_fragment_shaders(const std::vector<std::wstring> &files)
	{
		unload();
		fragment_shaders = files;
	}

	// Constants were sent and automatic records built from the former list, so a new list needs a
	// new program too.
	void Shader::set_parameters(const Parameters &value)
	{
		unload();
		parameters = value;
	}

	// Gives null for an unknown name, and for any name while no program is loaded. The pointer
	// leads into the uniform table and is valid only until the program is released. Arrays are
	// found by their plain name, without a subscript.
	const UniformInfo *Shader::find_uniform(const std::wstring &name) const
	{
		const auto found = uniforms.find(name);
		return found == uniforms.end() ? nullptr : &found->second;
	}

	const UniformInfo &Shader::get_uniform(const std::wstring &name) const
	{
		const auto *uniform = find_uniform(name);
		if (uniform == nullptr)
		{
			throw invalid_parameter(format_message(L"Can`t find uniform '%1%'.", name));
		}
		return *uniform;
	}

	void Shader::do_load()
	{
		if (!has_opengl_version_2_0())
		{
			throw internal_error(format_message(L"Can`t use shaders, because only OpenGL %1% is "
												L"supported and not OpenGL 2.0.",
									 get_opengl_version()));
		}
		try
		{
			build_program();
		}
		catch (...)
		{
			// The next use starts from scratch; nothing of the failed program stays behind.
			gl::glUseProgram(0);
			// OpenGL keeps a deleted program alive while it is current, which is why program 0 is
			// selected before this. Releasing also clears tables that were filled before the
			// failure.
			release_program();
			throw;
		}
	}

	// The order matters: attribute locations only take effect at the next link, uniforms can be
	// queried only after it, and values can be sent only while the program is current. Parameters
	// come last because they are matched against the uniforms collected before.
	void Shader::build_program()
	{
		program = gl::glCreateProgram();
		attach_stage(GL_VERTEX_SHADER, vertex_shaders);
		attach_stage(GL_FRAGMENT_SHADER, fragment_shaders);
		bind_attribute_locations();
		link();
		gl::glUseProgram(program);
		collect_uniforms();
		check_attributes();
		// Needed only during loading, as the program keeps the constants after they are sent; the
		// automatic and texture records stay in members for drawing.
		ConstantParameterDatas constant_datas;
		build_parameter_datas(parameters, auto_datas, constant_datas, texture_datas);
		send_constant_parameters(constant_datas);
		gl::glUseProgram(0);
	}

	void Shader::attach_stage(GLenum stage, const std::vector<std::wstring> &files)
	{
		// The owner supplies the file system, so a shader without one is accepted as long as it
		// names no files.
		if (get_owner() == nullptr && !files.empty())
		{
			throw internal_error(format_message(L"Shader '%1%' has no file system.", get_name()));
		}
		// One object per file: all of a stage's files link together, so a stage can be split
		// into a library of functions and its main.
		for (const auto &file : files)
		{
			ShaderObject object(stage, get_owner()->get_file_system());
			object.set_source(file);
			object.compile();
			// An attached shader object lives on as part of the program even if its own handle is
			// deleted at the end of this iteration.
			gl::glAttachShader(program, object.get_object());
		}
	}

	// Gives each vertex semantic the same location in every program, so vertex data can be set up
	// without asking the shader. OpenGL accepts names that the program doesn't declare, so the
	// whole table can be bound.
	void Shader::bind_attribute_locations()
	{
		for (const auto &semantic : VertexElementSemanticTypeUtil::rows())
		{
			gl::glBindAttribLocation(program, static_cast<GLuint>(semantic.location),
				wstring_to_ascii(semantic.name).c_str());
		}
	}

	void Shader::link()
	{
		gl::glLinkProgram(program);
		GLint status = GL_FALSE;
		gl::glGetProgramiv(program, GL_LINK_STATUS, &status);
		// Read before the status is tested because both outcomes use it: a failed link puts it in
		// the error, and a successful one may still carry warnings worth logging.
		const auto log = get_program_info_log(program);
		if (status != GL_TRUE)
		{
			throw opengl_error(format_message(L"Program link error: %1%", log));
		}
		log_info(LogCategoryType::shader, format_message(L"Program link successful: %1%", log));
	}

	void Shader::collect_uniforms()
	{
		GLint max_length = 0;
		GLint count = 0;
		gl::glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &max_length);
		gl::glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
		next_texture_unit = 0;
		// Holds at least two characters, so the buffer is valid even when the program has no
		// active uniforms and the reported length is 0.
		std::vector<GLchar> buffer(static_cast<std::size_t>(std::max(max_length, 1)) + 1, '\0');
		for (GLint i = 0; i < count; ++i)
		{
			GLsizei length = 0;
			GLint size = 0;
			GLenum gl_type = 0;
			gl::glGetActiveUniform(program, static_cast<GLuint>(i),
				static_cast<GLsizei>(buffer.size()), &length, &size, &gl_type, buffer.data());
			std::string name(buffer.data(), static_cast<std::size_t>(std::max(length, 0)));
			// OpenGL reports an array as "weights[0]", which is stored as "weights". A name such
			// as "lights[2].color" doesn't end in a bracket and keeps its subscript.
			const auto bracket = name.rfind('[');
			if (!name.empty() && name.back() == ']' && bracket != std::string::npos)
			{
				name.erase(bracket);
			}
			const GLint location = gl::glGetUniformLocation(program, name.c_str());
			// Built-in uniforms are listed as active but have no location, so there is nothing to
			// send to them.
			if (location < 0)
			{
				continue;
			}
			const auto type = ParameterTypeUtil::convert(static_cast<long long>(gl_type));
			UniformInfo info{ascii_to_wstring(name), type, size, location, 0};
			if (is_sampler(type))
			{
				// Each array element gets a unit of its own. If the next free unit is 2, a sampler
				// array of size 3 receives 2, 3 and 4, its record keeps 2 as the first, and 5
				// becomes the next free one.
				info.texture_unit = next_texture_unit;
				std::vector<GLint> units(static_cast<std::size_t>(size));
				for (GLint unit = 0; unit < size; ++unit)
				{
					units[static_cast<std::size_t>(unit)] =
						static_cast<GLint>(next_texture_unit) + unit;
				}
				// Sends the units at once, so drawing only has to bind textures to them. This
				// relies on build_program having made the program current.
				set_parameter(type, location, size, units.data());
				next_texture_unit += static_cast<std::uint32_t>(size);
			}
			uniforms.insert_or_assign(info.name, info);
		}
	}

	// A semantic that the program doesn't use yields false, whereas one at another location than
	// the table's throws, since its vertex data would go to the wrong input.
	bool Shader::has_attribute(VertexElementSemanticType semantic) const
	{
		const auto &entry = VertexElementSemanticTypeUtil::get_data(semantic);
		const GLint location =
			gl::glGetAttribLocation(program, wstring_to_ascii(entry.name).c_str());
		if (location == -1)
		{
			return false;
		}
		if (location != entry.location)
		{
			throw internal_error(format_message(L"Vertex attribute location for vertex semantic "
												L"'%1%' should be %2%, but is %3%.",
									 entry.name, entry.location, location));
		}
		return true;
	}

	void Shader::check_attributes() const
	{
		for (const auto &semantic : VertexElementSemanticTypeUtil::rows())
		{
			// The result is ignored on purpose of this check: unused semantics are fine, and a
			// wrong location throws by itself.
			has_attribute(semantic.value);
		}
	}

	void Shader::check() const
	{
		// Validation judges the program against the current OpenGL state, so the answer holds only
		// for the textures and other state set at the time of the call.
		gl::glValidateProgram(program);
		GLint status = GL_FALSE;
		gl::glGetProgramiv(program, GL_VALIDATE_STATUS, &status);
		if (status != GL_TRUE)
		{
			throw opengl_error(
				format_message(L"Program validate error: %1%", get_program_info_log(program)));
		}
	}

	// Works on a half-built program as well as a complete one, and a second call finds nothing
	// left to delete. The texture unit counter restarts because the next program numbers its
	// samplers afresh.
	void Shader::release_program()
	{
		if (program != 0)
		{
			gl::glDeleteProgram(program);
		}
		program = 0;
		next_texture_unit = 0;
		auto_datas.clear();
		uniforms.clear();
		texture_datas.clear();
	}

	void Shader::do_unload()
	{
		release_program();
	}

	void Shader::do_use()
	{
		gl::glUseProgram(program);
		for (const auto &data : texture_datas)
		{
			// Selects the unit that the sampler uniform was pointed at during loading, before the
			// texture is put to use.
			gl::glActiveTexture(GL_TEXTURE0 + data.unit);
			data.texture->use();
		}
	}

	// The type decides whether the data is read as floats or integers, so the caller must pass
	// memory of the matching kind. The count is in elements, not single numbers: two vec3 values
	// are a count of 2 and six floats. Booleans and samplers travel as integers.
	void Shader::set_parameter(ParameterType type, GLint location, GLsizei count, const void *data)
	{
		const auto *f = static_cast<const GLfloat *>(data);
		const auto *i = static_cast<const GLint *>(data);
		using T = ParameterType;
		switch (type)
		{
		case T::float1:
			return gl::glUniform1fv(location, count, f);
		case T::vec2:
			return gl::glUniform2fv(location, count, f);
		case T::vec3:
			return gl::glUniform3fv(location, count, f);
		case T::vec4:
			return gl::glUniform4fv(location, count, f);
		case T::int1:
		case T::bool1:
		case T::sampler_1d:
		case T::sampler_2d:
		case T::sampler_3d:
		case T::sampler_cube:
		case T::sampler_1d_shadow:
		case T::sampler_2d_shadow:
			return gl::glUniform1iv(location, count, i);
		case T::ivec2:
		case T::bvec2:
			return gl::glUniform2iv(location, count, i);
		case T::ivec3:
		case T::bvec3:
			return gl::glUniform3iv(location, count, i);
		case T::ivec4:
		case T::bvec4:
			return gl::glUniform4iv(location, count, i);
		case T::mat2:
			// GL_FALSE means that matrices are not transposed on the way, so callers must supply
			// them column by column.
			return gl::glUniformMatrix2fv(location, count, GL_FALSE, f);
		case T::mat3:
			return gl::glUniformMatrix3fv(location, count, GL_FALSE, f);
		case T::mat4:
			return gl::glUniformMatrix4fv(location, count, GL_FALSE, f);
		case T::mat2x3:
			return require_2_1(gl::glUniformMatrix2x3fv, type)(location, count, GL_FALSE, f);
		case T::mat2x4:
			return require_2_1(gl::glUniformMatrix2x4fv, type)(location, count, GL_FALSE, f);
		case T::mat3x2:
			return require_2_1(gl::glUniformMatrix3x2fv, type)(location, count, GL_FALSE, f);
		case T::mat3x4:
			return require_2_1(gl::glUniformMatrix3x4fv, type)(location, count, GL_FALSE, f);
		case T::mat4x2:
			return require_2_1(gl::glUniformMatrix4x2fv, type)(location, count, GL_FALSE, f);
		case T::mat4x3:
			return require_2_1(gl::glUniformMatrix4x3fv, type)(location, count, GL_FALSE, f);
		}
		// Every enumerator returns above, so only a number outside the enumeration gets here.
		fail_switch(static_cast<long long>(type));
	}

	void Shader::send_constant_parameters(const ConstantParameterDatas &constant_datas)
	{
		for (const auto &data : constant_datas)
		{
			set_parameter(data.type, data.location, static_cast<GLsizei>(data.count),
				data.parameter->get_values());
		}
	}

	// Matches each parameter to a uniform by name and sorts it by what it needs later: textures to
	// bind, automatic values to compute for drawing, or constants to send once. It reads the
	// uniform table, so the program must have been linked and its uniforms collected.
	void Shader::build_parameter_datas(const Parameters &list, AutoParameterDatas &auto_out,
		ConstantParameterDatas &constant_out, TextureDatas &texture_out) const
	{
		auto_out.clear();
		constant_out.clear();
		for (const auto &parameter : list)
		{
			const auto *uniform = find_uniform(parameter->get_name());
			// Only a warning, because GLSL compilers remove uniforms that don't affect the output,
			// and a declared parameter may therefore have no counterpart.
			if (uniform == nullptr)
			{
				log_warning(LogCategoryType::shader,
					format_message(L"Shader '%1%' has no uniform named '%2%'.", get_name(),
						parameter->get_name()));
				continue;
			}
			if (const auto automatic = std::dynamic_pointer_cast<const AutoParameter>(parameter))
			{
				if (is_sampler(automatic->get_type()))
				{
					// No value is recorded for sending: the sampler uniform already holds its
					// unit, so only the texture and that unit are kept.
					texture_out.push_back(
						{get_owner_texture(get_owner(), automatic->get_texture_name(), get_name()),
							uniform->texture_unit});
					continue;
				}
				auto array_size = automatic->get_array_size();
				if (static_cast<std::uint32_t>(uniform->size) < array_size)
				{
					log_warning(LogCategoryType::shader,
						format_message(L"Uniform '%1%' is too small for auto parameter '%2%'.",
							uniform->name, parameter->get_name()));
					// More than the uniform holds is an OpenGL error for a plain uniform.
					array_size = static_cast<std::uint32_t>(uniform->size);
				}
				auto_out.push_back({automatic->get_auto_type(), automatic->get_type(),
					uniform->location, array_size, automatic->get_extra()});
				continue;
			}
			if (const auto constant =
					std::dynamic_pointer_cast<const ConstantParameter>(parameter))
			{
				add_constant_parameter(constant, *uniform, constant_out);
				continue;
			}
			throw internal_error(format_message(L"Paramter '%1%' must be an AutoParameter or a "
												L"ConstantParameter.",
									 parameter->get_name()));
		}
	}

	void Shader::add_constant_parameter(const std::shared_ptr<const ConstantParameter> &parameter,
		const UniformInfo &uniform, ConstantParameterDatas &constant_out) const
	{
		if (is_sampler(parameter->get_type()))
		{
			throw internal_error(format_message(L"Constant paramter '%1%' must not be a sampler.",
									 parameter->get_name()));
		}
		// The count is in elements; a parameter with 10 for a uniform that holds 6 logs a warning
		// and sends the first 6.
		auto count = parameter->get_count();
		if (static_cast<std::uint32_t>(uniform.size) < count)
		{
			log_warning(LogCategoryType::shader,
				format_message(L"Uniform '%1%' is too small for parameter '%2%'.", uniform.name,
					parameter->get_name()));
			count = static_cast<std::uint32_t>(uniform.size);
		}
		// The record shares ownership of the parameter, so its values still exist when they are
		// sent.
		constant_out.push_back({parameter->get_type(), uniform.location, count, parameter});
	}

	// Finds the current value of one automatic parameter and sends it to the current program.
	// Values assembled in local variables may be passed by address, because OpenGL copies them
	// during the call.
	void Shader::set_auto_parameter(const MaterialSurface &surface, const AutoParameterData &data,
		const SceneShaderData &scene, ObjectTransform transform,
		const ShaderLightData &lights) const
	{
		const auto send = [&data](const void *values, std::uint32_t count) {
			// The smaller count wins, so neither the source array is overrun nor the recorded size
			// of the uniform exceeded.
			set_parameter(data.type, data.location,
				static_cast<GLsizei>(std::min(count, data.array_size)), values);
		};
		const auto send_one = [&send](const void *values) { send(values, 1); };
		// Light arrays hold eight elements; a larger uniform gets no more than those.
		const auto send_lights = [&send](const ShaderLightData::Array &values) {
			send(values.data(), static_cast<std::uint32_t>(values.size()));
		};
		const auto send_light = [&](const ShaderLightData::Array &values) {
			send_one(first_light(values, data.extra));
		};

		const auto &entry = AutoParameterUtil::get_data(data.auto_type);
		// Nothing is sent for this source, so the uniform keeps the value it has.
		if (entry.source == AutoParameterSourceType::nothing)
		{
			return;
		}
		if (entry.source == AutoParameterSourceType::lights)
		{
			const auto &values = AutoParameterUtil::get_light_values(data.auto_type, lights);
			// For a single light, the extra value of the datum is the index into the array;
			// otherwise the array is sent from its first element.
			return AutoParameterUtil::is_one_light(data.auto_type) ? send_light(values)
																   : send_lights(values);
		}
		// The values that the engine computes, one way each.
		using A = AutoParameterType;
		switch (data.auto_type)
		{
		case A::time:
			return send_one(&scene.time);
		case A::cos_time:
			return send_one(&scene.cos_time);
		case A::sin_time:
			return send_one(&scene.sin_time);
		case A::tan_time:
			return send_one(&scene.tan_time);
		case A::packed_time:
		{
			const Vec4 packed{scene.time, scene.cos_time, scene.sin_time, scene.tan_time};
			return send_one(packed.data());
		}
		case A::scene_ambient_color:
			return send_one(scene.ambient_color.data());
		case A::surface_ambient_color:
			return send_one(surface.get_ambient().data());
		case A::surface_diffuse_color:
			return send_one(surface.get_diffuse().data());
		case A::surface_specular_color:
			return send_one(surface.get_specular().data());
		case A::surface_emissive_color:
			return send_one(surface.get_emission().data());
		case A::surface_shininess:
		{
			const float shininess = surface.get_shininess();
			return send_one(&shininess);
		}
		case A::surface_specular_color_and_shininess:
		{
			const Vec4 value{surface.get_specular_color(), surface.get_shininess()};
			return send_one(value.data());
		}
		case A::derived_scene_ambient_color:
		{
			const Vec4 value = scene.ambient_color * surface.get_ambient();
			return send_one(value.data());
		}
		case A::derived_scene_color:
		{
			const Vec4 value =
				scene.ambient_color * surface.get_ambient() + surface.get_emission();
			return send_one(value.data());
		}
		case A::fog_color:
			return send_one(scene.fog_color.data());
		case A::fog_params:
			return send_one(scene.fog_params.data());
		case A::world_matrix_4x3:
		{
			// The transform is stored by rows, while the matrix call expects columns, hence the
			// reordering.
			const auto columns = transform_columns(transform);
			return send_one(columns.data());
		}
		case A::world_matrix_triple_vec4:
			// The rows go out unchanged as three vectors of four floats, so the shader receives
			// rows here and not the columns of the matrix variant.
			return send(transform.data(), 3);
		case A::shadow_matrix:
		{
			const auto columns = scene.shadow_matrix.column_major();
			return send_one(columns.data());
		}
		case A::reflection_matrix:
		{
			const auto columns = scene.reflection_matrix.column_major();
			return send_one(columns.data());
		}
		case A::camera_position:
			// Passes the address of x and relies on y and z following it directly in memory.
			return send_one(&scene.camera_position.x);
		case A::z_params:
			return send_one(scene.z_params.data());
		default:
			break;
		}
		fail_switch(static_cast<long long>(data.auto_type));
	}

	// Sends everything, whatever was sent before. The shader's own records come second, so they
	// win if both lists feed the same uniform.
	void Shader::set_auto_parameters(const AutoParameterDatas &datas,
		const MaterialSurface &surface, const SceneShaderData &scene, ObjectTransform transform,
		const ShaderLightData &lights) const
	{
		for (const auto &data : datas)
		{
			set_auto_parameter(surface, data, scene, transform, lights);
		}
		for (const auto &data : auto_datas)
		{
			set_auto_parameter(surface, data, scene, transform, lights);
		}
	}

	// Sends only what differs from the previous object, counting on the program to still hold that
	// object's values. A full set_auto_parameters call must therefore come first, with the same
	// surface and scene, and the previous transform and lights must be the ones last sent.
	void Shader::set_object_auto_parameters(const AutoParameterDatas &datas,
		const MaterialSurface &surface, const SceneShaderData &scene, ObjectTransform transform,
		const ShaderLightData &lights, ObjectTransform previous_transform,
		const ShaderLightData &previous_lights) const
	{
		const auto send_changed = [&](const AutoParameterData &data) {
			switch (AutoParameterUtil::get_source(data.auto_type))
			{
			case AutoParameterSourceType::transform:
				if (same_transform(transform, previous_transform))
				{
					return;
				}
				break;
			case AutoParameterSourceType::lights:
				if (same_light_values(data, lights, previous_lights))
				{
					return;
				}
				break;
			// Values from other sources don't depend on the object, so those sent for the first
			// one still hold.
			default:
				return;
			}
			set_auto_parameter(surface, data, scene, transform, lights);
		};
		for (const auto &data : datas)
		{
			send_changed(data);
		}
		for (const auto &data : auto_datas)
		{
			send_changed(data);
		}
	}

	// Tells whether no location occurs twice across both lists; locations 3, 5 and 3 give false.
	// Skipping unchanged values depends on this: with a shared uniform, a changed value from the
	// first list could be sent while the unchanged one from the second, which should win, is left
	// out.
	bool Shader::feeds_each_uniform_once(const AutoParameterDatas &datas) const
	{
		std::vector<std::int32_t> locations;
		locations.reserve(datas.size() + auto_datas.size());
		for (const auto *list : {&datas, &auto_datas})
		{
			for (const auto &data : *list)
			{
				if (std::find(locations.begin(), locations.end(), data.location) !=
					locations.end())
				{
					return false;
				}
				locations.push_back(data.location);
			}
		}
		return true;
	}

	// Reads the name, the files and the parameters in that fixed order, the same in which
	// do_save_to_xml writes them.
	void Shader::do_load_from_xml(XmlReader &reader)
	{
		set_name(reader.read_value<std::wstring>(L"name"));
		reader.read_element_start(L"files");
		// As an empty element has no end node, the loop and the check of the closing name are both
		// skipped.
		if (!reader.is_empty_element())
		{
			while (reader.read() && !reader.is_element_end())
			{
				const auto name = reader.get_name();
				if (reader.is_element() && name == L"vertex_shader")
				{
					vertex_shaders.push_back(reader.read_element_text());
				}
				else if (reader.is_element() && name == L"fragment_shader")
				{
					fragment_shaders.push_back(reader.read_element_text());
				}
				else
				{
					throw io_error(format_message(L"Unkown shader file type %1%.", name));
				}
			}
			reader.check_node_name(L"files");
		}
		parameters.load(reader);
	}

	void Shader::do_save_to_xml(XmlWriter &writer) const
	{
		writer.write_element(L"name", get_name());
		writer.start_element(L"files");
		// Vertex files are written before fragment files, so a mixed sequence comes back grouped
		// by stage, with the order inside each stage kept.
		for (const auto &file : vertex_shaders)
		{
			writer.write_element(L"vertex_shader", file);
		}
		for (const auto &file : fragment_shaders)
		{
			writer.write_element(L"fragment_shader", file);
		}
		writer.end_element();
		parameters.save(writer);
	}
}
