#pragma once
// A picture: one frame of a menu sprite painted where an element of a layout
// frame marks, optionally mirrored, with an alpha and clipped to a
// rectangle (for instance to show part of a bar).
#include <cstdint>

#include "menus/MenuItem.h"

class Sprite;

class MenuPicture : public MenuItem {
public:
    MenuPicture(MenuItem* parent, int id, int kind);

    void Update(int dtMs) override { (void)dtMs; }
    void Draw() override;

    // Sprite set s, paint position from element `element` of `layoutFrame`,
    // painted frame `frame`.
    virtual void SetLayout(int spriteSet, int layoutFrame, int element, int frame);
    // Only the sprite changes; layout, position and frame stay.
    virtual void SetSprite(int spriteSet);
    virtual void Relayout();
    // Bit 0 mirrors horizontally, bit 1 vertically.
    virtual void SetFlags(int flags) { m_flags = flags; }
    virtual void SetAlpha(int alpha) { m_alpha = static_cast<std::uint8_t>(alpha); }
    // Negative: nothing is drawn.
    virtual void SetFrame(int frame) { m_frame = frame; }
    // The whole view.
    virtual void ResetClip();
    // Layout units (scaled to pixels) unless `unscaled`.
    virtual void SetClip(int x, int y, int width, int height, bool unscaled);
    // A part of the picture given as fractions of its painted frame.
    virtual void SetClipFraction(float fx, float fy, float fw, float fh);

    Sprite* GetSprite() const { return m_sprite; }
    int GetFrame() const { return m_frame; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    int GetFlags() const { return m_flags; }
    int GetAlpha() const { return m_alpha; }
    // x1, y1, x2, y2 in pixels.
    const int* GetClip() const { return m_clip; }

private:
    Sprite* m_sprite = nullptr;
    int m_spriteSet = 0;
    int m_layoutSet = 0;
    int m_layoutFrame = 2;
    int m_element = 0;
    int m_frame = 1;
    int m_x = 0;
    int m_y = 0;
    int m_flags = 0;
    std::uint8_t m_alpha = 255;
    int m_clip[4] = {0, 0, 0, 0};
};
