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
		using ParameterPtr = std::shared_ptr<BasicParameter>;
		using List = std::vector<ParameterPtr>;

		Parameters() = default;
		Parameters(const Parameters &other);
		Parameters &operator=(const Parameters &other);
		Parameters(Parameters &&) = default;
		Parameters &operator=(Parameters &&) = default;

		/// Reads a "parameters" element and appends what it declares.
		void load(XmlReader &reader);
		void save(XmlWriter &writer) const;

		/// The count of values must be a multiple of the type's components. Float kinds keep
		/// floats; integer, boolean and sampler kinds keep integers (booleans as 1 and 0).
		void add_constant_parameter(const std::wstring &name, ParameterType type,
			const std::vector<float> &values);
		void add_constant_parameter(const std::wstring &name, ParameterType type,
			const std::vector<std::int32_t> &values);
		void add_constant_parameter(const std::wstring &name, ParameterType type,
			const std::vector<bool> &values);

		void add_auto_parameter(const std::wstring &name, AutoParameterType auto_type);
		void add_auto_parameter(const std::wstring &name, AutoParameterType auto_type,
			std::int32_t extra);
		void add_auto_parameter(const std::wstring &name, AutoParameterType auto_type,
			const std::wstring &texture_name);

		void add_parameter(const ParameterPtr &parameter) { parameters.push_back(parameter); }
		void clear() { parameters.clear(); }

		const List &get_parameters() const { return parameters; }
		List::const_iterator begin() const { return parameters.begin(); }
		List::const_iterator end() const { return parameters.end(); }
		std::size_t size() const { return parameters.size(); }
		bool empty() const { return parameters.empty(); }

	private:
		void load_constant_parameter(XmlReader &reader);
		template <typename T>
		void add_converted(const std::wstring &name, ParameterType type,
			const std::vector<T> &values);

		List parameters;
	};
}
