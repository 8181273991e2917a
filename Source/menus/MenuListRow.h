#pragma once
// The rows of a scrolling list. `MenuListEntry` is a bare rectangle with a
// position (layout units), a size (pixels), the selected, alternate,
// visible and highlighted flags and a hit rectangle; it draws nothing.
// `MenuListRow` is the row every list shows: a background frame chosen by
// the row's state, extra frames over it, half-size icons and text lines on
// named elements of the row's frame, all faded by the row's alpha.
#include <cstdint>
#include <string>
#include <vector>

#include "zorvex/core/rect.h"
#include "zorvex/video/SColor.h"

class MenuVisual;
class Sprite;

class MenuListEntry {
public:
    using Rect = zorvex::core::rect<std::int16_t>;

    MenuListEntry() = default;
    virtual ~MenuListEntry() = default;
    MenuListEntry(const MenuListEntry&) = delete;
    MenuListEntry& operator=(const MenuListEntry&) = delete;

    virtual void SetPosition(float x, float y) {
        m_x = x;
        m_y = y;
    }
    virtual float GetX() const { return m_x; }
    virtual float GetY() const { return m_y; }
    virtual int GetWidth() const { return m_width; }
    virtual int GetHeight() const { return m_height; }
    // Relative to the position; edges included.
    virtual void SetHitRect(const Rect& rect) { m_hitRect = rect; }
    virtual void SetSize(int width, int height) {
        m_width = width;
        m_height = height;
    }
    // Whether the point (layout units) lies in the hit rectangle.
    virtual bool HitTest(int x, int y) const;
    // Draws the row; `enabled` is the list's flag.
    virtual void Draw(bool enabled) { (void)enabled; }
    virtual void SetSelected(bool selected) { m_selected = selected; }
    virtual bool IsSelected() const { return m_selected; }
    virtual void SetAlternate(bool alternate) { m_alternate = alternate; }
    virtual bool IsAlternate() const { return m_alternate; }
    virtual bool IsVisible() const { return m_visible; }
    virtual void SetHighlighted(bool highlighted) { m_highlighted = highlighted; }
    virtual bool IsHighlighted() const { return m_highlighted; }
    virtual void SetAlpha(int alpha) { (void)alpha; }
    virtual int GetAlpha() const { return 255; }
    virtual void SetVisible(bool visible) { m_visible = visible; }

    // A number the owner keeps with the row (-1 until set).
    void SetValue(int value) { m_value = value; }
    int GetValue() const { return m_value; }
    const Rect& GetHitRect() const { return m_hitRect; }

private:
    float m_x = 0.0f;
    float m_y = 0.0f;
    int m_width = 0;
    int m_height = 0;
    bool m_selected = false;
    bool m_alternate = false;
    bool m_visible = true;
    bool m_highlighted = false;
    Rect m_hitRect{0, 0, 0, 0};
    int m_value = -1;
};

// One text line of a row.
struct MenuListText {
    int x = 0;
    int y = 0;
    int fontIndex = 0;
    int textId = -1;
    std::string text;
    int flags = 0;
    bool visible = true;
    float scale = 1.0f;
    int maxWidth = 0;
};

class MenuListRow : public MenuListEntry {
public:
    using Colour = zorvex::video::SColor;
    struct Layer {
        int frame;
        Colour colour;
    };
    struct Icon {
        int x;
        int y;
        int frame;
        Colour colour;
    };

    MenuListRow() = default;

    // Takes the list's visual (its drawing sprite paints the row, its
    // layout sprite places the lines) and the frames of the four looks;
    // sizes the row by the normal frame.
    virtual void Init(MenuVisual* visual, int normalFrame, int selectedFrame, int alternateFrame,
                      int alternateSelectedFrame);
    virtual void AddTextById(int textId, int element, int fontIndex, int vertical, int horizontal, float scale,
                             int maxWidth);
    virtual void AddText(const std::string& text, int element, int fontIndex, int vertical, int horizontal,
                         float scale, int maxWidth);
    // Line setters and getters ignore a line that does not exist (getters
    // answer -1 and an empty text).
    virtual void SetTextId(int line, int textId);
    virtual void SetTextString(int line, const std::string& text);
    virtual void SetTextVisible(int line, bool visible);
    virtual int GetTextId(int line) const;
    virtual std::string GetTextString(int line) const;
    virtual void AddSpriteLayer(int frame, Colour colour);
    virtual void SetSpriteLayerColour(int layer, Colour colour);
    // An icon drawn at half size at the top-left corner of an element.
    virtual void AddIcon(int frame, int element, Colour colour);
    virtual void SetIconColour(int icon, Colour colour);
    virtual void SetIconFrame(int icon, int frame);
    // Frames drawn over the text of an alternate row (-1 none).
    virtual void SetAlternateOverlays(int normalOverlay, int selectedOverlay);
    virtual void SetTextScale(int line, float scale);
    // The font's alignment flags: vertical 1 centre, 2 bottom; horizontal
    // 1 centre, 2 right; anything else top or left.
    virtual int AlignmentFlags(int vertical, int horizontal) const;

    void Draw(bool enabled) override;
    void SetAlpha(int alpha) override;
    int GetAlpha() const override { return m_alpha; }

    const std::vector<MenuListText>& GetTexts() const { return m_texts; }
    const std::vector<Layer>& GetLayers() const { return m_layers; }
    const std::vector<Icon>& GetIcons() const { return m_icons; }
    // The frame and the overlay (-1 none) the row's state shows.
    int CurrentFrame() const;
    int CurrentOverlay() const;

private:
    void AddLine(MenuListText line, int element, int vertical, int horizontal);
    MenuListText* Line(int line);
    const MenuListText* Line(int line) const;

    MenuVisual* m_visual = nullptr;
    Sprite* m_sprite = nullptr;
    int m_normalFrame = 1;
    int m_selectedFrame = 1;
    int m_alternateFrame = 1;
    int m_alternateSelectedFrame = 1;
    int m_alternateOverlay = -1;
    int m_alternateSelectedOverlay = -1;
    std::vector<MenuListText> m_texts;
    std::vector<Layer> m_layers;
    std::vector<Icon> m_icons;
    std::uint8_t m_alpha = 255;
};
