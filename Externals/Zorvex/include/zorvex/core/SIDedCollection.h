#pragma once
// Objects addressed by a small integer id and a unique name.
//
// An entry vector indexed by id holds each value and a link to its node in a
// name map ordered by strcmp; the node holds the name (owned or borrowed), the
// per-kind properties and the id. The all-ones id (0xffff for u16) means
// "none". New values take the lowest free id; removing a value lowers the free
// id hint and cuts empty entries off the end of the vector.
#include <cstring>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "zorvex/core/zorvexTypes.h"

namespace zorvex {
namespace core {
namespace detail {

namespace sidedcollection {

// Properties for collections that keep nothing per entry.
struct SEmptyProperties
{
};

// Value traits for counted handles (boost::intrusive_ptr or similar): a value
// is present when the handle is not null; it is in use elsewhere when its
// object's reference count is above 1.
struct SValueTraits
{
	template <class V>
	static bool isNull(const V& value)
	{
		return !value;
	}

	template <class V>
	static s32 referenceCount(const V& value)
	{
		if constexpr (requires { value->getReferenceCount(); })
			return static_cast<s32>(value->getReferenceCount());
		else if constexpr (requires { value->ReferenceCount; })
			return static_cast<s32>(value->ReferenceCount);
		else
			return 1;
	}

	template <class V>
	static void release(V& value)
	{
		value = V();
	}
};

// A name key: the text and whether the collection frees it (delete[]).
struct SName
{
	const char* Name;
	bool Owns;

	// Frees the text when owned.
	void release()
	{
		if (Owns)
			delete[] Name;
		Name = nullptr;
		Owns = false;
	}
};

// Byte-wise strcmp order of the names.
struct SNameLess
{
	bool operator()(const SName& a, const SName& b) const { return std::strcmp(a.Name, b.Name) < 0; }
};

} // namespace sidedcollection

// Reserved: a flag kept for the collection's type signature; it changes nothing.
template <class Value, class Id = u16, bool Reserved = false,
          class Properties = sidedcollection::SEmptyProperties, class Traits = sidedcollection::SValueTraits>
class SIDedCollection
{
public:
	typedef sidedcollection::SName SName;

	struct SIdValue
	{
		Properties Props;
		Id ID;
	};

	typedef std::map<SName, SIdValue, sidedcollection::SNameLess> NameMap;
	typedef typename NameMap::value_type Node;

	// One slot of the entry vector; an empty entry has neither value nor node.
	struct SEntry
	{
		Value Val;
		Node* NameNode = nullptr;

		// The name text, null for an empty entry.
		const char* getName() const { return NameNode ? NameNode->first.Name : nullptr; }
	};

	static constexpr Id INVALID_ID = std::numeric_limits<Id>::max();

	SIDedCollection() : NextFreeId(0), Count(0) {}
	~SIDedCollection() { clear(); }

	SIDedCollection(const SIDedCollection&) = delete;
	SIDedCollection& operator=(const SIDedCollection&) = delete;

	// A copy of a text, suitable for an owned name (freed with delete[]).
	static char* copyName(const char* name)
	{
		const std::size_t n = std::strlen(name);
		char* copy = new char[n + 1];
		std::memcpy(copy, name, n + 1);
		return copy;
	}

	// Stores the value under a new name and returns its id. Refused (the
	// invalid id, and the name stays the caller's) when the name is null or
	// taken, the value is null, or every id is in use.
	Id insert(const char* name, const Value& value, bool ownsName, const Properties& props = Properties())
	{
		if (!name || Traits::isNull(value) || NextFreeId == INVALID_ID)
			return INVALID_ID;
		if (Names.find(SName{name, false}) != Names.end())
			return INVALID_ID;

		const Id id = NextFreeId;
		auto inserted = Names.emplace(SName{name, ownsName}, SIdValue{props, id});
		++Count;
		if (id == Entries.size())
			Entries.emplace_back();
		SEntry& entry = Entries[id];
		entry.Val = value;
		entry.NameNode = &*inserted.first;

		// Advance the hint past live entries.
		Id next = static_cast<Id>(id + 1);
		while (next < Entries.size() && !Traits::isNull(Entries[next].Val))
			++next;
		NextFreeId = next;
		return id;
	}

