#pragma once
// A text box: a localised text or a string of its own, wrapped to the width
// of a layout rectangle and aligned in it, optionally moving on its own
// (ticker or roll), dragged by touch and wrapping around when it leaves its
// range. MenuCredits shows the credits texts as one long roll that scrolls
// up, with the application's version after the second text.
#include <cstdint>
#include <string>
#include <vector>

#include "menus/MenuItem.h"
#include "zorvex/core/rect.h"

class SpriteFont;

class MenuScrollText : public MenuItem {
public:
    MenuScrollText(MenuItem* parent, int id, int kind);

    void Update(int dtMs) override;
    void Draw() override;
    void OnTouchBegan(float x, float y) override;
    void OnTouchEnded(float x, float y) override;
    void OnTouchMoved(float x, float y) override;
    // "SetStringId <n>", "SetString <name>", "SetText " (ignored) and
    // "ResetScroll", matched at the start of the text.
    void OnCommand(const std::string& text, float arg) override;

    virtual void SetLayout(int textId, int spriteRow, int layoutFrame, int firstModule, int secondModule,
                           int verticalAlignment, int horizontalAlignment, int fontIndex, int startX, int startY,
                           bool dragX, bool dragY, float speedX, float speedY, bool wrapX, bool wrapY);
    virtual void SetStringId(int id);
    // -1 while the own text is shown.
    virtual int GetStringId() const { return m_useOwnText ? -1 : m_textId; }
    virtual void SetString(const char* text);
    // -1 keeps the font's own spacing.
    virtual void SetCharSpacing(std::int16_t spacing) { m_charSpacing = spacing; }
    virtual std::int16_t GetCharSpacing() const { return m_charSpacing; }
    // Below 0 keeps the font's vertical scale.
    virtual void SetTextScale(float scale) { m_textScale = scale; }
    virtual float GetTextScale() const { return m_textScale; }

    float GetOffsetX() const { return m_offsetX; }
    float GetOffsetY() const { return m_offsetY; }
    bool IsDragging() const { return m_dragging; }
    // The text as wrapped by the last draw.
    const std::string& GetWrappedText() const { return m_wrapped; }
    int GetTextId() const { return m_textId; }
    const zorvex::core::rect<std::int16_t>& GetTouchRect() const { return m_touchRect; }

protected:
    // The text shown: the own text, else the text of the id; null without.
    const char* CurrentText() const;
    // The aligned point of the box, before the offsets.
    int AlignedX() const;
    int AlignedY() const;
    int AlignFlags() const;
    SpriteFont* Font() const;
    // Wraps `text` at `width` (breaking at blanks) with the font.
    static std::string Wrap(SpriteFont& font, const char* text, int width);

    std::int16_t m_x = 0;
    std::int16_t m_y = 0;
    std::int16_t m_width = 0;
    std::int16_t m_height = 0;
    float m_lastTouchX = 0.0f;
    float m_lastTouchY = 0.0f;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
    bool m_dragging = false;
    int m_fontIndex = 2;
    int m_startX = 0;
    int m_startY = 0;
    float m_speedX = 0.0f;
    float m_speedY = 0.0f;

private:
    zorvex::core::rect<std::int16_t> m_touchRect{0, 0, 0, 0};
    std::string m_ownText;
    bool m_useOwnText = false;
    int m_textId = 0x40000;
    int m_layoutRow = 0;
    int m_layoutFrame = 2;
    int m_firstModule = 0;
    int m_secondModule = 1;
    int m_verticalAlignment = 1;
    int m_horizontalAlignment = 0;
    bool m_dragX = false;
    bool m_dragY = false;
    bool m_wrapX = false;
    bool m_wrapY = false;
    std::int16_t m_charSpacing = -1;
    float m_textScale = -1.0f;
    std::string m_wrapped;
};

class MenuCredits : public MenuScrollText {
public:
    static constexpr int kParagraphs = 82;
    static constexpr int kFirstTextId = 0x80000;

    MenuCredits(MenuItem* parent, int id, int kind);

    // The roll starts again; its texts are rebuilt at the next update.
    void Init() override;
    void Update(int dtMs) override;
    void Draw() override;

    virtual void SetCreditsLayout(int spriteRow, int layoutFrame, int firstModule, int secondModule, int fontIndex);

    bool IsBuilt() const { return m_built; }
    const std::string& GetParagraph(int k) const { return m_paragraphs[k]; }
    int GetParagraphHeight(int k) const { return m_heights[k]; }
    int GetTotalHeight() const { return m_totalHeight; }

private:
    void Build();

    int m_totalHeight = 0;
    std::vector<std::string> m_paragraphs = std::vector<std::string>(kParagraphs);
    std::vector<int> m_heights = std::vector<int>(kParagraphs, 0);
    bool m_built = false;
};
