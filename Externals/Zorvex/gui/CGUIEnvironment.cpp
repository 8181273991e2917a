// The GUI environment: construction, drawing, hover, focus, input and Tab
// navigation, the root's receiver, searching, clearing and the caches of
// fonts and sprite banks.
#include "zorvex/gui/CGUIEnvironment.h"

#include <cstring>
#include <cwchar>

#include "BuiltInFont.h"
#include "zorvex/IOSOperator.h"
#include "zorvex/core/log.h"
#include "zorvex/core/timer.h"
#include "zorvex/gui/CDefaultGUIElementFactory.h"
#include "zorvex/gui/CGUIButton.h"
#include "zorvex/gui/CGUICheckBox.h"
#include "zorvex/gui/CGUIColorSelectDialog.h"
#include "zorvex/gui/CGUIComboBox.h"
#include "zorvex/gui/CGUIContextMenu.h"
#include "zorvex/gui/CGUIEditBox.h"
#include "zorvex/gui/CGUIFileOpenDialog.h"
#include "zorvex/gui/CGUIImage.h"
#include "zorvex/gui/CGUIInOutFader.h"
#include "zorvex/gui/CGUIListBox.h"
#include "zorvex/gui/CGUIMenu.h"
#include "zorvex/gui/CGUIMeshViewer.h"
#include "zorvex/gui/CGUIMessageBox.h"
#include "zorvex/gui/CGUIModalScreen.h"
#include "zorvex/gui/CGUIScrollBar.h"
#include "zorvex/gui/CGUISpinBox.h"
#include "zorvex/gui/CGUIStaticText.h"
#include "zorvex/gui/CGUITabControl.h"
#include "zorvex/gui/CGUITable.h"
#include "zorvex/gui/CGUIToolBar.h"
#include "zorvex/gui/CGUITTFont.h"
#include "zorvex/gui/CGUIFont.h"
#include "zorvex/gui/CGUISkin.h"
#include "zorvex/gui/CGUISpriteBank.h"
#include "zorvex/gui/IGUIElementFactory.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/CXMLAttributesReader.h"
#include "zorvex/io/CXMLAttributesWriter.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/io/IXMLWriter.h"
#include "zorvex/io/XMLDocumentWriting.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::gui {

namespace {

// Runs a tree of GUI elements from its root: it routes user input, tracks hover and focus, draws
// the tree with its tooltip, and creates, saves and loads elements. Input enters at
// postEventFromUser, which updates the hovered element, moves the focus on a press and delivers
// the event; GUI events that reach the root go on to the user's receiver. Hovered, Focus and the
// tooltip are held by counted references, except when the root itself is hovered. Fonts, faces and
// sprite banks handed out belong to the caches, so callers receive no reference of their own.
constexpr s32 KeyTab = 0x09;
// Off while the built-in font's texture is created.
constexpr u32 BuiltInFontFeatureFlag = 0x2000;

// Without a driver the rectangle is empty, so the root then has no size.
core::rect<s32> screenRect(video::IVideoDriver* driver)
{
  if (!driver)
    return core::rect<s32>(0, 0, 0, 0);
  const core::dimension2d<s32>& size = driver->getCurrentRenderTargetSize();
  return core::rect<s32>(0, 0, size.Width, size.Height);
}

} // namespace

// Folds ASCII capitals by adding 32, so 'A' (65) becomes 'a' (97); other characters stay as they
// are. Null gives an empty key. getFont and getTTFont use the key for their caches but still open
// files by the name as given.
core::stringc makeLowerCaseKey(const char* name)
{
  core::stringc key(name ? name : "");
  for (char& c : key)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
  return key;
}

CGUIEnvironment::CGUIEnvironment(const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                                 video::IVideoDriver* driver, IOSOperator* osOperator)
    : IGUIElement(EGUIET_ELEMENT, this, nullptr, 0, screenRect(driver)), Driver(driver), FileSystem(fileSystem),
      Operator(osOperator)
{
  if (Driver)
    Driver->grab();
  if (Operator)
    Operator->grab();

  IGUIElementFactory* factory = new CDefaultGUIElementFactory(this);
  registerElementFactory(factory);
  // registerElementFactory took its own reference, so the one from new is given back. The skin
  // below is handled the same way.
  factory->drop();

  // Needed before createSkin, which takes its font and sprite bank from the first entry of Fonts.
  loadBuiltInFont();

  IGUISkin* skin = createSkin(EGST_WINDOWS_METALLIC);
  setSkin(skin);
  skin->drop();

  Environment = this;
  IsTabGroup = true;
}

// Gives back the references held by the environment and nulls or clears each holder at once, so
// later steps do not meet a released pointer. Hovered is skipped when it is the root, which was
// stored without a reference.
CGUIEnvironment::~CGUIEnvironment()
{
  if (Hovered && Hovered != this)
    Hovered->drop();
  Hovered = nullptr;
  if (Driver)
    Driver->drop();
  Driver = nullptr;
  if (Focus)
    Focus->drop();
  Focus = nullptr;
  if (ToolTip.element)
    ToolTip.element->drop();
  ToolTip.element = nullptr;
  if (Operator)
    Operator->drop();
  Operator = nullptr;
  if (CurrentSkin)
    CurrentSkin->drop();
  CurrentSkin = nullptr;
  for (SSpriteBank& entry : SpriteBanks)
    entry.bank->drop();
  SpriteBanks.clear();
  for (SFont& entry : Fonts)
    entry.font->drop();
  Fonts.clear();
  // Every TrueType font holds its own reference on its face.
  for (SFace& entry : Faces)
    entry.face->drop();
  Faces.clear();
  for (STTFont& entry : TTFonts)
    entry.font->drop();
  TTFonts.clear();
  for (IGUIElementFactory* factory : ElementFactories)
    factory->drop();
  ElementFactories.clear();
  FileSystem.reset();
}

// The handler may take the element out of the tree and so release its last other reference. The
// extra one keeps the object alive until onEvent has returned.
bool CGUIEnvironment::deliver(IGUIElement* element, const SEvent& event)
{
  element->grab();
  const bool consumed = element->onEvent(event);
  element->drop();
  return consumed;
}

