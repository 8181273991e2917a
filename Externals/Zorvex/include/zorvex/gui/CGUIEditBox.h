/*
 * An edit control that keeps its content in the inherited Text and tracks the cursor and selection
 * as signed positions. For wrapped or multi-line text it also holds a broken-up form, BrokenLines
 * with LineStarts in step, and usesLines decides whether layout may rely on it or must treat the
 * text as one line. Changes to the text or to the wrapping can therefore make that form stale
 * until the text is broken again.
 */
#pragma once
// The edit box.
#include <vector>

#include "zorvex/gui/IGUIEditBox.h"

namespace zorvex {
// Used here only through a pointer, so the declaration is enough and the header need not be
// included.
class IOSOperator;
}

namespace zorvex::gui {

class IGUISkin;

class CGUIEditBox : public IGUIEditBox
{
public:
  CGUIEditBox(const wchar_t* text, bool border, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
              const core::rect<s32>& rectangle);
  ~CGUIEditBox() override;

  void setOverrideFont(IGUIFont* font = nullptr) override;
  void setOverrideColor(video::SColor color) override;
  // Switches the colour on or off without touching the stored value, so it can be turned back on
  // later.
  void enableOverrideColor(bool enable) override { OverrideColorEnabled = enable; }
  void setDrawBorder(bool border) override { DrawBorder = border; }
  void setTextAlignment(E_GUI_ALIGNMENT horizontal, E_GUI_ALIGNMENT vertical) override;
  void setWordWrap(bool enable) override;
  bool isWordWrapEnabled() const override { return WordWrap; }
  // Only stores the flag and does not break the text. usesLines therefore stays false after
  // switching on until lines and starts exist, and turns false at once after switching off unless
  // word wrap is set.
  void setMultiLine(bool enable) override { MultiLine = enable; }
  bool isMultiLineEnabled() const override { return MultiLine; }
  void setAutoScroll(bool enable) override { AutoScroll = enable; }
  bool isAutoScrollEnabled() const override { return AutoScroll; }
  void setPasswordBox(bool passwordBox, wchar_t passwordChar = L'*') override;
  bool isPasswordBox() const override { return PasswordBox; }
  core::dimension2d<s32> getTextDimension() override;
  void setMaxChars(u32 max) override;
  u32 getMaxChars() const override { return MaxChars; }

  bool onEvent(const SEvent& event) override;
  void draw() override;
  void setText(const wchar_t* text) override;
  void updateAbsolutePosition() override;
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

  s32 getCursorPosition() const { return CursorPosition; }
  s32 getSelectionAnchor() const { return SelectionAnchor; }
  s32 getSelectionEnd() const { return SelectionEnd; }
  wchar_t getPasswordChar() const { return PasswordChar; }
  E_GUI_ALIGNMENT getHorizontalAlignment() const { return HAlign; }
  E_GUI_ALIGNMENT getVerticalAlignment() const { return VAlign; }
  bool isOverrideColorEnabled() const { return OverrideColorEnabled; }
  video::SColor getOverrideColor() const { return OverrideColor; }
  s32 getHorizontalScroll() const { return HorizontalScroll; }
  s32 getVerticalScroll() const { return VerticalScroll; }
  // A reference to the live vector: its elements and iterators may become invalid when the text is
  // broken again, so copy what must outlast that.
  const std::vector<core::stringw>& getBrokenLines() const { return BrokenLines; }
  const std::vector<s32>& getLineStarts() const { return LineStarts; }
  const core::rect<s32>& getTextArea() const { return TextArea; }

private:
  IGUIFont* currentFont() const;
  // Moves the text area inside the border.
  void insetTextArea(IGUISkin* skin);
  // Lines are laid out from the broken lines: wrap or multiple lines with a
  // line breaking done (the masked line of a former password box has no
  // starts); otherwise the element text is one line.
  bool usesLines() const
  {
    // Equal sizes guarantee that a line index is valid in both vectors. One masked line with no
    // starts compares 1 with 0 and falls back to the single-line layout.
    return (WordWrap || MultiLine) && !BrokenLines.empty() && LineStarts.size() == BrokenLines.size();
  }
  void breakText();
  s32 lineOf(s32 position) const;
  // Places line i into LineRect.
  void placeLine(IGUIFont* font, s32 i);
  s32 positionFromPoint(core::position2d<s32> point);
  void adjustScroll();
  // Converted to s32 so that it compares with the signed positions without turning a negative one
  // into a huge unsigned number.
  s32 textLength() const { return s32(Text.size()); }
  // Both selection fields in order, within the text.
  void selection(s32& start, s32& end) const;
  // The anchor may lie after the end, as when selecting backwards, so only inequality counts: 5
  // and 2 is a selection, 4 and 4 is none. Use selection() where ordered bounds are needed.
  bool hasSelection() const { return SelectionAnchor != SelectionEnd; }
  // Both fields go to 0 whatever the cursor position, which stays where it is.
  void clearSelection() { SelectionAnchor = SelectionEnd = 0; }
  void restartBlink();
  bool handleMouse(const SEvent::SMouseInput& input);
  bool handleKey(const SEvent::SKeyInput& input);
  // The Control shortcuts; false for a key that is not one.
  bool handleControlKey(const SEvent::SKeyInput& input, bool& textChanged);
  bool moveLine(const SEvent::SKeyInput& input);
  void deleteCharacters(bool backspace);
  void inputCharacter(wchar_t c);
  void copySelection() const;
  void paste();
  // Width of the first count characters of a text (all when count is larger).
  static s32 prefixWidth(IGUIFont* font, const core::stringw& text, s32 count);

  bool MouseSelecting = false;
  // Has no default value, so the constructor must set it.
  bool DrawBorder;
  bool OverrideColorEnabled = false;
  s32 SelectionAnchor = 0;
  s32 SelectionEnd = 0;
  // Held from the start but inactive, since OverrideColorEnabled begins as false.
  video::SColor OverrideColor{101, 255, 255, 255};
  IGUIFont* OverrideFont = nullptr;
  IGUIFont* LineBreakFont = nullptr;
  IOSOperator* Operator = nullptr;
  u32 CursorBlinkStart = 0;
  s32 CursorPosition = 0;
  s32 HorizontalScroll = 0;
  s32 VerticalScroll = 0;
  u32 MaxChars = 0;
  bool WordWrap = false;
  bool MultiLine = false;
  bool AutoScroll = true;
  bool PasswordBox = false;
  wchar_t PasswordChar = L'*';
  E_GUI_ALIGNMENT HAlign = EGUIA_UPPERLEFT;
  E_GUI_ALIGNMENT VAlign = EGUIA_CENTER;
  std::vector<core::stringw> BrokenLines;
  // Runs parallel to BrokenLines, entry i belonging to line i. Code that changes the number of
  // lines must update both, or usesLines reports false.
  std::vector<s32> LineStarts;
  // Holds one line at a time: each placeLine call replaces it, so use it before placing the next
  // line.
  core::rect<s32> LineRect{0, 0, 1, 1};
  core::rect<s32> TextArea;
};

} // namespace zorvex::gui
