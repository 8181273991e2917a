/*
 * A row is set up once and then painted from its state: Init binds it to a visual and its frames,
 * the Add calls append layers, icons and text lines, and Draw paints them in a fixed order, from
 * background to overlay. Init has to come first, because icons and lines take their positions from
 * the bound visual's layout at the moment they are added. Layers, icons and lines are later
 * addressed by the order in which they were added. The drawing sprite and the fonts are borrowed,
 * so Draw puts back the colours and scales it changes on them.
 */
#include "menus/MenuListRow.h"

#include "menus/MenuManager.h"
#include "menus/MenuVisual.h"
#include "menus/MenuWidgetSupport.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/UiHost.h"

// ---- the bare entry ---------------------------------------------------------------------

bool MenuListEntry::HitTest(int x, int y) const {
    // The cast drops the fraction toward zero, so a point less than one unit before the position
    // still counts as offset 0: x 99 against a position of 99.5 gives -0.5, then 0.
    const auto px = static_cast<std::int16_t>(static_cast<int>(static_cast<float>(x) - GetX()));
    const auto py = static_cast<std::int16_t>(static_cast<int>(static_cast<float>(y) - GetY()));
    return menuwidgets::Contains(m_hitRect, px, py);
}

// ---- the row ----------------------------------------------------------------------------

void MenuListRow::Init(MenuVisual* visual, int normalFrame, int selectedFrame, int alternateFrame,
                       int alternateSelectedFrame) {
    // The visual is kept as a plain pointer and never deleted here, so it must outlive the row.
    m_visual = visual;
    m_sprite = visual ? visual->GetDrawingSprite() : nullptr;
    m_normalFrame = normalFrame;
    m_selectedFrame = selectedFrame;
    m_alternateFrame = alternateFrame;
    m_alternateSelectedFrame = alternateSelectedFrame;
    SetPosition(0.0f, 0.0f);
    // Without a sprite the size stays as it was, and Draw paints nothing, text included.
    if (m_sprite)
        SetSize(static_cast<int>(static_cast<float>(m_sprite->GetFrameWidth(normalFrame)) * uihost::ScaleX()),
                static_cast<int>(static_cast<float>(m_sprite->GetFrameHeight(normalFrame)) * uihost::ScaleY()));
    const Sprite* layout = visual ? visual->GetLayoutSprite() : nullptr;
    // The touch area runs from the top-left corner of element 2 to the bottom-right corner of
    // element 3 of the normal frame, and it stays the same when the row's state changes its look.
    const menuwidgets::Rect16 first = menuwidgets::ElementRect(layout, normalFrame, 2);
    const menuwidgets::Rect16 last = menuwidgets::ElementRect(layout, normalFrame, 3);
    const float s = uihost::UiScale();
    const auto scaled = [s](int v) { return static_cast<int>(static_cast<float>(v) * s); };
    const int x1 = scaled(first.UpperLeftCorner.X);
    const int y1 = scaled(first.UpperLeftCorner.Y);
    // Corner and extent are scaled and truncated separately. With a scale of 1.5, a left edge of 3
    // and a right edge of 10, x1 is 4 and the width 7 becomes 10, so the right edge is 14, not the
    // 15 that scaling it directly would give.
    SetHitRect(Rect(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
                    static_cast<std::int16_t>(x1 + scaled(last.LowerRightCorner.X - first.UpperLeftCorner.X)),
                    static_cast<std::int16_t>(y1 + scaled(last.LowerRightCorner.Y - first.UpperLeftCorner.Y))));
}

int MenuListRow::AlignmentFlags(int vertical, int horizontal) const {
    return menuwidgets::AlignFlags(vertical, horizontal);
}

// Position, flags and visibility are overwritten here, so callers fill in only the font, text,
// scale and width. The place is always read from the normal frame, which keeps the text still when
// the row is selected or becomes alternate.
void MenuListRow::AddLine(MenuListText line, int element, int vertical, int horizontal) {
    const menuwidgets::Rect16 box =
        menuwidgets::ElementRect(m_visual ? m_visual->GetLayoutSprite() : nullptr, m_normalFrame, element);
    line.x = box.UpperLeftCorner.X;
    line.y = box.UpperLeftCorner.Y;
    line.flags = AlignmentFlags(vertical, horizontal);
    line.visible = true;
    m_texts.push_back(std::move(line));
}

