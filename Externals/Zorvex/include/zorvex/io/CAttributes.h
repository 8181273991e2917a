/*
 * Stores named, typed values in nested groups and reads them back by name or by position. Nearly
 * every value type has the same set of calls: add creates an attribute and takes its read-only
 * flag, set writes a value and get reads one, the last two by name or by index. Lookups work in
 * the group that Current marks, so the enter and leave calls decide what a name or an index refers
 * to. The tree hangs from Root, and its SContext nodes keep attributes and child groups as raw
 * pointers whose order gives them their positions.
 */
#pragma once
// The attribute container: a tree of groups of attributes, one group current.

#include <vector>

#include "zorvex/core/SAllocator.h"
#include "zorvex/io/IAttributes.h"

namespace zorvex::video {
// Only pointers to the driver appear in this header, so the declaration is enough; code that calls
// into the driver needs the full type.
class IVideoDriver;
}

namespace zorvex::io {

// The public calls override IAttributes, so a signature changed here alone no longer compiles;
// change the interface along with it.
class CAttributes : public IAttributes
{
public:
  // The driver (may be null) is handed to every texture and light attribute
  // the container creates; the container holds one reference to it.
  explicit CAttributes(video::IVideoDriver* driver = nullptr);
  // Driver is a raw pointer and gives nothing back by itself, so the container's reference has to
  // be released explicitly. Root is still intact while the destructor body runs and is destroyed
  // after it.
  ~CAttributes() override;

  // General operations.
  u32 getAttributeCount() const override;
  const char* getAttributeName(s32 index) const override;
  // Many calls exist once for a name and once for an index. A literal 0 is an integer and picks
  // the index version, so getAttributeType(0) asks about the first attribute; nullptr picks the
  // name version.
  E_ATTRIBUTE_TYPE getAttributeType(const char* name) const override;
  E_ATTRIBUTE_TYPE getAttributeType(s32 index) const override;
  // The type comes back as wide text, while attribute names are narrow, so the two can't be
  // compared directly.
  const wchar_t* getAttributeTypeString(const char* name) const override;
  const wchar_t* getAttributeTypeString(s32 index) const override;
  bool existsAttribute(const char* name) const override;
  // The result fits the index overloads, which saves repeating the name search for several calls
  // on one attribute. It holds only for the current group and only until an attribute before it is
  // removed.
  s32 findAttribute(const char* name) const override;
  void clear() override;
  // Entering a group redirects all later lookups, so each entry needs a matching leaveGroup. After
  // a forgotten one, names are searched in the inner group and attributes of the outer group are
  // not found.
  void enterGroup(const char* name) override;
  void enterNumberedGroup(const char* prefix, s32 number) override;
  void enterNumberedGroup(s32 number) override;
  void leaveGroup() override;
  u32 getGroupCount() const override;
  // Takes a position among the child groups, which are kept in insertion order, whereas
  // enterNumberedGroup takes a number that identifies the group.
  void enterGroupAt(s32 index) override;
  // Returns a reference rather than a copy, so copy the name if it must outlive the group.
  const core::stringc& getGroupName() const override;

  // Int.
  void addInt(const char* name, s32 value, bool readOnly = false) override;
  // Text can only be parsed while adding: no set call takes text for a value of another type.
  // Strings, arrays and enumerations have no such variant.
  void addIntFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setInt(const char* name, s32 value) override;
  // The value getters are not const, unlike the lookups above, so they can't be called through a
  // const CAttributes.
  s32 getInt(const char* name) override;
  s32 getInt(s32 index) override;
  void setInt(s32 index, s32 value) override;

  // Float.
  void addFloat(const char* name, f32 value, bool readOnly = false) override;
  // The default for readOnly is taken from the static type of the call, so a call through
  // IAttributes uses the default declared there; keep both the same.
  void addFloatFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setFloat(const char* name, f32 value) override;
  f32 getFloat(const char* name) override;
  f32 getFloat(s32 index) override;
  void setFloat(s32 index, f32 value) override;

  // Narrow strings (a null value in setString removes the attribute).
  void addString(const char* name, const char* value, bool readOnly = false) override;
  // Removal by a null value shifts the attributes behind it. With a, b and c at 0, 1 and 2,
  // removing b puts c at 1, so a loop by index must not advance after a removal or it skips c.
  void setString(const char* name, const char* value) override;
  core::stringc getString(const char* name) override;
  // Writes into the caller's buffer and returns nothing, so the caller isn't told whether the
  // whole text fitted; the version returning a string object has no such limit.
  void getString(const char* name, char* target, u32 targetSize) override;
  core::stringc getString(s32 index) override;
  void setString(s32 index, const char* value) override;