// Builds a GUI event with target as its caller and delivers it to target itself. A true result
// means consumed, which setFocus and removeFocus read as a refusal.
bool CGUIEnvironment::sendGUIEvent(IGUIElement* target, IGUIElement* other, E_GUI_EVENT_TYPE type)
{
  SEvent event{};
  event.EventType = EET_GUI_EVENT;
  event.GUIEvent.Caller = target;
  event.GUIEvent.Element = other;
  event.GUIEvent.EventType = type;
  return deliver(target, event);
}

void CGUIEnvironment::drawAll()
{
  if (Driver)
  {
    const core::dimension2d<s32>& size = Driver->getCurrentRenderTargetSize();
    // The root follows the render target: when the size differs, its rectangles are set and the
    // layout is updated before anything is drawn.
    if (AbsoluteRect.LowerRightCorner.X != size.Width || AbsoluteRect.LowerRightCorner.Y != size.Height)
    {
      DesiredRect.LowerRightCorner = core::position2d<s32>(size.Width, size.Height);
      AbsoluteRect = DesiredRect;
      AbsoluteClippingRect = DesiredRect;
      updateAbsolutePosition();
    }
  }
  if (ToolTip.element)
    bringToFront(ToolTip.element);
  draw();
  // Runs after drawing, so a tooltip created there is first seen in the next frame.
  OnPostRender(core::getVirtualTime());
}

// Needs a current skin, which OnPostRender has checked. The tooltip is marked as a sub-element, so
// writeGUIElement leaves it out of saved files.
IGUIElement* CGUIEnvironment::createToolTip(const wchar_t* text, const core::rect<s32>& rectangle)
{
  IGUIStaticText* tip = addStaticText(text, rectangle, true, true, this, -1, true);
  tip->setOverrideColor(CurrentSkin->getColor(EGDC_TOOLTIP));
  tip->setBackgroundColor(CurrentSkin->getColor(EGDC_TOOLTIP_BACKGROUND));
  tip->setOverrideFont(CurrentSkin->getFont(toolTipFont));
  tip->setSubElement(true);
  // This reference is the one kept in ToolTip.element, given back by updateHoveredElement or the
  // destructor; the tree holds its own.
  tip->grab();
  core::rect<s32> fitted = tip->getRelativePosition();
  // The text wraps at the rectangle's width, so its height can be measured only after text and
  // font are set. The bottom edge is then moved to fit.
  fitted.LowerRightCorner.Y = fitted.UpperLeftCorner.Y + tip->getTextHeight();
  tip->setRelativePosition(fitted);
  return tip;
}

void CGUIEnvironment::OnPostRender(u32 time)
{
  // A tooltip needs launchTime to have passed since lastTime, a hovered element other than the
  // root with tooltip text, a skin with a tooltip font, and no tooltip on show.
  if (time - ToolTip.lastTime >= ToolTip.launchTime && Hovered && Hovered != this && !ToolTip.element &&
      !Hovered->getToolTipText().empty() && CurrentSkin && CurrentSkin->getFont(toolTipFont))
  {
    const core::dimension2d<s32> size =
        CurrentSkin->getFont(toolTipFont)->getDimension(Hovered->getToolTipText().c_str());
    const s32 tdx = CurrentSkin->getSize(EGDS_TEXT_DISTANCE_X);
    const s32 tdy = CurrentSkin->getSize(EGDS_TEXT_DISTANCE_Y);
    const core::position2d<s32> m = LastHoveredMousePos;
    // The box sits above the pointer. For text of 80 by 12, distances of 2 and the pointer at
    // (100, 100) it runs from (100, 83) to (184, 98).
    core::rect<s32> tip(m.X, m.Y - size.Height - 2 * tdy - 1, m.X + size.Width + 2 * tdx, m.Y - 2);
    const core::rect<s32>& root = AbsoluteRect;
    // A tooltip that fits into the root is pushed back inside: with the root ending at 640 and the
    // tip at 700 it moves 60 to the left. A larger one is not moved, as no place would hold it.
    if (root.getWidth() >= tip.getWidth() && root.getHeight() >= tip.getHeight())
    {
      if (tip.LowerRightCorner.X > root.LowerRightCorner.X)
        tip += core::position2d<s32>(root.LowerRightCorner.X - tip.LowerRightCorner.X, 0);
      if (tip.LowerRightCorner.Y > root.LowerRightCorner.Y)
        tip += core::position2d<s32>(0, root.LowerRightCorner.Y - tip.LowerRightCorner.Y);
      if (tip.UpperLeftCorner.X < root.UpperLeftCorner.X)
        tip += core::position2d<s32>(root.UpperLeftCorner.X - tip.UpperLeftCorner.X, 0);
      if (tip.UpperLeftCorner.Y < root.UpperLeftCorner.Y)
        tip += core::position2d<s32>(0, root.UpperLeftCorner.Y - tip.UpperLeftCorner.Y);
    }
    ToolTip.element = createToolTip(Hovered->getToolTipText().c_str(), tip);
  }
  IGUIElement::OnPostRender(time);
}

