/*
 * Shows wrapped text in a layout rectangle and shifts it by an offset that speed, touch drags and
 * range wrapping change. Draw wraps the current text and keeps the result; Update measures that
 * kept result to know how far the offset may run, so the range follows the last draw. The credits
 * reuse the box, the speed and the touch handling but hold their own paragraphs: the first Update
 * after Init builds them, and Draw stacks them and leaves the total height for the next Update to
 * wrap against.
 */
#include "menus/MenuScrollText.h"

#include <cstdlib>
#include <cstring>

#include "application/Application.h"
#include "menus/MenuManager.h"
#include "menus/MenuWidgetSupport.h"
#include "ui/SpriteFont.h"
#include "ui/TextManager.h"
#include "ui/UiHost.h"

namespace {

// The font's vertical scale and character spacing replaced by a widget's
// own (when 0 or more) for the length of a scope.
class ScrollTextFontLook {
public:
    // Both old values are saved before either is changed, so the destructor can restore them
    // without knowing which one was replaced. The font must outlive this object, which holds a
    // reference to it.
    ScrollTextFontLook(SpriteFont& font, float textScale, std::int16_t spacing)
        : m_font(font), m_scaleY(font.GetScaleY()), m_spacing(font.GetCharSpacing()) {
        if (textScale >= 0.0f) font.SetScaleY(textScale);
        if (spacing >= 0) font.SetCharSpacing(spacing);
    }
    ~ScrollTextFontLook() {
        m_font.SetScaleY(m_scaleY);
        m_font.SetCharSpacing(m_spacing);
    }
    // A copy would restore the font a second time, possibly after someone else had changed it.
    ScrollTextFontLook(const ScrollTextFontLook&) = delete;
    ScrollTextFontLook& operator=(const ScrollTextFontLook&) = delete;

private:
    SpriteFont& m_font;
    float m_scaleY;
    std::int16_t m_spacing;
};

// Wraps an offset that left [-extent, start] back in, keeping the overshoot.
void WrapOffset(float& offset, float extent, float start) {
    // With extent 100 and start 20, an offset of -103 becomes 20 - 3 = 17, and 25 becomes -100 + 5
    // = -95. Only one span is taken off per call.
    if (offset < -extent) offset = start - (-offset - extent);
    else if (offset > start) offset = -extent + (offset - start);
}

// `rest` receives what follows the prefix and may be null; it is left untouched when the prefix
// does not match.
bool StartsWith(const std::string& text, const char* prefix, std::string* rest) {
    const std::size_t n = std::strlen(prefix);
    if (text.compare(0, n, prefix) != 0) return false;
    if (rest) *rest = text.substr(n);
    return true;
}

} // namespace

// ---- the scrolling text -----------------------------------------------------------------

MenuScrollText::MenuScrollText(MenuItem* parent, int id, int kind) : MenuItem(parent, id, kind) {}

void MenuScrollText::SetLayout(int textId, int spriteRow, int layoutFrame, int firstModule, int secondModule,
                               int verticalAlignment, int horizontalAlignment, int fontIndex, int startX, int startY,
                               bool dragX, bool dragY, float speedX, float speedY, bool wrapX, bool wrapY) {
    m_textId = textId;
    m_layoutRow = spriteRow;
    m_layoutFrame = layoutFrame;
    m_firstModule = firstModule;
    m_secondModule = secondModule;
    m_verticalAlignment = verticalAlignment;
    m_horizontalAlignment = horizontalAlignment;
    m_fontIndex = fontIndex;
    m_startX = startX;
    m_startY = startY;
    m_dragX = dragX;
    m_dragY = dragY;
    m_speedX = speedX;
    m_speedY = speedY;
    m_wrapX = wrapX;
    m_wrapY = wrapY;
    // The box runs from the upper left corner of the first element to the lower right corner of
    // the second, so the two elements mark opposite corners. The touch rectangle covers the same
    // area.
    const Sprite* sprite = menuwidgets::SpriteOfRow(spriteRow);
    const menuwidgets::Rect16 first = menuwidgets::ElementRect(sprite, layoutFrame, firstModule);
    const menuwidgets::Rect16 second = menuwidgets::ElementRect(sprite, layoutFrame, secondModule);
    m_x = first.UpperLeftCorner.X;
    m_y = first.UpperLeftCorner.Y;
    m_width = static_cast<std::int16_t>(second.LowerRightCorner.X - m_x);
    m_height = static_cast<std::int16_t>(second.LowerRightCorner.Y - m_y);
    m_touchRect = menuwidgets::Rect16(m_x, m_y, second.LowerRightCorner.X, second.LowerRightCorner.Y);
    m_offsetX = static_cast<float>(startX);
    m_offsetY = static_cast<float>(startY);
}

void MenuScrollText::SetStringId(int id) {
    m_textId = id;
    m_ownText.clear();
    m_useOwnText = false;
}

