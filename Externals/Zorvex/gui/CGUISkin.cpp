// The skin: default colours, sizes, texts and icons of the four skin types,
// the drawing of frames, panes, tabs and icons, and the skin's attributes.
#include "zorvex/gui/CGUISkin.h"

#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUISpriteBank.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::gui {

// Holds the look of the interface in tables of colours, sizes, texts and icons, and paints every
// widget part from them. The constructor fills the tables for the chosen type; setters and
// deserializeAttributes overwrite them, and the drawing methods read them afresh on each call.
// Drawing builds on fill and shade, the two places that call the video driver's rectangle
// functions; they do not test Driver, so the methods above them do. Borders mostly come from
// filled rectangles laid over each other, each leaving a one-pixel line of the one below. Fonts
// and the sprite bank are shared by reference counting.
const char* const GUISkinTypeNames[EGST_COUNT + 1] = {"windowsClassic", "windowsMetallic", "burning", "unknown",
                                                      nullptr};

// Indexed by the enum's value, so the order must match the enum. The names are also the attribute
// keys, so changing one makes values stored under the old name unreachable. The null at the end
// lets a reader stop without knowing the count.
const char* const GUISkinColorNames[EGDC_COUNT + 1] = {
    "3DDarkShadow",  "3DShadow",     "3DFace",          "3DHighlight",    "3DLight",         "ActiveBorder",
    "ActiveCaption", "AppWorkspace", "ButtonText",      "GrayText",       "Highlight",       "HighlightText",
    "InactiveBorder", "InactiveCaption", "ToolTip",     "ToolTipBackground", "ScrollBar",    "Window",
    "WindowSymbol",  "Icon",         "IconHighlight",   nullptr};

const char* const GUISkinSizeNames[EGDS_COUNT + 1] = {
    "ScrollBarSize",    "MenuHeight",  "WindowButtonWidth", "CheckBoxWidth", "MessageBoxWidth",
    "MessageBoxHeight", "ButtonWidth", "ButtonHeight",      "TextDistanceX", "TextDistanceY", nullptr};

const char* const GUISkinTextNames[EGDT_COUNT + 1] = {
    "MessageBoxOkay",    "MessageBoxCancel",     "MessageBoxYes",        "MessageBoxNo",
    "WindowButtonClose", "WindowButtonMaximize", "WindowButtonMinimize", "WindowButtonRestore", nullptr};

// Same order as DefaultIcons below.
const char* const GUISkinIconNames[EGDI_COUNT + 1] = {
    "windowMaximize", "windowRestore", "windowClose",     "windowMinimize",     "windowResize",
    "cursorUp",       "cursorDown",    "cursorLeft",      "cursorRight",        "menuMore",
    "checkBoxChecked", "dropDown",     "smallCursorUp",   "smallCursorDown",    "radioButtonChecked",
    "moreLeft",       "moreRight",     "moreUp",          "moreDown",           "expand",
    "collapse",       "file",          "directory",       nullptr};

