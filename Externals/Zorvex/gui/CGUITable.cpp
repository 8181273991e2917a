// The table: columns, rows and cells, row ordering, fitting texts to
// columns, its scroll bars and attributes; hit tests, the mouse and drawing.
#include "zorvex/gui/CGUITable.h"

#include <algorithm>
#include <string_view>
#include <string>

#include "GUIWidgetSupport.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUIScrollBar.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::gui {

// Keeps a grid of columns and rows of cells, draws it and turns mouse input into selection,
// sorting and column resizing. Cells hold their full text beside a shortened one cut to the column
// width, so width changes rebuild the short texts. Edits that change the size of the grid end in
// recalculateHeights or recalculateWidths, which refresh the totals and let checkScrollBars decide
// which bars show. Hit tests and drawing then work from those totals, the item height and the bar
// values. The item height comes from the skin's font, so a skin with a font is needed before rows
// get a height.
const char* const GUIColumnOrderingNames[EGCO_COUNT + 1] = {"none", "custom", "ascend", "descend",
                                                            "ascend_descend", nullptr};
// Both name lists are indexed by the enum value when attributes are written and searched when they
// are read, so their order must follow the enums. The nullptr marks the end of the list.
const char* const GUIOrderingModeNames[EGOM_COUNT + 1] = {"none", "ascending", "descending", nullptr};

using namespace detail;

namespace {

// Paddings, column widths and column counts read from files are kept
// within these, so that sums of widths and paddings stay within the screen
// coordinates.
constexpr s32 MaxPadding = 4096;
// At the limits, 4096 columns of 65536 pixels add up to 268435456, which still fits the s32 that
// holds TotalItemWidth.
constexpr s32 MaxColumnWidth = 1 << 16;
constexpr s64 MaxColumns = 4096;
// The most cells a file may ask for, missing cells read empty.
constexpr s64 MaxCells = 1 << 16;

// Builds attribute names such as "Column3width". Writing and reading both go through here, so a
// change of format makes older files read as defaults.
std::string columnName(u32 column, const char* field) { return "Column" + std::to_string(column) + field; }

// Builds attribute names such as "Row2cell1text", shared by writing and reading like the column
// names.
std::string cellName(u32 row, u32 cell, const char* field)
{
  return "Row" + std::to_string(row) + "cell" + std::to_string(cell) + field;
}

} // namespace

CGUITable::CGUITable(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::rect<s32>& rectangle,
                     bool clip, bool drawBack, bool moveOverSelect)
    : IGUITable(EGUIET_TABLE, environment, parent, id, rectangle), Clip(clip), DrawBack(drawBack),
      MoveOverSelect(moveOverSelect)
{
  // The first pass makes the vertical bar and the second the horizontal one. A bar that can't be
  // created leaves its pointer unset, which is why the bars are tested before use elsewhere.
  for (bool horizontal : {false, true})
  {
    IGUIScrollBar* bar = Environment->addScrollBar(horizontal, core::rect<s32>(0, 0, 100, 100), this, -1);
    if (!bar)
      continue;
    // The table keeps raw pointers to its bars, so it takes its own reference here and gives it
    // back in the destructor.
    bar->grab();
    bar->setNotClipped(false);
    bar->setSubElement(true);
    (horizontal ? HorizontalScrollBar : VerticalScrollBar) = bar;
  }
  refreshControls();
}

CGUITable::~CGUITable()
{
  if (VerticalScrollBar)
    VerticalScrollBar->drop();
  if (HorizontalScrollBar)
    HorizontalScrollBar->drop();
  if (Font)
    Font->drop();
}

// Recomputes the layout from scratch. Hiding the bars first makes checkScrollBars treat a bar that
// comes back as newly shown, which sets its value to 0.
void CGUITable::refreshControls()
{
  updateAbsolutePosition();
  if (VerticalScrollBar)
    VerticalScrollBar->setVisible(false);
  if (HorizontalScrollBar)
    HorizontalScrollBar->setVisible(false);
  recalculateHeights();
  recalculateWidths();
}

// Measures the row height again when the skin's font is a different one from last time; with the
// same font ItemHeight is kept. A changed CellHeightPadding therefore takes effect only once Font
// has been reset, as deserializeAttributes does.
void CGUITable::recalculateHeights()
{
  TotalItemHeight = 0;
  if (IGUISkin* skin = Environment->getSkin())
  {
    IGUIFont* font = skin->getFont();
    if (font != Font)
    {
      if (Font)
        Font->drop();
      // The reference to the old font is given back above and one to the new font taken below, so
      // Font stays valid even if the skin lets go of it.
      Font = font;
      ItemHeight = 0;
      if (Font)
      {
        ItemHeight = Font->getDimension(L"A").Height + 2 * CellHeightPadding;
        Font->grab();
      }
    }
  }
  TotalItemHeight = ItemHeight * s32(Rows.size());
  checkScrollBars();
}

// Must run after any change to the columns or their widths, since dragColumnStart and draw rely on
// TotalItemWidth being the sum of the widths.
void CGUITable::recalculateWidths()
{
  TotalItemWidth = 0;
  for (const Column& column : Columns)
    TotalItemWidth += s32(column.width);
  checkScrollBars();
}

