#pragma once
// A scrolling table of rows and columns from which the player picks one
// row. Each column has a header text, a width, an alignment and an offset;
// each cell a font, a text and an optional icon (a sprite frame, a sprite
// animation or a texture). The table scrolls vertically with the finger,
// glides after a flick, springs back when pulled past its ends and reports
// a tapped row as a one-frame selection event. Positions and sizes are
// layout units.
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "menus/MenuItem.h"

class MenuSlider;
class MenuVisual;
class Sprite;

namespace zorvex::video {
class ITexture;
}

class MenuSelector : public MenuItem {
public:
    using Texture = boost::intrusive_ptr<zorvex::video::ITexture>;

    struct Column {
        int headerTextId = 0x40000;
        // Twice the width a caller sets.
        int width = 100;
        // 0 left, 1 centre, 2 right.
        int alignment = 1;
        int offset = 0;
    };
    struct Cell {
        int fontIndex = 0;
        std::string text;
        int iconFrame = -1;
        int iconAnimation = -1;
        Texture iconTexture;
        int textWidth = 0;
        int textHeight = 0;
        int iconWidth = 0;
        int iconHeight = 0;
        Sprite* sprite = nullptr;
    };

    MenuSelector(MenuItem* parent, int id, int kind);
    ~MenuSelector() override;

    void Update(int dtMs) override;
    void Draw() override;
    void OnTouchBegan(float x, float y) override;
    void OnTouchEnded(float x, float y) override;
    void OnTouchMoved(float x, float y) override;
    void CancelPress() override { m_held = false; }
    // "SetSelected" selects the argument's row.
    void OnCommand(const std::string& text, float arg) override;
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;
    void ClearEvents() override { m_selectionEvent = false; }

    virtual void SetLayout(int columnCount, int spriteRow, int layoutFrame, int layoutElement, int headerModule,
                           int separatorFrame, int rowFrame, int selectedRowFrame, int backgroundFrame,
                           int headerFont, int cellFont);
    virtual bool WasSelected() const { return m_selectionEvent; }

    // A new count resets every cell.
    void SetColumnCount(int count);
    // Rows beyond the old count are reset; the others keep their cells.
    void SetRowCount(int count);
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    int GetRowCount() const { return m_rowCount; }
    int GetRowHeight() const { return m_rowHeight; }
    // Column setters ignore a column that does not exist.
    void SetColumnHeader(int column, int textId);
    void SetColumnOffset(int column, int offset);
    void SetColumnWidth(int column, int width);
    void SetColumnAlignment(int column, int alignment);
    const Column* GetColumn(int column) const;

    // Cell setters ignore a cell outside the table; getters answer an
    // empty cell there.
    void SetCellText(int row, int column, const std::string& text);
    void SetCellFrame(int row, int column, int frame, bool measure);
    void SetCellAnimation(int row, int column, int animation, bool measure);
    void SetCellTexture(int row, int column, const Texture& texture, bool rowSized);
    void SetCellSprite(int row, int column, Sprite* sprite);
    void SetRowFont(int row, int fontIndex);
    void ResetCell(int row, int column);
    void SetCell(int row, int column, const Cell& cell);
    std::string GetCellText(int row, int column) const;
    int GetCellFrame(int row, int column) const;
    int GetCellAnimation(int row, int column) const;
    Texture GetCellTexture(int row, int column) const;
    Cell GetCell(int row, int column) const;
    // r x columns + c, or -1 outside the table.
    int CellNumber(int row, int column) const;

    void SetSelected(int row) { m_selectedRow = row; }
    int GetSelected() const { return m_selectedRow; }
    void SetSlider(MenuSlider* slider) { m_slider = slider; }
    void SetScroll(float offset, bool held);
    float GetScrollOffset() const { return m_offset; }
    float GetVelocity() const { return m_velocity; }
    bool IsHeld() const { return m_held; }
    bool IsTapPossible() const { return m_tapPossible; }
    // Whether the finger (or the slider) moves the table.
    void SetScrollable(bool scrollable) { m_scrollable = scrollable; }
    bool IsScrollable() const { return m_scrollable; }
    // 0 idle, 1 pressed (the table then holds the press).
    void SetState(int state);
    int GetState() const { return m_state; }
    MenuVisual* GetMarkVisual() const { return m_mark; }

    // Where a column's text and icon start within it.
    int TextX(const Column& column, int iconWidth) const;
    int IconX(const Column& column, int textWidth, int iconWidth) const;
    // The font's alignment flags of a column.
    static int ColumnFlags(const Column& column);
    // Where a column's title is drawn: the point its text is aligned on (by
    // the column's flags, in the header font), in layout units.
    void HeaderAnchor(int column, int& x, int& y) const;
    int GetHeaderFont() const { return m_headerFont; }

private:
    Cell* Find(int row, int column);
    const Cell* Find(int row, int column) const;
    void Reset(Cell& cell) const;
    // The touch in layout units; false when the page was missed.
    bool TouchPoint(float x, float y, float& px, float& py) const;
    bool InTable(float x, float y) const;
    float ViewHeight() const;
    // The table follows the slider.
    void FollowSlider();
    void DrawRow(int row, int y, int x0) const;

    int m_state = 0;
    MenuVisual* m_mark;
    std::vector<Cell> m_cells;
    std::vector<Column> m_columns;
    float m_offset = 0.0f;
    float m_previousOffset = 0.0f;
    float m_velocity = 0.0f;
    int m_lastTouchY = 0;
    int m_touchDownY = 0;
    bool m_held = true;
    bool m_tapPossible = true;
    bool m_selectionEvent = false;
    bool m_selectionLatch = false;
    int m_selectedRow = -1;
    int m_rowCount = 0;
    int m_rowHeight = 10;
    int m_spriteRow = 0;
    int m_layoutFrame = 2;
    int m_layoutElement = 0;
    int m_headerModule = 0;
    int m_separatorFrame = 1;
    int m_rowFrame = 1;
    int m_selectedRowFrame = 1;
    int m_backgroundFrame = 1;
    int m_headerFont = 2;
    int m_cellFont = 4;
    MenuSlider* m_slider = nullptr;
    bool m_scrollable = true;
};
