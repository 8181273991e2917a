// Desktop device services: cursor-control arithmetic, the OS operator with
// its code page 1252 clipboard, and the display-mode list.
#include <unistd.h>

#include <climits>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "zorvex/CLinuxDevice.h"
#include "zorvex/COSOperator.h"
#include "zorvex/core/memory.h"

namespace {

using zorvex::CLinuxDevice;
using zorvex::core::position2d;
using zorvex::core::rect;

using Cursor = CLinuxDevice::CCursorControl;

TEST(CursorControl, StartsAtTheOriginVisibleWithoutReferenceRect)
{
  Cursor cursor({800, 600}, nullptr);
  EXPECT_EQ(cursor.getReferenceCount(), 1);
  EXPECT_EQ(cursor.getPosition(), (position2d<int>(0, 0)));
  EXPECT_TRUE(cursor.isVisible());
  EXPECT_FALSE(cursor.isUsingReferenceRect());
  cursor.setVisible(false);
  EXPECT_FALSE(cursor.isVisible());
}

TEST(CursorControl, RelativePositionsScaleByTheWindowAndTruncate)
{
  Cursor cursor({800, 600}, nullptr);
  cursor.setPosition(0.5f, 0.25f);
  // 0.5 * 800 = 400 and 0.25 * 600 = 150.
  EXPECT_EQ(cursor.getPosition(), (position2d<int>(400, 150)));
  cursor.setPosition(position2d<float>(0.9999f, -0.0009f)); // toward zero
  // 0.9999 * 800 = 799.92 becomes 799, and -0.0009 * 600 = -0.54 becomes 0; rounding down would
  // have given -1.
  EXPECT_EQ(cursor.getPosition(), (position2d<int>(799, 0)));
  // Far outside the window, infinite or not a number: saturated, never undefined.
  cursor.setPosition(1e30f, -1e30f);
  // The smallest int is written as a subtraction because 2147483648 does not fit an int before the
  // minus sign is applied.
  EXPECT_EQ(cursor.getPosition(), (position2d<int>(2147483647, -2147483647 - 1)));
  cursor.setPosition(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN());
  // Infinity saturates like a huge value, while not-a-number has no direction to saturate in and
  // gives 0.
  EXPECT_EQ(cursor.getPosition(), (position2d<int>(2147483647, 0)));

  Cursor wide({640, 480}, nullptr);
  // Integer arguments choose the overload that takes pixels. The relative position is then the
  // quotient: 320 / 640 = 0.5 and 120 / 480 = 0.25.
  wide.setPosition(320, 120);
  EXPECT_FLOAT_EQ(wide.getRelativePosition().X, 0.5f);
  EXPECT_FLOAT_EQ(wide.getRelativePosition().Y, 0.25f);
  wide.setPosition(position2d<int>(64, 48));
  EXPECT_EQ(wide.getPosition(), (position2d<int>(64, 48)));
}

TEST(CursorControl, ZeroExtentWindowGivesZeroRelativePosition)
{
  Cursor cursor({0, 0}, nullptr);
  cursor.setPosition(10, 20);
  // A zero extent cannot be divided by, so the result is 0 although the pixel position is (10,
  // 20). The other direction multiplies, and 0.5 * 0 is 0 as well.
  EXPECT_EQ(cursor.getRelativePosition(), (position2d<float>(0.0f, 0.0f)));
  cursor.setPosition(0.5f, 0.5f);
  EXPECT_EQ(cursor.getPosition(), (position2d<int>(0, 0)));
}

TEST(CursorControl, ReferenceRectGetsEvenNonZeroExtents)
{
  struct Case
  {
    rect<int> In;
    rect<int> Stored;
  };
  // An odd extent grows by one at the lower right: 479 becomes 480, and 21 - 10 = 11 becomes 12 by
  // moving the edge to 22. An empty extent becomes 1 and is not rounded up further. Even extents
  // stay as they are, and the upper left corner never moves.
  const Case cases[] = {
      {{0, 0, 640, 479}, {0, 0, 640, 480}},
      {{0, 0, 0, 0}, {0, 0, 1, 1}},
      {{10, 10, 21, 30}, {10, 10, 22, 30}},
      {{5, 5, 105, 55}, {5, 5, 105, 55}},
  };
  for (const Case& c : cases)
  {
    Cursor cursor({800, 600}, nullptr);
    rect<int> in = c.In;
    cursor.setReferenceRect(&in);
    EXPECT_TRUE(cursor.isUsingReferenceRect());
    EXPECT_EQ(cursor.getReferenceRect(), c.Stored);
  }
}

TEST(CursorControl, RelativeToReferenceRectDividesByItsExtentOnly)
{
  Cursor cursor({800, 600}, nullptr);
  rect<int> reference(100, 100, 300, 200);
  cursor.setReferenceRect(&reference);
  // The rectangle is 200 by 100, so (100, 50) gives 0.5 on both axes. Subtracting the rectangle's
  // corner would have given 0 and a negative value.
  cursor.setPosition(100, 50);
  // Measured from the window's corner, not the rectangle's.
  EXPECT_FLOAT_EQ(cursor.getRelativePosition().X, 0.5f);
  EXPECT_FLOAT_EQ(cursor.getRelativePosition().Y, 0.5f);

  cursor.setReferenceRect(nullptr);
  EXPECT_FALSE(cursor.isUsingReferenceRect());
  // Without the rectangle the window's width divides again: 100 / 800 = 0.125.
  EXPECT_FLOAT_EQ(cursor.getRelativePosition().X, 0.125f);

  // An inverted rectangle one pixel short ends with zero extents: the
  // relative position is 0 rather than a division by zero.
  rect<int> inverted(10, 10, 9, 9);
  cursor.setReferenceRect(&inverted);
  // The extent is 9 - 10 = -1, which is odd and grows by one to 0. It was not 0 to begin with, so
  // the replacement of empty extents by 1 does not apply.
  EXPECT_EQ(cursor.getReferenceRect(), (rect<int>(10, 10, 10, 10)));
  EXPECT_EQ(cursor.getRelativePosition(), (position2d<float>(0.0f, 0.0f)));
}

TEST(OSOperator, ReportsVersionClockRateAndNoMemoryFigures)
{
  zorvex::COSOperator withText("6.1.0-test #1");
  EXPECT_EQ(withText.getOSVersionText(), zorvex::core::stringw(L"6.1.0-test #1"));
  // A null version text is accepted and reads back as an empty string.
  zorvex::COSOperator none(nullptr);
  EXPECT_TRUE(none.getOSVersionText().empty());

  zorvex::u32 rate = 0;
  ASSERT_TRUE(withText.getClockRate(&rate));
  EXPECT_EQ(rate, static_cast<zorvex::u32>(platform::ClockRate()));
  // The output pointer is optional: null still reports success.
  EXPECT_TRUE(withText.getClockRate(nullptr));
  zorvex::u32 total = 7, available = 7;
  EXPECT_FALSE(withText.getMemoryInfo(&total, &available));
}

TEST(OSOperator, ClipboardRoundTripsCodePage1252AndIgnoresEmptyText)
{
  ASSERT_TRUE(platform::Init()) << platform::LastError();
  // The probe separates a video driver without a clipboard, where the test is skipped, from a real
  // failure of the round trip below.
  if (!platform::SetClipboardTextCp1252("probe"))
    GTEST_SKIP() << "no clipboard on this video driver";

  zorvex::COSOperator os("test");
  // The literal is split after \xE7 because a hex escape takes all hex digits that follow, and the
  // letters "ade" would be read as part of it. The bytes above 0x7F are the ones that a round trip
  // through another encoding could damage.
  const char text[] = "Fa\xE7" "ade \x80 9 \x93quoted\x94";
  os.copyTextToClipboard(text);
  const char* back = os.getClipboardText();
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back, text);

