/*
 * Declares an abstract interface with one add, set and get family per value type. An add takes a
 * name and an optional read-only mark, while sets and gets take either a name or a position. On
 * saving, an object puts its values into the current group and an IAttributesWriter passes that
 * group on; on loading, an IAttributesReader fills a container from which the object gets them
 * back. The current group is state shared by these calls, so enters and leaves must balance before
 * the container is handed on. Two non-virtual helpers at the end store dimensions through the
 * integer 2D vector family.
 */
#pragma once
// The container of named, typed values through which engine objects
// serialise themselves. It keeps a tree of named groups and addresses one
// group at a time, the current group: every add, set, get, count and lookup
// works on the current group only.
//
// Names compare exactly (length and bytes). Operations never fail: a missing
// name or position reads as a fixed default, a set by name creates the
// attribute, entering a group by name creates it. Setting through an
// existing attribute keeps its kind; the kind converts the value.

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/io/IAttribute.h"

namespace zorvex::io {

// Options of attribute serialisation; flag 2 asks writers to include shaders.
struct SAttributeReadWriteOptions
{
  // The default 0 has no flag set, so shaders are not requested unless a caller asks. The value 2
  // is a single bit, so test it with a bitwise and rather than equality; 3, for instance, still
  // contains it.
  s32 Flags = 0;
};

// The base is virtual so that a class reaching IReferenceCounted by several interfaces still has
// one count. As a result the most derived class initialises that base, and going from an
// IReferenceCounted pointer back to this type needs dynamic_cast, since static_cast cannot cross a
// virtual base.
class IAttributes : public virtual IReferenceCounted
{
public:
  ~IAttributes() override = default;

  // General operations.
  virtual u32 getAttributeCount() const = 0;
  // Positions run from 0 up to the count less one: with three attributes, 0, 1 and 2. The count is
  // unsigned, so loop while the position is below it; subtracting 1 from a count of 0 wraps to
  // 4294967295. Names are narrow, whereas IXMLWriter takes wide text, so a name has to be widened
  // before it is written there.
  virtual const char* getAttributeName(s32 index) const = 0;
  virtual E_ATTRIBUTE_TYPE getAttributeType(const char* name) const = 0;
  virtual E_ATTRIBUTE_TYPE getAttributeType(s32 index) const = 0;
  virtual const wchar_t* getAttributeTypeString(const char* name) const = 0;
  // Wide, unlike the attribute's name, so it has the character width that IXMLWriter::writeElement
  // takes.
  virtual const wchar_t* getAttributeTypeString(s32 index) const = 0;
  // The way to tell an absent attribute from one that holds the default, because a typed get
  // returns the same value for both.
  virtual bool existsAttribute(const char* name) const = 0;
  // The result is signed like the position parameters, so it can go straight into the overloads
  // that take a position and spare a second name lookup. It refers to the current group only; do
  // not keep it across a group change or a removal.
  virtual s32 findAttribute(const char* name) const = 0;
  virtual void clear() = 0;
  // Pair it with leaveGroup, or later calls keep working inside the child group. Nothing is
  // returned, so the caller is not told whether the group existed or has just been created; a
  // misspelt name therefore yields a new group instead of an error.
  virtual void enterGroup(const char* name) = 0;
  virtual void enterNumberedGroup(const char* prefix, s32 number) = 0;
  virtual void enterNumberedGroup(s32 number) = 0;
  // Must also run on early returns from code that entered a group; otherwise the caller's next add
  // or get addresses the wrong group.
  virtual void leaveGroup() = 0;
  // Counts the groups of the current group, so it changes meaning as soon as one is entered. In a
  // loop that visits children, leave each child before evaluating the count again.
  virtual u32 getGroupCount() const = 0;
  // Reaches groups by position, for walking a tree whose group names are not known beforehand;
  // getGroupName then tells which group was entered.
  virtual void enterGroupAt(s32 index) = 0;
  // Returns a reference, not a copy. Copy the name if it is needed after moving to another group
  // or changing the container.
  virtual const core::stringc& getGroupName() const = 0;