// Finds the element under the pointer, swaps the reference held in Hovered and notifies the
// elements when the pointer passes from one to another. While the root is invisible nothing counts
// as hovered.
void CGUIEnvironment::updateHoveredElement(core::position2d<s32> mousePos)
{
  IGUIElement* lastHovered = Hovered;
  LastHoveredMousePos = mousePos;

  Hovered = nullptr;
  if (Visible)
  {
    // Children are asked from last to first, so of overlapping ones the later wins. The root comes
    // after them, as it would match any point inside it.
    for (auto it = Children.rbegin(); it != Children.rend() && !Hovered; ++it)
      Hovered = (*it)->getElementFromPoint(mousePos);
    if (!Hovered && isPointInside(mousePos))
      Hovered = this;
  }

  if (Hovered)
  {
    const u32 now = core::getVirtualTime();
    // Grabbed before the old reference is dropped at the end, so an unchanged element comes out
    // with the same count.
    if (Hovered != this)
      Hovered->grab();
    if (Hovered != lastHovered)
    {
      if (lastHovered)
        sendGUIEvent(lastHovered, nullptr, GUI_EVENT_LEFT);
      if (ToolTip.element)
      {
        // remove takes the tooltip out of the tree, and drop gives back the environment's own
        // reference.
        ToolTip.element->remove();
        ToolTip.element->drop();
        ToolTip.element = nullptr;
        // lastTime moves on by 500 from its old value instead of restarting at now: 1000 becomes
        // 1500, so time spent on the former element counts towards the next tooltip.
        ToolTip.lastTime += 500;
      }
      else if (now - ToolTip.lastTime < ToolTip.lastTime)
        ToolTip.lastTime += 500;
      else
        ToolTip.lastTime = now;
      // The hovered element may have changed during the events above.
      if (IGUIElement* hovered = Hovered)
        sendGUIEvent(hovered, nullptr, GUI_EVENT_HOVERED);
    }
  }

  // Given back also when nothing is hovered now, which sends no event.
  if (lastHovered && lastHovered != this)
    lastHovered->drop();
}

bool CGUIEnvironment::postEventFromUser(const SEvent& event)
{
  switch (event.EventType)
  {
  case EET_MOUSE_INPUT_EVENT:
    updateHoveredElement(core::position2d<s32>(event.MouseInput.X, event.MouseInput.Y));
    // Hover is already up to date, so a press gives the focus to the element under the pointer
    // before the event is delivered. Pressing on the root clears the focus, since setFocus treats
    // the root as no element.
    if (event.MouseInput.Event == EMIE_LMOUSE_PRESSED_DOWN && Hovered && Hovered != Focus)
      setFocus(Hovered);
    // The focused element gets mouse events even when the pointer is over another one, which lets
    // an edit box follow a drag beyond its edges.
    if (Focus)
      return deliver(Focus, event);
    return Hovered ? deliver(Hovered, event) : false;
  case EET_KEY_INPUT_EVENT:
    // Tab tries to move the focus first. If the focus does not move, the key is delivered like any
    // other.
    if (event.KeyInput.PressedDown && event.KeyInput.Key == KeyTab && navigateTab(event))
      return true;
    return Focus ? deliver(Focus, event) : false;
  default:
    return false;
  }
}

// Chooses where Tab goes next. A search for single elements starts in the tab group around the
// focus, a search for groups at the root; without a focus both start at the root.
IGUIElement* CGUIEnvironment::getNextElement(bool reverse, bool group)
{
  IGUIElement* currentGroup = Focus ? Focus->getTabGroup() : nullptr;
  s32 startOrder = -1;
  IGUIElement* start = this;
  if (group)
  {
    startOrder = currentGroup ? currentGroup->getTabOrder() : -1;
  }
  else
  {
    // An element without a tab order of its own, marked by -1, takes that of its nearest ancestor
    // that has one, so the search goes on from its surroundings.
    if (Focus && !Focus->isTabGroup())
    {
      startOrder = Focus->getTabOrder();
      for (IGUIElement* e = Focus->getParent(); startOrder == -1 && e; e = e->getParent())
        startOrder = e->getTabOrder();
    }
    if (currentGroup)
      start = currentGroup;
  }
  IGUIElement* first = nullptr;
  IGUIElement* closest = nullptr;
  start->getNextElement(startOrder, reverse, group, first, closest, false);
  // closest is preferred, and first is used when no closest one was found. In a search for groups
  // the root itself is the last resort.
  if (closest)
    return closest;
  if (first)
    return first;
  return group ? this : nullptr;
}

// Shift reverses the direction and Control steps between groups. False means that the focus did
// not move, also when an element refused the change.
bool CGUIEnvironment::navigateTab(const SEvent& event)
{
  IGUIElement* next = getNextElement(event.KeyInput.Shift, event.KeyInput.Control);
  if (!next || next == Focus)
    return false;
  return setFocus(next);
}

// Tells the old element that it loses the focus, then the new one that it gains it; either can
// refuse by consuming its event, and Focus changes after both have agreed. Passing the root clears
// the focus, and passing the present holder returns false.
bool CGUIEnvironment::setFocus(IGUIElement* element)
{
  if (element == Focus)
    return false;
  if (element == this)
    element = nullptr;
  // This becomes the reference held by Focus on success and is dropped on refusal. Until then it
  // keeps the new element alive while handlers run, as the extra one on old does.
  if (element)
    element->grab();
  IGUIElement* old = Focus;
  if (old)
  {
    old->grab();
    if (sendGUIEvent(old, element, GUI_EVENT_FOCUS_LOST))
    {
      if (element)
        element->drop();
      old->drop();
      return false;
    }
  }
  if (element && sendGUIEvent(element, old, GUI_EVENT_FOCUSED))
  {
    element->drop();
    if (old)
      old->drop();
    return false;
  }
  // Focus is dropped rather than old, since a handler may have set another focus meanwhile.
  if (Focus)
    Focus->drop();
  Focus = element;
  if (old)
    old->drop();
  return true;
}

// Returns false when the focused element refuses to lose the focus by consuming the event. No
// focus at all counts as success.
bool CGUIEnvironment::removeFocus(IGUIElement* element)
{
  if (!Focus)
    return true;
  if (element == Focus && sendGUIEvent(Focus, nullptr, GUI_EVENT_FOCUS_LOST))
    return false;
  // Tested again because the handler may have cleared the focus itself.
  if (Focus)
  {
    Focus->drop();
    Focus = nullptr;
  }
  return true;
}

// Hands events that reach the root to the user's receiver. Mouse and key input is held back, and
// so is a GUI event with the root as its caller, such as the hover events sent to it.
bool CGUIEnvironment::onEvent(const SEvent& event)
{
  if (!UserReceiver)
    return false;
  if (event.EventType == EET_MOUSE_INPUT_EVENT || event.EventType == EET_KEY_INPUT_EVENT)
    return false;
  if (event.EventType == EET_GUI_EVENT && event.GUIEvent.Caller == this)
    return false;
  return UserReceiver->onEvent(event);
}

