#pragma once
// What the colour-select and file-open dialogs share: a centred window of
// fixed width with a title bar, a close button, "OK" and "Cancel", dragging
// by the mouse, closing with an event to the parent, and their drawing.
#include "zorvex/gui/IGUIElement.h"

namespace zorvex::gui {

class IGUIButton;

template <class Interface>
class CGUIDialogBase : public Interface
{
public:
  void draw() override;

  bool isDragging() const { return Dragging; }
  IGUIButton* getCloseButton() const { return CloseButton; }
  IGUIButton* getOkButton() const { return OkButton; }
  IGUIButton* getCancelButton() const { return CancelButton; }

protected:
  static constexpr s32 Width = 350;

  // Centred in the parent, which is required.
  CGUIDialogBase(E_GUI_ELEMENT_TYPE type, const wchar_t* title, IGUIEnvironment* environment, IGUIElement* parent,
                 s32 id, s32 height);
  ~CGUIDialogBase() override;

  // Posts the outcome to the parent and removes the dialog, which stays
  // alive until the call returns; true.
  bool close(E_GUI_EVENT_TYPE outcome);
  // The handling both dialogs share: the close and "Cancel" buttons, losing
  // the focus, and dragging. Answers whether the event was taken; `handled`
  // tells whether that answer is final.
  bool handleDialogEvent(const SEvent& event, bool removeFocusOnRelease, bool& handled);

  core::position2d<s32> DragStart{0, 0};
  bool Dragging = false;
  IGUIButton* CloseButton = nullptr;
  IGUIButton* OkButton = nullptr;
  IGUIButton* CancelButton = nullptr;
};

// Instantiated for the colour-select and the file-open dialog.

} // namespace zorvex::gui
