/*
 * Places rows along a straight track between two layout elements, scrolls them by dragging,
 * flinging or request, and turns short touches into selections. SetLayout must come first, because
 * it computes the track direction and length that the other geometry uses. Adding or hiding a row
 * recomputes the scroll limits. Touches and scroll requests change m_target and sometimes
 * m_position; Update eases the position towards the target, places the rows and publishes taps for
 * one frame, and Draw shows the rows where Update left them.
 */
#include "menus/MenuList.h"

#include <algorithm>
#include <cmath>

#include "menus/MenuContainer.h"
#include "menus/MenuListRow.h"
#include "menus/MenuManager.h"
#include "menus/MenuVisual.h"
#include "menus/MenuWidgetSupport.h"
#include "ui/Sprite.h"
#include "ui/UiHost.h"

namespace {

// The centre of an element's rectangle, truncated.
void ElementCentre(const Sprite* sprite, int frame, int element, int& x, int& y) {
    const menuwidgets::Rect16 r = menuwidgets::ElementRect(sprite, frame, element);
    x = static_cast<int>(static_cast<float>(r.UpperLeftCorner.X) + static_cast<float>(r.getWidth()) / 2.0f);
    y = static_cast<int>(static_cast<float>(r.UpperLeftCorner.Y) + static_cast<float>(r.getHeight()) / 2.0f);
}

} // namespace

MenuList::MenuList(MenuItem* parent, int id, int kind) : MenuItem(parent, id, kind) {
    // Lets the parent container capture the touch once this list holds the press, so a drag keeps
    // coming here and not to its siblings.
    SetCapturesTouch(true);
    m_visual = new MenuVisual(this);
}

MenuList::~MenuList() {
    for (MenuListEntry* entry : m_entries) delete entry;
    delete m_visual;
}

void MenuList::SetLayout(bool vertical, bool wrap, int spriteSet, int layoutFrame, int startElement, int endElement,
                         int clipElement1, int clipElement2, int touchElement1, int touchElement2, int selectSound) {
    m_vertical = vertical;
    m_wrap = wrap;
    m_spriteSet = spriteSet;
    m_layoutFrame = layoutFrame;
    m_startElement = startElement;
    m_endElement = endElement;
    m_clipElement1 = clipElement1;
    m_clipElement2 = clipElement2;
    m_touchElement1 = touchElement1;
    m_touchElement2 = touchElement2;
    m_selectSound = selectSound;

    Sprite* sprite = menuwidgets::SpriteOfRow(spriteSet);
    m_visual->Setup(sprite, sprite, layoutFrame, startElement);
    const Sprite* layout = m_visual->GetLayoutSprite();
    ElementCentre(layout, layoutFrame, startElement, m_startX, m_startY);
    ElementCentre(layout, layoutFrame, endElement, m_endX, m_endY);
    const auto scaled = [](int v, float s) { return static_cast<int>(static_cast<float>(v) * s); };
    m_startX = scaled(m_startX, uihost::ScaleX());
    m_startY = scaled(m_startY, uihost::ScaleY());
    m_endX = scaled(m_endX, uihost::ScaleX());
    m_endY = scaled(m_endY, uihost::ScaleY());

    // The direction is a unit vector: dx = 300 and dy = 400 give a length of 500, a direction of
    // (0.6, 0.8) and a slope of about 1.33. A track with no horizontal part gets slope 0, like a
    // level one.
    const auto dx = static_cast<float>(m_endX - m_startX);
    const auto dy = static_cast<float>(m_endY - m_startY);
    m_trackLength = std::sqrt(dx * dx + dy * dy);
    // Anchors that coincide give no direction rather than a division by
    // zero.
    m_directionX = m_trackLength > 0.0f ? dx / m_trackLength : 0.0f;
    m_directionY = m_trackLength > 0.0f ? dy / m_trackLength : 0.0f;
    m_slope = m_directionX != 0.0f ? m_directionY / m_directionX : 0.0f;

    if (clipElement1 >= 0) {
        const menuwidgets::Rect16 a = menuwidgets::ElementRect(layout, layoutFrame, touchElement1);
        const menuwidgets::Rect16 b = menuwidgets::ElementRect(layout, layoutFrame, touchElement2);
        m_touchRect = Rect(a.UpperLeftCorner, b.LowerRightCorner);
    } else {
        const auto& clip = Sprite::GetClipRect();
        m_touchRect = Rect(static_cast<std::int16_t>(clip.UpperLeftCorner.X),
                           static_cast<std::int16_t>(clip.UpperLeftCorner.Y),
                           static_cast<std::int16_t>(clip.LowerRightCorner.X),
                           static_cast<std::int16_t>(clip.LowerRightCorner.Y));
    }
    SetTouchState(1, true);
}

