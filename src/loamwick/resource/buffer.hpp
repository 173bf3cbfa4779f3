#pragma once

#include <cstdint>
#include <string>

namespace loamwick
{
	class ResourceManager;

	/// Data that can be built, dropped and built again. The first use loads; unloading keeps the
	/// object and its settings. A buffer whose contents came from outside is not reloadable: it
	/// works while loaded, and the next load after an unload fails.
	class Buffer
	{
	public:
		Buffer() = default;
		/// Derived classes unload in their own destructors, while their parts still exist.
		virtual ~Buffer() = default;

		Buffer(const Buffer &) = delete;
		Buffer &operator=(const Buffer &) = delete;

		virtual std::wstring get_type_name() const = 0;
		/// Bytes held while loaded; 0 when the type does not count them.
		virtual std::uint32_t get_memory_size() const = 0;

		void load();
		void unload();
		/// Loads when needed, then makes the contents current.
		void use();

		bool is_loaded() const { return loaded; }
		bool is_reloadable() const { return reloadable; }
		std::uint32_t get_id() const { return id; }
		std::uint32_t get_age() const { return age; }

	protected:
		virtual void do_load() = 0;
		virtual void do_unload() = 0;
		virtual void do_use() = 0;
		/// Refuses to load a buffer that is not reloadable.
		virtual void pre_load();

		/// For derived classes that install data which did not come from `do_load`.
		void set_loaded(bool value) { loaded = value; }
		void set_reloadable(bool value) { reloadable = value; }

	private:
		friend class ResourceManager;

		std::uint32_t age = 0;
		bool loaded = false;
		bool reloadable = true;
		std::uint32_t id = 0;
	};
}
