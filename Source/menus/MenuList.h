#pragma once
// A scrollable run of rows laid out along a straight axis between two
// anchor points of a layout frame (horizontal, vertical or slanted). The
// player drags along the axis; a release after a drag glides on (the
// flick); the scroll position eases toward its target and is pulled back
// inside its limits. A tap selects the row under the finger and raises
// one-frame events. The run may wrap around, and rows fade beyond the ends
// of the axis. The list owns its rows.
//
// Anchors, track length, scroll values and row sizes are pixels; the touch
// rectangle, row positions and touch points are layout units.
#include <cstdint>
#include <vector>

#include "menus/MenuItem.h"
#include "zorvex/core/rect.h"

class MenuListEntry;

class MenuList : public MenuItem {
public:
    using Rect = zorvex::core::rect<std::int16_t>;

    MenuList(MenuItem* parent, int id, int kind);
    ~MenuList() override;

    void Update(int dtMs) override;
    void Draw() override;
    void OnTouchBegan(float x, float y) override;
    void OnTouchEnded(float x, float y) override;
    void OnTouchMoved(float x, float y) override;
    void CancelPress() override;
    void SetEnabled(bool enabled) override;
    // Clears the events (not their latches).
    void ClearEvents() override {
        m_tapped = false;
        m_reselected = false;
    }

    virtual void SetLayout(bool vertical, bool wrap, int spriteSet, int layoutFrame, int startElement, int endElement,
                           int clipElement1, int clipElement2, int touchElement1, int touchElement2, int selectSound);
    virtual bool WasTapped() const { return m_tapped; }
    virtual bool WasReselected() const { return m_reselected; }
    // Any value is stored; a row in range gets its flag.
    virtual void SetSelectedIndex(int index);
    virtual int GetSelectedIndex() const { return m_selected; }
    virtual void SetHighlightedIndex(int index);
    virtual int GetHighlightedIndex() const { return m_highlighted; }
    virtual bool IsSelectedEntryAlternate() const;
    // A row that does not exist is ignored.
    virtual void SetEntryVisible(int index, bool visible);
    virtual float AxisLengthOfHeight(float height) const;
    virtual float AxisLengthOfWidth(float width) const;
    virtual float GetEntryExtent(const MenuListEntry& entry) const;
    // Takes ownership.
    virtual void AddEntry(MenuListEntry* entry);
    // Null for a row that does not exist.
    virtual MenuListEntry* GetEntry(int index) const;
    virtual void SetScrollPosition(float position, bool immediate);
    // Scrolls row `index` to the middle (centre) or the start anchor.
    virtual void ScrollToEntry(int index, bool centre, bool immediate);
    virtual bool GetKeepSelection() const { return m_keepSelection; }
    virtual void SetKeepSelection(bool keep);
    // Destroys every row and empties the list.
    virtual void Clear();
    virtual void SetDragScroll(bool on) { m_dragScroll = on; }
    virtual bool GetDragScroll() const { return m_dragScroll; }
    // Where content shorter than the track sits: 0 at the start, 1 centred.
    virtual void SetAlignment(int alignment) { m_alignment = alignment; }
    virtual int GetAlignment() const { return m_alignment; }
    virtual void SetHighlightOnTouch(bool on) { m_highlightOnTouch = on; }
    virtual bool GetHighlightOnTouch() const { return m_highlightOnTouch; }
    virtual void SetFadeEdges(bool on) { m_fadeEdges = on; }
    // In layout units (scaled by the UI scale).
    virtual void SetFadeLength(int length);
    virtual void SetMinimumAlpha(int alpha) { m_minimumAlpha = alpha; }
    virtual void SetTapAlphaThreshold(int alpha) { m_tapAlphaThreshold = alpha; }
    virtual int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    virtual int GetVisibleEntryCount() const;
    // Page by 400 pixels.
    virtual void ScrollTowardEnd() { m_target -= 400.0f; }
    virtual void ScrollTowardStart() { m_target += 400.0f; }
    // Places the rows for scroll position `scroll`.
    virtual void PlaceEntries(float scroll);
    // Sums the visible rows' sizes and sets the scroll limits; a changed
    // total jumps to the start.
    virtual void UpdateExtent();

    // State, for the owner and the tests.
    int GetTouchState() const { return m_touchState; }
    float GetScrollPosition() const { return m_position; }
    float GetScrollTarget() const { return m_target; }
    float GetMinimumScroll() const { return m_minimum; }
    float GetMaximumScroll() const { return m_maximum; }
    float GetContentLength() const { return m_contentLength; }
    float GetTrackLength() const { return m_trackLength; }
    float GetDirectionX() const { return m_directionX; }
    float GetDirectionY() const { return m_directionY; }
    float GetMovement() const { return m_movement; }
    bool IsHeld() const { return m_held; }
    const Rect& GetTouchRect() const { return m_touchRect; }
    int GetFadeLength() const { return m_fadeLength; }

private:
    void SetTouchState(int state, bool forced);
    // The touch in layout units; whether it counts and lies inside.
    bool TouchInside(float x, float y, std::int16_t& px, std::int16_t& py) const;
    bool MayTouch() const { return IsEnabled() && IsVisible() && m_touchState != 0; }
    // The start of every touch operation: false when the list takes no
    // touches; else the highlight is dropped and the point converted.
    bool BeginTouchStep(float x, float y, std::int16_t& px, std::int16_t& py, bool& inside);
    // Whether another widget holds the menu's press.
    bool OtherHoldsPress() const;
    // The first visible row hit at the point (and, with `tappable`, opaque
    // enough to be tapped); -1 when none.
    int RowAt(int x, int y, bool tappable) const;

    int m_touchState = 0;
    std::vector<MenuListEntry*> m_entries;
    int m_totalWidth = 0;
    int m_totalHeight = 0;
    float m_contentLength = 0.0f;
    int m_startX = 0;
    int m_startY = 0;
    int m_endX = 0;
    int m_endY = 0;
    float m_directionX = 0.0f;
    float m_directionY = 0.0f;
    float m_slope = 1.0f;
    float m_trackLength = 1.0f;
    Rect m_touchRect{0, 0, 0, 0};
    float m_minimum = 0.0f;
    float m_maximum = 0.0f;
    float m_position = 0.0f;
    float m_target = 0.0f;
    bool m_held = false;
    int m_touchX = 0;
    int m_touchY = 0;
    int m_previousX = 0;
    int m_previousY = 0;
    float m_movement = 0.0f;
    int m_selected = -1;
    int m_highlighted = -1;
    bool m_still = false;
    bool m_tapped = false;
    bool m_tapPending = false;
    bool m_reselected = false;
    bool m_reselectPending = false;
    bool m_vertical = true;
    bool m_wrap = true;
    int m_spriteSet = 0;
    int m_layoutFrame = 2;
    int m_startElement = 0;
    int m_endElement = 0;
    int m_clipElement1 = -1;
    int m_clipElement2 = -1;
    int m_touchElement1 = -1;
    int m_touchElement2 = -1;
    bool m_keepSelection = false;
    bool m_dragScroll = true;
    int m_alignment = 1;
    bool m_highlightOnTouch = false;
    int m_selectSound = 347;
    int m_fadeLength = 0;
    bool m_fadeEdges = true;
    int m_minimumAlpha = 20;
    int m_tapAlphaThreshold = 100;
};
