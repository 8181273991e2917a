#pragma once
// A clickable button: the skin's pane, an image and an animated sprite per
// state and a centred text; posts GUI_EVENT_BUTTON_CLICKED to its parent.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/gui/IGUIElement.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/SColor.h"

namespace zorvex::gui {

class IGUIFont;
class IGUISpriteBank;

// The states a button keeps a sprite for; only the first two are drawn.
enum E_GUI_BUTTON_STATE : s32
{
  EGBS_BUTTON_UP = 0,
  EGBS_BUTTON_DOWN,
  EGBS_BUTTON_MOUSE_OVER,
  EGBS_BUTTON_MOUSE_OFF,
  EGBS_BUTTON_FOCUSED,
  EGBS_BUTTON_NOT_FOCUSED,
  EGBS_COUNT
};

class IGUIButton : public IGUIElement
{
public:
  using IGUIElement::IGUIElement;

  // Null: the skin's button font.
  virtual void setOverrideFont(IGUIFont* font = nullptr) = 0;
  // Also becomes the pressed image while there is none.
  virtual void setImage(const boost::intrusive_ptr<video::ITexture>& image) = 0;
  virtual void setImage(const boost::intrusive_ptr<video::ITexture>& image, const core::rect<s32>& sourceRect) = 0;
  virtual void setPressedImage(const boost::intrusive_ptr<video::ITexture>& image) = 0;
  virtual void setPressedImage(const boost::intrusive_ptr<video::ITexture>& image,
                               const core::rect<s32>& sourceRect) = 0;
  virtual void setSpriteBank(IGUISpriteBank* bank) = 0;
  // Without a sprite bank the state's sprite is cleared.
  virtual void setSprite(E_GUI_BUTTON_STATE state, s32 index, video::SColor color = video::SColor(255, 255, 255, 255),
                         bool loop = false) = 0;
  virtual void setPushButton(bool pushButton = true) = 0;
  virtual void setPressed(bool pressed = true) = 0;
  virtual bool isPressed() const = 0;
  virtual void setUseAlphaChannel(bool useAlphaChannel = true) = 0;
  virtual bool isAlphaChannelUsed() const = 0;
  virtual bool isPushButton() const = 0;
  virtual void setDrawBorder(bool border = true) = 0;
  virtual bool isDrawingBorder() const = 0;
};

} // namespace zorvex::gui
