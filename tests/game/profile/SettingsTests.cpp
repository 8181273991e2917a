/*
 * Checks a table of typed slots, where a slot holds one value together with a tag for its kind.
 * The tests read slots through getters of several kinds: the matching one gives the value, the
 * others a neutral 0, false or empty string. Each test starts from its own Settings object.
 */
#include <gtest/gtest.h>

#include "profile/Settings.h"

namespace {

TEST(Settings, DefaultsByKind) {
    const Settings s;
    struct Slot {
        int slot;
        std::int32_t tag;
        double number;  // the integer, double or boolean default
    };
    const Slot slots[] = {{0, 1, 0},   {1, 1, 0},    {2, 1, 0},   {3, 5, 50.0}, {4, 5, 0.0}, {5, 5, 50.0},
                          {6, 5, 40.0}, {7, 5, 100.0}, {8, 6, 1},   {9, 1, 0},    {10, 5, 0.0}, {11, 1, 1}};
    for (const Slot& e : slots) {
        EXPECT_EQ(s.GetTag(e.slot), e.tag) << e.slot;
        if (e.tag == 1) {
            EXPECT_EQ(s.GetInt(e.slot), static_cast<int>(e.number)) << e.slot;
        }
        if (e.tag == 5) {
            EXPECT_DOUBLE_EQ(s.GetDouble(e.slot), e.number) << e.slot;
        }
        if (e.tag == 6) {
            EXPECT_EQ(s.GetBool(e.slot), e.number != 0) << e.slot;
        }
        EXPECT_STREQ(s.GetString(e.slot), "") << e.slot;
    }
    // Getters of another kind give the neutral value.
    EXPECT_EQ(s.GetDouble(0), 0.0);
    // A mismatched getter converts nothing: slot 3 holds the double 50.0, yet its integer reading
    // is 0, not 50.
    EXPECT_EQ(s.GetInt(3), 0);
    EXPECT_EQ(s.GetInt2(11), 0);
    EXPECT_EQ(s.GetInt3(11), 0);
    EXPECT_FALSE(s.GetBool(11));
}

TEST(Settings, SettersReplaceValueAndKindTogether) {
    Settings s;
    s.SetInt(3, 7);
    EXPECT_EQ(s.GetDouble(3), 0.0);
    EXPECT_EQ(s.GetInt(3), 7);
    s.SetInt2(3, 8);
    EXPECT_EQ(s.GetInt(3), 0);
    EXPECT_EQ(s.GetInt2(3), 8);
    s.SetInt3(3, 9);
    EXPECT_EQ(s.GetInt2(3), 0);
    EXPECT_EQ(s.GetInt3(3), 9);
    const char* text = "option";
    s.SetString(3, text);
    // This compares the two pointers, not the characters, so a copied string would fail here.
    EXPECT_EQ(s.GetString(3), text);
    EXPECT_EQ(s.GetInt3(3), 0);
    // The stored pointer comes back as it was given, a null one included.
    s.SetString(3, nullptr);
    EXPECT_EQ(s.GetString(3), nullptr);
    s.SetBool(3, true);
    EXPECT_TRUE(s.GetBool(3));
    EXPECT_STREQ(s.GetString(3), "");
    s.SetDouble(3, 12.5);
    EXPECT_EQ(s.GetDouble(3), 12.5);
    EXPECT_FALSE(s.GetBool(3));
}

TEST(Settings, SlotsOutsideTheTableAreNeutralAndIgnored) {
    Settings s;
    // Slots run from 0 to 11, so -1 and 12 are the nearest ones outside.
    for (int slot : {-1, 12, 1000}) {
        s.SetInt(slot, 5);
        s.SetDouble(slot, 5.0);
        EXPECT_EQ(s.GetInt(slot), 0);
        EXPECT_EQ(s.GetDouble(slot), 0.0);
        EXPECT_STREQ(s.GetString(slot), "");
        EXPECT_EQ(s.GetTag(slot), 0);
    }
    EXPECT_EQ(s.GetInt(11), 1);
}

} // namespace