// Decides which bars are shown, how far they scroll and where they sit. The two depend on each
// other: a horizontal bar takes height from the rows, and a vertical bar takes width from the
// columns.
void CGUITable::checkScrollBars()
{
  IGUISkin* skin = Environment->getSkin();
  if (!VerticalScrollBar || !HorizontalScrollBar || !skin)
    return;
  const s32 s = skin->getSize(EGDS_SCROLLBAR_SIZE);
  const core::rect<s32>& a = AbsoluteRect;
  // The earlier visibility is noted before both bars are hidden, so that a bar which merely stays
  // visible keeps its scroll position below.
  const bool wasVertical = VerticalScrollBar->isVisible();
  const bool wasHorizontal = HorizontalScrollBar->isVisible();
  VerticalScrollBar->setVisible(false);
  HorizontalScrollBar->setVisible(false);

  const s32 clientWidth = a.LowerRightCorner.X - (a.UpperLeftCorner.X + 1);
  s32 clientBottom = a.LowerRightCorner.Y;
  if (TotalItemWidth > clientWidth)
  {
    clientBottom -= s;
    HorizontalScrollBar->setVisible(true);
    HorizontalScrollBar->setMax(TotalItemWidth - clientWidth);
  }
  // The height left for rows, after taking off the header, which is one ItemHeight high, and two
  // pixels of border.
  const s32 rowAreaHeight = clientBottom - a.UpperLeftCorner.Y - ItemHeight - 2;
  if (TotalItemHeight > rowAreaHeight)
  {
    VerticalScrollBar->setVisible(true);
    VerticalScrollBar->setMax(TotalItemHeight - rowAreaHeight);
    // Columns that fitted may no longer do so beside the vertical bar. In a table 200 wide with a
    // bar size of 16, columns of 190 fit into 199 but not into 183, so the horizontal bar appears
    // with a maximum of 7.
    const s32 narrowed = a.LowerRightCorner.X - s - (a.UpperLeftCorner.X + 1);
    if (!HorizontalScrollBar->isVisible() && TotalItemWidth > narrowed)
    {
      HorizontalScrollBar->setVisible(true);
      HorizontalScrollBar->setMax(TotalItemWidth - narrowed);
    }
  }

  const s32 rw = RelativeRect.getWidth();
  const s32 rh = RelativeRect.getHeight();
  const bool vertical = VerticalScrollBar->isVisible();
  const bool horizontal = HorizontalScrollBar->isVisible();
  if (vertical)
  {
    if (!wasVertical)
      VerticalScrollBar->setValue(0);
    // The bars are children of the table, so their places are relative to it. Where both show,
    // each stops short by s to leave the corner free.
    VerticalScrollBar->setRelativePosition(core::rect<s32>(rw - s, 1, rw - 1, rh - 1 - (horizontal ? s : 0)));
  }
  if (horizontal)
  {
    if (!wasHorizontal)
      HorizontalScrollBar->setValue(0);
    HorizontalScrollBar->setRelativePosition(core::rect<s32>(1, rh - s, rw - 1 - (vertical ? s : 0), rh - 1));
  }
}

// Gives 0 while there is no font, so a column added then gets a width made of paddings alone.
s32 CGUITable::captionWidth(const core::stringw& caption) const
{
  return Font ? Font->getDimension(caption.c_str()).Width : 0;
}

// Inserts before columnIndex, or appends when the index is negative or past the end. Each row gets
// an empty cell at the same place, because the rest of the code indexes cells by column without
// checking the row's own cell count.
void CGUITable::addColumn(const wchar_t* caption, s32 columnIndex)
{
  Column column;
  column.name = caption ? caption : L"";
  // With a caption 40 pixels wide and a padding of 5 this gives 40 + 10 + 15 = 65.
  column.width = u32(captionWidth(column.name) + 2 * CellWidthPadding + 15);
  if (IGUISkin* skin = Environment->getSkin())
    column.textColor = skin->getColor(EGDC_BUTTON_TEXT);
  if (columnIndex >= 0 && u32(columnIndex) < Columns.size())
  {
    Columns.insert(Columns.begin() + columnIndex, column);
    for (Row& row : Rows)
      row.cells.insert(row.cells.begin() + columnIndex, Cell());
  }
  else
  {
    Columns.push_back(column);
    for (Row& row : Rows)
      row.cells.emplace_back();
  }
  if (ActiveColumn == -1)
    ActiveColumn = 0;
  recalculateWidths();
}

void CGUITable::removeColumn(u32 columnIndex)
{
  if (columnIndex < Columns.size())
  {
    Columns.erase(Columns.begin() + columnIndex);
    for (Row& row : Rows)
      row.cells.erase(row.cells.begin() + columnIndex);
  }
  // Removing the active column or one before it shifts the numbering, so the first column becomes
  // active, or none (-1) when no columns are left.
  if (s32(columnIndex) <= ActiveColumn)
    ActiveColumn = Columns.empty() ? -1 : 0;
  recalculateWidths();
}

