// The menu bar: its row of items, drop-downs hanging below it, clicks and
// mouse tracking while it holds the focus, and drawing.
#include "zorvex/gui/CGUIMenu.h"

#include "GUIWidgetSupport.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUISkin.h"

namespace zorvex::gui {

using namespace detail;

// Lays the items out in one row and hangs each drop-down under its item, then turns mouse input
// into highlighting, opening and choosing. recalculateSize stores each item's offset and size
// relative to the bar; getHRect adds the bar's absolute position to give the rectangle that draw
// paints. onEvent handles clicks and moves, and folds the drop-downs away when the focus leaves
// the bar. The offsets are as fresh as the last recalculateSize, so a change to the items or the
// font needs another call.
CGUIMenu::CGUIMenu(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::rect<s32>& rectangle)
    : CGUIContextMenu(environment, parent, id, rectangle, false, true)
{
  Type = EGUIET_MENU;
  setNotClipped(false);
  recalculateSize();
}

// Without a font only the bar's strip is placed, and the items keep the offsets and sizes they
// had.
void CGUIMenu::recalculateSize()
{
  IGUISkin* skin = Environment->getSkin();
  IGUIFont* font = skin ? skin->getFont(menuFont) : nullptr;
  if (!font)
  {
    if (Parent)
      setRelativePosition(core::rect<s32>(0, 0, Parent->getAbsolutePosition().LowerRightCorner.X,
                                          menuHeight(skin)));
    return;
  }

  const s32 height = font->getDimension(L"A").Height + 5;
  s32 x = 0;
  // Each item starts where the one before ended. Text widths of 30 and 50 become 50 and 70 with
  // the padding, so the offsets are 0 and 50 and x ends at 120.
  for (SItem& item : Items)
  {
    if (item.isSeparator)
    {
      // A separator has no width in a bar, so it does not shift the next item, and draw skips it.
      item.dim = core::dimension2d<s32>(0, height);
    }
    else
    {
      item.dim = font->getDimension(item.text.c_str());
      item.dim.Width += 20;
    }
    item.offset = x;
    x += item.dim.Width;
  }
  const s32 width = Parent ? Parent->getAbsolutePosition().getWidth() : x;
  setRelativePosition(core::rect<s32>(0, 0, width, height));

  for (SItem& item : Items)
    if (item.subMenu)
    {
      // A drop-down keeps its size and is only moved. Its place is relative to the bar, so a top
      // equal to the bar's height puts it directly below.
      const core::rect<s32> r = item.subMenu->getAbsolutePosition();
      item.subMenu->setRelativePosition(
          core::rect<s32>(item.offset, height, item.offset + r.getWidth(), height + r.getHeight()));
    }
}

core::rect<s32> CGUIMenu::getHRect(const SItem& item, const core::rect<s32>& absolute) const
{
  return core::rect<s32>(absolute.UpperLeftCorner.X + item.offset, absolute.UpperLeftCorner.Y,
                         absolute.UpperLeftCorner.X + item.offset + item.dim.Width, absolute.LowerRightCorner.Y);
}

core::rect<s32> CGUIMenu::getRect(const SItem& item, const core::rect<s32>& absolute) const
{
  return getHRect(item, absolute);
}

void CGUIMenu::updateAbsolutePosition()
{
  // The width is taken from the parent before the base class computes the rectangles, so the bar
  // follows a resized parent in the same update.
  if (Parent)
    DesiredRect.LowerRightCorner.X = Parent->getAbsolutePosition().getWidth();
  IGUIElement::updateAbsolutePosition();
}

bool CGUIMenu::onEvent(const SEvent& event)
{
  if (!isEnabled())
    return IGUIElement::onEvent(event);

  switch (event.EventType)
  {
  case EET_GUI_EVENT:
    if (event.GUIEvent.Caller != this)
      break;
    // Focus that moves to an element belonging to the menu must not close the drop-downs.
    if (event.GUIEvent.EventType == GUI_EVENT_FOCUS_LOST && !isInside(event.GUIEvent.Element))
    {
      closeAllSubMenus();
      Highlighted = -1;
    }
    else if (event.GUIEvent.EventType == GUI_EVENT_FOCUSED && Parent)
    {
      Parent->bringToFront(this);
    }
    break;
  case EET_MOUSE_INPUT_EVENT: {
    const core::position2d<s32> p(event.MouseInput.X, event.MouseInput.Y);
    if (event.MouseInput.Event == EMIE_LMOUSE_LEFT_UP)
    {
      // The receiver of a chosen item may remove the bar.
      SElementHold self(this);
      if (!Environment->hasFocus(this))
        Environment->setFocus(this);
      if (Parent)
        Parent->bringToFront(this);
      // Read before anything below changes it: a click on the bar while a drop-down shows must end
      // with all of them closed.
      const bool open = hasOpenSubMenu();
      if (detail::isInside(this, p.X, p.Y))
      {
        highlight(p, true);
        if (open)
          closeAllSubMenus();
      }
      else
      {
        clickAndLetGo(p);
        highlight(p, true);
      }
      return true;
    }
    if (event.MouseInput.Event == EMIE_MOUSE_MOVED)
    {
      // A move opens another drop-down only if one is open already; otherwise it just changes the
      // highlight.
      if (Environment->hasFocus(this))
        highlight(p, hasOpenSubMenu());
      return true;
    }
    break;
  }
  default:
    break;
  }
  return IGUIElement::onEvent(event);
}

void CGUIMenu::draw()
{
  if (!isVisible())
    return;
  IGUISkin* skin = Environment->getSkin();
  if (!skin)
    return;
  IGUIFont* font = skin->getFont(menuFont);
  followFont(font);

  skin->drawToolBarPane(this, AbsoluteRect, &AbsoluteClippingRect);
  for (u32 i = 0; i < Items.size(); ++i)
  {
    const SItem& item = Items[i];
    if (item.isSeparator)
      continue;
    const core::rect<s32> r = getRect(item, AbsoluteRect);
    E_GUI_DEFAULT_COLOR colour = item.enabled ? EGDC_BUTTON_TEXT : EGDC_GRAY_TEXT;
    // Highlighted is -1 when nothing is marked, hence the signed comparison.
    if (s32(i) == Highlighted && item.enabled)
    {
      skin->drawSunkenPane(this, skin->getColor(EGDC_3D_DARK_SHADOW), true, true, r, &AbsoluteClippingRect);
      colour = EGDC_HIGH_LIGHT_TEXT;
    }
    if (font)
      font->draw(item.text.c_str(), r, skin->getColor(colour), true, true, &AbsoluteClippingRect);
  }
  IGUIElement::draw();
}

} // namespace zorvex::gui
