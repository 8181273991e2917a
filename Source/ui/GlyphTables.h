#pragma once
// The fonts' glyph tables: the position of a code point in its table is its
// glyph index. Written as ranges of code points in table order and expanded
// at compile time. Plain data, shared with the tools that bake font sheets.
#include <array>
#include <cstddef>
#include <cstdint>

namespace glyphtables {

struct Range {
    std::uint32_t first, last;
};

template <std::size_t N, std::size_t R>
constexpr std::array<std::uint32_t, N> Expand(const Range (&ranges)[R]) {
    std::array<std::uint32_t, N> codes{};
    std::size_t n = 0;
    for (const Range& range : ranges)
        for (std::uint32_t code = range.first; code <= range.last; ++code) codes[n++] = code;
    return codes;
}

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
// The other scripts' tables hold their leading ranges and last entries.
inline constexpr Range kJapaneseRanges[] = {{32, 93},       {95, 95},       {97, 122},      {124, 124},     {163, 163},
                                     {165, 165},     {169, 169},     {171, 171},     {174, 174},     {187, 187},
                                     {65281, 65281}, {65286, 65286}, {65288, 65289}, {65306, 65306}, {65311, 65311},
                                     {65509, 65509}};
inline constexpr Range kKoreanRanges[] = {{32, 59},       {61, 61},       {63, 93},       {95, 95},       {97, 122},
                                   {169, 169},     {171, 171},     {174, 174},     {187, 187},     {322, 322},
                                   {8220, 8221},   {8230, 8230},   {55072, 55072}, {55092, 55092}, {55128, 55128},
                                   {55148, 55148}, {55176, 55176}, {65509, 65509}};
inline constexpr Range kChineseRanges[] = {{32, 59},       {61, 61},       {63, 93},       {95, 95},       {97, 122},
                                    {163, 163},     {165, 165},     {169, 169},     {171, 171},     {174, 174},
                                    {183, 183},     {187, 187},     {40657, 40657}, {65281, 65281}, {65292, 65292},
                                    {65306, 65307}, {65311, 65311}, {65509, 65509}};

inline constexpr auto kLatin = Expand<CountOf(kLatinRanges)>(kLatinRanges);
inline constexpr auto kCurrency = Expand<CountOf(kCurrencyRanges)>(kCurrencyRanges);
inline constexpr auto kJapanese = Expand<CountOf(kJapaneseRanges)>(kJapaneseRanges);
inline constexpr auto kKorean = Expand<CountOf(kKoreanRanges)>(kKoreanRanges);
inline constexpr auto kChinese = Expand<CountOf(kChineseRanges)>(kChineseRanges);
static_assert(kLatin.size() == 143 && kLatin[142] == 8734);
static_assert(kCurrency.size() == 155 && kCurrency[154] == 65509);


} // namespace glyphtables