// Widths below the caption plus its paddings are raised to that minimum. Short texts depend on the
// width, so the column's cells are cut anew, which costs a pass over the rows on each call.
void CGUITable::setColumnWidth(u32 columnIndex, u32 width)
{
  if (columnIndex < Columns.size())
  {
    const u32 minimum = u32(captionWidth(Columns[columnIndex].name) + 2 * CellWidthPadding);
    Columns[columnIndex].width = std::max(width, minimum);
    for (Row& row : Rows)
    {
      Cell& cell = row.cells[columnIndex];
      breakText(cell.text, cell.brokenText, Columns[columnIndex].width);
    }
  }
  recalculateWidths();
}

void CGUITable::setColumnOrdering(u32 columnIndex, E_GUI_COLUMN_ORDERING mode)
{
  if (columnIndex < Columns.size())
    Columns[columnIndex].orderingMode = mode;
}

void CGUITable::post(E_GUI_EVENT_TYPE kind) { postToParent(this, makeGUIEvent(this, kind)); }

// Makes a column active and, with doOrder, derives the new ordering from the column's mode and
// sorts. Returns false and changes nothing for an index outside the columns.
bool CGUITable::setActiveColumn(s32 columnIndex, bool doOrder)
{
  if (columnIndex < 0 || u32(columnIndex) >= Columns.size())
    return false;
  const s32 old = ActiveColumn;
  ActiveColumn = columnIndex;
  if (doOrder)
  {
    switch (Columns[u32(columnIndex)].orderingMode)
    {
    case EGCO_CUSTOM:
      // Rows are left as they are here, since orderRows ignores EGOM_NONE; the event lets the
      // parent do its own sorting.
      CurrentOrdering = EGOM_NONE;
      post(GUI_EVENT_TABLE_HEADER_CHANGED);
      break;
    case EGCO_ASCENDING:
      CurrentOrdering = EGOM_ASCENDING;
      break;
    case EGCO_DESCENDING:
      CurrentOrdering = EGOM_DESCENDING;
      break;
    case EGCO_FLIP_ASCENDING_DESCENDING:
      // Anything but ascending turns to ascending, so the first click on such a column sorts
      // upwards and the next one downwards.
      CurrentOrdering = CurrentOrdering == EGOM_ASCENDING ? EGOM_DESCENDING : EGOM_ASCENDING;
      break;
    default:
      CurrentOrdering = EGOM_NONE;
      break;
    }
    orderRows(getActiveColumn(), CurrentOrdering);
  }
  if (old != columnIndex)
    post(GUI_EVENT_TABLE_HEADER_CHANGED);
  return true;
}

// An index equal to the row count appends, a larger one is ignored. The new row starts with one
// empty cell per column to keep cells and columns in step.
void CGUITable::addRow(u32 rowIndex)
{
  if (rowIndex > Rows.size())
    return;
  Row row;
  row.cells.resize(Columns.size());
  Rows.insert(Rows.begin() + rowIndex, std::move(row));
  recalculateHeights();
}

void CGUITable::removeRow(u32 rowIndex)
{
  if (rowIndex >= Rows.size())
    return;
  Rows.erase(Rows.begin() + rowIndex);
  // Keeps the selection inside the rows: with three rows and row 2 selected, removing one leaves
  // row 1 selected. Removing the last remaining row gives -1, no selection.
  if (Selected >= s32(Rows.size()))
    Selected = s32(Rows.size()) - 1;
  recalculateHeights();
}

void CGUITable::clearRows()
{
  Rows.clear();
  if (VerticalScrollBar)
    VerticalScrollBar->setValue(0);
  recalculateHeights();
}

// The selection follows the row's content to its new index, and no event is posted for it.
void CGUITable::swapRows(u32 rowIndexA, u32 rowIndexB)
{
  if (rowIndexA >= Rows.size() || rowIndexB >= Rows.size())
    return;
  std::swap(Rows[rowIndexA], Rows[rowIndexB]);
  if (Selected == s32(rowIndexA))
    Selected = s32(rowIndexB);
  else if (Selected == s32(rowIndexB))
    Selected = s32(rowIndexA);
}

