#pragma once

#include "loamwick/shader/basic_parameter.hpp"

#include <cstdint>
#include <vector>

namespace loamwick
{
	/// Fixed values: `count` elements of the type, `size` values in all.
	class ConstantParameter : public BasicParameter
	{
	public:
		ParameterType get_type() const override { return type; }
		void save(XmlWriter &writer) const override;

		/// Floats for float kinds, 32-bit integers otherwise; `size` of them.
		virtual const void *get_values() const = 0;

		/// The number of elements of the type.
		std::uint32_t get_count() const { return count; }
		/// The number of values, count times the type's components.
		std::uint32_t get_size() const { return size; }

	protected:
		/// A parameter of the type without values yet.
		ConstantParameter(const std::wstring &name, ParameterType type);
		/// For `clone`.
		ConstantParameter(const ConstantParameter &) = default;

		/// Fails unless size is a multiple of the type's component count.
		void set_size(std::uint32_t size);
		/// The values separated by single spaces.
		virtual std::wstring get_values_text() const = 0;

	private:
		ParameterType type;
		std::uint32_t count = 0;
		std::uint32_t size = 0;
	};

	/// Fixed values of a float type.
	class FloatConstantParameter : public ConstantParameter
	{
	public:
		/// The values of a float type; a count that is no multiple of its components fails with
		/// invalid_parameter.
		FloatConstantParameter(const std::wstring &name, ParameterType type,
			const std::vector<float> &values);

		std::shared_ptr<BasicParameter> clone() const override;
		const void *get_values() const override { return values.data(); }
		/// The values.
		const std::vector<float> &get_float_values() const { return values; }

	protected:
		std::wstring get_values_text() const override;

	private:
		std::vector<float> values;
	};

	/// Integer, boolean (as 1 and 0) and sampler types.
	class IntConstantParameter : public ConstantParameter
	{
	public:
		/// The values of an integer, boolean or sampler type; a count that is no multiple of its
		/// components fails with invalid_parameter.
		IntConstantParameter(const std::wstring &name, ParameterType type,
			const std::vector<std::int32_t> &values);

		std::shared_ptr<BasicParameter> clone() const override;
		const void *get_values() const override { return values.data(); }
		/// The values.
		const std::vector<std::int32_t> &get_int_values() const { return values; }

	protected:
		std::wstring get_values_text() const override;

	private:
		std::vector<std::int32_t> values;
	};
}