void MenuListRow::AddTextById(int textId, int element, int fontIndex, int vertical, int horizontal, float scale,
                              int maxWidth) {
    MenuListText line;
    line.fontIndex = fontIndex;
    line.textId = textId;
    line.scale = scale;
    line.maxWidth = maxWidth;
    AddLine(std::move(line), element, vertical, horizontal);
}

void MenuListRow::AddText(const std::string& text, int element, int fontIndex, int vertical, int horizontal,
                          float scale, int maxWidth) {
    MenuListText line;
    line.fontIndex = fontIndex;
    // A negative id makes Draw use the stored string; 0 already counts as a real text id.
    line.textId = -1;
    line.text = text;
    line.scale = scale;
    line.maxWidth = maxWidth;
    AddLine(std::move(line), element, vertical, horizontal);
}

// The pointer goes into the vector, so it must not be kept across an added line, which may move
// the storage.
MenuListText* MenuListRow::Line(int line) {
    return line >= 0 && line < static_cast<int>(m_texts.size()) ? &m_texts[static_cast<std::size_t>(line)] : nullptr;
}

const MenuListText* MenuListRow::Line(int line) const {
    return line >= 0 && line < static_cast<int>(m_texts.size()) ? &m_texts[static_cast<std::size_t>(line)] : nullptr;
}

void MenuListRow::SetTextId(int line, int textId) {
    if (MenuListText* t = Line(line)) {
        t->textId = textId;
        // Dropping the string means GetTextString answers empty for a line shown by id, not the
        // looked-up text.
        t->text.clear();
    }
}

void MenuListRow::SetTextString(int line, const std::string& text) {
    if (MenuListText* t = Line(line)) {
        t->textId = -1;
        t->text = text;
    }
}

void MenuListRow::SetTextVisible(int line, bool visible) {
    if (MenuListText* t = Line(line)) t->visible = visible;
}

void MenuListRow::SetTextScale(int line, float scale) {
    if (MenuListText* t = Line(line)) t->scale = scale;
}

int MenuListRow::GetTextId(int line) const {
    const MenuListText* t = Line(line);
    return t ? t->textId : -1;
}

std::string MenuListRow::GetTextString(int line) const {
    const MenuListText* t = Line(line);
    return t ? t->text : std::string();
}

void MenuListRow::AddSpriteLayer(int frame, Colour colour) { m_layers.push_back({frame, colour}); }

void MenuListRow::SetSpriteLayerColour(int layer, Colour colour) {
    if (layer >= 0 && layer < static_cast<int>(m_layers.size())) m_layers[static_cast<std::size_t>(layer)].colour = colour;
}

void MenuListRow::AddIcon(int frame, int element, Colour colour) {
    const menuwidgets::Rect16 box =
        menuwidgets::ElementRect(m_visual ? m_visual->GetLayoutSprite() : nullptr, m_normalFrame, element);
    m_icons.push_back({box.UpperLeftCorner.X, box.UpperLeftCorner.Y, frame, colour});
}

void MenuListRow::SetIconColour(int icon, Colour colour) {
    if (icon >= 0 && icon < static_cast<int>(m_icons.size())) m_icons[static_cast<std::size_t>(icon)].colour = colour;
}

void MenuListRow::SetIconFrame(int icon, int frame) {
    if (icon >= 0 && icon < static_cast<int>(m_icons.size())) m_icons[static_cast<std::size_t>(icon)].frame = frame;
}

void MenuListRow::SetAlternateOverlays(int normalOverlay, int selectedOverlay) {
    m_alternateOverlay = normalOverlay;
    m_alternateSelectedOverlay = selectedOverlay;
}

// Replaces the alpha part of every layer and icon colour, including one given when it was added.
// The value should lie in 0 to 255, since the cast wraps: 256 would become 0.
void MenuListRow::SetAlpha(int alpha) {
    m_alpha = static_cast<std::uint8_t>(alpha);
    for (Layer& layer : m_layers) layer.colour.setAlpha(m_alpha);
    for (Icon& icon : m_icons) icon.colour.setAlpha(m_alpha);
}