// Sorts by the text of one column, where -1 stands for the active column. The full texts are
// compared, not the shortened ones, so the column width has no effect on the order.
void CGUITable::orderRows(s32 columnIndex, E_GUI_ORDERING_MODE mode)
{
  if (columnIndex == -1)
    columnIndex = getActiveColumn();
  if (columnIndex < 0 || u32(columnIndex) >= Columns.size())
    return;
  if (mode != EGOM_ASCENDING && mode != EGOM_DESCENDING)
    return;

  // A stable sort by wide characters in code order (a text that starts
  // another is the smaller); rows with equal texts keep their order either
  // way. The keys are gathered once into one flat array: the row, the text,
  // and its first four characters packed so that comparing the packed words
  // orders them as the characters do (each biased to unsigned order, an
  // ended text padded with the smallest value). Most comparisons are decided
  // there without reaching the texts, which lie scattered over the rows.
  const u32 column = u32(columnIndex);
  // The views point into the cells' own texts, so Rows must not change between gathering the keys
  // and the end of the sort.
  struct SKey
  {
    u64 head[2];
    std::wstring_view text;
    u32 row;
  };
  const auto pack = [](std::wstring_view text, size_t from) {
    u64 word = 0;
    for (size_t i = from; i < from + 2; ++i)
    {
      // The text "ab" packs to 0x8000006180000062. Flipping the top bit puts negative values
      // first: -1 becomes 0x7FFFFFFF, below the 0x80000061 of "a".
      const u32 c = i < text.size() ? u32(s32(text[i])) ^ 0x80000000u : 0u;
      word = (word << 32) | c;
    }
    return word;
  };
  std::vector<SKey> keys;
  keys.reserve(Rows.size());
  for (u32 i = 0; i < Rows.size(); ++i)
  {
    const core::stringw& text = Rows[i].cells[column].text;
    const std::wstring_view view(text.data(), text.size());
    keys.push_back({{pack(view, 0), pack(view, 2)}, view, i});
  }
  // Equal heads fall back to the whole texts.
  const auto less = [](const SKey& a, const SKey& b) {
    if (a.head[0] != b.head[0])
      return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1])
      return a.head[1] < b.head[1];
    return a.text < b.text;
  };
  if (mode == EGOM_ASCENDING)
    std::stable_sort(keys.begin(), keys.end(), less);
  else
    std::stable_sort(keys.begin(), keys.end(), [&](const SKey& a, const SKey& b) { return less(b, a); });

  std::vector<Row> sorted;
  sorted.reserve(Rows.size());
  s32 selected = Selected;
  // From here on only the row numbers of the keys are used, since moving a row can leave the view
  // of its text pointing at nothing valid. The numbers still refer to the old order, which is how
  // the selected row is found again.
  for (u32 i = 0; i < keys.size(); ++i)
  {
    sorted.push_back(std::move(Rows[keys[i].row]));
    if (s32(keys[i].row) == Selected)
      selected = s32(i);
  }
  Rows = std::move(sorted);
  Selected = selected;
}

// Uses the skin's button text colour; without a skin the cell keeps the colour it has.
void CGUITable::setCellText(u32 rowIndex, u32 columnIndex, const wchar_t* text)
{
  if (rowIndex >= Rows.size() || columnIndex >= Columns.size())
    return;
  IGUISkin* skin = Environment->getSkin();
  setCellText(rowIndex, columnIndex, text,
              skin ? skin->getColor(EGDC_BUTTON_TEXT) : Rows[rowIndex].cells[columnIndex].color);
}

// Stores the full text and derives the shortened one from it at once. A null text counts as empty,
// and indices outside the table are ignored.
void CGUITable::setCellText(u32 rowIndex, u32 columnIndex, const wchar_t* text, video::SColor color)
{
  if (rowIndex >= Rows.size() || columnIndex >= Columns.size())
    return;
  Cell& cell = Rows[rowIndex].cells[columnIndex];
  cell.text = text ? text : L"";
  breakText(cell.text, cell.brokenText, Columns[columnIndex].width);
  cell.color = color;
}

void CGUITable::setCellData(u32 rowIndex, u32 columnIndex, void* data)
{
  if (rowIndex < Rows.size() && columnIndex < Columns.size())
    Rows[rowIndex].cells[columnIndex].data = data;
}

void CGUITable::setCellColor(u32 rowIndex, u32 columnIndex, video::SColor color)
{
  if (rowIndex < Rows.size() && columnIndex < Columns.size())
    Rows[rowIndex].cells[columnIndex].color = color;
}

// Returns the full text even where the table shows a shortened one, or null for indices outside
// the table. The pointer leads into the cell, so it must not be kept past a change to that cell or
// to the rows.
const wchar_t* CGUITable::getCellText(u32 rowIndex, u32 columnIndex) const
{
  if (rowIndex >= Rows.size() || columnIndex >= Columns.size())
    return nullptr;
  return Rows[rowIndex].cells[columnIndex].text.c_str();
}

void* CGUITable::getCellData(u32 rowIndex, u32 columnIndex) const
{
  if (rowIndex >= Rows.size() || columnIndex >= Columns.size())
    return nullptr;
  return Rows[rowIndex].cells[columnIndex].data;
}

void CGUITable::clear()
{
  Rows.clear();
  Columns.clear();
  if (VerticalScrollBar)
    VerticalScrollBar->setValue(0);
  if (HorizontalScrollBar)
    HorizontalScrollBar->setValue(0);
  recalculateHeights();
  recalculateWidths();
}

// Leaves brokenText untouched while there is no font to measure with. A text that fits and has no
// line break is taken over whole.
void CGUITable::breakText(const core::stringw& text, core::stringw& brokenText, u32 cellWidth)
{
  IGUISkin* skin = Environment->getSkin();
  IGUIFont* font = skin ? skin->getFont() : nullptr;
  if (!Font || !font)
    return;
  // Both paddings come off the cell width: a cell of 100 with a padding of 5 leaves 90 pixels for
  // text.
  const s32 maxLength = s32(cellWidth) - 2 * CellWidthPadding;
  const s32 maxLengthDots = maxLength - font->getDimension(L"...").Width;

  core::stringw line;
  core::stringw lineDots;
  u32 pos = 0;
  bool cut = false;
  for (const wchar_t c : text)
  {
    // A cell shows a single line, so a line break ends the text just as running out of room does.
    if (c == L'\n')
    {
      cut = true;
      break;
    }
    const wchar_t alone[2] = {c, 0};
    pos += u32(font->getDimension(alone).Width);
    // The cut is decided by the sum of the single character widths, not by measuring the growing
    // string.
    if (pos > u32(maxLength))
    {
      cut = true;
      break;
    }
    core::stringw longer = line;
    longer += c;
    if (font->getDimension(longer.c_str()).Width > maxLengthDots)
      lineDots = line;
    line = std::move(longer);
  }
  brokenText = cut ? lineDots + L"..." : line;
}

