/*
 * Runs a table of rows and columns that scrolls under the finger, coasts and springs back at its
 * ends, and reports a tapped row. Cells lie in one row-by-row array and carry their own font,
 * sprite, icon and measured sizes, which the drawing code uses to place text and icon side by
 * side. Touch handlers change the offset and the tap state; Update then turns them into velocity,
 * movement, slider position and a selection event lasting one update. Draw paints the rows from
 * the same offset that the tap test uses, so what is seen and what is hit agree. The layout has to
 * be set before cells are filled.
 */
#include "menus/MenuSelector.h"

#include <algorithm>
#include <cmath>

#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "menus/MenuSlider.h"
#include "menus/MenuVisual.h"
#include "menus/MenuWidgetSupport.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/TextManager.h"
#include "ui/UiHost.h"
#include "zorvex/video/ITexture.h"

MenuSelector::MenuSelector(MenuItem* parent, int id, int kind) : MenuItem(parent, id, kind) {
    // Owned by this item and deleted in the destructor. The first gives the table its place and
    // rectangle; the second plays the mark animation that the marked cells share.
    m_visual = new MenuVisual(this);
    m_mark = new MenuVisual(this);
    SetCapturesTouch(true);
}

MenuSelector::~MenuSelector() {
    delete m_mark;
    delete m_visual;
}

void MenuSelector::SetLayout(int columnCount, int spriteRow, int layoutFrame, int layoutElement, int headerModule,
                             int separatorFrame, int rowFrame, int selectedRowFrame, int backgroundFrame,
                             int headerFont, int cellFont) {
    // The sprite row and cell font must be stored before SetColumnCount, because resetting the
    // cells reads both. If the column count does not change, no cell is reset and existing cells
    // keep their font and sprite.
    m_spriteRow = spriteRow;
    m_layoutFrame = layoutFrame;
    m_layoutElement = layoutElement;
    m_headerModule = headerModule;
    m_separatorFrame = separatorFrame;
    m_rowFrame = rowFrame;
    m_selectedRowFrame = selectedRowFrame;
    m_backgroundFrame = backgroundFrame;
    m_headerFont = headerFont;
    m_cellFont = cellFont;
    SetColumnCount(columnCount);
    Sprite* sprite = menuwidgets::SpriteOfRow(spriteRow);
    m_visual->Setup(sprite, sprite, layoutFrame, layoutElement);
    m_mark->Setup(sprite, sprite, layoutFrame, layoutElement);
    MenuManager* menus = menuwidgets::Manager();
    m_mark->PlayAnimation(menus ? menus->GetCellMarkFrame() : 0, true);
    // Gives back a press this table may still hold from before the new layout.
    SetState(0);
    const int frameHeight = sprite ? sprite->GetFrameHeight(selectedRowFrame) : 0;
    // Two units of spacing are added to the selected row's frame before scaling: a frame 30 high
    // at scale 1.5 gives 48. Without a sprite only the scaled spacing remains.
    m_rowHeight = static_cast<int>(static_cast<float>(frameHeight + 2) * uihost::UiScale());
}

void MenuSelector::SetState(int state) {
    MenuManager* menus = menuwidgets::Manager();
    if (state == 1) {
        // State 1 needs the menu-wide press. If the claim is refused the state stays as it was,
        // and OnTouchMoved then drops the touch.
        if (!menuwidgets::ClaimPress(GetId())) return;
    } else if (menus && menus->GetPressedId() == GetId()) {
        // The press is released only if it belongs to this table, so that leaving state 1 does not
        // take it from another item.
        menus->SetPressedId(-1);
    }
    m_state = state;
}

// ---- columns and cells ------------------------------------------------------------------

void MenuSelector::Reset(Cell& cell) const {
    cell = Cell();
    // A fresh cell is not usable with its defaults alone: it takes the table's font and sprite, so
    // both must be known by now.
    cell.fontIndex = m_cellFont;
    cell.sprite = menuwidgets::SpriteOfRow(m_spriteRow);
}

