#pragma once
// A strip along the top of its parent holding buttons from left to right.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/gui/IGUIElement.h"
#include "zorvex/video/ITexture.h"

namespace zorvex::gui {

class IGUIButton;

class IGUIToolBar : public IGUIElement
{
public:
  using IGUIElement::IGUIElement;

  // The bar's child list holds the only reference on the button.
  virtual IGUIButton* addButton(s32 id = -1, const wchar_t* text = nullptr, const wchar_t* toolTipText = nullptr,
                                const boost::intrusive_ptr<video::ITexture>& image = nullptr,
                                const boost::intrusive_ptr<video::ITexture>& pressedImage = nullptr,
                                bool isPushButton = false, bool useAlphaChannel = false) = 0;
};

} // namespace zorvex::gui