  // Wide strings.
  void addStringW(const char* name, const wchar_t* value, bool readOnly = false) override;
  void setStringW(const char* name, const wchar_t* value) override;
  core::stringw getStringW(const char* name) override;
  void getStringW(const char* name, wchar_t* target, u32 targetSize) override;
  core::stringw getStringW(s32 index) override;
  void setStringW(s32 index, const wchar_t* value) override;

  // Bytes, held as lower-case hexadecimal text.
  void addBinary(const char* name, const void* data, s32 length, bool readOnly = false) override;
  // Each byte takes two hexadecimal digits, so the bytes 0x0A and 0xFF correspond to the text
  // 0aff, four characters for two bytes.
  void addBinaryFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setBinary(const char* name, const void* data, s32 length) override;
  // The number of bytes written is not returned, so the caller has to know the expected length by
  // other means.
  void getBinary(const char* name, void* outData, s32 maxLength) override;
  void getBinary(s32 index, void* outData, s32 maxLength) override;
  void setBinary(s32 index, const void* data, s32 length) override;

  // Arrays of wide strings.
  void addArray(const char* name, const StringWArray& value, bool readOnly = false) override;
  void setArray(const char* name, const StringWArray& value) override;
  // The list is returned by value: changing the result leaves the stored array as it was until
  // setArray writes it back.
  StringWArray getArray(const char* name) override;
  StringWArray getArray(s32 index) override;
  void setArray(s32 index, const StringWArray& value) override;

  // Bool.
  void addBool(const char* name, bool value, bool readOnly = false) override;
  // Text belongs in this version. A pointer converts silently to bool, so passing a string literal
  // such as "false" to addBool compiles and adds true.
  void addBoolFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setBool(const char* name, bool value) override;
  bool getBool(const char* name) override;
  bool getBool(s32 index) override;
  void setBool(s32 index, bool value) override;

  // Enumerations; a literal list is a null-terminated array of texts.
  void addEnum(const char* name, const char* literal, const char* const* literals, bool readOnly = false) override;
  // Names the value by its place in the list: with none, ascending and the closing null, index 1
  // means ascending. No length is passed, so a valid index must lie before the null.
  void addEnum(const char* name, s32 index, const char* const* literals, bool readOnly = false) override;
  void setEnum(const char* name, const char* literal, const char* const* literals) override;
  // Returns a bare pointer where getString returns a string object; the caller must not free it,
  // and should copy the text before changing or removing the attribute.
  const char* getEnum(const char* name) override;
  // The index counts in the list passed to this call, so the same text gives another index if the
  // literals are ordered differently.
  s32 getEnumIndex(const char* name, const char* const* literals) override;
  s32 getEnumIndex(s32 index, const char* const* literals) override;
  const char* getEnum(s32 index) override;
  void getEnumLiterals(const char* name, StringCArray& out) override;
  void getEnumLiterals(s32 index, StringCArray& out) override;
  void setEnum(s32 index, const char* literal, const char* const* literals) override;

  // Color.
  void addColor(const char* name, video::SColor value, bool readOnly = false) override;
  void addColorFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setColor(const char* name, video::SColor value) override;
  video::SColor getColor(const char* name) override;
  video::SColor getColor(s32 index) override;
  void setColor(s32 index, video::SColor value) override;

  // Colorf.
  void addColorf(const char* name, const video::SColorf& value, bool readOnly = false) override;
  void addColorfFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setColorf(const char* name, const video::SColorf& value) override;
  video::SColorf getColorf(const char* name) override;
  video::SColorf getColorf(s32 index) override;
  void setColorf(s32 index, const video::SColorf& value) override;

  // Vector2di.
  void addVector2di(const char* name, const core::vector2d<s32>& value, bool readOnly = false) override;
  void addVector2diFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setVector2di(const char* name, const core::vector2d<s32>& value) override;
  core::vector2d<s32> getVector2di(const char* name) override;
  core::vector2d<s32> getVector2di(s32 index) override;
  void setVector2di(s32 index, const core::vector2d<s32>& value) override;

  // Vector3di.
  void addVector3di(const char* name, const core::vector3d<s32>& value, bool readOnly = false) override;
  void addVector3diFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setVector3di(const char* name, const core::vector3d<s32>& value) override;
  core::vector3d<s32> getVector3di(const char* name) override;
  core::vector3d<s32> getVector3di(s32 index) override;
  void setVector3di(s32 index, const core::vector3d<s32>& value) override;

