/*
 * Defines the look that elements share, split into values and drawing. Colours, sizes, texts,
 * icons and fonts sit in slots selected by enumerations that start at 0 and end in a count.
 * Elements pass themselves, a rectangle and an optional clipping rectangle to the draw functions,
 * so replacing the skin changes their look without touching their code. Apart from fonts, each
 * enumeration has a table of names in the same order, and the two must be changed together.
 */
#pragma once
// The look of the GUI: colours, sizes, default texts, icons and fonts, and
// the drawing of frames, panes, tabs and icons on behalf of the elements.
#include "zorvex/core/IAttributeExchangingObject.h"
#include "zorvex/core/position2d.h"
#include "zorvex/core/rect.h"
#include "zorvex/gui/IGUIElement.h"
#include "zorvex/video/SColor.h"

namespace zorvex::gui {

class IGUIFont;
class IGUISpriteBank;

enum E_GUI_SKIN_TYPE : s32
{
  EGST_WINDOWS_CLASSIC = 0,
  EGST_WINDOWS_METALLIC,
  EGST_BURNING_SKIN,
  // Stands before the count, so it has an entry of its own in GUISkinTypeNames: four names plus
  // the terminator make five.
  EGST_UNKNOWN,
  EGST_COUNT
};
// Null-terminated.
extern const char* const GUISkinTypeNames[EGST_COUNT + 1];

// The position of a value is also its position in GUISkinColorNames. Add new entries just before
// EGDC_COUNT and their names at the same place; inserting one in the middle shifts the numbers of
// those behind it.
enum E_GUI_DEFAULT_COLOR : s32
{
  EGDC_3D_DARK_SHADOW = 0,
  EGDC_3D_SHADOW,
  EGDC_3D_FACE,
  EGDC_3D_HIGH_LIGHT,
  EGDC_3D_LIGHT,
  EGDC_ACTIVE_BORDER,
  EGDC_ACTIVE_CAPTION,
  EGDC_APP_WORKSPACE,
  EGDC_BUTTON_TEXT,
  EGDC_GRAY_TEXT,
  EGDC_HIGH_LIGHT,
  EGDC_HIGH_LIGHT_TEXT,
  EGDC_INACTIVE_BORDER,
  EGDC_INACTIVE_CAPTION,
  EGDC_TOOLTIP,
  EGDC_TOOLTIP_BACKGROUND,
  EGDC_SCROLLBAR,
  EGDC_WINDOW,
  EGDC_WINDOW_SYMBOL,
  EGDC_ICON,
  EGDC_ICON_HIGH_LIGHT,
  EGDC_COUNT
};
// With 21 colours the array has 22 entries, the null at index EGDC_COUNT. If a colour is added
// without a name, the definition can still compile, because missing initialisers become null, and
// the table then ends one name early.
extern const char* const GUISkinColorNames[EGDC_COUNT + 1];

// Slots for lengths and distances, read with getSize; their names follow the same order in
// GUISkinSizeNames.
enum E_GUI_DEFAULT_SIZE : s32
{
  EGDS_SCROLLBAR_SIZE = 0,
  EGDS_MENU_HEIGHT,
  EGDS_WINDOW_BUTTON_WIDTH,
  EGDS_CHECK_BOX_WIDTH,
  EGDS_MESSAGE_BOX_WIDTH,
  EGDS_MESSAGE_BOX_HEIGHT,
  EGDS_BUTTON_WIDTH,
  EGDS_BUTTON_HEIGHT,
  EGDS_TEXT_DISTANCE_X,
  EGDS_TEXT_DISTANCE_Y,
  EGDS_COUNT
};
extern const char* const GUISkinSizeNames[EGDS_COUNT + 1];

// Captions that elements take from the skin instead of hard-coding them, so setDefaultText can
// translate them in one place.
enum E_GUI_DEFAULT_TEXT : s32
{
  EGDT_MSG_BOX_OK = 0,
  EGDT_MSG_BOX_CANCEL,
  EGDT_MSG_BOX_YES,
  EGDT_MSG_BOX_NO,
  EGDT_WINDOW_CLOSE,
  EGDT_WINDOW_MAXIMIZE,
  EGDT_WINDOW_MINIMIZE,
  EGDT_WINDOW_RESTORE,
  EGDT_COUNT
};
extern const char* const GUISkinTextNames[EGDT_COUNT + 1];

// These are kinds of icon, not sprite numbers; getIcon turns a kind into the number the skin holds
// for it.
enum E_GUI_DEFAULT_ICON : s32
{
  EGDI_WINDOW_MAXIMIZE = 0,
  EGDI_WINDOW_RESTORE,
  EGDI_WINDOW_CLOSE,
  EGDI_WINDOW_MINIMIZE,
  EGDI_WINDOW_RESIZE,
  EGDI_CURSOR_UP,
  EGDI_CURSOR_DOWN,
  EGDI_CURSOR_LEFT,
  EGDI_CURSOR_RIGHT,
  EGDI_MENU_MORE,
  EGDI_CHECK_BOX_CHECKED,
  EGDI_DROP_DOWN,
  EGDI_SMALL_CURSOR_UP,
  EGDI_SMALL_CURSOR_DOWN,
  EGDI_RADIO_BUTTON_CHECKED,
  EGDI_MORE_LEFT,
  EGDI_MORE_RIGHT,
  EGDI_MORE_UP,
  EGDI_MORE_DOWN,
  EGDI_EXPAND,
  EGDI_COLLAPSE,
  EGDI_FILE,
  EGDI_DIRECTORY,
  EGDI_COUNT
};
extern const char* const GUISkinIconNames[EGDI_COUNT + 1];

// The enumerators carry no prefix and the enumeration is unscoped, so defaultFont and the others
// are names directly in zorvex::gui. There is no name table for them.
enum E_GUI_DEFAULT_FONT : s32
{
  defaultFont = 0,
  buttonFont,
  windowFont,
  menuFont,
  toolTipFont,
  EGDF_COUNT
};

// The attribute base is virtual, so going from an io::IAttributeExchangingObject pointer back to a
// skin needs dynamic_cast; static_cast does not compile.
class IGUISkin : public virtual io::IAttributeExchangingObject
{
public:
  ~IGUISkin() override = default;

