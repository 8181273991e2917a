/*
 * Lays out and paints UTF-8 text with a sprite whose frame modules serve as glyphs. A code point
 * is decoded, looked up in the glyph table chosen by font and language, and the resulting index
 * gives both the picture and the pen advance. MeasureLines supplies the widths used for wrapping,
 * alignment and backgrounds, and Walk moves the pen for both screen and quad drawing. DrawString
 * layers the optional underlay, the optional shadow and then the text. Palette changes embedded in
 * the text act on the sprite's shared palette, which Walk puts back before it returns.
 */
#include "ui/SpriteFont.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "ui/GlyphTables.h"
#include "ui/UiHost.h"

namespace {

using namespace glyphtables;

// Values compared with uihost::Language(). French matters for accent stripping, the other three
// select a glyph table, and Korean and Chinese also change how WrapText finds words.
constexpr int kFrench = 2, kJapaneseLanguage = 6, kChineseLanguage = 8, kKoreanLanguage = 9;
// Line widths kept on the stack by one draw; further lines are measured as
// they are reached.
constexpr int kKeptLineWidths = 256;

int Language() { return uihost::Language(); }

// Maps accented capitals to their base letter in French only, so 201 becomes 'E'. Any code not
// listed comes back unchanged, as does every code in another language.
int StripAccentIn(int language, int code) {
    if (language != kFrench) return code;
    switch (code) {
    case 192: case 193: case 195: case 196: return 'A';
    case 199: return 'C';
    case 200: case 201: case 202: return 'E';
    case 204: case 205: return 'I';
    case 211: case 212: case 213: case 214: return 'O';
    case 218: case 219: case 220: return 'U';
    default: return code;
    }
}

// The length of the UTF-8 sequence a lead byte starts; 1 for bytes that start none.
int SequenceLength(unsigned char lead) {
    // The high bits of the lead byte give the length: 0xC3 & 0xE0 is 0xC0, so two bytes. Stray
    // continuation bytes (0x80 to 0xBF) and 0xF8 upwards fall through to 1, which lets the decoder
    // step over them singly.
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// ---- characters ---------------------------------------------------------------------

int SpriteFont::DecodeUtf8(const char* text, int& pos) { return DecodeUtf8(text, pos, 0x7FFFFFFF); }

// Reads one character at `pos` and moves `pos` past it. `pos` must be below `end` on entry. A NUL
// is returned as 0 with `pos` already beyond it, so a caller has to stop there or set `pos` back.
int SpriteFont::DecodeUtf8(const char* text, int& pos, int end) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const unsigned b0 = bytes[pos];
    const int length = SequenceLength(static_cast<unsigned char>(b0));
    if (b0 < 0x80) {
        ++pos;
        return static_cast<int>(b0);
    }
    // A byte of 0x80 or above with length 1 cannot start a sequence. It uses up one byte and
    // yields the replacement code, so a loop over bad text still moves forward.
    if (length == 1) {
        ++pos;
        return kReplacement;
    }
    // A sequence cut by `end` or by a NUL gives one replacement. `pos` stops on the NUL itself,
    // not after it, so the next call still sees the end of the text.
    for (int k = 1; k < length; ++k) {
        if (pos + k >= end || bytes[pos + k] == 0) {
            pos = std::min(pos + k, end);
            return kReplacement;
        }
    }
    const unsigned b1 = bytes[pos + 1];
    unsigned code = 0;
    if (length == 2) {
        // The masks drop the marker bits. For 0xC3 0x89, 0xC3 << 6 is 0x30C0, masked to 0xC0, and
        // 0x89 adds 0x09, giving 0xC9 (201).
        code = ((b0 << 6) & 0x7FF) | (b1 & 0x3F);
    } else if (length == 3) {
        // For 0xE2 0x82 0xAC the three parts are 0x2000, 0x80 and 0x2C, which combine to 0x20AC.
        code = ((b0 << 12) & 0xFFFF) | ((b1 << 6) & 0xFFF) | (bytes[pos + 2] & 0x3F);
    } else {
        code = ((b0 << 18) & 0x1FFFFF) | ((b1 << 12) & 0x3FFFF) | ((bytes[pos + 2] << 6) & 0xFFF) |
               (bytes[pos + 3] & 0x3F);
    }
    pos += length;
    return static_cast<int>(code);
}

namespace {

// The binary search over a table, with unsigned comparison; 0 when absent.
constexpr std::int16_t Search(const std::uint32_t* codes, int count, std::uint32_t code) {
    // `codes` must be in ascending order. A missing code gives 0, the same result as a match at
    // index 0, so callers cannot tell the two apart and unknown characters show glyph 0.
    int low = 0;
    int high = count - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        if (code < codes[middle]) {
            high = middle - 1;
        } else if (code == codes[middle]) {
            return static_cast<std::int16_t>(middle);
        } else {
            low = middle + 1;
        }
    }
    return 0;
}

// The search's results for the codes below 256, worked out at compile time.
template <std::size_t N>
constexpr std::array<std::int16_t, 256> FirstPage(const std::array<std::uint32_t, N>& codes) {
    std::array<std::int16_t, 256> page{};
    for (std::uint32_t code = 0; code < 256; ++code)
        page[code] = Search(codes.data(), static_cast<int>(N), code);
    return page;
}

// These pages are built from the same tables that Search uses, so a direct lookup below 256 and a
// binary search give the same glyph index.
constexpr auto kLatinPage = FirstPage(kLatin);
constexpr auto kCurrencyPage = FirstPage(kCurrency);
constexpr auto kJapanesePage = FirstPage(kJapanese);
constexpr auto kKoreanPage = FirstPage(kKorean);
constexpr auto kChinesePage = FirstPage(kChinese);

} // namespace

