// Numbers, money and times as each language writes them, cut to the
// caller's buffer.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "UiTestSupport.h"

using testsupport::BarWriter;

namespace {

class TextFormatTest : public uitest::UiGameFixture {
protected:
    void SetUp() override {
        UiGameFixture::SetUp();
        WriteStandardTables();
        StartGame();
    }
    // The buffer is filled with '#' and holds no NUL, so the text read back ends where the
    // formatter put its terminator; write must therefore end its text within size bytes.
    std::string Format(const std::function<void(char*, std::size_t)>& write, std::size_t size = 64) {
        std::vector<char> buffer(size, '#');
        write(buffer.data(), size);
        return buffer.data();
    }
};

} // namespace

// Languages 1, 6 and 8 write a decimal point, 3 and 7 a decimal comma; 2 and 4 group with spaces
// but leave 1000 ungrouped, while 3 writes 1.000. Decimals are rounded with carry, 12.999 to
// 13.00, but with no decimals asked for the rest is cut off, 4.96 to 4. The last argument of
// FormatMoney picks the sign: 0 shows none, 1 puts a plus before 0, and 2 a minus before negative
// amounts.
TEST_F(TextFormatTest, NumbersMoneyAndTimesByLanguage) {
    using T = TextManager;
    struct Case {
        int language;
        std::function<void(char*, std::size_t)> write;
        const char* expected;
    };
    // FormatTime folds a unit that is switched off into the next smaller one: 3725000 ms is
    // 1:02:05 with hours and 62:05 without. Asking for seven fraction digits yields two, so 125340
    // ms without separators is 2, 05 and 34 in a row. INT_MIN has no positive int counterpart, so
    // its magnitude 2147483648 cannot be had by negating it as an int.
    const Case cases[] = {
        {1, [](char* o, std::size_t n) { T::FormatThousands(1234567, o, n, false); }, "1,234,567"},
        {1, [](char* o, std::size_t n) { T::FormatThousands(-1234, o, n, false); }, "-1,234"},
        {1, [](char* o, std::size_t n) { T::FormatThousands(-1234567, o, n, true); }, "1,234,567"},
        {1, [](char* o, std::size_t n) { T::FormatThousands(999, o, n, false); }, "999"},
        {2, [](char* o, std::size_t n) { T::FormatThousands(1000, o, n, false); }, "1000"},
        {4, [](char* o, std::size_t n) { T::FormatThousands(1000, o, n, false); }, "1000"},
        {3, [](char* o, std::size_t n) { T::FormatThousands(1000, o, n, false); }, "1.000"},
        {4, [](char* o, std::size_t n) { T::FormatThousands(10000, o, n, false); }, "10 000"},
        {1, [](char* o, std::size_t n) { T::FormatThousands(INT_MIN, o, n, false); }, "-2,147,483,648"},
        {1, [](char* o, std::size_t n) { T::FormatDecimal(12.999f, 2, o, n, false); }, "13.00"},
        {1, [](char* o, std::size_t n) { T::FormatDecimal(-0.5f, 1, o, n, false); }, "-0.5"},
        {1, [](char* o, std::size_t n) { T::FormatDecimal(4.96f, 0, o, n, false); }, "4"},
        {3, [](char* o, std::size_t n) { T::FormatDecimal(1234.5f, 1, o, n, false); }, "1.234,5"},
        {7, [](char* o, std::size_t n) { T::FormatDecimal(1234.5f, 1, o, n, false); }, "1.234,5"},
        {6, [](char* o, std::size_t n) { T::FormatDecimal(1234.5f, 1, o, n, false); }, "1,234.5"},
        {8, [](char* o, std::size_t n) { T::FormatDecimal(-0.25f, 2, o, n, false); }, "-0.25"},
        {1, [](char* o, std::size_t n) { T::FormatDecimal(0.5f, 40, o, n, false); }, "0.5000000000000000000000000000000000000000"},
        {1, [](char* o, std::size_t n) { T::FormatMoney(0, o, n, 1); }, "+$0"},
        {1, [](char* o, std::size_t n) { T::FormatMoney(-5, o, n, 0); }, "$5"},
        {1, [](char* o, std::size_t n) { T::FormatMoney(-20000, o, n, 2); }, "-$20,000"},
        {2, [](char* o, std::size_t n) { T::FormatMoney(-20000, o, n, 2); }, "-20 000 $"},
        {3, [](char* o, std::size_t n) { T::FormatMoneyDecimal(-2.5f, 2, o, n, 2); }, "-2,50 $"},
        {1, [](char* o, std::size_t n) { T::FormatTime(-65000, o, n, false, true, true, false, 2, true); }, "-1:05"},
        {2, [](char* o, std::size_t n) { T::FormatTime(-65000, o, n, false, true, true, false, 2, true); }, "- 1:05"},
        {1, [](char* o, std::size_t n) { T::FormatTime(3725000, o, n, false, true, true, false, 2, true); }, "62:05"},
        {1, [](char* o, std::size_t n) { T::FormatTime(3725000, o, n, true, true, true, false, 2, true); }, "1:02:05"},
        {1, [](char* o, std::size_t n) { T::FormatTime(125340, o, n, false, false, true, true, 1, true); }, "125.3"},
        {1, [](char* o, std::size_t n) { T::FormatTime(125340, o, n, false, true, true, true, 7, false); }, "20534"},
        {1, [](char* o, std::size_t n) { T::FormatTime(1234, o, n, false, false, false, true, 3, true); }, "1234"},
        {1, [](char* o, std::size_t n) { T::FormatTime(INT_MIN, o, n, true, true, true, true, 3, true); },
         "-596:31:23.648"},
    };
    for (const Case& c : cases) {
        // The formatters are static and follow the language current at the time of the call, so it
        // is set before the text is written.
        texts().SetLanguage(c.language);
        EXPECT_EQ(Format(c.write), c.expected) << "language " << c.language;
    }
}

