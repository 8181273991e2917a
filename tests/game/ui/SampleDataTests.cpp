// The game started on the sample data set: its string tables and the logo
// sheet load.
#include <gtest/gtest.h>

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
