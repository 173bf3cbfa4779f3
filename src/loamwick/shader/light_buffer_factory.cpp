/*
 * Keeps the one light buffer factory of the process, which materials reach through get.
 */
#include "loamwick/shader/light_buffer_factory.hpp"

#include "loamwick/core/extended_exception.hpp"

namespace loamwick
{
	namespace
	{
		std::shared_ptr<LightBufferFactory> &installed()
		{
			// Created on the first call, so it exists however early install runs.
			static std::shared_ptr<LightBufferFactory> factory;
			return factory;
		}
	}

	void LightBufferFactory::install(const std::shared_ptr<LightBufferFactory> &factory)
	{
		installed() = factory;
	}

	LightBufferFactory &LightBufferFactory::get()
	{
		if (!installed())
		{
			throw internal_error(L"No light buffer factory is installed.");
		}
		return *installed();
	}
}
