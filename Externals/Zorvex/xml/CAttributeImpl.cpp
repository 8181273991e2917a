/*
 * Holds named values of many kinds and converts each between its native type, numbers, and narrow
 * or wide text. Small text helpers at the top do the formatting, parsing and bounded copying that
 * the attribute classes share. Scalars, strings, enums and handles keep a value of their own,
 * while vectors, colours, matrices and shapes all sit on CNumbersAttribute, a list with a fixed
 * count and one element type. Its typed getters and setters go through bounds-checked element
 * access, so a value can be read as a shape of another size. The derived list classes choose count
 * and element type and override conversions where a plain list reading would not do.
 */
#include "CAttributeImpl.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "TextureText.h"
#include "zorvex/io/fast_atof.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::io {

// ------------------------------------------------------------- shared text

core::stringc formatInt(s32 value)
{
  // The longest result, "-2147483648", takes 11 characters and the terminator, so 16 bytes are
  // enough.
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "%d", value);
  return core::stringc(buffer);
}

// %g keeps six significant digits, so a trip through text can lose precision: 1234567 becomes
// "1.23457e+06", while 0.5 stays "0.5".
core::stringc formatFloat(f32 value)
{
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(value));
  return core::stringc(buffer);
}

core::stringw widen(const core::stringc& text)
{
  return core::stringc2stringw(text.c_str());
}

// Keeps the low byte of each wide character, so codes above 0xff do not survive: U+20AC becomes
// the byte 0xac.
core::stringc narrow(const core::stringw& text)
{
  core::stringc out;
  out.reserve(text.size());
  for (wchar_t c : text)
    out.push_back(static_cast<char>(static_cast<std::uint32_t>(c) & 0xffu));
  return out;
}

// Reads a leading decimal integer and saturates instead of wrapping: "12abc" gives 12,
// "3000000000" gives 2147483647, and null or text without leading digits gives 0.
s32 parseInt(const char* text)
{
  if (!text)
    return 0;
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX)
    return INT32_MAX;
  if (value < INT32_MIN)
    return INT32_MIN;
  return static_cast<s32>(value);
}

