/*
 * Supplies the look shared by GUI elements: tables of colours, sizes, icons, fonts and texts, and
 * the methods that paint panes, frames and icons with them. Each table is indexed directly by its
 * enumeration. The public draw methods take the element, a rectangle and an optional clip
 * rectangle, and the private helpers provide the filling, shading and framing they can build on.
 * The type and the gradient flag are kept per skin.
 */
#pragma once
// The GUI skin of the four skin types.
#include "zorvex/core/stringc.h"
#include "zorvex/gui/IGUISkin.h"

namespace zorvex::video {
class IVideoDriver;
}

namespace zorvex::gui {

class CGUISkin : public IGUISkin
{
public:
  // The driver is not counted; without one nothing is drawn.
  CGUISkin(E_GUI_SKIN_TYPE type, video::IVideoDriver* driver);
  ~CGUISkin() override;

  video::SColor getColor(E_GUI_DEFAULT_COLOR color) const override;
  void setColor(E_GUI_DEFAULT_COLOR which, video::SColor newColor) override;
  s32 getSize(E_GUI_DEFAULT_SIZE size) const override;
  const wchar_t* getDefaultText(E_GUI_DEFAULT_TEXT text) const override;
  void setDefaultText(E_GUI_DEFAULT_TEXT which, const wchar_t* newText) override;
  void setSize(E_GUI_DEFAULT_SIZE which, s32 size) override;
  // A default argument is chosen by the static type of the pointer used for the call, not by the
  // object, so this one must agree with the default in the interface.
  IGUIFont* getFont(E_GUI_DEFAULT_FONT which = defaultFont) const override;
  // The role comes last here, unlike in setColor, setSize and setIcon, because a parameter with a
  // default has to follow those without one.
  void setFont(IGUIFont* font, E_GUI_DEFAULT_FONT which = defaultFont) override;
  IGUISpriteBank* getSpriteBank() const override { return SpriteBank; }
  void setSpriteBank(IGUISpriteBank* bank) override;
  u32 getIcon(E_GUI_DEFAULT_ICON icon) const override;
  void setIcon(E_GUI_DEFAULT_ICON icon, u32 index) override;

  void drawButtonPane(IGUIElement* element, const core::rect<s32>& r, const core::rect<s32>* clip = nullptr) override;
  void drawPressedButtonPane(IGUIElement* element, const core::rect<s32>& r,
                             const core::rect<s32>* clip = nullptr) override;
  void drawSunkenPane(IGUIElement* element, video::SColor background, bool flat, bool fillBackground,
                      const core::rect<s32>& r, const core::rect<s32>* clip = nullptr) override;
  // Returns a rectangle, unlike the other pane methods, so a caller that needs the resulting area
  // must keep the return value.
  core::rect<s32> drawWindowBackground(IGUIElement* element, bool drawTitleBar, video::SColor titleBarColor,
                                       const core::rect<s32>& r, const core::rect<s32>* clip = nullptr) override;
  void drawMenuPane(IGUIElement* element, const core::rect<s32>& r, const core::rect<s32>* clip = nullptr) override;
  void drawToolBarPane(IGUIElement* element, const core::rect<s32>& r,
                       const core::rect<s32>* clip = nullptr) override;
  void drawTabButton(IGUIElement* element, bool active, const core::rect<s32>& r,
                     const core::rect<s32>* clip = nullptr, E_GUI_ALIGNMENT alignment = EGUIA_UPPERLEFT) override;
  // The default of -1 cannot be a real height, so it marks that the caller gave none.
  void drawTabBody(IGUIElement* element, bool border, bool background, const core::rect<s32>& r,
                   const core::rect<s32>* clip = nullptr, s32 tabHeight = -1,
                   E_GUI_ALIGNMENT alignment = EGUIA_UPPERLEFT) override;
  void drawIcon(IGUIElement* element, E_GUI_DEFAULT_ICON icon, const core::position2d<s32>& position,
                u32 startTime = 0, u32 currentTime = 0, bool loop = false,
                const core::rect<s32>* clip = nullptr) override;
  void drawRectangle(IGUIElement* element, const video::SColor& color, const core::rect<s32>& r,
                     const core::rect<s32>* clip = nullptr) override;
  E_GUI_SKIN_TYPE getType() const override { return Type; }

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

private:
  void fill(video::SColor colour, const core::rect<s32>& r, const core::rect<s32>* clip);
  // Corners run counter-clockwise from the upper left. For a left-to-right gradient from a to b,
  // pass a, a, b, b; passing a, b, a, b would mix the corners diagonally.
  void shade(const core::rect<s32>& r, video::SColor upperLeft, video::SColor lowerLeft, video::SColor lowerRight,
             video::SColor upperRight, const core::rect<s32>* clip);
  // The raised outline of windows and menus: light top and left, dark
  // right and bottom lines with a shadow inside.
  void drawFrame(const core::rect<s32>& r, const core::rect<s32>* clip);
  // Face of a pane: one colour without gradients, else shaded toward m on
  // the right.
  void face(const core::rect<s32>& r, video::SColor m, const core::rect<s32>* clip);

  // Valid indices run from 0 to EGDC_COUNT - 1; the count itself is one past the end. A new
  // enumerator enlarges the array by itself, but its starting colour still has to be supplied.
  video::SColor Colors[EGDC_COUNT];
  // Plain integers without an initializer, as are the icons below, so the constructor must write
  // each entry before it can be read.
  s32 Sizes[EGDS_COUNT];
  u32 Icons[EGDI_COUNT];
  // The empty braces set each entry to null, so a role without a font can be told apart and
  // setFont can test the old pointer before replacing it.
  IGUIFont* Fonts[EGDF_COUNT] = {};
  IGUISpriteBank* SpriteBank = nullptr;
  core::stringw Texts[EGDT_COUNT];
  // Must outlive the skin's drawing, since the pointer holds no reference.
  video::IVideoDriver* Driver;
  // Decides in face between one flat colour and shading. It has no default, so the constructor has
  // to set it.
  bool UseGradient;
  E_GUI_SKIN_TYPE Type;
};

} // namespace zorvex::gui
