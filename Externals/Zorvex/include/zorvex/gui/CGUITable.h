/*
 * Shows rows of text cells under column headers that can be resized and used for sorting, with
 * scroll bars for content larger than the element. Columns and Rows are separate lists tied
 * together by the column index, so adding or removing a column concerns both. refreshControls
 * renews the layout after a change of skin or content, and the height and width totals are kept in
 * fields between calls. Mouse handling is divided among private helpers for the scroll bars, the
 * headers, column dragging and selection.
 */
#pragma once
// The table.
#include <vector>

#include "zorvex/gui/IGUITable.h"

namespace zorvex::gui {

class IGUIFont;
class IGUIScrollBar;

class CGUITable : public IGUITable
{
public:
  CGUITable(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::rect<s32>& rectangle,
            bool clip = true, bool drawBack = false, bool moveOverSelect = true);
  ~CGUITable() override;

  void addColumn(const wchar_t* caption, s32 columnIndex = -1) override;
  void removeColumn(u32 columnIndex) override;
  s32 getColumnCount() const override { return s32(Columns.size()); }
  bool setActiveColumn(s32 columnIndex, bool doOrder = false) override;
  s32 getActiveColumn() const override { return ActiveColumn; }
  E_GUI_ORDERING_MODE getActiveColumnOrdering() const override { return CurrentOrdering; }
  void setColumnWidth(u32 columnIndex, u32 width) override;
  void setResizableColumns(bool resizable = true) override { ResizableColumns = resizable; }
  bool hasResizableColumns() const override { return ResizableColumns; }
  void setColumnOrdering(u32 columnIndex, E_GUI_COLUMN_ORDERING mode) override;
  // -1 while no row is selected. It is a position, so inserting, swapping or sorting rows can put
  // other content at the same index.
  s32 getSelected() const override { return Selected; }
  s32 getSelectedColumn() const override { return SelectedColumn; }
  s32 getRowCount() const override { return s32(Rows.size()); }
  void addRow(u32 rowIndex) override;
  void removeRow(u32 rowIndex) override;
  void clearRows() override;
  void swapRows(u32 rowIndexA, u32 rowIndexB) override;
  void orderRows(s32 columnIndex = -1, E_GUI_ORDERING_MODE mode = EGOM_NONE) override;
  void getCellAt(s32 x, s32 y, s32& row, s32& column) const override;
  void setCellText(u32 rowIndex, u32 columnIndex, const wchar_t* text) override;
  void setCellText(u32 rowIndex, u32 columnIndex, const wchar_t* text, video::SColor color) override;
  void setCellData(u32 rowIndex, u32 columnIndex, void* data) override;
  void setCellColor(u32 rowIndex, u32 columnIndex, video::SColor color) override;
  const wchar_t* getCellText(u32 rowIndex, u32 columnIndex) const override;
  void* getCellData(u32 rowIndex, u32 columnIndex) const override;
  void clear() override;
  // Replaces the whole set; to add one flag, pass getDrawFlags() | flag.
  void setDrawFlags(s32 flags) override { DrawFlags = flags; }
  s32 getDrawFlags() const override { return DrawFlags; }
  // Flips the flag alone and leaves SelectedColumn as it was.
  void setSelectableColumns(bool selectable) override { SelectableColumns = selectable; }
  bool hasSelectableColumns() const override { return SelectableColumns; }

  bool onEvent(const SEvent& event) override;
  void draw() override;
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

  // Lays the table out again for the current skin and content.
  virtual void refreshControls();
  virtual void checkScrollBars();

  // The text as shown in a cell of the width: cut with "..." when too wide.
  void breakText(const core::stringw& text, core::stringw& brokenText, u32 cellWidth);

private:
  struct Cell
  {
    core::stringw text;
    // Derived from text by breakText for one cell width, so it goes stale when the text, the font
    // or the column width changes.
    core::stringw brokenText;
    video::SColor color = video::SColor(255, 0, 0, 0);
    // Copying a cell copies the pointer alone, so both cells then refer to the same object, and
    // destroying a cell does not free it.
    void* data = nullptr;
  };
  struct Row
  {
    // Indexed like Columns: cells[2] belongs to Columns[2], so inserting or removing a column has
    // to shift the cells of the rows too.
    std::vector<Cell> cells;
  };
  struct Column
  {
    core::stringw name;
    video::SColor textColor = video::SColor(255, 0, 0, 0);
    u32 width = 0;
    E_GUI_COLUMN_ORDERING orderingMode = EGCO_NONE;
  };

  void recalculateHeights();
  void recalculateWidths();
  s32 captionWidth(const core::stringw& caption) const;
  void post(E_GUI_EVENT_TYPE kind);
  // The horizontal scroll offset (0 while its bar is hidden) and the
  // vertical one.
  s32 scrollX() const;
  s32 scrollY() const;
  // The screen left edge of a column.
  s32 columnLeft(u32 index) const;
  void selectNew(s32 y);
  void selectColumn(s32 x);
  bool selectColumnHeader(s32 x, s32 y);
  bool dragColumnStart(s32 x, s32 y);
  void dragColumnUpdate(s32 x);
  bool offerToScrollBars(const SEvent& event);

  std::vector<Column> Columns;
  std::vector<Row> Rows;
  IGUIFont* Font = nullptr;
  IGUIScrollBar* VerticalScrollBar = nullptr;
  IGUIScrollBar* HorizontalScrollBar = nullptr;
  // This and the next two flags have no default here and depend on the constructor to set them.
  bool Clip;
  bool DrawBack;
  bool MoveOverSelect;
  bool Selecting = false;
  // -1 means no column is being dragged; otherwise it is an index into Columns, and ResizeStart
  // goes with it.
  s32 CurrentResizedColumn = -1;
  s32 ResizeStart = 0;
  bool ResizableColumns = true;
  bool SelectableColumns = false;
  s32 ItemHeight = 0;
  s32 TotalItemHeight = 0;
  s32 TotalItemWidth = 0;
  s32 Selected = -1;
  // Starts at 0 while Selected starts at -1, so a column of 0 does not prove that a cell is
  // selected.
  s32 SelectedColumn = 0;
  s32 CellHeightPadding = 2;
  s32 CellWidthPadding = 5;
  // Separate from SelectedColumn: this is the column CurrentOrdering applies to, with -1 for none.
  s32 ActiveColumn = -1;
  E_GUI_ORDERING_MODE CurrentOrdering = EGOM_NONE;
  s32 DrawFlags = DRAW_ROW_LINES | DRAW_COLUMN_LINES | DRAW_ACTIVE_ROW;
};

} // namespace zorvex::gui