void MenuScrollText::SetString(const char* text) {
    // A null text becomes an empty one, which still counts as the own text and hides the localised
    // one.
    m_ownText = text ? text : "";
    m_useOwnText = true;
    m_textId = -1;
}

void MenuScrollText::OnCommand(const std::string& text, float arg) {
    (void)arg;
    std::string rest;
    // The blank ending each prefix keeps this command apart from "SetString ", whatever the order
    // of the tests. A number that cannot be read gives id 0.
    if (StartsWith(text, "SetStringId ", &rest)) {
        m_textId = std::atoi(rest.c_str());
        m_useOwnText = false;
    } else if (StartsWith(text, "SetString ", &rest)) {
        // The argument is the name of a localised string, not the text to show. Without a text
        // manager the id becomes 0.
        TextManager* texts = GetTextManager();
        m_textId = texts ? texts->GetStringIdByName(rest.c_str()) : 0;
        m_useOwnText = false;
    } else if (StartsWith(text, "SetText ", nullptr)) {
        // Known, and left alone.
    } else if (StartsWith(text, "ResetScroll", nullptr)) {
        m_offsetX = static_cast<float>(m_startX) * uihost::ScaleX();
        m_offsetY = static_cast<float>(m_startY) * uihost::ScaleY();
    }
}

const char* MenuScrollText::CurrentText() const {
    // The pointer leads into m_ownText and is good only until that string changes.
    if (m_useOwnText) return m_ownText.c_str();
    return menuwidgets::Text(m_textId);
}

int MenuScrollText::AlignedX() const { return m_x + menuwidgets::AlignOffset(m_horizontalAlignment, m_width); }

int MenuScrollText::AlignedY() const { return m_y + menuwidgets::AlignOffset(m_verticalAlignment, m_height); }

int MenuScrollText::AlignFlags() const {
    return menuwidgets::AlignFlags(m_verticalAlignment, m_horizontalAlignment);
}

SpriteFont* MenuScrollText::Font() const { return menuwidgets::MenuFont(m_fontIndex); }

std::string MenuScrollText::Wrap(SpriteFont& font, const char* text, int width) {
    // Wrapping turns blanks into line breaks; room for a break per byte.
    std::vector<char> out(2 * std::strlen(text) + 16, '\0');
    font.WrapText(text, out.data(), static_cast<int>(out.size()), width, ' ');
    // Ends the buffer whatever the font wrote, so building the returned string from it cannot run
    // past the end.
    out.back() = '\0';
    return out.data();
}

void MenuScrollText::Update(int dtMs) {
    const float s = static_cast<float>(dtMs) / 1000.0f;
    // A drag holds the automatic movement; otherwise the finger and the speed would both move the
    // text. Speeds are per second, hence the division of the milliseconds above.
    if (!m_dragging) {
        m_offsetX += s * m_speedX;
        m_offsetY += s * m_speedY;
    }
    int width = 0;
    int height = 0;
    SpriteFont* font = Font();
    if (font && CurrentText()) {
        ScrollTextFontLook look(*font, m_textScale, m_charSpacing);
        // Measures the text wrapped by the last Draw, with the same spacing and text scale. Before
        // the first draw it is still empty.
        font->MeasureString(m_wrapped.c_str(), width, height, nullptr);
    }
    if (m_wrapY) WrapOffset(m_offsetY, static_cast<float>(height), static_cast<float>(m_startY));
    if (m_wrapX) WrapOffset(m_offsetX, static_cast<float>(width), static_cast<float>(m_startX));
}

void MenuScrollText::Draw() {
    if (!IsVisible()) return;
    const char* text = CurrentText();
    SpriteFont* font = Font();
    if (!text || !font) return;
    menuwidgets::ScaleGuard scales(font, uihost::ScaleX(), uihost::ScaleY());
    // Built after the scale guard, so a text scale of the widget's own wins over the guard's
    // vertical scale. Locals are destroyed in reverse order, so this look is undone first and the
    // guard after it.
    ScrollTextFontLook look(*font, m_textScale, m_charSpacing);
    // The wrap width is 10 less than the box, so a box 200 wide breaks lines at 190. The result is
    // kept for Update to measure.
    m_wrapped = Wrap(*font, text, m_width - 10);
    menuwidgets::FontColourGuard colour(font, MenuManager::GetFontColor(m_fontIndex),
                                        MenuManager::GetFontPalette(m_fontIndex));
    font->DrawString(m_wrapped.c_str(), static_cast<int>(m_offsetX + static_cast<float>(AlignedX())),
                     static_cast<int>(m_offsetY + static_cast<float>(AlignedY())), AlignFlags(), 255, 0, 0x10000,
                     nullptr);
}

