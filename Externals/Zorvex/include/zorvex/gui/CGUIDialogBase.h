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
  // A disabled dialog hands every event to its parent; an enabled one
  // handles what both dialogs share, then its own events.
  bool onEvent(const SEvent& event) override;
  void draw() override;

  bool isDragging() const { return Dragging; }
  IGUIButton* getCloseButton() const { return CloseButton; }
  IGUIButton* getOkButton() const { return OkButton; }
  IGUIButton* getCancelButton() const { return CancelButton; }

protected:
  static constexpr s32 Width = 350;

  // Centred in the parent, which is required. removeFocusOnRelease: the
  // dialog gives up the focus when the mouse button is released on it.
  CGUIDialogBase(E_GUI_ELEMENT_TYPE type, const wchar_t* title, IGUIEnvironment* environment, IGUIElement* parent,
                 s32 id, s32 height, bool removeFocusOnRelease);
  ~CGUIDialogBase() override;

  // Posts the outcome to the parent and removes the dialog, which stays
  // alive until the call returns; true.
  bool close(E_GUI_EVENT_TYPE outcome);
  // The dialog's own events, after the shared ones (the close and "Cancel"
  // buttons, losing the focus, dragging).
  virtual bool onDialogEvent(const SEvent& event) = 0;

  core::position2d<s32> DragStart{0, 0};
  bool Dragging = false;
  bool RemoveFocusOnRelease;
  IGUIButton* CloseButton = nullptr;
  IGUIButton* OkButton = nullptr;
  IGUIButton* CancelButton = nullptr;
};

// Instantiated for the colour-select and the file-open dialog.

} // namespace zorvex::gui
