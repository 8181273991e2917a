#pragma once
// Bitmap fonts: a sprite whose frame 0 holds one frame module per glyph
// (its module the glyph's picture, its offsets the glyph's bearing). Texts
// are UTF-8; a compiled-in table per script turns code points into glyph
// indices. Measuring, word wrapping, aligned drawing with an optional shadow
// copy and an underlay picture behind the text, a truncating draw with an
// ellipsis, and drawing into a quad batch.
//
// Text conventions: '\n' ends a line, NUL ends the text; byte 1 is an escape
// whose next byte selects a palette (255: the saved one); '|' is a break
// opportunity that is neither drawn nor advances the pen. Alignment flags:
// 1 centre on x, 2 right edge on x, 0x10 centre on y, 0x20 bottom on y.
#include <cstdint>

#include "ui/Sprite.h"

class QuadBatchSceneNode;

class SpriteFont final : public Sprite {
public:
    static constexpr int kAlignCentreX = 1;
    static constexpr int kAlignRight = 2;
    static constexpr int kAlignCentreY = 0x10;
    static constexpr int kAlignBottom = 0x20;
    static constexpr int kReplacement = 0xFFFD;

    SpriteFont() = default;
    ~SpriteFont() override = default;

    // ---- characters ----
    // Decodes the UTF-8 sequence at text + pos and advances pos past it. A
    // lead byte that starts no sequence gives 0xFFFD and advances one byte;
    // a sequence cut short by a NUL gives 0xFFFD and leaves pos on the NUL.
    static int DecodeUtf8(const char* text, int& pos);
    // The same, never reading at or past `end`: a sequence cut short by it
    // gives 0xFFFD and leaves pos at `end`.
    static int DecodeUtf8(const char* text, int& pos, int end);
    // The glyph of a code point in the table this font uses now; 0 (the
    // space) when the table lacks it.
    std::int16_t FindGlyph(int codePoint) const;
    // In French, accented capitals become their base letter.
    static int StripAccent(int codePoint);
    static bool IsNameChar(int code);
    int GetLineHeight() const;
    std::int16_t GetLineSpacing() const { return m_lineSpacing; }
    std::int16_t GetCharSpacing() const { return m_charSpacing; }
    void SetCharSpacing(std::int16_t spacing) { m_charSpacing = spacing; }

    // ---- measuring and wrapping ----
    // Measures the bytes from start up to end (or a NUL); one width per line
    // into lineWidths when given. The number of lines.
    int MeasureText(const char* text, int& maxWidth, int& height, int start, int end, int* lineWidths) const;
    int MeasureString(const char* text, int& maxWidth, int& height, int* lineWidths) const {
        return MeasureText(text, maxWidth, height, 0, 65536, lineWidths);
    }
    // Copies text into out (capacity bytes) with line breaks inserted so that
    // lines fit maxWidth. The output always ends in a NUL after a whole
    // character, however small the capacity.
    void WrapText(const char* text, char* out, int capacity, int maxWidth, char breakChar) const;

    // ---- drawing ----
    // The pen position after the last glyph (x low 16 bits, y high 16 bits);
    // -1 for a null text.
    int DrawText(const char* text, int x, int y, int flags, int alpha, int start, int end, const char* suffix);
    int DrawString(const char* text, int x, int y, int flags, int alpha, int start, int end, const char* suffix);
    int DrawStringEllipsis(const char* text, int x, int y, int flags, int maxWidth, int alpha, int start, int end,
                           const char* suffix);
    int DrawTextToQuads(QuadBatchSceneNode* node, const char* text, int x, int y, int flags, int alpha, int start,
                        int end);

