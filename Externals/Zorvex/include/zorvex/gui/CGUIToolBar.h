#pragma once
// The tool bar.
#include "zorvex/gui/IGUIToolBar.h"

namespace zorvex::gui {

class CGUIToolBar : public IGUIToolBar
{
public:
  // Places itself below the full-width bars at the top of the parent; the
  // rectangle is not used.
  CGUIToolBar(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::rect<s32>& rectangle);

  bool onEvent(const SEvent& event) override;
  void updateAbsolutePosition() override;
  void draw() override;
  IGUIButton* addButton(s32 id = -1, const wchar_t* text = nullptr, const wchar_t* toolTipText = nullptr,
                        const boost::intrusive_ptr<video::ITexture>& image = nullptr,
                        const boost::intrusive_ptr<video::ITexture>& pressedImage = nullptr,
                        bool isPushButton = false, bool useAlphaChannel = false) override;

private:
  s32 ButtonX = 5;
};

} // namespace zorvex::gui
