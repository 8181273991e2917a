#pragma once
// A row of tab buttons over (or under) a body showing one page at a time;
// choosing another tab posts GUI_EVENT_TAB_CHANGED.
#include "zorvex/gui/IGUIElement.h"

namespace zorvex::gui {

class IGUITab;

class IGUITabControl : public IGUIElement
{
public:
  using IGUIElement::IGUIElement;

  // Null without a skin.
  virtual IGUITab* addTab(const wchar_t* caption, s32 id = -1) = 0;
  virtual s32 getTabCount() const = 0;
  virtual IGUITab* getTab(s32 index) const = 0;
  virtual bool setActiveTab(s32 index) = 0;
  virtual bool setActiveTab(IGUIElement* tab) = 0;
  virtual s32 getActiveTab() const = 0;
  virtual void setTabHeight(s32 height) = 0;
  virtual s32 getTabHeight() const = 0;
  // Upper-left puts the tabs on top, any other alignment at the bottom.
  virtual void setTabVerticalAlignment(E_GUI_ALIGNMENT alignment) = 0;
  virtual E_GUI_ALIGNMENT getTabVerticalAlignment() const = 0;
  virtual void setTabExtraWidth(s32 extraWidth) = 0;
  virtual s32 getTabExtraWidth() const = 0;
};

} // namespace zorvex::gui