// State 2 claims the manager's pressed id, but is refused, with the state unchanged, while an
// exclusive press is already held. Other states give the id up only if it is this list's, so
// another widget's press survives. `forced` repeats this even when the state stays the same, in
// case the id has changed meanwhile.
void MenuList::SetTouchState(int state, bool forced) {
    if (!forced && state == m_touchState) return;
    MenuManager* menus = menuwidgets::Manager();
    if (state == 2) {
        if (menus) {
            if (menus->IsExclusivePress() && menus->GetPressedId() >= 0) return;
            menus->SetPressedId(GetId());
        }
    } else if (menus && menus->GetPressedId() == GetId()) {
        menus->SetPressedId(-1);
    }
    m_touchState = state;
}

// ---- rows -------------------------------------------------------------------------------

void MenuList::AddEntry(MenuListEntry* entry) {
    if (!entry) return;
    // The list owns the row from here on; Clear and the destructor delete it.
    m_entries.push_back(entry);
    UpdateExtent();
    if (m_keepSelection && m_entries.size() == 1) SetSelectedIndex(0);
}

MenuListEntry* MenuList::GetEntry(int index) const {
    // Out-of-range indices give null, which lets the selection and highlight setters use -1 for
    // "no row".
    return index >= 0 && index < GetEntryCount() ? m_entries[static_cast<std::size_t>(index)] : nullptr;
}

int MenuList::GetVisibleEntryCount() const {
    return static_cast<int>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const MenuListEntry* e) { return e->IsVisible(); }));
}

void MenuList::SetEntryVisible(int index, bool visible) {
    MenuListEntry* entry = GetEntry(index);
    if (!entry) return;
    entry->SetVisible(visible);
    UpdateExtent();
}

void MenuList::Clear() {
    for (MenuListEntry* entry : m_entries) delete entry;
    m_entries.clear();
    m_touchState = 1;
    // UpdateExtent returns early for an empty list, so the lengths and scroll state have to be
    // zeroed here. The zero totals also make the next row of any size count as a change and rewind
    // the list.
    m_totalWidth = 0;
    m_totalHeight = 0;
    m_contentLength = 0.0f;
    m_position = 0.0f;
    m_target = 0.0f;
    m_held = false;
    m_touchX = m_touchY = m_previousX = m_previousY = 0;
    m_movement = 0.0f;
    m_selected = -1;
    m_still = false;
    m_tapped = false;
    m_tapPending = false;
}

void MenuList::SetSelectedIndex(int index) {
    // The old row is cleared before the new one is set, so selecting the same row again leaves it
    // selected.
    if (MenuListEntry* old = GetEntry(m_selected)) old->SetSelected(false);
    m_selected = index;
    if (MenuListEntry* now = GetEntry(index)) now->SetSelected(true);
}

void MenuList::SetHighlightedIndex(int index) {
    if (MenuListEntry* old = GetEntry(m_highlighted)) old->SetHighlighted(false);
    m_highlighted = index;
    if (MenuListEntry* now = GetEntry(index)) now->SetHighlighted(true);
}

bool MenuList::IsSelectedEntryAlternate() const {
    const MenuListEntry* entry = GetEntry(m_selected);
    return entry && entry->IsAlternate();
}

void MenuList::SetKeepSelection(bool keep) {
    if (m_keepSelection && m_selected < 0 && !m_entries.empty()) SetSelectedIndex(0);
    m_keepSelection = keep;
}

void MenuList::SetFadeLength(int length) {
    m_fadeLength = static_cast<int>(static_cast<float>(length) * uihost::UiScale());
}

void MenuList::SetEnabled(bool enabled) {
    m_visual->SetColor(enabled ? zorvex::video::SColor(255, 255, 255, 255) : zorvex::video::SColor(255, 80, 80, 80));
    if (enabled != IsEnabled()) MenuItem::SetEnabled(enabled);
}

// ---- geometry ---------------------------------------------------------------------------

float MenuList::AxisLengthOfWidth(float width) const {
    const float along = m_slope * width;
    return std::sqrt(width * width + along * along);
}