void MenuSelector::SetColumnCount(int count) {
    count = std::max(count, 0);
    if (count == GetColumnCount()) return;
    m_columns.resize(static_cast<std::size_t>(count));
    m_cells.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(m_rowCount));
    // A new column count shifts the cell numbers: row 1, column 0 is cell 2 with two columns but
    // cell 3 with three. Old contents would land in wrong places, so the cells are all cleared.
    // Columns that remain keep their settings.
    for (Cell& cell : m_cells) Reset(cell);
}

void MenuSelector::SetRowCount(int count) {
    count = std::max(count, 0);
    if (count == m_rowCount) return;
    // Rows are added or cut at the end, so the remaining cells keep their numbers and contents.
    // Going from 3 to 5 rows of 4 columns keeps 12 cells and resets numbers 12 to 19.
    const std::size_t kept = std::min(m_cells.size(), static_cast<std::size_t>(count) * m_columns.size());
    m_rowCount = count;
    m_cells.resize(static_cast<std::size_t>(count) * m_columns.size());
    for (std::size_t i = kept; i < m_cells.size(); ++i) Reset(m_cells[i]);
}

const MenuSelector::Column* MenuSelector::GetColumn(int column) const {
    // The pointer leads into the column array and is good only until the column count changes.
    return column >= 0 && column < GetColumnCount() ? &m_columns[static_cast<std::size_t>(column)] : nullptr;
}

void MenuSelector::SetColumnHeader(int column, int textId) {
    if (column >= 0 && column < GetColumnCount()) m_columns[static_cast<std::size_t>(column)].headerTextId = textId;
}

void MenuSelector::SetColumnOffset(int column, int offset) {
    if (column >= 0 && column < GetColumnCount()) m_columns[static_cast<std::size_t>(column)].offset = offset;
}

void MenuSelector::SetColumnWidth(int column, int width) {
    // The width is stored doubled, unlike the offset: a width of 60 is kept as 120, and the
    // drawing code works with 120.
    if (column >= 0 && column < GetColumnCount()) m_columns[static_cast<std::size_t>(column)].width = 2 * width;
}

void MenuSelector::SetColumnAlignment(int column, int alignment) {
    if (column >= 0 && column < GetColumnCount()) m_columns[static_cast<std::size_t>(column)].alignment = alignment;
}

int MenuSelector::CellNumber(int row, int column) const {
    // -1 stands for a place outside the table; Find turns it into null, which makes the cell
    // setters do nothing there. Inside, row 2, column 1 of four columns is 2 * 4 + 1 = 9.
    if (column < 0 || column >= GetColumnCount() || row < 0 || row >= m_rowCount) return -1;
    return row * GetColumnCount() + column;
}

MenuSelector::Cell* MenuSelector::Find(int row, int column) {
    const int n = CellNumber(row, column);
    return n < 0 ? nullptr : &m_cells[static_cast<std::size_t>(n)];
}

const MenuSelector::Cell* MenuSelector::Find(int row, int column) const {
    const int n = CellNumber(row, column);
    return n < 0 ? nullptr : &m_cells[static_cast<std::size_t>(n)];
}

void MenuSelector::SetCellText(int row, int column, const std::string& text) {
    Cell* cell = Find(row, column);
    if (!cell) return;
    cell->text = text;
    int width = 0;
    int height = 0;
    // Measured once, with the font the cell has now. A row font therefore has to be set before the
    // text, since SetRowFont does not measure again.
    if (SpriteFont* font = menuwidgets::MenuFont(cell->fontIndex)) font->MeasureString(text.c_str(), width, height, nullptr);
    // The scaled width is what IconX needs to place an icon beside centred text.
    cell->textWidth = static_cast<int>(static_cast<float>(width) * uihost::UiScale());
    cell->textHeight = height;
}

void MenuSelector::SetCellFrame(int row, int column, int frame, bool measure) {
    Cell* cell = Find(row, column);
    if (!cell) return;
    cell->iconFrame = frame;
    // A texture would be painted over the frame, so it is dropped. An animation set earlier stays.
    cell->iconTexture.reset();
    // A negative frame, or `measure` off, leaves the icon size as it was, and that size goes on
    // shifting the text in TextX.
    if (frame >= 0 && measure && cell->sprite) {
        cell->iconWidth = static_cast<int>(static_cast<float>(cell->sprite->GetFrameWidth(frame)) * uihost::UiScale());
        cell->iconHeight = static_cast<int>(static_cast<float>(cell->sprite->GetFrameHeight(frame)) * uihost::UiScale());
    }
}

