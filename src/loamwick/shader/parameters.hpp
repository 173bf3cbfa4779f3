#pragma once

#include "loamwick/shader/basic_parameter.hpp"
#include "loamwick/shader/auto_parameter_type.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace loamwick
{
	class XmlReader;
	class XmlWriter;

	/// The parameters of a shader or of one pass of a shader material, in declaration order.
	/// Copies clone every parameter.
	class Parameters
	{
	public:
		/// One parameter, shared by the copies of a list until they clone it.
		using ParameterPtr = std::shared_ptr<BasicParameter>;
		/// The parameters in declaration order.
		using List = std::vector<ParameterPtr>;

		Parameters() = default;
		/// A copy with a clone of every parameter.
		Parameters(const Parameters &other);
		/// Replaces the list with clones of the other's parameters.
		Parameters &operator=(const Parameters &other);
		/// Takes the other's parameters.
		Parameters(Parameters &&) = default;
		/// Takes the other's parameters.
		Parameters &operator=(Parameters &&) = default;

		/// Reads a "parameters" element and appends what it declares.
		void load(XmlReader &reader);
		/// Writes the "parameters" element.
		void save(XmlWriter &writer) const;

		/// The count of values must be a multiple of the type's components. Float kinds keep
		/// floats; integer, boolean and sampler kinds keep integers (booleans as 1 and 0).
		void add_constant_parameter(const std::wstring &name, ParameterType type,
			const std::vector<float> &values);
		/// Integer, boolean and sampler values.
		void add_constant_parameter(const std::wstring &name, ParameterType type,
			const std::vector<std::int32_t> &values);
		/// Boolean values, kept as 1 and 0.
		void add_constant_parameter(const std::wstring &name, ParameterType type,
			const std::vector<bool> &values);

		/// An automatic parameter whose type carries no extra value.
		void add_auto_parameter(const std::wstring &name, AutoParameterType auto_type);
		/// An automatic parameter whose type carries a light index or an array size.
		void add_auto_parameter(const std::wstring &name, AutoParameterType auto_type,
			std::int32_t extra);
		/// An automatic parameter whose type carries a texture name.
		void add_auto_parameter(const std::wstring &name, AutoParameterType auto_type,
			const std::wstring &texture_name);

		/// Appends the parameter as it is, shared.
		void add_parameter(const ParameterPtr &parameter) { parameters.push_back(parameter); }
		/// Drops every parameter.
		void clear() { parameters.clear(); }

		/// The parameters in declaration order.
		const List &get_parameters() const { return parameters; }
		/// The first parameter.
		List::const_iterator begin() const { return parameters.begin(); }
		/// The end of the parameters.
		List::const_iterator end() const { return parameters.end(); }
		/// The number of parameters.
		std::size_t size() const { return parameters.size(); }
		/// Whether there are none.
		bool empty() const { return parameters.empty(); }

	private:
		void load_constant_parameter(XmlReader &reader);
		template <typename T>
		void add_converted(const std::wstring &name, ParameterType type,
			const std::vector<T> &values);

		List parameters;
	};
}
