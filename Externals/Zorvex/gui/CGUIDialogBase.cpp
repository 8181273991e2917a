// The dialogs' shared frame: buttons, dragging, closing and drawing.
#include "zorvex/gui/CGUIDialogBase.h"

#include "GUIWidgetSupport.h"
#include "zorvex/gui/IGUIButton.h"
#include "zorvex/gui/IGUIColorSelectDialog.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUIFileOpenDialog.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUISkin.h"

namespace zorvex::gui {

using namespace detail;

namespace {

// The result is relative to the parent, so the parent's own corner is not added. A 350 by 200 box
// in an 800 by 600 parent starts at (225, 200); a parent smaller than the box gives a negative
// corner. The parent must not be null.
core::rect<s32> centredIn(const IGUIElement* parent, s32 width, s32 height)
{
  const core::rect<s32> area = parent->getAbsolutePosition();
  const s32 x = (area.getWidth() - width) / 2;
  const s32 y = (area.getHeight() - height) / 2;
  return core::rect<s32>(x, y, x + width, y + height);
}

} // namespace

// Base members are reached through this-> because the base class depends on the template
// parameter. The dialog takes its own reference to the three buttons, so the pointers compared in
// onEvent stay valid until the destructor drops them.
template <class Interface>
CGUIDialogBase<Interface>::CGUIDialogBase(E_GUI_ELEMENT_TYPE type, const wchar_t* title,
                                          IGUIEnvironment* environment, IGUIElement* parent, s32 id, s32 height,
                                          bool removeFocusOnRelease)
    : Interface(type, environment, parent, id, centredIn(parent, Width, height)),
      RemoveFocusOnRelease(removeFocusOnRelease)
{
  if (title)
    this->setText(title);
  IGUISkin* skin = environment->getSkin();
  const s32 bw = skin ? skin->getSize(EGDS_WINDOW_BUTTON_WIDTH) : 15;
  // With a button width of 15, the close button runs from Width - 19 to Width - 4.
  CloseButton = environment->addButton(core::rect<s32>(Width - bw - 4, 3, Width - 4, 3 + bw), this, -1, L"",
                                       skin ? skin->getDefaultText(EGDT_WINDOW_CLOSE) : L"Close");
  makeSubControl(CloseButton, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
  if (IGUISpriteBank* bank = skin ? skin->getSpriteBank() : nullptr)
  {
    CloseButton->setSpriteBank(bank);
    const s32 icon = s32(skin->getIcon(EGDI_WINDOW_CLOSE));
    const video::SColor symbol = skin->getColor(EGDC_WINDOW_SYMBOL);
    CloseButton->setSprite(EGBS_BUTTON_UP, icon, symbol, false);
    CloseButton->setSprite(EGBS_BUTTON_DOWN, icon, symbol, false);
  }
  CloseButton->grab();

  OkButton = environment->addButton(core::rect<s32>(Width - 80, 30, Width - 10, 50), this, -1,
                                    skin ? skin->getDefaultText(EGDT_MSG_BOX_OK) : L"OK");
  CancelButton = environment->addButton(core::rect<s32>(Width - 80, 55, Width - 10, 75), this, -1,
                                        skin ? skin->getDefaultText(EGDT_MSG_BOX_CANCEL) : L"Cancel");
  for (IGUIButton* button : {OkButton, CancelButton})
  {
    button->setSubElement(true);
    button->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
    button->grab();
  }
}

template <class Interface>
CGUIDialogBase<Interface>::~CGUIDialogBase()
{
  CloseButton->drop();
  OkButton->drop();
  CancelButton->drop();
}

// Posts the outcome before the removal, while the dialog still has a parent to receive it. The
// hold keeps the dialog alive through both steps, even if a listener removes it first. The result
// is true so that a handler can return this call directly.
template <class Interface>
bool CGUIDialogBase<Interface>::close(E_GUI_EVENT_TYPE outcome)
{
  SElementHold self(this);
  postToParent(this, makeGUIEvent(this, outcome));
  this->remove();
  return true;
}

// Deals with closing and dragging and passes what is left to onDialogEvent. A click on the OK
// button is not handled here, so it goes on to that method.
template <class Interface>
bool CGUIDialogBase<Interface>::onEvent(const SEvent& event)
{
  if (!this->isEnabled())
    return IGUIElement::onEvent(event);
  if (event.EventType == EET_GUI_EVENT)
  {
    const IGUIElement* caller = event.GUIEvent.Caller;
    if (event.GUIEvent.EventType == GUI_EVENT_BUTTON_CLICKED && (caller == CloseButton || caller == CancelButton))
      return close(GUI_EVENT_DIALOG_CANCELLED);
    // A drag ends with the loss of focus, since the button release may then go to another element.
    if (event.GUIEvent.EventType == GUI_EVENT_FOCUS_LOST)
      Dragging = false;
  }
  else if (event.EventType == EET_MOUSE_INPUT_EVENT)
  {
    const core::position2d<s32> mouse(event.MouseInput.X, event.MouseInput.Y);
    switch (event.MouseInput.Event)
    {
    case EMIE_LMOUSE_PRESSED_DOWN:
      DragStart = mouse;
      Dragging = true;
      this->Environment->setFocus(this);
      return true;
    case EMIE_LMOUSE_LEFT_UP:
      Dragging = false;
      if (RemoveFocusOnRelease)
        this->Environment->removeFocus(this);
      return true;
    case EMIE_MOUSE_MOVED:
      if (!Dragging)
        break;
      if (const IGUIElement* parent = this->getParent())
      {
        const core::rect<s32> p = parent->getAbsolutePosition();
        // The pointer has to be at least one pixel inside the parent: with edges at 0 and 800, x
        // from 1 to 799 moves the dialog. Outside, DragStart stays as it is, so the dialog catches
        // up by the whole distance when the pointer returns.
        if (mouse.X < p.UpperLeftCorner.X + 1 || mouse.Y < p.UpperLeftCorner.Y + 1 ||
            mouse.X > p.LowerRightCorner.X - 1 || mouse.Y > p.LowerRightCorner.Y - 1)
          return true;
      }
      // Moves by the step since the last event: from (100, 100) to (104, 98) that is (4, -2).
      // DragStart has to follow, or the next event would count this step again.
      this->move(core::position2d<s32>(mouse.X - DragStart.X, mouse.Y - DragStart.Y));
      DragStart = mouse;
      return true;
    default:
      break;
    }
  }
  return onDialogEvent(event);
}

template <class Interface>
void CGUIDialogBase<Interface>::draw()
{
  if (!this->isVisible())
    return;
  if (IGUISkin* skin = this->Environment->getSkin())
  {
    core::rect<s32> title = skin->drawWindowBackground(this, true, skin->getColor(EGDC_ACTIVE_BORDER),
                                                       this->AbsoluteRect, &this->AbsoluteClippingRect);
    if (!this->Text.empty())
    {
      title.UpperLeftCorner.X += 2;
      // Keeps the caption clear of the close button: a button width of 15 takes 20 off the right.
      title.LowerRightCorner.X -= 5 + skin->getSize(EGDS_WINDOW_BUTTON_WIDTH);
      if (IGUIFont* font = skin->getFont(windowFont))
        font->draw(this->Text.c_str(), title, skin->getColor(EGDC_ACTIVE_CAPTION), false, true,
                   &this->AbsoluteClippingRect);
    }
  }
  IGUIElement::draw();
}

// The template's bodies are in this source file, so a dialog built on a further interface needs
// its own line here to link.
template class CGUIDialogBase<IGUIColorSelectDialog>;
template class CGUIDialogBase<IGUIFileOpenDialog>;

} // namespace zorvex::gui
