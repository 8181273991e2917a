/*
 * Defines the concrete attribute kinds that sit behind the IAttribute interface. A kind keeps its
 * value in public fields and answers the typed getters and setters by converting to and from that
 * value, so a caller may ask for a type other than the stored one; accessors a kind does not
 * override stay with its base class. The numeric shapes, from colours to lines, share the storage
 * and accessors of CNumbersAttribute and differ in their constructors, their type tags and a few
 * overrides. getType() and getTypeString() carry the same identity as an enum value and as a name,
 * and have to be changed together.
 */
#pragma once

#include <initializer_list>

// The attribute kinds: scalar, text and handle kinds, and the number-list
// kinds over CNumbersAttribute.

#include <cstdint>

#include "zorvex/io/IAttribute.h"

namespace zorvex::video {
// The texture and light kinds store just a pointer to the driver, which an incomplete type allows.
// Code that calls into the driver has to include its full header.
class IVideoDriver;
}

namespace zorvex::io {

// Number formatting shared by the kinds: "%d" and the stream's default
// float form (six significant digits, general notation).
core::stringc formatInt(s32 value);
// Six significant digits do not preserve every f32: 1234567.f is written as 1.23457e+06, so a
// value that goes through text can come back slightly different.
core::stringc formatFloat(f32 value);
// Used by the inline CEnumAttribute::getStringW(), which is why it has to be declared ahead of the
// classes.
core::stringw widen(const core::stringc& text);
core::stringc narrow(const core::stringw& text);
// The C library's atoi, kept in the 32-bit range.
s32 parseInt(const char* text);

// ---------------------------------------------------------------- scalars

class CBoolAttribute : public IAttribute
{
public:
  // The value arrives ready made. The text route in CAttributes constructs with false first and
  // then calls setString() on the object.
  CBoolAttribute(const char* name, bool value, bool readOnly = false);
  // Reading back gives 1 whatever non-zero number was written: setInt(5) stores true, and getInt()
  // then returns 1.
  s32 getInt() override { return Value ? 1 : 0; }
  f32 getFloat() override { return Value ? 1.f : 0.f; }
  bool getBool() override { return Value; }
  core::stringw getStringW() override;
  void setInt(s32 value) override { Value = value != 0; }
  // The comparison is exact, so 0.25f gives true and -0.f gives false. A NaN is unequal to zero
  // and therefore also gives true.
  void setFloat(f32 value) override { Value = value != 0.f; }
  void setBool(bool value) override { Value = value; }
  // Declaring this overload hides the base class's other setString overloads in this scope. The
  // using line below brings them back, so wide text can also be passed to a CBoolAttribute
  // directly.
  void setString(const char* text) override;
  using IAttribute::setString;
  E_ATTRIBUTE_TYPE getType() const override { return EAT_BOOL; }
  const wchar_t* getTypeString() const override { return L"bool"; }

  // Sole state of this kind; the numeric getters compute their result from it on each call, so
  // there is nothing else to keep in step.
  bool Value;
};

// Whole-number kind. Its integer and boolean views are exact conversions of Value, while the float
// view may round.
class CIntAttribute : public IAttribute
{
public:
  CIntAttribute(const char* name, s32 value, bool readOnly = false);
  s32 getInt() override { return Value; }
  // An f32 has 24 bits of precision, so large integers round: 16777217 is returned as 16777216.f.
  f32 getFloat() override { return static_cast<f32>(Value); }
  bool getBool() override { return Value != 0; }
  core::stringw getStringW() override;
  void setInt(s32 value) override { Value = value; }
  void setFloat(f32 value) override;
  void setString(const char* text) override;
  using IAttribute::setString;
  E_ATTRIBUTE_TYPE getType() const override { return EAT_INT; }
  const wchar_t* getTypeString() const override { return L"int"; }

  s32 Value;
};

// Floating-point kind. Float access is exact, while integers written to it are converted to f32
// and may round.
class CFloatAttribute : public IAttribute
{
public:
  CFloatAttribute(const char* name, f32 value, bool readOnly = false);
  s32 getInt() override;
  f32 getFloat() override { return Value; }
  // Tests for exact zero with no tolerance: 0.0001f is true, -0.f is false and NaN is true.
  bool getBool() override { return Value != 0.f; }
  core::stringw getStringW() override;
  // Integers beyond 16777216 in size may land on the nearest representable f32, so getInt() need
  // not return the number that was set.
  void setInt(s32 value) override { Value = static_cast<f32>(value); }
  void setFloat(f32 value) override { Value = value; }
  void setString(const char* text) override;
  using IAttribute::setString;
  E_ATTRIBUTE_TYPE getType() const override { return EAT_FLOAT; }
  const wchar_t* getTypeString() const override { return L"float"; }