  // Int.
  virtual void addInt(const char* name, s32 value, bool readOnly = false) = 0;
  // The text is wide, as are the values from IXMLReader, so these can be passed on without
  // changing width. IXMLReader::getAttributeValue gives null for an absent attribute and
  // getAttributeValueSafe an empty text, so the reader call chosen decides what arrives here.
  virtual void addIntFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  // After addFloat("x", 1.5f), setInt("x", 3) leaves "x" a float attribute; only when "x" is
  // absent does this call create one.
  virtual void setInt(const char* name, s32 value) = 0;
  // The typed gets are not const, so code holding a const IAttributes can query counts, names and
  // types but cannot read values.
  virtual s32 getInt(const char* name) = 0;
  // A literal 0 is an int and selects this overload, while nullptr selects the one taking a name.
  virtual s32 getInt(s32 index) = 0;
  // A position carries no name from which to create an attribute, so only the set by name can add
  // a missing one.
  virtual void setInt(s32 index, s32 value) = 0;

  // Float.
  virtual void addFloat(const char* name, f32 value, bool readOnly = false) = 0;
  virtual void addFloatFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  virtual void setFloat(const char* name, f32 value) = 0;
  virtual f32 getFloat(const char* name) = 0;
  virtual f32 getFloat(s32 index) = 0;
  virtual void setFloat(s32 index, f32 value) = 0;

  // Narrow strings (a null value in setString removes the attribute).
  virtual void addString(const char* name, const char* value, bool readOnly = false) = 0;
  virtual void setString(const char* name, const char* value) = 0;
  // Returned by value, so the caller's string stays valid whatever happens to the container
  // afterwards.
  virtual core::stringc getString(const char* name) = 0;
  virtual void getString(const char* name, char* target, u32 targetSize) = 0;
  virtual core::stringc getString(s32 index) = 0;
  // Because null removes the attribute, a loop over positions that passes null here must fetch the
  // count again and not assume that later positions are unchanged.
  virtual void setString(s32 index, const char* value) = 0;

  // Wide strings.
  virtual void addStringW(const char* name, const wchar_t* value, bool readOnly = false) = 0;
  virtual void setStringW(const char* name, const wchar_t* value) = 0;
  virtual core::stringw getStringW(const char* name) = 0;
  virtual void getStringW(const char* name, wchar_t* target, u32 targetSize) = 0;
  virtual core::stringw getStringW(s32 index) = 0;
  virtual void setStringW(s32 index, const wchar_t* value) = 0;

  // Bytes, held as lower-case hexadecimal text.
  virtual void addBinary(const char* name, const void* data, s32 length, bool readOnly = false) = 0;
  // Takes the hexadecimal form itself, two digits for each byte: the bytes 01 AB FF correspond to
  // "01abff".
  virtual void addBinaryFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  virtual void setBinary(const char* name, const void* data, s32 length) = 0;
  // No length is returned, so the caller must know the size already, for example from an int
  // attribute stored beside it. The buffer needs room for maxLength bytes.
  virtual void getBinary(const char* name, void* outData, s32 maxLength) = 0;
  virtual void getBinary(s32 index, void* outData, s32 maxLength) = 0;
  virtual void setBinary(s32 index, const void* data, s32 length) = 0;

  // Arrays of wide strings.
  virtual void addArray(const char* name, const StringWArray& value, bool readOnly = false) = 0;
  virtual void setArray(const char* name, const StringWArray& value) = 0;
  // Returns the array by value; changing the result does not alter the attribute until it is
  // passed to setArray.
  virtual StringWArray getArray(const char* name) = 0;
  virtual StringWArray getArray(s32 index) = 0;
  virtual void setArray(s32 index, const StringWArray& value) = 0;

  // Bool.
  virtual void addBool(const char* name, bool value, bool readOnly = false) = 0;
  virtual void addBoolFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  virtual void setBool(const char* name, bool value) = 0;
  virtual bool getBool(const char* name) = 0;
  virtual bool getBool(s32 index) = 0;
  virtual void setBool(s32 index, bool value) = 0;