float MenuList::AxisLengthOfHeight(float height) const {
    if (m_slope == 0.0f) return height;
    // Converts a height into the distance along the slanted track that covers it. On the (0.6,
    // 0.8) track a height of 40 goes with a width of 30, so the result is 50. Slope 0 would divide
    // by zero, and there the height is used as it is.
    const float across = height / m_slope;
    return std::sqrt(height * height + across * across);
}

float MenuList::GetEntryExtent(const MenuListEntry& entry) const {
    return m_vertical ? AxisLengthOfHeight(static_cast<float>(entry.GetHeight()))
                      : AxisLengthOfWidth(static_cast<float>(entry.GetWidth()));
}

void MenuList::UpdateExtent() {
    if (m_entries.empty()) return;
    const int oldWidth = m_totalWidth;
    const int oldHeight = m_totalHeight;
    m_totalWidth = 0;
    m_totalHeight = 0;
    for (const MenuListEntry* entry : m_entries) {
        if (!entry->IsVisible()) continue;
        m_totalWidth += entry->GetWidth();
        m_totalHeight += entry->GetHeight();
    }
    m_contentLength = m_vertical ? AxisLengthOfHeight(static_cast<float>(m_totalHeight))
                                 : AxisLengthOfWidth(static_cast<float>(m_totalWidth));
    const MenuListEntry& last = *m_entries.back();
    const float centres = m_vertical ? AxisLengthOfHeight(static_cast<float>(m_totalHeight - last.GetHeight()))
                                     : AxisLengthOfWidth(static_cast<float>(m_totalWidth - last.GetWidth()));
    // `centres` is the distance from the first row's centre to the last one's when the rows are
    // equal. On a straight vertical track of 300, five rows of 100 give 400, so the scroll runs
    // from -100, with the last row on the end anchor, to 0. Three rows give 200 and fit: alignment
    // 0 fixes the scroll at 0 and alignment 1 at 50. Other alignments keep the earlier limits.
    if (m_trackLength > centres) {
        if (m_alignment == 0) {
            m_minimum = m_maximum = 0.0f;
        } else if (m_alignment == 1) {
            m_minimum = m_maximum = (m_trackLength - centres) / 2.0f;
        }
    } else {
        m_minimum = m_trackLength - centres;
        m_maximum = 0.0f;
    }
    // A change in total size jumps back to the start of the list; otherwise the scroll position is
    // kept.
    if (m_totalWidth != oldWidth || m_totalHeight != oldHeight) SetScrollPosition(m_maximum, true);
}

void MenuList::PlaceEntries(float scroll) {
    if (m_entries.empty()) return;
    const int wrapLength = static_cast<int>(m_contentLength);
    // A run shorter than one pixel cannot repeat: it is placed unwrapped.
    const bool wrap = m_wrap && wrapLength >= 1;
    const auto lastExtent = static_cast<float>(static_cast<int>(GetEntryExtent(*m_entries.back())));
    float s = scroll;
    if (wrap) s += lastExtent;
    const float scaleX = uihost::ScaleX();
    const float scaleY = uihost::ScaleY();
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        MenuListEntry* entry = m_entries[index];
        if (!entry->IsVisible()) continue;
        float offset = s;
        if (wrap) {
            // Brings s into one run of the content, keeping the fraction so that slow scrolling
            // stays smooth. With five rows of 100 and a scroll of -150, s starts at -50 and
            // becomes 450, so the first row moves to offset 350. The second gets 550, wraps to 50
            // and lies at -50. Adding the last row's extent beforehand is what lets a row slide
            // out past the start before it reappears at the end.
            const int whole = static_cast<int>(s);
            const float fraction = s - static_cast<float>(whole);
            s = s >= 0.0f ? static_cast<float>(whole % wrapLength) + fraction
                          : static_cast<float>(wrapLength - (-whole) % wrapLength) + fraction;
            offset = s - lastExtent;
        }
        const float px = static_cast<float>(m_startX) + m_directionX * offset;
        const float py = static_cast<float>(m_startY) + m_directionY * offset;
        const float width = static_cast<float>(entry->GetWidth()) / scaleX;
        const float height = static_cast<float>(entry->GetHeight()) / scaleY;
        // The track is in scaled pixels but rows take layout units and a top left corner: px = 400
        // at scale 2 with a width of 100 gives 200 - 25 = 175.
        entry->SetPosition(px / scaleX - width / 2.0f, py / scaleY - height / 2.0f);
        const float extent = GetEntryExtent(*entry);
        if (m_fadeEdges) {
            const int fade = m_fadeLength > 0 ? m_fadeLength : static_cast<int>(extent);
            // Distance past the nearer end of the track, negative while the row is between the
            // ends, which leaves it opaque. With a fade length of 40, a row 20 past gets ratio 0.5
            // and alpha 127.
            const int distance = s < 0.0f ? static_cast<int>(-s) : static_cast<int>(s - m_trackLength);
            // A row of no extent has no fade zone: it is gone once past.
            const float ratio = fade > 0 ? static_cast<float>(distance) / static_cast<float>(fade)
                                         : (distance > 0 ? 2.0f : distance < 0 ? -1.0f : 0.0f);
            int alpha = ratio > 1.0f ? 0 : ratio < 0.0f ? 255 : static_cast<int>(255.0f * (1.0f - ratio));
            entry->SetAlpha(std::max(alpha, m_minimumAlpha));
        }
        // Hidden rows were skipped above, so they leave no gap.
        s += extent;
    }
}