  f32 Value;
};

// ------------------------------------------------------------------- text

class CStringAttribute : public IAttribute
{
public:
  // Narrow form. This and the wide constructor are told apart by the type of the value argument,
  // so a bare null literal would be ambiguous; CAttributes passes a typed pointer or an empty
  // literal.
  CStringAttribute(const char* name, const char* value, bool readOnly = false);
  CStringAttribute(const char* name, const wchar_t* value, bool readOnly = false);
  // Binary form: the narrow text holds the bytes in hexadecimal.
  CStringAttribute(const char* name, const void* data, s32 length, bool readOnly = false);

  s32 getInt() override;
  f32 getFloat() override;
  core::stringc getString() override;
  core::stringw getStringW() override;
  bool getBool() override;
  void getBinary(void* outData, s32 maxLength) override;
  void setInt(s32 value) override;
  void setFloat(f32 value) override;
  void setString(const char* text) override;
  // Narrow and wide text are both overridden here, unlike in the scalar kinds, so wide text
  // reaches this class directly through the virtual call and no using declaration is needed for
  // it.
  void setString(const wchar_t* text) override;
  void setBinary(const void* data, s32 length) override;
  E_ATTRIBUTE_TYPE getType() const override { return EAT_STRING; }
  const wchar_t* getTypeString() const override { return L"string"; }

  bool IsStringW;
  // After the binary constructor this holds hexadecimal digits, not raw bytes, so code that reads
  // the field directly has to know which form was stored. getBinary() is the accessor for the
  // bytes.
  core::stringc Value;
  core::stringw ValueW;
};

// Adds no storage and no conversions to the string kind. It differs in its constructor and type
// tag, so a change to CStringAttribute's text or byte handling changes binary attributes as well.
class CBinaryAttribute : public CStringAttribute
{
public:
  CBinaryAttribute(const char* name, const void* data, s32 length, bool readOnly = false);
  E_ATTRIBUTE_TYPE getType() const override { return EAT_BINARY; }
  const wchar_t* getTypeString() const override { return L"binary"; }
};

// Stores the current choice as text beside a copy of the permitted literals. There is no index
// field: the float and boolean views go through getInt(), which has to work the index out from
// those two members.
class CEnumAttribute : public IAttribute
{
public:
  // Copies the null-terminated literal list (none for null), then takes the
  // literal as the current one.
  CEnumAttribute(const char* name, const char* literal, const char* const* literals, bool readOnly = false);

  s32 getInt() override;
  // Goes through getInt(), so the number is the literal's index and not a number parsed from its
  // text.
  f32 getFloat() override { return static_cast<f32>(getInt()); }
  core::stringc getString() override { return Value; }
  core::stringw getStringW() override { return widen(Value); }
  // True for a non-zero index. The literal for which getInt() returns 0 therefore reads as false,
  // although a choice is set.
  bool getBool() override { return getInt() != 0; }
  // The pointer refers to Value's own buffer. It goes stale once the literal changes or the
  // attribute is destroyed, so a caller that keeps it longer has to copy the text.
  const char* getEnum() override { return Value.c_str(); }
  // Selects by position. CAttributes::addEnum() with an index relies on this, creating the
  // attribute with an empty literal and calling setInt() straight afterwards.
  void setInt(s32 value) override;
  void setFloat(f32 value) override;
  void setString(const char* text) override;
  using IAttribute::setString;
  void setEnum(const char* literal, const char* const* literals) override;
  E_ATTRIBUTE_TYPE getType() const override { return EAT_ENUM; }
  const wchar_t* getTypeString() const override { return L"enum"; }

  core::stringc Value;
  // Being copies, these do not depend on the caller's literal array after construction.
  // CAttributes::getEnumLiterals() hands out a further copy of this list.
  StringCArray EnumLiterals;
};

// Overrides just the array accessors and the type tag; text, number and boolean requests are left
// to IAttribute's own behaviour.
class CStringWArrayAttribute : public IAttribute
{
public:
  CStringWArrayAttribute(const char* name, const StringWArray& value, bool readOnly = false);
  // Returns the array by value, so edits to the result do not reach the attribute until they are
  // passed to setArray().
  StringWArray getArray() override { return Value; }
  void setArray(StringWArray value) override { Value = value; }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_STRINGWARRAY; }
  const wchar_t* getTypeString() const override { return L"stringwarray"; }

