/*
 * Stacks pages in one area and offers a row of captions for choosing the active one. CGUITab is a
 * page with its number and colours; CGUITabControl lists the pages in Tabs, tracks the active one
 * by index and lays out the row from the tab height, extra width and vertical alignment. For
 * captions that overflow the row there are two arrow buttons, with ScrollControl and
 * CurrentScrollTabIndex as the scrolling state.
 */
#pragma once
// The tab page and the tab control.
#include <vector>

#include "zorvex/gui/IGUITab.h"
#include "zorvex/gui/IGUITabControl.h"

namespace zorvex::gui {

class IGUIButton;
class IGUIFont;

class CGUITab : public IGUITab
{
public:
  CGUITab(s32 number, IGUIEnvironment* environment, IGUIElement* parent, const core::rect<s32>& rectangle, s32 id);

  void draw() override;
  s32 getNumber() const override { return Number; }
  // Changes the stored number alone and does not move the page within a control's list, so the
  // caller has to keep the two in step.
  void setNumber(s32 number) { Number = number; }
  void setDrawBackground(bool draw = true) override { DrawBackground = draw; }
  void setBackgroundColor(video::SColor color) override { BackColor = color; }
  bool isDrawingBackground() const override { return DrawBackground; }
  video::SColor getBackgroundColor() const override { return BackColor; }
  void setTextColor(video::SColor color) override { TextColor = color; }
  video::SColor getTextColor() const override { return TextColor; }

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

private:
  s32 Number;
  bool DrawBackground = false;
  video::SColor BackColor;
  video::SColor TextColor;
};

class CGUITabControl : public IGUITabControl
{
public:
  CGUITabControl(IGUIEnvironment* environment, IGUIElement* parent, const core::rect<s32>& rectangle,
                 bool fillBackground = true, bool border = true, s32 id = -1);
  ~CGUITabControl() override;

  // A bare nullptr fits both addTab overloads equally well and does not compile; a typed pointer
  // picks one.
  IGUITab* addTab(const wchar_t* caption, s32 id = -1) override;
  // Adopts a page that is already a child, at its own number.
  void addTab(CGUITab* tab);
  s32 getTabCount() const override { return s32(Tabs.size()); }
  IGUITab* getTab(s32 index) const override;
  bool setActiveTab(s32 index) override;
  bool setActiveTab(IGUIElement* tab) override;
  // Starts at -1, which is no valid index, so check it before indexing with it.
  s32 getActiveTab() const override { return ActiveTab; }
  void setTabHeight(s32 height) override;
  s32 getTabHeight() const override { return TabHeight; }
  void setTabVerticalAlignment(E_GUI_ALIGNMENT alignment) override;
  E_GUI_ALIGNMENT getTabVerticalAlignment() const override { return VerticalAlignment; }
  void setTabExtraWidth(s32 extraWidth) override;
  s32 getTabExtraWidth() const override { return TabExtraWidth; }

  bool onEvent(const SEvent& event) override;
  void updateAbsolutePosition() override;
  // Tabs holds plain pointers to child elements, so a page that leaves the children must leave the
  // list as well, or its entry would dangle once the page is destroyed.
  void removeChild(IGUIElement* child) override;
  void draw() override;
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

  // Whether the tabs from startIndex on overflow the row (less the arrows'
  // room when asked).
  bool needScrollControl(s32 startIndex = 0, bool withScrollControl = false);
  // Activates the tab under the screen point; false when none is there.
  bool selectTab(core::position2d<s32> p);
  void recalculateScrollBar();
  void scrollLeft();
  void scrollRight();

private:
  // The caption width plus the extra width of the tab at the index.
  s32 tabWidth(const IGUIFont* font, u32 index) const;
  // Any alignment other than EGUIA_UPPERLEFT answers false, centred ones included.
  bool onTop() const { return VerticalAlignment == EGUIA_UPPERLEFT; }

  std::vector<CGUITab*> Tabs;
  s32 ActiveTab = -1;
  bool Border;
  bool FillBackground;
  bool ScrollControl = false;
  s32 TabHeight = 32;
  E_GUI_ALIGNMENT VerticalAlignment = EGUIA_UPPERLEFT;
  IGUIButton* UpButton = nullptr;
  IGUIButton* DownButton = nullptr;
  s32 ScrollControlWidth = 0;
  s32 CurrentScrollTabIndex = 0;
  // With this default, a caption 60 pixels wide gives a tab of 80.
  s32 TabExtraWidth = 20;
};

} // namespace zorvex::gui