void MenuSelector::SetCellAnimation(int row, int column, int animation, bool measure) {
    Cell* cell = Find(row, column);
    if (!cell) return;
    cell->iconAnimation = animation;
    cell->iconTexture.reset();
    if (animation >= 0 && measure && cell->sprite) {
        // The size comes from the animation's first frame, which is also the one DrawRow paints
        // unless the cell shows the shared mark.
        const int frame = cell->sprite->GetAnimFrameFrame(animation, 0);
        cell->iconWidth = static_cast<int>(static_cast<float>(cell->sprite->GetFrameWidth(frame)) * uihost::UiScale());
        cell->iconHeight = static_cast<int>(static_cast<float>(cell->sprite->GetFrameHeight(frame)) * uihost::UiScale());
    }
}

void MenuSelector::SetCellTexture(int row, int column, const Texture& texture, bool rowSized) {
    Cell* cell = Find(row, column);
    if (!cell) return;
    // A texture replaces both other kinds of icon.
    cell->iconFrame = -1;
    cell->iconAnimation = -1;
    cell->iconTexture = texture;
    // Makes the icon a square one row high, so the layout must have set m_rowHeight. Otherwise the
    // texture is drawn at the size the cell already had.
    if (rowSized) cell->iconWidth = cell->iconHeight = m_rowHeight;
}

void MenuSelector::SetCellSprite(int row, int column, Sprite* sprite) {
    // The icon size is not measured again, so set the sprite before a frame or animation that is
    // to be measured.
    if (Cell* cell = Find(row, column)) cell->sprite = sprite;
}

void MenuSelector::SetRowFont(int row, int fontIndex) {
    for (int c = 0; c < GetColumnCount(); ++c)
        if (Cell* cell = Find(row, c)) cell->fontIndex = fontIndex;
}

void MenuSelector::ResetCell(int row, int column) {
    if (Cell* cell = Find(row, column)) Reset(*cell);
}

void MenuSelector::SetCell(int row, int column, const Cell& cell) {
    if (Cell* target = Find(row, column)) *target = cell;
}

std::string MenuSelector::GetCellText(int row, int column) const {
    const Cell* cell = Find(row, column);
    return cell ? cell->text : std::string();
}

int MenuSelector::GetCellFrame(int row, int column) const {
    const Cell* cell = Find(row, column);
    return cell ? cell->iconFrame : -1;
}

int MenuSelector::GetCellAnimation(int row, int column) const {
    const Cell* cell = Find(row, column);
    return cell ? cell->iconAnimation : -1;
}

MenuSelector::Texture MenuSelector::GetCellTexture(int row, int column) const {
    const Cell* cell = Find(row, column);
    return cell ? cell->iconTexture : Texture();
}

MenuSelector::Cell MenuSelector::GetCell(int row, int column) const {
    const Cell* cell = Find(row, column);
    if (cell) return *cell;
    // Outside the table the caller gets a cell as Reset leaves it, with the table's font and
    // sprite, rather than a bare one.
    Cell empty;
    Reset(empty);
    return empty;
}

// ---- commands, flags and scroll ---------------------------------------------------------

void MenuSelector::OnCommand(const std::string& text, float arg) {
    // The number is cut to a whole row and not checked; a row that does not exist simply
    // highlights nothing. No selection event is raised, unlike for a tap.
    if (text == "SetSelected") m_selectedRow = static_cast<int>(arg);
}

void MenuSelector::SetEnabled(bool enabled) {
    const zorvex::video::SColor colour = enabled ? zorvex::video::SColor(255, 255, 255, 255)
                                                 : zorvex::video::SColor(255, 0, 0, 0);
    // The colours are set on every call, even when the enabled state is unchanged; only the base
    // class call is limited to a real change.
    m_visual->SetColor(colour);
    m_mark->SetColor(colour);
    if (enabled != IsEnabled()) MenuItem::SetEnabled(enabled);
}

void MenuSelector::SetVisible(bool visible) {
    if (visible != IsVisible()) MenuItem::SetVisible(visible);
}

void MenuSelector::SetScroll(float offset, bool held) {
    m_offset = offset;
    // Both offsets are set alike so that the next Update of a held table does not take the jump
    // for a fast movement.
    m_previousOffset = offset;
    m_velocity = 0.0f;
    m_held = held;
}

