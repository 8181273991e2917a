/*
 * Exercises intrusive reference counting in two forms: a base class with virtual hooks and a plain
 * record with a free release routine. Test objects write to a log or counter as they are
 * destroyed, so each test can compare the count with the moment of destruction. References are
 * taken by grab or by boost::intrusive_ptr and given back by drop or reset, and both routes change
 * the same count. The last release destroys the object, so the raw pointers kept here are read
 * while some reference is still held.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zorvex/core/IAttributeExchangingObject.h"
#include "zorvex/core/IReferenceCounted.h"

namespace {

// Records the order of onDelete and the destructor.
struct Tracked : zorvex::IReferenceCounted
{
  // The log is kept by reference, so it must outlive the object, whose destructor still writes to
  // it.
  explicit Tracked(std::vector<std::string>& log, bool startGrabbed = true)
    : IReferenceCounted(startGrabbed), Log(log)
  {
  }
  ~Tracked() override { Log.push_back("destructor"); }
  void onDelete() override { Log.push_back("onDelete"); }

  std::vector<std::string>& Log;
};

TEST(ReferenceCounted, StartGrabbedFlagSetsTheFirstCount)
{
  std::vector<std::string> log;
  auto* grabbed = new Tracked(log, true);
  EXPECT_EQ(grabbed->getReferenceCount(), 1);
  grabbed->drop();

  // Made for handles only: the first handle takes the first reference and
  // resetting it destroys the object.
  auto* handleOnly = new Tracked(log, false);
  EXPECT_EQ(handleOnly->getReferenceCount(), 0);
  log.clear();
  // The handle raises the count from 0 to 1, so no drop() is needed to balance the new.
  boost::intrusive_ptr<Tracked> handle(handleOnly);
  EXPECT_EQ(handleOnly->getReferenceCount(), 1);
  handle.reset();
  EXPECT_EQ(log, (std::vector<std::string>{"onDelete", "destructor"}));
}

TEST(ReferenceCounted, DropDestroysOnlyAtZeroAfterOnDelete)
{
  std::vector<std::string> log;
  const auto* object = new Tracked(log);
  object->grab(); // grab and drop work on const objects
  EXPECT_FALSE(object->drop());
  EXPECT_EQ(object->getReferenceCount(), 1);
  EXPECT_TRUE(log.empty());
  // The count goes 1, 2 after grab, 1 after the first drop and 0 here; true reports that the
  // object is gone.
  EXPECT_TRUE(object->drop());
  EXPECT_EQ(log, (std::vector<std::string>{"onDelete", "destructor"}));
}

// The counted base reached through two virtual paths: one count.
struct PathA : virtual zorvex::IReferenceCounted
{
};
struct PathB : virtual zorvex::IReferenceCounted
{
};
struct Diamond : PathA, PathB
{
  // The most derived class constructs a virtual base, so the start flag is passed here and not in
  // PathA or PathB.
  Diamond() : IReferenceCounted(true) {}
};

TEST(ReferenceCounted, VirtualBaseHasOneCount)
{
  auto* object = new Diamond;
  PathA* a = object;
  PathB* b = object;
  a->grab();
  b->grab();
  // One reference from construction plus one grab through each path makes 3, which the three drops
  // below use up.
  EXPECT_EQ(object->getReferenceCount(), 3);
  EXPECT_EQ(static_cast<zorvex::IReferenceCounted*>(a), static_cast<zorvex::IReferenceCounted*>(b));
  EXPECT_FALSE(b->drop());
  EXPECT_FALSE(a->drop());
  EXPECT_TRUE(b->drop());
}

TEST(IntrusiveHandle, CopyReassignAndSelfAssignment)
{
  std::vector<std::string> log;
  auto* raw = new Tracked(log, false);
  boost::intrusive_ptr<Tracked> first(raw);
  {
    boost::intrusive_ptr<Tracked> copy = first;
    EXPECT_EQ(raw->getReferenceCount(), 2);
  }
  EXPECT_EQ(raw->getReferenceCount(), 1);

  // Assigning a handle its own pointee keeps the object alive.
  first = raw;
  const boost::intrusive_ptr<Tracked>& alias = first;
  // The alias names the handle itself, making this a true self-assignment. boost takes the new
  // reference before releasing the old one, so the count does not touch 0 on the way.
  first = alias;
  EXPECT_EQ(raw->getReferenceCount(), 1);
  EXPECT_TRUE(log.empty());

  boost::intrusive_ptr<Tracked> empty;
  EXPECT_TRUE(!empty);
  empty.reset(); // releasing an empty handle does nothing
  first = empty;
  EXPECT_EQ(log, (std::vector<std::string>{"onDelete", "destructor"}));
}

TEST(IntrusiveHandleDeathTest, DereferencingAnEmptyHandleStops)
{
  boost::intrusive_ptr<Tracked> empty;
  // The death test runs the statement in a child process and matches boost's assertion text, so it
  // depends on a build with those assertions enabled.
  EXPECT_DEATH(empty->Log.clear(), "px != 0");
}

// A plain counted record: the count is the first word, the class supplies
// its own release routine.
struct Record : zorvex::SCountedRecord
{
  int* Destroyed = nullptr;
  ~Record()
  {
    if (Destroyed)
      ++*Destroyed;
  }
};
// Found by argument-dependent lookup when a handle to Record lets go. Taking Record* makes it a
// better match than an overload for the base type.
void intrusive_ptr_release(Record* record)
{
  zorvex::releaseRecord(record);
}

TEST(CountedRecord, CountIsFirstWordAndReleaseRoutineFreesAtZero)
{
  int destroyed = 0;
  auto* record = new Record;
  record->Destroyed = &destroyed;
  EXPECT_EQ(static_cast<void*>(record), static_cast<void*>(&record->ReferenceCount));
  {
    boost::intrusive_ptr<Record> a(record);
    boost::intrusive_ptr<Record> b(a);
    EXPECT_EQ(record->ReferenceCount, 2);
    a.reset();
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

struct Exchanging : zorvex::io::IAttributeExchangingObject
{
  // The virtual counted base has to be initialised here, by the most derived class, and starts at
  // 1.
  Exchanging() : IReferenceCounted(true) { zorvex::core::emptyConstructionHook(this); }
  ~Exchanging() override { zorvex::core::emptyDestructionHook(this); }
};

TEST(AttributeExchangingObject, DefaultsDoNothingAndCountIsShared)
{
  auto* object = new Exchanging;
  object->serializeAttributes(nullptr, nullptr);
  object->deserializeAttributes(nullptr, nullptr);
  boost::intrusive_ptr<zorvex::io::IAttributeExchangingObject> handle(object);
  EXPECT_EQ(object->getReferenceCount(), 2);
  // Gives back the constructor's reference; the handle holds the other one and destroys the object
  // at the end of the scope.
  object->drop();
}

} // namespace
