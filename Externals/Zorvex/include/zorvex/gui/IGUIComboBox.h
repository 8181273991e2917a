#pragma once
// A drop-down selector: a field showing the selected item and a button that
// opens a list of all items below it. Posts GUI_EVENT_COMBO_BOX_CHANGED to
// the parent.
#include "zorvex/gui/IGUIElement.h"

namespace zorvex::gui {

class IGUIComboBox : public IGUIElement
{
public:
  using IGUIElement::IGUIElement;

  virtual u32 getItemCount() const = 0;
  // Null for an index past the list.
  virtual const wchar_t* getItemText(u32 index) const = 0;
  // The first item added is selected.
  virtual u32 addItem(const wchar_t* text) = 0;
  virtual void removeItem(u32 index) = 0;
  virtual void clear() = 0;
  // -1: nothing selected.
  virtual s32 getSelected() const = 0;
  // -1 clears the selection; other indices outside the list are ignored.
  virtual void setSelected(s32 index) = 0;
  virtual void setTextAlignment(E_GUI_ALIGNMENT horizontal, E_GUI_ALIGNMENT vertical) = 0;
};

} // namespace zorvex::gui
