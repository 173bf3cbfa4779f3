#pragma once

#include "loamwick/resource/resource.hpp"

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/mem_fun.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace loamwick
{
	class ResourceContext;
	class XmlReader;

	/// Owns the named resources of one kind, finds them by name or id and creates them from a
	/// resource list file. Ids count up from 1 and are never reused, not even after `clear()`.
	class ResourceManager
	{
	public:
		/// A shared resource of the manager.
		using ResourcePtr = std::shared_ptr<Resource>;

		/// A manager without resources, reaching the other managers through owner.
		explicit ResourceManager(ResourceContext &owner);
		virtual ~ResourceManager();

		ResourceManager(const ResourceManager &) = delete;
		ResourceManager &operator=(const ResourceManager &) = delete;

		/// The list element of the resource list file, for example "meshs".
		virtual std::wstring get_list_name() const = 0;
		/// Creates one resource from the element the reader stands on, reading it to its end.
		virtual ResourcePtr load_resource(XmlReader &reader) = 0;
		/// Whether an element of this name in the list file is a resource of this manager.
		virtual bool is_resource_element(const std::wstring &name) const = 0;

		/// Registers every resource of a list file from the owner's file system; loads none.
		void load_resources(const std::wstring &file_name);
		/// Drops every resource; holders elsewhere keep theirs alive.
		void clear();
		/// Gives the resource the next id and stores it, unless its name is present: then the
		/// first one stays as it was and the refused one keeps its id, though the number is
		/// used up. Returns whether it was stored.
		bool add_resource(const ResourcePtr &resource);

		/// The resource of the name; an unknown name fails with item_not_found.
		ResourcePtr get_resource(const std::wstring &name) const;
		/// The resource of the id; an unknown id fails with item_not_found.
		ResourcePtr get_resource(std::uint32_t id) const;
		/// Whether a resource of the name is stored.
		bool has_resource(const std::wstring &name) const;
		/// Drops the resource of the name; an unknown name fails with item_not_found.
		void delete_resource(const std::wstring &name);
		/// Drops the resource of the id; an unknown id fails with item_not_found.
		void delete_resource(std::uint32_t id);

		/// Appends every resource held by more than `count` owners besides this manager.
		void get_used_resources(std::vector<ResourcePtr> &list, long count) const;

		/// Every resource in the order it was stored.
		std::vector<ResourcePtr> get_resources() const;
		/// The number of resources stored.
		std::size_t get_resource_count() const { return resources.size(); }
		/// The id the next stored resource gets.
		std::uint32_t get_next_id() const { return next_id; }

		/// The context the manager's resources reach.
		ResourceContext &get_owner() const { return owner; }

	private:
		struct ByName
		{
		};
		struct ById
		{
		};

		using Container = boost::multi_index_container<ResourcePtr,
			boost::multi_index::indexed_by<boost::multi_index::sequenced<>,
				boost::multi_index::hashed_unique<boost::multi_index::tag<ByName>,
					boost::multi_index::const_mem_fun<Resource, const std::wstring &,
						&Resource::get_name>>,
				boost::multi_index::hashed_unique<boost::multi_index::tag<ById>,
					boost::multi_index::const_mem_fun<Buffer, std::uint32_t, &Buffer::get_id>>>>;

		/// Registers or skips the element the reader stands on; false when the reader cannot move
		/// past it.
		bool load_element(XmlReader &reader);
		static bool is_ignorable(const XmlReader &reader);

		Container resources;
		ResourceContext &owner;
		std::uint32_t next_id = 1;
	};
}