// ---- touches ----------------------------------------------------------------------------

bool MenuSelector::TouchPoint(float x, float y, float& px, float& py) const {
    float lx = x;
    float ly = y;
    // With an owner page of another kind, or none, the screen position is used as it is. If the
    // page cannot convert the point, px and py are left unchanged and the caller must not use
    // them.
    if (auto* page = dynamic_cast<MenuPage*>(GetOwnerPage()))
        if (!page->ScreenToPage(x, y, &lx, &ly)) return false;
    // Takes the result into layout units, the ones the table's rectangle is compared in.
    px = lx / uihost::ScaleX();
    py = ly / uihost::ScaleY();
    return true;
}

bool MenuSelector::InTable(float x, float y) const {
    const MenuVisual::Rect r = m_visual->GetRect();
    return x >= r.UpperLeftCorner.X && x <= r.LowerRightCorner.X && y >= r.UpperLeftCorner.Y &&
           y <= r.LowerRightCorner.Y;
}

void MenuSelector::OnTouchBegan(float x, float y) {
    float px = 0.0f;
    float py = 0.0f;
    if (!TouchPoint(x, y, px, py)) return;
    if (!InTable(px, py)) {
        SetState(0);
        return;
    }
    SetState(1);
    m_lastTouchY = m_touchDownY = static_cast<int>(py);
    // Must be read before the velocity is cleared below: a touch that stops a list moving at 0.05
    // units per millisecond or faster is meant to halt it, not to pick a row.
    m_tapPossible = std::fabs(m_velocity) < 0.05f;
    // Velocity is measured from here on, so movement from before the touch does not enter it.
    m_previousOffset = m_offset;
    m_velocity = 0.0f;
    m_held = true;
}

void MenuSelector::OnTouchMoved(float x, float y) {
    float px = 0.0f;
    float py = 0.0f;
    const bool hit = TouchPoint(x, y, px, py);
    const float dy = py - static_cast<float>(m_lastTouchY);
    // Updated even while the finger is within the tap limit. When scrolling starts, only the
    // latest step is added, so the rows do not jump by the whole distance since the touch began.
    if (hit) m_lastTouchY = static_cast<int>(py);
    if (!hit || m_state != 1) {
        m_tapPossible = false;
        SetState(0);
        return;
    }
    // Up to 4 units of travel still count as a tap. From 100, a move to 103 does nothing; going on
    // to 105 passes the limit and scrolls by 2. After that even small steps scroll, because a tap
    // is ruled out.
    if (!m_tapPossible || std::fabs(static_cast<float>(m_touchDownY) - py) > 4.0f) {
        m_tapPossible = false;
        if (m_scrollable) m_offset += dy;
    }
}

void MenuSelector::OnTouchEnded(float x, float y) {
    float px = 0.0f;
    float py = 0.0f;
    if (TouchPoint(x, y, px, py) && InTable(px, py)) {
        SetState(0);
        if (m_tapPossible) {
            // The top of row 0 moves with the offset. With the table at 100, an offset of -40 and
            // rows of 48, a touch at 170 gives (170 - 60) / 48 = 2.29, so row 2.
            const float top = static_cast<float>(m_visual->GetRect().UpperLeftCorner.Y) + m_offset;
            const int row = m_rowHeight > 0 ? static_cast<int>((py - top) / static_cast<float>(m_rowHeight)) : -1;
            // A tap below the last row clears the selection, and the latch is set for that too, so
            // an event does not imply a valid row.
            m_selectedRow = row < 0 || row >= m_rowCount ? -1 : row;
            m_selectionLatch = true;
        }
    }
    SetState(0);
    // From now on Update lets the table coast or spring back with the velocity last measured.
    m_held = false;
}

// ---- frame ------------------------------------------------------------------------------

float MenuSelector::ViewHeight() const { return static_cast<float>(m_visual->GetRect().getHeight()); }

