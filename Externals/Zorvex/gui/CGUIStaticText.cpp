// The static text: line breaking, alignment and drawing.
#include "zorvex/gui/CGUIStaticText.h"

#include <algorithm>

#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::gui {

CGUIStaticText::CGUIStaticText(const wchar_t* text, bool border, IGUIEnvironment* environment, IGUIElement* parent,
                               s32 id, const core::rect<s32>& rectangle, bool background)
    : IGUIStaticText(EGUIET_STATIC_TEXT, environment, parent, id, rectangle), DrawBorder(border),
      DrawBackground(background)
{
  // Null text becomes an empty string. The background colour is copied from the skin once, so a
  // later skin change does not alter it.
  Text = text ? text : L"";
  if (environment && environment->getSkin())
    BackgroundColor = environment->getSkin()->getColor(EGDC_3D_FACE);
}

CGUIStaticText::~CGUIStaticText()
{
  if (OverrideFont)
    OverrideFont->drop();
}

// An override font wins over the skin's font. The result can be null, and callers check for that;
// no reference is added for them.
IGUIFont* CGUIStaticText::currentFont() const
{
  if (OverrideFont)
    return OverrideFont;
  IGUISkin* skin = Environment->getSkin();
  return skin ? skin->getFont(defaultFont) : nullptr;
}

void CGUIStaticText::setText(const wchar_t* text)
{
  IGUIElement::setText(text);
  breakText();
}

void CGUIStaticText::updateAbsolutePosition()
{
  // The wrap width comes from RelativeRect, so lines are broken again only after the base class
  // has done its update.
  IGUIElement::updateAbsolutePosition();
  breakText();
}

void CGUIStaticText::setOverrideFont(IGUIFont* font)
{
  // Without this test, setting the same font again could drop its last reference before the grab
  // below. Null is allowed and returns the text to the skin's font.
  if (font == OverrideFont)
    return;
  if (OverrideFont)
    OverrideFont->drop();
  OverrideFont = font;
  if (OverrideFont)
    OverrideFont->grab();
  breakText();
}

void CGUIStaticText::setOverrideColor(video::SColor color)
{
  OverrideColor = color;
  // Setting a colour also switches it on; deserializeAttributes therefore writes the field
  // directly and restores the flag separately.
  OverrideColorEnabled = true;
}

void CGUIStaticText::setBackgroundColor(video::SColor color)
{
  BackgroundColor = color;
  DrawBackground = true;
}

void CGUIStaticText::setTextAlignment(E_GUI_ALIGNMENT horizontal, E_GUI_ALIGNMENT vertical)
{
  HAlign = horizontal;
  VAlign = vertical;
}

void CGUIStaticText::setWordWrap(bool enable)
{
  WordWrap = enable;
  breakText();
}

// Greedy wrapping: word collects characters, breaks holds the separators seen since the last word,
// and line is the output so far. At 10 units a character and a room of 60, "ab cd ef" reaches 50
// with "ab cd"; the last word would make it 80, so the lines become "ab cd" and "ef". Empty text
// still yields one empty line.
void CGUIStaticText::breakText()
{
  // With wrapping off the old lines stay in place, unused, until setWordWrap turns it on and
  // breaks the text again.
  if (!WordWrap || !Environment->getSkin())
    return;
  BrokenLines.clear();
  IGUIFont* font = currentFont();
  if (!font)
    return;
  // Remembered so that draw can notice a font change that did not pass through setOverrideFont,
  // such as a new skin font.
  LineBreakFont = font;

  const s32 room = RelativeRect.getWidth() - 6;
  core::stringw line, word, breaks;
  s32 length = 0;
  std::size_t size = Text.size();
  for (std::size_t i = 0; i < size; ++i)
  {
    wchar_t c = Text[i];
    bool forced = false;
    if (c == L'\r')
    {
      if (i + 1 < size && Text[i + 1] == L'\n')
      {
        // A CR LF pair must count as one break, so the LF is removed from Text itself, and size
        // shrinks with it before the test for the last character.
        Text.erase(i + 1, 1);
        --size;
      }
      c = L' ';
      forced = true;
    }
    else if (c == L'\n')
    {
      c = L' ';
      forced = true;
    }
    const bool last = i + 1 == size;
    // The last character always falls through, even inside a word, so that the final word is
    // measured before the loop ends.
    if (!(c == L' ' || c == L'-' || c == 0) && !last)
    {
      word += c;
      continue;
    }
    if (!word.empty() || last)
    {
      s32 wordLength = font->getDimension(word.c_str()).Width;
      if (last)
      {
        // The last character is not in word yet; it goes into breaks below and is appended after
        // the loop. Its width is added here so that the fit test covers it.
        const wchar_t alone[2] = {c, 0};
        wordLength += font->getDimension(alone).Width;
      }
      length += font->getDimension(breaks.c_str()).Width + wordLength;
      // The fit is strict: a line exactly as wide as the room is wrapped.
      if (length < room)
      {
        line += breaks;
        line += word;
      }
      else
      {
        // A single hyphen stays at the end of the line it breaks, while a pending space is dropped
        // at the wrap.
        if (breaks == L"-")
          line += breaks;
        BrokenLines.push_back(line);
        line = word;
        length = wordLength;
      }
      word.clear();
      breaks.clear();
    }
    breaks += c;
    if (forced)
    {
      // A line feed or carriage return ends the line whatever its width, and measuring restarts at
      // zero. Text ending in one therefore gets a further empty line from the push after the loop.
      line += breaks;
      line += word;
      BrokenLines.push_back(line);
      line.clear();
      word.clear();
      breaks.clear();
      length = 0;
    }
  }
  line += breaks;
  line += word;
  BrokenLines.push_back(line);
}