void MenuList::SetScrollPosition(float position, bool immediate) {
    m_target = position;
    if (immediate) m_position = position;
}

void MenuList::ScrollToEntry(int index, bool centre, bool immediate) {
    int sum = 0;
    for (int i = 0; i < index && i < GetEntryCount(); ++i)
        sum += m_vertical ? m_entries[static_cast<std::size_t>(i)]->GetHeight()
                          : m_entries[static_cast<std::size_t>(i)]->GetWidth();
    const float a = m_vertical ? AxisLengthOfHeight(static_cast<float>(sum)) : AxisLengthOfWidth(static_cast<float>(sum));
    float offset = -a;
    if (centre) {
        const float b = m_vertical ? AxisLengthOfHeight(static_cast<float>(std::abs(m_endY - m_startY)))
                                   : AxisLengthOfWidth(static_cast<float>(std::abs(m_endX - m_startX)));
        // Puts the row's centre halfway along the track. With rows of 100 on a vertical track of
        // 300, row 3 gives 150 - 300 = -150, which the limits then raise to -100 when there are
        // five rows.
        offset = b / 2.0f - a;
    }
    offset = std::min(offset, m_maximum);
    offset = std::max(offset, m_minimum);
    SetScrollPosition(offset, immediate);
}

// ---- frame ------------------------------------------------------------------------------

void MenuList::Update(int dtMs) {
    // A tap recorded by OnTouchEnded becomes visible here and is gone at the next update, so it
    // can be polled for one frame.
    m_tapped = m_tapPending;
    m_tapPending = false;
    m_reselected = m_reselectPending;
    m_reselectPending = false;
    if (!m_held) {
        if (!m_wrap) {
            // The position is tested, not the target, so a fling may carry the list past its end
            // before it is pulled back.
            if (m_position > m_maximum) m_target = m_maximum;
            else if (m_position < m_minimum) m_target = m_minimum;
        }
        const int diff = static_cast<int>(m_target - m_position);
        // A gap of 100 pixels closes by 8 in a 16 ms frame. From 200 ms up the step would exceed
        // the gap, so it is capped at the whole distance. A gap under one pixel truncates to 0 and
        // snaps to the target.
        const auto eased = static_cast<float>(diff * dtMs) * 0.005f;
        const auto whole = static_cast<float>(diff);
        if (diff == 0) m_position = m_target;
        else m_position += diff > 0 ? std::min(whole, eased) : std::max(whole, eased);
    }
    const float k = static_cast<float>(dtMs) * 0.005f;
    // Keeps only the recent part of the drag: a 16 ms frame leaves 8 percent of it. The cap stops
    // a frame longer than 200 ms from making it grow.
    m_movement = m_movement > 0.0f ? std::min(m_movement, m_movement * k) : std::max(m_movement, m_movement * k);
    PlaceEntries(m_position);
}

void MenuList::Draw() {
    if (!IsVisible() || m_touchState == 0) return;
    const menuwidgets::FontLookupScope fonts;
    for (MenuListEntry* entry : m_entries) entry->Draw(IsEnabled());
}

// ---- touches ----------------------------------------------------------------------------

bool MenuList::TouchInside(float x, float y, std::int16_t& px, std::int16_t& py) const {
    // The page's point is in screen pixels like the touch itself: the rows
    // lie in layout units, so it is scaled down as well.
    const bool counts = menuwidgets::ToLayoutPoint(*this, x, y, px, py);
    return counts && (m_touchElement1 < 0 || menuwidgets::Contains(m_touchRect, px, py));
}