// ---------------------------------------------------------------------------
// Hit tests and the mouse

s32 CGUITable::scrollX() const
{
  return HorizontalScrollBar && HorizontalScrollBar->isVisible() ? HorizontalScrollBar->getValue() : 0;
}

s32 CGUITable::scrollY() const { return VerticalScrollBar ? VerticalScrollBar->getValue() : 0; }

// Screen position of a column's left edge, one pixel inside the border and moved by the scroll
// value. The index may equal the column count, which gives the right edge of the last column.
s32 CGUITable::columnLeft(u32 index) const
{
  s32 x = AbsoluteRect.UpperLeftCorner.X + 1 - scrollX();
  for (u32 i = 0; i < index; ++i)
    x += s32(Columns[i].width);
  return x;
}

// Leaves both results as passed when the point is in the header or above, or when there is no
// skin. A point below the last row gives row -1, and column stays as passed when no column lies
// under x.
void CGUITable::getCellAt(s32 x, s32 y, s32& row, s32& column) const
{
  const core::rect<s32>& a = AbsoluteRect;
  if (!Environment->getSkin() || y < a.UpperLeftCorner.Y + ItemHeight)
    return;
  s32 r = 0;
  // With the table's top at 100, rows 20 high and no scrolling, y 165 gives 44 / 20, row 2. On the
  // pixel right below the header the sum is -1, which as unsigned divides to a number far beyond
  // the rows and so ends as -1.
  if (ItemHeight != 0)
    r = s32(u32(y + scrollY() - a.UpperLeftCorner.Y - ItemHeight - 1) / u32(ItemHeight));
  row = r < 0 || r >= s32(Rows.size()) ? -1 : r;
  for (u32 i = u32(Columns.size()); i-- > 0;)
  {
    const s32 left = columnLeft(i);
    if (x >= left && x < left + s32(Columns[i].width))
    {
      column = s32(i);
      return;
    }
  }
}

// Unlike getCellAt, this clamps: a point below the last row selects the last row, and an empty
// table ends with -1. The event tells the parent whether the selection moved or the same row was
// hit again.
void CGUITable::selectNew(s32 y)
{
  const core::rect<s32>& a = AbsoluteRect;
  if (!Environment->getSkin() || y < a.UpperLeftCorner.Y + ItemHeight)
    return;
  const s32 old = Selected;
  if (ItemHeight != 0)
    Selected = (y - a.UpperLeftCorner.Y - ItemHeight - 1 + scrollY()) / ItemHeight;
  if (Selected >= s32(Rows.size()))
    Selected = s32(Rows.size()) - 1;
  else if (Selected < 0)
    Selected = 0;
  post(Selected == old ? GUI_EVENT_TABLE_SELECTED_AGAIN : GUI_EVENT_TABLE_CHANGED);
}

// Posts the same events as selectNew, so where columns are selectable one click can post two
// events, for the row and then for the column.
void CGUITable::selectColumn(s32 x)
{
  if (!SelectableColumns)
    return;
  for (u32 i = 0; i < Columns.size(); ++i)
  {
    const s32 left = columnLeft(i);
    if (x >= left && x < left + s32(Columns[i].width))
    {
      const bool again = SelectedColumn == s32(i);
      SelectedColumn = s32(i);
      post(again ? GUI_EVENT_TABLE_SELECTED_AGAIN : GUI_EVENT_TABLE_CHANGED);
      return;
    }
  }
}

// A hit makes the column active and sorts by it. Right of the last column it returns false, and
// the press is then handled as the start of a row selection.
bool CGUITable::selectColumnHeader(s32 x, s32 y)
{
  if (y > AbsoluteRect.UpperLeftCorner.Y + ItemHeight)
    return false;
  for (u32 i = 0; i < Columns.size(); ++i)
  {
    const s32 left = columnLeft(i);
    if (x >= left && x < left + s32(Columns[i].width))
    {
      setActiveColumn(s32(i), true);
      return true;
    }
  }
  return false;
}

bool CGUITable::dragColumnStart(s32 x, s32 y)
{
  if (!ResizableColumns || y > AbsoluteRect.UpperLeftCorner.Y + ItemHeight)
    return false;
  // Starts at the right edge of the last column and walks left. With widths 50 and 80 in a table
  // at X 0 the edges are 131 and 51, so a press at 49 grabs column 0. Where edges coincide because
  // of a column of no width, the rightmost column wins, so that it can be pulled open again.
  s32 pos = AbsoluteRect.UpperLeftCorner.X + 1 - scrollX() + TotalItemWidth;
  for (u32 i = u32(Columns.size()); i-- > 0;)
  {
    if (pos - 3 <= x && x < pos + 3)
    {
      CurrentResizedColumn = s32(i);
      ResizeStart = x;
      return true;
    }
    pos -= s32(Columns[i].width);
  }
  return false;
}

