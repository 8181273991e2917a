// Id-and-name collections of counted values.
#include <gtest/gtest.h>

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/SIDedCollection.h"

using namespace zorvex;
using namespace zorvex::core::detail;

namespace {

// Raised and lowered by CThing, so a value that is leaked or destroyed twice leaves it different
// from 0.
int g_liveObjects = 0;

class CThing : public IReferenceCounted
{
public:
	// The count starts at 0, so the handles own the object alone and the last one to go deletes
	// it.
	explicit CThing(int tag) : IReferenceCounted(false), Tag(tag) { ++g_liveObjects; }
	~CThing() override { --g_liveObjects; }
	int Tag;
};

typedef boost::intrusive_ptr<CThing> ThingPtr;

struct SProps
{
	std::string Source = "none";
	u32 Format = 36;
};

typedef SIDedCollection<ThingPtr, u16, false, SProps, sidedcollection::SValueTraits> Collection;

class SIDedCollectionTest : public ::testing::Test
{
protected:
	// Runs after the test body has returned, when its local collection and handles are already
	// destroyed.
	void TearDown() override { EXPECT_EQ(g_liveObjects, 0); }
};

TEST_F(SIDedCollectionTest, EmptyCollection)
{
	Collection c;
	EXPECT_EQ(c.size(), 0);
	EXPECT_EQ(c.getNextFreeId(), 0);
	// An empty collection has no highest id and answers with the same all-ones value that a failed
	// name lookup gives.
	EXPECT_EQ(c.getHighestId(), 0xffff);
	EXPECT_EQ(c.getId("x"), 0xffff);
	EXPECT_EQ(c.get(0), nullptr);
	EXPECT_EQ(c.get(0xffff), nullptr);
	EXPECT_EQ(c.getName(3), nullptr);
	EXPECT_EQ(c.getProperties(0), nullptr);
	EXPECT_FALSE(c.remove(0, true));
}

TEST_F(SIDedCollectionTest, InsertLookupAndIdReuse)
{
	Collection c;
	// The false flag goes with names the collection must not free, such as this literal. Names
	// made by copyName are passed with true, which hands them over.
	EXPECT_EQ(c.insert("b", ThingPtr(new CThing(1)), false), 0);
	EXPECT_EQ(c.insert("a", ThingPtr(new CThing(2)), false, SProps{"a.png", 4}), 1);
	EXPECT_EQ(c.insert(Collection::copyName("c"), ThingPtr(new CThing(3)), true), 2);
	EXPECT_EQ(c.size(), 3);
	EXPECT_EQ(c.getId("a"), 1);
	EXPECT_EQ(c.get(1)->Tag, 2);
	EXPECT_STREQ(c.getName(2), "c");
	EXPECT_EQ(c.getProperties(1)->Source, "a.png");
	EXPECT_EQ(c.getProperties(0)->Format, 36u);

	// Duplicate names and null values are refused.
	EXPECT_EQ(c.insert("a", ThingPtr(new CThing(9)), false), 0xffff);
	EXPECT_EQ(c.insert("d", ThingPtr(), false), 0xffff);
	EXPECT_EQ(c.size(), 3);

	// A removed id is the next one handed out; the hint then skips live entries.
	ASSERT_TRUE(c.remove(0));
	EXPECT_EQ(c.getNextFreeId(), 0);
	EXPECT_EQ(c.getId("b"), 0xffff);
	EXPECT_EQ(c.insert("e", ThingPtr(new CThing(4)), false), 0);
	// Id 0 is filled again and 1 and 2 are still live, so the next free id is 3.
	EXPECT_EQ(c.getNextFreeId(), 3);

	// Name order is strcmp order.
	std::string order;
	for (const auto& node : c.getNameMap())
		order += node.first.Name;
	// The map follows the names and not the ids: "a" has id 1, "c" id 2 and "e" id 0.
	EXPECT_EQ(order, "ace");
}

TEST_F(SIDedCollectionTest, RemoveRespectsOtherHoldersUnlessForced)
{
	Collection c;
	ThingPtr held(new CThing(1));
	const u16 id = c.insert("held", held, false);
	// The handle in this test holds a second reference, so a plain remove refuses and leaves the
	// entry in place.
	EXPECT_FALSE(c.remove(id));
	EXPECT_EQ(c.size(), 1);
	EXPECT_TRUE(c.remove(id, true));
	EXPECT_EQ(c.size(), 0);
	// Forcing gives up the collection's own reference, 2 down to 1, and the object lives on
	// through the outside handle.
	EXPECT_EQ(held->getReferenceCount(), 1);
	EXPECT_FALSE(c.remove(id, true)); // already empty
}

TEST_F(SIDedCollectionTest, TrailingEmptyEntriesAreCut)
{
	Collection c;
	for (int i = 0; i < 4; ++i)
		c.insert(Collection::copyName(("n" + std::to_string(i)).c_str()),
		         ThingPtr(new CThing(i)), true);
	ASSERT_EQ(c.getEntryCount(), 4u);
	ASSERT_TRUE(c.remove(2));
	// Id 2 lies before the live entry 3, so its slot stays as a gap and the other ids keep their
	// meaning.
	EXPECT_EQ(c.getEntryCount(), 4u);
	ASSERT_TRUE(c.remove(3));
	EXPECT_EQ(c.getEntryCount(), 2u); // entries 2 and 3 both gone
	EXPECT_EQ(c.getHighestId(), 1);
	EXPECT_EQ(c.getNextFreeId(), 2);
	ASSERT_TRUE(c.remove(0));
	EXPECT_EQ(c.getNextFreeId(), 0);
	// Removing id 0 leaves a gap at the front; entry 1 is still live, so nothing can be cut from
	// the end.
	EXPECT_EQ(c.getEntryCount(), 2u);
	EXPECT_EQ(c.insert("again", ThingPtr(new CThing(7)), false), 0);
	// With 0 and 1 both live, the search moves past them to 2, one beyond the last entry.
	EXPECT_EQ(c.getNextFreeId(), 2);
}

TEST_F(SIDedCollectionTest, RenameRekeysWithFreshProperties)
{
	Collection c;
	const u16 a = c.insert("alpha", ThingPtr(new CThing(1)), false, SProps{"file", 1});
	c.insert("beta", ThingPtr(new CThing(2)), false);
	EXPECT_FALSE(c.rename(a, "beta", false));   // taken
	EXPECT_FALSE(c.rename(7, "gamma", false));   // no value
	// The id and value survive a rename, but the properties go back to their defaults, so "file"
	// becomes "none" below.
	ASSERT_TRUE(c.rename(a, Collection::copyName("gamma"), true));
	EXPECT_EQ(c.getId("alpha"), 0xffff);
	EXPECT_EQ(c.getId("gamma"), a);
	EXPECT_STREQ(c.getName(a), "gamma");
	EXPECT_EQ(c.getProperties(a)->Source, "none");
	EXPECT_EQ(c.get(a)->Tag, 1);
}

TEST_F(SIDedCollectionTest, IdSpaceExhaustion)
{
	typedef SIDedCollection<ThingPtr, u8> Small;
	Small c;
	// A u8 id has 256 values. With 0xff reserved, ids 0 to 254 give room for 255 values.
	for (int i = 0; i < 255; ++i)
		ASSERT_EQ(c.insert(Small::copyName(std::to_string(i).c_str()), ThingPtr(new CThing(i)), true), i);
	// The all-ones id means none and is never handed out.
	char* name = Small::copyName("full");
	EXPECT_EQ(c.insert(name, ThingPtr(new CThing(0)), true), 0xff);
	delete[] name; // refused: the name stays the caller's
	EXPECT_EQ(c.size(), 255);
}

} // namespace