  StringWArray Value;
};

// ---------------------------------------------------------------- handles

// Copies text and its terminating zero into a buffer of bufferSize bytes,
// truncating to fit; nothing for a null buffer or a size of 0.
void copyToBuffer(const core::stringc& text, char* buffer, u32 bufferSize);

// Pairs a counted texture reference with the driver it was created for. The text accessors are the
// other way in and out, used when attributes are built from text.
class CTextureAttribute : public IAttribute
{
public:
  CTextureAttribute(const char* name, const boost::intrusive_ptr<video::ITexture>& value,
                    video::IVideoDriver* driver, bool readOnly = false);
  ~CTextureAttribute() override;

  // The returned pointer is a reference of its own, so the caller's texture survives removal of
  // this attribute.
  boost::intrusive_ptr<video::ITexture> getTexture() override { return Value; }
  bool getBool() override { return Value != nullptr; }
  core::stringc getString() override;
  core::stringw getStringW() override;
  void setString(const char* text) override;
  using IAttribute::setString;
  void setTexture(const boost::intrusive_ptr<video::ITexture>& texture) override;
  E_ATTRIBUTE_TYPE getType() const override { return EAT_TEXTURE; }
  const wchar_t* getTypeString() const override { return L"texture"; }
  // The text into a caller's buffer, bounded by its size.
  virtual void getString(char* buffer, u32 bufferSize);

  // Holding this keeps the texture alive; replacing or destroying it gives the reference up
  // without an explicit drop() on the texture.
  boost::intrusive_ptr<video::ITexture> Value;
  // A plain pointer that counts nothing by itself. CAttributes passes its own driver here, and
  // that one may be null.
  video::IVideoDriver* Driver;
};

// Holds a light by counted reference. A light has no usable text form: reading gives a fixed word
// and narrow text written to it is discarded.
class CLightAttribute : public IAttribute
{
public:
  CLightAttribute(const char* name, const boost::intrusive_ptr<video::CLight>& value, video::IVideoDriver* driver,
                  bool readOnly = false);
  ~CLightAttribute() override;

  boost::intrusive_ptr<video::CLight> getLight() override { return Value; }
  bool getBool() override { return Value != nullptr; }
  // The same word comes back whether or not a light is set, so it cannot serve as a presence test;
  // getBool() can.
  core::stringc getString() override { return core::stringc("light"); }
  core::stringw getStringW() override;
  // A light is not set from text.
  void setString(const char* text) override { (void)text; }
  using IAttribute::setString;
  // Taking the pointer by value gives the call its own reference, so the light stays alive during
  // the call even if the caller's pointer is reset.
  void setLight(boost::intrusive_ptr<video::CLight> light) override;
  E_ATTRIBUTE_TYPE getType() const override { return EAT_LIGHT; }
  const wchar_t* getTypeString() const override { return L"light"; }
  virtual void getString(char* buffer, u32 bufferSize);

  boost::intrusive_ptr<video::CLight> Value;
  video::IVideoDriver* Driver;
};

// Carries an arbitrary address without owning what it points to: this class has no cleanup for it,
// so the pointee must be kept alive and freed by the caller.
class CUserPointerAttribute : public IAttribute
{
public:
  CUserPointerAttribute(const char* name, void* value, bool readOnly = false);

  void* getUserPointer() override { return Value; }
  // An s32 cannot hold a full 64-bit address, so this number must not be turned back into a
  // pointer on such a platform. getUserPointer() returns the full value.
  s32 getInt() override;
  bool getBool() override { return Value != nullptr; }
  void setUserPointer(void* value) override { Value = value; }
  // "0x" and hexadecimal digits, at the pointer's full width.
  void setString(const char* text) override;
  using IAttribute::setString;
  E_ATTRIBUTE_TYPE getType() const override { return EAT_USER_POINTER; }
  const wchar_t* getTypeString() const override { return L"userPointer"; }
  // The text form read by setString; getString() keeps the empty default.
  virtual void getString(char* buffer, u32 bufferSize);
  using IAttribute::getString;

  void* Value;
};

// ------------------------------------------------------------ number lists