TEST_F(TextFormatTest, UnitsAndMarkupInPlace) {
    texts().SetLanguage(1);
    char text[64] = "12.5";
    TextManager::AppendUnit(text, sizeof(text), "%");
    EXPECT_STREQ(text, "12.5 %");
    texts().SetLanguage(6);
    std::strcpy(text, "12.5");
    TextManager::AppendUnit(text, sizeof(text), "%");
    EXPECT_STREQ(text, "12.5%");
    // Id -1 has no text, so nothing is appended.
    TextManager::AppendUnitText(text, sizeof(text), -1);
    EXPECT_STREQ(text, "12.5%");

    texts().SetLanguage(1);
    // 0x400DB is section 4, text 219, the "$" of the standard tables. As a unit it follows the
    // number, whereas FormatMoney puts it in front in this language.
    EXPECT_EQ(Format([](char* o, std::size_t n) { TextManager::FormatThousandsWithUnit(1500, o, n, 0x400DB); }),
              "1,500 $");
    std::strcpy(text, "hot");
    TextManager::AddColorMarkup(text, sizeof(text), 0xFF00A);
    EXPECT_STREQ(text, "<font color=\"#FF00A\">hot</font>");

    char parts[4][8];
    // Each part after the first carries its own separator in front, so the four can be joined as
    // they are; 40 ms at two digits is 04.
    TextManager::SplitTime(3725040, parts[0], parts[1], parts[2], parts[3], sizeof(parts[0]), 2, true);
    EXPECT_STREQ(parts[0], "1");
    EXPECT_STREQ(parts[1], ":02");
    EXPECT_STREQ(parts[2], ":05");
    EXPECT_STREQ(parts[3], ".04");
}

TEST_F(TextFormatTest, ResultsAreCutToTheBuffer) {
    texts().SetLanguage(1);
    // One byte goes to the NUL, so size 6 leaves five characters and size 3 leaves two.
    EXPECT_EQ(Format([](char* o, std::size_t n) { TextManager::FormatThousands(1234567, o, n, false); }, 6),
              "1,234");
    EXPECT_EQ(Format([](char* o, std::size_t n) { TextManager::FormatMoney(-20000, o, n, 2); }, 3), "-$");
    char text[8] = "1234567";
    TextManager::AppendUnit(text, sizeof(text), "km");
    EXPECT_STREQ(text, "1234567");
    // Twelve bytes hold the first 11 characters of the opening tag and the NUL, so nothing of the
    // original text is left.
    char tag[12] = "abc";
    TextManager::AddColorMarkup(tag, sizeof(tag), 0xFFFFFFFF);
    EXPECT_STREQ(tag, "<font color");
}