// Releases focus and hover first, without sending events, so that neither reference keeps a
// removed element alive.
void CGUIEnvironment::clear()
{
  if (Focus)
    Focus->drop();
  Focus = nullptr;
  if (Hovered && Hovered != this)
    Hovered->drop();
  Hovered = nullptr;
  // The loop relies on remove taking the child out of Children. The last child is read afresh on
  // each pass because the list changes underneath.
  while (!Children.empty())
    Children.back()->remove();
}

// Takes its own reference, so the caller keeps the one it had and still has to drop it. Null
// leaves the environment without a skin.
void CGUIEnvironment::setSkin(IGUISkin* skin)
{
  if (skin == CurrentSkin)
    return;
  if (CurrentSkin)
    CurrentSkin->drop();
  CurrentSkin = skin;
  if (CurrentSkin)
    CurrentSkin->grab();
}

// The new skin comes with a reference that belongs to the caller. It gets the built-in font and,
// when that is a bitmap font, the font's sprite bank as well; the type test makes the cast valid.
IGUISkin* CGUIEnvironment::createSkin(E_GUI_SKIN_TYPE type)
{
  IGUISkin* skin = new CGUISkin(type, Driver);
  IGUIFont* font = getBuiltInFont();
  skin->setFont(font);
  if (font && font->getType() == EGFT_BITMAP)
    skin->setSpriteBank(static_cast<IGUIFontBitmap*>(font)->getSpriteBank());
  else
    skin->setSpriteBank(nullptr);
  return skin;
}

// Depth-first search that tests start before its children, so of several elements with the same id
// the first in tree order is found. Null starts at the root.
IGUIElement* CGUIEnvironment::findElementById(s32 id, IGUIElement* start)
{
  if (!start)
    start = this;
  if (start->getID() == id)
    return start;
  for (IGUIElement* child : start->getChildren())
    if (IGUIElement* found = findElementById(id, child))
      return found;
  return nullptr;
}

IGUIElement* CGUIEnvironment::findElementByName(const char* name, IGUIElement* start)
{
  if (!start)
    start = this;
  if (std::strcmp(start->getName(), name ? name : "") == 0)
    return start;
  for (IGUIElement* child : start->getChildren())
    if (IGUIElement* found = findElementByName(name, child))
      return found;
  return nullptr;
}

// Fonts are cached under the lower-cased name, so spellings that differ in case share one font.
// Failures are not remembered, so the next call tries again.
IGUIFont* CGUIEnvironment::getFont(const char* fileName)
{
  const core::stringc key = makeLowerCaseKey(fileName);
  for (const SFont& entry : Fonts)
    if (entry.name == key)
      return entry.font;

  if (!fileName || !FileSystem || !FileSystem->existFile(fileName))
  {
    core::logTextWithHint("Could not load font because the file does not exist", key.c_str(), ELL_ERROR);
    return nullptr;
  }

  IGUIFont* font = nullptr;
  // The first font element of an XML file decides how it is loaded. Whatever yields no font here
  // is tried as an image below.
  if (io::IXMLReader* reader = FileSystem->createXMLReader(fileName))
  {
    enum
    {
      UNKNOWN,
      VECTOR,
      BITMAP
    } kind = UNKNOWN;
    // Reading stops at the font element, so that load continues from that position in the same
    // reader.
    while (reader->read())
    {
      if (reader->getNodeType() != io::EXN_ELEMENT || !reader->getNodeName() ||
          std::wcscmp(reader->getNodeName(), L"font") != 0)
        continue;
      const wchar_t* type = reader->getAttributeValue(L"type");
      if (type && std::wcscmp(type, L"vector") == 0)
        kind = VECTOR;
      else if (type && std::wcscmp(type, L"bitmap") == 0)
        kind = BITMAP;
      break;
    }
    if (kind == VECTOR)
      core::logTextWithHint("Unable to load font, XML vector fonts are not supported yet", key.c_str(), ELL_ERROR);
    else if (kind == BITMAP)
    {
      // Relative texture names are taken from the font file's folder; the
      // process's working directory is left alone.
      CGUIFont* bitmapFont = new CGUIFont(this, fileName);
      const core::stringc directory = FileSystem->getFileDir(core::stringc(fileName));
      if (bitmapFont->load(reader, directory == "." ? "" : directory.c_str()))
        font = bitmapFont;
      else
        bitmapFont->drop();
    }
    reader->drop();
  }

  if (!font)
  {
    CGUIFont* imageFont = new CGUIFont(this, key.c_str());
    if (!imageFont->load(fileName))
    {
      imageFont->drop();
      return nullptr;
    }
    font = imageFont;
  }
  Fonts.push_back(SFont{key, font});
  return font;
}

// The first entry is the built-in font because the constructor loads it before any other. If that
// failed, the first font loaded later takes its place; with no fonts the result is null.
IGUIFont* CGUIEnvironment::getBuiltInFont() const
{
  return Fonts.empty() ? nullptr : Fonts.front().font;
}

void CGUIEnvironment::loadBuiltInFont()
{
  // Remembers whether the flag was on, so that the driver ends with its former setting whether or
  // not loading worked.
  bool flagWasSet = false;
  if (Driver && Driver->getFeatureFlag(BuiltInFontFeatureFlag))
  {
    Driver->setFeatureFlag(BuiltInFontFeatureFlag, false);
    flagWasSet = true;
  }

  void* data = const_cast<unsigned char*>(detail::BuiltInFontImage);
  const s32 size = static_cast<s32>(detail::BuiltInFontImageSize);
  // The font loads through a file object over the built-in array. Without a file system that
  // object is made directly, so the font does not depend on one.
  io::IReadFile* file = FileSystem ? FileSystem->createMemoryReadFile(data, size, "#DefaultFont", false)
                                   : new io::CMemoryReadFile(data, size, "#DefaultFont", false);
  CGUIFont* font = new CGUIFont(this, "#DefaultFont");
  if (file && font->load(file))
    Fonts.push_back(SFont{core::stringc("#DefaultFont"), font});
  else
  {
    core::logText("Error: Could not load built-in Font. Did you compile without the BMP loader?", ELL_ERROR);
    font->drop();
  }
  if (file)
    file->drop();

  if (Driver && Driver->getFeatureFlag(BuiltInFontFeatureFlag) != flagWasSet)
    Driver->setFeatureFlag(BuiltInFontFeatureFlag, flagWasSet);
}

