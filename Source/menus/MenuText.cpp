/*
 * Draws one label from either a text id or an own string, with m_useString choosing between them.
 * SetLayout has to come first: it copies the box out of the layout element and raises the state
 * from 0, at which Draw does nothing. After that the text can be switched freely, and Draw works
 * out the anchor and alignment afresh from the stored box.
 */
#include "menus/MenuText.h"

#include <cstdlib>

#include "menus/MenuManager.h"
#include "menus/MenuVisual.h"
#include "menus/MenuWidgetSupport.h"
#include "ui/SpriteFont.h"
#include "ui/UiHost.h"

MenuText::MenuText(MenuItem* parent, int id, int kind) : MenuItem(parent, id, kind) {
    m_visual = new MenuVisual(this);
}

MenuText::~MenuText() { delete m_visual; }

// An own string set earlier stays in force, as its flag is not touched. Without a sprite the box
// keeps its old values, yet the state still becomes 1.
void MenuText::SetLayout(int textId, int spriteRow, int layoutFrame, int layoutElement, int verticalAlignment,
                         int horizontalAlignment, int fontIndex, int widthLimit) {
    m_textId = textId;
    m_layoutRow = spriteRow;
    m_drawingRow = spriteRow;
    m_layoutFrame = layoutFrame;
    m_layoutElement = layoutElement;
    m_verticalAlignment = verticalAlignment;
    m_horizontalAlignment = horizontalAlignment;
    m_fontIndex = fontIndex;
    m_widthLimit = widthLimit;
    Sprite* sprite = menuwidgets::SpriteOfRow(spriteRow);
    m_visual->Setup(sprite, sprite, layoutFrame, layoutElement);
    if (sprite) {
        const menuwidgets::Rect16 box = menuwidgets::ElementRect(sprite, layoutFrame, layoutElement);
        m_boxX = box.UpperLeftCorner.X;
        m_boxY = box.UpperLeftCorner.Y;
        m_boxWidth = static_cast<std::int16_t>(box.LowerRightCorner.X - box.UpperLeftCorner.X);
        m_boxHeight = static_cast<std::int16_t>(box.LowerRightCorner.Y - box.UpperLeftCorner.Y);
    }
    SetState(1);
}

void MenuText::SetStringId(int id) {
    m_textId = id;
    m_string.clear();
    m_useString = false;
}

void MenuText::SetString(const char* text) {
    // A null text becomes an empty string that still counts as the own string, so the label goes
    // blank and does not return to an id's text.
    m_string = text ? text : "";
    m_useString = true;
    m_textId = -1;
}

void MenuText::OnCommand(const std::string& text, float arg) {
    (void)arg;
    static const std::string kSetStringId = "SetStringId ";
    // The prefix includes the space: "SetStringId 120" selects text 120, while a bare
    // "SetStringId" is ignored. A non-numeric argument gives id 0.
    if (text.compare(0, kSetStringId.size(), kSetStringId) != 0) return;
    m_textId = std::atoi(text.c_str() + kSetStringId.size());
    m_useString = false;
}

const char* MenuText::GetDisplayText() const {
    if (m_useString) return m_string.c_str();
    return menuwidgets::Text(m_textId);
}

int MenuText::GetAnchorX() const { return m_boxX + menuwidgets::AlignOffset(m_horizontalAlignment, m_boxWidth); }

int MenuText::GetAnchorY() const { return m_boxY + menuwidgets::AlignOffset(m_verticalAlignment, m_boxHeight); }

int MenuText::GetAlignFlags() const { return menuwidgets::AlignFlags(m_verticalAlignment, m_horizontalAlignment); }

SpriteFont* MenuText::GetFont() const { return menuwidgets::MenuFont(m_fontIndex); }

void MenuText::Draw() {
    if (!IsVisible() || GetState() == 0) return;
    const char* text = GetDisplayText();
    SpriteFont* font = GetFont();
    if (!text || !font) return;
    menuwidgets::FontColourGuard colour(font, MenuManager::GetFontColor(m_fontIndex),
                                        MenuManager::GetFontPalette(m_fontIndex));
    menuwidgets::ScaleGuard scales(font, uihost::ScaleX(), uihost::ScaleY());
    // With a limit of 0 or less the text is drawn in full, even past the box, which only serves to
    // place it.
    if (m_widthLimit > 0)
        font->DrawStringEllipsis(text, GetAnchorX(), GetAnchorY(), GetAlignFlags(), m_widthLimit, 255, 0, 0x10000,
                                 nullptr);
    else
        font->DrawString(text, GetAnchorX(), GetAnchorY(), GetAlignFlags(), 255, 0, 0x10000, nullptr);
}