  // Enumerations; a literal list is a null-terminated array of texts.
  virtual void addEnum(const char* name, const char* literal, const char* const* literals, bool readOnly = false) = 0;
  // Here index is a position in the literal list, not an attribute position: with {"off", "on",
  // nullptr}, 1 stands for "on". It must lie within the list. A literal 0 as second argument
  // selects this overload, and nullptr selects the text one.
  virtual void addEnum(const char* name, s32 index, const char* const* literals, bool readOnly = false) = 0;
  virtual void setEnum(const char* name, const char* literal, const char* const* literals) = 0;
  virtual const char* getEnum(const char* name) = 0;
  // The caller supplies the list because the answer is a position within it. Reordering the
  // literals changes the number for the same text, so the text is the steadier form to store.
  virtual s32 getEnumIndex(const char* name, const char* const* literals) = 0;
  // Two different indices meet here: the parameter is the attribute's position in the group, the
  // result a position in the literal list.
  virtual s32 getEnumIndex(s32 index, const char* const* literals) = 0;
  // Returns a bare pointer where getString returns a string object, so copy the text if it must
  // outlast a change to the container.
  virtual const char* getEnum(s32 index) = 0;
  virtual void getEnumLiterals(const char* name, StringCArray& out) = 0;
  virtual void getEnumLiterals(s32 index, StringCArray& out) = 0;
  // Unlike in addEnum, index is the attribute's position in the group, and the new value can be
  // given only as text.
  virtual void setEnum(s32 index, const char* literal, const char* const* literals) = 0;

  // Color.
  virtual void addColor(const char* name, video::SColor value, bool readOnly = false) = 0;
  virtual void addColorFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  virtual void setColor(const char* name, video::SColor value) = 0;
  virtual video::SColor getColor(const char* name) = 0;
  virtual video::SColor getColor(s32 index) = 0;
  virtual void setColor(s32 index, video::SColor value) = 0;

  // Colorf.
  virtual void addColorf(const char* name, const video::SColorf& value, bool readOnly = false) = 0;
  virtual void addColorfFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  virtual void setColorf(const char* name, const video::SColorf& value) = 0;
  virtual video::SColorf getColorf(const char* name) = 0;
  virtual video::SColorf getColorf(s32 index) = 0;
  virtual void setColorf(s32 index, const video::SColorf& value) = 0;

  // Vector2di.
  virtual void addVector2di(const char* name, const core::vector2d<s32>& value, bool readOnly = false) = 0;
  virtual void addVector2diFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  // Also the way to update a value stored with addDimension2d, passing the width as X and the
  // height as Y.
  virtual void setVector2di(const char* name, const core::vector2d<s32>& value) = 0;
  virtual core::vector2d<s32> getVector2di(const char* name) = 0;
  virtual core::vector2d<s32> getVector2di(s32 index) = 0;
  virtual void setVector2di(s32 index, const core::vector2d<s32>& value) = 0;

  // Vector3di.
  virtual void addVector3di(const char* name, const core::vector3d<s32>& value, bool readOnly = false) = 0;
  virtual void addVector3diFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  virtual void setVector3di(const char* name, const core::vector3d<s32>& value) = 0;
  virtual core::vector3d<s32> getVector3di(const char* name) = 0;
  virtual core::vector3d<s32> getVector3di(s32 index) = 0;
  virtual void setVector3di(s32 index, const core::vector3d<s32>& value) = 0;

  // Vector4di.
  virtual void addVector4di(const char* name, const core::vector4d<s32>& value, bool readOnly = false) = 0;
  virtual void addVector4diFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  virtual void setVector4di(const char* name, const core::vector4d<s32>& value) = 0;
  virtual core::vector4d<s32> getVector4di(const char* name) = 0;
  virtual core::vector4d<s32> getVector4di(s32 index) = 0;
  virtual void setVector4di(s32 index, const core::vector4d<s32>& value) = 0;

  // Vector2d.
  virtual void addVector2d(const char* name, const core::vector2d<f32>& value, bool readOnly = false) = 0;
  virtual void addVector2dFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  // On an attribute added with addVector2di the integer kind stays, so a component such as 1.5
  // does not keep its fraction.
  virtual void setVector2d(const char* name, const core::vector2d<f32>& value) = 0;
  virtual core::vector2d<f32> getVector2d(const char* name) = 0;
  virtual core::vector2d<f32> getVector2d(s32 index) = 0;
  virtual void setVector2d(s32 index, const core::vector2d<f32>& value) = 0;

