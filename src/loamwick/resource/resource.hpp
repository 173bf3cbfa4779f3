#pragma once

#include "loamwick/resource/buffer.hpp"

#include <string>

namespace loamwick
{
	class ResourceContext;
	class XmlReader;
	class XmlWriter;

	/// A named buffer of a manager, described in XML by an element named after its type.
	///
	/// A resource read from XML is built with the name constructor and an empty name, and the
	/// most derived constructor then calls `load_xml(reader)`: the virtual readers of the
	/// derived parts are not yet in place while a base constructor runs.
	class Resource : public Buffer
	{
	public:
		/// The owner reaches the other managers and the file system; not owned, may be null for a
		/// resource that needs neither.
		Resource(const std::wstring &name, ResourceContext *owner);

		/// The name its manager finds it by.
		const std::wstring &get_name() const { return name; }
		/// The context it was made for; null for one that needs none.
		ResourceContext *get_owner() const { return owner; }

		/// Reads the element named `get_type_name()`, with the reader on its start or just
		/// before it, up to and including its end.
		void load_xml(XmlReader &reader);
		/// Writes the element named `get_type_name()` with the resource's name and settings.
		void save_xml(XmlWriter &writer) const;

	protected:
		/// Writes the children of the resource's element after its name.
		virtual void do_save_to_xml(XmlWriter &writer) const = 0;
		/// Reads the children of the resource's element after its name, up to its end.
		virtual void do_load_from_xml(XmlReader &reader) = 0;
		void pre_load() override;

		/// Renames the resource; a manager that holds it keeps it under the old name.
		void set_name(const std::wstring &value) { name = value; }

	private:
		ResourceContext *owner;
		std::wstring name;
	};
}