// Copies as much as fits and always terminates a non-empty buffer: "light" into 4 bytes gives
// "lig".
void copyToBuffer(const core::stringc& text, char* buffer, u32 bufferSize)
{
  // The size test must come before the subtraction below, since bufferSize - 1 would wrap to a
  // huge unsigned value for 0.
  if (!buffer || bufferSize == 0)
    return;
  const std::size_t n = text.size() < bufferSize - 1 ? text.size() : bufferSize - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

namespace {

// Truncation toward zero of a float, 64-bit wide so that the colour byte
// wrap keeps its low bits; NaN gives 0.
std::int64_t truncateWide(double value)
{
  if (std::isnan(value))
    return 0;
  // The limits lie just inside the 64-bit range, about 9.22e18, because casting a double outside
  // that range is undefined. Infinities end up here too.
  if (value >= 9.2e18)
    return INT64_MAX;
  if (value <= -9.2e18)
    return INT64_MIN;
  return static_cast<std::int64_t>(value);
}

} // namespace

// ---------------------------------------------------------- IAttribute

core::stringc IAttribute::getString()
{
  // Default narrow text, derived from the wide text. A class whose getStringW calls getString must
  // therefore override this one, as CNumbersAttribute and CTextureAttribute do, or the two would
  // call each other without end.
  return narrow(getStringW());
}

// Wide input is cut to one byte per character, as in narrow, and passed to the narrow overload.
// Null arrives there as an empty string, not as null.
void IAttribute::setString(const wchar_t* text)
{
  core::stringc narrowed;
  if (text) {
    for (; *text; ++text)
      narrowed.push_back(static_cast<char>(static_cast<std::uint32_t>(*text) & 0xffu));
  }
  setString(narrowed.c_str());
}

// --------------------------------------------------------------- scalars

CBoolAttribute::CBoolAttribute(const char* name, bool value, bool readOnly) : Value(value)
{
  Name = name ? name : "";
  // The flag is only recorded here; the setters in these classes store a value without consulting
  // it.
  IsReadOnly = readOnly;
}

core::stringw CBoolAttribute::getStringW()
{
  return Value ? core::stringw(L"true") : core::stringw(L"false");
}

void CBoolAttribute::setString(const char* text)
{
  // Only the exact lower-case word counts. "TRUE", "1" and null all give false, unlike
  // CStringAttribute::getBool, which ignores case.
  Value = text && std::strcmp(text, "true") == 0;
}

CIntAttribute::CIntAttribute(const char* name, s32 value, bool readOnly) : Value(value)
{
  Name = name ? name : "";
  IsReadOnly = readOnly;
}

core::stringw CIntAttribute::getStringW()
{
  return widen(formatInt(Value));
}

void CIntAttribute::setFloat(f32 value)
{
  Value = truncateToInt(value);
}

void CIntAttribute::setString(const char* text)
{
  // Goes through parseInt, so null gives 0 and large numbers saturate.
  Value = parseInt(text);
}

CFloatAttribute::CFloatAttribute(const char* name, f32 value, bool readOnly) : Value(value)
{
  Name = name ? name : "";
  IsReadOnly = readOnly;
}

s32 CFloatAttribute::getInt()
{
  return truncateToInt(Value);
}

core::stringw CFloatAttribute::getStringW()
{
  return widen(formatFloat(Value));
}

void CFloatAttribute::setString(const char* text)
{
  Value = fast_atof(text);
}

// ------------------------------------------------------------------ text

CStringAttribute::CStringAttribute(const char* name, const char* value, bool readOnly) : IsStringW(false)
{
  // IsStringW is set in the initializer list because setString reads it to decide which of the two
  // texts to fill.
  Name = name ? name : "";
  IsReadOnly = readOnly;
  setString(value);
}

CStringAttribute::CStringAttribute(const char* name, const wchar_t* value, bool readOnly) : IsStringW(true)
{
  Name = name ? name : "";
  IsReadOnly = readOnly;
  setString(value);
}

// Stores raw bytes as narrow hex text, so the data can be read back with getBinary or as an
// ordinary string.
CStringAttribute::CStringAttribute(const char* name, const void* data, s32 length, bool readOnly) : IsStringW(false)
{
  Name = name ? name : "";
  IsReadOnly = readOnly;
  setBinary(data, length);
}

// Exactly one of Value and ValueW is current, chosen by IsStringW; the other form is converted on
// demand. Narrowing a wide text loses codes above 0xff.
core::stringc CStringAttribute::getString()
{
  return IsStringW ? narrow(ValueW) : Value;
}

core::stringw CStringAttribute::getStringW()
{
  return IsStringW ? ValueW : widen(Value);
}

// Numbers are parsed from the text on each call, after narrowing if needed, so parseInt's
// saturation and its 0 for non-numeric text apply.
s32 CStringAttribute::getInt()
{
  return parseInt(getString().c_str());
}

f32 CStringAttribute::getFloat()
{
  return fast_atof(getString().c_str());
}

bool CStringAttribute::getBool()
{
  return strcasecmp(getString().c_str(), "true") == 0;
}

// Writes into the form the attribute already has; storing a number does not switch between narrow
// and wide.
void CStringAttribute::setInt(s32 value)
{
  if (IsStringW)
    ValueW = widen(formatInt(value));
  else
    Value = formatInt(value);
}

void CStringAttribute::setFloat(f32 value)
{
  if (IsStringW)
    ValueW = widen(formatFloat(value));
  else
    Value = formatFloat(value);
}

void CStringAttribute::setString(const char* text)
{
  // Null is stored as empty text, which also keeps the conversions below from receiving a null
  // pointer.
  if (!text)
    text = "";
  if (IsStringW)
    ValueW = core::stringc2stringw(text);
  else
    Value = text;
}

void CStringAttribute::setString(const wchar_t* text)
{
  if (!text)
    text = L"";
  if (IsStringW) {
    ValueW = text;
  } else {
    // A narrow attribute stays narrow even when given wide text, so characters are cut to their
    // low byte here.
    Value = narrow(core::stringw(text));
  }
}

// Writes two lower-case hex digits per byte, high half first: the bytes 0x0f, 0xa0 become "0fa0".
void CStringAttribute::setBinary(const void* data, s32 length)
{
  static const char digits[] = "0123456789abcdef";
  // Clearing before the check means that null data or a length of zero or less leaves empty text,
  // not the previous content.
  Value.clear();
  if (length <= 0 || !data)
    return;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  Value.reserve(static_cast<std::size_t>(length) * 2);
  for (s32 i = 0; i < length; ++i) {
    Value.push_back(digits[bytes[i] >> 4]);
    Value.push_back(digits[bytes[i] & 0x0f]);
  }
}

// Decodes hex text into at most maxLength bytes. The caller's buffer must really have that size,
// because all of it is written.
void CStringAttribute::getBinary(void* outData, s32 maxLength)
{
  if (maxLength <= 0 || !outData)
    return;
  auto* out = static_cast<std::uint8_t*>(outData);
  // Zeroing first defines the tail when the text is short: "0fa0" read into 4 bytes gives 0f a0 00
  // 00.
  std::memset(out, 0, static_cast<std::size_t>(maxLength));

  auto digit = [](char c) -> std::uint8_t {
    if (c >= '0' && c <= '9')
      return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
      return static_cast<std::uint8_t>(c - 'a' + 10);
    // Only the digits that setBinary writes are recognised; any other character, upper-case
    // letters included, counts as 0.
    return 0;
  };

  // Always the narrow text, whatever the form.
  const std::size_t length = Value.size();
  for (s32 i = 0; i < maxLength; ++i) {
    // Widened before doubling so that a large index cannot overflow s32.
    const std::size_t high = static_cast<std::size_t>(i) * 2;
    if (high >= length)
      break;
    std::uint8_t byte = static_cast<std::uint8_t>(digit(Value[high]) << 4);
    // An odd last digit fills the high half of its byte: "abc" decodes to ab c0.
    if (high + 1 < length)
      byte = static_cast<std::uint8_t>(byte | digit(Value[high + 1]));
    out[i] = byte;
  }
}

CBinaryAttribute::CBinaryAttribute(const char* name, const void* data, s32 length, bool readOnly)
  : CStringAttribute(name, data, length, readOnly)
{
}

CEnumAttribute::CEnumAttribute(const char* name, const char* literal, const char* const* literals, bool readOnly)
{
  Name = name ? name : "";
  IsReadOnly = readOnly;
  setEnum(literal, literals);
}

// The value is kept as text, and its index is searched for on each call, ignoring case. With
// duplicate literals the lowest index wins; -1 means the text matches no literal.
s32 CEnumAttribute::getInt()
{
  for (std::size_t i = 0; i < EnumLiterals.size(); ++i) {
    if (strcasecmp(EnumLiterals[i].c_str(), Value.c_str()) == 0)
      return static_cast<s32>(i);
  }
  return -1;
}

void CEnumAttribute::setInt(s32 value)
{
  // The sign is tested before the cast, since a negative value would turn into a huge unsigned
  // one. An index outside the list clears the text.
  if (value >= 0 && static_cast<std::size_t>(value) < EnumLiterals.size())
    Value = EnumLiterals[static_cast<std::size_t>(value)];
  else
    Value.clear();
}

void CEnumAttribute::setFloat(f32 value)
{
  setInt(truncateToInt(value));
}

// The text is not checked against the literals, so an unknown name is kept and shows up as -1 in
// getInt.
void CEnumAttribute::setString(const char* text)
{
  Value = text ? text : "";
}

// The literals array must end with a null pointer. Its entries are appended to those already held,
// so existing indices do not shift; a null array leaves the list as it is.
void CEnumAttribute::setEnum(const char* literal, const char* const* literals)
{
  if (literals) {
    for (; *literals; ++literals)
      EnumLiterals.push_back(core::stringc(*literals));
  }
  setString(literal);
}

CStringWArrayAttribute::CStringWArrayAttribute(const char* name, const StringWArray& value, bool readOnly)
  : Value(value)
{
  Name = name ? name : "";
  IsReadOnly = readOnly;
}

// --------------------------------------------------------------- handles

CTextureAttribute::CTextureAttribute(const char* name, const boost::intrusive_ptr<video::ITexture>& value,
                                     video::IVideoDriver* driver, bool readOnly)
  : Value(value), Driver(driver)
{
  Name = name ? name : "";
  IsReadOnly = readOnly;
  // The driver is a raw pointer counted by hand: this grab is paired with the drop in the
  // destructor, and a null driver is allowed in both places.
  if (Driver)
    Driver->grab();
}

CTextureAttribute::~CTextureAttribute()
{
  // The texture reference is released while this object still holds the driver, because the drop
  // below may give up the last reference to it.
  Value = nullptr;
  if (Driver)
    Driver->drop();
}

core::stringc CTextureAttribute::getString()
{
  // Naming a texture needs the driver as well, so without either one the text is empty.
  if (!Value || !Driver)
    return core::stringc();
  return textureToAttributeText(Value, Driver);
}

core::stringw CTextureAttribute::getStringW()
{
  return widen(getString());
}

void CTextureAttribute::getString(char* buffer, u32 bufferSize)
{
  copyToBuffer(getString(), buffer, bufferSize);
}

void CTextureAttribute::setString(const char* text)
{
  // Empty text means no texture and never reaches the lookup.
  if (!text || !*text) {
    setTexture(nullptr);
    return;
  }
  setTexture(textureFromAttributeText(text, Driver));
}

void CTextureAttribute::setTexture(const boost::intrusive_ptr<video::ITexture>& texture)
{
  // The handle takes the new reference before it drops the old one.
  Value = texture;
}

CLightAttribute::CLightAttribute(const char* name, const boost::intrusive_ptr<video::CLight>& value,
                                 video::IVideoDriver* driver, bool readOnly)
  : Value(value), Driver(driver)
{
  Name = name ? name : "";
  IsReadOnly = readOnly;
  if (Driver)
    Driver->grab();
}

CLightAttribute::~CLightAttribute()
{
  // Same order as for textures: the light goes first, then the driver reference taken in the
  // constructor.
  Value = nullptr;
  if (Driver)
    Driver->drop();
}

// The text only tells whether a light is present; it carries none of the light's properties.
core::stringw CLightAttribute::getStringW()
{
  return Value ? core::stringw(L"light") : core::stringw();
}

void CLightAttribute::getString(char* buffer, u32 bufferSize)
{
  copyToBuffer(Value ? core::stringc("light") : core::stringc(), buffer, bufferSize);
}

void CLightAttribute::setLight(boost::intrusive_ptr<video::CLight> light)
{
  Value = light;
}

CUserPointerAttribute::CUserPointerAttribute(const char* name, void* value, bool readOnly) : Value(value)
{
  Name = name ? name : "";
  IsReadOnly = readOnly;
}

// Keeps the low 32 bits of the address, so on a 64-bit platform the pointer cannot be rebuilt from
// this number. The hex text keeps all bits.
s32 CUserPointerAttribute::getInt()
{
  return static_cast<s32>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Value)));
}

