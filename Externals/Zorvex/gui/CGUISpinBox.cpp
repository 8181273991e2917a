// The spin box: the value as the edit box's text, its format, range and
// step buttons.
#include "zorvex/gui/CGUISpinBox.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "GUIWidgetSupport.h"
#include "zorvex/gui/IGUIButton.h"
#include "zorvex/gui/IGUIEditBox.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/io/IAttributes.h"

namespace zorvex::gui {

using namespace detail;

namespace {

// A value's text holds at most this many characters.
constexpr std::size_t MaxValueText = 98;
// Beyond this many decimals an f32 prints only further zeros.
constexpr s32 MaxPrintedDecimals = 160;

// 10^-n for the fraction digits; a fraction counts at most 15 digits.
constexpr f32 FractionFactors[16] = {0.0f,   1e-1f,  1e-2f,  1e-3f,  1e-4f,  1e-5f,  1e-6f,  1e-7f,
                                     1e-8f,  1e-9f,  1e-10f, 1e-11f, 1e-12f, 1e-13f, 1e-14f, 1e-15f};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips an optional '-'; true when there was one.
bool readMinus(const char*& c)
{
  if (*c != '-')
    return false;
  ++c;
  return true;
}

// Accumulates decimal digits in 32 bits (wrapping); digits beyond the limit
// are skipped. counted: the digits accumulated.
u32 readDigits(const char*& c, u32& counted, u32 limit = 0xFFFFFFFFu)
{
  u32 value = 0;
  for (; isDigit(*c); ++c)
    if (counted < limit)
    {
      value = value * 10u + u32(*c - '0');
      ++counted;
    }
  return value;
}

// The value written with a printf format of one conversion; cut at the
// longest value text. A precision past what the text can show is printed
// no further than it can matter.
core::stringw formatValue(const core::stringw& format, s32 places, double value)
{
  char text[MaxValueText + 1];
  if (places > MaxPrintedDecimals)
    std::snprintf(text, sizeof text, "%.*f", MaxPrintedDecimals, value);
  else
  {
    core::stringc narrow;
    for (wchar_t c : format)
      narrow += char(u32(c) & 0xFF);
    std::snprintf(text, sizeof text, narrow.c_str(), value);
  }
  core::stringw wide;
  for (const char* p = text; *p; ++p)
    wide += wchar_t(static_cast<unsigned char>(*p));
  return wide;
}

} // namespace

CGUISpinBox::CGUISpinBox(const wchar_t* text, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                         const core::rect<s32>& rectangle)
    : IGUISpinBox(EGUIET_SPIN_BOX, environment, parent, id, rectangle)
{
  const s32 w = rectangle.getWidth();
  const s32 h = rectangle.getHeight();
  IGUISkin* skin = Environment->getSkin();
  const s32 b = skin ? skin->getSize(EGDS_SCROLLBAR_SIZE) : 16;
  IGUISpriteBank* bank = skin ? skin->getSpriteBank() : nullptr;

  DownButton = Environment->addButton(core::rect<s32>(w - b, h / 2 + 1, w, h), this, -1, nullptr, nullptr);
  DownButton->grab();
  makeSubControl(DownButton, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_CENTER, EGUIA_LOWERRIGHT);
  UpButton = Environment->addButton(core::rect<s32>(w - b, 0, w, h / 2), this, -1, nullptr, nullptr);
  UpButton->grab();
  makeSubControl(UpButton, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_CENTER);
  if (bank)
  {
    const video::SColor colour = skin->getColor(EGDC_WINDOW_SYMBOL);
    const s32 down = s32(skin->getIcon(EGDI_SMALL_CURSOR_DOWN));
    const s32 up = s32(skin->getIcon(EGDI_SMALL_CURSOR_UP));
    DownButton->setSpriteBank(bank);
    DownButton->setSprite(EGBS_BUTTON_UP, down, colour);
    DownButton->setSprite(EGBS_BUTTON_DOWN, down, colour);
    UpButton->setSpriteBank(bank);
    UpButton->setSprite(EGBS_BUTTON_UP, up, colour);
    UpButton->setSprite(EGBS_BUTTON_DOWN, up, colour);
  }
  else
  {
    DownButton->setText(L"-");
    UpButton->setText(L"+");
  }

  EditBox = Environment->addEditBox(text, core::rect<s32>(0, 0, w - b - 1, h), true, this, -1);
  EditBox->grab();
  EditBox->setSubElement(true);
  EditBox->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
}

CGUISpinBox::~CGUISpinBox()
{
  EditBox->drop();
  UpButton->drop();
  DownButton->drop();
}

f32 CGUISpinBox::parseValue(const wchar_t* text)
{
  // The text is read as 8-bit characters, each keeping its low byte.
  core::stringc narrow;
  for (const wchar_t* p = text; p && *p; ++p)
    narrow += char(u32(*p) & 0xFF);
  const char* c = narrow.c_str();

  const bool negative = readMinus(c);
  u32 counted = 0;
  f32 value = f32(readDigits(c, counted));
  if (*c == '.')
  {
    ++c;
    u32 digits = 0;
    const u32 fraction = readDigits(c, digits, 15);
    value += f32(fraction) * FractionFactors[digits];
    if (*c == 'e')
    {
      ++c;
      const bool negativeExponent = readMinus(c);
      const u32 exponent = readDigits(c, counted);
      const double scale = std::pow(10.0, negativeExponent ? -double(exponent) : double(exponent));
      const double scaled = double(value) * scale;
      // Beyond the f32 range the rounding gives infinity.
      value = std::fabs(scaled) > double(std::numeric_limits<f32>::max()) ? std::numeric_limits<f32>::infinity()
                                                                          : f32(scaled);
    }
  }
  return negative ? -value : value;
}

f32 CGUISpinBox::getValue() const
{
  const wchar_t* text = EditBox->getText();
  return text ? parseValue(text) : 0.0f;
}

void CGUISpinBox::setValue(f32 value)
{
  EditBox->setText(formatValue(FormatString, DecimalPlaces, double(value)).c_str());
  clampValue();
}

void CGUISpinBox::clampValue()
{
  const f32 v = getValue();
  f32 bound;
  if (RangeMin > v)
    bound = RangeMin;
  else if (v > RangeMax)
    bound = RangeMax;
  else
    return;
  // The bound is written once. When the format cannot show it, it is
  // rounded toward the inside of the range at the last shown decimal.
  core::stringw text = formatValue(FormatString, DecimalPlaces, double(bound));
  const f32 written = parseValue(text.c_str());
  if (written < RangeMin || written > RangeMax)
  {
    const double scale = std::pow(10.0, DecimalPlaces < 0 ? 6 : std::min(DecimalPlaces, 15));
    const double scaled = double(bound) * scale;
    const double inside = (bound == RangeMax ? std::floor(scaled) : std::ceil(scaled)) / scale;
    text = formatValue(FormatString, DecimalPlaces, inside);
  }
  EditBox->setText(text.c_str());
}

void CGUISpinBox::setRange(f32 min, f32 max)
{
  RangeMin = min;
  RangeMax = max;
  clampValue();
}

void CGUISpinBox::setDecimalPlaces(s32 places)
{
  // Counts below -1 act as -1, the default format.
  DecimalPlaces = places < -1 ? -1 : places;
  if (DecimalPlaces == -1)
    FormatString = L"%f";
  else
  {
    char format[32];
    std::snprintf(format, sizeof format, "%%.%df", DecimalPlaces);
    FormatString.clear();
    for (const char* p = format; *p; ++p)
      FormatString += wchar_t(*p);
  }
  setValue(getValue());
}

void CGUISpinBox::setText(const wchar_t* text)
{
  EditBox->setText(text);
  setValue(getValue());
  clampValue();
}

const wchar_t* CGUISpinBox::getText() const { return EditBox->getText(); }

void CGUISpinBox::postChanged() { postToParent(this, makeGUIEvent(this, GUI_EVENT_SPIN_BOX_CHANGED)); }

bool CGUISpinBox::onEvent(const SEvent& event)
{
  if (isEnabled() && event.EventType == EET_GUI_EVENT)
  {
    const SEvent::SGUIEvent& gui = event.GUIEvent;
    if (gui.EventType == GUI_EVENT_BUTTON_CLICKED && (gui.Caller == UpButton || gui.Caller == DownButton))
    {
      setValue(getValue() + (gui.Caller == UpButton ? StepSize : -StepSize));
      postChanged();
      return true;
    }
    if (gui.EventType == GUI_EVENT_EDIT_BOX_ENTER && gui.Caller == EditBox)
    {
      clampValue();
      postChanged();
      return true;
    }
  }
  return IGUIElement::onEvent(event);
}

void CGUISpinBox::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  IGUIElement::serializeAttributes(out, options);
  out->addFloat("Min", RangeMin);
  out->addFloat("Max", RangeMax);
  out->addFloat("Step", StepSize);
  out->addInt("DecimalPlaces", DecimalPlaces);
}

void CGUISpinBox::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  IGUIElement::deserializeAttributes(in, options);
  setRange(in->getFloat("Min"), in->getFloat("Max"));
  setStepSize(in->getFloat("Step"));
  setDecimalPlaces(in->getInt("DecimalPlaces"));
}

} // namespace zorvex::gui