  // Vector4di.
  void addVector4di(const char* name, const core::vector4d<s32>& value, bool readOnly = false) override;
  void addVector4diFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setVector4di(const char* name, const core::vector4d<s32>& value) override;
  core::vector4d<s32> getVector4di(const char* name) override;
  core::vector4d<s32> getVector4di(s32 index) override;
  void setVector4di(s32 index, const core::vector4d<s32>& value) override;

  // Vector2d.
  void addVector2d(const char* name, const core::vector2d<f32>& value, bool readOnly = false) override;
  // These calls carry f32 components, which hold every whole number exactly only up to 16777216;
  // larger integer coordinates belong in the Vector2di calls.
  void addVector2dFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setVector2d(const char* name, const core::vector2d<f32>& value) override;
  core::vector2d<f32> getVector2d(const char* name) override;
  core::vector2d<f32> getVector2d(s32 index) override;
  void setVector2d(s32 index, const core::vector2d<f32>& value) override;

  // Vector3d.
  void addVector3d(const char* name, const core::vector3d<f32>& value, bool readOnly = false) override;
  void addVector3dFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setVector3d(const char* name, const core::vector3d<f32>& value) override;
  core::vector3d<f32> getVector3d(const char* name) override;
  core::vector3d<f32> getVector3d(s32 index) override;
  void setVector3d(s32 index, const core::vector3d<f32>& value) override;

  // Vector4d.
  void addVector4d(const char* name, const core::vector4d<f32>& value, bool readOnly = false) override;
  void addVector4dFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setVector4d(const char* name, const core::vector4d<f32>& value) override;
  core::vector4d<f32> getVector4d(const char* name) override;
  core::vector4d<f32> getVector4d(s32 index) override;
  void setVector4d(s32 index, const core::vector4d<f32>& value) override;

  // Position.
  void addPosition(const char* name, const core::position2d<s32>& value, bool readOnly = false) override;
  void addPositionFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setPosition(const char* name, const core::position2d<s32>& value) override;
  core::position2d<s32> getPosition(const char* name) override;
  core::position2d<s32> getPosition(s32 index) override;
  void setPosition(s32 index, const core::position2d<s32>& value) override;

  // Rect.
  void addRect(const char* name, const core::rect<s32>& value, bool readOnly = false) override;
  void addRectFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setRect(const char* name, const core::rect<s32>& value) override;
  core::rect<s32> getRect(const char* name) override;
  core::rect<s32> getRect(s32 index) override;
  void setRect(s32 index, const core::rect<s32>& value) override;

  // Matrix.
  void addMatrix(const char* name, const core::CMatrix4<f32>& value, bool readOnly = false) override;
  void addMatrixFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setMatrix(const char* name, const core::CMatrix4<f32>& value) override;
  core::CMatrix4<f32> getMatrix(const char* name) override;
  core::CMatrix4<f32> getMatrix(s32 index) override;
  void setMatrix(s32 index, const core::CMatrix4<f32>& value) override;

  // Quaternion.
  void addQuaternion(const char* name, const core::quaternion& value, bool readOnly = false) override;
  void addQuaternionFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setQuaternion(const char* name, const core::quaternion& value) override;
  core::quaternion getQuaternion(const char* name) override;
  core::quaternion getQuaternion(s32 index) override;
  void setQuaternion(s32 index, const core::quaternion& value) override;

  // BBox.
  void addBBox(const char* name, const core::aabbox3d<f32>& value, bool readOnly = false) override;
  void addBBoxFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setBBox(const char* name, const core::aabbox3d<f32>& value) override;
  core::aabbox3d<f32> getBBox(const char* name) override;
  core::aabbox3d<f32> getBBox(s32 index) override;
  void setBBox(s32 index, const core::aabbox3d<f32>& value) override;

  // Plane.
  void addPlane(const char* name, const core::plane3d<f32>& value, bool readOnly = false) override;
  void addPlaneFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setPlane(const char* name, const core::plane3d<f32>& value) override;
  core::plane3d<f32> getPlane(const char* name) override;
  core::plane3d<f32> getPlane(s32 index) override;
  void setPlane(s32 index, const core::plane3d<f32>& value) override;

  // Triangle.
  void addTriangle(const char* name, const core::triangle3d<f32>& value, bool readOnly = false) override;
  void addTriangleFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setTriangle(const char* name, const core::triangle3d<f32>& value) override;
  core::triangle3d<f32> getTriangle(const char* name) override;
  core::triangle3d<f32> getTriangle(s32 index) override;
  void setTriangle(s32 index, const core::triangle3d<f32>& value) override;

