/*
 * Checks how a virtual key code and its typed character become the key and character the game
 * receives, depending on layout, Shift, screen and whether the application exists. An empty result
 * means there is nothing to post. A table holds the single cases, and a loop takes the number row
 * through three contexts. The last test covers the step before, where scancodes and event
 * characters become the inputs of that translation.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "KeyTranslation.h"

namespace {

using desktop::KeyInputContext;
using desktop::TranslateKey;

// One row of the table: the fields from virtualKey to screen are the input, the last two the
// expected result.
struct KeyCase {
    // Also becomes the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    int virtualKey;
    std::uint32_t character;
    bool french;
    bool shift;
    int screen;
    int key;
    int expectedChar;
};

// Cases print as their name: the struct's bytes (pointer and padding) would
// differ from build to build.
void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name << " (key code " << c.virtualKey << ", character " << c.character << ")";
}

class KeyTranslationTable : public ::testing::TestWithParam<KeyCase> {};

// Nothing passed in tells a press from a release, so one call stands for both.
TEST_P(KeyTranslationTable, TranslatesPressAndReleaseAlike) {
    const KeyCase& c = GetParam();
    KeyInputContext context;
    context.french = c.french;
    context.shift = c.shift;
    context.screenId = c.screen;
    const auto out = TranslateKey(c.virtualKey, c.character, context);
    // Fatal, since the lines below dereference the optional.
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->key, c.key);
    EXPECT_EQ(out->character, c.expectedChar);
}

// Code 27 with '-' shows how the context decides: plain it gives 189, with Shift on screen 5 it
// gives 135 and '_', and with Shift on screen 32 it stays 189 and '-'. Letters give an upper-case
// key but keep the case of their character. Function and arrow keys give a key although their
// character is 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTranslationTable,
    ::testing::Values(KeyCase{"period", 47, '.', false, false, 5, 190, '.'},
                      KeyCase{"frenchComma", 46, ',', true, false, 5, 'M', 'M'},
                      KeyCase{"letterM", 46, 'm', false, false, 5, 'M', 'm'},
                      // Keys that used to be released as another key.
                      KeyCase{"semicolon", 41, ';', false, false, 5, 77, 'm'},
                      KeyCase{"backslash", 42, '\\', false, false, 5, 220, '\\'},
                      KeyCase{"slash", 44, '/', false, false, 5, 191, '/'},
                      KeyCase{"minus", 27, '-', false, false, 5, 189, '-'},
                      KeyCase{"underscore", 27, '-', false, true, 5, 135, '_'},
                      KeyCase{"controlsMinus", 27, '-', false, true, 32, 189, '-'},
                      KeyCase{"f1", 122, 0, false, false, 5, 112, 0},
                      KeyCase{"up", 126, 0, false, false, 5, 38, 0},
                      KeyCase{"pageDown", 121, 0, false, false, 5, 34, 0},
                      KeyCase{"letter", 0, 'a', false, false, 5, 'A', 'a'},
                      KeyCase{"return", 36, 13, false, false, 5, 13, 13},
                      KeyCase{"backspace", 51, 127, false, false, 5, 127, 127},
                      KeyCase{"latin1", 0, 0xE9, false, false, 5, 0xE9, 0xE9}),
    [](const auto& info) { return std::string(info.param.name); });

// The codes do not rise with the digits (5 is 23, 6 is 22), so the arrays must stay aligned by
// position.
TEST(KeyTranslation, NumberRowGivesDigits) {
    // Virtual key codes of the number row and their digits.
    const int codes[10] = {18, 19, 20, 21, 23, 22, 26, 28, 25, 29};
    const char digits[] = "1234567890";
    const char french[] = "&\xE9\"'(-\xE8_\xE7\xE0";  // AZERTY unshifted characters (CP1252 values)
    for (int i = 0; i < 10; ++i) {
        KeyInputContext context;
        context.french = true;
        // The cast keeps bytes such as 0xE9 from turning negative where char is signed. For i = 1,
        // code 19 with 0xE9 must give '2'.
        auto out = TranslateKey(codes[i], static_cast<unsigned char>(french[i]), context);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->key, digits[i]);
        EXPECT_EQ(out->character, digits[i]);
        // Controls screen with Shift: digits on any layout.
        context.french = false;
        context.shift = true;
        context.screenId = 32;
        // Every key gets the same '!', so the digit can only come from the key code: 23 gives '5'.
        out = TranslateKey(codes[i], '!', context);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->key, digits[i]);
        // Elsewhere on a US layout the layout's own character decides.
        context.screenId = 5;
        // The context is reused within a pass, so Shift has to be cleared again, while french
        // stays false from the step before.
        context.shift = false;
        out = TranslateKey(codes[i], static_cast<unsigned char>(digits[i]), context);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->key, digits[i]);
    }
}

TEST(KeyTranslation, KeysWithoutCharactersPostNothing) {
    KeyInputContext context;
    EXPECT_FALSE(TranslateKey(56, 0, context));  // Shift alone
    EXPECT_FALSE(TranslateKey(118, 0, context)); // F4: no rule, no character
    context.applicationExists = false;
    // The same code and character give 'A' in the table; without an application there is still a
    // result, but its key is 0.
    const auto out = TranslateKey(0, 'a', context);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->key, 0);
}

TEST(KeyTranslation, ScancodeTable) {
    struct Row {
        int scancode, virtualKey;
    };
    // An unknown scancode gives -1 and not 0, because 0 is a real virtual key, the one scancode 4
    // maps to.
    for (const Row& r : {Row{4, 0}, Row{29, 6}, Row{30, 18}, Row{39, 29}, Row{40, 36}, Row{41, 53}, Row{42, 51},
                         Row{44, 49}, Row{51, 41}, Row{55, 47}, Row{58, 122}, Row{79, 124}, Row{82, 126},
                         Row{225, 56}, Row{1000, -1}, Row{0, -1}})
        EXPECT_EQ(desktop::VirtualKeyFromScancode(r.scancode), r.virtualKey) << r.scancode;
    // Scancode 42 turns character 8 into 127, the value the backspace row of the table expects.
    EXPECT_EQ(desktop::KeyCharacterForEvent(42, 8, false), 127u);
    EXPECT_EQ(desktop::KeyCharacterForEvent(4, 'a', true), static_cast<std::uint32_t>('A'));
    // The flag that raises 'a' to 'A' leaves a digit as it is.
    EXPECT_EQ(desktop::KeyCharacterForEvent(30, '1', true), static_cast<std::uint32_t>('1'));
}

} // namespace
