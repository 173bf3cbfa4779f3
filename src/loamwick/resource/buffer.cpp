/*
 * Tracks whether contents are built, so that repeated loads or unloads do nothing and use can load
 * on demand.
 */
#include "loamwick/resource/buffer.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"

namespace loamwick
{
	void Buffer::load()
	{
		if (loaded)
		{
			return;
		}
		pre_load();
		do_load();
		// Set only after do_load returns, so a load that throws is not recorded as done.
		loaded = true;
	}

	void Buffer::unload()
	{
		if (!loaded)
		{
			return;
		}
		do_unload();
		loaded = false;
	}

	void Buffer::use()
	{
		load();
		age = 0;
		do_use();
	}

	void Buffer::pre_load()
	{
		if (!reloadable)
		{
			throw internal_error(format_message(L"Can`t load %1% %2%, because buffer is not "
												L"reloadable.",
									 get_type_name(), id));
		}
	}
}
