#pragma once
// A scrollable list of text items, each with an optional sprite-bank icon
// and colour overrides. The user selects by mouse, keys or by typing the
// first letters of an item; posts GUI_EVENT_LIST_BOX_CHANGED and
// GUI_EVENT_LIST_BOX_SELECTED_AGAIN to the parent.
#include "zorvex/gui/IGUIElement.h"
#include "zorvex/video/SColor.h"

namespace zorvex::gui {

class IGUISpriteBank;

enum E_GUI_LISTBOX_COLOR : s32
{
  LISTBOX_COLOR_TEXT = 0,
  LISTBOX_COLOR_TEXT_HIGHLIGHT,
  LISTBOX_COLOR_ICON,
  LISTBOX_COLOR_ICON_HIGHLIGHT,
  LISTBOX_COLOR_COUNT
};

class IGUIListBox : public IGUIElement
{
public:
  using IGUIElement::IGUIElement;

  virtual u32 getItemCount() const = 0;
  // Null for an index past the list.
  virtual const wchar_t* getItemText(u32 index) const = 0;
  virtual u32 addItem(const wchar_t* text) = 0;
  // A negative icon: none.
  virtual u32 addItem(const wchar_t* text, s32 icon) = 0;
  virtual void removeItem(u32 index) = 0;
  virtual s32 getItemIcon(u32 index) const = 0;
  virtual void setSpriteBank(IGUISpriteBank* bank) = 0;
  virtual void clear() = 0;
  // -1: nothing selected.
  virtual s32 getSelected() const = 0;
  // Posts nothing.
  virtual void setSelected(s32 index) = 0;
  virtual void setAutoScroll(bool scroll) = 0;
  virtual bool isAutoScrollEnabled() const = 0;
  virtual void setItemColor(u32 index, video::SColor color) = 0;
  virtual void setItemColor(u32 index, E_GUI_LISTBOX_COLOR kind, video::SColor color) = 0;
  virtual void resetItemColor(u32 index) = 0;
  virtual void resetItemColor(u32 index, E_GUI_LISTBOX_COLOR kind) = 0;
  virtual bool hasItemColor(u32 index, E_GUI_LISTBOX_COLOR kind) const = 0;
  virtual video::SColor getItemColor(u32 index, E_GUI_LISTBOX_COLOR kind) const = 0;
  virtual video::SColor getSkinItemColor(E_GUI_LISTBOX_COLOR kind) const = 0;
  virtual void setItem(u32 index, const wchar_t* text, s32 icon) = 0;
  virtual s32 insertItem(u32 index, const wchar_t* text, s32 icon) = 0;
  virtual void swapItems(u32 index1, u32 index2) = 0;
};

} // namespace zorvex::gui