namespace {

// 0xAARRGGBB.
video::SColor argb(u32 value)
{
  // 0xC8FFFFE1, for example, gives alpha 200, red 255, green 255 and blue 225. The top byte needs
  // no mask because the shift is unsigned.
  return video::SColor(value >> 24, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// One entry per colour in enum order. Both Windows types start from this table and differ only in
// the use of gradients.
const u32 ClassicColors[EGDC_COUNT] = {
    0x65323232, 0x65828282, 0x65D2D2D2, 0x65FFFFFF, 0x65D2D2D2, 0x65100E73, 0xC8FFFFFF,
    0x65646464, 0xF00A0A0A, 0xF0828282, 0x6508246B, 0xF0FFFFFF, 0x65A5A5A5, 0x65D2D2D2,
    0xC8000000, 0xC8FFFFE1, 0x65E6E6E6, 0x65FFFFFF, 0xC80A0A0A, 0xC8FFFFFF, 0xC808246B};

// Used for every type other than the two Windows ones.
const u32 BurningColors[EGDC_COUNT] = {
    0x60767982, 0x50E4E8F1, 0xC0CBD2D9, 0x40C7CCDC, 0x802E313A, 0x80404040, 0xF0D0D0D0,
    0xC0646464, 0xD0161616, 0x3C141414, 0x6C606060, 0xD0E0E0E0, 0xF0A5A5A5, 0xF0D2D2D2,
    0xF00F2033, 0xC0CBD2D9, 0xF0E0E0E0, 0xF0F0F0F0, 0xD0161616, 0xD0161616, 0xD0606060};

// Sprite numbers in the sprite bank, in enum order. cursorRight and menuMore share sprite 232.
const u32 DefaultIcons[EGDI_COUNT] = {225, 226, 227, 228, 242, 229, 230, 231, 232, 232, 233, 234,
                                      235, 236, 237, 238, 239, 240, 241, 243, 244, 245, 246};

const wchar_t* const DefaultTexts[EGDT_COUNT] = {L"OK",    L"Cancel",   L"Yes",      L"No",
                                                 L"Close", L"Maximize", L"Minimize", L"Restore"};

const video::SColor White(255, 255, 255, 255);
const video::SColor Black(255, 0, 0, 0);

// Each component moved the fraction f toward the target's.
video::SColor mix(video::SColor c, video::SColor t, f32 f)
{
  // toBytes puts alpha last, while the SColor constructor takes it first, hence the order in the
  // return statement. Alpha is mixed like the other components, so moving toward an opaque colour
  // also makes the result more opaque.
  u8 from[4];
  u8 to[4];
  c.toBytes(from);
  t.toBytes(to);
  u32 out[4];
  for (int i = 0; i < 4; ++i)
  {
    // From 100 toward 200 with f = 0.2 gives 120; fractions are cut off.
    f32 v = static_cast<f32>(from[i]) + (static_cast<f32>(to[i]) - static_cast<f32>(from[i])) * f;
    // Keeps the result within a byte even for f outside 0 to 1.
    v = v < 0.f ? 0.f : (v > 255.f ? 255.f : v);
    out[i] = static_cast<u32>(v);
  }
  return video::SColor(out[3], out[0], out[1], out[2]);
}

using R = core::rect<s32>;

// The entry of a table slot, or the fallback for a value outside the table.
template <class T, std::size_t N>
T slotOr(const T (&table)[N], s32 which, T fallback)
{
  // The sign is tested first, because a negative value turned into std::size_t would be huge.
  return which >= 0 && std::size_t(which) < N ? table[which] : fallback;
}

// Stores into a table slot; a value outside the table is ignored.
template <class T, std::size_t N>
void setSlot(T (&table)[N], s32 which, const T& value)
{
  if (which >= 0 && std::size_t(which) < N)
    table[which] = value;
}

} // namespace

// Gradients belong to the metallic and burning types; any other type paints plain faces.
CGUISkin::CGUISkin(E_GUI_SKIN_TYPE type, video::IVideoDriver* driver)
    : Driver(driver), UseGradient(type == EGST_WINDOWS_METALLIC || type == EGST_BURNING_SKIN), Type(type)
{
  // Covers metallic as well: it shares colours and sizes with classic.
  const bool classic = type == EGST_WINDOWS_CLASSIC || type == EGST_WINDOWS_METALLIC;
  const u32* colors = classic ? ClassicColors : BurningColors;
  for (s32 i = 0; i < EGDC_COUNT; ++i)
    Colors[i] = argb(colors[i]);
  Sizes[EGDS_SCROLLBAR_SIZE] = 14;
  Sizes[EGDS_MENU_HEIGHT] = classic ? 30 : 48;
  Sizes[EGDS_WINDOW_BUTTON_WIDTH] = 15;
  Sizes[EGDS_CHECK_BOX_WIDTH] = 18;
  Sizes[EGDS_MESSAGE_BOX_WIDTH] = 500;
  Sizes[EGDS_MESSAGE_BOX_HEIGHT] = 200;
  Sizes[EGDS_BUTTON_WIDTH] = 80;
  Sizes[EGDS_BUTTON_HEIGHT] = 30;
  Sizes[EGDS_TEXT_DISTANCE_X] = classic ? 2 : 3;
  Sizes[EGDS_TEXT_DISTANCE_Y] = classic ? 0 : 2;
  for (s32 i = 0; i < EGDT_COUNT; ++i)
    Texts[i] = DefaultTexts[i];
  for (s32 i = 0; i < EGDI_COUNT; ++i)
    Icons[i] = DefaultIcons[i];
}

// Gives back the references taken by setFont and setSpriteBank; font slots never set are null.
CGUISkin::~CGUISkin()
{
  for (IGUIFont* font : Fonts)
    if (font)
      font->drop();
  if (SpriteBank)
    SpriteBank->drop();
}

// A value outside the table gives a default-constructed colour.
video::SColor CGUISkin::getColor(E_GUI_DEFAULT_COLOR color) const
{
  return slotOr(Colors, color, video::SColor());
}

void CGUISkin::setColor(E_GUI_DEFAULT_COLOR which, video::SColor newColor)
{
  setSlot(Colors, which, newColor);
}

s32 CGUISkin::getSize(E_GUI_DEFAULT_SIZE size) const
{
  return slotOr(Sizes, size, 0);
}

void CGUISkin::setSize(E_GUI_DEFAULT_SIZE which, s32 size)
{
  setSlot(Sizes, which, size);
}

// A value outside the table gives the OK text, so the result is never null. The pointer leads into
// the skin's own string and should not be kept across a change of that text.
const wchar_t* CGUISkin::getDefaultText(E_GUI_DEFAULT_TEXT text) const
{
  if (text < 0 || text >= EGDT_COUNT)
    text = EGDT_MSG_BOX_OK;
  return Texts[text].c_str();
}

void CGUISkin::setDefaultText(E_GUI_DEFAULT_TEXT which, const wchar_t* newText)
{
  // A null text is stored as an empty one, so the string is never built from null.
  setSlot(Texts, which, core::stringw(newText ? newText : L""));
}

// An empty slot or a value outside the range falls back to the default font. That one may be unset
// too, so callers must expect null.
IGUIFont* CGUISkin::getFont(E_GUI_DEFAULT_FONT which) const
{
  if (which > defaultFont && which < EGDF_COUNT && Fonts[which])
    return Fonts[which];
  return Fonts[defaultFont];
}

// Null empties the slot; a value outside the range is ignored.
void CGUISkin::setFont(IGUIFont* font, E_GUI_DEFAULT_FONT which)
{
  if (which < 0 || which >= EGDF_COUNT)
    return;
  // The new font is grabbed before the old one is dropped. If both are the same and the skin holds
  // the last reference, the reverse order would destroy it.
  if (font)
    font->grab();
  if (Fonts[which])
    Fonts[which]->drop();
  Fonts[which] = font;
}

void CGUISkin::setSpriteBank(IGUISpriteBank* bank)
{
  // Grab before drop, for the same reason as in setFont.
  if (bank)
    bank->grab();
  if (SpriteBank)
    SpriteBank->drop();
  SpriteBank = bank;
}

// An unknown icon gives sprite 0, whereas drawIcon draws nothing for one.
u32 CGUISkin::getIcon(E_GUI_DEFAULT_ICON icon) const
{
  return slotOr(Icons, icon, 0u);
}

void CGUISkin::setIcon(E_GUI_DEFAULT_ICON icon, u32 index)
{
  setSlot(Icons, icon, index);
}

// Needs a driver; callers test for it first.
void CGUISkin::fill(video::SColor colour, const core::rect<s32>& r, const core::rect<s32>* clip)
{
  Driver->draw2DRectangle(colour, r, clip);
}

// Like fill, relies on the caller's test of Driver. The four colours reach the driver in the order
// of the parameters.
void CGUISkin::shade(const core::rect<s32>& r, video::SColor upperLeft, video::SColor lowerLeft,
                     video::SColor lowerRight, video::SColor upperRight, const core::rect<s32>* clip)
{
  Driver->draw2DRectangle(r, upperLeft, lowerLeft, lowerRight, upperRight, clip);
}

// A raised border: one light line at the top and left, two darker ones at the right and bottom.
// Where lines cross, the later one is painted over the earlier. The inside is left for the caller
// to fill.
void CGUISkin::drawFrame(const core::rect<s32>& r, const core::rect<s32>* clip)
{
  const s32 x0 = r.UpperLeftCorner.X, y0 = r.UpperLeftCorner.Y;
  const s32 x1 = r.LowerRightCorner.X, y1 = r.LowerRightCorner.Y;
  fill(getColor(EGDC_3D_HIGH_LIGHT), R(x0, y0, x1, y0 + 1), clip);
  fill(getColor(EGDC_3D_HIGH_LIGHT), R(x0, y0, x0 + 1, y1), clip);
  fill(getColor(EGDC_3D_DARK_SHADOW), R(x1 - 1, y0, x1, y1), clip);
  fill(getColor(EGDC_3D_SHADOW), R(x1 - 2, y0 + 1, x1 - 1, y1 - 1), clip);
  fill(getColor(EGDC_3D_DARK_SHADOW), R(x0, y1 - 1, x1, y1), clip);
  fill(getColor(EGDC_3D_SHADOW), R(x0 + 1, y1 - 2, x1 - 1, y1 - 1), clip);
}

// m matters only with gradients, where it colours the last two corners; otherwise the plain face
// colour fills the whole rectangle.
void CGUISkin::face(const core::rect<s32>& r, video::SColor m, const core::rect<s32>* clip)
{
  const video::SColor f = getColor(EGDC_3D_FACE);
  if (UseGradient)
    shade(r, f, f, m, m, clip);
  else
    fill(f, r, clip);
}

void CGUISkin::drawButtonPane(IGUIElement* element, const core::rect<s32>& r, const core::rect<s32>* clip)
{
  if (!Driver)
    return;
  const s32 x0 = r.UpperLeftCorner.X, y0 = r.UpperLeftCorner.Y;
  const s32 x1 = r.LowerRightCorner.X, y1 = r.LowerRightCorner.Y;
  if (Type == EGST_BURNING_SKIN)
  {
    // The burning button is a sunken pane one pixel larger on each side, in a window colour moved
    // a tenth toward white.
    drawSunkenPane(element, mix(getColor(EGDC_WINDOW), White, 0.1f), false, true, R(x0 - 1, y0 - 1, x1 + 1, y1 + 1),
                   clip);
    return;
  }
  // Each fill leaves a line of the one before. For a button from 0,0 to 100,30 the dark shadow
  // remains at x 99, the shadow at x 98 and the highlight at x 0, and the face fills 1,1 to 98,28.
  // Changing the order would bury the lines.
  fill(getColor(EGDC_3D_DARK_SHADOW), r, clip);
  fill(getColor(EGDC_3D_HIGH_LIGHT), R(x0, y0, x1 - 1, y1 - 1), clip);
  fill(getColor(EGDC_3D_SHADOW), R(x0 + 1, y0 + 1, x1 - 1, y1 - 1), clip);
  face(R(x0 + 1, y0 + 1, x1 - 2, y1 - 2), mix(getColor(EGDC_3D_FACE), getColor(EGDC_3D_DARK_SHADOW), 0.6f), clip);
}

// The button pane turned round: dark lines at the top and left, the light one at the right and
// bottom. The face starts two pixels in and not one, so it seems to move down and right.
void CGUISkin::drawPressedButtonPane(IGUIElement*, const core::rect<s32>& r, const core::rect<s32>* clip)
{
  if (!Driver)
    return;
  const s32 x0 = r.UpperLeftCorner.X, y0 = r.UpperLeftCorner.Y;
  const s32 x1 = r.LowerRightCorner.X, y1 = r.LowerRightCorner.Y;
  fill(getColor(EGDC_3D_HIGH_LIGHT), r, clip);
  fill(getColor(EGDC_3D_DARK_SHADOW), R(x0, y0, x1 - 1, y1 - 1), clip);
  fill(getColor(EGDC_3D_SHADOW), R(x0 + 1, y0 + 1, x1 - 1, y1 - 1), clip);
  face(R(x0 + 2, y0 + 2, x1 - 1, y1 - 1), mix(getColor(EGDC_3D_FACE), getColor(EGDC_3D_DARK_SHADOW), 0.6f), clip);
}

// Flat draws a single line around the pane, otherwise the border is two lines deep. fillBackground
// has a different effect in each case.
void CGUISkin::drawSunkenPane(IGUIElement*, video::SColor background, bool flat, bool fillBackground,
                              const core::rect<s32>& r, const core::rect<s32>* clip)
{
  if (!Driver)
    return;
  const s32 x0 = r.UpperLeftCorner.X, y0 = r.UpperLeftCorner.Y;
  const s32 x1 = r.LowerRightCorner.X, y1 = r.LowerRightCorner.Y;
  if (flat)
  {
    // Here the flag decides whether the inside is painted at all; without it only the border is
    // drawn.
    if (fillBackground)
      fill(background, r, clip);
    fill(getColor(EGDC_3D_SHADOW), R(x0, y0, x1, y0 + 1), clip);
    fill(getColor(EGDC_3D_SHADOW), R(x0, y0, x0 + 1, y1), clip);
    fill(getColor(EGDC_3D_HIGH_LIGHT), R(x1 - 1, y0, x1, y1), clip);
    fill(getColor(EGDC_3D_HIGH_LIGHT), R(x0, y1 - 1, x1, y1), clip);
    return;
  }
  // Here the flag only controls the layer that leaves the highlight at the right and bottom. The
  // inside gets the background colour either way.
  if (fillBackground)
    fill(getColor(EGDC_3D_HIGH_LIGHT), r, clip);
  // Nested fills again, from the outside in: shadow, light, dark shadow, then the background two
  // pixels from every edge.
  fill(getColor(EGDC_3D_SHADOW), R(x0, y0, x1 - 1, y1 - 1), clip);
  fill(getColor(EGDC_3D_LIGHT), R(x0 + 1, y0 + 1, x1 - 1, y1 - 1), clip);
  fill(getColor(EGDC_3D_DARK_SHADOW), R(x0 + 1, y0 + 1, x1 - 2, y1 - 2), clip);
  fill(background, R(x0 + 2, y0 + 2, x1 - 2, y1 - 2), clip);
}

// Returns the title bar's rectangle even when it is not drawn, so the caller can place the caption
// and buttons. Without a driver nothing is drawn and r comes back unchanged.
core::rect<s32> CGUISkin::drawWindowBackground(IGUIElement*, bool drawTitleBar, video::SColor titleBarColor,
                                               const core::rect<s32>& r, const core::rect<s32>* clip)
{
  if (!Driver)
    return r;
  const s32 x0 = r.UpperLeftCorner.X, y0 = r.UpperLeftCorner.Y;
  const s32 x1 = r.LowerRightCorner.X, y1 = r.LowerRightCorner.Y;
  drawFrame(r, clip);

  // One pixel in at the top and left but two at the right and bottom, because drawFrame makes two
  // lines there.
  const R background(x0 + 1, y0 + 1, x1 - 2, y1 - 2);
  const video::SColor faceColor = getColor(EGDC_3D_FACE);
  if (!UseGradient)
    fill(faceColor, background, clip);
  else if (Type == EGST_BURNING_SKIN)
  {
    // The burning type builds its background from the window colour and not from the face colour.
    const video::SColor a = mix(getColor(EGDC_WINDOW), White, 0.1f);
    const video::SColor b = mix(getColor(EGDC_WINDOW), White, 0.2f);
    shade(background, a, a, b, b, clip);
  }
  else
    shade(background, faceColor, faceColor, faceColor, getColor(EGDC_3D_SHADOW), clip);

  // Two pixels higher than a window button: with the default of 15 the bar covers 17 rows,
  // starting two below the top.
  const R titleBar(x0 + 2, y0 + 2, x1 - 2, y0 + 2 + getSize(EGDS_WINDOW_BUTTON_WIDTH) + 2);
  if (drawTitleBar)
  {
    if (Type == EGST_BURNING_SKIN)
    {
      const video::SColor light = mix(titleBarColor, White, 0.2f);
      shade(titleBar, titleBarColor, titleBarColor, light, light, clip);
    }
    else
    {
      // Black is opaque, so the mix also raises a translucent colour's alpha: 101 becomes 101 +
      // 154 * 0.8, cut to 224.
      const video::SColor dark = mix(titleBarColor, Black, 0.8f);
      shade(titleBar, titleBarColor, dark, titleBarColor, dark, clip);
    }
  }
  return titleBar;
}

void CGUISkin::drawMenuPane(IGUIElement* element, const core::rect<s32>& r, const core::rect<s32>* clip)
{
  if (!Driver)
    return;
  const s32 x0 = r.UpperLeftCorner.X, y0 = r.UpperLeftCorner.Y;
  const s32 x1 = r.LowerRightCorner.X, y1 = r.LowerRightCorner.Y;
  if (Type == EGST_BURNING_SKIN)
  {
    // Starts three pixels higher, and the burning button pane adds one more on each side: a menu
    // with its top at 30 is painted from 26.
    drawButtonPane(element, R(x0, y0 - 3, x1, y1), clip);
    return;
  }
  drawFrame(r, clip);
  // Fills exactly the area that drawFrame leaves free.
  face(R(x0 + 1, y0 + 1, x1 - 2, y1 - 2), getColor(EGDC_3D_SHADOW), clip);
}

void CGUISkin::drawToolBarPane(IGUIElement*, const core::rect<s32>& r, const core::rect<s32>* clip)
{
  if (!Driver)
    return;
  const s32 x0 = r.UpperLeftCorner.X, y0 = r.UpperLeftCorner.Y;
  const s32 x1 = r.LowerRightCorner.X, y1 = r.LowerRightCorner.Y;
  // The bottom row is a dividing line, so the plain and metallic faces below stop one pixel short
  // of it.
  fill(getColor(EGDC_3D_SHADOW), R(x0, y1 - 1, x1, y1), clip);
  if (!UseGradient)
    fill(getColor(EGDC_3D_FACE), R(x0, y0, x1, y1 - 1), clip);
  else if (Type == EGST_BURNING_SKIN)
  {
    video::SColor f = getColor(EGDC_3D_FACE);
    video::SColor s = getColor(EGDC_3D_SHADOW);
    // Sets the four high bits of alpha, which makes it at least 240: 0xC0 and 0x50 both become
    // 0xF0. These are local copies, so the skin's colours stay unchanged.
    f.setAlpha(f.getAlpha() | 0xF0);
    s.setAlpha(s.getAlpha() | 0xF0);
    // Covers the whole rectangle, including the row of the line drawn above.
    shade(r, f, s, f, s, clip);
  }
  else
    face(R(x0, y0, x1, y1 - 1), getColor(EGDC_3D_SHADOW), clip);
}

// The unnamed flag is not used, so every tab button looks the same here. Any alignment other than
// EGUIA_UPPERLEFT is drawn as a tab at the bottom.
void CGUISkin::drawTabButton(IGUIElement*, bool, const core::rect<s32>& r, const core::rect<s32>* clip,
                             E_GUI_ALIGNMENT alignment)
{
  if (!Driver)
    return;
  const s32 x0 = r.UpperLeftCorner.X, y0 = r.UpperLeftCorner.Y;
  const s32 x1 = r.LowerRightCorner.X, y1 = r.LowerRightCorner.Y;
  if (alignment == EGUIA_UPPERLEFT)
  {
    // A tab at the top has no line along its lower edge, so it stays open toward the body. The
    // right line starts two pixels down, which makes the corner look rounded.
    fill(getColor(EGDC_3D_HIGH_LIGHT), R(x0 + 1, y0, x1 - 2, y0 + 1), clip);
    fill(getColor(EGDC_3D_HIGH_LIGHT), R(x0, y0 + 1, x0 + 1, y1), clip);
    fill(getColor(EGDC_3D_FACE), R(x0 + 1, y0 + 1, x1 - 2, y1), clip);
    fill(getColor(EGDC_3D_SHADOW), R(x1 - 2, y0 + 1, x1 - 1, y1), clip);
    fill(getColor(EGDC_3D_DARK_SHADOW), R(x1 - 1, y0 + 2, x1, y1), clip);
  }
  else
  {
    // The same shape upside down. The face and the right lines start one pixel above the
    // rectangle, so they overlap the body's edge.
    fill(getColor(EGDC_3D_HIGH_LIGHT), R(x0 + 1, y1 - 1, x1 - 2, y1), clip);
    fill(getColor(EGDC_3D_HIGH_LIGHT), R(x0, y0, x0 + 1, y1 - 1), clip);
    fill(getColor(EGDC_3D_FACE), R(x0 + 1, y0 - 1, x1 - 2, y1 - 1), clip);
    fill(getColor(EGDC_3D_SHADOW), R(x1 - 2, y0 - 1, x1 - 1, y1 - 1), clip);
    fill(getColor(EGDC_3D_DARK_SHADOW), R(x1 - 1, y0 - 1, x1, y1 - 2), clip);
  }
}

void CGUISkin::drawTabBody(IGUIElement*, bool border, bool background, const core::rect<s32>& r,
                           const core::rect<s32>* clip, s32 tabHeight, E_GUI_ALIGNMENT alignment)
{
  if (!Driver)
    return;
  const s32 x0 = r.UpperLeftCorner.X, y0 = r.UpperLeftCorner.Y;
  const s32 x1 = r.LowerRightCorner.X, y1 = r.LowerRightCorner.Y;
  // -1 stands for the skin's button height, 30 by default.
  const s32 h = tabHeight == -1 ? getSize(EGDS_BUTTON_HEIGHT) : tabHeight;
  const bool top = alignment == EGUIA_UPPERLEFT;
  if (border)
  {
    if (top)
    {
      // The body starts two pixels below the tab row: with the top at 0 and h = 30, the side lines
      // begin at 32. No line is drawn along the edge that faces the tabs.
      fill(getColor(EGDC_3D_HIGH_LIGHT), R(x0, y0 + h + 2, x0 + 1, y1), clip);
      fill(getColor(EGDC_3D_SHADOW), R(x1 - 1, y0 + h + 2, x1, y1), clip);
      fill(getColor(EGDC_3D_SHADOW), R(x0, y1 - 1, x1, y1), clip);
    }
    else
    {
      // With the tabs at the bottom the body ends h + 2 above the lower edge, and its closing line
      // is at the top.
      fill(getColor(EGDC_3D_HIGH_LIGHT), R(x0, y0, x0 + 1, y1 - h - 2), clip);
      fill(getColor(EGDC_3D_SHADOW), R(x1 - 1, y0, x1, y1 - h - 2), clip);
      fill(getColor(EGDC_3D_HIGH_LIGHT), R(x0, y0, x1, y0 + 1), clip);
    }
  }
  if (background)
  {
    // One pixel in from both sides, so the border lines stay visible.
    const R area = top ? R(x0 + 1, y0 + h + 2, x1 - 1, y1 - 1) : R(x0 + 1, y0 - 1, x1 - 1, y1 - h - 2);
    face(area, getColor(EGDC_3D_SHADOW), clip);
  }
}

// Needs the sprite bank and not the driver. The range test protects the direct access to Icons;
// the two times let the bank choose the frame of an animated sprite.
void CGUISkin::drawIcon(IGUIElement*, E_GUI_DEFAULT_ICON icon, const core::position2d<s32>& position, u32 startTime,
                        u32 currentTime, bool loop, const core::rect<s32>* clip)
{
  if (!SpriteBank || icon < 0 || icon >= EGDI_COUNT)
    return;
  SpriteBank->drawSprite(Icons[icon], position, clip, Black, startTime, currentTime, loop, true);
}

void CGUISkin::drawRectangle(IGUIElement*, const video::SColor& color, const core::rect<s32>& r,
                             const core::rect<s32>* clip)
{
  // Tested here because fill does not do it and widgets call this method directly.
  if (Driver)
    fill(color, r, clip);
}

// Every value is stored under its name and not its number, so the enums can be reordered together
// with their name tables without making stored skins unreadable.
void CGUISkin::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
  for (s32 i = 0; i < EGDC_COUNT; ++i)
    out->addColor(GUISkinColorNames[i], Colors[i]);
  for (s32 i = 0; i < EGDS_COUNT; ++i)
    out->addInt(GUISkinSizeNames[i], Sizes[i]);
  for (s32 i = 0; i < EGDT_COUNT; ++i)
    out->addStringW(GUISkinTextNames[i], Texts[i].c_str());
  for (s32 i = 0; i < EGDI_COUNT; ++i)
    out->addInt(GUISkinIconNames[i], static_cast<s32>(Icons[i]));
}

// Overwrites every slot with what the attributes return, so a skin is read as a whole and not
// merged into the present one. Fonts and the sprite bank are not part of the attributes and stay
// as they are.
void CGUISkin::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
  for (s32 i = 0; i < EGDC_COUNT; ++i)
    Colors[i] = in->getColor(GUISkinColorNames[i]);
  for (s32 i = 0; i < EGDS_COUNT; ++i)
    Sizes[i] = in->getInt(GUISkinSizeNames[i]);
  for (s32 i = 0; i < EGDT_COUNT; ++i)
    Texts[i] = in->getStringW(GUISkinTextNames[i]);
  // Icons are unsigned but stored as signed integers; the cast reverses the one made when writing.
  for (s32 i = 0; i < EGDI_COUNT; ++i)
    Icons[i] = static_cast<u32>(in->getInt(GUISkinIconNames[i]));
}

} // namespace zorvex::gui
