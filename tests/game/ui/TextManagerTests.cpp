// The string tables: lookups and their error texts, languages, and files
// that are missing, refused or spoiled.
#include <gtest/gtest.h>

#include <cstring>

#include "UiTestSupport.h"
#include "application/Game.h"
#include "profile/SaveManager.h"
#include "zorvex/io/CMemoryReadFile.h"

using testsupport::BarWriter;

namespace {

class TextManagerTest : public uitest::UiGameFixture {};

// Turns a null result into a visible text, since a std::string must not be built from a null
// pointer.
std::string Text(const char* text) { return text ? text : "<null>"; }

} // namespace

TEST_F(TextManagerTest, LookupsAndTheirErrorTexts) {
    // Placeholder texts read [section.index], so an expected value tells where it came from.
    // Section 13 is emptied below to get one that counts as not loaded.
    BarWriter english = BarWriter::Placeholders().set(4, 219, "$");
    english.setSection(13, {});
    WriteResource("UK.bar", english.bytes());
    WriteResource("ID.bar", BarWriter::Identifiers().bytes());
    StartGame();
    ASSERT_EQ(texts().GetLanguage(), 1);

    struct Case {
        int id;
        const char* expected;
    };
    // An id keeps the section in its upper 16 bits and the index in the lower ones: 0x400DB is
    // section 4, text 219. Sections run from 0 to 14, so 0xF0000 fails on the section, while 517
    // fails on the index because section 4 ends at 516. The value -1 is a case of its own: it
    // gives null, whereas -2 gives an error text.
    const Case cases[] = {
        {-1, "<null>"},
        {0xF0000, "ERR!!"},
        {-2, "ERR!!"},
        {0x400DB, "$"},
        {0x10007, "[1.7]"},
        {0xD0000, "!!NOT LOADED!!"},
        {0x40000 | 517, "ERR: INDEX OVER LIMIT!!!"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(texts().GetString(c.id)), c.expected) << std::hex << c.id;
    EXPECT_STREQ(texts().GetIdString(0x400DB), "S4_219");
    EXPECT_STREQ(texts().GetStringAt(4, 517), "ERR: INDEX OVER LIMIT!!!");
    EXPECT_STREQ(texts().GetStringAt(4, -2), "ERR: INDEX OVER LIMIT!!!");
    EXPECT_STREQ(texts().GetStringAt(15, 0), "ERR!!");
    EXPECT_STREQ(texts().GetStringAt(4, -1), "[4.0]") << "index -1 is the start of the block";
    EXPECT_STREQ(texts().GetStringAtByName("Nonsense", 0), "ERR!!");
    EXPECT_STREQ(texts().GetStringAtByName("Dialogs", 3), "[3.3]");
    EXPECT_EQ(texts().GetStringByName("Dialogs", ""), nullptr);
    EXPECT_STREQ(texts().GetStringByName("Dialogs", "S3_149"), "[3.149]");
    // The search stays within the named section: S4_1 belongs to section 4 and is not found in
    // Dialogs, which is section 3.
    EXPECT_EQ(texts().GetStringByName("Dialogs", "S4_1"), nullptr);
    EXPECT_EQ(texts().GetSectionSize("MenuTexts"), 517);
    EXPECT_EQ(texts().GetStringIdByName("S4_219"), 0x400DB);
    EXPECT_EQ(texts().GetStringIdByName("nothing"), 0);
    EXPECT_EQ(Text(GetTextSeam().GetString(0x400DB)), "$") << "the data tables read through the text service";
}

TEST_F(TextManagerTest, LanguagesAndRefusedFiles) {
    WriteStandardTables();
    // Language 2 reads FR.bar. A section count of 14 instead of 15 gets the whole file refused
    // with -3.
    WriteResource("FR.bar", BarWriter::Placeholders().set(4, 219, "EUR").withSectionCount(14).bytes());
    StartGame();

    // ReloadLanguage reads the file of the language last set, so the order of the two calls
    // matters.
    texts().SetLanguage(0);
    EXPECT_EQ(texts().ReloadLanguage(), 0);
    EXPECT_STREQ(texts().GetString(0x400DB), "S4_219") << "language 0 shows the identifiers";

    // English is loaded again first, so the "$" found after the failed loads shows that they did
    // not replace it.
    texts().SetLanguage(1);
    ASSERT_EQ(texts().ReloadLanguage(), 0);
    texts().SetLanguage(2);
    EXPECT_EQ(texts().ReloadLanguage(), -3);
    EXPECT_STREQ(texts().GetString(0x400DB), "$") << "a refused file leaves the texts shown";
    // Language 5 has no file in this test: ReloadLanguage reports that as -2, SetLanguageAndLoad
    // as -1.
    texts().SetLanguage(5);
    EXPECT_EQ(texts().ReloadLanguage(), -2);
    EXPECT_EQ(texts().SetLanguageAndLoad(5), -1);
    EXPECT_STREQ(texts().GetString(0x400DB), "$");

    texts().SetLanguage(4);
    EXPECT_STREQ(texts().GetLanguageFileCode(-1), "sp");
    EXPECT_STREQ(texts().GetLanguageName(), "spanish");
    EXPECT_EQ(texts().GetLanguageFileCode(0), nullptr);
    EXPECT_STREQ(texts().GetLanguageFileCode(9), "kr");

    // The result depends on the current language's file, so the call fails for language 4, which
    // has none here, and succeeds for language 1.
    EXPECT_EQ(texts().UnloadAll(), -2) << "Spanish is missing";
    texts().SetLanguage(1);
    EXPECT_EQ(texts().UnloadAll(), 0);
    EXPECT_STREQ(texts().GetString(0x400DB), "!!NOT LOADED!!");
}

TEST_F(TextManagerTest, ApplyingAProfileLoadsItsLanguage) {
    WriteStandardTables();
    WriteResource("FR.bar", BarWriter::Placeholders().set(4, 219, "EUR").bytes());
    StartGame();
    ASSERT_STREQ(texts().GetString(0x400DB), "$");
    // The profile is held by reference, so the edit is made in the object that GetProfile returned
    // and not in a copy.
    PlayerProfile& profile = game().GetSaveManager()->GetProfile();
    profile.language = 2;
    game().GetSaveManager()->ApplyProfile(profile);
    EXPECT_EQ(texts().GetLanguage(), 2);
    EXPECT_STREQ(texts().GetString(0x400DB), "EUR");
}

// Spoiled section records leave only their own section unloaded: the
// following sections still read from the record's end.
TEST_F(TextManagerTest, SpoiledRecordsLeaveTheirSectionNotLoaded) {
    WriteStandardTables();
    StartGame();
    struct Case {
        const char* what;
        BarWriter file;
    };
    const Case cases[] = {
        {"offset past the block", BarWriter::Placeholders().withOffset(3, 2, 60000)},
        {"block without its last NUL", BarWriter::Placeholders().withoutLastTerminator(3)},
    };
    for (const Case& c : cases) {
        // The vector owns the bytes, so it has to live until the reader over them is dropped.
        const std::vector<std::uint8_t> bytes = c.file.bytes();
        auto* file = new zorvex::io::CMemoryReadFile(const_cast<std::uint8_t*>(bytes.data()),
                                                     static_cast<std::int32_t>(bytes.size()), "UK.bar", false);
        EXPECT_EQ(texts().LoadSectionsFrom(file, false, 1), -1) << c.what;
        file->drop();
        EXPECT_STREQ(texts().GetString(0x30000), "!!NOT LOADED!!") << c.what;
        EXPECT_STREQ(texts().GetString(0x20001), "[2.1]") << c.what;
        // The game started with "$" at this id, so [4.219] shows that the text comes from this
        // load.
        EXPECT_STREQ(texts().GetString(0x400DB), "[4.219]") << c.what;
        EXPECT_STREQ(texts().GetString(0xE0017), "[14.23]") << c.what;
    }

    // A record longer than the file: its section and those after it stay
    // not loaded, and the load says so.
    const std::vector<std::uint8_t> cut = BarWriter::Placeholders().truncatedBy(40).bytes();
    auto* file = new zorvex::io::CMemoryReadFile(const_cast<std::uint8_t*>(cut.data()),
                                                 static_cast<std::int32_t>(cut.size()), "UK.bar", false);
    EXPECT_EQ(texts().LoadSectionsFrom(file, false, 1), -1);
    file->drop();
    EXPECT_STREQ(texts().GetString(0x400DB), "[4.219]");
    EXPECT_STREQ(texts().GetString(0xE0000), "!!NOT LOADED!!");

    // A size table that lies about a block: that section is refused.
    const std::vector<std::uint8_t> lying = BarWriter::Placeholders().withTextSize(0, 5).bytes();
    file = new zorvex::io::CMemoryReadFile(const_cast<std::uint8_t*>(lying.data()),
                                           static_cast<std::int32_t>(lying.size()), "UK.bar", false);
    EXPECT_EQ(texts().LoadSectionsFrom(file, false, 1), -1);
    file->drop();
    EXPECT_STREQ(texts().GetString(0x00000), "!!NOT LOADED!!");
}