	// Removes the value of an id. Refused when the id holds no value, or, unless
	// forced, when somebody else still holds the value.
	bool remove(Id id, bool force = false)
	{
		if (id >= Entries.size() || Traits::isNull(Entries[id].Val))
			return false;
		SEntry& entry = Entries[id];
		if (!force && Traits::referenceCount(entry.Val) != 1)
			return false;

		eraseNode(entry.NameNode);
		entry.NameNode = nullptr;
		Traits::release(entry.Val);
		--Count;
		if (id < NextFreeId)
			NextFreeId = id;
		while (!Entries.empty() && Traits::isNull(Entries.back().Val))
			Entries.pop_back();
		return true;
	}

	// Re-keys an id under a new name with fresh properties. False when the id
	// holds no value or the name is null or taken (then the name stays the
	// caller's).
	bool rename(Id id, const char* name, bool ownsName, const Properties& props = Properties())
	{
		if (!name || id >= Entries.size() || Traits::isNull(Entries[id].Val))
			return false;
		if (Names.find(SName{name, false}) != Names.end())
			return false;
		SEntry& entry = Entries[id];
		eraseNode(entry.NameNode);
		auto inserted = Names.emplace(SName{name, ownsName}, SIdValue{props, id});
		entry.NameNode = &*inserted.first;
		return true;
	}

	// The id of a name, or the invalid id.
	Id getId(const char* name) const
	{
		if (!name)
			return INVALID_ID;
		auto it = Names.find(SName{name, false});
		return it == Names.end() ? INVALID_ID : it->second.ID;
	}

	// The entry of an id; a shared empty entry past the end.
	const SEntry& getEntry(Id id) const
	{
		static const SEntry empty{};
		return id < Entries.size() ? Entries[id] : empty;
	}

	const Value& get(Id id) const { return getEntry(id).Val; }

	const char* getName(Id id) const { return getEntry(id).getName(); }

	// Properties of an id, or null when it holds no value.
	Properties* getProperties(Id id)
	{
		if (id >= Entries.size() || !Entries[id].NameNode)
			return nullptr;
		return &Entries[id].NameNode->second.Props;
	}
	const Properties* getProperties(Id id) const
	{
		return const_cast<SIDedCollection*>(this)->getProperties(id);
	}

	// Number of stored values.
	Id size() const { return Count; }
	// The id the next insertion receives.
	Id getNextFreeId() const { return NextFreeId; }
	// Entry vector size minus one (the invalid id when empty).
	Id getHighestId() const { return static_cast<Id>(Entries.size() - 1); }
	// Number of entry slots, empty ones included.
	std::size_t getEntryCount() const { return Entries.size(); }

	// The names in strcmp order, for walks by name.
	const NameMap& getNameMap() const { return Names; }

	// Ids in name order (a snapshot, safe to remove while walking it).
	std::vector<Id> getIdsByName() const
	{
		std::vector<Id> ids;
		ids.reserve(Names.size());
		for (const Node& node : Names)
			ids.push_back(node.second.ID);
		return ids;
	}

	// Drops every value and frees the owned names.
	void clear()
	{
		for (SEntry& entry : Entries)
			Traits::release(entry.Val);
		Entries.clear();
		for (auto it = Names.begin(); it != Names.end();) {
			SName name = it->first;
			it = Names.erase(it);
			name.release();
		}
		NextFreeId = 0;
		Count = 0;
	}

private:
	void eraseNode(Node* node)
	{
		if (!node)
			return;
		auto it = Names.find(node->first);
		if (it == Names.end())
			return;
		SName name = it->first;
		Names.erase(it);
		name.release();
	}

	NameMap Names;
	std::vector<SEntry> Entries;
	Id NextFreeId;
	Id Count;
};

} // namespace detail
} // namespace core
} // namespace zorvex
