// The game started on the sample data set: its string tables and the logo
// sheet load.
#include <gtest/gtest.h>

#include <string>

#include "support/game/GameTestKit.h"
#include "data/TrackList.h"
#include "ui/Sprite.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"

namespace {
class UiSampleDataTest : public gametest::GameKitTest {};
} // namespace

TEST_F(UiSampleDataTest, TextsAndTheLogoSheetLoad) {
    kit.RunFrames(2, 33);
    TextManager* texts = GetTextManager();
    ASSERT_NE(texts, nullptr);
    EXPECT_STREQ(texts->GetString(0x400DB), "$");
    EXPECT_STREQ(texts->GetString(0x6000C), "Abandoned Yard");
    EXPECT_STREQ(texts->GetString(0x30000 | 149), "[3.149]");
    EXPECT_STREQ(texts->GetIdString(0x6000C), "S6_12");
    // Every key name the controls screens can show, the HUD's labels and
    // the pause menu are written out; the rest stay placeholders.
    for (int index = 0x183; index <= 0x1F2; ++index) {
        if (index == 0x19E || index == 0x1C3 || index == 0x1D7 || index == 0x1D9 || index == 0x1E4) continue;
        EXPECT_NE(texts->GetString(0x40000 | index), "[4." + std::to_string(index) + "]") << index;
    }
    EXPECT_STREQ(texts->GetString(0x401E5), "F1");
    EXPECT_STREQ(texts->GetString(0x10077), "Lap");
    EXPECT_STREQ(texts->GetString(0xA0000), "Resume");
    texts->SetLanguage(9);
    EXPECT_EQ(texts->ReloadLanguage(), 0) << "every language file is there";
    EXPECT_STREQ(texts->GetString(0x400DB), "$");

    SpriteManager* sprites = kit.game().GetSpriteManager();
    ASSERT_EQ(sprites->LoadSprite("Sprites/solvane_logo.bsprite", "Sprites/solvane_logo.tga", false), 1);
    Sprite* logo = sprites->FindSprite("Sprites/solvane_logo.bsprite");
    EXPECT_EQ(logo->GetFrameWidth(0), 256);
    EXPECT_EQ(logo->GetFrameHeight(0), 128);
    EXPECT_EQ(logo->GetTexture(0)->getSize().Width, 256u);
}