class CNumbersAttribute : public IAttribute
{
public:
  // Fixes the shape of the list: count is the number of elements and isFloat selects the float or
  // the integer form, which also decides the type tag of a plain list.
  CNumbersAttribute(const char* name, u32 count, bool isFloat, bool readOnly = false);

  s32 getInt() override;
  f32 getFloat() override;
  video::SColorf getColorf() override;
  video::SColor getColor() override;
  core::stringc getString() override;
  core::stringw getStringW() override;
  bool getBool() override;
  core::vector3d<f32> getVector3d() override;
  core::vector4d<f32> getVector4d() override;
  core::position2d<s32> getPosition() override;
  core::rect<s32> getRect() override;
  core::quaternion getQuaternion() override;
  core::CMatrix4<f32> getMatrix() override;
  core::triangle3d<f32> getTriangle() override;
  core::vector2d<f32> getVector2d() override;
  core::vector2d<s32> getVector2di() override;
  core::vector3d<s32> getVector3di() override;
  core::vector4d<s32> getVector4di() override;
  core::line2d<f32> getLine2d() override;
  core::line2d<s32> getLine2di() override;
  core::line3d<f32> getLine3d() override;
  core::line3d<s32> getLine3di() override;
  core::dimension2d<s32> getDimension2d() override;
  core::aabbox3d<f32> getBBox() override;
  core::plane3d<f32> getPlane() override;

  void setInt(s32 value) override;
  void setFloat(f32 value) override;
  void setString(const char* text) override;
  using IAttribute::setString;
  void setColor(video::SColorf color) override;
  void setColor(video::SColor color) override;
  void setBool(bool value) override;
  void setVector2d(core::vector2d<f32> v) override;
  void setVector3d(const core::vector3d<f32>& v) override;
  void setVector4d(const core::vector4d<f32>& v) override;
  void setPosition(core::position2d<s32> v) override;
  void setRect(core::rect<s32> v) override;
  void setQuaternion(core::quaternion v) override;
  void setMatrix(core::CMatrix4<f32> v) override;
  // Forwards to the virtual setTriangle3d(), so a subclass that overrides that method changes what
  // IAttribute callers get as well.
  void setTriangle(core::triangle3d<f32> v) override { setTriangle3d(v); }
  // Overload resolution picks the s32 version of setVector2d() declared further down, not the f32
  // override above, because the argument matches it exactly.
  void setVector2di(core::vector2d<s32> v) override { setVector2d(v); }
  void setVector3di(const core::vector3d<s32>& v) override;
  void setVector4di(const core::vector4d<s32>& v) override;
  void setLine2d(core::line2d<f32> v) override;
  void setLine2d(core::line2d<s32> v) override;
  void setLine3d(core::line3d<f32> v) override;
  void setLine3d(core::line3d<s32> v) override;
  void setDimension2d(core::dimension2d<s32> v) override;
  // Bridges the interface name to the virtual setBoundingBox(), so both entry points end in one
  // implementation.
  void setBBox(core::aabbox3d<f32> v) override { setBoundingBox(v); }
  void setPlane(core::plane3d<f32> v) override;

  // Tag of a plain list. The shaped subclasses replace it with a fixed tag, so for them getType()
  // no longer tells floats from integers; isFloat() still does.
  E_ATTRIBUTE_TYPE getType() const override { return IsFloat ? EAT_FLOATARRAY : EAT_INTARRAY; }
  const wchar_t* getTypeString() const override { return IsFloat ? L"floatlist" : L"intlist"; }

  // Hands out the numbers as a separate vector; changing it leaves the attribute alone until
  // setFloatArray() is called.
  virtual std::vector<f32, core::SAllocator<f32>> getFloatArray();
  virtual std::vector<s32, core::SAllocator<s32>> getIntArray();
  virtual void setBoundingBox(core::aabbox3d<f32> v);
  virtual void setTriangle3d(core::triangle3d<f32> v);
  virtual void setVector2d(core::vector2d<s32> v);
  virtual void setFloatArray(const std::vector<f32, core::SAllocator<f32>>& values);
  virtual void setIntArray(const std::vector<s32, core::SAllocator<s32>>& values);
  // No subclass in this header overrides it, so the shaped kinds also report themselves as number
  // lists.
  virtual bool isNumberList() { return true; }
  virtual bool isFloat() { return IsFloat; }