void MenuSelector::FollowSlider() {
    // Needs a slider; the callers check for one. A slider without a range counts as standing at
    // its maximum.
    const float minimum = m_slider->GetMinimum();
    const float range = m_slider->GetMaximum() - minimum;
    const float t = std::clamp(range != 0.0f ? (m_slider->GetValue() - minimum) / range : 1.0f, 0.0f, 1.0f);
    const float h = ViewHeight();
    // With 480 units of rows in a view of 200, a slider a quarter of the way along gives -(480 -
    // 200) * 0.25 = -70. Rows that fit the view give 0.
    m_offset = -(std::max(static_cast<float>(m_rowCount * m_rowHeight), h) - h) * t;
    m_held = true;
}

void MenuSelector::Update(int dtMs) {
    // The latch collects a tap between updates, and the event shows it until the next Update. This
    // comes before the scroll test so that tables which do not scroll report taps as well.
    m_selectionEvent = m_selectionLatch;
    m_selectionLatch = false;
    m_visual->Update(dtMs);
    m_mark->Update(dtMs);
    if (!m_scrollable) return;

    const float h = ViewHeight();
    const float content = static_cast<float>(m_rowCount * m_rowHeight);
    // The distance the rows can travel: offsets from 0 down to -span show no gap, and it is 0 when
    // the rows fit.
    const float span = std::max(content, h) - h;
    if (m_slider) {
        // Only one side leads at a time: a dragged slider moves the rows, otherwise the rows move
        // the slider.
        if (m_slider->IsDragging()) {
            FollowSlider();
        } else {
            const float t = span != 0.0f ? -m_offset / span : 1.0f;
            const float minimum = m_slider->GetMinimum();
            const float maximum = m_slider->GetMaximum();
            const float value = minimum + t * (maximum - minimum);
            // The limits are sorted because the minimum may be the larger value, and std::clamp
            // needs them in order. The clamp also keeps the slider at its end while the rows are
            // pulled beyond theirs.
            m_slider->SetValue(std::clamp(value, std::min(minimum, maximum), std::max(minimum, maximum)));
        }
    }

    const auto dt = static_cast<float>(dtMs);
    if (m_held) {
        // A frame of no time measures nothing: the velocity stays.
        if (dtMs > 0) m_velocity = (m_offset - m_previousOffset) / dt;
    } else {
        // Pulled below the top edge: the farther out, the stronger the pull back. An offset of 20
        // over 16 ms changes the velocity by -0.032. Damping starts only once the rows are on
        // their way back, so that they do not shoot past the edge.
        if (m_offset > 0.5f) {
            m_velocity += dt * m_offset * -0.0001f;
            if (m_velocity < 0.0f) m_velocity -= m_velocity * std::min(dt * 0.0098f, 1.0f);
        } else if (m_offset + std::max(content, h) - h < -0.5f) {
            m_velocity += dt * (h - (std::max(content, h) + m_offset)) * 0.0001f;
            if (m_velocity > 0.0f) m_velocity -= m_velocity * std::min(dt * 0.0098f, 1.0f);
        } else {
            // Free coasting loses a share of its speed that grows with the frame time. The limit
            // of 1 lets a long frame stop the rows but not reverse them, and the small threshold
            // ends the slow creep.
            m_velocity -= m_velocity * std::min(dt * 0.001f, 1.0f);
            if (std::fabs(m_velocity) < 0.005f) m_velocity = 0.0f;
        }
        m_offset += dt * m_velocity;
    }

    if (m_slider) {
        const float value = m_slider->GetValue();
        const float low = std::min(m_slider->GetMinimum(), m_slider->GetMaximum());
        const float high = std::max(m_slider->GetMinimum(), m_slider->GetMaximum());
        // At an end value the offset is taken back from the slider: 0 at its minimum, -span at its
        // maximum. This undoes any pull beyond the ends and has to follow the movement above.
        if (value <= low || value >= high) FollowSlider();
    }
    // Stored last, so the next held update measures only what touches or the slider have moved
    // since.
    m_previousOffset = m_offset;
}

int MenuSelector::ColumnFlags(const Column& column) {
    // Text is centred vertically in each case; an alignment other than 1 or 2 means left and adds
    // no flag.
    int flags = SpriteFont::kAlignCentreY;
    if (column.alignment == 1) flags |= SpriteFont::kAlignCentreX;
    else if (column.alignment == 2) flags |= SpriteFont::kAlignRight;
    return flags;
}

