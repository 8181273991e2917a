// Key and controller-input names as the menus show them.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "states/KeyNames.h"

namespace {

struct Named {
    int key;
    int us;
    int french;
};

// Every named code of the table, with its name on both layouts.
std::vector<Named> EveryNamedKey() {
    std::vector<Named> keys = {
        {37, 0x40183, 0x40183},  {39, 0x40184, 0x40184},  {38, 0x40185, 0x40185},  {40, 0x40186, 0x40186},
        {48, 0x40190, 0x4019B},  {189, 0x40191, 0x4019C}, {187, 0x401C6, 0x4019D}, {8, 0x4019F, 0x4019F},
        {127, 0x4019F, 0x4019F}, {77, 0x401B9, 0x401BA},  {188, 0x401BB, 0x401BC}, {190, 0x401BD, 0x401BE},
        {191, 0x401BF, 0x401C0}, {222, 0x401C1, 0x401C2}, {220, 0x401C4, 0x401C5}, {219, 0x401C7, 0x401C7},
        {221, 0x401C8, 0x401C9}, {186, 0x401CA, 0x401CB}, {134, 0x401CC, 0x401CC}, {32, 0x401CD, 0x401CD},
        {45, 0x401CE, 0x401CE},  {46, 0x401CF, 0x401CF},  {36, 0x401D0, 0x401D0},  {35, 0x401D1, 0x401D1},
        {33, 0x401D2, 0x401D2},  {34, 0x401D3, 0x401D3},  {9, 0x401D4, 0x401D4},   {108, 0x401D5, 0x401D5},
        {106, 0x401D6, 0x401D6}, {107, 0x401D8, 0x401D8}, {96, 0x401E3, 0x401E3},  {-2, 0x401F1, 0x401F1},
        // Row by row, as on a QWERTY keyboard.
        {'Q', 0x401A0, 0x401A0}, {'P', 0x401A9, 0x401A9}, {'A', 0x401AA, 0x401AA}, {'L', 0x401B2, 0x401B2},
        {'Z', 0x401B3, 0x401B3}, {'N', 0x401B8, 0x401B8}, {'Y', 0x401A5, 0x401A5}, {'G', 0x401AE, 0x401AE},
    };
    for (int i = 0; i < 9; ++i) keys.push_back({49 + i, 0x40187 + i, 0x40192 + i});
    for (int i = 0; i < 9; ++i) keys.push_back({97 + i, 0x401DA + i, 0x401DA + i});
    for (int i = 0; i < 12; ++i) keys.push_back({112 + i, 0x401E5 + i, 0x401E5 + i});
    return keys;
}

TEST(KeyNames, EveryNamedKeyOnBothLayouts) {
    for (const Named& k : EveryNamedKey()) {
        EXPECT_EQ(KeyCharToTextId(k.key, false), k.us) << k.key;
        EXPECT_EQ(KeyCharToTextId(k.key, true), k.french) << k.key;
    }
}

TEST(KeyNames, LettersFillTheirRangeOnceEach) {
    std::set<int> texts;
    for (int key = 'A'; key <= 'Z'; ++key) texts.insert(KeyCharToTextId(key, false));
    EXPECT_EQ(texts.size(), 26u);
    EXPECT_EQ(*texts.begin(), 0x401A0);
    EXPECT_EQ(*texts.rbegin(), 0x401B9);
}

TEST(KeyNames, CodesWithoutANameGiveTheUnnamedKey) {
    // 192 is a French-layout key with no name of its own; the gaps of the
    // table are never produced.
    for (int key : {-1, -3, 0, 1, 10, 47, 58, 64, 91, 95, 109, 110, 111, 124, 185, 192, 218, 223, 1000})
        for (bool french : {false, true}) EXPECT_EQ(KeyCharToTextId(key, french), 0x401F2) << key;
    std::set<int> never = {0x4019E, 0x401C3, 0x401D7, 0x401D9, 0x401E4};
    for (int key = -5; key < 300; ++key)
        for (bool french : {false, true}) EXPECT_EQ(never.count(KeyCharToTextId(key, french)), 0u) << key;
}

TEST(KeyNames, CurrentLayoutAgreesWithOneOfTheTables) {
    // The headless run's layout is whatever the platform reports; the
    // answer is always one of the two columns.
    for (const Named& k : EveryNamedKey()) {
        const int text = KeyCharToTextId(k.key);
        EXPECT_TRUE(text == k.us || text == k.french) << k.key;
    }
}

TEST(GamepadIcons, FrontEndAndInGameFrames) {
    struct Case {
        int input;
        int frame;
    };
    const Case cases[] = {{0, 327},  {1, 322},  {2, 316},  {3, 310},  {4, 315},  {5, 321},  {6, 309},
                          {7, 326},  {10, 311}, {12, 317}, {14, 323}, {16, 328}, {18, 312}, {19, 324},
                          {20, 329}, {21, 318}, {22, 313}, {23, 325}, {24, 330}, {25, 319},
                          // Without a picture: 8, 9, the hat diagonals, -1 and beyond the list.
                          {8, 332},  {9, 332},  {11, 332}, {13, 332}, {15, 332}, {17, 332}, {-1, 332}, {26, 332}};
    for (const Case& c : cases) {
        EXPECT_EQ(GamepadInputToIconFrame(c.input), c.frame) << c.input;
        EXPECT_EQ(GamepadInputToInGameIconFrame(c.input), c.frame - 270) << c.input;
    }
    EXPECT_EQ(GamepadInputToInGameIconFrame(0), 57);
    EXPECT_EQ(GamepadInputToInGameIconFrame(9), 62);
    for (int input = -3; input < 30; ++input) EXPECT_NE(GamepadInputToIconFrame(input), 331) << input;
}

} // namespace