  std::vector<s32, core::SAllocator<s32>> ValueI;
  std::vector<f32, core::SAllocator<f32>> ValueF;
  u32 Count;
  // Selects between ValueF and ValueI. Code that touches the vectors directly has to test it
  // first, while the element helpers below take care of the form themselves.
  bool IsFloat;

protected:
  // Element k as a float or an integer; 0 beyond the count.
  f32 elementF(u32 k) const;
  // Reading 0 past the end lets a wider shape be read from a shorter list: with Count at 2, asking
  // for element 2 gives 0 and needs no range check in the caller.
  s32 elementI(u32 k) const;
  // Element k from a float or an integer, converted to the form; ignored
  // beyond the count.
  void putF(u32 k, f32 value);
  // Writing past the end has no effect, so a wider value put into a shorter list loses its extra
  // components: with Count at 2, element 2 is dropped.
  void putI(u32 k, s32 value);
  void reset();
  // reset(), then the values from the first element on.
  void putFloats(std::initializer_list<f32> values);
  // Because reset() comes first, elements that are not listed do not keep old numbers: two values
  // put into a list of four leave the last two in their reset state.
  void putInts(std::initializer_list<s32> values);
};

// A colour held as a number list. It replaces the single-number accessors, since one integer or
// float has to stand for a whole colour here; the list accessors are inherited.
class CColorfAttribute : public CNumbersAttribute
{
public:
  CColorfAttribute(const char* name, video::SColorf value, bool readOnly = false);
  s32 getInt() override;
  f32 getFloat() override;
  void setInt(s32 value) override;
  void setFloat(f32 value) override;
  E_ATTRIBUTE_TYPE getType() const override { return EAT_COLORF; }
  const wchar_t* getTypeString() const override { return L"colorf"; }
};

// Besides the single-number accessors this kind replaces the text form, which is packed
// hexadecimal and not a list of numbers. Opaque red, for instance, has alpha ff, red ff, green 00
// and blue 00.
class CColorAttribute : public CNumbersAttribute
{
public:
  CColorAttribute(const char* name, video::SColor value, bool readOnly = false);
  s32 getInt() override;
  f32 getFloat() override;
  // Eight hexadecimal digits: alpha, red, green, blue.
  core::stringw getStringW() override;
  void setInt(s32 value) override;
  void setFloat(f32 value) override;
  // Has to read the digits in the order in which getStringW() writes them; changing one without
  // the other breaks the round trip through text.
  void setString(const char* text) override;
  using IAttribute::setString;
  E_ATTRIBUTE_TYPE getType() const override { return EAT_COLOR; }
  const wchar_t* getTypeString() const override { return L"color"; }
};

class CVector2DAttribute : public CNumbersAttribute
{
public:
  CVector2DAttribute(const char* name, core::vector2d<f32> value, bool readOnly = false);
  // Answers with a default-constructed matrix, so the two components never show up as matrix
  // elements.
  core::CMatrix4<f32> getMatrix() override { return core::CMatrix4<f32>(); }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_VECTOR2D; }
  const wchar_t* getTypeString() const override { return L"vector2d"; }
};

// Unlike the two-component kind, this one has its own matrix conversion in place of a fixed
// default.
class CVector3DAttribute : public CNumbersAttribute
{
public:
  CVector3DAttribute(const char* name, core::vector3d<f32> value, bool readOnly = false);
  core::CMatrix4<f32> getMatrix() override;
  E_ATTRIBUTE_TYPE getType() const override { return EAT_VECTOR3D; }
  const wchar_t* getTypeString() const override { return L"vector3d"; }
};

class CVector4DAttribute : public CNumbersAttribute
{
public:
  CVector4DAttribute(const char* name, core::vector4d<f32> value, bool readOnly = false);
  core::CMatrix4<f32> getMatrix() override;
  E_ATTRIBUTE_TYPE getType() const override { return EAT_VECTOR4D; }
  const wchar_t* getTypeString() const override { return L"vector4d"; }
};

class CVector2DIAttribute : public CNumbersAttribute
{
public:
  CVector2DIAttribute(const char* name, core::vector2d<s32> value, bool readOnly = false);
  core::CMatrix4<f32> getMatrix() override { return core::CMatrix4<f32>(); }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_VECTOR2DI; }
  const wchar_t* getTypeString() const override { return L"vector2di"; }
};