s32 CGUIStaticText::getTextHeight() const
{
  if (!Environment->getSkin())
    return 0;
  IGUIFont* font = currentFont();
  if (!font)
    return 0;
  const s32 height = font->getDimension(L"A").Height + font->getKerningHeight();
  // The wrapped height relies on the lines of the latest breakText call; unwrapped text counts as
  // one line, even when it is empty.
  return WordWrap ? height * s32(BrokenLines.size()) : height;
}

s32 CGUIStaticText::getTextWidth() const
{
  IGUIFont* font = currentFont();
  if (!font)
    return 0;
  if (!WordWrap)
    return font->getDimension(Text.c_str()).Width;
  s32 widest = 0;
  for (const core::stringw& line : BrokenLines)
    widest = std::max(widest, font->getDimension(line.c_str()).Width);
  return widest;
}

void CGUIStaticText::draw()
{
  if (!isVisible())
    return;
  IGUISkin* skin = Environment->getSkin();
  if (!skin)
    return;
  video::IVideoDriver* driver = Environment->getVideoDriver();

  // The order matters: background, then border, then text, each painted over the one before. The
  // border also moves the left edge of frame, which shifts the text but not the background already
  // drawn.
  core::rect<s32> frame = AbsoluteRect;
  if (DrawBackground && driver)
    driver->draw2DRectangle(BackgroundColor, frame, &AbsoluteClippingRect);
  if (DrawBorder)
  {
    skin->drawSunkenPane(this, video::SColor(0), true, false, frame, &AbsoluteClippingRect);
    frame.UpperLeftCorner.X += skin->getSize(EGDS_TEXT_DISTANCE_X);
  }

  IGUIFont* font = currentFont();
  if (!Text.empty() && font)
  {
    // An override colour applies even when the element is disabled; the grey text colour is used
    // only without one.
    const video::SColor colour = OverrideColorEnabled
                                     ? OverrideColor
                                     : skin->getColor(isEnabled() ? EGDC_BUTTON_TEXT : EGDC_GRAY_TEXT);
    if (!WordWrap)
    {
      // Centring is left to the font through its flags, so only right and bottom alignment move
      // the corner here.
      if (VAlign == EGUIA_LOWERRIGHT)
        frame.UpperLeftCorner.Y =
            frame.LowerRightCorner.Y - font->getDimension(L"A").Height - font->getKerningHeight();
      if (HAlign == EGUIA_LOWERRIGHT)
        frame.UpperLeftCorner.X = frame.LowerRightCorner.X - font->getDimension(Text.c_str()).Width;
      font->draw(Text.c_str(), frame, colour, HAlign == EGUIA_CENTER, VAlign == EGUIA_CENTER,
                 &AbsoluteClippingRect);
    }
    else
    {
      // Lines measured with another font could overflow or wrap too early, so they are broken
      // again before the height is computed.
      if (LineBreakFont != font)
        breakText();
      const s32 lineHeight = font->getDimension(L"A").Height + font->getKerningHeight();
      const s32 step = lineHeight + font->getTracking();
      const s32 lines = s32(BrokenLines.size());
      // Tracking counts only between lines. Three lines of 10 with a tracking of 2 make a block of
      // 34; centred in a frame from 0 to 100 it starts at 33, and the lines start at 33, 45 and
      // 57.
      const s32 blockHeight = lines * lineHeight + font->getTracking() * (lines - 1);
      core::rect<s32> r = frame;
      if (VAlign == EGUIA_CENTER)
        r.UpperLeftCorner.Y = (frame.UpperLeftCorner.Y + frame.LowerRightCorner.Y) / 2 - blockHeight / 2;
      else if (VAlign == EGUIA_LOWERRIGHT)
        r.UpperLeftCorner.Y = frame.LowerRightCorner.Y - blockHeight;
      for (const core::stringw& line : BrokenLines)
      {
        if (HAlign == EGUIA_LOWERRIGHT)
          r.UpperLeftCorner.X = frame.LowerRightCorner.X - font->getDimension(line.c_str()).Width;
        // Vertical centring is off because the block as a whole has been placed already; with it
        // on, the font would centre each line in r again.
        font->draw(line.c_str(), r, colour, HAlign == EGUIA_CENTER, false, &AbsoluteClippingRect);
        r.UpperLeftCorner.Y += step;
        r.LowerRightCorner.Y += step;
      }
    }
  }
  IGUIElement::draw();
}

void CGUIStaticText::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  IGUIElement::serializeAttributes(out, options);
  out->addBool("Border", DrawBorder);
  out->addBool("OverrideColorEnabled", OverrideColorEnabled);
  out->addBool("WordWrap", WordWrap);
  out->addBool("Background", DrawBackground);
  out->addColor("OverrideColor", OverrideColor);
  out->addEnum("HTextAlign", HAlign, GUIAlignmentNames);
  out->addEnum("VTextAlign", VAlign, GUIAlignmentNames);
}

void CGUIStaticText::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  IGUIElement::deserializeAttributes(in, options);
  DrawBorder = in->getBool("Border");
  OverrideColor = in->getColor("OverrideColor");
  enableOverrideColor(in->getBool("OverrideColorEnabled"));
  // The base class has read its attributes by now, so turning wrapping on here breaks the text
  // using the state it restored.
  setWordWrap(in->getBool("WordWrap"));
  DrawBackground = in->getBool("Background");
  setTextAlignment(static_cast<E_GUI_ALIGNMENT>(in->getEnumIndex("HTextAlign", GUIAlignmentNames)),
                   static_cast<E_GUI_ALIGNMENT>(in->getEnumIndex("VTextAlign", GUIAlignmentNames)));
}

} // namespace zorvex::gui
