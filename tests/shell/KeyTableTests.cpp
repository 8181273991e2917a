#include <gtest/gtest.h>

#include "KeyInput.h"
#include "input/KeyStateReceiver.h"
#include "profile/PlayerProfile.h"

namespace {

class Keys : public KeyStateReceiver {
public:
    void OnKey(int, int) override {}
    std::uint32_t Press(const desktop::KeyTable& table, int key) {
        Reset();
        table.Apply(*this, key, true);
        Update();
        return GetKeyMask(kHeld, 0);
    }
};

TEST(KeyTable, StartsWithTheDefaultKeys) {
    desktop::KeyTable table;
    EXPECT_EQ(table[0].key, 38);
    EXPECT_EQ(table[0].mask, 0x1u);
    EXPECT_EQ(table[23].key, 27);
    EXPECT_EQ(table[23].mask, 0x800000u);
    EXPECT_EQ(table[31].mask, 0x80000000u);
}

TEST(KeyTable, KeysDriveTheirMasks) {
    PlayerProfile profile;
    desktop::KeyTable table;
    table.Refresh(profile, false);
    Keys keys;
    struct Case {
        int key;
        std::uint32_t mask;
    };
    // 'W' drives entry 7 and, as entry 17's key, 0x10; Escape only its entry.
    for (const Case& c : {Case{'W', 0x800u | 0x10u}, Case{27, 0x800000u}, Case{'S', 0x1000u | 0x20u},
                          Case{'O', 0x80000000u}, Case{'J', 0u}}) {
        EXPECT_EQ(keys.Press(table, c.key), c.mask) << c.key;
    }
    // An arrow bound to an action drives the action's mask and the arrow's own.
    profile.SetKeyBinding(0, 37);  // accelerate on the left arrow
    table.Refresh(profile, false);
    const std::uint32_t left = keys.Press(table, 37);
    EXPECT_EQ(left & 0x1u, 0x1u);
    EXPECT_EQ(left & 0x20000000u, 0x20000000u);
}

TEST(KeyTable, FrenchLayout) {
    PlayerProfile profile;
    desktop::KeyTable table;
    table.Refresh(profile, true);
    Keys keys;
    EXPECT_EQ(keys.Press(table, 'Z') & 0x800u, 0x800u);
    EXPECT_EQ(keys.Press(table, 'W') & (0x800u | 0x20000u), 0u);
    EXPECT_EQ(keys.Press(table, 'Q') & 0x2000u, 0x2000u);
}

} // namespace
