// The game started on the sample data set: its string tables and the logo
// sheet load; the menus' skin picture holds its pieces apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/MenuSkin.h"
#include "support/SampleData.h"
#include "support/SampleTexts.h"
#include "support/TestSupport.h"
#include "support/game/GameTestKit.h"
#include "data/CareerData.h"
#include "data/TrackList.h"
#include "ui/GlyphTables.h"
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

// The menus' skin picture, whose pieces are placed by hand: each lies inside
// the picture, no two share a texel (a module cut from one would show part
// of the other), and every texel the picture paints lies in a piece (a piece
// painted but not listed would escape the check).
TEST(SampleMenuSkin, EveryPieceLiesInThePictureApartFromEveryOther) {
    using testsupport::NamedSkinPiece;
    const std::vector<NamedSkinPiece> pieces = testsupport::MenuSkinPieces();
    const auto text = [](const NamedSkinPiece& p) {
        return std::string(p.name) + " (" + std::to_string(p.piece.x) + ", " + std::to_string(p.piece.y) + ", " +
               std::to_string(p.piece.width) + " x " + std::to_string(p.piece.height) + ")";
    };
    int overlaps = 0;
    for (std::size_t a = 0; a < pieces.size(); ++a) {
        const testsupport::SkinPiece& p = pieces[a].piece;
        EXPECT_TRUE(p.width > 0 && p.height > 0 && p.x >= 0 && p.y >= 0 &&
                    p.x + p.width <= testsupport::skin::kWidth && p.y + p.height <= testsupport::skin::kHeight)
            << text(pieces[a]) << " lies outside the " << testsupport::skin::kWidth << " x "
            << testsupport::skin::kHeight << " picture";
        for (std::size_t b = a + 1; b < pieces.size(); ++b) {
            const testsupport::SkinPiece& q = pieces[b].piece;
            if (p.x < q.x + q.width && q.x < p.x + p.width && p.y < q.y + q.height && q.y < p.y + p.height) {
                ++overlaps;
                ADD_FAILURE() << text(pieces[a]) << " and " << text(pieces[b]) << " share texels";
            }
        }
    }
    const std::vector<std::uint8_t>& texels = testsupport::MenuSkinTexels();
    ASSERT_EQ(texels.size(), static_cast<std::size_t>(testsupport::skin::kWidth) * testsupport::skin::kHeight * 4);
    constexpr int kWidth = testsupport::skin::kWidth, kHeight = testsupport::skin::kHeight;
    std::vector<bool> covered(static_cast<std::size_t>(kWidth) * kHeight, false);
    for (const NamedSkinPiece& n : pieces)
        for (int y = std::max<int>(n.piece.y, 0); y < std::min(n.piece.y + n.piece.height, kHeight); ++y)
            for (int x = std::max<int>(n.piece.x, 0); x < std::min(n.piece.x + n.piece.width, kWidth); ++x)
                covered[static_cast<std::size_t>(y) * kWidth + x] = true;
    int stray = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * kWidth + x;
            if (texels[at * 4 + 3] != 0 && !covered[at] && stray++ < 5)
                ADD_FAILURE() << "texel (" << x << ", " << y << ") is painted outside every piece";
        }
    std::printf("%zu pieces, %d overlapping pairs, %d texels painted outside them\n", pieces.size(), overlaps, stray);
    EXPECT_EQ(stray, 0);
}

// The set is written once per process (by the sample data program) and
// linked afterwards: every writing, also over a folder whose files were
// changed or deleted, gives the same files, the cursor image beside the
// folder included.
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
    EXPECT_STREQ(texts->GetString(0x50000 | 3), "Multiplayer 4") << "a text no screen names reads as its section";
    EXPECT_STREQ(texts->GetIdString(0x6000C), "S6_12");
    // Every key name the controls screens can show, the HUD's labels and
    // the pause menu are written out.
    for (int index = 0x183; index <= 0x1F2; ++index) {
        if (index == 0x19E || index == 0x1C3 || index == 0x1D7 || index == 0x1D9 || index == 0x1E4) continue;
        EXPECT_NE(texts->GetString(0x40000 | index), "[4." + std::to_string(index) + "]") << index;
    }
    EXPECT_STREQ(texts->GetString(0x401E5), "F1");
    EXPECT_STREQ(texts->GetString(0x10077), "Lap");
    EXPECT_STREQ(texts->GetString(0xA0000), "Resume");
    EXPECT_STREQ(texts->GetString(0x400DC), "Free race");
    texts->SetLanguage(9);
    EXPECT_EQ(texts->ReloadLanguage(), 0) << "every language file is there";
    EXPECT_STREQ(texts->GetString(0x400DB), "$");
    EXPECT_STREQ(texts->GetString(0x400DC), "\xEC\x9E\x90\xEC\x9C\xA0 \xEB\xA0\x88\xEC\x9D\xB4\xEC\x8A\xA4")
        << "the main menu in Korean";

    SpriteManager* sprites = kit.game().GetSpriteManager();
    ASSERT_EQ(sprites->LoadSprite("Sprites/solvane_logo.bsprite", "Sprites/solvane_logo.tga", false), 1);
    Sprite* logo = sprites->FindSprite("Sprites/solvane_logo.bsprite");
    EXPECT_EQ(logo->GetFrameWidth(0), 256);
    EXPECT_EQ(logo->GetFrameHeight(0), 128);
    EXPECT_EQ(logo->GetTexture(0)->getSize().Width, 256u);
}

