#pragma once
// One named, typed value of an attribute container. Every kind answers the
// operations that make sense for its value and keeps the defaults below for
// the others: a getter returns a fixed default, a setter does nothing.
// Setters never change an attribute's kind.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/SAllocator.h"
#include "zorvex/core/ValueTypes.h"
#include "zorvex/core/stringc.h"
#include "zorvex/video/CLight.h"
#include "zorvex/video/ITexture.h"

namespace zorvex::io {

// Kind codes (getType). 29 belongs to no kind; 30 is what a container
// reports for a missing attribute.
enum E_ATTRIBUTE_TYPE
{
  EAT_INT = 0,
  EAT_FLOAT = 1,
  EAT_STRING = 2,
  EAT_BOOL = 3,
  EAT_ENUM = 4,
  EAT_COLOR = 5,
  EAT_COLORF = 6,
  EAT_VECTOR2D = 7,
  EAT_VECTOR3D = 8,
  EAT_VECTOR4D = 9,
  EAT_VECTOR2DI = 10,
  EAT_VECTOR3DI = 11,
  EAT_VECTOR4DI = 12,
  EAT_POSITION2D = 13,
  EAT_RECT = 14,
  EAT_MATRIX = 15,
  EAT_QUATERNION = 16,
  EAT_BBOX = 17,
  EAT_PLANE = 18,
  EAT_TRIANGLE3D = 19,
  EAT_LINE2D = 20,
  EAT_LINE3D = 21,
  EAT_STRINGWARRAY = 22,
  EAT_FLOATARRAY = 23,
  EAT_INTARRAY = 24,
  EAT_BINARY = 25,
  EAT_TEXTURE = 26,
  EAT_LIGHT = 27,
  EAT_USER_POINTER = 28,
  EAT_COUNT = 29,
  EAT_UNKNOWN = 30,
};

// The wide strings of a string-array attribute.
using StringWArray = std::vector<core::stringw, core::SAllocator<core::stringw>>;
// The literal list of an enumeration attribute.
using StringCArray = std::vector<core::stringc, core::SAllocator<core::stringc>>;

class IAttribute : public virtual IReferenceCounted
{
public:
  ~IAttribute() override = default;

  virtual s32 getInt() { return 0; }
  virtual f32 getFloat() { return 0.f; }
  virtual video::SColorf getColorf() { return video::SColorf(1.f, 1.f, 1.f, 1.f); }
  virtual video::SColor getColor() { return video::SColor(255, 255, 255, 255); }
  // Default: getStringW() narrowed (low 8 bits of each character).
  virtual core::stringc getString();
  virtual core::stringw getStringW() { return core::stringw(); }
  virtual StringWArray getArray() { return StringWArray(); }
  virtual bool getBool() { return false; }
  virtual void getBinary(void* outData, s32 maxLength)
  {
    (void)outData;
    (void)maxLength;
  }
  virtual core::vector3d<f32> getVector3d() { return core::vector3d<f32>(0, 0, 0); }
  virtual core::vector4d<f32> getVector4d() { return core::vector4d<f32>(); }
  virtual core::position2d<s32> getPosition() { return core::position2d<s32>(0, 0); }
  virtual core::rect<s32> getRect() { return core::rect<s32>(0, 0, 0, 0); }
  virtual core::quaternion getQuaternion() { return core::quaternion(0.f, 0.f, 0.f, 1.f); }
  virtual core::CMatrix4<f32> getMatrix() { return core::CMatrix4<f32>(); }
  virtual core::triangle3d<f32> getTriangle() { return core::triangle3d<f32>(); }
  virtual core::vector2d<f32> getVector2d() { return core::vector2d<f32>(0, 0); }
  virtual core::vector2d<s32> getVector2di() { return core::vector2d<s32>(0, 0); }
  virtual core::vector3d<s32> getVector3di() { return core::vector3d<s32>(0, 0, 0); }
  virtual core::vector4d<s32> getVector4di() { return core::vector4d<s32>(); }
  virtual core::line2d<f32> getLine2d() { return core::line2d<f32>(0, 0, 1, 1); }
  virtual core::line2d<s32> getLine2di() { return core::line2d<s32>(0, 0, 1, 1); }
  virtual core::line3d<f32> getLine3d() { return core::line3d<f32>(0, 0, 0, 1, 1, 1); }
  virtual core::line3d<s32> getLine3di() { return core::line3d<s32>(0, 0, 0, 1, 1, 1); }
  virtual core::dimension2d<s32> getDimension2d() { return core::dimension2d<s32>(0, 0); }
  virtual core::aabbox3d<f32> getBBox() { return core::aabbox3d<f32>(-1, -1, -1, 1, 1, 1); }
  virtual core::plane3d<f32> getPlane() { return core::plane3d<f32>(0.f, 1.f, 0.f, -0.f); }
  virtual boost::intrusive_ptr<video::ITexture> getTexture() { return nullptr; }
  virtual boost::intrusive_ptr<video::CLight> getLight() { return nullptr; }
  virtual const char* getEnum() { return nullptr; }
  virtual void* getUserPointer() { return nullptr; }