IGUISpriteBank* CGUIEnvironment::getSpriteBank(const char* fileName)
{
  const core::stringc key = makeLowerCaseKey(fileName);
  for (const SSpriteBank& entry : SpriteBanks)
    if (entry.name == key)
      return entry.bank;
  if (!FileSystem || !FileSystem->existFile(key))
    core::logTextWithHint("Could not load sprite bank because the file does not exist", fileName ? fileName : "",
                          ELL_ERROR);
  return nullptr;
}

// Returns null when the name is taken, rather than the bank already there, so a non-null result is
// a new bank. The list owns it.
IGUISpriteBank* CGUIEnvironment::addEmptySpriteBank(const char* name)
{
  const core::stringc key(name ? name : "");
  for (const SSpriteBank& entry : SpriteBanks)
    if (entry.name == key)
      return nullptr;
  IGUISpriteBank* bank = new CGUISpriteBank(this);
  SpriteBanks.push_back(SSpriteBank{key, bank});
  return bank;
}

// Takes its own reference, so the caller can drop its one right after. Null is ignored.
void CGUIEnvironment::registerElementFactory(IGUIElementFactory* factory)
{
  if (!factory)
    return;
  factory->grab();
  ElementFactories.push_back(factory);
}

IGUIElementFactory* CGUIEnvironment::getElementFactory(u32 index) const
{
  return index < ElementFactories.size() ? ElementFactories[index] : nullptr;
}

// Factories are asked in the order of registration. The constructor registers the default one
// first, so a later factory can add types but does not replace those the default one creates.
IGUIElement* CGUIEnvironment::addElementByType(const char* typeName, IGUIElement* parent)
{
  for (IGUIElementFactory* factory : ElementFactories)
    if (IGUIElement* element = factory->createElement(typeName, parent ? parent : this))
      return element;
  return nullptr;
}

void CGUIEnvironment::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  // Without a skin nothing is added, and writeGUIElement then writes no tag for the root.
  if (!CurrentSkin)
    return;
  out->addEnum("Skin", CurrentSkin->getType(), GUISkinTypeNames);
  CurrentSkin->serializeAttributes(out, options);
}

void CGUIEnvironment::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  if (in->existsAttribute("Skin"))
  {
    const auto type = static_cast<E_GUI_SKIN_TYPE>(in->getEnumIndex("Skin", GUISkinTypeNames));
    // The skin is replaced only when the stored type differs; otherwise the present one takes over
    // the stored values.
    if (!CurrentSkin || CurrentSkin->getType() != type)
    {
      IGUISkin* skin = createSkin(type);
      setSkin(skin);
      skin->drop();
    }
    if (CurrentSkin)
      CurrentSkin->deserializeAttributes(in, options);
  }
  // The root's size comes from the render target, not from the file.
  RelativeRect = AbsoluteRect = screenRect(Driver);
}

IGUIButton* CGUIEnvironment::addButton(const core::rect<s32>& rectangle, IGUIElement* parent, s32 id,
                                       const wchar_t* text, const wchar_t* toolTipText)
{
  auto* button = new CGUIButton(this, parent ? parent : this, id, rectangle);
  if (text)
    button->setText(text);
  if (toolTipText)
    button->setToolTipText(toolTipText);
  // The parent holds a reference to the new button, so the one from new is given back, and the
  // returned pointer stays good while the button is in the tree. The other methods that create a
  // widget with new follow the same rule: to keep an element beyond that, a caller must grab it.
  button->drop();
  return button;
}

IGUIWindow* CGUIEnvironment::addWindow(const core::rect<s32>& rectangle, bool modal, const wchar_t* text,
                                       IGUIElement* parent, s32 id)
{
  if (!parent)
    parent = this;
  // The modal screen takes the parent's place, so the window is created inside it.
  if (modal)
    parent = addModalScreen(parent);
  auto* window = new CGUIWindow(this, parent, id, rectangle);
  if (text)
    window->setText(text);
  window->drop();
  return window;
}

IGUIElement* CGUIEnvironment::addModalScreen(IGUIElement* parent)
{
  auto* screen = new CGUIModalScreen(this, parent ? parent : this, -1);
  screen->drop();
  return screen;
}

IGUIWindow* CGUIEnvironment::addMessageBox(const wchar_t* caption, const wchar_t* text, bool modal, s32 flags,
                                           IGUIElement* parent, s32 id)
{
  if (!CurrentSkin)
    return nullptr;
  if (!parent)
    parent = this;
  const core::rect<s32> area = parent->getAbsolutePosition();
  const s32 width = CurrentSkin->getSize(EGDS_MESSAGE_BOX_WIDTH);
  const s32 height = CurrentSkin->getSize(EGDS_MESSAGE_BOX_HEIGHT);
  core::rect<s32> rectangle;
  // Coordinates are relative to the parent, so its size is enough for centring: 200 by 100 in 640
  // by 480 starts at (220, 190). This is worked out before a modal screen replaces the parent.
  rectangle.UpperLeftCorner.X = (area.getWidth() - width) / 2;
  rectangle.UpperLeftCorner.Y = (area.getHeight() - height) / 2;
  rectangle.LowerRightCorner = rectangle.UpperLeftCorner + core::position2d<s32>(width, height);
  if (modal)
    parent = addModalScreen(parent);
  auto* box = new CGUIMessageBox(this, caption, text, flags, parent, id, rectangle);
  box->drop();
  return box;
}

