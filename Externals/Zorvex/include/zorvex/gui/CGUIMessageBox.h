#pragma once
// The message box: a window with a word-wrapped message and up to four
// answer buttons; it answers its parent once and removes itself.
#include "zorvex/core/stringc.h"
#include "zorvex/gui/CGUIWindow.h"

namespace zorvex::gui {

class IGUIStaticText;

class CGUIMessageBox : public CGUIWindow
{
public:
  // A null text shows an empty message. The parent is required.
  CGUIMessageBox(IGUIEnvironment* environment, const wchar_t* caption, const wchar_t* text, s32 flags,
                 IGUIElement* parent, s32 id, const core::rect<s32>& rectangle);
  ~CGUIMessageBox() override;

  bool onEvent(const SEvent& event) override;
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

  // Lays out the message and the buttons the flags ask for.
  void refreshControls();

  IGUIButton* getOkButton() const { return OkButton; }
  IGUIButton* getCancelButton() const { return CancelButton; }
  IGUIButton* getYesButton() const { return YesButton; }
  IGUIButton* getNoButton() const { return NoButton; }
  IGUIStaticText* getStaticText() const { return StaticText; }

private:
  // Posts the answer to the parent and removes the box.
  bool answer(E_GUI_EVENT_TYPE kind);

  IGUIButton* OkButton = nullptr;
  IGUIButton* CancelButton = nullptr;
  IGUIButton* YesButton = nullptr;
  IGUIButton* NoButton = nullptr;
  IGUIStaticText* StaticText = nullptr;
  s32 Flags;
  core::stringw MessageText;
  bool Pressed = false;
};

} // namespace zorvex::gui