void MenuScrollText::OnTouchBegan(float x, float y) {
    std::int16_t lx = 0;
    std::int16_t ly = 0;
    // Only a touch that starts inside the box begins a drag. Later moves are not tested against
    // the box, so the finger may leave it.
    if (!menuwidgets::ToLayoutPoint(*this, x, y, lx, ly) || !menuwidgets::Contains(m_touchRect, lx, ly)) return;
    // Drags add the difference between successive raw touch positions, so the first position has
    // to be stored here or the text would jump at the first move.
    m_lastTouchX = x;
    m_lastTouchY = y;
    m_dragging = true;
}

void MenuScrollText::OnTouchMoved(float x, float y) {
    if (!m_dragging) return;
    if (m_dragX) m_offsetX += x - m_lastTouchX;
    if (m_dragY) m_offsetY += y - m_lastTouchY;
    m_lastTouchX = x;
    m_lastTouchY = y;
}

void MenuScrollText::OnTouchEnded(float x, float y) {
    if (!m_dragging) return;
    // The way from the last move to the release still counts; after that the automatic movement
    // resumes with the next Update.
    if (m_dragX) m_offsetX += x - m_lastTouchX;
    if (m_dragY) m_offsetY += y - m_lastTouchY;
    m_dragging = false;
}

// ---- the credits ------------------------------------------------------------------------

MenuCredits::MenuCredits(MenuItem* parent, int id, int kind) : MenuScrollText(parent, id, kind) {}

void MenuCredits::SetCreditsLayout(int spriteRow, int layoutFrame, int firstModule, int secondModule, int fontIndex) {
    // Vertical drags only, and a speed of -30, so the roll climbs 30 units a second.
    SetLayout(0x40012, spriteRow, layoutFrame, firstModule, secondModule, 0, 1, fontIndex, 0, 0, false, true, 0.0f,
              -30.0f, false, true);
    // Set after SetLayout, which works out m_height and has put the offset at 0. Draw adds
    // m_startY to the offset, so the roll begins one box height below its aligned point.
    m_startY = m_height;
}

void MenuCredits::Init() {
    m_built = false;
    m_lastTouchX = m_lastTouchY = 0.0f;
    m_offsetX = m_offsetY = 0.0f;
}

void MenuCredits::Build() {
    m_built = true;
    SpriteFont* font = Font();
    const Application* app = Application::GetInstance();
    for (int k = 0; k < kParagraphs; ++k) {
        const char* text = menuwidgets::Text(kFirstTextId + k);
        std::string paragraph = text ? text : "";
        // The version follows the second text, with a blank put between them unless the text is
        // empty or already ends in one.
        if (k == 1) {
            if (!paragraph.empty() && paragraph.back() != ' ') paragraph += ' ';
            paragraph += app ? app->GetVersion() : "";
        }
        // An empty line separates a paragraph from the next. Paragraph 50 runs straight on into
        // 51, and 81 is the last.
        if (k != 50 && k != 81) paragraph += "\n\n";
        if (!font) {
            m_paragraphs[k] = paragraph;
            m_heights[k] = 0;
            continue;
        }
        m_paragraphs[k] = Wrap(*font, paragraph.c_str(), m_width);
        int width = 0;
        font->MeasureString(m_paragraphs[k].c_str(), width, m_heights[k], nullptr);
    }
}

void MenuCredits::Update(int dtMs) {
    if (!m_dragging) m_offsetY += static_cast<float>(dtMs) / 1000.0f * m_speedY;
    const float t = static_cast<float>(m_totalHeight);
    const float s = static_cast<float>(m_startY);
    // The offset runs from -(total + start) to start. With a total of 1000 and a start of 200,
    // -1205 becomes 200 - 5 = 195, and 203 becomes -1200 + 3 = -1197.
    if (m_offsetY < -t - s) m_offsetY = s - (-m_offsetY - t - s);
    else if (m_offsetY > s) m_offsetY = (-t - s) + (m_offsetY - s);
    if (!m_built) Build();
}

void MenuCredits::Draw() {
    if (!IsVisible()) return;
    SpriteFont* font = Font();
    if (!font) return;
    const int x = AlignedX();
    int y = static_cast<int>(static_cast<float>(AlignedY()) + m_offsetY + static_cast<float>(m_startY));
    const int first = y;
    menuwidgets::FontColourGuard colour(font, MenuManager::GetFontColor(m_fontIndex),
                                        MenuManager::GetFontPalette(m_fontIndex));
    for (int k = 0; k < kParagraphs; ++k) {
        // Paragraphs wholly above or below the box are not drawn, but their heights are still
        // added below, since they place the ones after them.
        if (y + m_heights[k] >= m_y && m_y + m_height >= y)
            font->DrawString(m_paragraphs[k].c_str(), x, y, AlignFlags(), 255, 0, 0x10000, nullptr);
        y += m_heights[k];
    }
    // The sum of the paragraph heights, whatever the scroll position; it stays 0 until the
    // paragraphs are built.
    m_totalHeight = y - first;
}