class CVector3DIAttribute : public CNumbersAttribute
{
public:
  CVector3DIAttribute(const char* name, core::vector3d<s32> value, bool readOnly = false);
  // Ignores the stored components and returns a default-constructed matrix, in contrast to the f32
  // vector of the same size.
  core::CMatrix4<f32> getMatrix() override { return core::CMatrix4<f32>(); }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_VECTOR3DI; }
  const wchar_t* getTypeString() const override { return L"vector3di"; }
};

class CVector4DIAttribute : public CNumbersAttribute
{
public:
  CVector4DIAttribute(const char* name, core::vector4d<s32> value, bool readOnly = false);
  core::CMatrix4<f32> getMatrix() override { return core::CMatrix4<f32>(); }
  E_ATTRIBUTE_TYPE getType() const override { return EAT_VECTOR4DI; }
  const wchar_t* getTypeString() const override { return L"vector4di"; }
};

class CPosition2DAttribute : public CNumbersAttribute
{
public:
  CPosition2DAttribute(const char* name, core::position2d<s32> value, bool readOnly = false);
  E_ATTRIBUTE_TYPE getType() const override { return EAT_POSITION2D; }
  const wchar_t* getTypeString() const override { return L"position"; }
};

class CRectAttribute : public CNumbersAttribute
{
public:
  CRectAttribute(const char* name, core::rect<s32> value, bool readOnly = false);
  E_ATTRIBUTE_TYPE getType() const override { return EAT_RECT; }
  const wchar_t* getTypeString() const override { return L"rect"; }
};

// Overrides the quaternion getter because a rotation has to be derived from the matrix as a whole;
// its first four elements are not quaternion components.
class CMatrixAttribute : public CNumbersAttribute
{
public:
  CMatrixAttribute(const char* name, const core::CMatrix4<f32>& value, bool readOnly = false);
  core::quaternion getQuaternion() override;
  E_ATTRIBUTE_TYPE getType() const override { return EAT_MATRIX; }
  const wchar_t* getTypeString() const override { return L"matrix"; }
};

class CQuaternionAttribute : public CNumbersAttribute
{
public:
  CQuaternionAttribute(const char* name, core::quaternion value, bool readOnly = false);
  // The reverse conversion to CMatrixAttribute::getQuaternion(): four components have to be
  // expanded into a matrix, not copied into its first cells.
  core::CMatrix4<f32> getMatrix() override;
  E_ATTRIBUTE_TYPE getType() const override { return EAT_QUATERNION; }
  const wchar_t* getTypeString() const override { return L"quaternion"; }
};

class CBBoxAttribute : public CNumbersAttribute
{
public:
  CBBoxAttribute(const char* name, core::aabbox3d<f32> value, bool readOnly = false);
  E_ATTRIBUTE_TYPE getType() const override { return EAT_BBOX; }
  // The name is "box3d", which matches neither the class name nor the enum name, so code that
  // compares type strings must use this spelling.
  const wchar_t* getTypeString() const override { return L"box3d"; }
};

class CPlaneAttribute : public CNumbersAttribute
{
public:
  CPlaneAttribute(const char* name, core::plane3d<f32> value, bool readOnly = false);
  E_ATTRIBUTE_TYPE getType() const override { return EAT_PLANE; }
  const wchar_t* getTypeString() const override { return L"plane"; }
};

class CTriangleAttribute : public CNumbersAttribute
{
public:
  CTriangleAttribute(const char* name, core::triangle3d<f32> value, bool readOnly = false);
  // A triangle is stored as corner points, so its plane has to be computed from them; the
  // inherited getter would not know about corners.
  core::plane3d<f32> getPlane() override;
  E_ATTRIBUTE_TYPE getType() const override { return EAT_TRIANGLE3D; }
  const wchar_t* getTypeString() const override { return L"triangle"; }
};

// Constructed from a float line, but the inherited setLine2d() also has an s32 overload, so
// integer lines can be written to the same attribute.
class CLine2dAttribute : public CNumbersAttribute
{
public:
  CLine2dAttribute(const char* name, core::line2d<f32> value, bool readOnly = false);
  E_ATTRIBUTE_TYPE getType() const override { return EAT_LINE2D; }
  const wchar_t* getTypeString() const override { return L"line2d"; }
};

class CLine3dAttribute : public CNumbersAttribute
{
public:
  CLine3dAttribute(const char* name, core::line3d<f32> value, bool readOnly = false);
  E_ATTRIBUTE_TYPE getType() const override { return EAT_LINE3D; }
  const wchar_t* getTypeString() const override { return L"line3d"; }
};

} // namespace zorvex::io