IGUIImage* CGUIEnvironment::addImage(const boost::intrusive_ptr<video::ITexture>& image,
                                     core::position2d<s32> position, bool useAlphaChannel, IGUIElement* parent,
                                     s32 id, const wchar_t* text)
{
  core::rect<s32> rectangle(position, position);
  // The element becomes as large as the texture; without a texture its rectangle stays empty.
  if (image)
    rectangle.LowerRightCorner += core::position2d<s32>(s32(image->getSize().Width), s32(image->getSize().Height));
  auto* element = new CGUIImage(this, parent ? parent : this, id, rectangle);
  if (text)
    element->setText(text);
  if (useAlphaChannel)
    element->setUseAlphaChannel(true);
  if (image)
    element->setImage(image);
  element->drop();
  return element;
}

IGUIImage* CGUIEnvironment::addImage(const core::rect<s32>& rectangle, IGUIElement* parent, s32 id,
                                     const wchar_t* text)
{
  auto* element = new CGUIImage(this, parent ? parent : this, id, rectangle);
  if (text)
    element->setText(text);
  element->drop();
  return element;
}

IGUICheckBox* CGUIEnvironment::addCheckBox(bool checked, const core::rect<s32>& rectangle, IGUIElement* parent,
                                           s32 id, const wchar_t* text)
{
  auto* box = new CGUICheckBox(checked, this, parent ? parent : this, id, rectangle);
  if (text)
    box->setText(text);
  box->drop();
  return box;
}

IGUIStaticText* CGUIEnvironment::addStaticText(const wchar_t* text, const core::rect<s32>& rectangle, bool border,
                                               bool wordWrap, IGUIElement* parent, s32 id, bool fillBackground)
{
  auto* element = new CGUIStaticText(text, border, this, parent ? parent : this, id, rectangle, fillBackground);
  element->setWordWrap(wordWrap);
  element->drop();
  return element;
}

IGUIScrollBar* CGUIEnvironment::addScrollBar(bool horizontal, const core::rect<s32>& rectangle, IGUIElement* parent,
                                             s32 id)
{
  auto* bar = new CGUIScrollBar(horizontal, this, parent ? parent : this, id, rectangle);
  bar->drop();
  return bar;
}

IGUIEditBox* CGUIEnvironment::addEditBox(const wchar_t* text, const core::rect<s32>& rectangle, bool border,
                                         IGUIElement* parent, s32 id)
{
  auto* box = new CGUIEditBox(text, border, this, parent ? parent : this, id, rectangle);
  box->drop();
  return box;
}

IGUIListBox* CGUIEnvironment::addListBox(const core::rect<s32>& rectangle, IGUIElement* parent, s32 id,
                                         bool drawBackground)
{
  auto* list = new CGUIListBox(this, parent ? parent : this, id, rectangle, true, drawBackground, false);
  // The skin's bank is preferred; without one the built-in font lends its own, if it is a bitmap
  // font.
  IGUISpriteBank* bank = CurrentSkin ? CurrentSkin->getSpriteBank() : nullptr;
  IGUIFont* builtIn = getBuiltInFont();
  if (!bank && builtIn && builtIn->getType() == EGFT_BITMAP)
    bank = static_cast<IGUIFontBitmap*>(builtIn)->getSpriteBank();
  list->setSpriteBank(bank);
  list->drop();
  return list;
}

IGUIComboBox* CGUIEnvironment::addComboBox(const core::rect<s32>& rectangle, IGUIElement* parent, s32 id)
{
  auto* box = new CGUIComboBox(this, parent ? parent : this, id, rectangle);
  box->drop();
  return box;
}

IGUISpinBox* CGUIEnvironment::addSpinBox(const wchar_t* text, const core::rect<s32>& rectangle, IGUIElement* parent,
                                         s32 id)
{
  auto* box = new CGUISpinBox(text, this, parent ? parent : this, id, rectangle);
  box->drop();
  return box;
}

IGUIInOutFader* CGUIEnvironment::addInOutFader(const core::rect<s32>* rectangle, IGUIElement* parent, s32 id)
{
  // Without a rectangle the fader covers the whole screen.
  auto* fader = new CGUIInOutFader(this, parent ? parent : this, id, rectangle ? *rectangle : screenRect(Driver));
  fader->drop();
  return fader;
}

IGUIContextMenu* CGUIEnvironment::addContextMenu(const core::rect<s32>& rectangle, IGUIElement* parent, s32 id)
{
  auto* menu = new CGUIContextMenu(this, parent ? parent : this, id, rectangle, true, true);
  menu->drop();
  return menu;
}

IGUIContextMenu* CGUIEnvironment::addMenu(IGUIElement* parent, s32 id)
{
  if (!parent)
    parent = this;
  // The menu is placed relative to its parent, so it starts at (0, 0) and takes just the parent's
  // width and height.
  const core::rect<s32> area = parent->getAbsolutePosition();
  auto* menu = new CGUIMenu(this, parent, id, core::rect<s32>(0, 0, area.getWidth(), area.getHeight()));
  menu->drop();
  return menu;
}

IGUIToolBar* CGUIEnvironment::addToolBar(IGUIElement* parent, s32 id)
{
  auto* bar = new CGUIToolBar(this, parent ? parent : this, id, core::rect<s32>(0, 0, 10, 10));
  bar->drop();
  return bar;
}

IGUITabControl* CGUIEnvironment::addTabControl(const core::rect<s32>& rectangle, IGUIElement* parent,
                                               bool fillBackground, bool border, s32 id)
{
  auto* control = new CGUITabControl(this, parent ? parent : this, rectangle, fillBackground, border, id);
  control->drop();
  return control;
}

IGUITab* CGUIEnvironment::addTab(const core::rect<s32>& rectangle, IGUIElement* parent, s32 id)
{
  auto* tab = new CGUITab(-1, this, parent ? parent : this, rectangle, id);
  tab->drop();
  return tab;
}

IGUITable* CGUIEnvironment::addTable(const core::rect<s32>& rectangle, IGUIElement* parent, s32 id,
                                     bool drawBackground)
{
  auto* table = new CGUITable(this, parent ? parent : this, id, rectangle, true, drawBackground, false);
  table->drop();
  return table;
}

