// The message box: layout, keys and answers.
#include "zorvex/gui/CGUIMessageBox.h"

#include <cmath>

#include "GUIWidgetSupport.h"
#include "zorvex/gui/IGUIButton.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/gui/IGUIStaticText.h"
#include "zorvex/io/IAttributes.h"

namespace zorvex::gui {

using namespace detail;

// Builds a window with a text and up to four answer buttons, and reports the user's choice to the
// parent as one GUI event before removing itself. refreshControls creates, places or discards the
// children according to Flags, and runs from the constructor and again after the attributes are
// read. Keys and button clicks both end in answer. A key answers in two steps: going down marks
// the button and sets Pressed, and letting go gives the answer. The box keeps its own reference to
// the text and to each button.
CGUIMessageBox::CGUIMessageBox(IGUIEnvironment* environment, const wchar_t* caption, const wchar_t* text, s32 flags,
                               IGUIElement* parent, s32 id, const core::rect<s32>& rectangle)
    : CGUIWindow(environment, parent, id, rectangle), Flags(flags), MessageText(text ? text : L"")
{
  Type = EGUIET_MESSAGE_BOX;
  environment->setFocus(nullptr);
  getMaximizeButton()->remove();
  getMinimizeButton()->remove();
  if (caption)
    setText(caption);
  // The box must hold the focus before refreshControls runs, because that method passes it on to
  // the first button only in this case.
  environment->setFocus(this);
  refreshControls();
}

// Gives back the references taken with grab in refreshControls. Pointers are null for buttons the
// flags do not ask for.
CGUIMessageBox::~CGUIMessageBox()
{
  if (StaticText)
    StaticText->drop();
  for (IGUIButton* button : {OkButton, CancelButton, YesButton, NoButton})
    if (button)
      button->drop();
}

// Can run repeatedly: existing children are reused and moved, and only missing ones are created.
// Without a skin or a parent there is nothing to measure against, so the layout stays as it is.
void CGUIMessageBox::refreshControls()
{
  IGUISkin* skin = Environment->getSkin();
  if (!skin || !Parent)
    return;

  const s32 bh = skin->getSize(EGDS_BUTTON_HEIGHT);
  const s32 bw = skin->getSize(EGDS_BUTTON_WIDTH);
  const s32 titleHeight = skin->getSize(EGDS_WINDOW_BUTTON_WIDTH) + 2;
  const s32 gap = skin->getSize(EGDS_WINDOW_BUTTON_WIDTH);

  // With a button of 80 by 30, a window button of 15 and a box 500 wide, the text is 420 wide,
  // starts at x 40 and at y 15 + 17 = 32.
  const s32 width = AbsoluteClippingRect.getWidth();
  const s32 height = AbsoluteClippingRect.getHeight();
  const s32 tw = width - bw;
  // Only a provisional height, 110 for a box 200 high; the measured text height replaces it below.
  s32 th = height - 3 * bh;
  const s32 x0 = (width - tw) / 2;
  const s32 y0 = bh / 2 + titleHeight;
  const core::rect<s32> textRect(x0, y0, x0 + tw, y0 + th);

  if (StaticText)
  {
    StaticText->setRelativePosition(textRect);
    StaticText->setText(MessageText.c_str());
  }
  else
  {
    StaticText = Environment->addStaticText(MessageText.c_str(), textRect, false, false, this, -1, false);
    StaticText->setWordWrap(true);
    StaticText->setSubElement(true);
    StaticText->grab();
  }

  // Measured after the width and the text are set, because word wrapping makes the height depend
  // on both.
  th = StaticText->getTextHeight();
  core::rect<s32> fitted = StaticText->getRelativePosition();
  fitted.LowerRightCorner.Y = fitted.UpperLeftCorner.Y + th;
  StaticText->setRelativePosition(fitted);

  // Room for the title, the text and two and a half button heights: 75 + 17 + 40 = 132 for a text
  // 40 high. In a parent 600 high the box then runs from 234 to 366.
  const s32 boxHeight = s32(std::floor(f32(bh) * 2.5f)) + titleHeight + th;
  core::rect<s32> boxRect = RelativeRect;
  boxRect.UpperLeftCorner.Y = (Parent->getAbsolutePosition().getHeight() - boxHeight) / 2;
  boxRect.LowerRightCorner.Y = boxRect.UpperLeftCorner.Y + boxHeight;
  setRelativePosition(boxRect);

  s32 count = 0;
  // Counts the set bits among the lowest four of Flags, so every button flag must lie there for
  // the row to be centred.
  for (s32 bit = 0; bit < 4; ++bit)
    count += (Flags >> bit) & 1;
  const s32 boxWidth = AbsoluteClippingRect.getWidth();
  core::rect<s32> buttonRect;
  // Each button counts with one gap. Two buttons in a box 500 wide start at (500 - 2 * 95) / 2 =
  // 155.
  buttonRect.UpperLeftCorner.X = (boxWidth - count * (bw + gap)) / 2;
  buttonRect.LowerRightCorner.X = buttonRect.UpperLeftCorner.X + bw;
  // Half a button height below the text: 32 + 15 + 40 = 87, so the row ends at 117 and leaves 15
  // below it in a box 132 high.
  buttonRect.UpperLeftCorner.Y = y0 + bh / 2 + th;
  buttonRect.LowerRightCorner.Y = buttonRect.UpperLeftCorner.Y + bh;

  // Each row refers to the member pointer itself, so assigning row.button in the loop changes the
  // box. The order here is the order from left to right.
  const struct
  {
    IGUIButton*& button;
    s32 flag;
    E_GUI_DEFAULT_TEXT caption;
  } rows[] = {{OkButton, EMBF_OK, EGDT_MSG_BOX_OK},
              {CancelButton, EMBF_CANCEL, EGDT_MSG_BOX_CANCEL},
              {YesButton, EMBF_YES, EGDT_MSG_BOX_YES},
              {NoButton, EMBF_NO, EGDT_MSG_BOX_NO}};
  IGUIButton* first = nullptr;
  for (const auto& row : rows)
  {
    if (Flags & row.flag)
    {
      if (!row.button)
      {
        row.button = Environment->addButton(buttonRect, this, -1, nullptr, nullptr);
        row.button->setSubElement(true);
        row.button->grab();
      }
      else
        row.button->setRelativePosition(buttonRect);
      row.button->setText(skin->getDefaultText(row.caption));
      // Moves on only after a button that is present, so absent ones leave no hole in the row.
      buttonRect += core::position2d<s32>(bw + gap, 0);
      if (!first)
        first = row.button;
    }
    else if (row.button)
    {
      // The member is cleared first, so nothing that runs during the removal finds the button
      // through the box. The box's own reference goes last.
      IGUIButton* button = row.button;
      row.button = nullptr;
      button->remove();
      button->drop();
    }
  }
  // Focus held elsewhere is left alone, so a later refresh does not steal it.
  if (Environment->hasFocus(this) && first)
    Environment->setFocus(first);
}

// The parent hears of the answer while the box is still attached, and only then is the box
// removed.
bool CGUIMessageBox::answer(E_GUI_EVENT_TYPE kind)
{
  // The box may lose its last reference when it leaves its parent.
  SElementHold self(this);
  if (Parent)
  {
    // The handler may release the parent too, so it is held until the call returns.
    SElementHold parent(Parent);
    Parent->onEvent(makeGUIEvent(this, kind));
  }
  remove();
  return true;
}

bool CGUIMessageBox::onEvent(const SEvent& event)
{
  if (!isEnabled())
    return CGUIWindow::onEvent(event);

  if (event.EventType == EET_KEY_INPUT_EVENT)
  {
    const s32 code = event.KeyInput.Key;
    const auto press = [this](IGUIButton* button) {
      if (!button)
        return;
      button->setPressed(true);
      Pressed = true;
    };
    if (event.KeyInput.PressedDown)
    {
      switch (code)
      {
      case KeyReturn:
        press(OkButton);
        break;
      case KeyEscape:
        // Escape during a pending key press takes that press back: the buttons come up, and
        // letting the first key go no longer answers.
        if (Pressed)
        {
          for (IGUIButton* button : {OkButton, YesButton, NoButton})
            if (button)
              button->setPressed(false);
          Pressed = false;
        }
        else if (CancelButton)
          press(CancelButton);
        else if (getCloseButton() && getCloseButton()->isVisible())
          press(getCloseButton());
        break;
      case KeyY:
        press(YesButton);
        break;
      case KeyN:
        press(NoButton);
        break;
      default:
        break;
      }
      return CGUIWindow::onEvent(event);
    }
    // Letting go counts only after a press seen here, so a key that was already down when the box
    // opened does not answer it.
    if (Pressed)
    {
      if (OkButton && code == KeyReturn)
        return answer(GUI_EVENT_MESSAGE_BOX_OK);
      if ((CancelButton || getCloseButton()) && code == KeyEscape)
        return answer(GUI_EVENT_MESSAGE_BOX_CANCEL);
      if (YesButton && code == KeyY)
        return answer(GUI_EVENT_MESSAGE_BOX_YES);
      if (NoButton && code == KeyN)
        return answer(GUI_EVENT_MESSAGE_BOX_NO);
    }
    return CGUIWindow::onEvent(event);
  }

  if (event.EventType == EET_GUI_EVENT && event.GUIEvent.EventType == GUI_EVENT_BUTTON_CLICKED)
  {
    IGUIElement* caller = event.GUIEvent.Caller;
    if (OkButton && caller == OkButton)
      return answer(GUI_EVENT_MESSAGE_BOX_OK);
    // Closing the window means cancel, whether or not there is a Cancel button.
    if ((CancelButton && caller == CancelButton) || caller == getCloseButton())
      return answer(GUI_EVENT_MESSAGE_BOX_CANCEL);
    if (YesButton && caller == YesButton)
      return answer(GUI_EVENT_MESSAGE_BOX_YES);
    if (NoButton && caller == NoButton)
      return answer(GUI_EVENT_MESSAGE_BOX_NO);
  }
  return CGUIWindow::onEvent(event);
}

void CGUIMessageBox::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  IGUIElement::serializeAttributes(out, options);
  out->addBool("OkayButton", (Flags & EMBF_OK) != 0);
  out->addBool("CancelButton", (Flags & EMBF_CANCEL) != 0);
  out->addBool("YesButton", (Flags & EMBF_YES) != 0);
  out->addBool("NoButton", (Flags & EMBF_NO) != 0);
  out->addStringW("MessageText", MessageText.c_str());
}

void CGUIMessageBox::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  // Starts from zero so that buttons absent from the attributes disappear.
  Flags = 0;
  Flags |= in->getBool("OkayButton") ? EMBF_OK : 0;
  Flags |= in->getBool("CancelButton") ? EMBF_CANCEL : 0;
  Flags |= in->getBool("YesButton") ? EMBF_YES : 0;
  Flags |= in->getBool("NoButton") ? EMBF_NO : 0;
  MessageText = in->getStringW("MessageText");
  IGUIElement::deserializeAttributes(in, options);
  // Comes after the base class has read its attributes, so the layout works from the new
  // rectangle, flags and text.
  refreshControls();
}

} // namespace zorvex::gui
