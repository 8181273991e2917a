/*
 * Keeps rows of text with an optional icon number and colour overrides, and shows them next to a
 * scroll bar. A row is known only by its position in Items, and the selection is such a position
 * too, so code that inserts, removes or swaps rows has to keep the two in step. Input arrives
 * through onEvent, while row height and content height are cached between calls.
 */
#pragma once
// The list box.
#include <vector>

#include "zorvex/gui/IGUIListBox.h"

namespace zorvex::gui {

class IGUIFont;
class IGUIScrollBar;

class CGUIListBox : public IGUIListBox
{
public:
  CGUIListBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::rect<s32>& rectangle,
              bool clip = true, bool drawBack = false, bool moveOverSelect = false);
  ~CGUIListBox() override;

  u32 getItemCount() const override { return u32(Items.size()); }
  const wchar_t* getItemText(u32 index) const override;
  // Passes -1, the same "no icon" value that a new ListItem starts with.
  u32 addItem(const wchar_t* text) override { return addItem(text, -1); }
  u32 addItem(const wchar_t* text, s32 icon) override;
  void removeItem(u32 index) override;
  s32 getItemIcon(u32 index) const override;
  void setSpriteBank(IGUISpriteBank* bank) override;
  void clear() override;
  // Returns -1 when nothing is selected. Item methods take an unsigned index, so test the result
  // first: -1 passed on unchecked becomes 4294967295.
  s32 getSelected() const override { return Selected; }
  void setSelected(s32 index) override;
  void setAutoScroll(bool scroll) override { AutoScroll = scroll; }
  bool isAutoScrollEnabled() const override { return AutoScroll; }
  void setItemColor(u32 index, video::SColor color) override;
  void setItemColor(u32 index, E_GUI_LISTBOX_COLOR kind, video::SColor color) override;
  void resetItemColor(u32 index) override;
  void resetItemColor(u32 index, E_GUI_LISTBOX_COLOR kind) override;
  bool hasItemColor(u32 index, E_GUI_LISTBOX_COLOR kind) const override;
  video::SColor getItemColor(u32 index, E_GUI_LISTBOX_COLOR kind) const override;
  video::SColor getSkinItemColor(E_GUI_LISTBOX_COLOR kind) const override;
  void setItem(u32 index, const wchar_t* text, s32 icon) override;
  s32 insertItem(u32 index, const wchar_t* text, s32 icon) override;
  void swapItems(u32 index1, u32 index2) override;

  bool onEvent(const SEvent& event) override;
  void draw() override;
  void updateAbsolutePosition() override;
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

  IGUIScrollBar* getScrollBar() const { return ScrollBar; }
  s32 getRowHeight() const { return RowHeight; }
  s32 getIconColumnWidth() const { return IconColumnWidth; }

  struct ListItem
  {
    core::stringw text;
    s32 icon = -1;
    // One slot per colour kind, indexed by the kind. The separate flag lets any colour, even a
    // fully transparent one, count as an override, and a cleared flag sends itemColor to the skin.
    struct SOverride
    {
      bool use = false;
      video::SColor color;
    } colorOverrides[LISTBOX_COLOR_COUNT];
  };

private:
  void updateRowHeight();
  void scrollToSelection();
  void selectAtY(s32 y, bool onlyHover);
  void widenIconColumn(s32 icon);
  // The attribute names of a colour kind's override flag and colour; false
  // for a kind outside the four.
  static bool getColorAttributeNames(s32 kind, const char*& useName, const char*& colorName);
  void typeAhead(wchar_t c);
  void postEvent(E_GUI_EVENT_TYPE kind);
  // Colour of a kind for an item: its override when set, else the skin's.
  video::SColor itemColor(const ListItem& item, E_GUI_LISTBOX_COLOR kind) const;

  // Growing the vector can move its elements, so a reference or text pointer taken from an item
  // must not be kept across an add or insert.
  std::vector<ListItem> Items;
  s32 Selected = -1;
  s32 RowHeight = 0;
  s32 ContentHeight = 0;
  s32 IconColumnWidth = 0;
  IGUIFont* Font = nullptr;
  IGUISpriteBank* SpriteBank = nullptr;
  IGUIScrollBar* ScrollBar = nullptr;
  bool MouseSelecting = false;
  bool DrawBack;
  bool MoveOverSelect;
  u32 SelectionTime = 0;
  bool AutoScroll = true;
  // Type-ahead state has to outlive a single key event, so the typed text and its time are members
  // and not locals of typeAhead.
  core::stringw TypeAheadText;
  u32 TypeAheadTime = 0;
};

} // namespace zorvex::gui
