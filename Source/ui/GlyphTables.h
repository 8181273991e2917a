/*
 * Turns short lists of code point ranges into flat arrays, one for each of five character sets, in
 * which a character's place is its glyph index. CountOf adds up the length of a list, and Expand
 * takes that length as its array size and fills the array in list order. Each set numbers its
 * glyphs on its own: code 65 has index 28 in kLatin, 27 in kCurrency, 33 in kJapanese and 31 in
 * kKorean and kChinese. Adding, removing or moving a range shifts the index of the entries after
 * it, so font sheets baked from the earlier order no longer match.
 */
#pragma once
// The fonts' glyph tables: the position of a code point in its table is its
// glyph index. Written as ranges of code points in table order and expanded
// at compile time. Plain data, shared with the tools that bake font sheets.
#include <array>
#include <cstddef>
#include <cstdint>

namespace glyphtables {

// Both ends are included: {32, 34} stands for three codes, and a single character has first equal
// to last.
struct Range {
    std::uint32_t first, last;
};

// N has to be the list's CountOf. A smaller N would write past the array, which stops the build in
// a constant expression; a larger one would leave zeros at the end.
template <std::size_t N, std::size_t R>
constexpr std::array<std::uint32_t, N> Expand(const Range (&ranges)[R]) {
    std::array<std::uint32_t, N> codes{};
    std::size_t n = 0;
    // n runs on across the ranges, so a gap between two ranges takes up no index: in kLatinRanges
    // code 34 gets index 2 and code 36 gets index 3.
    for (const Range& range : ranges)
        for (std::uint32_t code = range.first; code <= range.last; ++code) codes[n++] = code;
    return codes;
}

// The + 1 counts the inclusive end: {36, 41} adds 41 - 36 + 1 = 6.
template <std::size_t R>
constexpr std::size_t CountOf(const Range (&ranges)[R]) {
    std::size_t n = 0;
    for (const Range& range : ranges) n += range.last - range.first + 1;
    return n;
}

inline constexpr Range kLatinRanges[] = {
    {32, 34},     {36, 41},     {43, 59},     {63, 90},     {92, 92},     {95, 95},     {97, 122},
    {124, 124},   {160, 161},   {169, 170},   {176, 176},   {183, 183},   {186, 186},   {191, 193},
    {195, 196},   {199, 202},   {204, 205},   {209, 209},   {211, 214},   {218, 220},   {223, 228},
    {231, 239},   {241, 246},   {249, 252},   {263, 263},   {8211, 8213}, {8217, 8217}, {8220, 8221},
    {8230, 8230}, {8734, 8734}};
// 8734 sits between 8356 and 8358, out of ascending order; the currency
// font's glyphs follow this stored order.
inline constexpr Range kCurrencyRanges[] = {
    {32, 34},     {36, 37},       {39, 41},     {43, 59},     {63, 90},     {92, 92},     {95, 95},
    {97, 122},    {124, 124},     {160, 161},   {163, 163},   {165, 165},   {169, 169},   {176, 176},
    {183, 183},   {186, 186},     {191, 193},   {195, 196},   {199, 202},   {204, 205},   {211, 214},
    {218, 220},   {223, 228},     {231, 238},   {241, 246},   {249, 252},   {263, 263},   {322, 322},
    {3647, 3647}, {8211, 8213},   {8217, 8217}, {8220, 8221}, {8230, 8230}, {8353, 8353}, {8356, 8356},
    {8734, 8734}, {8358, 8358},   {8361, 8364}, {8366, 8366}, {8369, 8370}, {8372, 8372}, {65509, 65509}};
// The other scripts' tables hold their leading ranges, then the characters
// of their own script that the string tables use (in Japanese the kana, the
// ideographic comma and full stop, and a few kanji), then their last entries.
inline constexpr Range kJapaneseRanges[] = {{32, 93}, {95, 95}, {97, 122}, {124, 124}, {163, 163}, {165, 165},
                                            {169, 169}, {171, 171}, {174, 174}, {187, 187}, {12289, 12290}, {12353, 12435},
                                            {12449, 12534}, {12539, 12540}, {26085, 26085}, {26412, 26412}, {35328, 35328}, {35486, 35486},
                                            {65281, 65281}, {65286, 65286}, {65288, 65289}, {65306, 65306}, {65311, 65311}, {65509, 65509}};
// Hangul syllables are listed one by one, the first of them, 44036, at index 95. A string that
// uses another syllable needs a new entry here, and that moves the later ones, including the
// closing 65509.
inline constexpr Range kKoreanRanges[] = {{32, 59}, {61, 61}, {63, 93}, {95, 95}, {97, 122}, {169, 169},
                                          {171, 171}, {174, 174}, {187, 187}, {322, 322}, {8220, 8221}, {8230, 8230},
                                          {44036, 44036}, {44172, 44172}, {44397, 44397}, {45908, 45908}, {46244, 46244}, {47017, 47017},
                                          {47112, 47112}, {47308, 47308}, {47532, 47532}, {47566, 47566}, {47680, 47680}, {49496, 49496},
                                          {49692, 49692}, {49828, 49828}, {49884, 49884}, {50526, 50526}, {50612, 50612}, {50616, 50616},
                                          {50669, 50669}, {50741, 50741}, {50948, 50948}, {50976, 50976}, {51008, 51008}, {51060, 51060},
                                          {51076, 51076}, {51088, 51088}, {51333, 51333}, {51452, 51452}, {52964, 52964}, {54000, 54000},
                                          {54540, 54540}, {54620, 54620}, {54665, 54665}, {55072, 55072}, {55092, 55092}, {55128, 55128},
                                          {55148, 55148}, {55176, 55176}, {65509, 65509}};
// The leading ranges differ slightly from the Korean ones: 163 and 165 come before 169, so 169 has
// index 89 here but 87 in kKorean. An index from one table can't be used with another.
inline constexpr Range kChineseRanges[] = {{32, 59}, {61, 61}, {63, 93}, {95, 95}, {97, 122}, {163, 163},
                                           {165, 165}, {169, 169}, {171, 171}, {174, 174}, {183, 183}, {187, 187},
                                           {20013, 20013}, {20154, 20154}, {20307, 20307}, {20808, 20808}, {20986, 20986}, {21517, 21518},
                                           {22280, 22280}, {22810, 22810}, {25103, 25103}, {25991, 25991}, {26102, 26102}, {26356, 26356},
                                           {27425, 27425}, {28079, 28079}, {28216, 28216}, {29983, 29983}, {30001, 30001}, {31616, 31616},
                                           {33258, 33258}, {33853, 33853}, {34892, 34892}, {35328, 35328}, {35821, 35821}, {36187, 36187},
                                           {36864, 36864}, {36870, 36870}, {36873, 36873}, {38388, 38388}, {39033, 39033}, {39046, 39046},
                                           {40657, 40657}, {65281, 65281}, {65292, 65292}, {65306, 65307}, {65311, 65311}, {65509, 65509}};

// The size is computed from the same list that is expanded, so the two can't drift apart. Being
// inline, each table is one object shared by the source files that include this header.
inline constexpr auto kLatin = Expand<CountOf(kLatinRanges)>(kLatinRanges);
inline constexpr auto kCurrency = Expand<CountOf(kCurrencyRanges)>(kCurrencyRanges);
inline constexpr auto kJapanese = Expand<CountOf(kJapaneseRanges)>(kJapaneseRanges);
inline constexpr auto kKorean = Expand<CountOf(kKoreanRanges)>(kKoreanRanges);
inline constexpr auto kChinese = Expand<CountOf(kChineseRanges)>(kChineseRanges);
// These stop the build when an edit changes the length or the last code of the two tables.
// Swapping two entries in the middle keeps both values and passes, though it changes glyph
// indices.
static_assert(kLatin.size() == 143 && kLatin[142] == 8734);
static_assert(kCurrency.size() == 155 && kCurrency[154] == 65509);


} // namespace glyphtables