  // Vector3d.
  virtual void addVector3d(const char* name, const core::vector3d<f32>& value, bool readOnly = false) = 0;
  virtual void addVector3dFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  virtual void setVector3d(const char* name, const core::vector3d<f32>& value) = 0;
  virtual core::vector3d<f32> getVector3d(const char* name) = 0;
  virtual core::vector3d<f32> getVector3d(s32 index) = 0;
  virtual void setVector3d(s32 index, const core::vector3d<f32>& value) = 0;

  // Vector4d.
  virtual void addVector4d(const char* name, const core::vector4d<f32>& value, bool readOnly = false) = 0;
  virtual void addVector4dFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  virtual void setVector4d(const char* name, const core::vector4d<f32>& value) = 0;
  virtual core::vector4d<f32> getVector4d(const char* name) = 0;
  virtual core::vector4d<f32> getVector4d(s32 index) = 0;
  virtual void setVector4d(s32 index, const core::vector4d<f32>& value) = 0;

  // Position.
  virtual void addPosition(const char* name, const core::position2d<s32>& value, bool readOnly = false) = 0;
  virtual void addPositionFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  virtual void setPosition(const char* name, const core::position2d<s32>& value) = 0;
  virtual core::position2d<s32> getPosition(const char* name) = 0;
  virtual core::position2d<s32> getPosition(s32 index) = 0;
  virtual void setPosition(s32 index, const core::position2d<s32>& value) = 0;

  // Rect.
  virtual void addRect(const char* name, const core::rect<s32>& value, bool readOnly = false) = 0;
  virtual void addRectFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  virtual void setRect(const char* name, const core::rect<s32>& value) = 0;
  virtual core::rect<s32> getRect(const char* name) = 0;
  virtual core::rect<s32> getRect(s32 index) = 0;
  virtual void setRect(s32 index, const core::rect<s32>& value) = 0;

  // Matrix.
  virtual void addMatrix(const char* name, const core::CMatrix4<f32>& value, bool readOnly = false) = 0;
  virtual void addMatrixFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  virtual void setMatrix(const char* name, const core::CMatrix4<f32>& value) = 0;
  // The result is a separate matrix. To alter one element, get the matrix, change it and pass it
  // back to setMatrix.
  virtual core::CMatrix4<f32> getMatrix(const char* name) = 0;
  virtual core::CMatrix4<f32> getMatrix(s32 index) = 0;
  virtual void setMatrix(s32 index, const core::CMatrix4<f32>& value) = 0;

  // Quaternion.
  virtual void addQuaternion(const char* name, const core::quaternion& value, bool readOnly = false) = 0;
  virtual void addQuaternionFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  virtual void setQuaternion(const char* name, const core::quaternion& value) = 0;
  virtual core::quaternion getQuaternion(const char* name) = 0;
  virtual core::quaternion getQuaternion(s32 index) = 0;
  virtual void setQuaternion(s32 index, const core::quaternion& value) = 0;

  // BBox.
  virtual void addBBox(const char* name, const core::aabbox3d<f32>& value, bool readOnly = false) = 0;
  virtual void addBBoxFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  virtual void setBBox(const char* name, const core::aabbox3d<f32>& value) = 0;
  virtual core::aabbox3d<f32> getBBox(const char* name) = 0;
  virtual core::aabbox3d<f32> getBBox(s32 index) = 0;
  virtual void setBBox(s32 index, const core::aabbox3d<f32>& value) = 0;

  // Plane.
  virtual void addPlane(const char* name, const core::plane3d<f32>& value, bool readOnly = false) = 0;
  virtual void addPlaneFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  virtual void setPlane(const char* name, const core::plane3d<f32>& value) = 0;
  virtual core::plane3d<f32> getPlane(const char* name) = 0;
  virtual core::plane3d<f32> getPlane(s32 index) = 0;
  virtual void setPlane(s32 index, const core::plane3d<f32>& value) = 0;

  // Triangle.
  virtual void addTriangle(const char* name, const core::triangle3d<f32>& value, bool readOnly = false) = 0;
  virtual void addTriangleFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  virtual void setTriangle(const char* name, const core::triangle3d<f32>& value) = 0;
  virtual core::triangle3d<f32> getTriangle(const char* name) = 0;
  virtual core::triangle3d<f32> getTriangle(s32 index) = 0;
  virtual void setTriangle(s32 index, const core::triangle3d<f32>& value) = 0;