// Highlighted and selected share one look, so a row under the finger can look chosen before it is.
int MenuListRow::CurrentFrame() const {
    if (IsSelected() || IsHighlighted()) return IsAlternate() ? m_alternateSelectedFrame : m_selectedFrame;
    return IsAlternate() ? m_alternateFrame : m_normalFrame;
}

int MenuListRow::CurrentOverlay() const {
    if (!IsAlternate()) return -1;
    return IsSelected() || IsHighlighted() ? m_alternateSelectedOverlay : m_alternateOverlay;
}

void MenuListRow::Draw(bool enabled) {
    if (!IsVisible() || !m_sprite) return;
    const int x = static_cast<int>(GetX());
    const int y = static_cast<int>(GetY());
    // The clip rectangle is in screen pixels, like the row's size: the
    // position (layout units) is scaled to meet them.
    const auto& clip = Sprite::GetClipRect();
    const float left = GetX() * uihost::ScaleX();
    const float top = GetY() * uihost::ScaleY();
    const auto x1 = static_cast<int>(left);
    const auto y1 = static_cast<int>(top);
    const auto x2 = static_cast<int>(left + static_cast<float>(GetWidth()));
    const auto y2 = static_cast<int>(top + static_cast<float>(GetHeight()));
    // The comparisons are strict, so a row that merely touches the clip edge is skipped: a bottom
    // at 150 against a clip top of 150 draws nothing.
    if (!(y1 < clip.LowerRightCorner.Y && clip.UpperLeftCorner.Y < y2 && x1 < clip.LowerRightCorner.X &&
          clip.UpperLeftCorner.X < x2))
        return;
    // A disabled list uses 80 in place of the row's own alpha, not multiplied with it.
    const int alpha = enabled ? m_alpha : 80;

    // Saved because each layer and icon sets its own colour on the sprite.
    const Colour spriteColour = m_sprite->GetColor();
    m_sprite->PaintFrame(CurrentFrame(), x, y, 0, 0, 0, alpha);
    for (const Layer& layer : m_layers) {
        m_sprite->SetColor(layer.colour);
        m_sprite->PaintFrame(layer.frame, x, y, 0, 0, 0, alpha);
    }
    // Icons at half size; the sprite is left at the full scale factors.
    m_sprite->SetScaleY(uihost::ScaleY() / 2.0f);
    m_sprite->SetScaleX(uihost::ScaleX() / 2.0f);
    for (const Icon& icon : m_icons) {
        m_sprite->SetColor(icon.colour);
        // Positions are doubled to cancel the halved scale: a row at 10 with an icon at 30 passes
        // 80, which at half scale lands where 40 would at full scale.
        m_sprite->PaintFrame(icon.frame, static_cast<int>(2.0f * GetX() + 2.0f * static_cast<float>(icon.x)),
                             static_cast<int>(2.0f * GetY() + 2.0f * static_cast<float>(icon.y)), 0, 0, 0, alpha);
    }
    m_sprite->SetScaleY(uihost::ScaleY());
    m_sprite->SetScaleX(uihost::ScaleX());
    // Restored before the overlay is painted, so the overlay gets the same colour and scale as the
    // background rather than those of the last icon.
    m_sprite->SetColor(spriteColour);

    for (const MenuListText& line : m_texts) {
        if (!line.visible) continue;
        SpriteFont* font = menuwidgets::MenuFont(line.fontIndex);
        if (!font) continue;
        const char* text = line.textId >= 0 ? menuwidgets::Text(line.textId) : line.text.c_str();
        // The colour is set on the font itself, so it is saved for each line and put back after
        // drawing.
        const Colour fontColour = font->GetColor();
        const float scaleY = font->GetScaleY();
        font->SetColor(MenuManager::GetFontColor(line.fontIndex));
        font->DrawStringEllipsis(text, static_cast<int>(GetX() + static_cast<float>(line.x)),
                                 static_cast<int>(GetY() + static_cast<float>(line.y)), line.flags, line.maxWidth,
                                 alpha, 0, 0x10000, nullptr);
        font->SetScaleY(scaleY);
        font->SetColor(fontColour);
    }

    // Painted last so that it covers the text as well as the icons.
    const int overlay = CurrentOverlay();
    if (overlay >= 0) m_sprite->PaintFrame(overlay, x, y, 0, 0, 0, alpha);
}
