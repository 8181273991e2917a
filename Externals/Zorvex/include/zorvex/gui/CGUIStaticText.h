/*
 * Shows a text with an optional border and background, in the skin's font or an override font.
 * breakText splits the text into BrokenLines, which stays stored between calls, and getBrokenLines
 * hands it out without rebuilding it. Text, font, wrapping and element width all bear on that
 * split, so a change to one of them can leave the stored lines out of date until breakText runs
 * again.
 */
#pragma once
// The static text.
#include <vector>

#include "zorvex/core/stringc.h"
#include "zorvex/gui/IGUIStaticText.h"

namespace zorvex::gui {

class CGUIStaticText : public IGUIStaticText
{
public:
  // A null text is the empty text.
  CGUIStaticText(const wchar_t* text, bool border, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                 const core::rect<s32>& rectangle, bool background = false);
  ~CGUIStaticText() override;

  void draw() override;
  void setText(const wchar_t* text) override;
  void updateAbsolutePosition() override;

  void setOverrideFont(IGUIFont* font = nullptr) override;
  IGUIFont* getOverrideFont() const override { return OverrideFont; }
  void setOverrideColor(video::SColor color) override;
  const video::SColor& getOverrideColor() const override { return OverrideColor; }
  // Flips the flag alone; OverrideColor keeps its value, so switching off and on again brings the
  // same colour back.
  void enableOverrideColor(bool enable) override { OverrideColorEnabled = enable; }
  bool isOverrideColorEnabled() const override { return OverrideColorEnabled; }
  void setBackgroundColor(video::SColor color) override;
  void setDrawBackground(bool draw) override { DrawBackground = draw; }
  void setDrawBorder(bool draw) override { DrawBorder = draw; }
  void setTextAlignment(E_GUI_ALIGNMENT horizontal, E_GUI_ALIGNMENT vertical) override;
  void setWordWrap(bool enable) override;
  bool isWordWrapEnabled() const override { return WordWrap; }
  s32 getTextHeight() const override;
  s32 getTextWidth() const override;

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

  // The lines of the last line breaking.
  const std::vector<core::stringw>& getBrokenLines() const { return BrokenLines; }
  bool isDrawingBorder() const { return DrawBorder; }
  bool isDrawingBackground() const { return DrawBackground; }
  video::SColor getBackgroundColor() const { return BackgroundColor; }

private:
  // The override font, else the skin's default font (null without a skin).
  IGUIFont* currentFont() const;
  void breakText();

  std::vector<core::stringw> BrokenLines;
  // This and DrawBackground have no default here, so the constructor has to set both before
  // anything reads them.
  bool DrawBorder;
  E_GUI_ALIGNMENT HAlign = EGUIA_UPPERLEFT;
  E_GUI_ALIGNMENT VAlign = EGUIA_UPPERLEFT;
  bool OverrideColorEnabled = false;
  bool WordWrap = false;
  bool DrawBackground;
  video::SColor OverrideColor{101, 255, 255, 255};
  video::SColor BackgroundColor{101, 210, 210, 210};
  // A plain pointer takes no reference by itself, so replacing it with a bare assignment changes
  // no reference count.
  IGUIFont* OverrideFont = nullptr;
  IGUIFont* LineBreakFont = nullptr;
};

} // namespace zorvex::gui