// A TrueType font of a face at a size: the face is loaded once per key (from
// the named file or the file given), the font once per key and size; null
// when the face cannot be loaded or the size set.
IGUITTFont* CGUIEnvironment::getTTFont(const core::stringc& faceKey, const char* fileName, io::IReadFile* file,
                                       const core::stringc& fontKey, u32 size)
{
  // The face is looked up apart from the font because several sizes can share it. It stays in
  // Faces even when making the font fails below, ready for the next call.
  CGUITTFace* face = nullptr;
  for (const SFace& entry : Faces)
    if (entry.name == faceKey)
    {
      face = entry.face;
      break;
    }
  if (!face)
  {
    face = new CGUITTFace();
    // The file opens by the name as given: the key is lower-cased, the file
    // system may not be.
    if (!(fileName ? face->load(fileName) : face->load(file)))
    {
      face->drop();
      return nullptr;
    }
    Faces.push_back({faceKey, face});
  }
  for (const STTFont& entry : TTFonts)
    if (entry.size == size && entry.name == fontKey)
      return entry.font;
  auto* font = new CGUITTFont(Driver);
  if (!font->setFace(face, size, 0, video::SColor(0)))
  {
    font->drop();
    return nullptr;
  }
  TTFonts.push_back({fontKey, size, font});
  return font;
}

// A null name becomes an empty string, since the shared function takes null as the sign to read
// from the file object instead.
IGUITTFont* CGUIEnvironment::getTTFont(const char* fileName, u32 size)
{
  const core::stringc key = makeLowerCaseKey(fileName);
  return getTTFont(key, fileName ? fileName : "", nullptr, key, size);
}

// The file's own name makes both keys: lower-cased for the face, as it stands for the font.
IGUITTFont* CGUIEnvironment::getTTFont(io::IReadFile* file, u32 size)
{
  const char* name = file ? file->getFileName() : nullptr;
  return getTTFont(makeLowerCaseKey(name), nullptr, file, core::stringc(name ? name : ""), size);
}

bool CGUIEnvironment::removeTTFont(const core::stringc& faceKey, const core::stringc& fontKey, u32 size,
                                   const char* fileName, io::IReadFile* file)
{
  // Drops one size of a font and then tries to remove its face as well. removeTTFace refuses while
  // a remaining entry carries the name passed to it, so another size can keep the face listed.
  bool hasFace = false;
  for (const SFace& entry : Faces)
    hasFace = hasFace || entry.name == faceKey;
  if (!hasFace)
    return false;
  for (auto it = TTFonts.begin(); it != TTFonts.end(); ++it)
    if (it->size == size && it->name == fontKey)
    {
      it->font->drop();
      // Erasing makes the iterator unusable, so this branch returns instead of looping on.
      TTFonts.erase(it);
      if (fileName)
        removeTTFace(fileName);
      else
        removeTTFace(file);
      return true;
    }
  return false;
}

bool CGUIEnvironment::removeTTFont(const char* fileName, u32 size)
{
  const core::stringc key = makeLowerCaseKey(fileName);
  return removeTTFont(key, key, size, fileName ? fileName : "", nullptr);
}

bool CGUIEnvironment::removeTTFont(io::IReadFile* file, u32 size)
{
  const char* name = file ? file->getFileName() : nullptr;
  return removeTTFont(makeLowerCaseKey(name), core::stringc(name ? name : ""), size, nullptr, file);
}

// False means that the face is not listed or that a listed font still carries userName. On success
// just the list's reference goes.
bool CGUIEnvironment::removeTTFace(const core::stringc& faceKey, const core::stringc& userName)
{
  auto face = Faces.begin();
  while (face != Faces.end() && face->name != faceKey)
    ++face;
  if (face == Faces.end())
    return false;
  // The fonts' keys are compared with the name as passed.
  for (const STTFont& entry : TTFonts)
    if (entry.name == userName)
      return false;
  face->face->drop();
  Faces.erase(face);
  return true;
}

bool CGUIEnvironment::removeTTFace(const char* fileName)
{
  return removeTTFace(makeLowerCaseKey(fileName), core::stringc(fileName ? fileName : ""));
}

bool CGUIEnvironment::removeTTFace(io::IReadFile* file)
{
  const char* name = file ? file->getFileName() : nullptr;
  return removeTTFace(makeLowerCaseKey(name), core::stringc(name ? name : ""));
}
IGUIMeshViewer* CGUIEnvironment::addMeshViewer(const core::rect<s32>& rectangle, IGUIElement* parent, s32 id,
                                               const wchar_t* text)
{
  auto* viewer = new CGUIMeshViewer(this, parent ? parent : this, id, rectangle);
  if (text)
    viewer->setText(text);
  viewer->drop();
  return viewer;
}

IGUIFileOpenDialog* CGUIEnvironment::addFileOpenDialog(const wchar_t* title, bool modal, IGUIElement* parent, s32 id)
{
  if (!parent)
    parent = this;
  if (modal)
    parent = addModalScreen(parent);
  auto* dialog = new CGUIFileOpenDialog(title, this, parent, id);
  dialog->drop();
  return dialog;
}

IGUIColorSelectDialog* CGUIEnvironment::addColorSelectDialog(const wchar_t* title, bool modal, IGUIElement* parent,
                                                             s32 id)
{
  if (!parent)
    parent = this;
  if (modal)
    parent = addModalScreen(parent);
  auto* dialog = new CGUIColorSelectDialog(title, this, parent, id);
  dialog->drop();
  return dialog;
}
bool CGUIEnvironment::saveGUI(const char* fileName, IGUIElement* start)
{
  return io::writeXMLDocumentFile(FileSystem.get(), fileName,
                                  [&](io::IWriteFile* file) { return saveGUI(file, start); });
}

bool CGUIEnvironment::saveGUI(io::IWriteFile* file, IGUIElement* start)
{
  // Without a start element the whole tree is written, beginning with the root.
  return io::writeXMLDocument(FileSystem.get(), file,
                              [&](io::IXMLWriter* writer) { writeGUIElement(writer, start ? start : this); });
}

