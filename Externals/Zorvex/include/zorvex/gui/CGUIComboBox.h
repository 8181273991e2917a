#pragma once
// The combo box.
#include <vector>

#include "zorvex/gui/IGUIComboBox.h"

namespace zorvex::gui {

class IGUIButton;
class IGUIListBox;
class IGUIStaticText;

class CGUIComboBox : public IGUIComboBox
{
public:
  CGUIComboBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::rect<s32>& rectangle);

  u32 getItemCount() const override { return u32(Items.size()); }
  const wchar_t* getItemText(u32 index) const override;
  u32 addItem(const wchar_t* text) override;
  void removeItem(u32 index) override;
  void clear() override;
  s32 getSelected() const override { return Selected; }
  void setSelected(s32 index) override;
  void setTextAlignment(E_GUI_ALIGNMENT horizontal, E_GUI_ALIGNMENT vertical) override;

  bool onEvent(const SEvent& event) override;
  void draw() override;
  // The selected item's text; null while nothing is selected.
  const wchar_t* getText() const override;
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

  IGUIButton* getListButton() const { return ListButton; }
  IGUIStaticText* getSelectedText() const { return SelectedText; }
  // The open list, or null while it is closed.
  IGUIListBox* getListBox() const { return ListBox; }

private:
  void toggleList();
  // Clamps the selection into the list and posts the change when it differs
  // from old.
  void clampAndPost(s32 old);
  void postChanged();

  IGUIButton* ListButton = nullptr;
  IGUIStaticText* SelectedText = nullptr;
  IGUIListBox* ListBox = nullptr;
  std::vector<core::stringw> Items;
  s32 Selected = -1;
  bool HasFocus = false;
  const IGUIElement* LastFocus = nullptr;
  E_GUI_ALIGNMENT HAlign = EGUIA_UPPERLEFT;
  E_GUI_ALIGNMENT VAlign = EGUIA_CENTER;
};

} // namespace zorvex::gui