// The career pages show each chapter's name and description and each side
// event's title by the text ids in the career file: each reads as words of
// its own, not as an error text or a section's filler.
TEST_F(UiSampleDataTest, TheCareersTextIdsReadAsTheirOwnWords) {
    kit.RunFrames(2, 33);
    TextManager* texts = GetTextManager();
    ASSERT_NE(texts, nullptr);
    const CareerList& career = kit.game().GetCareer();
    ASSERT_EQ(career.size(), 10u);
    for (std::size_t c = 0; c < career.size(); ++c) {
        std::vector<int> ids = {career[c].eventValues[0], career[c].eventValues[1]};
        for (const RaceRecord& event : career[c].subEvents) ids.push_back(event.value1);
        ASSERT_EQ(ids.size(), 6u) << "chapter " << c;
        for (int id : ids) {
            const std::string text = texts->GetString(id);
            for (const char* error : {kTextError, kTextNotLoaded, kTextOverLimit})
                EXPECT_NE(text, error) << "chapter " << c << " text " << std::hex << id;
            EXPECT_NE(text.rfind("Menu ", 0), 0u) << "chapter " << c << " reads as a filler: " << text;
        }
    }
}

namespace {
// The code points of a UTF-8 text.
std::vector<std::uint32_t> CodePoints(const std::string& text) {
    std::vector<std::uint32_t> codes;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::uint32_t code = length == 1 ? c : c & (0x7Fu >> length);
        for (int k = 1; k < length && i + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        codes.push_back(code);
        i += static_cast<std::size_t>(length);
    }
    return codes;
}

template <std::size_t N>
bool InTable(const std::array<std::uint32_t, N>& table, std::uint32_t code) {
    for (std::uint32_t entry : table)
        if (entry == code) return true;
    return false;
}
} // namespace

// No text of any language is a "[s.k]" placeholder, every language has its
// own main menu and HUD words, and every letter of a language's own script
// in its texts is in the glyph table its fonts are indexed with (a missing
// one would draw as a blank).
TEST(SampleTexts, EveryLanguageReadsInItsOwnScript) {
    using testsupport::BarWriter;
    const BarWriter english = testsupport::SampleTexts(1);
    for (int language = 1; language <= 9; ++language) {
        const BarWriter texts = testsupport::SampleTexts(language);
        for (int s = 0; s < BarWriter::kSections; ++s) {
            ASSERT_EQ(texts.section(s).size(), static_cast<std::size_t>(BarWriter::kSectionTexts[s])) << s;
            for (std::size_t k = 0; k < texts.section(s).size(); ++k) {
                const std::string& text = texts.section(s)[k];
                EXPECT_NE(text, "[" + std::to_string(s) + "." + std::to_string(k) + "]") << language;
                for (std::uint32_t code : CodePoints(text)) {
                    // The French keyboard's key names (Latin-1 letters) are
                    // the same in every language.
                    const bool ownScript = language == 6 || language == 8 || language == 9;
                    if (code < (ownScript ? 0x100u : 0x80u)) continue;
                    const bool drawable = language == 6   ? InTable(glyphtables::kJapanese, code)
                                          : language == 9 ? InTable(glyphtables::kKorean, code)
                                          : language == 8 ? InTable(glyphtables::kChinese, code)
                                                          : InTable(glyphtables::kLatin, code);
                    EXPECT_TRUE(drawable) << "language " << language << " text " << s << "." << k << " code " << code;
                }
            }
        }
        if (language == 1) continue;
        for (int id : {0x400DC, 0x400DE, 0x400E1, 0x10077, 0x4010B})
            EXPECT_NE(texts.section(id >> 16)[id & 0xFFFF], english.section(id >> 16)[id & 0xFFFF])
                << "language " << language << " text " << std::hex << id;
    }
}

// The words a player goes on by name what comes next: the title screen's
// blinking line, shown while it waits for a click, asks for the click (it
// is no loading message), and each garage category reads as the title of
// the page its click opens (the upgrades and the customising choices).
TEST(SampleTexts, TitleLineAndGarageCategoriesNameWhatFollows) {
    const testsupport::BarWriter english = testsupport::SampleTexts(1);
    const auto text = [&](int id) { return english.section(id >> 16)[id & 0xFFFF]; };
    const std::string title = text(0x4008E);
    EXPECT_NE(title.find("Click"), std::string::npos) << title;
    EXPECT_EQ(title.find("Loading"), std::string::npos) << title;
    EXPECT_EQ(text(0x400FF), text(0x40158)) << "the first category opens the upgrades";
    EXPECT_EQ(text(0x40100), text(0x40159)) << "the second opens the customising choices";
}

// The multiplayer words name what they stand over. The server list's
// columns hold the players against the room's size, the class icon and the
// race type icon: no laps and no ping. The reasons a race ends early differ
// from each other and from a plain lost connection, and neither tells the
// player who stayed that they left (the host whose players all left, a
// player whose host left).
TEST(SampleTexts, MultiplayerWordsNameWhatTheyShow) {
    const testsupport::BarWriter english = testsupport::SampleTexts(1);
    const auto text = [&](int id) { return english.section(id >> 16)[id & 0xFFFF]; };
    EXPECT_NE(text(0x400E9).find("Players"), std::string::npos) << text(0x400E9);
    for (int id = 0x400E7; id <= 0x400EB; ++id)
        for (const char* absent : {"Laps", "Ping"})
            EXPECT_EQ(text(id).find(absent), std::string::npos) << std::hex << id << ": " << text(id);
    const std::string lost = text(0x50049), hostLeft = text(0x500AE), othersLeft = text(0x500AF);
    EXPECT_NE(hostLeft, lost);
    EXPECT_NE(othersLeft, lost);
    EXPECT_NE(hostLeft, othersLeft);
    for (const std::string& reason : {hostLeft, othersLeft})
        EXPECT_NE(reason.rfind("You", 0), 0u) << reason;
}
