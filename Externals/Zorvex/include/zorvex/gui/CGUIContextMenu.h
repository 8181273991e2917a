#pragma once
// The pop-up menu, also the base of the menu bar.
#include <vector>

#include "zorvex/core/dimension2d.h"
#include "zorvex/gui/IGUIContextMenu.h"

namespace zorvex::gui {

class IGUIFont;

class CGUIContextMenu : public IGUIContextMenu
{
public:
  // A menu that allows the focus closes itself when the focus moves outside
  // it.
  CGUIContextMenu(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::rect<s32>& rectangle,
                  bool takeFocus = true, bool allowFocus = true);
  ~CGUIContextMenu() override;

  u32 getItemCount() const override { return u32(Items.size()); }
  u32 addItem(const wchar_t* text, s32 commandId = -1, bool enabled = true, bool hasSubMenu = false,
              bool checked = false) override;
  void addSeparator() override;
  const wchar_t* getItemText(u32 idx) const override;
  void setItemText(u32 idx, const wchar_t* text) override;
  bool isItemEnabled(u32 idx) const override;
  void setItemEnabled(u32 idx, bool enabled) override;
  void setItemChecked(u32 idx, bool checked) override;
  bool isItemChecked(u32 idx) const override;
  void removeItem(u32 idx) override;
  void removeAllItems() override;
  s32 getSelectedItem() const override { return Highlighted; }
  s32 getItemCommandId(u32 idx) const override;
  void setItemCommandId(u32 idx, s32 id) override;
  IGUIContextMenu* getSubMenu(u32 idx) const override;

  bool onEvent(const SEvent& event) override;
  void draw() override;
  void setVisible(bool visible) override;
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

  // Attaches a menu that is already a child of this one as an item's
  // sub-menu; null detaches.
  virtual void setSubMenu(u32 index, CGUIContextMenu* menu);
  virtual void recalculateSize();
  // Highlights the item under the screen point; true when one was hit.
  virtual bool highlight(const core::position2d<s32>& p, bool canOpenSubMenu);
  // 0: nothing happened, 1: an item was chosen, 2: the item cannot be chosen.
  virtual u32 sendClick(const core::position2d<s32>& p);

  void closeAllSubMenus();
  bool hasOpenSubMenu() const;
  // Sets the receiver of posted events while parentless, here and in every
  // sub-menu.
  void setEventParent(IGUIElement* parent);

protected:
  struct SItem
  {
    core::stringw text;
    bool isSeparator = false;
    bool enabled = true;
    bool checked = false;
    core::dimension2d<s32> dim;
    s32 offset = 0;
    CGUIContextMenu* subMenu = nullptr;
    s32 commandId = -1;
  };

  // The item's highlight band and its text area.
  virtual core::rect<s32> getHRect(const SItem& item, const core::rect<s32>& absolute) const;
  virtual core::rect<s32> getRect(const SItem& item, const core::rect<s32>& absolute) const;

  // Clicks at the point and gives up the focus unless the item under it
  // cannot be chosen (a pop-up then closes).
  void clickAndLetGo(const core::position2d<s32>& p);
  // True when the element lies below this menu.
  bool isInside(const IGUIElement* element) const;
  // Takes the skin's menu font when it changed and lays the items out again.
  void followFont(IGUIFont* font);

  s32 Highlighted = -1;
  std::vector<SItem> Items;
  core::position2d<s32> Pos;
  u32 ChangeTime = 0;
  IGUIElement* EventParent = nullptr;
  bool AllowFocus;
  IGUIFont* LastFont = nullptr;
};

} // namespace zorvex::gui
