// The game started on the sample data set: its string tables and the logo
// sheet load.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/SampleData.h"
#include "support/TestSupport.h"
#include "support/game/GameTestKit.h"
#include "data/TrackList.h"
#include "ui/Sprite.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"

namespace {
class UiSampleDataTest : public gametest::GameKitTest {};

// Every file under `root` by its path relative to it, with its bytes.
std::map<std::string, std::vector<std::uint8_t>> FilesUnder(const std::string& root) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), root).string()] = testsupport::ReadFile(entry.path().string());
    return files;
}
} // namespace

// The set is written once per process and copied afterwards: every writing,
// also over a folder whose files were changed or deleted, gives the same
// files, the cursor image beside the folder included.
TEST(SampleDataSet, EveryWritingGivesTheSameFiles) {
    testsupport::TempDir first;
    testsupport::TempDir second;
    std::string error;
    ASSERT_TRUE(testsupport::WriteSampleData(first.file("res"), error)) << error;
    ASSERT_TRUE(testsupport::WriteSampleData(second.file("res"), error)) << error;
    const auto written = FilesUnder(first.path());
    ASSERT_TRUE(written.count("file287767.dat"));
    ASSERT_TRUE(written.count("res/Fonts.zip"));
    EXPECT_GT(written.size(), 20u);
    EXPECT_EQ(FilesUnder(second.path()), written);

    ASSERT_TRUE(testsupport::WriteFile(second.file("res/Fonts.zip"), std::string("changed")));
    std::filesystem::remove(second.file("res/strings.zip"));
    std::filesystem::remove(second.file("file287767.dat"));
    ASSERT_TRUE(testsupport::WriteSampleData(second.file("res"), error)) << error;
    EXPECT_EQ(FilesUnder(second.path()), written);

    // A folder that cannot be made is reported.
    ASSERT_TRUE(testsupport::WriteFile(second.file("plain"), std::string("a file")));
    error.clear();
    EXPECT_FALSE(testsupport::WriteSampleData(second.file("plain/res"), error));
    EXPECT_NE(error, "");
}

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
