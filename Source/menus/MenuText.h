#pragma once
// A plain text label: a localised text (by id) or a string of its own, in
// one of the menu fonts, placed in a box that an element of a layout frame
// gives and aligned in it. It is also the base of the push button, which
// uses the display state as its button state.
#include <string>

#include "menus/MenuItem.h"

class SpriteFont;

class MenuText : public MenuItem {
public:
    static constexpr int kDefaultTextId = 0x40000;

    MenuText(MenuItem* parent, int id, int kind);
    ~MenuText() override;

    void Update(int dtMs) override { (void)dtMs; }
    void Draw() override;
    // "SetStringId <n>" shows text n (the own string stays stored); every
    // other command is ignored.
    void OnCommand(const std::string& text, float arg) override;

    // Takes the box from element `layoutElement` of frame `layoutFrame` of
    // the sprite set's sprite and makes the label visible to its draw.
    virtual void SetLayout(int textId, int spriteRow, int layoutFrame, int layoutElement, int verticalAlignment,
                           int horizontalAlignment, int fontIndex, int widthLimit);
    virtual void SetState(int state) { m_state = state; }
    virtual int GetState() const { return m_state; }

    // Shows text `id` (negative: no text); the own string is dropped.
    void SetStringId(int id);
    // Shows a copy of `text`.
    void SetString(const char* text);

    // The text shown now: the own string, else the text of the id; null when
    // there is none.
    const char* GetDisplayText() const;
    int GetStringId() const { return m_textId; }
    const std::string& GetOwnString() const { return m_string; }
    bool UsesOwnString() const { return m_useString; }
    // The point the text is aligned at and the font's alignment flags.
    int GetAnchorX() const;
    int GetAnchorY() const;
    int GetAlignFlags() const;
    int GetBoxX() const { return m_boxX; }
    int GetBoxY() const { return m_boxY; }
    int GetBoxWidth() const { return m_boxWidth; }
    int GetBoxHeight() const { return m_boxHeight; }
    int GetFontIndex() const { return m_fontIndex; }
    int GetWidthLimit() const { return m_widthLimit; }
    // The menu font of the label; null when it is not loaded.
    SpriteFont* GetFont() const;

protected:
    // The text id alone: the own string and its flag stay as they are.
    void StoreTextId(int id) { m_textId = id; }

    int m_state = 0;
    int m_nextState = 1;

private:
    bool m_useString = false;
    std::string m_string;
    int m_boxX = 0;
    int m_boxY = 0;
    int m_boxWidth = 0;
    int m_boxHeight = 0;
    int m_textId = kDefaultTextId;
    int m_layoutRow = 0;
    int m_drawingRow = 0;
    int m_layoutFrame = 2;
    int m_layoutElement = 0;
    int m_verticalAlignment = 1;
    int m_horizontalAlignment = 0;
    int m_fontIndex = 0;
    int m_widthLimit = 0;
};