  // Neither an empty nor a null text may clear the clipboard, so the earlier text has to come back
  // unchanged.
  os.copyTextToClipboard("");
  os.copyTextToClipboard(nullptr);
  back = os.getClipboardText();
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back, text);
  platform::Shutdown();
}

// ---------------------------------------------------------------------------
// Display modes through an injected source

int g_queries = 0;
// What fakeModes reports. It is copied at the time of the query, so a test fills it before calling
// getVideoModeList.
std::vector<CLinuxDevice::SDisplayModeInfo> g_modes;

// Replaces the real display query. The counter shows how often the device asked, and the desktop
// mode is fixed, whatever the tests put into g_modes.
bool fakeModes(std::vector<CLinuxDevice::SDisplayModeInfo>& modes, CLinuxDevice::SDisplayModeInfo& desktop)
{
  ++g_queries;
  modes = g_modes;
  desktop = {1920, 1080, 32, true};
  return true;
}

class DisplayModes : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_NE(getcwd(SavedDir, sizeof SavedDir), nullptr);
    g_queries = 0;
    // Installed before the device exists, so no query can reach the real display. TearDown drops
    // the device before removing the source again.
    CLinuxDevice::setDisplayModeSource(&fakeModes);
    zorvex::SDeviceCreationParameters params;
    params.DriverType = 0;
    // Created directly rather than through createDeviceFromParameters, with the engine's own
    // placement form of new. The fixture owns this reference and drops it in TearDown.
    Device = new (zorvex::memory::EMH_DEFAULT) CLinuxDevice(params);
  }
  void TearDown() override
  {
    Device->drop();
    CLinuxDevice::setDisplayModeSource(nullptr);
    ASSERT_EQ(chdir(SavedDir), 0);
  }

  char SavedDir[PATH_MAX] = {};
  CLinuxDevice* Device = nullptr;
};

