#pragma once

#include <filesystem>
#include <string>

namespace loamwick::e2e
{
	enum class DemoWorldSize
	{
		full,
		small
	};

	/// The demo world the build wrote (data/, update.zip, low/, medium/, high/).
	std::filesystem::path built_demo_world(DemoWorldSize size);
	/// Copies a built demo world into dir, so that a case may break its files; returns dir.
	std::filesystem::path copy_demo_world(const std::filesystem::path &dir, DemoWorldSize size);
}
