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

		/// The kind's name, as the XML element of a resource and messages spell it.
		virtual std::wstring get_type_name() const = 0;
		/// Bytes held while loaded; 0 when the type does not count them.
		virtual std::uint32_t get_memory_size() const = 0;

		/// Builds the contents unless loaded; a buffer that is not reloadable fails with
		/// internal_error.
		void load();
		/// Drops the contents if loaded; the object and its settings stay.
		void unload();
		/// Loads when needed, then makes the contents current.
		void use();

		/// Whether the contents are built.
		bool is_loaded() const { return loaded; }
		/// Whether `load` may build the contents again after an unload.
		bool is_reloadable() const { return reloadable; }
		/// The id its manager gave it; 0 outside a manager.
		std::uint32_t get_id() const { return id; }
		/// Set back to 0 by every use.
		std::uint32_t get_age() const { return age; }

	protected:
		/// Builds the contents; `load` calls it once per unloaded state.
		virtual void do_load() = 0;
		/// Drops the contents; `unload` calls it once per loaded state.
		virtual void do_unload() = 0;
		/// Makes the loaded contents current for drawing; `use` calls it after loading.
		virtual void do_use() = 0;
		/// Refuses to load a buffer that is not reloadable.
		virtual void pre_load();

		/// For derived classes that install data which did not come from `do_load`.
		void set_loaded(bool value) { loaded = value; }
		/// Lets `load` build the contents again, or forbids it.
		void set_reloadable(bool value) { reloadable = value; }

	private:
		friend class ResourceManager;

		std::uint32_t age = 0;
		bool loaded = false;
		bool reloadable = true;
		std::uint32_t id = 0;
	};
}
