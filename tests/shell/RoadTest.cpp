// The road of one race, end to end, headless: the real program from its
// start through the menus, a free race driven along the track's racing line,
// the debrief and back to the main menu, with input events only.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/road/RoadDriver.h"

namespace {

TEST(Road, StartUpReachesTheMainMenuWithInputEventsOnly) {
    road::RoadDriver driver;
    std::string error;
    ASSERT_TRUE(driver.Start(error)) << error;
    std::vector<std::string> moments;
    driver.SetMomentHook([&](const char* moment) { moments.push_back(moment); });
    ASSERT_TRUE(driver.ToMainMenu(error)) << error;
    EXPECT_EQ(driver.StateName(), "GS_MenuMain");
    EXPECT_EQ(driver.StateId(), 6);
    EXPECT_EQ(driver.PageId(), 5);
    EXPECT_EQ(moments, std::vector<std::string>{road::RoadDriver::kMainMenu});
    EXPECT_TRUE(driver.Quit());
    std::printf("%s", driver.MarkTable().c_str());
}

}  // namespace