void CGUITable::dragColumnUpdate(s32 x)
{
  if (!ResizableColumns || CurrentResizedColumn < 0 || u32(CurrentResizedColumn) >= Columns.size())
  {
    CurrentResizedColumn = -1;
    return;
  }
  // The movement since the last update is added to the present width: 80 with a start at 131 and
  // the mouse at 140 gives 89. ResizeStart then moves along, or the same distance would be added
  // again next time.
  const s32 width = s32(Columns[u32(CurrentResizedColumn)].width) + x - ResizeStart;
  // A negative width must become 0 before the cast, as it would turn into a huge unsigned one;
  // setColumnWidth then raises it to the minimum.
  setColumnWidth(u32(CurrentResizedColumn), u32(std::max(0, width)));
  ResizeStart = x;
}

// Passes the event on when it lies on a visible bar, and reports true only if that bar has handled
// it, so the caller may otherwise go on with its own hit tests.
bool CGUITable::offerToScrollBars(const SEvent& event)
{
  const core::position2d<s32> p(event.MouseInput.X, event.MouseInput.Y);
  for (IGUIScrollBar* bar : {VerticalScrollBar, HorizontalScrollBar})
    if (bar && bar->isVisible() && bar->getAbsolutePosition().isPointInside(p) && bar->onEvent(event))
      return true;
  return false;
}

bool CGUITable::onEvent(const SEvent& event)
{
  if (!isEnabled())
    return IGUIElement::onEvent(event);

  if (event.EventType == EET_GUI_EVENT)
  {
    if (event.GUIEvent.EventType == GUI_EVENT_FOCUS_LOST)
    {
      // The release of the button may never arrive once the focus is gone, so a running resize or
      // selection ends here.
      CurrentResizedColumn = -1;
      Selecting = false;
    }
    else if (event.GUIEvent.EventType == GUI_EVENT_SCROLL_BAR_CHANGED &&
             (event.GUIEvent.Caller == VerticalScrollBar || event.GUIEvent.Caller == HorizontalScrollBar))
    {
      // Nothing needs updating, since drawing and hit tests read the bars' values afresh.
      return true;
    }
  }
  else if (event.EventType == EET_MOUSE_INPUT_EVENT)
  {
    const s32 x = event.MouseInput.X;
    const s32 y = event.MouseInput.Y;
    switch (event.MouseInput.Event)
    {
    case EMIE_LMOUSE_PRESSED_DOWN:
      // The order of the tests matters: the bars lie over the table's area, and column edges lie
      // within the header, so an edge must be tried before the header or grabbing it would sort
      // the table.
      if (Environment->hasFocus(this) && offerToScrollBars(event))
        return true;
      if (dragColumnStart(x, y))
      {
        Environment->setFocus(this);
        return true;
      }
      if (selectColumnHeader(x, y))
        return true;
      Selecting = true;
      Environment->setFocus(this);
      return true;
    case EMIE_LMOUSE_LEFT_UP: {
      SElementHold self(this);
      CurrentResizedColumn = -1;
      Selecting = false;
      if (!AbsoluteRect.isPointInside(core::position2d<s32>(x, y)))
        Environment->removeFocus(this);
      if (Environment->hasFocus(this) && offerToScrollBars(event))
        return true;
      // Rows and columns are selected on release; the press merely sets Selecting, which lets the
      // selection follow the mouse in between.
      selectNew(y);
      selectColumn(x);
      return true;
    }
    case EMIE_MOUSE_MOVED:
      if (CurrentResizedColumn >= 0)
        dragColumnUpdate(x);
      // The selection follows the mouse while the button is held, or without a button when
      // MoveOverSelect is set. Each such move posts an event, even within the same row.
      if ((Selecting || MoveOverSelect) && AbsoluteRect.isPointInside(core::position2d<s32>(x, y)))
      {
        selectNew(y);
        return true;
      }
      break;
    case EMIE_MOUSE_WHEEL:
      // The bar counts in pixels, so a wheel value of 1 scrolls up by 10 pixels.
      if (VerticalScrollBar)
        VerticalScrollBar->setValue(VerticalScrollBar->getValue() + s32(event.MouseInput.Wheel) * -10);
      return true;
    default:
      break;
    }
  }
  return IGUIElement::onEvent(event);
}

// ---------------------------------------------------------------------------
// Drawing

