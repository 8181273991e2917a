#pragma once
// A grid of text cells under a header row of column captions: one selected
// row, optional column selection, resizable columns and rows ordered by the
// texts of a column.
#include "zorvex/gui/IGUIElement.h"
#include "zorvex/video/SColor.h"

namespace zorvex::gui {

// What activating a column does to the row order.
enum E_GUI_COLUMN_ORDERING : s32
{
  EGCO_NONE = 0,
  // The application orders the rows on GUI_EVENT_TABLE_HEADER_CHANGED.
  EGCO_CUSTOM,
  EGCO_ASCENDING,
  EGCO_DESCENDING,
  // Toggles between ascending and descending.
  EGCO_FLIP_ASCENDING_DESCENDING,
  EGCO_COUNT
};

// The attribute names of the column orderings, null-terminated.
extern const char* const GUIColumnOrderingNames[EGCO_COUNT + 1];

enum E_GUI_ORDERING_MODE : s32
{
  EGOM_NONE = 0,
  EGOM_ASCENDING,
  EGOM_DESCENDING,
  EGOM_COUNT
};

// The attribute names of the ordering modes, null-terminated.
extern const char* const GUIOrderingModeNames[EGOM_COUNT + 1];

// Bits of a table's drawing flags.
enum E_GUI_TABLE_DRAW_FLAGS : s32
{
  // A line under every row.
  DRAW_ROW_LINES = 1,
  // A vertical line at every column's left edge.
  DRAW_COLUMN_LINES = 2,
  // The selected row filled with the highlight colour.
  DRAW_ACTIVE_ROW = 4
};

class IGUITable : public IGUIElement
{
public:
  using IGUIElement::IGUIElement;

  // An index outside the columns appends.
  virtual void addColumn(const wchar_t* caption, s32 columnIndex = -1) = 0;
  virtual void removeColumn(u32 columnIndex) = 0;
  virtual s32 getColumnCount() const = 0;
  virtual bool setActiveColumn(s32 columnIndex, bool doOrder = false) = 0;
  virtual s32 getActiveColumn() const = 0;
  virtual E_GUI_ORDERING_MODE getActiveColumnOrdering() const = 0;
  // Never narrower than the caption with its paddings.
  virtual void setColumnWidth(u32 columnIndex, u32 width) = 0;
  virtual void setResizableColumns(bool resizable = true) = 0;
  virtual bool hasResizableColumns() const = 0;
  virtual void setColumnOrdering(u32 columnIndex, E_GUI_COLUMN_ORDERING mode) = 0;
  virtual s32 getSelected() const = 0;
  virtual s32 getSelectedColumn() const = 0;
  virtual s32 getRowCount() const = 0;
  // An index up to the row count; the count appends.
  virtual void addRow(u32 rowIndex) = 0;
  virtual void removeRow(u32 rowIndex) = 0;
  virtual void clearRows() = 0;
  virtual void swapRows(u32 rowIndexA, u32 rowIndexB) = 0;
  // Column -1 is the active column.
  virtual void orderRows(s32 columnIndex = -1, E_GUI_ORDERING_MODE mode = EGOM_NONE) = 0;
  // Writes only what lies under the screen point.
  virtual void getCellAt(s32 x, s32 y, s32& row, s32& column) const = 0;
  virtual void setCellText(u32 rowIndex, u32 columnIndex, const wchar_t* text) = 0;
  virtual void setCellText(u32 rowIndex, u32 columnIndex, const wchar_t* text, video::SColor color) = 0;
  virtual void setCellData(u32 rowIndex, u32 columnIndex, void* data) = 0;
  virtual void setCellColor(u32 rowIndex, u32 columnIndex, video::SColor color) = 0;
  virtual const wchar_t* getCellText(u32 rowIndex, u32 columnIndex) const = 0;
  virtual void* getCellData(u32 rowIndex, u32 columnIndex) const = 0;
  // Removes all rows and columns.
  virtual void clear() = 0;
  virtual void setDrawFlags(s32 flags) = 0;
  virtual s32 getDrawFlags() const = 0;
  virtual void setSelectableColumns(bool selectable) = 0;
  virtual bool hasSelectableColumns() const = 0;
};

} // namespace zorvex::gui
