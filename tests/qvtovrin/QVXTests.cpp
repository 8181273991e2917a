// The request packing and the small library of the online client.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "OnlineTestEnv.h"
#include "support/TestSupport.h"

namespace {

// Checks the free functions of the online client on fixed inputs and expected results: packing,
// field splitting, number and Unicode conversion, logging, the clock and the file slots. Pack and
// Unpack wrap the packing calls so that tests compare strings, and they release the arrays that
// those calls hand back. The log tests and one clock test use a fixture that supplies the log text
// and a settable clock; the rest call the functions directly.
std::string Pack(const std::string& bytes) {
    char* packed = String2Blob(bytes.data(), static_cast<int>(bytes.size()));
    std::string text(packed);
    delete[] packed;
    return text;
}

std::string Unpack(const std::string& packed) {
    // If the call left this at -1, the cast below would give a huge size and the string
    // constructor would throw, so an unset length can't pass unnoticed.
    int length = -1;
    char* bytes = BlobToString(packed.c_str(), &length);
    std::string text(bytes, static_cast<std::size_t>(length));
    delete[] bytes;
    return text;
}

TEST(QVXPackingTest, KnownTextsAndBack) {
    // Three bytes become four characters plus one extra: "abc" gives the five of "Hj2ya". Empty
    // text packs to empty text, without the extra character.
    const std::pair<const char*, const char*> cases[] = {{"", ""}, {"a", "Hb"}, {"ab", "Hjg"}, {"abc", "Hj2ya"}};
    for (const auto& [text, packed] : cases) {
        EXPECT_EQ(Pack(text), packed) << text;
        EXPECT_EQ(Unpack(packed), text) << packed;
    }
    char* fromText = String2Blob("abc");
    EXPECT_STREQ(fromText, "Hj2ya");
    delete[] fromText;
}

TEST(QVXPackingTest, LengthsAndRandomRoundTrips) {
    for (int k = 0; k < 6; ++k) {
        // Zero bytes break the 4k + 1 rule, since they pack to nothing and not to one character,
        // so k = 0 is left out here.
        if (k > 0) {
            EXPECT_EQ(Pack(std::string(3 * k, 'x')).size(), static_cast<std::size_t>(4 * k + 1));
        }
        EXPECT_EQ(Pack(std::string(3 * k + 1, 'x')).size(), static_cast<std::size_t>(4 * k + 2));
        EXPECT_EQ(Pack(std::string(3 * k + 2, '\xff')).size(), static_cast<std::size_t>(4 * k + 3));
    }
    // The fixed seed gives the same bytes on every run, so a failing round can be repeated.
    // Lengths run from 0 to 199 and zero bytes may occur, which is why the helpers pass explicit
    // lengths.
    std::mt19937 random(51);
    for (int round = 0; round < 300; ++round) {
        std::string bytes(random() % 200, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        const std::string packed = Pack(bytes);
        EXPECT_EQ(packed.find_first_not_of(
                      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"),
                  std::string::npos);
        ASSERT_EQ(Unpack(packed), bytes) << "round " << round;
    }
}

TEST(QVXFieldsTest, TokensByPosition) {
    char field[64];
    // An empty field answers -1 just like a missing one, but the destination is still cleared.
    // Field 2 starts at offset 4, after "ab" and two separators.
    EXPECT_EQ(QVXGetTokenPos("ab||cd", field, 1, '|'), -1);
    EXPECT_STREQ(field, "");
    EXPECT_EQ(QVXGetTokenPos("ab||cd", field, 2, '|'), 4);
    EXPECT_STREQ(field, "cd");
    EXPECT_EQ(QVXGetTokenPos("ab||cd", field, 3, '|'), -1);
    // Unlike QVXGetTokenPos, success here is 0 and not the offset, which would be 2.
    EXPECT_EQ(QVXGetToken("f|61|r|", field, 1, '|'), 0);
    EXPECT_STREQ(field, "61");
    // The copy is bounded by its destination.
    char small[4];
    QVXGetToken("abcdefgh|x", small, 0, '|', sizeof small);
    EXPECT_STREQ(small, "abc");

    struct Case {
        int field;
        const char* copy;
        int start;
    };
    // The allocated copy keeps the separator that ends the field, so field 1 is "cd|"; the last
    // field has none and stays "ef". The return value is the field's offset, and the caller frees
    // the copy with delete[].
    for (const Case& c : {Case{1, "cd|", 3}, Case{2, "ef", 6}, Case{0, "ab|", 0}}) {
        char* out = nullptr;
        EXPECT_EQ(QVXGetTokenAlloc("ab|cd|ef", &out, c.field, '|'), c.start);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, c.copy);
        delete[] out;
    }
    // Starts as a non-null marker, so the null check proves that the call itself cleared the
    // pointer.
    char* none = reinterpret_cast<char*>(1);
    EXPECT_EQ(QVXGetTokenAlloc("ab|cd", &none, 5, '|'), -1);
    EXPECT_EQ(none, nullptr);

    // The terminator never counts as a separator.
    char* whole = nullptr;
    EXPECT_EQ(QVXGetTokenAlloc("ab", &whole, 0, '\0'), 0);
    EXPECT_STREQ(whole, "ab");
    delete[] whole;
    EXPECT_EQ(QVXSkipFields("a|b", '\0', 1), nullptr);
    EXPECT_STREQ(QVXSkipFields("a|b|c", '|', 2), "c");
    EXPECT_EQ(QVXSkipFields("a|b", '|', 3), nullptr);
    char padded[] = "   x y";
    EXPECT_STREQ(QVXTrimLeft(padded), "x y");
    char lower[8];
    QVXToLower("AbC1", lower);
    EXPECT_STREQ(lower, "abc1");
    // The last argument picks the end to search from: with two dots, 1 finds the first and 0 the
    // last.
    EXPECT_STREQ(QVXStrChr("a.b.c", '.', 1), ".b.c");
    EXPECT_STREQ(QVXStrChr("a.b.c", '.', 0), ".c");
    EXPECT_EQ(QVXStrLen(nullptr), 0);
    EXPECT_EQ(QVXStrDup(nullptr), nullptr);
}

TEST(QVXNumbersTest, ItoaAndAddresses) {
    struct Case {
        int value;
        int base;
        const char* text;
    };
    const Case cases[] = {{-255, 16, "-FF"}, {0, 10, "0"}, {35, 36, "Z"}, {5, 2, "101"},
                          {INT_MIN, 10, "-2147483648"}, {INT_MAX, 16, "7FFFFFFF"},
                          {INT_MIN, 2, "-10000000000000000000000000000000"}};
    // The longest result is INT_MIN in base 2: a sign, 32 digits and the terminator, 34 characters
    // in all.
    char buffer[40];
    for (const Case& c : cases) EXPECT_STREQ(QVXItoa(c.value, buffer, c.base), c.text) << c.value;
    char dotted[16];
    // The lowest byte comes first: 0x7F is 127 and the top byte 0x01 is the final 1.
    EXPECT_STREQ(QVXIpToText(0x0100007F, dotted), "127.0.0.1");
    EXPECT_EQ(QVXTextToIp("127.0.0.1"), 0x0100007Fu);
    // Missing parts stay zero: 10 goes to the lowest byte and 2 to the next, giving 0x020A.
    EXPECT_EQ(QVXTextToIp("10.2"), 0x0000020Au);
}

TEST(QVXNumbersTest, ServiceNumbersSaturateAtTheIntLimits) {
    struct Case {
        const char* text;
        int value;
    };
    // Leading blanks are skipped and reading stops at the first character that isn't a digit.
    // Values beyond the int range stick at the nearer limit and don't wrap.
    const Case cases[] = {{" 42|", 42},          {"-7x", -7},
                          {"2147483647", INT_MAX}, {"2147483648", INT_MAX},
                          {"77777777777", INT_MAX}, {"-2147483649", INT_MIN},
                          {"99999999999999999999999", INT_MAX}, {"x1", 0}};
    for (const Case& c : cases) EXPECT_EQ(QVXAtoi(c.text), c.value) << c.text;
    EXPECT_EQ(QVXAtoi(nullptr), 0);
    EXPECT_EQ(QVXClampInt(INT_MAX + 500LL), INT_MAX);
    EXPECT_EQ(QVXClampInt(INT_MIN * 60LL), INT_MIN);
    EXPECT_EQ(QVXClampInt(-3), -3);
}

TEST(QVXUnicodeTest, ConversionsBothWays) {
    const std::uint16_t units[] = {0x41, 0xE9, 0x20AC};
    char utf8[16];
    // One, two and three bytes for the three units make 6; the count leaves out the terminator.
    EXPECT_EQ(QVXUtf16ToUtf8(utf8, units, 3), 6);
    EXPECT_STREQ(utf8, "A\xC3\xA9\xE2\x82\xAC");
    std::uint16_t back[8];
    EXPECT_EQ(QVXUtf8ToUtf16(back, utf8, 6), 3);
    EXPECT_EQ(back[0], 0x41);
    EXPECT_EQ(back[1], 0xE9);
    EXPECT_EQ(back[2], 0x20AC);
    EXPECT_EQ(back[3], 0);
    std::uint16_t decoded[8];
    EXPECT_EQ(QVXUtf8DecodeString(decoded, utf8), 3);
    EXPECT_EQ(decoded[2], 0x20AC);
    const std::uint16_t zeroTerminated[] = {0x41, 0xE9, 0x20AC, 0};
    // With no destination the count includes the terminator, so 7 is the buffer size to allocate;
    // the writing call below returns 6.
    EXPECT_EQ(QVXUtf16ToUtf8Count(nullptr, zeroTerminated), 7);
    char counted[16];
    EXPECT_EQ(QVXUtf16ToUtf8Count(counted, zeroTerminated), 6);
    EXPECT_STREQ(counted, utf8);
    // A lead byte cut off by the end of the input reads no byte beyond it.
    std::uint16_t cut[4];
    EXPECT_EQ(QVXUtf8ToUtf16(cut, "\xE2", 1), 1);
    char* allocated = nullptr;
    EXPECT_EQ(QVXUtf16ToUtf8Alloc(&allocated, units, 3, true), 6);
    delete[] allocated;
    // A lone continuation byte gives its low six bits; a lead byte of more
    // than five continuations stays one unit, sign-extended.
    std::uint16_t lone[4];
    EXPECT_EQ(QVXUtf8DecodeString(lone, "\x85\xFE"), 2);
    EXPECT_EQ(lone[0], 0x05);
    EXPECT_EQ(lone[1], 0xFFFE);
    std::uint32_t wide[8];
    EXPECT_EQ(QVXUtf8ToWide(wide, utf8, 6), 3);
    char narrow[16];
    EXPECT_EQ(QVXWideToUtf8(narrow, wide, 3), 6);
    EXPECT_STREQ(narrow, utf8);
}

class QVXLogTest : public onlinetest::OnlineTest {};

TEST_F(QVXLogTest, OnlyDecimalAndTextAreExpanded) {
    // An unknown conversion loses its percent sign and takes no argument, so 5 is still there for
    // %d.
    QVXDebugLog("%x %d", 5);
    const std::string line = Log();
    const std::size_t tab = line.find("]\t");
    ASSERT_EQ(line[0], '[');
    ASSERT_NE(tab, std::string::npos);
    EXPECT_EQ(line.substr(tab + 2), "x 5");
    ClearLog();
    QVXDebugLog("<%s|%s>", static_cast<const char*>(nullptr), "t");
    EXPECT_EQ(Log().substr(Log().find("]\t") + 2), "<|t>");
}

TEST_F(QVXLogTest, RequestTextsHideSecrets) {
    QVXLogRequestText("Login before String2Blob -> buffer = %s\n", "f|15|i|3|u|bob|p|hunter2|tk|tok123|sid|s9|");
    const std::string log = Log();
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
    EXPECT_EQ(log.find("tok123"), std::string::npos);
    EXPECT_EQ(log.find("s9"), std::string::npos);
    EXPECT_NE(log.find("f|15|i|3|u|bob|p|***|tk|***|sid|***|"), std::string::npos);
}

TEST_F(QVXLogTest, ClockStepsInWholeSeconds) {
    // Readings are milliseconds rounded down to a full second, so 18999 reads as 18000.
    const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 0}, {999, 0}, {1000, 1000}, {18999, 18000}};
    for (const auto& [now, reading] : cases) {
        SetNow(now);
        EXPECT_EQ(QVXGetTime(), reading) << now;
    }
}