int MenuSelector::TextX(const Column& column, int iconWidth) const {
    const float u = uihost::UiScale();
    const int o = static_cast<int>(static_cast<float>(column.offset) * u);
    const float w = static_cast<float>(column.width) * u;
    // The anchor makes room for the icon. With offset 10, width 200, icon 40 and scale 1, left
    // text starts at 50, centred text is centred on 130 and right text ends at 170.
    switch (column.alignment) {
    case 1: return o + static_cast<int>(w / 2.0f) + iconWidth / 2;
    case 2: return o + static_cast<int>(w) - iconWidth;
    default: return o + iconWidth;
    }
}

void MenuSelector::HeaderAnchor(int column, int& x, int& y) const {
    const MenuVisual::Rect r = m_visual->GetRect();
    const float u = uihost::UiScale();
    float columnStart = 0.0f;
    for (int c = 0; c < column && c < GetColumnCount(); ++c)
        columnStart += static_cast<float>(m_columns[static_cast<std::size_t>(c)].width) * u;
    // The start is the sum of the widths before this column, and a header has no icon, hence the
    // 0. A column past the end gets the table's full width and a negative one its left edge.
    x = r.UpperLeftCorner.X + static_cast<int>(columnStart) +
        (column >= 0 && column < GetColumnCount() ? TextX(m_columns[static_cast<std::size_t>(column)], 0) : 0);
    // One row height above the table, so headers lie outside the area the rows scroll in.
    y = r.UpperLeftCorner.Y - m_rowHeight;
}

int MenuSelector::IconX(const Column& column, int textWidth, int iconWidth) const {
    const float u = uihost::UiScale();
    const int o = static_cast<int>(static_cast<float>(column.offset) * u);
    const float w = static_cast<float>(column.width) * u;
    // Counterpart of TextX. With the same numbers and text 60 wide, the centred icon starts at 110
    // - 30 - 20 = 60 and the text covers 100 to 160, so both together are centred on 110. A
    // right-aligned icon stands after its text, at 170.
    switch (column.alignment) {
    case 1: return o + static_cast<int>(w / 2.0f) - textWidth / 2 - iconWidth / 2;
    case 2: return o + static_cast<int>(w) - iconWidth;
    default: return o;
    }
}

void MenuSelector::DrawRow(int row, int y, int x0) const {
    const float u = uihost::UiScale();
    MenuManager* menus = menuwidgets::Manager();
    const int markAnimation = menus ? menus->GetCellMarkFrame() : 0;
    float columnStart = 0.0f;
    for (int c = 0; c < GetColumnCount(); ++c) {
        const Column& column = m_columns[static_cast<std::size_t>(c)];
        // The row must exist, since the cell number is used without a test; Draw passes only rows
        // below m_rowCount.
        const Cell& cell = m_cells[static_cast<std::size_t>(CellNumber(row, c))];
        const int start = x0 + static_cast<int>(columnStart);
        if (SpriteFont* font = menuwidgets::MenuFont(cell.fontIndex)) {
            const zorvex::video::SColor saved = font->GetColor();
            font->SetColor(MenuManager::GetFontColor(cell.fontIndex));
            // Room for the text after offset, margin and icon: (200 - 20 - 10) - 40 = 130 at scale
            // 1. Less than 30 scaled units, negative results included, becomes 0.
            int available = static_cast<int>(static_cast<float>(column.width - 20 - column.offset) * u -
                                              static_cast<float>(cell.iconWidth));
            if (static_cast<float>(available) < 30.0f * u) available = 0;
            font->DrawStringEllipsis(cell.text.c_str(), start + TextX(column, cell.iconWidth), y + m_rowHeight / 2,
                                     ColumnFlags(column), available, 255, 0, 0x10000, nullptr);
            font->SetColor(saved);
        }
        const int iconX = start + IconX(column, cell.textWidth, cell.iconWidth);
        // Cells with the mark animation paint the current frame of the one visual that Update
        // advances, so the marks move in step. Other cells paint whichever icon kinds they have, a
        // texture last and so on top.
        if (cell.iconAnimation == markAnimation) {
            if (const Sprite* sprite = m_mark->GetDrawingSprite())
                sprite->PaintAnimFrame(m_mark->GetAnimation(), m_mark->GetAnimFrame(), iconX, y, 0, 0, 0, 255);
        } else {
            if (cell.sprite && cell.iconFrame >= 0) cell.sprite->PaintFrame(cell.iconFrame, iconX, y, 0, 0, 0, 255);
            if (cell.sprite && cell.iconAnimation >= 0)
                cell.sprite->PaintAnimFrame(cell.iconAnimation, 0, iconX, y, 0, 0, 0, 255);
            if (cell.iconTexture)
                MenuManager::DrawTextureRect(cell.iconTexture, iconX, y - static_cast<int>(u), cell.iconWidth,
                                             cell.iconHeight, static_cast<int>(4.0f * u));
        }
        columnStart += static_cast<float>(column.width) * u;
    }
}

