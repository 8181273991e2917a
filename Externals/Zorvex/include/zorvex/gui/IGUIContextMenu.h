#pragma once
// A menu of command items, separators and items that open a sub-menu; a
// chosen item posts GUI_EVENT_MENU_ITEM_SELECTED with the menu holding it as
// caller.
#include "zorvex/gui/IGUIElement.h"

namespace zorvex::gui {

class IGUIContextMenu : public IGUIElement
{
public:
  using IGUIElement::IGUIElement;

  // Indices at or beyond the item count are ignored by the setters; the
  // getters then answer null, false or -1.
  virtual u32 getItemCount() const = 0;
  // A null text makes a separator. Answers the new item's index.
  virtual u32 addItem(const wchar_t* text, s32 commandId = -1, bool enabled = true, bool hasSubMenu = false,
                      bool checked = false) = 0;
  virtual void addSeparator() = 0;
  virtual const wchar_t* getItemText(u32 idx) const = 0;
  virtual void setItemText(u32 idx, const wchar_t* text) = 0;
  virtual bool isItemEnabled(u32 idx) const = 0;
  virtual void setItemEnabled(u32 idx, bool enabled) = 0;
  virtual void setItemChecked(u32 idx, bool checked) = 0;
  virtual bool isItemChecked(u32 idx) const = 0;
  // The item's sub-menu stays a child element of the menu.
  virtual void removeItem(u32 idx) = 0;
  virtual void removeAllItems() = 0;
  virtual s32 getSelectedItem() const = 0;
  virtual s32 getItemCommandId(u32 idx) const = 0;
  virtual void setItemCommandId(u32 idx, s32 id) = 0;
  virtual IGUIContextMenu* getSubMenu(u32 idx) const = 0;
};

} // namespace zorvex::gui