TEST(QVXClockTest, TheDefaultClockIsTheWallClockInWholeSeconds) {
    // A null clock selects the default one. The two time() calls bracket the reading, so the check
    // holds even if a second passes in between.
    QVXSetClock(nullptr);
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
    const std::int64_t reading = QVXGetTime();
    const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
    EXPECT_EQ(reading % 1000, 0);
    EXPECT_GE(reading / 1000, before);
    EXPECT_LE(reading / 1000, after);
}

TEST(QVXFilesTest, EightSlots) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.file("f"), std::string("12345")));
    int handles[8];
    for (int& handle : handles) {
        handle = QVXFileOpen(dir.file("f").c_str(), "r");
        EXPECT_GT(handle, 0);
    }
    // All eight slots are taken, so the ninth open fails with 0, which is why valid handles must
    // be above 0.
    EXPECT_EQ(QVXFileOpen(dir.file("f").c_str(), "r"), 0);
    EXPECT_EQ(QVXFileSize(handles[0]), 5);
    char bytes[5];
    EXPECT_EQ(QVXFileRead(bytes, 1, 5, handles[0]), 5u);
    QVXFileClose(handles[3]);
    // The freed slot is used again under the same handle, so the loop below still closes each open
    // file once.
    EXPECT_EQ(QVXFileOpen(dir.file("f").c_str(), "r"), handles[3]);
    for (int handle : handles) QVXFileClose(handle);
    // Every slot is free again, so this 0 comes from the missing file and not from a full table.
    EXPECT_EQ(QVXFileOpen(dir.file("missing").c_str(), "r"), 0);
}

} // namespace