bool CGUIEnvironment::loadGUI(const char* fileName, IGUIElement* parent)
{
  io::IReadFile* file = FileSystem ? FileSystem->createAndOpenFile(fileName) : nullptr;
  if (!file)
  {
    core::logTextWithHint("Unable to open gui file", fileName ? fileName : "", ELL_ERROR);
    return false;
  }
  const bool loaded = loadGUI(file, parent);
  // Opened here, so given back here; the overload below leaves the file to its caller.
  file->drop();
  return loaded;
}

bool CGUIEnvironment::loadGUI(io::IReadFile* file, IGUIElement* parent)
{
  if (!file)
  {
    core::logText("Unable to open GUI file", ELL_ERROR);
    return false;
  }
  io::IXMLReader* reader = FileSystem ? FileSystem->createXMLReader(file) : nullptr;
  if (!reader)
  {
    core::logTextWithHint("GUI is not a valid XML file", file->getFileName(), ELL_ERROR);
    return false;
  }
  // readGUIElement consumes an element together with its children and closing tag, so this loop
  // steps over the top level. True at the end means that the XML was read, not that elements were
  // created.
  while (reader->read())
    readGUIElement(reader, parent);
  reader->drop();
  return true;
}

void CGUIEnvironment::writeGUIElement(io::IXMLWriter* writer, IGUIElement* node)
{
  if (!writer || !node || !FileSystem)
    return;
  io::IAttributes* attributes = FileSystem->createEmptyAttributes(nullptr);
  node->serializeAttributes(attributes, nullptr);

  const wchar_t* name = nullptr;
  // A node without attributes gets no tag of its own: name stays null, and its children are
  // written straight into the enclosing element.
  if (attributes->getAttributeCount() != 0)
  {
    if (node == static_cast<IGUIElement*>(this))
    {
      name = L"zorvex_gui";
      writer->writeElement(name, false);
    }
    else
    {
      name = L"element";
      const char* typeName = node->getTypeName();
      core::stringw type;
      for (const char* c = typeName ? typeName : ""; *c; ++c)
        type += static_cast<wchar_t>(*c);
      writer->writeElement(name, false, L"type", type.c_str());
    }
    writer->writeLineBreak();
    writer->writeLineBreak();
    io::CXMLAttributesWriter attributeWriter(writer, true, L"attributes");
    attributeWriter.write(attributes);
    writer->writeLineBreak();
  }

  // Children marked as sub-elements, such as the tooltip, are left out together with everything
  // below them.
  for (IGUIElement* child : node->getChildren())
    if (!child->isSubElement())
      writeGUIElement(writer, child);

  if (name)
  {
    writer->writeClosingTag(name);
    writer->writeLineBreak();
    writer->writeLineBreak();
  }
  attributes->drop();
}

namespace {

// Cuts each wide character down to a char, which keeps ASCII names intact. Null gives an empty
// string.
core::stringc narrowed(const wchar_t* text)
{
  core::stringc result;
  for (const wchar_t* c = text ? text : L""; *c; ++c)
    result += static_cast<char>(*c);
  return result;
}

bool isNamed(const wchar_t* name, const wchar_t* expected) { return name && std::wcscmp(name, expected) == 0; }

} // namespace

// Creates the element for the current tag, then reads on to its closing tag and recurses for
// nested elements. The calls share one reader, so a call has to stop at its own end tag for the
// caller's loop to go on at the right place.
void CGUIEnvironment::readGUIElement(io::IXMLReader* reader, IGUIElement* parent)
{
  if (!reader || !FileSystem)
    return;
  const io::EXML_NODE kind = reader->getNodeType();
  if (kind == io::EXN_NONE || kind == io::EXN_ELEMENT_END || kind == io::EXN_UNKNOWN)
    return;

  IGUIElement* node = nullptr;
  // The root tag stands for the environment itself and creates nothing; it is matched this way
  // only when no parent is given.
  if (kind == io::EXN_ELEMENT && isNamed(reader->getNodeName(), L"zorvex_gui") && !parent)
  {
    node = this;
  }
  else if (kind == io::EXN_ELEMENT && isNamed(reader->getNodeName(), L"element"))
  {
    const core::stringc type = narrowed(reader->getAttributeValue(L"type"));
    node = addElementByType(type.c_str(), parent);
    if (!node)
      core::logTextWithHint("Could not create GUI element of unknown type", type.c_str(), ELL_INFORMATION);
  }
  // The element stays alive while its part of the file is read, even when
  // reading its children takes it out of the tree.
  if (node)
    node->grab();

  // Counts the nesting for the limit tested below. Nothing returns between here and the matching
  // decrement, which keeps the count balanced.
  ++ReadDepth;
  while (reader->read())
  {
    const wchar_t* name = reader->getNodeName();
    if (reader->getNodeType() == io::EXN_ELEMENT)
    {
      if (isNamed(name, L"attributes"))
      {
        io::IAttributes* attributes = FileSystem->createEmptyAttributes(Driver);
        io::CXMLAttributesReader attributeReader(reader, true, L"attributes");
        attributeReader.read(attributes);
        // The block has been read even without a node, to move the reader past it; its values are
        // then thrown away.
        if (node)
          node->deserializeAttributes(attributes, nullptr);
        attributes->drop();
      }
      else if ((isNamed(name, L"element") || isNamed(name, L"zorvex_gui")) && ReadDepth <= MaxReadDepth)
      {
        // Reached only while the depth is within MaxReadDepth, which bounds the recursion however
        // deeply a file is nested.
        readGUIElement(reader, node);
      }
      else
      {
        core::logTextWithHint("Found unknown element in zorvex GUI file", narrowed(name).c_str(), ELL_INFORMATION);
      }
    }
    else if (reader->getNodeType() == io::EXN_ELEMENT_END &&
             (isNamed(name, L"element") || isNamed(name, L"zorvex_gui")))
    {
      // Nested calls consume the end tags of their own elements, so the one met here closes the
      // present element. At the end of the file read returns false and ends the loop too.
      break;
    }
  }
  --ReadDepth;
  if (node)
    node->drop();
}

} // namespace zorvex::gui