SpriteFont::GlyphTable SpriteFont::CurrentTable() const {
    // The currency font is tested before the language, so it keeps its own table in every
    // language. Loops over text fetch the table once and pass it on instead of repeating this
    // choice for each character.
    if (uihost::CurrencyFont() == this)
        return {kCurrency.data(), static_cast<int>(kCurrency.size()), kCurrencyPage.data()};
    switch (Language()) {
    case kJapaneseLanguage: return {kJapanese.data(), static_cast<int>(kJapanese.size()), kJapanesePage.data()};
    case kKoreanLanguage: return {kKorean.data(), static_cast<int>(kKorean.size()), kKoreanPage.data()};
    case kChineseLanguage: return {kChinese.data(), static_cast<int>(kChinese.size()), kChinesePage.data()};
    default: return {kLatin.data(), static_cast<int>(kLatin.size()), kLatinPage.data()};
    }
}

std::int16_t SpriteFont::Lookup(const GlyphTable& table, int codePoint) {
    // The unsigned cast turns a negative code into a huge one, which goes to the search and cannot
    // index the page below its start.
    const auto code = static_cast<std::uint32_t>(codePoint);
    if (code < 256) return table.firstPage[code];
    return Search(table.codes, table.count, code);
}

std::int16_t SpriteFont::FindGlyph(int codePoint) const { return Lookup(CurrentTable(), codePoint); }

int SpriteFont::StripAccent(int codePoint) { return StripAccentIn(Language(), codePoint); }