    // ---- underlay ----
    void SetUnderlay(Sprite* sprite, int left, int middle, int right);
    Sprite* GetUnderlay(int* left, int* middle, int* right) const;
    Sprite* GetUnderlay() const { return m_underlay; }
    int GetUnderlayFrame(int part) const;
    bool SetUnderlayEnabled(bool enabled) { return m_underlayEnabled = enabled; }
    bool IsUnderlayEnabled() const { return m_underlayEnabled; }
    int GetUnderlaySize(int textWidth, int ignored, int& width, int& height) const;
    bool GetTextUnderlaySize(const char* text, int& width, int& height, int start, int end) const;
    void DrawUnderlay(int x, int y, int textWidth, int textHeight, int flags, int alpha) const;
    void DrawTextUnderlay(const char* text, int x, int y, int flags, int alpha, int start, int end) const;
    int MeasureTiledUnderlay(Sprite* sprite, int left, int middle, int right, const char* text, int& width,
                             int& height, int start, int end) const;
    void DrawTiledUnderlay(Sprite* sprite, int left, int middle, int right, const char* text, int x, int y,
                           int flags, int alpha, int start, int end) const;

    // ---- shadow ----
    void SetShadowEnabled(bool enabled) { m_shadowEnabled = enabled; }
    bool IsShadowEnabled() const { return m_shadowEnabled; }
    void SetShadowColor(const zorvex::video::SColor& colour) { m_shadowColour = colour; }
    zorvex::video::SColor GetShadowColor() const { return m_shadowColour; }
    void SetShadowOffset(int dx, int dy) {
        m_shadowX = dx;
        m_shadowY = dy;
    }
    void GetShadowOffset(int& dx, int& dy) const {
        dx = m_shadowX;
        dy = m_shadowY;
    }

private:
    struct GlyphTable {
        const std::uint32_t* codes;
        int count;
        const std::int16_t* firstPage; // the glyphs of the codes below 256
    };
    // The table of the current language, or the currency table for the
    // currency font; chosen once per measuring or drawing call.
    GlyphTable CurrentTable() const;
    // Measuring that keeps at most `capacity` line widths.
    int MeasureLines(const GlyphTable& table, const char* text, int& maxWidth, int& height, int start, int end,
                     int* lineWidths, int capacity) const;
    // Lays the text out and hands each glyph with its pen position to
    // `paint`; the pen position after the last glyph, packed.
    template <class PaintGlyph>
    int Walk(const char* text, int x, int y, int flags, int start, int end, bool stripAccents, PaintGlyph&& paint);
    static std::int16_t Lookup(const GlyphTable& table, int codePoint);
    // The pen advance of glyph g.
    int Advance(int glyph, int extra) const;
    // The drawn frame and width of the underlay for a text width; false when
    // the left frame picks no picture.
    bool ChooseUnderlay(int textWidth, int& frame, int& width) const;
    // The pieces of a tiled underlay around a text (sizes scaled).
    struct TiledLayout {
        int textWidth = 0, textHeight = 0;
        int leftWidth = 0, middleWidth = 0, middleCount = 0;
        int total = 0, height = 0;
    };
    TiledLayout LayOutTiles(const Sprite& sprite, int left, int middle, int right, const char* text, int start,
                            int end) const;
    // Whether the break character or '|' sits at p and breaking there is allowed.
    static bool IsBreakAt(const char* text, int p, char breakChar);

    std::int16_t m_lineSpacing = 0;
    std::int16_t m_charSpacing = 0;
    std::int16_t m_savedPalette = -1;
    Sprite* m_underlay = nullptr;
    Sprite* m_underlayMeasure = nullptr;
    int m_underlayLeft = 0;
    int m_underlayMiddle = 0;
    int m_underlayRight = 0;
    int m_underlayLeftWidth = 0;
    int m_underlayMiddleWidth = 0;
    int m_underlayRightWidth = 0;
    int m_underlayMiddleHeight = 0;
    bool m_underlayEnabled = false;
    int m_shadowX = 1;
    int m_shadowY = 1;
    zorvex::video::SColor m_shadowColour{255, 0, 0, 0};
    bool m_shadowEnabled = false;
};