void CUserPointerAttribute::getString(char* buffer, u32 bufferSize)
{
  char text[32];
  // A 64-bit address needs 2 characters for the prefix, up to 16 digits and the terminator, 19 in
  // all.
  std::snprintf(text, sizeof(text), "0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(Value));
  copyToBuffer(core::stringc(text), buffer, bufferSize);
}

// Reads the form that getString writes. Null or text that does not parse leaves the old pointer in
// place instead of clearing it.
void CUserPointerAttribute::setString(const char* text)
{
  if (!text)
    return;
  std::uintptr_t value = 0;
  if (std::sscanf(text, "0x%" SCNxPTR, &value) == 1)
    Value = reinterpret_cast<void*>(value);
}

// ---------------------------------------------------------- number lists

CNumbersAttribute::CNumbersAttribute(const char* name, u32 count, bool isFloat, bool readOnly)
  : Count(count), IsFloat(isFloat)
{
  Name = name ? name : "";
  IsReadOnly = readOnly;
  if (IsFloat)
    ValueF.assign(Count, 0.f);
  else
    ValueI.assign(Count, 0);
}

// Elements past the end read as 0, which lets each typed getter work on a list of any length.
// Integers beyond 16777216 may be rounded on the way to f32.
f32 CNumbersAttribute::elementF(u32 k) const
{
  if (k >= Count)
    return 0.f;
  return IsFloat ? ValueF[k] : static_cast<f32>(ValueI[k]);
}

s32 CNumbersAttribute::elementI(u32 k) const
{
  if (k >= Count)
    return 0;
  return IsFloat ? truncateToInt(ValueF[k]) : ValueI[k];
}

// Writes past the end are ignored, so setters can offer more values than the list holds: a 3D
// vector put into a two-element list keeps X and Y.
void CNumbersAttribute::putF(u32 k, f32 value)
{
  if (k >= Count)
    return;
  if (IsFloat)
    ValueF[k] = value;
  else
    ValueI[k] = truncateToInt(value);
}

void CNumbersAttribute::putI(u32 k, s32 value)
{
  if (k >= Count)
    return;
  if (IsFloat)
    ValueF[k] = static_cast<f32>(value);
  else
    ValueI[k] = value;
}

// Refills the active list at full length. Setters call this first so that elements the new value
// does not cover become 0 and do not keep old data.
void CNumbersAttribute::reset()
{
  if (IsFloat)
    ValueF.assign(Count, 0.f);
  else
    ValueI.assign(Count, 0);
}

// A 2D vector (5, 7) stored in a four-element list gives 5, 7, 0, 0.
void CNumbersAttribute::putFloats(std::initializer_list<f32> values)
{
  reset();
  u32 k = 0;
  for (f32 value : values)
    putF(k++, value);
}

void CNumbersAttribute::putInts(std::initializer_list<s32> values)
{
  reset();
  u32 k = 0;
  for (s32 value : values)
    putI(k++, value);
}

// Reads only the first element, although setInt below writes to all of them.
s32 CNumbersAttribute::getInt()
{
  return elementI(0);
}

f32 CNumbersAttribute::getFloat()
{
  return elementF(0);
}

// Elements are in the order red, green, blue, alpha. Float lists hold units and integer lists hold
// 0 to 255, hence the division: 51 becomes 0.2. A list without a fourth element gives alpha 0.
video::SColorf CNumbersAttribute::getColorf()
{
  video::SColorf c;
  if (IsFloat) {
    c.r = elementF(0);
    c.g = elementF(1);
    c.b = elementF(2);
    c.a = elementF(3);
  } else {
    c.r = static_cast<f32>(elementI(0) / 255.0);
    c.g = static_cast<f32>(elementI(1) / 255.0);
    c.b = static_cast<f32>(elementI(2) / 255.0);
    c.a = static_cast<f32>(elementI(3) / 255.0);
  }
  return c;
}

video::SColor CNumbersAttribute::getColor()
{
  const video::SColorf c = getColorf();
  // Only the low 8 bits of each channel count: 1.5 gives 382 & 0xff = 126.
  auto channel = [](f32 v) { return static_cast<u32>(truncateWide(v * 255.0) & 0xff); };
  // SColor takes alpha first, while the list stores it last.
  return video::SColor(channel(c.a), channel(c.r), channel(c.g), channel(c.b));
}

// Joins the elements as in "1, 2.5, -3"; setString skips the commas and spaces when reading this
// back.
core::stringc CNumbersAttribute::getString()
{
  core::stringc out;
  for (u32 k = 0; k < Count; ++k) {
    if (k)
      out += ", ";
    out += IsFloat ? formatFloat(ValueF[k]) : formatInt(ValueI[k]);
  }
  return out;
}

core::stringw CNumbersAttribute::getStringW()
{
  return widen(getString());
}

// True as soon as one element differs from 0.
bool CNumbersAttribute::getBool()
{
  for (u32 k = 0; k < Count; ++k) {
    if (IsFloat ? ValueF[k] != 0.f : ValueI[k] != 0)
      return true;
  }
  return false;
}

core::vector3d<f32> CNumbersAttribute::getVector3d()
{
  return core::vector3d<f32>(elementF(0), elementF(1), elementF(2));
}

core::vector4d<f32> CNumbersAttribute::getVector4d()
{
  core::vector4d<f32> v;
  v.X = elementF(0);
  v.Y = elementF(1);
  v.Z = elementF(2);
  v.W = elementF(3);
  return v;
}

core::position2d<s32> CNumbersAttribute::getPosition()
{
  return core::position2d<s32>(elementI(0), elementI(1));
}

core::rect<s32> CNumbersAttribute::getRect()
{
  // A shorter list gives an empty rectangle at its first corner.
  const s32 x1 = elementI(0);
  const s32 y1 = elementI(1);
  // elementI would give 0 for a missing corner, so {5, 7} needs these fallbacks to become 5, 7, 5,
  // 7 and not 5, 7, 0, 0.
  const s32 x2 = Count > 2 ? elementI(2) : x1;
  const s32 y2 = Count > 3 ? elementI(3) : y1;
  return core::rect<s32>(x1, y1, x2, y2);
}

core::quaternion CNumbersAttribute::getQuaternion()
{
  return core::quaternion(elementF(0), elementF(1), elementF(2), elementF(3));
}

core::CMatrix4<f32> CNumbersAttribute::getMatrix()
{
  // Elements the list does not cover keep what the matrix's default constructor gave them.
  core::CMatrix4<f32> m;
  for (u32 k = 0; k < 16 && k < Count; ++k)
    m[k] = elementF(k);
  return m;
}

// Nine values, three per corner, in the same order as setTriangle3d writes them.
core::triangle3d<f32> CNumbersAttribute::getTriangle()
{
  return core::triangle3d<f32>(core::vector3d<f32>(elementF(0), elementF(1), elementF(2)),
                               core::vector3d<f32>(elementF(3), elementF(4), elementF(5)),
                               core::vector3d<f32>(elementF(6), elementF(7), elementF(8)));
}

core::vector2d<f32> CNumbersAttribute::getVector2d()
{
  return core::vector2d<f32>(elementF(0), elementF(1));
}

core::vector2d<s32> CNumbersAttribute::getVector2di()
{
  return core::vector2d<s32>(elementI(0), elementI(1));
}

core::vector3d<s32> CNumbersAttribute::getVector3di()
{
  return core::vector3d<s32>(elementI(0), elementI(1), elementI(2));
}

core::vector4d<s32> CNumbersAttribute::getVector4di()
{
  core::vector4d<s32> v;
  v.X = elementI(0);
  v.Y = elementI(1);
  v.Z = elementI(2);
  v.W = elementI(3);
  return v;
}

core::line2d<f32> CNumbersAttribute::getLine2d()
{
  return core::line2d<f32>(elementF(0), elementF(1), elementF(2), elementF(3));
}

core::line2d<s32> CNumbersAttribute::getLine2di()
{
  return core::line2d<s32>(elementI(0), elementI(1), elementI(2), elementI(3));
}

core::line3d<f32> CNumbersAttribute::getLine3d()
{
  return core::line3d<f32>(elementF(0), elementF(1), elementF(2), elementF(3), elementF(4), elementF(5));
}

core::line3d<s32> CNumbersAttribute::getLine3di()
{
  return core::line3d<s32>(elementI(0), elementI(1), elementI(2), elementI(3), elementI(4), elementI(5));
}

core::dimension2d<s32> CNumbersAttribute::getDimension2d()
{
  return core::dimension2d<s32>(elementI(0), elementI(1));
}

core::aabbox3d<f32> CNumbersAttribute::getBBox()
{
  return core::aabbox3d<f32>(elementF(0), elementF(1), elementF(2), elementF(3), elementF(4), elementF(5));
}

core::plane3d<f32> CNumbersAttribute::getPlane()
{
  return core::plane3d<f32>(elementF(0), elementF(1), elementF(2), elementF(3));
}

// Gives every element the same value, so setInt(3) on a three-element list yields 3, 3, 3.
void CNumbersAttribute::setInt(s32 value)
{
  for (u32 k = 0; k < Count; ++k)
    putI(k, value);
}

void CNumbersAttribute::setFloat(f32 value)
{
  for (u32 k = 0; k < Count; ++k)
    putF(k, value);
}

void CNumbersAttribute::setBool(bool value)
{
  setInt(value ? 1 : 0);
}

// Scans for numbers and treats everything else as a separator, so "1, 2.5 -3" and "(1;2.5;-3)"
// read the same. Missing numbers stay 0 and surplus ones are ignored.
void CNumbersAttribute::setString(const char* text)
{
  reset();
  if (Count == 0 || !text)
    return;

  u32 k = 0;
  const char* p = text;
  while (*p && k < Count) {
    // A number must start with a minus sign or a digit; a leading plus or point is skipped like a
    // separator.
    if (*p == '-' || (*p >= '0' && *p <= '9')) {
      // Integer lists are parsed through f32 too, so integers beyond 16777216 can be rounded
      // before putF stores them.
      f32 value = 0.f;
      p = fast_atof_move(p, value);
      putF(k++, value);
    } else {
      ++p;
    }
  }
}

void CNumbersAttribute::setColor(video::SColorf color)
{
  reset();
  if (IsFloat) {
    putF(0, color.r);
    putF(1, color.g);
    putF(2, color.b);
    putF(3, color.a);
  } else {
    // An integer list uses the 0 to 255 scale that getColorf divides by. Channels are not limited
    // to 8 bits here, only later in getColor.
    putI(0, truncateToInt(color.r * 255.f));
    putI(1, truncateToInt(color.g * 255.f));
    putI(2, truncateToInt(color.b * 255.f));
    putI(3, truncateToInt(color.a * 255.f));
  }
}

void CNumbersAttribute::setColor(video::SColor color)
{
  reset();
  if (IsFloat) {
    // Bytes become units for a float list: 255 is stored as 1 and 0 as 0.
    putF(0, static_cast<f32>(color.getRed() / 255.0));
    putF(1, static_cast<f32>(color.getGreen() / 255.0));
    putF(2, static_cast<f32>(color.getBlue() / 255.0));
    putF(3, static_cast<f32>(color.getAlpha() / 255.0));
  } else {
    putI(0, static_cast<s32>(color.getRed()));
    putI(1, static_cast<s32>(color.getGreen()));
    putI(2, static_cast<s32>(color.getBlue()));
    putI(3, static_cast<s32>(color.getAlpha()));
  }
}

void CNumbersAttribute::setVector2d(core::vector2d<f32> v)
{
  putFloats({v.X, v.Y});
}

void CNumbersAttribute::setVector2d(core::vector2d<s32> v)
{
  putInts({v.X, v.Y});
}

void CNumbersAttribute::setVector3d(const core::vector3d<f32>& v)
{
  putFloats({v.X, v.Y, v.Z});
}

void CNumbersAttribute::setVector4d(const core::vector4d<f32>& v)
{
  putFloats({v.X, v.Y, v.Z, v.W});
}

void CNumbersAttribute::setVector3di(const core::vector3d<s32>& v)
{
  putInts({v.X, v.Y, v.Z});
}

void CNumbersAttribute::setVector4di(const core::vector4d<s32>& v)
{
  putInts({v.X, v.Y, v.Z, v.W});
}

void CNumbersAttribute::setPosition(core::position2d<s32> v)
{
  putInts({v.X, v.Y});
}

// The upper left corner comes first, which is the order getRect expects.
void CNumbersAttribute::setRect(core::rect<s32> v)
{
  putInts({v.UpperLeftCorner.X, v.UpperLeftCorner.Y, v.LowerRightCorner.X, v.LowerRightCorner.Y});
}

void CNumbersAttribute::setQuaternion(core::quaternion v)
{
  putFloats({v.X, v.Y, v.Z, v.W});
}

void CNumbersAttribute::setMatrix(core::CMatrix4<f32> v)
{
  reset();
  // v is a non-const copy, so the cast is what selects the const index operator. Lists shorter
  // than 16 drop the rest in putF.
  for (u32 k = 0; k < 16; ++k)
    putF(k, static_cast<const core::CMatrix4<f32>&>(v)[k]);
}

void CNumbersAttribute::setLine2d(core::line2d<f32> v)
{
  putFloats({v.start.X, v.start.Y, v.end.X, v.end.Y});
}

void CNumbersAttribute::setLine2d(core::line2d<s32> v)
{
  putInts({v.start.X, v.start.Y, v.end.X, v.end.Y});
}

void CNumbersAttribute::setLine3d(core::line3d<f32> v)
{
  putFloats({v.start.X, v.start.Y, v.start.Z, v.end.X, v.end.Y, v.end.Z});
}

void CNumbersAttribute::setLine3d(core::line3d<s32> v)
{
  putInts({v.start.X, v.start.Y, v.start.Z, v.end.X, v.end.Y, v.end.Z});
}

void CNumbersAttribute::setDimension2d(core::dimension2d<s32> v)
{
  putInts({v.Width, v.Height});
}

void CNumbersAttribute::setPlane(core::plane3d<f32> v)
{
  // The normal fills the first three elements and the distance the fourth, matching getPlane.
  putFloats({v.Normal.X, v.Normal.Y, v.Normal.Z, v.D});
}

void CNumbersAttribute::setBoundingBox(core::aabbox3d<f32> v)
{
  putFloats({v.MinEdge.X, v.MinEdge.Y, v.MinEdge.Z, v.MaxEdge.X, v.MaxEdge.Y, v.MaxEdge.Z});
}

void CNumbersAttribute::setTriangle3d(core::triangle3d<f32> v)
{
  reset();
  const core::vector3d<f32>* points[3] = {&v.pointA, &v.pointB, &v.pointC};
  for (u32 i = 0; i < 3; ++i) {
    // Corner i starts at element i * 3, so pointB fills elements 3 to 5.
    putF(i * 3 + 0, points[i]->X);
    putF(i * 3 + 1, points[i]->Y);
    putF(i * 3 + 2, points[i]->Z);
  }
}

void CNumbersAttribute::setFloatArray(const std::vector<f32, core::SAllocator<f32>>& values)
{
  reset();
  // Bounded by both lengths: extra input is dropped, and elements without input keep the 0 from
  // reset.
  for (u32 k = 0; k < Count && k < values.size(); ++k)
    putF(k, values[k]);
}

void CNumbersAttribute::setIntArray(const std::vector<s32, core::SAllocator<s32>>& values)
{
  reset();
  for (u32 k = 0; k < Count && k < values.size(); ++k)
    putI(k, values[k]);
}

std::vector<f32, core::SAllocator<f32>> CNumbersAttribute::getFloatArray()
{
  if (!IsFloat) {
    // For an integer list ValueF is only scratch space, rebuilt on each call. Without the clear it
    // would grow by Count every time.
    ValueF.clear();
    for (s32 v : ValueI)
      ValueF.push_back(static_cast<f32>(v));
  }
  return ValueF;
}

std::vector<s32, core::SAllocator<s32>> CNumbersAttribute::getIntArray()
{
  if (IsFloat) {
    // The mirror case: ValueI is scratch space for a float list, and the element accessors keep
    // reading ValueF.
    ValueI.clear();
    for (f32 v : ValueF)
      ValueI.push_back(truncateToInt(v));
  }
  return ValueI;
}

// ----------------------------------------------------------- colour kinds

namespace {

// This is 1/255 rounded slightly up, so a byte scaled by it comes back unchanged when getColor
// multiplies by 255 and truncates: 255 gives 1 and then 255 again.
constexpr f32 kByteToUnit = 0.003921569f;

// The colour as one integer: alpha in bits 0-7, red 8-15, green 16-23,
// blue 24-31.
s32 packColor(video::SColor c)
{
  // Opaque red, with alpha and red at 255, packs to 0x0000ffff, which is 65535. A blue of 128 or
  // more sets the top bit and makes the s32 negative.
  const u32 word = c.getAlpha() | (c.getRed() << 8) | (c.getGreen() << 16) | (c.getBlue() << 24);
  return static_cast<s32>(word);
}

// Inverse of packColor: 65535 has alpha 255 and red 255, so the attribute receives red 1, green 0,
// blue 0, alpha 1.
void unpackColor(CNumbersAttribute& attribute, s32 value)
{
  const u32 word = static_cast<u32>(value);
  attribute.setColor(video::SColorf(static_cast<f32>((word >> 8) & 0xff) * kByteToUnit,
                                    static_cast<f32>((word >> 16) & 0xff) * kByteToUnit,
                                    static_cast<f32>((word >> 24) & 0xff) * kByteToUnit,
                                    static_cast<f32>(word & 0xff) * kByteToUnit));
}

} // namespace

// Four float elements in the order red, green, blue, alpha, as setColor writes them.
CColorfAttribute::CColorfAttribute(const char* name, video::SColorf value, bool readOnly)
  : CNumbersAttribute(name, 4, true, readOnly)
{
  setColor(value);
}

s32 CColorfAttribute::getInt()
{
  return packColor(getColor());
}

f32 CColorfAttribute::getFloat()
{
  // The step through u32 keeps the result non-negative when blue sets the top bit: 0x80000000
  // gives 2147483648. An f32 has 24 significant bits, so the low channels may be rounded away.
  return static_cast<f32>(static_cast<u32>(getInt()));
}

void CColorfAttribute::setInt(s32 value)
{
  unpackColor(*this, value);
}

void CColorfAttribute::setFloat(f32 value)
{
  setInt(truncateToInt(value));
}

// Takes byte channels but stores them as float units, so getColor and packColor work as they do
// for CColorfAttribute.
CColorAttribute::CColorAttribute(const char* name, video::SColor value, bool readOnly)
  : CNumbersAttribute(name, 4, true, readOnly)
{
  setColor(value);
}

s32 CColorAttribute::getInt()
{
  return packColor(getColor());
}

f32 CColorAttribute::getFloat()
{
  return static_cast<f32>(static_cast<u32>(getInt()));
}

void CColorAttribute::setInt(s32 value)
{
  unpackColor(*this, value);
}

void CColorAttribute::setFloat(f32 value)
{
  setInt(truncateToInt(value));
}

core::stringw CColorAttribute::getStringW()
{
  const video::SColor c = getColor();
  char text[16];
  // The text puts alpha first, unlike the element order and the packed integer: opaque red is
  // "ffff0000". getColor masks each channel to 8 bits, so this is always eight digits and fits the
  // buffer.
  std::snprintf(text, sizeof(text), "%02x%02x%02x%02x", c.getAlpha(), c.getRed(), c.getGreen(), c.getBlue());
  return widen(core::stringc(text));
}

void CColorAttribute::setString(const char* text)
{
  // Pairs the text does not hold count as 0.
  unsigned int a = 0, r = 0, g = 0, b = 0;
  if (text)
    std::sscanf(text, "%02x%02x%02x%02x", &a, &r, &g, &b);
  setColor(video::SColor(a, r, g, b));
}

// ------------------------------------------------------ other list kinds

CVector2DAttribute::CVector2DAttribute(const char* name, core::vector2d<f32> value, bool readOnly)
  : CNumbersAttribute(name, 2, true, readOnly)
{
  CNumbersAttribute::setVector2d(value);
}

CVector3DAttribute::CVector3DAttribute(const char* name, core::vector3d<f32> value, bool readOnly)
  : CNumbersAttribute(name, 3, true, readOnly)
{
  setVector3d(value);
}

// Puts the vector in elements 12 to 14, the translation part, and leaves the others as default
// constructed. The base version would instead copy it into elements 0 to 2.
core::CMatrix4<f32> CVector3DAttribute::getMatrix()
{
  core::CMatrix4<f32> m;
  m[12] = elementF(0);
  m[13] = elementF(1);
  m[14] = elementF(2);
  return m;
}

CVector4DAttribute::CVector4DAttribute(const char* name, core::vector4d<f32> value, bool readOnly)
  : CNumbersAttribute(name, 4, true, readOnly)
{
  setVector4d(value);
}

// As for the 3D vector, but the fourth component goes to element 15.
core::CMatrix4<f32> CVector4DAttribute::getMatrix()
{
  core::CMatrix4<f32> m;
  m[12] = elementF(0);
  m[13] = elementF(1);
  m[14] = elementF(2);
  m[15] = elementF(3);
  return m;
}

CVector2DIAttribute::CVector2DIAttribute(const char* name, core::vector2d<s32> value, bool readOnly)
  : CNumbersAttribute(name, 2, false, readOnly)
{
  CNumbersAttribute::setVector2d(value);
}

CVector3DIAttribute::CVector3DIAttribute(const char* name, core::vector3d<s32> value, bool readOnly)
  : CNumbersAttribute(name, 3, false, readOnly)
{
  setVector3di(value);
}

CVector4DIAttribute::CVector4DIAttribute(const char* name, core::vector4d<s32> value, bool readOnly)
  : CNumbersAttribute(name, 4, false, readOnly)
{
  setVector4di(value);
}

CPosition2DAttribute::CPosition2DAttribute(const char* name, core::position2d<s32> value, bool readOnly)
  : CNumbersAttribute(name, 2, false, readOnly)
{
  setPosition(value);
}

CRectAttribute::CRectAttribute(const char* name, core::rect<s32> value, bool readOnly)
  : CNumbersAttribute(name, 4, false, readOnly)
{
  setRect(value);
}

CMatrixAttribute::CMatrixAttribute(const char* name, const core::CMatrix4<f32>& value, bool readOnly)
  : CNumbersAttribute(name, 16, true, readOnly)
{
  setMatrix(value);
}

// Turns the rotation part of the matrix into a unit quaternion. It undoes
// CQuaternionAttribute::getMatrix up to sign, since q and -q describe the same rotation.
core::quaternion CMatrixAttribute::getQuaternion()
{
  const core::CMatrix4<f32> matrix = getMatrix();
  const f32* m = &matrix[0];
  f32 x, y, z, w;
  const f32 trace = m[0] + m[5] + m[10];
  // For a rotation, trace + 1 equals 4ww, so s is 2w and k is 1 / (4w). The identity has trace 3,
  // which gives s = 2, w = 1 and x, y, z = 0.
  if (trace > 0.f) {
    const f32 s = std::sqrt(trace + 1.f);
    w = s / 2.f;
    const f32 k = 0.5f / s;
    x = (m[9] - m[6]) * k;
    y = (m[2] - m[8]) * k;
    z = (m[4] - m[1]) * k;
  } else if (m[0] > m[5] && m[0] > m[10]) {
    // With a trace of 0 or less, w may be near 0 and unfit as a divisor, so the largest diagonal
    // element picks x, y or z instead. A half turn about X has the diagonal 1, -1, -1, giving s =
    // 2 and x = 1.
    const f32 s = std::sqrt(1.f + m[0] - m[5] - m[10]);
    const f32 k = 0.5f / s;
    x = s / 2.f;
    y = (m[4] + m[1]) * k;
    z = (m[2] + m[8]) * k;
    w = (m[9] - m[6]) * k;
  } else if (m[5] > m[10]) {
    const f32 s = std::sqrt(1.f + m[5] - m[0] - m[10]);
    const f32 k = 0.5f / s;
    y = s / 2.f;
    x = (m[4] + m[1]) * k;
    z = (m[9] + m[6]) * k;
    w = (m[2] - m[8]) * k;
  } else {
    const f32 s = std::sqrt(1.f + m[10] - m[0] - m[5]);
    const f32 k = 0.5f / s;
    z = s / 2.f;
    x = (m[2] + m[8]) * k;
    y = (m[9] + m[6]) * k;
    w = (m[4] - m[1]) * k;
  }

  const f32 lengthSQ = x * x + y * y + z * z + w * w;
  // Removes rounding error and the effect of scaling: a uniform scale of 2 gives w of about 1.32
  // above, which becomes 1 here.
  if (lengthSQ != 1.f) {
    const f32 inv = 1.f / std::sqrt(lengthSQ);
    x *= inv;
    y *= inv;
    z *= inv;
    w *= inv;
  }
  return core::quaternion(x, y, z, w);
}

CQuaternionAttribute::CQuaternionAttribute(const char* name, core::quaternion value, bool readOnly)
  : CNumbersAttribute(name, 4, true, readOnly)
{
  setQuaternion(value);
}

// Builds the rotation matrix with the sign convention that CMatrixAttribute::getQuaternion reads
// back. The formula assumes a unit quaternion; the stored value is not normalised first.
core::CMatrix4<f32> CQuaternionAttribute::getMatrix()
{
  const core::quaternion q = getQuaternion();
  const f32 X = q.X, Y = q.Y, Z = q.Z, W = q.W;
  core::CMatrix4<f32> m;
  m[0] = 1.f - 2.f * Y * Y - 2.f * Z * Z;
  // A quarter turn about Z has Z = W = 0.7071, so this element becomes -1, m[4] becomes 1, and
  // m[0] and m[5] become 0.
  m[1] = 2.f * X * Y - 2.f * Z * W;
  m[2] = 2.f * X * Z + 2.f * Y * W;
  m[3] = 0.f;
  m[4] = 2.f * X * Y + 2.f * Z * W;
  m[5] = 1.f - 2.f * X * X - 2.f * Z * Z;
  m[6] = 2.f * Y * Z - 2.f * X * W;
  m[7] = 0.f;
  m[8] = 2.f * X * Z - 2.f * Y * W;
  m[9] = 2.f * Y * Z + 2.f * X * W;
  m[10] = 1.f - 2.f * X * X - 2.f * Y * Y;
  m[11] = 0.f;
  m[12] = 0.f;
  m[13] = 0.f;
  m[14] = 0.f;
  m[15] = 1.f;
  return m;
}

// Six floats, the minimum edge followed by the maximum edge.
CBBoxAttribute::CBBoxAttribute(const char* name, core::aabbox3d<f32> value, bool readOnly)
  : CNumbersAttribute(name, 6, true, readOnly)
{
  setBoundingBox(value);
}

CPlaneAttribute::CPlaneAttribute(const char* name, core::plane3d<f32> value, bool readOnly)
  : CNumbersAttribute(name, 4, true, readOnly)
{
  setPlane(value);
}

CTriangleAttribute::CTriangleAttribute(const char* name, core::triangle3d<f32> value, bool readOnly)
  : CNumbersAttribute(name, 9, true, readOnly)
{
  setTriangle3d(value);
}

// Derives the plane through the three corners, where the base version would read the first four
// elements as a plane.
core::plane3d<f32> CTriangleAttribute::getPlane()
{
  const core::triangle3d<f32> t = getTriangle();
  const core::vector3d<f32> u = t.pointC - t.pointA;
  const core::vector3d<f32> v = t.pointB - t.pointA;
  // The cross product of C - A and B - A, so corner order decides which way the normal points: A
  // (0,0,0), B (1,0,0), C (0,1,0) gives (0,0,-1).
  core::vector3d<f32> normal(u.Y * v.Z - u.Z * v.Y, u.Z * v.X - u.X * v.Z, u.X * v.Y - u.Y * v.X);
  const f32 lengthSQ = normal.X * normal.X + normal.Y * normal.Y + normal.Z * normal.Z;
  // Corners on one line give a zero normal, which must not be divided by its length; the plane
  // then has a zero normal and distance.
  if (lengthSQ != 0.f) {
    const f32 length = std::sqrt(lengthSQ);
    normal.X /= length;
    normal.Y /= length;
    normal.Z /= length;
  }
  // Chosen so that normal · p + d is 0 for points on the plane: with normal (0,0,-1) and A at Z =
  // 5, d is 5.
  const f32 d = -(normal.X * t.pointA.X + normal.Y * t.pointA.Y + normal.Z * t.pointA.Z);
  return core::plane3d<f32>(normal.X, normal.Y, normal.Z, d);
}

CLine2dAttribute::CLine2dAttribute(const char* name, core::line2d<f32> value, bool readOnly)
  : CNumbersAttribute(name, 4, true, readOnly)
{
  CNumbersAttribute::setLine2d(value);
}

// Six floats, the start point followed by the end point, as getLine3d reads them.
CLine3dAttribute::CLine3dAttribute(const char* name, core::line3d<f32> value, bool readOnly)
  : CNumbersAttribute(name, 6, true, readOnly)
{
  CNumbersAttribute::setLine3d(value);
}

} // namespace zorvex::io
