/*
 * A button control that keeps its pressed state, its look and a sprite entry per button state,
 * taking input through onEvent and showing itself through draw. The inline setters only store a
 * flag, so calling them neither posts an event nor alters the other fields. Textures are held by
 * counted pointers, whereas the font and sprite bank are raw pointers whose references need
 * explicit handling.
 */
#pragma once
// The button.
#include "zorvex/gui/IGUIButton.h"

namespace zorvex::gui {

class CGUIButton : public IGUIButton
{
public:
  CGUIButton(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::rect<s32>& rectangle,
             bool noClip = false);
  ~CGUIButton() override;

  bool onEvent(const SEvent& event) override;
  void draw() override;

  void setOverrideFont(IGUIFont* font = nullptr) override;
  void setImage(const boost::intrusive_ptr<video::ITexture>& image) override;
  void setImage(const boost::intrusive_ptr<video::ITexture>& image, const core::rect<s32>& sourceRect) override;
  void setPressedImage(const boost::intrusive_ptr<video::ITexture>& image) override;
  void setPressedImage(const boost::intrusive_ptr<video::ITexture>& image, const core::rect<s32>& sourceRect) override;
  void setSpriteBank(IGUISpriteBank* bank) override;
  // Default arguments follow the static type of the caller's pointer, so changing one here does
  // not affect calls made through IGUIButton.
  void setSprite(E_GUI_BUTTON_STATE state, s32 index, video::SColor color = video::SColor(255, 255, 255, 255),
                 bool loop = false) override;
  // Leaves Pressed as it is; a button that is down stays down when the mode changes.
  void setPushButton(bool pushButton = true) override { PushButton = pushButton; }
  void setPressed(bool pressed = true) override;
  bool isPressed() const override { return Pressed; }
  void setUseAlphaChannel(bool useAlphaChannel = true) override { UseAlphaChannel = useAlphaChannel; }
  bool isAlphaChannelUsed() const override { return UseAlphaChannel; }
  bool isPushButton() const override { return PushButton; }
  void setDrawBorder(bool border = true) override { DrawBorder = border; }
  bool isDrawingBorder() const override { return DrawBorder; }

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

  struct SSprite
  {
    // Starts at -1, which no zero-based index takes, so an unset entry differs from one using
    // sprite 0.
    s32 index = -1;
    video::SColor color;
    bool loop = false;
  };
  // The state indexes the array unchecked and must be below EGBS_COUNT. The reference points into
  // the button, so it ends with the button and shows later changes.
  const SSprite& getSprite(E_GUI_BUTTON_STATE state) const { return Sprites[state]; }
  u32 getClickTime() const { return ClickTime; }

private:
  // Posts GUI_EVENT_BUTTON_CLICKED to the parent.
  void click();
  void drawImage(const boost::intrusive_ptr<video::ITexture>& image, const core::rect<s32>& source,
                 core::position2d<s32> corner);
  void drawSprite(E_GUI_BUTTON_STATE state, core::position2d<s32> centre);

  bool Pressed = false;
  bool PushButton = false;
  bool UseAlphaChannel = false;
  bool DrawBorder = true;
  u32 ClickTime = 0;
  IGUISpriteBank* SpriteBank = nullptr;
  IGUIFont* OverrideFont = nullptr;
  SSprite Sprites[EGBS_COUNT];
  // Counted, so assigning another texture or destroying the button drops the old reference by
  // itself.
  boost::intrusive_ptr<video::ITexture> Image;
  boost::intrusive_ptr<video::ITexture> PressedImage;
  core::rect<s32> ImageRect{0, 0, 0, 0};
  core::rect<s32> PressedImageRect{0, 0, 0, 0};
};

} // namespace zorvex::gui