int MenuList::RowAt(int x, int y, bool tappable) const {
    for (int i = 0; i < GetEntryCount(); ++i) {
        const MenuListEntry* entry = m_entries[static_cast<std::size_t>(i)];
        if (!entry->IsVisible()) continue;
        // Rows faded below the threshold cannot be tapped, though they can still be highlighted.
        if (tappable && entry->GetAlpha() < m_tapAlphaThreshold) continue;
        if (entry->HitTest(x, y)) return i;
    }
    return -1;
}

bool MenuList::BeginTouchStep(float x, float y, std::int16_t& px, std::int16_t& py, bool& inside) {
    if (!MayTouch()) return false;
    // Cleared at each step, so the highlight goes out when the finger leaves the rows or lifts.
    SetHighlightedIndex(-1);
    inside = TouchInside(x, y, px, py);
    return true;
}

bool MenuList::OtherHoldsPress() const {
    MenuManager* menus = menuwidgets::Manager();
    return menus && menus->IsExclusivePress() && menus->GetPressedId() != GetId();
}

void MenuList::OnTouchBegan(float x, float y) {
    std::int16_t px = 0;
    std::int16_t py = 0;
    bool inside = false;
    if (!BeginTouchStep(x, y, px, py, inside)) return;
    if (!inside) {
        SetTouchState(1, true);
        return;
    }
    // Must come before OtherHoldsPress. While an exclusive press is free the pressed id is -1,
    // which that test would take for another holder until this call puts the list's own id there.
    SetTouchState(2, true);
    if (OtherHoldsPress()) {
        m_still = false;
        return;
    }
    m_touchX = m_previousX = px;
    m_touchY = m_previousY = py;
    m_still = true;
    // Stops any easing still under way, so the list rests under the finger.
    m_target = m_position;
    m_held = true;
    if (m_highlightOnTouch) SetHighlightedIndex(RowAt(px, py, false));
}

void MenuList::OnTouchMoved(float x, float y) {
    std::int16_t px = 0;
    std::int16_t py = 0;
    bool inside = false;
    if (!BeginTouchStep(x, y, px, py, inside)) return;
    if (!inside) {
        SetTouchState(1, true);
        return;
    }
    if (OtherHoldsPress()) return;
    m_touchX = px;
    m_touchY = py;
    // Projects the finger's step onto the track: on the (0.6, 0.8) track a step of (10, 5) scrolls
    // by 6 + 4 = 10, while a step at right angles to it scrolls by nothing.
    const float delta = m_directionX * static_cast<float>(m_touchX - m_previousX) +
                        m_directionY * static_cast<float>(m_touchY - m_previousY);
    if (m_dragScroll) {
        m_movement += delta;
        // Small jitter still counts as a tap. Two steps of 2 between updates add up to 4, pass the
        // limit and start the drag; after that any step scrolls, however small.
        if (std::fabs(m_movement) > 3.0f || !m_still) {
            m_target += delta;
            m_position = m_target;
            m_still = false;
        }
    }
    m_previousX = m_touchX;
    m_previousY = m_touchY;
    if (m_highlightOnTouch) SetHighlightedIndex(RowAt(px, py, false));
    SetTouchState(2, false);
}

void MenuList::OnTouchEnded(float x, float y) {
    std::int16_t px = 0;
    std::int16_t py = 0;
    bool inside = false;
    if (!BeginTouchStep(x, y, px, py, inside)) return;
    // A drag ends in a fling: a recent movement of 10 sends the target 20 further, and Update
    // eases towards it once m_held is cleared.
    if (!m_still) m_target += 2.0f * m_movement;
    if (inside && m_still) {
        // Saved before the selection is cleared, to tell a new choice from a repeated one: only a
        // new choice plays the sound, and a repeat raises the reselect event. A tap that misses
        // the rows is still reported and, unless the selection is kept, leaves none selected.
        const int previous = m_selected;
        if (!m_keepSelection) SetSelectedIndex(-1);
        m_tapPending = true;
        const int hit = RowAt(px, py, true);
        if (hit >= 0) {
            if (hit != previous) menuwidgets::PlaySound(m_selectSound);
            else m_reselectPending = true;
            SetSelectedIndex(hit);
        }
    }
    SetTouchState(1, true);
    m_held = false;
}

void MenuList::CancelPress() {
    // Only lets go of the list, so that Update eases it again; no tap or fling is raised here.
    if (IsEnabled() && IsVisible() && m_touchState != 0) m_held = false;
}
