#include <gtest/gtest.h>

#include "zorvex/core/IReferenceCounted.h"

namespace {

struct Counted : zorvex::IReferenceCounted
{
};

TEST(ReferenceCounted, StartsGrabbed)
{
  Counted* c = new Counted;
  EXPECT_EQ(c->getReferenceCount(), 1);
  EXPECT_TRUE(c->drop());
}

} // namespace