TEST_F(DisplayModes, SafeModesAreListedSortedWithoutDuplicatesAndQueriedOnce)
{
  // Of the five entries 1024x768 is left out because its last flag is false, and the two 800x600
  // entries become one. The three that remain are ordered from small to large: 800x600, 1280x720,
  // 1920x1080.
  g_modes = {{1920, 1080, 32, true}, {800, 600, 0, true}, {1024, 768, 16, false},
             {800, 600, 0, true},    {1280, 720, 32, true}};
  zorvex::video::CVideoModeList* list = Device->getVideoModeList();
  ASSERT_EQ(list->getVideoModeCount(), 3);
  EXPECT_EQ(list->getVideoModeResolution(0), (zorvex::core::dimension2d<int>(800, 600)));
  // A depth of 0 is kept as reported and does not disqualify the mode.
  EXPECT_EQ(list->getVideoModeDepth(0), 0);
  EXPECT_EQ(list->getVideoModeResolution(2), (zorvex::core::dimension2d<int>(1920, 1080)));
  EXPECT_EQ(list->getDesktopResolution(), (zorvex::core::dimension2d<int>(1920, 1080)));
  EXPECT_EQ(list->getDesktopDepth(), 32);

  // The second call hands out the same list without asking the source again or appending the modes
  // twice.
  EXPECT_EQ(Device->getVideoModeList(), list);
  EXPECT_EQ(list->getVideoModeCount(), 3);
  EXPECT_EQ(g_queries, 1);
}

TEST_F(DisplayModes, DisplayWithoutSafeModesIsAskedAgain)
{
  // A list that ends up empty does not count as filled, so the next call queries again and finds
  // the mode that is now safe. The third call uses the filled list, which leaves two queries in
  // total.
  g_modes = {{1024, 768, 32, false}};
  EXPECT_EQ(Device->getVideoModeList()->getVideoModeCount(), 0);
  g_modes = {{1024, 768, 32, true}};
  EXPECT_EQ(Device->getVideoModeList()->getVideoModeCount(), 1);
  Device->getVideoModeList();
  EXPECT_EQ(g_queries, 2);
}

TEST(DisplayModeProperties, BitsPerPixelFollowThePixelEncoding)
{
  struct Case
  {
    const char* Encoding;
    int Bits;
  };
  // The letters may be in either case, and the leading dashes count: 8 dashes and 24 colour
  // letters make 32 bits. The same 24 letters without the dashes are not a known encoding and give
  // 0, as do empty and null.
  const Case cases[] = {
      {"--------RRRRRRRRGGGGGGGGBBBBBBBB", 32}, {"--------rrrrrrrrggggggggbbbbbbbb", 32},
      {"-RRRRRGGGGGBBBBB", 16},                 {"PPPPPPPP", 8},
      {"pppppppp", 8},                           {"RRRRRRRRGGGGGGGGBBBBBBBB", 0},
      {"", 0},                                   {nullptr, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CLinuxDevice::getBitsPerPixel(c.Encoding), c.Bits) << (c.Encoding ? c.Encoding : "null");
}

} // namespace