  virtual video::SColor getColor(E_GUI_DEFAULT_COLOR color) const = 0;
  virtual void setColor(E_GUI_DEFAULT_COLOR which, video::SColor newColor) = 0;
  virtual s32 getSize(E_GUI_DEFAULT_SIZE size) const = 0;
  virtual const wchar_t* getDefaultText(E_GUI_DEFAULT_TEXT text) const = 0;
  virtual void setDefaultText(E_GUI_DEFAULT_TEXT which, const wchar_t* newText) = 0;
  virtual void setSize(E_GUI_DEFAULT_SIZE which, s32 size) = 0;
  // The default font when the slot is empty or out of range.
  virtual IGUIFont* getFont(E_GUI_DEFAULT_FONT which = defaultFont) const = 0;
  // The font comes first and the slot second, the reverse of setColor, setSize and setDefaultText.
  // Leaving the slot out replaces the default font, which also changes what getFont answers for
  // empty slots.
  virtual void setFont(IGUIFont* font, E_GUI_DEFAULT_FONT which = defaultFont) = 0;
  virtual IGUISpriteBank* getSpriteBank() const = 0;
  virtual void setSpriteBank(IGUISpriteBank* bank) = 0;
  virtual u32 getIcon(E_GUI_DEFAULT_ICON icon) const = 0;
  virtual void setIcon(E_GUI_DEFAULT_ICON icon, u32 index) = 0;

  // The rectangle is passed separately from the element, so an element can have a pane drawn for
  // just a part of itself. The same holds for the other draw functions that take one.
  virtual void drawButtonPane(IGUIElement* element, const core::rect<s32>& r,
                                        const core::rect<s32>* clip = nullptr) = 0;
  virtual void drawPressedButtonPane(IGUIElement* element, const core::rect<s32>& r,
                                       const core::rect<s32>* clip = nullptr) = 0;
  // flat and fillBackground are neighbouring bools, so swapping them compiles without a warning.
  virtual void drawSunkenPane(IGUIElement* element, video::SColor background, bool flat, bool fillBackground,
                                const core::rect<s32>& r, const core::rect<s32>* clip = nullptr) = 0;
  // Answers the title bar rectangle.
  virtual core::rect<s32> drawWindowBackground(IGUIElement* element, bool drawTitleBar,
                                                 video::SColor titleBarColor, const core::rect<s32>& r,
                                                 const core::rect<s32>* clip = nullptr) = 0;
  virtual void drawMenuPane(IGUIElement* element, const core::rect<s32>& r,
                              const core::rect<s32>* clip = nullptr) = 0;
  virtual void drawToolBarPane(IGUIElement* element, const core::rect<s32>& r,
                             const core::rect<s32>* clip = nullptr) = 0;
  // Upper-left alignment puts the tabs on top, any other at the bottom.
  virtual void drawTabButton(IGUIElement* element, bool active, const core::rect<s32>& r,
                               const core::rect<s32>* clip = nullptr, E_GUI_ALIGNMENT alignment = EGUIA_UPPERLEFT) = 0;
  // Pass the same alignment as to drawTabButton, so that the body and its buttons agree on which
  // side the tabs are. The default tabHeight of -1 is no usable height, so an implementation has
  // to treat it as a special case.
  virtual void drawTabBody(IGUIElement* element, bool border, bool background, const core::rect<s32>& r,
                             const core::rect<s32>* clip = nullptr, s32 tabHeight = -1,
                             E_GUI_ALIGNMENT alignment = EGUIA_UPPERLEFT) = 0;
  // Centred on the position.
  virtual void drawIcon(IGUIElement* element, E_GUI_DEFAULT_ICON icon, const core::position2d<s32>& position,
                        u32 startTime = 0, u32 currentTime = 0, bool loop = false,
                        const core::rect<s32>* clip = nullptr) = 0;
  virtual void drawRectangle(IGUIElement* element, const video::SColor& color, const core::rect<s32>& r,
                               const core::rect<s32>* clip = nullptr) = 0;
  // Not pure: a skin class that does not override it reports EGST_UNKNOWN, so callers must expect
  // that value.
  virtual E_GUI_SKIN_TYPE getType() const { return EGST_UNKNOWN; }
};

} // namespace zorvex::gui
