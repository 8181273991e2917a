#include "platform/Platform.h"

#include <sys/utsname.h>

#include <gtest/gtest.h>

namespace {

struct Cp1252Case {
    std::string cp1252;
    std::string utf8;
};

TEST(Cp1252, ConvertsBothWaysForEveryMappedCharacter) {
    const Cp1252Case cases[] = {
        {"plain ASCII 123", "plain ASCII 123"},
        {"\x80", "\xE2\x82\xAC"},            // euro sign
        {"caf\xE9", "caf\xC3\xA9"},          // e acute (Latin-1 range)
        {"\x9F\xFF", "\xC5\xB8\xC3\xBF"},    // Y diaeresis, y diaeresis
        {"\x85\x99", "\xE2\x80\xA6\xE2\x84\xA2"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::Cp1252ToUtf8(c.cp1252), c.utf8);
        EXPECT_EQ(platform::Utf8ToCp1252(c.utf8), c.cp1252);
    }
    // Every assigned byte survives the round trip.
    std::string all;
    for (int b = 1; b < 256; ++b) {
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
        all += static_cast<char>(b);
    }
    EXPECT_EQ(platform::Utf8ToCp1252(platform::Cp1252ToUtf8(all)), all);
}

TEST(Cp1252, UnmappableAndMalformedInputBecomesQuestionMarks) {
    EXPECT_EQ(platform::Utf8ToCp1252("\xE6\x97\xA5"), "?");      // CJK character
    EXPECT_EQ(platform::Utf8ToCp1252("a\xC3"), "a?");            // truncated sequence
    EXPECT_EQ(platform::Utf8ToCp1252("\xFF" "b"), "?b");         // invalid lead byte
    EXPECT_EQ(platform::Utf8ToCp1252("\xE2\x82" "c"), "??c");    // cut short before 'c'
    EXPECT_EQ(platform::Cp1252ToUtf8("\x81"), "\xEF\xBF\xBD");   // unassigned byte
}

TEST(Clipboard, RoundTripsCp1252TextThroughTheWindowSystem) {
    ASSERT_TRUE(platform::Init()) << platform::LastError();
    if (!platform::SetClipboardTextCp1252("Voil\xE0 \x80 5")) GTEST_SKIP() << "no clipboard on this video driver";
    std::string back;
    ASSERT_TRUE(platform::GetClipboardTextCp1252(back));
    EXPECT_EQ(back, "Voil\xE0 \x80 5");
    platform::Shutdown();
}

TEST(System, ReportsKernelVersionAndClockRate) {
    EXPECT_FALSE(platform::OSVersionText().empty());
    utsname info{};
    ASSERT_EQ(uname(&info), 0);
    EXPECT_EQ(platform::KernelVersionText(), info.version);
    EXPECT_GT(platform::ClockRate(), 0);
}

TEST(Display, ListsModesOfTheMainDisplay) {
    ASSERT_TRUE(platform::Init()) << platform::LastError();
    platform::DisplayMode desktop;
    ASSERT_TRUE(platform::GetDesktopDisplayMode(desktop));
    EXPECT_GT(desktop.width, 0);
    EXPECT_GT(desktop.height, 0);
    auto modes = platform::GetDisplayModes();
    ASSERT_FALSE(modes.empty());
    EXPECT_GE(modes.front().bitsPerPixel, 0);  // 0 where the driver reports no pixel format
    int x, y, w, h;
    EXPECT_TRUE(platform::GetUsableDisplayBounds(x, y, w, h));
    // A mode of the display's size is one it can take; a mode larger than
    // any it has is none (on a display whose modes have sizes: the headless
    // driver's one mode has none and takes any).
    platform::DisplayMode closest;
    ASSERT_TRUE(platform::GetClosestDisplayMode(desktop, closest));
    EXPECT_GE(closest.width, desktop.width);
    EXPECT_GE(closest.height, desktop.height);
    if (modes.front().width > 0)
        EXPECT_FALSE(platform::GetClosestDisplayMode({desktop.width * 4, desktop.height * 4, 32, 0}, closest));
    platform::Shutdown();
}

} // namespace

TEST(Keyboard, KeyCharactersOfTheLayout) {
    // 4 is the HID usage of the A key, 40 Return, 225 left Shift, 58 F1.
    const std::uint32_t a = platform::KeyCharacterForScancode(4);
    EXPECT_TRUE(a == 'a' || a == 'q') << a;
    EXPECT_EQ(platform::KeyCharacterForScancode(40), 13u);
    EXPECT_EQ(platform::KeyCharacterForScancode(225), 0u);
    EXPECT_EQ(platform::KeyCharacterForScancode(58), 0u);
    EXPECT_EQ(platform::KeyCharacterForScancode(-1), 0u);
    EXPECT_EQ(platform::KeyCharacterForScancode(100000), 0u);
}