bool SpriteFont::IsNameChar(int code) {
    if (code < 0 || code > 255) return false;
    return code == ' ' || (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') ||
           (code >= 'A' && code <= 'Z') || code == '@' || code == '.' || code == '_' || code == '-' || code == '\'';
}

int SpriteFont::GetLineHeight() const { return GetModuleHeight(0) + m_lineSpacing; }

int SpriteFont::Advance(int glyph, int extra) const {
    // `glyph` indexes the frame-module table. Callers pass frame module 0's x offset as `extra`,
    // so each character advances by its module width, its own offset, that shared offset and the
    // character spacing.
    return GetModuleWidth(GetFModuleModule(glyph)) + GetFModuleX(glyph) + extra + m_charSpacing;
}

// ---- measuring ------------------------------------------------------------------------

int SpriteFont::MeasureText(const char* text, int& maxWidth, int& height, int start, int end, int* lineWidths) const {
    // No limit is put on the number of widths written, so a non-null `lineWidths` needs room for
    // every line in the range.
    return MeasureLines(CurrentTable(), text, maxWidth, height, start, end, lineWidths, 0x7FFFFFFF);
}

int SpriteFont::MeasureLines(const GlyphTable& table, const char* text, int& maxWidth, int& height, int start,
                             int end, int* lineWidths, int capacity) const {
    // Measures the bytes from `start` to `end` and returns the number of lines. Null text gives 0
    // lines and zero sizes, while an empty range counts as one line of width 0.
    maxWidth = 0;
    height = 0;
    if (!text) return 0;
    const int extra = GetFModuleX(0);
    int lines = 0;
    int w = 0;
    bool lineEndMet = false;
    bool stopped = false;
    const auto endLine = [&] {
        // Removes the spacing and shared offset that trail the last glyph. Two glyphs advancing 12
        // each with a character spacing of 2 and no shared offset make 24, stored as 22. An empty
        // line would go negative, hence the floor at 0.
        const int width = std::max(0, w - m_charSpacing - extra);
        if (lineWidths && lines < capacity) lineWidths[lines] = width;
        maxWidth = std::max(maxWidth, width);
        w = 0;
        ++lines;
        lineEndMet = true;
    };
    int pos = std::max(start, 0);
    while (pos < end) {
        const int code = DecodeUtf8(text, pos, end);
        // Code 1 introduces a palette change whose argument is the next byte. Both are skipped
        // without adding width, but a NUL in the argument's place is left for the next round to
        // end the text.
        if (code == 1) {
            if (pos < end && text[pos]) ++pos;
        } else if (code == '\n' || code == 0) {
            endLine();
            if (code == 0) {
                stopped = true;
                break;
            }
        } else {
            w += Advance(Lookup(table, code), extra);
        }
    }
    if (!lineEndMet) {
        // A text without a line end keeps its whole width.
        if (lineWidths && capacity > 0) lineWidths[0] = w;
        maxWidth = w;
        lines = 1;
    } else if (!stopped) {
        // Cut by `end` after a line end: the last line counts as well.
        endLine();
    }
    // Line spacing lies between lines only. With a glyph height of 20 and a spacing of 4, two
    // lines take 2 * 24 - 4 = 44.
    height = lines * GetLineHeight() - m_lineSpacing;
    return lines;
}

// ---- wrapping ---------------------------------------------------------------------------

bool SpriteFont::IsBreakAt(const char* text, int p, char breakChar) {
    // Decides whether a line may break at byte `p`, which must not be the terminator because the
    // following byte is read too.
    const char here = text[p];
    if (here != breakChar && here != '|') return false;
    const char next = text[p + 1];
    // Keeps closing punctuation, '%' and '$' with the word before them. The test for 0 is needed
    // because strchr also finds the string's own terminator, which would refuse a break at the end
    // of the text.
    if (next != 0 && std::strchr("?!:;.,%$", next)) return false;
    // Keeps numbers whole: the space in "10 000", "$ 5" or "- 5" is no break opportunity.
    if (IsDigit(next) && p > 0) {
        const char before = text[p - 1];
        if (IsDigit(before) || before == '$' || before == '-' || before == '+') return false;
    }
    return true;
}

void SpriteFont::WrapText(const char* text, char* out, int capacity, int maxWidth, char breakChar) const {
    // Copies `text` to `out` with line feeds inserted so that lines fit `maxWidth`. Without usable
    // output nothing is written; otherwise the result is terminated, and shortened if `capacity`
    // is too small.
    if (!out || capacity <= 0) return;
    if (!text) {
        out[0] = 0;
        return;
    }
    // In Korean and Chinese each non-ASCII character counts as a word of its own, so a line can
    // break between any two of them. ASCII runs still stay together.
    const bool wordPerCharacter = [] {
        const int language = Language();
        return language == kKoreanLanguage || language == kChineseLanguage;
    }();
    const GlyphTable table = CurrentTable();
    // Word widths are measured without a line end, so they keep their trailing spacing and shared
    // offset. The limit grows by the same amount to make up for one such tail.
    const int limit = maxWidth + GetFModuleX(0) + m_charSpacing;
    const int room = capacity - 1; // bytes before the terminating NUL
    int i = 0;
    int o = 0;
    int w = 0;
    bool full = false;
    const auto width = [&](int from, int to) {
        int measured = 0, height = 0;
        MeasureLines(table, text, measured, height, from, to, nullptr, 0);
        return measured;
    };
    const auto pieceWidth = [&](const char* piece) {
        int measured = 0, height = 0;
        MeasureLines(table, piece, measured, height, 0, 1, nullptr, 0);
        return measured;
    };
    // Copies whole characters of [from, to); false once the output is full.
    const auto copy = [&](int from, int to) {
        // Checks the room for a whole sequence before copying it, so a full buffer does not end in
        // the middle of a multi-byte character.
        while (from < to) {
            const int length = std::min(SequenceLength(static_cast<unsigned char>(text[from])), to - from);
            if (o + length > room) {
                full = true;
                return false;
            }
            std::memcpy(out + o, text + from, static_cast<std::size_t>(length));
            o += length;
            from += length;
        }
        return true;
    };
    // A break opportunity is one byte, the break character or '|': their
    // widths are measured once.
    const char breakText[2] = {breakChar, 0};
    const int breakWidth = pieceWidth(breakText);
    const int barWidth = pieceWidth("|");
    const auto breakWidthAt = [&](int p) { return text[p] == '|' ? barWidth : breakWidth; };
    // Drops break characters left at the end of the output. `w` is not corrected, since the
    // callers either reset it or have finished.
    const auto trimBreaks = [&] {
        while (o > 0 && (out[o - 1] == breakChar || out[o - 1] == '|')) --o;
    };
    const auto copyBreaks = [&] {
        while (text[i] && IsBreakAt(text, i, breakChar)) {
            if (!copy(i, i + 1)) return;
            w += breakWidthAt(i);
            ++i;
        }
    };

    while (text[i] && !full) {
        // Existing line feeds and leading breaks go straight to the output. A line feed starts a
        // new line, so the running width returns to 0.
        while (!full && (text[i] == '\n' || (text[i] && IsBreakAt(text, i, breakChar)))) {
            if (!copy(i, i + 1)) break;
            w = text[i] == '\n' ? 0 : w + breakWidthAt(i);
            ++i;
        }
        if (full || !text[i]) break;
        int j = i;
        const auto lead = static_cast<unsigned char>(text[i]);
        if (wordPerCharacter && lead >= 0x80) {
            const int length = SequenceLength(lead);
            j = i + 1;
            while (j < i + length && text[j]) ++j;
        } else if (wordPerCharacter) {
            while (text[j] && static_cast<unsigned char>(text[j]) < 0x80 && text[j] != '\n' &&
                   !IsBreakAt(text, j, breakChar))
                ++j;
        } else {
            while (text[j] && text[j] != '\n' && !IsBreakAt(text, j, breakChar)) ++j;
        }
        const int ww = width(i, j);
        // With characters 10 wide, no extra spacing and `maxWidth` 50, "AAA BBB" places AAA and
        // the space (40); BBB would reach 70, so it moves down. The `w == 0` case accepts a word
        // wider than a whole line, without which the loop would add line feeds until the buffer
        // was full.
        if (ww + w < limit || w == 0) {
            if (!copy(i, j)) break;
            w += ww;
            i = j;
            copyBreaks();
        } else {
            // The space before the break is replaced by the line feed. `i` stays on the word,
            // which the next round places on the empty line.
            trimBreaks();
            if (o + 1 > room) {
                full = true;
                break;
            }
            out[o++] = '\n';
            w = 0;
            if (text[i] == '\n') ++i;
        }
    }
    trimBreaks();
    // `o` cannot exceed `room`, which is `capacity - 1`, so the terminator always fits.
    out[o] = 0;
}

// ---- drawing -------------------------------------------------------------------------------

template <class PaintGlyph>
int SpriteFont::Walk(const char* text, int x, int y, int flags, int start, int end, bool stripAccents,
                     PaintGlyph&& paint) {
    // Moves the pen through the text and calls `paint` with a glyph and its position, leaving the
    // kind of drawing to the caller.
    int widths[kKeptLineWidths];
    int maxWidth = 0, height = 0;
    // Measured up to `end`, so that the widths describe what is drawn.
    const GlyphTable table = CurrentTable();
    const int lines = MeasureLines(table, text, maxWidth, height, 0, end, widths, kKeptLineWidths);
    int penY = y;
    // `y` means the bottom edge, the middle or the top of the whole block. For a block 44 high,
    // bottom alignment moves the pen up 44 and centring moves it up 22.
    if (flags & kAlignBottom) penY -= height;
    if (flags & kAlignCentreY) penY -= height / 2;
    const auto alignX = [&](int line, int from) {
        int pen = x;
        if (!(flags & (kAlignRight | kAlignCentreX))) return pen;
        int w = 0;
        // Only entries for lines that were measured and fit the array have been written, so both
        // bounds are checked before reading one.
        if (line < std::min(lines, kKeptLineWidths)) {
            w = widths[line];
        } else {
            // Past the kept widths: this line measured alone.
            int to = from;
            while (to < end && text[to] && text[to] != '\n') ++to;
            int h = 0;
            MeasureLines(table, text, w, h, from, to, nullptr, 0);
        }
        if (flags & kAlignRight) pen -= w;
        if (flags & kAlignCentreX) pen -= w / 2;
        return pen;
    };
    int pos = std::max(start, 0);
    int line = 0;
    int penX = alignX(0, pos);
    // Language 0 is not French, so it switches stripping off without a second code path.
    const int language = stripAccents ? Language() : 0;
    const int extra = GetFModuleX(0);
    while (pos < end) {
        const int code = StripAccentIn(language, DecodeUtf8(text, pos, end));
        if (code == 0) break;
        if (code == '\n') {
            ++line;
            // The decoder has already passed the line feed, so `pos` is the first byte of the new
            // line, as alignX expects.
            penX = alignX(line, pos);
            penY += GetLineHeight();
        } else if (code == 1) {
            if (pos >= end || !text[pos]) continue;
            const int p = static_cast<unsigned char>(text[pos++]);
            // Argument 255 returns to the saved palette. Any other value selects a palette, and
            // only the first change saves the old one, so several changes in a row still return to
            // the palette in use before them.
            if (p == 255) {
                SetPalette(m_savedPalette);
                m_savedPalette = -1;
            } else {
                if (m_savedPalette == -1) m_savedPalette = static_cast<std::int16_t>(GetPalette());
                SetPalette(p);
            }
        } else if (code != '|') {
            const int glyph = Lookup(table, code);
            paint(glyph, penX, penY);
            penX += Advance(glyph, extra);
        }
    }
    // Text may end without a 255. Restoring here keeps its palette from leaking into the next
    // draw, such as the main text that follows its shadow.
    if (m_savedPalette != -1) {
        SetPalette(m_savedPalette);
        m_savedPalette = -1;
    }
    // Packs the final pen with x in the low 16 bits and y in the high ones: (300, 20) gives 20 *
    // 65536 + 300 = 1311020.
    return static_cast<int>((static_cast<unsigned>(penX) & 0xFFFF) | (static_cast<unsigned>(penY) << 16));
}

int SpriteFont::DrawText(const char* text, int x, int y, int flags, int alpha, int start, int end,
                         const char* suffix) {
    if (!text) return -1;
    // The palette is read at each glyph and passed as the image, so a change inside the text takes
    // effect from the next glyph.
    const auto paint = [&](int glyph, int penX, int penY) {
        PaintFModule(0, glyph, penX, penY, 0, 0, 0, alpha, GetPalette());
    };
    const int pen = Walk(text, x, y, flags, start, end, true, paint);
    // Only the first character of the suffix is painted, at the final pen, and alignment does not
    // count its width. The cast to 16 bits brings back the sign of a negative x.
    if (suffix && *suffix) {
        int suffixPos = 0;
        paint(FindGlyph(DecodeUtf8(suffix, suffixPos)), static_cast<std::int16_t>(pen & 0xFFFF), pen >> 16);
    }
    return pen;
}

int SpriteFont::DrawString(const char* text, int x, int y, int flags, int alpha, int start, int end,
                           const char* suffix) {
    if (!text) return -1;
    // The shadow pass overwrites the sprite's colour, so the caller's colour is kept and set again
    // for the main text. The shadow uses its own colour's alpha, not `alpha`.
    const zorvex::video::SColor kept = GetColor();
    if (m_underlayEnabled) DrawTextUnderlay(text, x, y, flags, alpha, start, end);
    if (m_shadowEnabled) {
        SetColor(m_shadowColour);
        DrawText(text, x + m_shadowX, y + m_shadowY, flags, static_cast<int>(m_shadowColour.getAlpha()), start, end,
                 suffix);
    }
    SetColor(kept);
    return DrawText(text, x, y, flags, alpha, start, end, suffix);
}

int SpriteFont::DrawStringEllipsis(const char* text, int x, int y, int flags, int maxWidth, int alpha, int start,
                                   int end, const char* suffix) {
    if (!text) return -1;
    // A width of 0 or less means no limit.
    if (maxWidth <= 0) return DrawString(text, x, y, flags, alpha, start, end, suffix);
    const GlyphTable table = CurrentTable();
    const int extra = GetFModuleX(0);
    const int ellipsisWidth = 3 * Advance(Lookup(table, '.'), extra);
    int running = 0;
    int cut = -1;
    bool exceeded = false;
    int pos = 0;
    while (pos < end) {
        const int before = pos;
        const int code = DecodeUtf8(text, pos, end);
        if (code == 1) {
            if (pos < end && text[pos]) ++pos;
            continue;
        }
        if (code == '\n' || code == 0) {
            // Only the first line is considered. `pos` goes back to the line end, so the draw
            // below stops there and later lines are left out.
            pos = before;
            break;
        }
        running += Advance(Lookup(table, code), extra);
        // Remembers the first character that would leave no room for the dots. With characters and
        // dots 10 wide and `maxWidth` 60, the fourth gives 30 + 40, so the cut falls after three.
        // Six characters still fit and are drawn whole; a seventh makes "ABCDEFG" into "ABC...".
        if (cut < 0 && ellipsisWidth + running > maxWidth) cut = before;
        if (running > maxWidth) {
            exceeded = true;
            break;
        }
    }
    if (!exceeded) return DrawString(text, x, y, flags, alpha, start, pos, suffix);
    std::string head(text, static_cast<std::size_t>(cut));
    head += "...";
    return DrawString(head.c_str(), x, y, flags, alpha, start, end, suffix);
}

int SpriteFont::DrawTextToQuads(QuadBatchSceneNode* node, const char* text, int x, int y, int flags, int alpha,
                                int start, int end) {
    if (!text) return -1;
    // Uses the same layout as screen text, but keeps accents and adds no suffix, shadow or
    // underlay.
    return Walk(text, x, y, flags, start, end, false, [&](int glyph, int penX, int penY) {
        PaintFModuleToQuads(node, 0, glyph, penX, penY, 0, 0, 0, alpha, GetPalette());
    });
}

// ---- underlay --------------------------------------------------------------------------------

void SpriteFont::SetUnderlay(Sprite* sprite, int left, int middle, int right) {
    // Later draws use the sprite again, so it must stay alive until it is replaced. Frame sizes
    // are scaled once here, so a changed UI scale needs another call. A null sprite or negative
    // frame turns the underlay off, but valid ones do not turn it on.
    m_underlay = sprite;
    m_underlayMeasure = sprite;
    m_underlayLeft = left;
    m_underlayMiddle = middle;
    m_underlayRight = right;
    if (sprite && left >= 0 && middle >= 0 && right >= 0) {
        const float scale = uihost::UiScale();
        m_underlayLeftWidth = static_cast<int>(static_cast<float>(sprite->GetFrameWidth(left)) * scale);
        m_underlayMiddleWidth = static_cast<int>(static_cast<float>(sprite->GetFrameWidth(middle)) * scale);
        m_underlayRightWidth = static_cast<int>(static_cast<float>(sprite->GetFrameWidth(right)) * scale);
        m_underlayMiddleHeight = static_cast<int>(static_cast<float>(sprite->GetFrameHeight(middle)) * scale);
    } else {
        m_underlayEnabled = false;
    }
}

Sprite* SpriteFont::GetUnderlay(int* left, int* middle, int* right) const {
    if (left) *left = m_underlayLeft;
    if (middle) *middle = m_underlayMiddle;
    if (right) *right = m_underlayRight;
    return m_underlay;
}

int SpriteFont::GetUnderlayFrame(int part) const {
    switch (part) {
    case 0: return m_underlayLeft;
    case 1: return m_underlayMiddle;
    case 2: return m_underlayRight;
    default: return -1;
    }
}

bool SpriteFont::ChooseUnderlay(int textWidth, int& frame, int& width) const {
    // Longer text gives a larger step. With a middle width of 40, a text 130 wide gives 130 / 40 +
    // 1 = 4; a zero width gives 0 and avoids the division.
    const int n = m_underlayMiddleWidth != 0 ? textWidth / m_underlayMiddleWidth + 1 : 0;
    width = m_underlayLeftWidth;
    // The left frame number selects a run of ready-made backgrounds, and the step picks one within
    // it. For 365, step 4 gives 366, while step 1 gives 363, which is clamped to 365. An unlisted
    // number returns false with `frame` untouched.
    switch (m_underlayLeft) {
    case 365: frame = std::clamp(362 + n, 365, 372); break;
    case 373: frame = std::clamp(371 + n, 373, 378); break;
    case 379: frame = 379; break;
    case 388: frame = std::clamp(386 + n, 388, 389); break;
    case 72: frame = std::clamp(71 + n, 72, 78); break;
    case 79: frame = std::clamp(78 + n, 79, 85); break;
    default: return false;
    }
    if (m_underlayMeasure)
        width = static_cast<int>(static_cast<float>(m_underlayMeasure->GetFrameWidth(frame)) * uihost::UiScale());
    return true;
}

int SpriteFont::GetUnderlaySize(int textWidth, int, int& width, int& height) const {
    int frame = 0;
    // The result is ignored on purpose of size alone: without a matching run, `width` is still the
    // left frame's width.
    ChooseUnderlay(textWidth, frame, width);
    height = m_underlayMiddleHeight;
    return 1;
}

bool SpriteFont::GetTextUnderlaySize(const char* text, int& width, int& height, int start, int end) const {
    if (!text) return false;
    int textWidth = 0, textHeight = 0;
    MeasureText(text, textWidth, textHeight, start, end, nullptr);
    GetUnderlaySize(textWidth, textHeight, width, height);
    return true;
}

void SpriteFont::DrawUnderlay(int x, int y, int textWidth, int, int flags, int) const {
    if (!m_underlay || m_underlayLeft < 0 || m_underlayMiddle < 0 || m_underlayRight < 0) return;
    int frame = 0, width = 0;
    if (!ChooseUnderlay(textWidth, frame, width)) return;
    // Centres the background on the text, whose middle depends on the alignment. With `x` 100,
    // text 60 wide and a background 80 wide, left is 90 by default, 60 when centred and 30 when
    // right-aligned.
    int left = x + textWidth / 2 - width / 2;
    if (flags & kAlignCentreX) {
        left = x - width / 2;
    } else if (flags & kAlignRight) {
        left = x - textWidth / 2 - width / 2;
    }
    m_underlay->PaintFrame(frame, left, y, 0, 0, 0, 255);
}

void SpriteFont::DrawTextUnderlay(const char* text, int x, int y, int flags, int alpha, int start, int end) const {
    if (!text) return;
    int textWidth = 0, textHeight = 0;
    MeasureText(text, textWidth, textHeight, start, end, nullptr);
    DrawUnderlay(x, y, textWidth, textHeight, flags, alpha);
}

SpriteFont::TiledLayout SpriteFont::LayOutTiles(const Sprite& sprite, int left, int middle, int right,
                                                const char* text, int start, int end) const {
    const float scale = uihost::UiScale();
    const auto scaled = [scale](int size) { return static_cast<int>(static_cast<float>(size) * scale); };
    TiledLayout layout;
    MeasureText(text, layout.textWidth, layout.textHeight, start, end, nullptr);
    layout.leftWidth = scaled(sprite.GetFrameWidth(left));
    layout.middleWidth = scaled(sprite.GetFrameWidth(middle));
    // One tile more than the whole divisions makes the middle part wider than the text. Text 130
    // wide with tiles of 40 needs 4, or 160, and end pieces of 20 bring the total to 200. A zero
    // tile width leaves just the end pieces.
    layout.middleCount = layout.middleWidth != 0 ? layout.textWidth / layout.middleWidth + 1 : 0;
    layout.total = layout.middleWidth * layout.middleCount + layout.leftWidth + scaled(sprite.GetFrameWidth(right));
    layout.height = scaled(sprite.GetFrameHeight(middle));
    return layout;
}

int SpriteFont::MeasureTiledUnderlay(Sprite* sprite, int left, int middle, int right, const char* text, int& width,
                                     int& height, int start, int end) const {
    // The sizes are cleared first, so a null sprite reports an empty underlay. The return value is
    // 1 in either case.
    width = 0;
    height = 0;
    if (!sprite) return 1;
    const TiledLayout layout = LayOutTiles(*sprite, left, middle, right, text, start, end);
    width = layout.total;
    height = layout.height;
    return 1;
}

void SpriteFont::DrawTiledUnderlay(Sprite* sprite, int left, int middle, int right, const char* text, int x, int y,
                                   int flags, int, int start, int end) const {
    if (!sprite || left < 0 || middle < 0 || right < 0 || !text) return;
    const TiledLayout t = LayOutTiles(*sprite, left, middle, right, text, start, end);
    int edge = x + t.textWidth / 2 - t.total / 2;
    if (flags & kAlignCentreX) {
        edge = x - t.total / 2;
    } else if (flags & kAlignRight) {
        edge = x - t.textWidth / 2 - t.total / 2;
    }
    // Finds the vertical middle of the text block and paints the pieces at that y. For `y` 50 and
    // a height of 40 it is 70 by default, 50 when centred and 30 when bottom-aligned.
    int top = y + t.textHeight / 2;
    if (flags & kAlignCentreY) {
        top = y;
    } else if (flags & kAlignBottom) {
        top = y - t.textHeight / 2;
    }
    // With `x` 100 and the 200-wide layout for text 130 wide, the left piece goes to 65, the four
    // tiles to 85, 125, 165 and 205, and the right piece to 245.
    sprite->PaintFrame(left, edge, top, 0, 0, 0, 255);
    for (int i = 0; i < t.middleCount; ++i)
        sprite->PaintFrame(middle, edge + t.leftWidth + i * t.middleWidth, top, 0, 0, 0, 255);
    sprite->PaintFrame(right, edge + t.leftWidth + t.middleCount * t.middleWidth, top, 0, 0, 0, 255);
}