  // Line2d.
  virtual void addLine2d(const char* name, const core::line2d<f32>& value, bool readOnly = false) = 0;
  virtual void addLine2dFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  // Coordinates are f32, whereas positions and rectangles use s32, so end points with fractions
  // belong here.
  virtual void setLine2d(const char* name, const core::line2d<f32>& value) = 0;
  virtual core::line2d<f32> getLine2d(const char* name) = 0;
  virtual core::line2d<f32> getLine2d(s32 index) = 0;
  virtual void setLine2d(s32 index, const core::line2d<f32>& value) = 0;

  // Line3d.
  virtual void addLine3d(const char* name, const core::line3d<f32>& value, bool readOnly = false) = 0;
  virtual void addLine3dFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  virtual void setLine3d(const char* name, const core::line3d<f32>& value) = 0;
  virtual core::line3d<f32> getLine3d(const char* name) = 0;
  virtual core::line3d<f32> getLine3d(s32 index) = 0;
  virtual void setLine3d(s32 index, const core::line3d<f32>& value) = 0;

  // Texture.
  virtual void addTexture(const char* name, const boost::intrusive_ptr<video::ITexture>& value, bool readOnly = false) = 0;
  virtual void addTextureFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  virtual void setTexture(const char* name, const boost::intrusive_ptr<video::ITexture>& value) = 0;
  // The returned handle holds its own reference, so the texture stays alive while the caller keeps
  // it, even if the attribute is removed. Test it for null before use.
  virtual boost::intrusive_ptr<video::ITexture> getTexture(const char* name) = 0;
  virtual boost::intrusive_ptr<video::ITexture> getTexture(s32 index) = 0;
  virtual void setTexture(s32 index, const boost::intrusive_ptr<video::ITexture>& value) = 0;

  // Light.
  virtual void addLight(const char* name, const boost::intrusive_ptr<video::CLight>& value, bool readOnly = false) = 0;
  virtual void addLightFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  virtual void setLight(const char* name, const boost::intrusive_ptr<video::CLight>& value) = 0;
  virtual boost::intrusive_ptr<video::CLight> getLight(const char* name) = 0;
  virtual boost::intrusive_ptr<video::CLight> getLight(s32 index) = 0;
  virtual void setLight(s32 index, const boost::intrusive_ptr<video::CLight>& value) = 0;

  // UserPointer.
  virtual void addUserPointer(const char* name, void* value, bool readOnly = false) = 0;
  // An address has meaning only in the process that produced it, so text saved by one run cannot
  // give a usable pointer in another.
  virtual void addUserPointerFromText(const char* name, const wchar_t* text, bool readOnly = false) = 0;
  // A void pointer carries neither a type nor a reference count, so whoever owns the object must
  // keep it alive for as long as the attribute may be read.
  virtual void setUserPointer(const char* name, void* value) = 0;
  virtual void* getUserPointer(const char* name) = 0;
  virtual void* getUserPointer(s32 index) = 0;
  virtual void setUserPointer(s32 index, void* value) = 0;

  // A pair of s32 (width, height), kept as an integer 2D vector attribute:
  // no attribute kind holds a dimension of its own. Missing reads (0, 0).
  void addDimension2d(const char* name, const core::dimension2d<s32>& value, bool readOnly = false)
  {
    // Width goes to X and Height to Y, so 640 by 480 is stored as (640, 480). The attribute
    // therefore reports the integer vector kind, and getVector2di can read it too.
    addVector2di(name, core::vector2d<s32>(value.Width, value.Height), readOnly);
  }
  // Not virtual: an implementation changes the behaviour by overriding getVector2di. Only reading
  // by name is offered; by position, use getVector2di and take X as the width.
  core::dimension2d<s32> getDimension2d(const char* name)
  {
    const core::vector2d<s32> v = getVector2di(name);
    // Must mirror the order used in addDimension2d; swapping X and Y on one side alone would
    // exchange width and height in stored data.
    return core::dimension2d<s32>(v.X, v.Y);
  }
};

} // namespace zorvex::io
