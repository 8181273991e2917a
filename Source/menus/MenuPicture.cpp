/*
 * Draws one frame of a sprite set at a place read from a layout frame, cut to a clip rectangle.
 * SetLayout finds the sprite and position and keeps the numbers it was given, so that Relayout can
 * repeat the lookup. The clip is held as scaled edges, and Draw applies it only around its own
 * painting.
 */
#include "menus/MenuPicture.h"

#include "menus/MenuManager.h"
#include "menus/MenuWidgetSupport.h"
#include "ui/Sprite.h"
#include "ui/UiHost.h"

MenuPicture::MenuPicture(MenuItem* parent, int id, int kind) : MenuItem(parent, id, kind) { ResetClip(); }

void MenuPicture::SetLayout(int spriteSet, int layoutFrame, int element, int frame) {
    m_sprite = menuwidgets::SpriteOfRow(spriteSet);
    m_spriteSet = spriteSet;
    m_layoutSet = spriteSet;
    m_layoutFrame = layoutFrame;
    m_element = element;
    m_frame = frame;
    // The numbers are already stored, so a later Relayout can still place the picture once the
    // sprite is there.
    if (!m_sprite) return;
    const int i = m_sprite->GetFrameModuleIndex(layoutFrame, element);
    if (i >= 0 && (m_sprite->GetFModuleFlags(i) & 0x10) != 0) {
        // A nested frame: its offset within the layout frame.
        m_x = m_sprite->GetFModuleX(i);
        m_y = m_sprite->GetFModuleY(i);
    } else {
        const menuwidgets::Rect16 rect = menuwidgets::ElementRect(m_sprite, layoutFrame, element);
        m_x = rect.UpperLeftCorner.X;
        m_y = rect.UpperLeftCorner.Y;
    }
}

// Changes only the sprite, not the stored set number, so Relayout goes back to the set given to
// SetLayout.
void MenuPicture::SetSprite(int spriteSet) { m_sprite = menuwidgets::SpriteOfRow(spriteSet); }

void MenuPicture::Relayout() { SetLayout(m_spriteSet, m_layoutFrame, m_element, m_frame); }

void MenuPicture::ResetClip() {
    m_clip[0] = 0;
    m_clip[1] = 0;
    m_clip[2] = uihost::ScreenWidth();
    m_clip[3] = uihost::ScreenHeight();
}

void MenuPicture::SetClip(int x, int y, int width, int height, bool unscaled) {
    const float fx = unscaled ? 1.0f : uihost::ScaleX();
    const float fy = unscaled ? 1.0f : uihost::ScaleY();
    m_clip[0] = static_cast<int>(static_cast<float>(x) * fx);
    m_clip[1] = static_cast<int>(static_cast<float>(y) * fy);
    // Stores the right edge, not the width: x 10 and width 100 at a scale of 2 give 20 and 220.
    m_clip[2] = static_cast<int>(static_cast<float>(width) * fx + static_cast<float>(m_clip[0]));
    m_clip[3] = static_cast<int>(static_cast<float>(height) * fy + static_cast<float>(m_clip[1]));
}

void MenuPicture::SetClipFraction(float fx, float fy, float fw, float fh) {
    const float w = m_sprite ? static_cast<float>(m_sprite->GetFrameWidth(m_frame)) : 0.0f;
    const float h = m_sprite ? static_cast<float>(m_sprite->GetFrameHeight(m_frame)) : 0.0f;
    // Uses the current position and frame, so call it after SetLayout. With m_x 40 and a frame 200
    // wide, fractions of 0.25 and 0.5 give x 90 and width 100, before scaling.
    SetClip(static_cast<int>(fx * w + static_cast<float>(m_x)), static_cast<int>(fy * h + static_cast<float>(m_y)),
            static_cast<int>(fw * w), static_cast<int>(fh * h), false);
}

void MenuPicture::Draw() {
    if (!IsVisible() || m_frame < 0 || !m_sprite) return;
    const zorvex::core::rect<std::int32_t> previous = Sprite::GetClipRect();
    // SetClipRect takes a size, so the stored edges are turned back into width and height.
    Sprite::SetClipRect(m_clip[0], m_clip[1], m_clip[2] - m_clip[0], m_clip[3] - m_clip[1], true);
    if (m_layoutSet == 0 && m_layoutFrame == 56 && m_element == 18) {
        // This one element of the front-end layout shows its picture at half
        // size.
        const float sx = uihost::ScaleX();
        const float sy = uihost::ScaleY();
        m_sprite->SetScaleY(sy / 2.0f);
        m_sprite->SetScaleX(sx / 2.0f);
        // The position is doubled because the halved scale applies to it too: 50 becomes 100 and
        // ends up where 50 would be at full scale.
        m_sprite->PaintFrame(m_frame, 2 * m_x, 2 * m_y, static_cast<unsigned>(m_flags), 0, 0, m_alpha);
        m_sprite->SetScaleY(sy);
        m_sprite->SetScaleX(sx);
    } else {
        m_sprite->PaintFrame(m_frame, m_x, m_y, static_cast<unsigned>(m_flags), 0, 0, m_alpha);
    }
    Sprite::SetClipRect(previous, true);
}