void MenuSelector::Draw() {
    const Sprite* sprite = m_visual->GetDrawingSprite();
    if (!sprite) return;
    const MenuVisual::Rect r = m_visual->GetRect();
    const int x0 = r.UpperLeftCorner.X;
    const int y0 = r.UpperLeftCorner.Y;
    const int x1 = r.LowerRightCorner.X;
    const int y1 = r.LowerRightCorner.Y;
    const float u = uihost::UiScale();
    const menuwidgets::FontLookupScope fonts;

    // The background stays at the layout's place; the rows follow the
    // visual's offset with the table's rectangle.
    if (m_backgroundFrame >= 0)
        sprite->PaintFrame(m_backgroundFrame, m_visual->GetPositionX(), m_visual->GetPositionY(), 0, 0, 0, 255);
    if (m_headerModule >= 0) sprite->PaintFModule(m_layoutFrame, m_headerModule, 0, 0, 0, 0, 0, 255, -1);

    if (SpriteFont* font = menuwidgets::MenuFont(m_headerFont)) {
        const zorvex::video::SColor saved = font->GetColor();
        font->SetColor(MenuManager::GetFontColor(m_headerFont));
        if (m_separatorFrame >= 0) {
            float x = 0.0f;
            // Separators stand between columns, so none follows the last one.
            for (int c = 0; c + 1 < GetColumnCount(); ++c) {
                x += static_cast<float>(m_columns[static_cast<std::size_t>(c)].width) * u;
                sprite->PaintFrame(m_separatorFrame, x0 + static_cast<int>(x), y0, 0, 0, 0, 255);
            }
        }
        for (int c = 0; c < GetColumnCount(); ++c) {
            const Column& column = m_columns[static_cast<std::size_t>(c)];
            int x = 0, y = 0;
            HeaderAnchor(c, x, y);
            font->DrawString(menuwidgets::Text(column.headerTextId), x, y, ColumnFlags(column), 255, 0, 0x10000,
                             nullptr);
        }
        font->SetColor(saved);
    }

    const float sx = uihost::ScaleX();
    const float sy = uihost::ScaleY();
    // Clipping works in pixels, so the layout rectangle is scaled here. It is set only after
    // background and headers, because the headers lie above the table and would be cut off.
    Sprite::SetClipRect(static_cast<int>(static_cast<float>(x0) * sx), static_cast<int>(static_cast<float>(y0) * sy),
                        static_cast<int>(static_cast<float>(x1 - x0) * sx * 2.0f),
                        static_cast<int>(static_cast<float>(y1 - y0) * sy), true);
    int y = static_cast<int>(static_cast<float>(y0) + m_offset);
    for (int row = 0; row < m_rowCount; ++row, y += m_rowHeight) {
        // Rows wholly outside are skipped; those only partly inside are painted whole and cut by
        // the clip rectangle. The loop still advances y for skipped rows.
        if (y + m_rowHeight < y0 || y >= y1) continue;
        sprite->PaintFrame(row == m_selectedRow ? m_selectedRowFrame : m_rowFrame, x0, y, 0, 0, 0, 255);
        DrawRow(row, y, x0);
    }
    MenuManager* menus = menuwidgets::Manager();
    // Opens the clip to the whole render target again; otherwise whatever is drawn next would be
    // cut to this table.
    Sprite::SetClipRect(0, 0, menus ? menus->GetRenderTargetWidth() : uihost::ScreenWidth(),
                        menus ? menus->GetRenderTargetHeight() : uihost::ScreenHeight(), true);
}