void CGUITable::draw()
{
  if (!isVisible())
    return;
  IGUISkin* skin = Environment->getSkin();
  IGUIFont* font = skin ? skin->getFont() : nullptr;
  if (!font)
    return;
  video::IVideoDriver* driver = Environment->getVideoDriver();
  const core::rect<s32>& a = AbsoluteRect;
  const s32 s = skin->getSize(EGDS_SCROLLBAR_SIZE);
  const bool vertical = VerticalScrollBar && VerticalScrollBar->isVisible();
  const bool horizontal = HorizontalScrollBar && HorizontalScrollBar->isVisible();

  core::rect<s32> table(a.UpperLeftCorner.X + 1, a.UpperLeftCorner.Y + 1, a.LowerRightCorner.X,
                        a.LowerRightCorner.Y);
  if (vertical)
    table.LowerRightCorner.X -= s;
  if (horizontal)
    table.LowerRightCorner.Y -= s;
  const s32 headerBottom = table.UpperLeftCorner.Y + ItemHeight;
  // Starts below the header, so that rows scrolled partly out at the top do not paint over it.
  const core::rect<s32> rowClip(table.UpperLeftCorner.X, headerBottom + 1, table.LowerRightCorner.X,
                                table.LowerRightCorner.Y);

  skin->drawSunkenPane(this, skin->getColor(EGDC_3D_HIGH_LIGHT), true, DrawBack, a,
                       Clip ? &AbsoluteClippingRect : nullptr);

  const auto fill = [&](E_GUI_DEFAULT_COLOR colour, const core::rect<s32>& r, const core::rect<s32>& clip) {
    if (driver)
      driver->draw2DRectangle(skin->getColor(colour), r, &clip);
  };

  // The rectangle of row 0, as wide as the columns together. It is moved by the scroll values and
  // then stepped down row by row.
  core::rect<s32> rowRect(table.UpperLeftCorner.X, headerBottom + 1, table.UpperLeftCorner.X + TotalItemWidth,
                          headerBottom + 1 + ItemHeight);
  if (vertical)
    rowRect += core::position2d<s32>(0, -VerticalScrollBar->getValue());
  if (horizontal)
    rowRect += core::position2d<s32>(-HorizontalScrollBar->getValue(), 0);

  const bool enabled = isEnabled();
  const video::SColor gray = skin->getColor(EGDC_GRAY_TEXT);
  // Only the rows that reach into the table are drawn: the first is the
  // first whose bottom is at or below the table's top.
  const s32 top = rowRect.UpperLeftCorner.Y;
  u32 first = 0;
  // With the table's top at 100, row 0 at -25 and a height of 20, this gives 124 / 20 = 6: row 5
  // ends at 95, row 6 at 115. The 64-bit sum avoids overflow, and the row count caps the result.
  if (ItemHeight > 0 && top < a.UpperLeftCorner.Y)
    first = u32(std::min<s64>((s64(a.UpperLeftCorner.Y) - top - 1) / ItemHeight, s64(Rows.size())));
  rowRect += core::position2d<s32>(0, s32(first) * ItemHeight);
  for (u32 i = first; i < Rows.size(); ++i, rowRect += core::position2d<s32>(0, ItemHeight))
  {
    if (rowRect.UpperLeftCorner.Y > a.LowerRightCorner.Y)
      break;
    if (rowRect.LowerRightCorner.Y < a.UpperLeftCorner.Y)
      continue;
    const bool selected = s32(i) == Selected;
    if (DrawFlags & DRAW_ROW_LINES)
      fill(EGDC_3D_SHADOW,
           core::rect<s32>(rowRect.UpperLeftCorner.X, rowRect.LowerRightCorner.Y - 1, rowRect.LowerRightCorner.X,
                           rowRect.LowerRightCorner.Y),
           rowClip);
    if (selected && (DrawFlags & DRAW_ACTIVE_ROW))
      fill(EGDC_HIGH_LIGHT, rowRect, rowClip);

    s32 x = rowRect.UpperLeftCorner.X;
    for (u32 c = 0; c < Columns.size(); ++c)
    {
      const s32 w = s32(Columns[c].width);
      const Cell& cell = Rows[i].cells[c];
      // Gray for a disabled table wins over the selection colour, which wins over the cell's own
      // colour.
      const video::SColor colour = !enabled ? gray : selected ? skin->getColor(EGDC_HIGH_LIGHT_TEXT) : cell.color;
      font->draw(cell.brokenText.c_str(),
                 core::rect<s32>(x + CellWidthPadding, rowRect.UpperLeftCorner.Y, x + w - CellWidthPadding,
                                 rowRect.LowerRightCorner.Y),
                 colour, false, true, &rowClip);
      x += w;
    }
  }

  // The header starts from the same x as the rows, so it scrolls sideways with them but stays at
  // the top.
  s32 x = rowRect.UpperLeftCorner.X;
  for (u32 c = 0; c < Columns.size(); ++c)
  {
    const s32 right = x + s32(Columns[c].width);
    skin->drawButtonPane(this, core::rect<s32>(x, table.UpperLeftCorner.Y, right, headerBottom), &table);
    if (DrawFlags & DRAW_COLUMN_LINES)
      fill(EGDC_3D_SHADOW, core::rect<s32>(x, rowClip.UpperLeftCorner.Y, x + 1, rowClip.LowerRightCorner.Y), table);
    if (SelectableColumns && s32(c) == SelectedColumn)
      fill(EGDC_HIGH_LIGHT, core::rect<s32>(x, table.UpperLeftCorner.Y, right, table.LowerRightCorner.Y), table);
    font->draw(Columns[c].name.c_str(),
               core::rect<s32>(x + CellWidthPadding, table.UpperLeftCorner.Y, right, headerBottom),
               skin->getColor(enabled ? EGDC_BUTTON_TEXT : EGDC_GRAY_TEXT), false, true, &table);
    // The arrow points up for ascending order and down in any other case, including no ordering.
    if (s32(c) == ActiveColumn)
      skin->drawIcon(this, CurrentOrdering == EGOM_ASCENDING ? EGDI_CURSOR_UP : EGDI_CURSOR_DOWN,
                     core::position2d<s32>(right - CellWidthPadding - 5, table.UpperLeftCorner.Y + 7), 0, 0, false,
                     &table);
    x = right;
  }
  // Fills the header from the last column to the right edge of the table.
  skin->drawButtonPane(this, core::rect<s32>(x, table.UpperLeftCorner.Y, table.LowerRightCorner.X, headerBottom),
                       &table);

  IGUIElement::draw();
}