  virtual void setInt(s32 value) { (void)value; }
  virtual void setFloat(f32 value) { (void)value; }
  virtual void setString(const char* text) { (void)text; }
  // Default: narrows the text (null counts as empty) and calls setString.
  virtual void setString(const wchar_t* text);
  virtual void setArray(StringWArray value) { (void)value; }
  virtual void setColor(video::SColorf color) { (void)color; }
  virtual void setColor(video::SColor color) { (void)color; }
  virtual void setBool(bool value) { (void)value; }
  virtual void setBinary(const void* data, s32 length)
  {
    (void)data;
    (void)length;
  }
  virtual void setVector2d(core::vector2d<f32> v) { (void)v; }
  virtual void setVector3d(const core::vector3d<f32>& v) { (void)v; }
  virtual void setVector4d(const core::vector4d<f32>& v) { (void)v; }
  virtual void setPosition(core::position2d<s32> v) { (void)v; }
  virtual void setRect(core::rect<s32> v) { (void)v; }
  virtual void setQuaternion(core::quaternion v) { (void)v; }
  virtual void setMatrix(core::CMatrix4<f32> v) { (void)v; }
  virtual void setTriangle(core::triangle3d<f32> v) { (void)v; }
  virtual void setVector2di(core::vector2d<s32> v) { (void)v; }
  virtual void setVector3di(const core::vector3d<s32>& v) { (void)v; }
  virtual void setVector4di(const core::vector4d<s32>& v) { (void)v; }
  virtual void setLine2d(core::line2d<f32> v) { (void)v; }
  virtual void setLine2d(core::line2d<s32> v) { (void)v; }
  virtual void setLine3d(core::line3d<f32> v) { (void)v; }
  virtual void setLine3d(core::line3d<s32> v) { (void)v; }
  virtual void setDimension2d(core::dimension2d<s32> v) { (void)v; }
  virtual void setBBox(core::aabbox3d<f32> v) { (void)v; }
  virtual void setPlane(core::plane3d<f32> v) { (void)v; }
  virtual void setUserPointer(void* v) { (void)v; }
  virtual void setEnum(const char* literal, const char* const* literals)
  {
    (void)literal;
    (void)literals;
  }
  virtual void setTexture(const boost::intrusive_ptr<video::ITexture>& texture) { (void)texture; }
  virtual void setLight(boost::intrusive_ptr<video::CLight> light) { (void)light; }

  virtual E_ATTRIBUTE_TYPE getType() const = 0;
  // Wide type name; static text.
  virtual const wchar_t* getTypeString() const = 0;

  // The attribute's name in its group, set once at creation.
  core::stringc Name;
  // Given at creation; no kind reads it.
  bool IsReadOnly = false;
};

} // namespace zorvex::io
