#include <gtest/gtest.h>

#include <string>

#include "zorvex/core/moduleCallbacks.h"

namespace core = zorvex::core;

namespace {

std::string calls;

void first(bool start)
{
  calls += start ? "+1" : "-1";
}
void second(bool start)
{
  calls += start ? "+2" : "-2";
}

const int registeredFirst = core::registerModuleCallback(&first);
const int registeredSecond = core::registerModuleCallback(&second);

TEST(ModuleCallbacks, FirstDeviceStartsLastDeviceStopsInReverse)
{
  EXPECT_EQ(registeredSecond, registeredFirst + 1);
  calls.clear();
  EXPECT_TRUE(core::startModules());
  EXPECT_FALSE(core::startModules());
  EXPECT_EQ(calls, "+1+2");
  EXPECT_FALSE(core::stopModules());
  EXPECT_EQ(calls, "+1+2");
  EXPECT_TRUE(core::stopModules());
  EXPECT_EQ(calls, "+1+2-2-1");

  // Two devices in turn: each is the first and the last.
  calls.clear();
  EXPECT_TRUE(core::startModules());
  EXPECT_TRUE(core::stopModules());
  EXPECT_EQ(calls, "+1+2-2-1");

  // An unmatched stop does not stop the modules again.
  calls.clear();
  EXPECT_TRUE(core::stopModules());
  EXPECT_EQ(calls, "");
}

} // namespace