// ---------------------------------------------------------------------------
// Attributes

void CGUITable::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  IGUIElement::serializeAttributes(out, options);
  out->addInt("ColumnCount", s32(Columns.size()));
  for (u32 i = 0; i < Columns.size(); ++i)
  {
    const Column& column = Columns[i];
    out->addStringW(columnName(i, "name").c_str(), column.name.c_str());
    out->addColor(columnName(i, "color").c_str(), column.textColor);
    out->addInt(columnName(i, "width").c_str(), s32(column.width));
    out->addEnum(columnName(i, "OrderingMode").c_str(), column.orderingMode, GUIColumnOrderingNames);
  }
  out->addInt("RowCount", s32(Rows.size()));
  for (u32 r = 0; r < Rows.size(); ++r)
    for (u32 c = 0; c < Rows[r].cells.size(); ++c)
    {
      out->addStringW(cellName(r, c, "text").c_str(), Rows[r].cells[c].text.c_str());
      out->addColor(cellName(r, c, "color").c_str(), Rows[r].cells[c].color);
    }
  out->addBool("Clip", Clip);
  out->addBool("DrawBack", DrawBack);
  out->addBool("MoveOverSelect", MoveOverSelect);
  out->addBool("ResizableColumns", ResizableColumns);
  out->addInt("CellWidthPadding", CellWidthPadding);
  out->addInt("CellHeightPadding", CellHeightPadding);
  out->addEnum("CurrentOrdering", CurrentOrdering, GUIOrderingModeNames);
  out->addInt("DrawFlags", DrawFlags);
}

void CGUITable::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  IGUIElement::deserializeAttributes(in, options);

  // Columns and cells the file names but does not hold read as defaults;
  // the counts stay within what the memory of one table may take.
  const u32 columns = u32(std::clamp<s64>(in->getInt("ColumnCount"), 0, MaxColumns));
  // The more columns, the fewer rows: 4096 columns leave room for 16. Without columns the divisor
  // is 1, which avoids a division by zero.
  const s64 rows = std::clamp<s64>(in->getInt("RowCount"), 0, MaxCells / std::max<s64>(columns, 1));

  Columns.clear();
  for (u32 i = 0; i < columns; ++i)
  {
    Column column;
    column.name = in->getStringW(columnName(i, "name").c_str());
    column.textColor = in->getColor(columnName(i, "color").c_str());
    column.width = u32(std::clamp(in->getInt(columnName(i, "width").c_str()), 0, MaxColumnWidth));
    const s32 mode = in->getEnumIndex(columnName(i, "OrderingMode").c_str(), GUIColumnOrderingNames);
    // An index below 1 or beyond the enum becomes EGCO_NONE, so no invalid value reaches the
    // switch in setActiveColumn.
    column.orderingMode = mode < 1 || mode >= EGCO_COUNT ? EGCO_NONE : static_cast<E_GUI_COLUMN_ORDERING>(mode);
    Columns.push_back(column);
  }

  Rows.clear();
  for (u32 r = 0; r < u32(rows); ++r)
  {
    Row row;
    for (u32 c = 0; c < columns; ++c)
    {
      Cell cell;
      cell.text = in->getStringW(cellName(r, c, "text").c_str());
      // Relies on the column's width being read already and on Font still being set, since
      // breakText does nothing without it; hence Font is let go only after the rows are built.
      breakText(cell.text, cell.brokenText, Columns[c].width);
      cell.color = in->getColor(cellName(r, c, "color").c_str());
      row.cells.push_back(std::move(cell));
    }
    Rows.push_back(std::move(row));
  }

  ItemHeight = 0;
  TotalItemHeight = 0;
  TotalItemWidth = 0;
  if (Font)
    Font->drop();
  // Clearing Font makes recalculateHeights see the skin's font as new and measure ItemHeight with
  // the padding read below. With Font kept, the height would stay at the 0 set above.
  Font = nullptr;
  Clip = in->getBool("Clip");
  DrawBack = in->getBool("DrawBack");
  MoveOverSelect = in->getBool("MoveOverSelect");
  CurrentResizedColumn = -1;
  ResizeStart = 0;
  ResizableColumns = in->getBool("ResizableColumns");
  Selected = -1;
  CellWidthPadding = std::clamp(in->getInt("CellWidthPadding"), -MaxPadding, MaxPadding);
  CellHeightPadding = std::clamp(in->getInt("CellHeightPadding"), -MaxPadding, MaxPadding);
  ActiveColumn = -1;
  Selecting = false;
  const s32 ordering = in->getEnumIndex("CurrentOrdering", GUIOrderingModeNames);
  CurrentOrdering = ordering < 0 || ordering >= EGOM_COUNT ? EGOM_NONE : static_cast<E_GUI_ORDERING_MODE>(ordering);
  DrawFlags = in->getInt("DrawFlags");
  // Comes last because it needs the new columns, rows and paddings to compute the totals and the
  // bars.
  refreshControls();
}

} // namespace zorvex::gui