  // Line2d.
  void addLine2d(const char* name, const core::line2d<f32>& value, bool readOnly = false) override;
  // Lines use f32 coordinates in two dimensions too, while Rect and Position use s32.
  void addLine2dFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setLine2d(const char* name, const core::line2d<f32>& value) override;
  core::line2d<f32> getLine2d(const char* name) override;
  core::line2d<f32> getLine2d(s32 index) override;
  void setLine2d(s32 index, const core::line2d<f32>& value) override;

  // Line3d.
  void addLine3d(const char* name, const core::line3d<f32>& value, bool readOnly = false) override;
  void addLine3dFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setLine3d(const char* name, const core::line3d<f32>& value) override;
  core::line3d<f32> getLine3d(const char* name) override;
  core::line3d<f32> getLine3d(s32 index) override;
  void setLine3d(s32 index, const core::line3d<f32>& value) override;

  // Texture.
  void addTexture(const char* name, const boost::intrusive_ptr<video::ITexture>& value, bool readOnly = false) override;
  // The attribute has only a text to start from, so it depends on the driver given to the
  // constructor; with a null driver there is none to ask for a texture.
  void addTextureFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setTexture(const char* name, const boost::intrusive_ptr<video::ITexture>& value) override;
  // The returned pointer holds its own reference, so the texture stays valid for the caller even
  // if the attribute is removed afterwards. The same goes for getLight.
  boost::intrusive_ptr<video::ITexture> getTexture(const char* name) override;
  boost::intrusive_ptr<video::ITexture> getTexture(s32 index) override;
  void setTexture(s32 index, const boost::intrusive_ptr<video::ITexture>& value) override;

  // Light.
  void addLight(const char* name, const boost::intrusive_ptr<video::CLight>& value, bool readOnly = false) override;
  void addLightFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setLight(const char* name, const boost::intrusive_ptr<video::CLight>& value) override;
  boost::intrusive_ptr<video::CLight> getLight(const char* name) override;
  boost::intrusive_ptr<video::CLight> getLight(s32 index) override;
  void setLight(s32 index, const boost::intrusive_ptr<video::CLight>& value) override;

  // UserPointer.
  void addUserPointer(const char* name, void* value, bool readOnly = false) override;
  void addUserPointerFromText(const char* name, const wchar_t* text, bool readOnly = false) override;
  void setUserPointer(const char* name, void* value) override;
  // A void pointer carries no type or reference count: the caller must cast it back to the type
  // that was stored and make sure that the object still exists.
  void* getUserPointer(const char* name) override;
  void* getUserPointer(s32 index) override;
  void setUserPointer(s32 index, void* value) override;

  // One group: its attributes and child groups in insertion order.
  class SContext : public IReferenceCounted
  {
  public:
    // The parent pointer is what leads back up the tree, so a child has to be created with the
    // group whose Children will hold it.
    SContext(const char* name, SContext* parent);
    ~SContext() override;
    // The vectors discard raw pointers without deleting anything, so the entries must be released
    // before the lists are emptied.
    void clear();
    // The child of that exact name; created when absent and create is set.
    SContext* getChild(const char* name, bool create);

    core::stringc Name;
    std::vector<IAttribute*, core::SAllocator<IAttribute*>> Attributes;
    std::vector<SContext*, core::SAllocator<SContext*>> Children;
    // A plain back pointer. A counted reference here, on top of one held through Children, would
    // form a cycle that keeps both groups alive.
    SContext* Parent;
  };

  // The first attribute of that name in the current group, or null.
  IAttribute* getAttribute(const char* name) const;

private:
  // The index is signed but the list size is not: -1 converted to u32 becomes 4294967295, which
  // matters when the two are compared.
  IAttribute* getAttributeAt(s32 index) const;
  // Order matters for duplicates: getAttribute stops at the first match, so a later attribute of
  // the same name is hidden from it.
  void append(IAttribute* attribute);
  // Current and CurrentList have to move together; changing one alone would search the attributes
  // of one group while entering the children of another.
  void setCurrent(SContext* group);
  void removeAttribute(const char* name);

  // Held by value, so it lives exactly as long as the container and must never be deleted through
  // a pointer. Declared before Current and CurrentList, it already exists when they are
  // initialised.
  SContext Root;
  // Points into this container's own tree and has to be reset before the group it marks is
  // destroyed.
  SContext* Current;
  // Has the type of a pointer to SContext::Attributes, giving lookups the current list without
  // going through Current.
  std::vector<IAttribute*, core::SAllocator<IAttribute*>>* CurrentList;
  // May be null, so test it before use.
  video::IVideoDriver* Driver;
};

} // namespace zorvex::io
