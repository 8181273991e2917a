// The window: its title-bar buttons, dragging, bringing itself to the
// front, closing with the parent's consent, and its drawing.
#include "zorvex/gui/CGUIWindow.h"

#include "GUIWidgetSupport.h"
#include "zorvex/gui/IGUIButton.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUISkin.h"

namespace zorvex::gui {

using namespace detail;

// Builds a window whose three title-bar buttons are sub-elements, and steers it through the events
// that reach it. A press on the left button starts a drag, each following move shifts the window
// by the pointer's step, and a release or lost focus ends it. Clicking the close button first
// offers the closing to the parent, and the window leaves the tree only if the parent does not
// claim that event. Drawing paints the skin's background and title before the children, so the
// buttons lie on top.
CGUIWindow::CGUIWindow(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::rect<s32>& rectangle)
    : IGUIWindow(EGUIET_WINDOW, environment, parent, id, rectangle)
{
  IGUISkin* skin = environment->getSkin();
  // This width and the English tips serve when the environment has no skin; the buttons then get
  // no sprites.
  s32 bw = 15;
  IGUISpriteBank* bank = nullptr;
  video::SColor symbol(255, 255, 255, 255);
  const wchar_t* closeTip = L"Close";
  const wchar_t* restoreTip = L"Restore";
  const wchar_t* minimizeTip = L"Minimize";
  if (skin)
  {
    bw = skin->getSize(EGDS_WINDOW_BUTTON_WIDTH);
    bank = skin->getSpriteBank();
    symbol = skin->getColor(EGDC_WINDOW_SYMBOL);
    closeTip = skin->getDefaultText(EGDT_WINDOW_CLOSE);
    restoreTip = skin->getDefaultText(EGDT_WINDOW_RESTORE);
    minimizeTip = skin->getDefaultText(EGDT_WINDOW_MINIMIZE);
  }

  // The buttons are laid out from the right edge: 4 pixels of margin, then 2 between neighbours.
  // In a window 200 wide with bw 15 they start at x 181, 164 and 147.
  s32 x = RelativeRect.getWidth() - bw - 4;
  const auto buttonRect = [&] { return core::rect<s32>(x, 3, x + bw, bw + 3); };
  CloseButton = environment->addButton(buttonRect(), this, -1, L"", closeTip);
  x -= bw + 2;
  MaximizeButton = environment->addButton(buttonRect(), this, -1, L"", restoreTip);
  // A hidden button still keeps its slot, so showing it later needs no new layout.
  MaximizeButton->setVisible(false);
  x -= bw + 2;
  MinimizeButton = environment->addButton(buttonRect(), this, -1, L"", minimizeTip);
  MinimizeButton->setVisible(false);

  const struct
  {
    IGUIButton* button;
    E_GUI_DEFAULT_ICON icon;
  } buttons[] = {{CloseButton, EGDI_WINDOW_CLOSE},
                 {MaximizeButton, EGDI_WINDOW_RESTORE},
                 {MinimizeButton, EGDI_WINDOW_MINIMIZE}};
  for (const auto& entry : buttons)
  {
    entry.button->setSubElement(true);
    entry.button->setTabStop(false);
    // Both horizontal edges follow the window's right side and both vertical ones its top, so a
    // resize keeps the buttons in the corner at their size.
    entry.button->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
    // A bank can only come from a skin, so the skin needs no null test of its own in here.
    if (bank)
    {
      entry.button->setSpriteBank(bank);
      const s32 icon = s32(skin->getIcon(entry.icon));
      entry.button->setSprite(EGBS_BUTTON_UP, icon, symbol, false);
      entry.button->setSprite(EGBS_BUTTON_DOWN, icon, symbol, false);
    }
    // The window's own reference, given back in the destructor, keeps the pointer valid even if
    // the button is removed from the children.
    entry.button->grab();
  }

  // This must come before setTabOrder: a negative order asks for the next free number, and a tab
  // group looks for it among the groups of the whole tree.
  setTabGroup(true);
  setTabStop(true);
  setTabOrder(-1);
}

CGUIWindow::~CGUIWindow()
{
  if (MinimizeButton)
    MinimizeButton->drop();
  if (MaximizeButton)
    MaximizeButton->drop();
  if (CloseButton)
    CloseButton->drop();
}

bool CGUIWindow::onEvent(const SEvent& event)
{
  if (!isEnabled())
    return IGUIElement::onEvent(event);

  switch (event.EventType)
  {
  case EET_GUI_EVENT:
    switch (event.GUIEvent.EventType)
    {
    case GUI_EVENT_FOCUS_LOST:
      Dragging = false;
      break;
    case GUI_EVENT_FOCUSED:
      // Focus on any descendant raises the window too, not just focus on the window itself.
      if (Parent && isWithin(event.GUIEvent.Caller, this))
        Parent->bringToFront(this);
      break;
    case GUI_EVENT_BUTTON_CLICKED:
      if (event.GUIEvent.Caller == CloseButton)
      {
        // Removing itself may give back the last reference but one.
        SElementHold self(this);
        // True from the parent means it has dealt with the closing, so the window stays where it
        // is.
        if (Parent && postToParent(this, makeGUIEvent(this, GUI_EVENT_CLOSED)))
          return true;
        remove();
        return true;
      }
      break;
    default:
      break;
    }
    break;
  case EET_MOUSE_INPUT_EVENT:
    switch (event.MouseInput.Event)
    {
    case EMIE_LMOUSE_PRESSED_DOWN:
      DragStart = core::position2d<s32>(event.MouseInput.X, event.MouseInput.Y);
      Dragging = true;
      if (Parent)
        Parent->bringToFront(this);
      return true;
    case EMIE_LMOUSE_LEFT_UP:
      Dragging = false;
      return true;
    case EMIE_MOUSE_MOVED:
      if (!Dragging)
        break;
      if (Parent)
      {
        const core::rect<s32> p = Parent->getAbsolutePosition();
        const s32 x = event.MouseInput.X;
        const s32 y = event.MouseInput.Y;
        // Moves at or beyond the parent's border are swallowed without updating DragStart. When
        // the pointer returns, the window catches up in a single step and keeps its grip point.
        if (x < p.UpperLeftCorner.X + 1 || x > p.LowerRightCorner.X - 1 || y < p.UpperLeftCorner.Y + 1 ||
            y > p.LowerRightCorner.Y - 1)
          return true;
      }
      // Only the step since the last handled move is applied: from (100, 50) to (110, 45) the
      // offset is (10, -5). DragStart must then advance, or the same distance would be added
      // again.
      move(core::position2d<s32>(event.MouseInput.X - DragStart.X, event.MouseInput.Y - DragStart.Y));
      DragStart = core::position2d<s32>(event.MouseInput.X, event.MouseInput.Y);
      return true;
    default:
      break;
    }
    break;
  default:
    break;
  }
  return IGUIElement::onEvent(event);
}

void CGUIWindow::draw()
{
  // The base class tests visibility only for the children, so the background needs this test of
  // its own.
  if (!isVisible())
    return;
  // Without a skin only the children draw.
  if (IGUISkin* skin = Environment->getSkin())
  {
    core::rect<s32> title = skin->drawWindowBackground(this, true, skin->getColor(EGDC_ACTIVE_BORDER), AbsoluteRect,
                                                       &AbsoluteClippingRect);
    if (!Text.empty())
    {
      title.UpperLeftCorner.X += skin->getSize(EGDS_TEXT_DISTANCE_X);
      title.UpperLeftCorner.Y += skin->getSize(EGDS_TEXT_DISTANCE_Y);
      title.LowerRightCorner.X -= skin->getSize(EGDS_WINDOW_BUTTON_WIDTH) - 5;
      if (IGUIFont* font = skin->getFont(windowFont))
        font->draw(Text.c_str(), title, skin->getColor(EGDC_ACTIVE_CAPTION), false, true, &AbsoluteClippingRect);
    }
  }
  IGUIElement::draw();
}

} // namespace zorvex::gui
