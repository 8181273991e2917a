// The edit box: line breaking, line placement, scrolling, drawing, and its
// mouse, key and clipboard input.
#include "zorvex/gui/CGUIEditBox.h"

#include <algorithm>

#include "GUIWidgetSupport.h"
#include "platform/Platform.h"
#include "zorvex/IOSOperator.h"
#include "zorvex/core/timer.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/io/IAttributes.h"

namespace zorvex::gui {

using namespace detail;

// Keeps one string with a cursor and a two-ended selection, and turns it into placed, scrolled
// lines on screen. Editing and the setters change Text or its wrapping, breakText rebuilds
// BrokenLines and LineStarts, and lineOf, placeLine and positionFromPoint translate between text
// positions, lines and pixels. After a change of text the lines must be rebuilt before
// adjustScroll runs, because it indexes them by the cursor. placeLine leaves its result in the
// shared LineRect, so a caller has to use it before placing another line.
CGUIEditBox::CGUIEditBox(const wchar_t* text, bool border, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                         const core::rect<s32>& rectangle)
    : IGUIEditBox(EGUIET_EDIT_BOX, environment, parent, id, rectangle), DrawBorder(border), TextArea(rectangle)
{
  Text = text ? text : L"";
  if (Environment)
    Operator = Environment->getOSOperator();
  if (Operator)
    Operator->grab();
  setTabStop(true);
  setTabOrder(-1);
  IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
  // Done here as well as in draw, since adjustScroll below measures the cursor against TextArea
  // before a first frame has set it.
  if (DrawBorder && skin)
    insetTextArea(skin);
  breakText();
  adjustScroll();
}

CGUIEditBox::~CGUIEditBox()
{
  if (OverrideFont)
    OverrideFont->drop();
  if (Operator)
    Operator->drop();
}

// The override font wins over the skin's default font. The result carries no extra reference, and
// it is null when there is neither an override nor a skin, so callers test it before measuring or
// drawing.
IGUIFont* CGUIEditBox::currentFont() const
{
  if (OverrideFont)
    return OverrideFont;
  IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
  return skin ? skin->getFont(defaultFont) : nullptr;
}

void CGUIEditBox::setOverrideFont(IGUIFont* font)
{
  // The new font is grabbed before the old one is dropped, so passing the font already in use
  // cannot destroy it in between. Null brings back the skin's font.
  if (font)
    font->grab();
  if (OverrideFont)
    OverrideFont->drop();
  OverrideFont = font;
  breakText();
}

void CGUIEditBox::setOverrideColor(video::SColor color)
{
  OverrideColor = color;
  OverrideColorEnabled = true;
}

void CGUIEditBox::setTextAlignment(E_GUI_ALIGNMENT horizontal, E_GUI_ALIGNMENT vertical)
{
  HAlign = horizontal;
  VAlign = vertical;
}

void CGUIEditBox::setWordWrap(bool enable)
{
  WordWrap = enable;
  breakText();
}

void CGUIEditBox::setPasswordBox(bool passwordBox, wchar_t passwordChar)
{
  PasswordBox = passwordBox;
  // Switching the mode off leaves PasswordChar, wrapping and line mode as they are; it does not
  // bring back what switching on turned off.
  if (!PasswordBox)
    return;
  PasswordChar = passwordChar;
  // Both line modes go off because draw reuses BrokenLines for the mask: with neither set,
  // breakText returns before touching that list.
  setMultiLine(false);
  setWordWrap(false);
  // draw rebuilds the mask when its length differs from the text's. Emptying the list makes a new
  // passwordChar show up even for text of unchanged length.
  BrokenLines.clear();
}

void CGUIEditBox::setMaxChars(u32 max)
{
  MaxChars = max;
  // The cursor and the selection stay where they were; editing limits them
  // to the text where it uses them.
  if (MaxChars != 0 && Text.size() > MaxChars)
    Text.resize(MaxChars);
}

void CGUIEditBox::setText(const wchar_t* text)
{
  Text = text ? text : L"";
  CursorPosition = 0;
  HorizontalScroll = 0;
  clearSelection();
  breakText();
}

// Wrapping depends on the width of RelativeRect, so the text is broken again after the base class
// has updated the rectangles.
void CGUIEditBox::updateAbsolutePosition()
{
  IGUIElement::updateAbsolutePosition();
  breakText();
}

// Returns the selection in rising order and inside the text, whichever end was set first. The
// stored ends may lie past a shortened text: anchor 9 and end 4 in a text of 7 characters give 4
// to 7.
void CGUIEditBox::selection(s32& start, s32& end) const
{
  const s32 length = textLength();
  start = std::clamp(std::min(SelectionAnchor, SelectionEnd), 0, length);
  end = std::clamp(std::max(SelectionAnchor, SelectionEnd), 0, length);
}

// Shrinks TextArea in place, so it must start from the full rectangle: draw resets the area before
// the call, otherwise the margins would add up from frame to frame.
void CGUIEditBox::insetTextArea(IGUISkin* skin)
{
  const s32 dx = skin->getSize(EGDS_TEXT_DISTANCE_X) + 1;
  const s32 dy = skin->getSize(EGDS_TEXT_DISTANCE_Y) + 1;
  TextArea.UpperLeftCorner.X += dx;
  TextArea.LowerRightCorner.X -= dx;
  TextArea.UpperLeftCorner.Y += dy;
  TextArea.LowerRightCorner.Y -= dy;
}

void CGUIEditBox::restartBlink() { CursorBlinkStart = core::getVirtualTime(); }

// Width in pixels of the first count characters. A zero or negative count is measured as an empty
// string, which keeps a negative number from becoming a huge length in the conversion to size_t.
s32 CGUIEditBox::prefixWidth(IGUIFont* font, const core::stringw& text, s32 count)
{
  if (count <= 0)
    return font->getDimension(L"").Width;
  return font->getDimension(text.substr(0, std::size_t(count)).c_str()).Width;
}

// ---------------------------------------------------------------------------
// Layout

void CGUIEditBox::breakText()
{
  // Splits Text into BrokenLines and records in LineStarts the text index at which each line
  // begins. Without wrapping or multi-line mode the lists are left alone, which the mask of a
  // password box needs. Once past the font test below at least one line comes out, an empty one
  // for empty text.
  if ((!WordWrap && !MultiLine) || !Environment || !Environment->getSkin())
    return;
  BrokenLines.clear();
  LineStarts.clear();
  IGUIFont* font = currentFont();
  if (!font)
    return;
  // draw compares this with the font in use and breaks the text again when they differ, for
  // instance after a change of skin.
  LineBreakFont = font;

  core::stringw line, word, whitespace;
  s32 lineStart = 0;
  s32 lineWidth = 0;
  s32 n = textLength();
  const s32 available = RelativeRect.getWidth() - 6;
  for (s32 i = 0; i < n; ++i)
  {
    wchar_t c = Text[std::size_t(i)];
    bool endsLine = false;
    if (c == L'\r' || c == L'\n')
    {
      // A CR LF pair is cut down to the CR in Text itself, so that one break takes one index and a
      // line's start plus a column remains a position in Text. The cursor may then lie past the
      // end, which the last statement of the method corrects.
      if (c == L'\r' && i + 1 < n && Text[std::size_t(i) + 1] == L'\n')
      {
        Text.erase(std::size_t(i) + 1, 1);
        --n;
      }
      // In multi-line mode a break ends the line; with wrapping alone it counts as an ordinary
      // space. Either way the line holds a space in its place, while Text keeps the break
      // character.
      endsLine = MultiLine;
      c = L' ';
    }
    if (c == L' ' || c == 0 || i == n - 1)
    {
      if (!word.empty())
      {
        const s32 ws = font->getDimension(whitespace.c_str()).Width;
        const s32 ww = font->getDimension(word.c_str()).Width;
        bool wrapped = false;
        if (WordWrap)
        {
          lineWidth += ws + ww;
          // The pending word no longer fits, so the line is closed and the word opens the next
          // one. The whitespace between them goes into neither. With room for "aa" alone, "aa bbb
          // " closes the first line at i = 6; the second starts at 6 - 3 = 3, and the space at
          // index 2 belongs to no line.
          if (lineWidth > available)
          {
            BrokenLines.push_back(line);
            LineStarts.push_back(lineStart);
            lineStart = i - s32(word.size());
            line = word;
            lineWidth = ww;
            wrapped = true;
          }
        }
        if (!wrapped)
        {
          line += whitespace;
          line += word;
        }
        word.clear();
        whitespace.clear();
      }
      whitespace += c;
      // The space standing for the break stays at the end of the line and counts in its length:
      // ab, a line feed and cd give "ab " starting at 0 and "cd" starting at 3.
      if (endsLine)
      {
        line += whitespace;
        line += word;
        BrokenLines.push_back(line);
        LineStarts.push_back(lineStart);
        lineStart = i + 1;
        line.clear();
        word.clear();
        whitespace.clear();
        lineWidth = 0;
      }
    }
    else
    {
      word += c;
    }
  }
  // Whatever follows the last break or wrap forms the last line. In multi-line mode, text that
  // ends in a break thus gets an empty last line where the cursor can stand.
  line += whitespace;
  line += word;
  BrokenLines.push_back(line);
  LineStarts.push_back(lineStart);
  CursorPosition = std::min(CursorPosition, textLength());
}

s32 CGUIEditBox::lineOf(s32 position) const
{
  if (!usesLines())
    return 0;
  for (std::size_t i = 0; i < LineStarts.size(); ++i)
    if (LineStarts[i] > position)
      return s32(i) - 1 < 0 ? 0 : s32(i) - 1;
  return s32(LineStarts.size()) - 1;
}

// Computes the screen rectangle of line i into LineRect from alignment, scroll offsets and
// TextArea. Without lines the whole text is one line, as high as the box plus the font's kerning
// height.
void CGUIEditBox::placeLine(IGUIFont* font, s32 i)
{
  core::dimension2d<s32> d;
  s32 lineCount = 1;
  s32 lineHeight;
  if (usesLines())
  {
    d = font->getDimension(BrokenLines[std::size_t(i)].c_str());
    lineCount = s32(BrokenLines.size());
    lineHeight = d.Height + font->getKerningHeight();
  }
  else
  {
    d = font->getDimension(Text.c_str());
    lineHeight = AbsoluteRect.getHeight() + font->getKerningHeight();
  }
  const s32 w = TextArea.getWidth();
  const s32 h = TextArea.getHeight();
  core::rect<s32> r;
  if (HAlign == EGUIA_LOWERRIGHT)
  {
    r.UpperLeftCorner.X = w - d.Width;
    r.LowerRightCorner.X = w;
  }
  else if (HAlign == EGUIA_CENTER)
  {
    r.UpperLeftCorner.X = w / 2 - d.Width / 2;
    r.LowerRightCorner.X = w / 2 + d.Width / 2;
  }
  else
  {
    r.UpperLeftCorner.X = 0;
    r.LowerRightCorner.X = d.Width;
  }
  // Bottom and centre alignment place the block of lines as a whole. In an area 100 high, three
  // lines of 20 start at 40, 60 and 80 when aligned to the bottom, and at 20, 40 and 60 when
  // centred.
  if (VAlign == EGUIA_LOWERRIGHT)
    r.UpperLeftCorner.Y = h + (i - lineCount) * lineHeight;
  else if (VAlign == EGUIA_CENTER)
    r.UpperLeftCorner.Y = i * lineHeight + h / 2 - (lineHeight * lineCount) / 2;
  else
    r.UpperLeftCorner.Y = i * lineHeight;
  // Up to here the rectangle is unscrolled and relative to the text area. Scrolling moves it the
  // opposite way, and adding the area's corner last makes it absolute.
  r.UpperLeftCorner.X -= HorizontalScroll;
  r.LowerRightCorner.X -= HorizontalScroll;
  r.UpperLeftCorner.Y -= VerticalScroll;
  r.LowerRightCorner.Y = r.UpperLeftCorner.Y + lineHeight;
  r += TextArea.UpperLeftCorner;
  LineRect = r;
}

// Turns a point on screen into a text index by finding the line under it and then the character in
// that line. Without a font nothing can be measured and the cursor's present position comes back.
s32 CGUIEditBox::positionFromPoint(core::position2d<s32> point)
{
  IGUIFont* font = currentFont();
  if (!font)
    return CursorPosition;
  const s32 lineCount = usesLines() ? s32(BrokenLines.size()) : 1;
  const core::stringw* lineText = &Text;
  s32 start = 0;
  s32 y = point.Y;
  for (s32 i = 0; i < lineCount; ++i)
  {
    placeLine(font, i);
    // Points above the first or below the last line are pulled onto that line, so a drag that
    // leaves the box still yields a position.
    if (i == 0 && y < LineRect.UpperLeftCorner.Y)
      y = LineRect.UpperLeftCorner.Y;
    if (i == lineCount - 1 && y > LineRect.LowerRightCorner.Y)
      y = LineRect.LowerRightCorner.Y;
    if (LineRect.UpperLeftCorner.Y <= y && y <= LineRect.LowerRightCorner.Y)
    {
      if (usesLines())
      {
        lineText = &BrokenLines[std::size_t(i)];
        start = LineStarts[std::size_t(i)];
      }
      break;
    }
  }
  const s32 left = LineRect.UpperLeftCorner.X;
  // The point is moved 3 pixels to the right and kept from going left of the line, so the offset
  // handed to the font is not negative. A result of -1 is taken as the end of the line.
  const s32 k = font->getCharacterFromPixel(lineText->c_str(), std::max(point.X + 3, left) - left);
  return std::min(start + (k == -1 ? s32(lineText->size()) : k), textLength());
}

// Picks the scroll offsets that bring the cursor into TextArea. They are worked out from the
// unscrolled position rather than step by step, so they fall back to 0 once the cursor fits
// without scrolling.
void CGUIEditBox::adjustScroll()
{
  if (!AutoScroll)
    return;
  IGUIFont* font = currentFont();
  if (!font)
    return;
  const s32 cursorLine = lineOf(CursorPosition);
  placeLine(font, cursorLine);
  if (!WordWrap)
  {
    const bool lines = MultiLine && usesLines();
    const core::stringw& lineText = lines ? BrokenLines[std::size_t(cursorLine)] : Text;
    const s32 col = lines ? CursorPosition - LineStarts[std::size_t(cursorLine)] : CursorPosition;
    // placeLine has already subtracted the scroll, so it is added back. With an area from 100 to
    // 200, a cursor ending at 230 gives a scroll of 30, and one starting at 80 gives -20.
    const s32 cursorStart = LineRect.UpperLeftCorner.X + HorizontalScroll + prefixWidth(font, lineText, col);
    const s32 cursorEnd = cursorStart + font->getDimension(L"_ ").Width;
    if (cursorEnd > TextArea.LowerRightCorner.X)
      HorizontalScroll = cursorEnd - TextArea.LowerRightCorner.X;
    else if (cursorStart < TextArea.UpperLeftCorner.X)
      HorizontalScroll = cursorStart - TextArea.UpperLeftCorner.X;
    else
      HorizontalScroll = 0;
  }
  const s32 top = LineRect.UpperLeftCorner.Y + VerticalScroll;
  const s32 bottom = LineRect.LowerRightCorner.Y + VerticalScroll;
  if (bottom > TextArea.LowerRightCorner.Y)
    VerticalScroll = bottom - TextArea.LowerRightCorner.Y;
  else if (top < TextArea.UpperLeftCorner.Y)
    VerticalScroll = top - TextArea.UpperLeftCorner.Y;
  else
    VerticalScroll = 0;
}

// Joins the rectangles of the placed lines into one bounding box. Scrolling shifts them alike and
// so cancels out of the size. LineRect is overwritten on the way.
core::dimension2d<s32> CGUIEditBox::getTextDimension()
{
  IGUIFont* font = currentFont();
  if (!font)
    return core::dimension2d<s32>(0, 0);
  placeLine(font, 0);
  core::rect<s32> all = LineRect;
  if (usesLines())
    for (s32 i = 1; i < s32(BrokenLines.size()); ++i)
    {
      placeLine(font, i);
      all.UpperLeftCorner.X = std::min(all.UpperLeftCorner.X, LineRect.UpperLeftCorner.X);
      all.UpperLeftCorner.Y = std::min(all.UpperLeftCorner.Y, LineRect.UpperLeftCorner.Y);
      all.LowerRightCorner.X = std::max(all.LowerRightCorner.X, LineRect.LowerRightCorner.X);
      all.LowerRightCorner.Y = std::max(all.LowerRightCorner.Y, LineRect.LowerRightCorner.Y);
    }
  return core::dimension2d<s32>(all.getWidth(), all.getHeight());
}

// ---------------------------------------------------------------------------
// Drawing

void CGUIEditBox::draw()
{
  if (!isVisible())
    return;
  IGUISkin* skin = Environment->getSkin();
  if (!skin)
    return;

  const bool focus = Environment->hasFocus(this);
  TextArea = AbsoluteRect;
  if (DrawBorder)
  {
    skin->drawSunkenPane(this, skin->getColor(EGDC_WINDOW), false, true, TextArea, &AbsoluteClippingRect);
    insetTextArea(skin);
  }
  core::rect<s32> clip = TextArea;
  clip.clipAgainst(AbsoluteClippingRect);

  if (IGUIFont* font = currentFont())
  {
    if (LineBreakFont != font)
      breakText();
    const bool ml = !PasswordBox && usesLines();
    s32 selStart, selEnd;
    selection(selStart, selEnd);
    const s32 firstSelLine = ml ? lineOf(selStart) : 0;
    const s32 selLineCount = ml ? lineOf(selEnd) - firstSelLine + 1 : 1;
    const s32 lineCount = ml ? s32(BrokenLines.size()) : 1;
    const bool savedEnabled = OverrideColorEnabled;
    const video::SColor savedColor = OverrideColor;

    const core::stringw* lineText = &Text;
    s32 start = 0;
    if (!Text.empty())
    {
      // A disabled box without its own colour borrows the override colour for its grey text, so
      // the drawing calls below need no extra case. The saved values go back before the cursor is
      // drawn.
      if (!isEnabled() && !OverrideColorEnabled)
      {
        OverrideColorEnabled = true;
        OverrideColor = skin->getColor(EGDC_GRAY_TEXT);
      }
      for (s32 i = 0; i < lineCount; ++i)
      {
        placeLine(font, i);
        if (PasswordBox)
        {
          // BrokenLines holds the mask here: one line with as many password characters as the text
          // has.
          if (BrokenLines.size() != 1)
            BrokenLines.assign(1, core::stringw());
          if (BrokenLines[0].size() != Text.size())
            BrokenLines[0].assign(Text.size(), PasswordChar);
          lineText = &BrokenLines[0];
          start = 0;
        }
        else if (ml)
        {
          lineText = &BrokenLines[std::size_t(i)];
          start = LineStarts[std::size_t(i)];
        }
        font->draw(lineText->c_str(), LineRect, OverrideColorEnabled ? OverrideColor : skin->getColor(EGDC_BUTTON_TEXT),
                   false, true, &clip);

        // The line has been drawn in full by now. The highlight is painted over the selected
        // stretch, and that stretch is then drawn again on top of it.
        if (focus && selStart != selEnd && i >= firstSelLine && i < firstSelLine + selLineCount)
        {
          const s32 lineLength = s32(lineText->size());
          s32 from = 0, begin = 0, to, end;
          if (i == firstSelLine)
          {
            // A selection may begin in whitespace that belongs to no line.
            from = std::clamp(selStart - start, 0, lineLength);
            begin = prefixWidth(font, *lineText, from);
          }
          if (i == firstSelLine + selLineCount - 1)
          {
            to = std::clamp(selEnd - start, 0, lineLength);
            end = prefixWidth(font, *lineText, to);
          }
          else
          {
            to = lineLength;
            end = font->getDimension(lineText->c_str()).Width;
          }
          // LineRect is narrowed to the selected stretch: with begin 30 and end 50 its left edge
          // moves 30 pixels right and its width becomes 20. The next line is placed anew, so the
          // change does not carry over.
          LineRect.UpperLeftCorner.X += begin;
          LineRect.LowerRightCorner.X = LineRect.UpperLeftCorner.X + end - begin;
          skin->drawRectangle(this, skin->getColor(EGDC_HIGH_LIGHT), LineRect, &clip);
          // Clamping can leave nothing to draw, for example when the selection lies in whitespace
          // dropped between two lines. The test also keeps the length passed to substr positive.
          if (to > from)
          {
            const core::stringw part = lineText->substr(std::size_t(from), std::size_t(to - from));
            font->draw(part.c_str(), LineRect,
                       OverrideColorEnabled ? OverrideColor : skin->getColor(EGDC_HIGH_LIGHT_TEXT), false, true,
                       &clip);
          }
        }
      }
      OverrideColorEnabled = savedEnabled;
      OverrideColor = savedColor;
    }

    s32 cursorLine = 0;
    // lineText and start may still describe the last line drawn, so they are pointed at the
    // cursor's line. Without lines, lineText stays on the text or on the password mask, and the
    // cursor is measured in what is shown.
    if (usesLines())
    {
      cursorLine = lineOf(CursorPosition);
      lineText = &BrokenLines[std::size_t(cursorLine)];
      start = LineStarts[std::size_t(cursorLine)];
    }
    const s32 cursorX = prefixWidth(font, *lineText, CursorPosition - start);
    // The cursor shows for the first 350 of 700 units of virtual time: 800 units after the restart
    // the remainder is 100 and it is drawn, at 400 it is not.
    if (focus && (core::getVirtualTime() - CursorBlinkStart) % 700 < 350)
    {
      placeLine(font, cursorLine);
      LineRect.UpperLeftCorner.X += cursorX;
      font->draw(L"_", LineRect, OverrideColorEnabled ? OverrideColor : skin->getColor(EGDC_BUTTON_TEXT), false, true,
                 &clip);
    }
  }
  IGUIElement::draw();
}

// ---------------------------------------------------------------------------
// Input

bool CGUIEditBox::onEvent(const SEvent& event)
{
  if (isEnabled())
  {
    switch (event.EventType)
    {
    case EET_MOUSE_INPUT_EVENT:
      if (handleMouse(event.MouseInput))
        return true;
      break;
    case EET_KEY_INPUT_EVENT:
      if (handleKey(event.KeyInput))
        return true;
      break;
    case EET_GUI_EVENT:
      // Losing the focus ends a running drag and drops the selection, but the event still goes on
      // to the base class.
      if (event.GUIEvent.EventType == GUI_EVENT_FOCUS_LOST && event.GUIEvent.Caller == this)
      {
        MouseSelecting = false;
        clearSelection();
      }
      break;
    default:
      break;
    }
  }
  return IGUIElement::onEvent(event);
}

bool CGUIEditBox::handleMouse(const SEvent::SMouseInput& input)
{
  const core::position2d<s32> point(input.X, input.Y);
  switch (input.Event)
  {
  case EMIE_LMOUSE_PRESSED_DOWN:
    // Without the focus a press starts a new selection with both ends at the clicked position,
    // whatever was selected before.
    if (!Environment->hasFocus(this))
    {
      restartBlink();
      MouseSelecting = true;
      CursorPosition = positionFromPoint(point);
      SelectionAnchor = SelectionEnd = CursorPosition;
      adjustScroll();
      return true;
    }
    if (!isInside(this, point.X, point.Y))
      return false;
    CursorPosition = positionFromPoint(point);
    // If MouseSelecting is still set, no release has been handled since the last press, so the old
    // anchor stays and the selection stretches to the new position.
    if (!MouseSelecting)
      SelectionAnchor = CursorPosition;
    MouseSelecting = true;
    SelectionEnd = CursorPosition;
    adjustScroll();
    return true;
  case EMIE_LMOUSE_LEFT_UP:
    if (!Environment->hasFocus(this))
      return false;
    CursorPosition = positionFromPoint(point);
    if (MouseSelecting)
      SelectionEnd = CursorPosition;
    MouseSelecting = false;
    adjustScroll();
    return true;
  case EMIE_MOUSE_MOVED:
    if (!MouseSelecting)
      return false;
    CursorPosition = positionFromPoint(point);
    SelectionEnd = CursorPosition;
    adjustScroll();
    return true;
  default:
    return false;
  }
}

void CGUIEditBox::copySelection() const
{
  // The clipboard takes bytes, so characters are converted one by one to code page 1252. The
  // caller must have checked Operator, which is used here without a test.
  s32 start, end;
  selection(start, end);
  core::stringc bytes;
  for (s32 i = start; i < end; ++i)
    bytes += platform::CodePointToCp1252(std::uint32_t(Text[std::size_t(i)]));
  Operator->copyTextToClipboard(bytes.c_str());
}

void CGUIEditBox::paste()
{
  const c8* clip = Operator->getClipboardText();
  if (clip)
  {
    core::stringw pasted;
    for (const c8* p = clip; *p; ++p)
      pasted += wchar_t(platform::Cp1252ToCodePoint(static_cast<unsigned char>(*p)));
    s32 start, end;
    selection(start, end);
    if (!hasSelection())
      start = end = std::min(CursorPosition, textLength());
    const core::stringw candidate =
        Text.substr(0, std::size_t(start)) + pasted + Text.substr(std::size_t(end));
    // A paste goes in whole or not at all: with MaxChars 10, 8 characters present and 3 to insert,
    // 11 is too many and Text stays as it is. The selection is cleared in both cases.
    if (MaxChars == 0 || candidate.size() <= MaxChars)
    {
      Text = candidate;
      CursorPosition = start + s32(pasted.size());
    }
  }
  clearSelection();
}

// Handles keys pressed together with Control. The result tells whether the key was used up, which
// is also so when there was nothing to copy; textChanged asks handleKey to break the text again.
bool CGUIEditBox::handleControlKey(const SEvent::SKeyInput& input, bool& textChanged)
{
  switch (input.Key)
  {
  case KeyA:
    SelectionAnchor = 0;
    SelectionEnd = textLength();
    return true;
  case KeyC:
  case KeyX:
    if (!PasswordBox && Operator && hasSelection())
    {
      copySelection();
      if (input.Key == KeyX)
      {
        s32 start, end;
        selection(start, end);
        Text.erase(std::size_t(start), std::size_t(end - start));
        CursorPosition = start;
        clearSelection();
        textChanged = true;
      }
    }
    return true;
  case KeyV:
    if (Operator)
    {
      paste();
      textChanged = true;
    }
    return true;
  case KeyHome:
    if (input.Shift)
    {
      SelectionEnd = CursorPosition;
      SelectionAnchor = 0;
    }
    else
      clearSelection();
    CursorPosition = 0;
    return true;
  case KeyEnd:
    if (input.Shift)
    {
      SelectionAnchor = CursorPosition;
      SelectionEnd = textLength();
    }
    else
      clearSelection();
    CursorPosition = textLength();
    return true;
  default:
    return false;
  }
}

// Moves the cursor one line up or down, keeping its column where the target line is long enough.
// False leaves the key unused; at the first or last line the cursor stays, but the key counts as
// used.
bool CGUIEditBox::moveLine(const SEvent::SKeyInput& input)
{
  if (!MultiLine && !(WordWrap && BrokenLines.size() > 1))
    return false;
  if (!usesLines())
  {
    clearSelection();
    return true;
  }
  const bool up = input.Key == KeyUp;
  const s32 line = lineOf(CursorPosition);
  s32 selStart, selEnd;
  selection(selStart, selEnd);
  // Taken before the cursor moves, because without a selection the anchor is the cursor's old
  // position.
  const s32 anchor = !hasSelection() ? CursorPosition : (up ? selEnd : selStart);
  s32 target = line;
  if (up && line > 0)
    target = line - 1;
  else if (!up && line + 1 < s32(BrokenLines.size()))
    target = line + 1;
  if (target != line)
  {
    const s32 col = CursorPosition - LineStarts[std::size_t(line)];
    const s32 length = s32(BrokenLines[std::size_t(target)].size());
    // A column beyond the target line lands before that line's last character: column 8 in a line
    // of 5 becomes column 4. In a line ended by a break this is the place just before the break.
    CursorPosition = LineStarts[std::size_t(target)] + (col > length ? length - 1 : col);
    CursorPosition = std::clamp(CursorPosition, 0, textLength());
  }
  if (input.Shift)
  {
    SelectionAnchor = anchor;
    SelectionEnd = CursorPosition;
  }
  else
    clearSelection();
  return true;
}

// Removes the selection if there is one, otherwise the character before the cursor for backspace
// or after it for delete. The cursor may lie past a shortened text, so it is checked against the
// length before it serves as an index.
void CGUIEditBox::deleteCharacters(bool backspace)
{
  if (Text.empty())
    return;
  const s32 length = textLength();
  if (hasSelection())
  {
    s32 start, end;
    selection(start, end);
    Text.erase(std::size_t(start), std::size_t(end - start));
    CursorPosition = start;
  }
  else if (backspace)
  {
    const s32 cursor = std::min(CursorPosition, length);
    if (cursor > 0)
    {
      Text.erase(std::size_t(cursor) - 1, 1);
      CursorPosition = cursor - 1;
    }
  }
  else
  {
    if (CursorPosition < length)
      Text.erase(std::size_t(CursorPosition), 1);
    CursorPosition = std::min(CursorPosition, textLength());
  }
  restartBlink();
  clearSelection();
  breakText();
}

// Replaces the selection with c or inserts c at the cursor. A key without a character, given as 0,
// leaves the text alone.
void CGUIEditBox::inputCharacter(wchar_t c)
{
  if (c != 0 && (MaxChars == 0 || Text.size() < MaxChars))
  {
    if (hasSelection())
    {
      s32 start, end;
      selection(start, end);
      Text.replace(std::size_t(start), std::size_t(end - start), 1, c);
      CursorPosition = start + 1;
    }
    else
    {
      const s32 cursor = std::min(CursorPosition, textLength());
      Text.insert(std::size_t(cursor), 1, c);
      CursorPosition = cursor + 1;
    }
    restartBlink();
    clearSelection();
  }
  breakText();
}

bool CGUIEditBox::handleKey(const SEvent::SKeyInput& input)
{
  if (!input.PressedDown)
    return false;
  bool textChanged = false;
  const s32 length = textLength();
  const s32 code = input.Key;

  if (input.Control)
  {
    if (!handleControlKey(input, textChanged))
      return false;
  }
  else if (code < 0x08 || code > 0x87)
  {
    inputCharacter(input.Char);
  }
  else
  {
    switch (code)
    {
    case KeyTab:
    case KeyShift:
    case KeyEscape:
      return false;
    case KeyReturn:
      // In a single-line box Return is reported to the parent instead of entering the text.
      if (MultiLine)
        inputCharacter(L'\n');
      else
        postToParent(this, makeGUIEvent(this, GUI_EVENT_EDIT_BOX_ENTER));
      break;
    case KeyBackspace:
    case KeyDelete:
      deleteCharacters(code == KeyBackspace);
      break;
    case KeyLeft:
      if (input.Shift)
      {
        if (CursorPosition > 0)
        {
          // The anchor is set when a selection begins and then stays, so repeated steps with Shift
          // stretch it. SelectionEnd gets the new position before the cursor itself moves below.
          if (!hasSelection())
            SelectionAnchor = CursorPosition;
          SelectionEnd = CursorPosition - 1;
        }
      }
      else
        clearSelection();
      if (CursorPosition > 0)
        --CursorPosition;
      restartBlink();
      break;
    case KeyRight:
      if (input.Shift)
      {
        if (CursorPosition < length)
        {
          if (!hasSelection())
            SelectionAnchor = CursorPosition;
          SelectionEnd = CursorPosition + 1;
        }
      }
      else
        clearSelection();
      if (CursorPosition < length)
        ++CursorPosition;
      restartBlink();
      break;
    case KeyHome:
    case KeyEnd: {
      s32 p = code == KeyHome ? 0 : length;
      if (usesLines())
      {
        const s32 line = lineOf(CursorPosition);
        p = LineStarts[std::size_t(line)];
        if (code == KeyEnd)
        {
          p += s32(BrokenLines[std::size_t(line)].size());
          // End must stop before a line's break, or the cursor would land at the start of the next
          // line. For ab, a line feed and cd, p is 0 + 3 = 3, Text[2] is the break, and p becomes
          // 2. Text is read because BrokenLines shows the break as a space.
          if (p > 0 && p <= length && (Text[std::size_t(p) - 1] == L'\r' || Text[std::size_t(p) - 1] == L'\n'))
            --p;
          p = std::min(p, length);
        }
      }
      if (input.Shift)
      {
        if (!hasSelection())
          SelectionAnchor = CursorPosition;
        SelectionEnd = p;
      }
      else
        clearSelection();
      CursorPosition = p;
      restartBlink();
      break;
    }
    case KeyUp:
    case KeyDown:
      if (!moveLine(input))
        return false;
      break;
    default:
      if (code >= KeyF1 && code <= KeyF24)
        return false;
      inputCharacter(input.Char);
      break;
    }
  }
  // Control keys report their change here, while typing and deleting have broken the text
  // themselves. Scrolling follows last, as it needs lines that match the text and the new cursor.
  if (textChanged)
    breakText();
  adjustScroll();
  return true;
}

// ---------------------------------------------------------------------------
// Attributes

void CGUIEditBox::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  out->addBool("OverrideColorEnabled", OverrideColorEnabled);
  out->addColor("OverrideColor", OverrideColor);
  out->addInt("MaxChars", s32(MaxChars));
  out->addBool("WordWrap", WordWrap);
  out->addBool("MultiLine", MultiLine);
  out->addBool("AutoScroll", AutoScroll);
  out->addBool("PasswordBox", PasswordBox);
  const wchar_t passwordText[2] = {PasswordChar, 0};
  out->addStringW("PasswordChar", passwordText);
  out->addEnum("HTextAlign", HAlign, GUIAlignmentNames);
  out->addEnum("VTextAlign", VAlign, GUIAlignmentNames);
  IGUIElement::serializeAttributes(out, options);
}

void CGUIEditBox::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  IGUIElement::deserializeAttributes(in, options);
  setOverrideColor(in->getColor("OverrideColor"));
  // Must follow setOverrideColor, which switches the colour on.
  enableOverrideColor(in->getBool("OverrideColorEnabled"));
  setMaxChars(u32(in->getInt("MaxChars")));
  setWordWrap(in->getBool("WordWrap"));
  setMultiLine(in->getBool("MultiLine"));
  setAutoScroll(in->getBool("AutoScroll"));
  const core::stringw passwordText = in->getStringW("PasswordChar");
  // Comes after word wrap and multi-line because a password box turns both off, whatever the
  // attributes say. An empty string falls back to an asterisk.
  setPasswordBox(in->getBool("PasswordBox"), passwordText.empty() ? L'*' : passwordText[0]);
  setTextAlignment(static_cast<E_GUI_ALIGNMENT>(in->getEnumIndex("HTextAlign", GUIAlignmentNames)),
                   static_cast<E_GUI_ALIGNMENT>(in->getEnumIndex("VTextAlign", GUIAlignmentNames)));
}

} // namespace zorvex::gui
