#include "zorvex/io/CAttributes.h"

#include <cstdio>
#include <cstring>

#include "CAttributeImpl.h"
#include "zorvex/core/memory.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::io {

namespace {

bool sameName(const core::stringc& a, const char* b)
{
  if (!b)
    return false;
  const std::size_t length = std::strlen(b);
  return a.size() == length && std::memcmp(a.data(), b, length) == 0;
}

} // namespace

// ------------------------------------------------------------------ groups

CAttributes::SContext::SContext(const char* name, SContext* parent) : Name(name ? name : ""), Parent(parent)
{
}

CAttributes::SContext::~SContext()
{
  clear();
}

void CAttributes::SContext::clear()
{
  for (SContext* child : Children)
    child->drop();
  Children.clear();
  for (IAttribute* attribute : Attributes)
    attribute->drop();
  Attributes.clear();
}

CAttributes::SContext* CAttributes::SContext::getChild(const char* name, bool create)
{
  for (SContext* child : Children) {
    if (sameName(child->Name, name))
      return child;
  }
  if (!create)
    return nullptr;
  SContext* child = new (memory::EMH_DEFAULT) SContext(name, this);
  Children.push_back(child);
  return child;
}

// --------------------------------------------------------------- container

CAttributes::CAttributes(video::IVideoDriver* driver)
  : Root("", nullptr), Current(&Root), CurrentList(&Root.Attributes), Driver(driver)
{
  if (Driver)
    Driver->grab();
}

CAttributes::~CAttributes()
{
  Root.clear();
  setCurrent(&Root);
  if (Driver)
    Driver->drop();
}

void CAttributes::setCurrent(SContext* group)
{
  Current = group;
  CurrentList = &group->Attributes;
}

void CAttributes::append(IAttribute* attribute)
{
  CurrentList->push_back(attribute);
}

IAttribute* CAttributes::getAttribute(const char* name) const
{
  if (!name)
    return nullptr;
  for (IAttribute* attribute : *CurrentList) {
    if (sameName(attribute->Name, name))
      return attribute;
  }
  return nullptr;
}

IAttribute* CAttributes::getAttributeAt(s32 index) const
{
  if (index < 0 || static_cast<std::size_t>(index) >= CurrentList->size())
    return nullptr;
  return (*CurrentList)[static_cast<std::size_t>(index)];
}

void CAttributes::removeAttribute(const char* name)
{
  for (auto it = CurrentList->begin(); it != CurrentList->end(); ++it) {
    if (sameName((*it)->Name, name)) {
      IAttribute* attribute = *it;
      CurrentList->erase(it);
      attribute->drop();
      return;
    }
  }
}

u32 CAttributes::getAttributeCount() const
{
  return static_cast<u32>(CurrentList->size());
}

const char* CAttributes::getAttributeName(s32 index) const
{
  IAttribute* attribute = getAttributeAt(index);
  return attribute ? attribute->Name.c_str() : nullptr;
}

E_ATTRIBUTE_TYPE CAttributes::getAttributeType(const char* name) const
{
  IAttribute* attribute = getAttribute(name);
  return attribute ? attribute->getType() : EAT_UNKNOWN;
}

E_ATTRIBUTE_TYPE CAttributes::getAttributeType(s32 index) const
{
  IAttribute* attribute = getAttributeAt(index);
  return attribute ? attribute->getType() : EAT_UNKNOWN;
}

const wchar_t* CAttributes::getAttributeTypeString(const char* name) const
{
  IAttribute* attribute = getAttribute(name);
  return attribute ? attribute->getTypeString() : L"unknown";
}

const wchar_t* CAttributes::getAttributeTypeString(s32 index) const
{
  IAttribute* attribute = getAttributeAt(index);
  return attribute ? attribute->getTypeString() : L"unknown";
}

bool CAttributes::existsAttribute(const char* name) const
{
  return getAttribute(name) != nullptr;
}

s32 CAttributes::findAttribute(const char* name) const
{
  if (!name)
    return -1;
  for (std::size_t i = 0; i < CurrentList->size(); ++i) {
    if (sameName((*CurrentList)[i]->Name, name))
      return static_cast<s32>(i);
  }
  return -1;
}

void CAttributes::clear()
{
  Root.clear();
  setCurrent(&Root);
}

void CAttributes::enterGroup(const char* name)
{
  setCurrent(Current->getChild(name ? name : "", true));
}

void CAttributes::enterNumberedGroup(const char* prefix, s32 number)
{
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%d", number);
  core::stringc name(prefix ? prefix : "");
  name += digits;
  enterGroup(name.c_str());
}

void CAttributes::enterNumberedGroup(s32 number)
{
  enterNumberedGroup("group", number);
}

void CAttributes::leaveGroup()
{
  // The root group has no parent to go back to.
  if (Current->Parent)
    setCurrent(Current->Parent);
}

u32 CAttributes::getGroupCount() const
{
  return static_cast<u32>(Current->Children.size());
}

void CAttributes::enterGroupAt(s32 index)
{
  if (index < 0 || static_cast<std::size_t>(index) >= Current->Children.size())
    return;
  setCurrent(Current->Children[static_cast<std::size_t>(index)]);
}

const core::stringc& CAttributes::getGroupName() const
{
  return Current->Name;
}

// ------------------------------------------------------------ narrow text

void CAttributes::addString(const char* name, const char* value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CStringAttribute(name, value ? value : "", readOnly));
}

void CAttributes::setString(const char* name, const char* value)
{
  IAttribute* attribute = getAttribute(name);
  if (attribute) {
    if (value)
      attribute->setString(value);
    else
      removeAttribute(name);
  } else if (value) {
    addString(name, value, false);
  }
}

core::stringc CAttributes::getString(const char* name)
{
  IAttribute* attribute = getAttribute(name);
  return attribute ? attribute->getString() : core::stringc();
}

void CAttributes::getString(const char* name, char* target, u32 targetSize)
{
  IAttribute* attribute = getAttribute(name);
  copyToBuffer(attribute ? attribute->getString() : core::stringc(), target, targetSize);
}

core::stringc CAttributes::getString(s32 index)
{
  IAttribute* attribute = getAttributeAt(index);
  return attribute ? attribute->getString() : core::stringc();
}

void CAttributes::setString(s32 index, const char* value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setString(value);
}

// -------------------------------------------------------------- wide text

void CAttributes::addStringW(const char* name, const wchar_t* value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CStringAttribute(name, value ? value : L"", readOnly));
}

void CAttributes::setStringW(const char* name, const wchar_t* value)
{
  IAttribute* attribute = getAttribute(name);
  if (attribute) {
    if (value)
      attribute->setString(value);
    else
      removeAttribute(name);
  } else if (value) {
    addStringW(name, value, false);
  }
}

core::stringw CAttributes::getStringW(const char* name)
{
  IAttribute* attribute = getAttribute(name);
  return attribute ? attribute->getStringW() : core::stringw();
}

void CAttributes::getStringW(const char* name, wchar_t* target, u32 targetSize)
{
  if (!target || targetSize == 0)
    return;
  IAttribute* attribute = getAttribute(name);
  const core::stringw text = attribute ? attribute->getStringW() : core::stringw();
  const std::size_t n = text.size() < targetSize - 1 ? text.size() : targetSize - 1;
  std::wmemcpy(target, text.data(), n);
  target[n] = 0;
}

core::stringw CAttributes::getStringW(s32 index)
{
  IAttribute* attribute = getAttributeAt(index);
  return attribute ? attribute->getStringW() : core::stringw();
}

void CAttributes::setStringW(s32 index, const wchar_t* value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setString(value);
}

// ------------------------------------------------------------------ bytes

void CAttributes::addBinary(const char* name, const void* data, s32 length, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CBinaryAttribute(name, data, length, readOnly));
}

void CAttributes::addBinaryFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CBinaryAttribute(name, nullptr, 0, readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setBinary(const char* name, const void* data, s32 length)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setBinary(data, length);
  else
    addBinary(name, data, length, false);
}

void CAttributes::getBinary(const char* name, void* outData, s32 maxLength)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->getBinary(outData, maxLength);
}

void CAttributes::getBinary(s32 index, void* outData, s32 maxLength)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->getBinary(outData, maxLength);
}

void CAttributes::setBinary(s32 index, const void* data, s32 length)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setBinary(data, length);
}

// ------------------------------------------------------------ text arrays

void CAttributes::addArray(const char* name, const StringWArray& value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CStringWArrayAttribute(name, value, readOnly));
}

void CAttributes::setArray(const char* name, const StringWArray& value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setArray(value);
  else
    addArray(name, value, false);
}

StringWArray CAttributes::getArray(const char* name)
{
  IAttribute* attribute = getAttribute(name);
  return attribute ? attribute->getArray() : StringWArray();
}

StringWArray CAttributes::getArray(s32 index)
{
  IAttribute* attribute = getAttributeAt(index);
  return attribute ? attribute->getArray() : StringWArray();
}

void CAttributes::setArray(s32 index, const StringWArray& value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setArray(value);
}

// ----------------------------------------------------------- enumerations

namespace {

s32 literalIndex(IAttribute* attribute, const char* const* literals)
{
  if (!attribute || !literals)
    return -1;
  const char* literal = attribute->getEnum();
  if (!literal)
    return -1;
  for (s32 i = 0; literals[i]; ++i) {
    if (std::strcmp(literals[i], literal) == 0)
      return i;
  }
  return -1;
}

void copyLiterals(IAttribute* attribute, StringCArray& out)
{
  if (attribute && attribute->getType() == EAT_ENUM)
    out = static_cast<CEnumAttribute*>(attribute)->EnumLiterals;
}

} // namespace

void CAttributes::addEnum(const char* name, const char* literal, const char* const* literals, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CEnumAttribute(name, literal, literals, readOnly));
}

void CAttributes::addEnum(const char* name, s32 index, const char* const* literals, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CEnumAttribute(name, "", literals, readOnly);
  append(attribute);
  attribute->setInt(index);
}

void CAttributes::setEnum(const char* name, const char* literal, const char* const* literals)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setEnum(literal, literals);
  else
    addEnum(name, literal, literals, false);
}

const char* CAttributes::getEnum(const char* name)
{
  IAttribute* attribute = getAttribute(name);
  return attribute ? attribute->getEnum() : nullptr;
}

s32 CAttributes::getEnumIndex(const char* name, const char* const* literals)
{
  return literalIndex(getAttribute(name), literals);
}

s32 CAttributes::getEnumIndex(s32 index, const char* const* literals)
{
  return literalIndex(getAttributeAt(index), literals);
}

const char* CAttributes::getEnum(s32 index)
{
  IAttribute* attribute = getAttributeAt(index);
  return attribute ? attribute->getEnum() : nullptr;
}

void CAttributes::getEnumLiterals(const char* name, StringCArray& out)
{
  copyLiterals(getAttribute(name), out);
}

void CAttributes::getEnumLiterals(s32 index, StringCArray& out)
{
  copyLiterals(getAttributeAt(index), out);
}

void CAttributes::setEnum(s32 index, const char* literal, const char* const* literals)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setEnum(literal, literals);
}

// ------------------------------------------------------- regular families

void CAttributes::addInt(const char* name, s32 value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CIntAttribute(name, value, readOnly));
}

void CAttributes::addIntFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CIntAttribute(name, 0, readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setInt(const char* name, s32 value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setInt(value);
  else
    addInt(name, value, false);
}

s32 CAttributes::getInt(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getInt();
  return 0;
}

s32 CAttributes::getInt(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getInt();
  return 0;
}

void CAttributes::setInt(s32 index, s32 value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setInt(value);
}

void CAttributes::addFloat(const char* name, f32 value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CFloatAttribute(name, value, readOnly));
}

void CAttributes::addFloatFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CFloatAttribute(name, 0.f, readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setFloat(const char* name, f32 value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setFloat(value);
  else
    addFloat(name, value, false);
}

f32 CAttributes::getFloat(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getFloat();
  return 0.f;
}

f32 CAttributes::getFloat(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getFloat();
  return 0.f;
}

void CAttributes::setFloat(s32 index, f32 value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setFloat(value);
}

void CAttributes::addBool(const char* name, bool value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CBoolAttribute(name, value, readOnly));
}

void CAttributes::addBoolFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CBoolAttribute(name, false, readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setBool(const char* name, bool value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setBool(value);
  else
    addBool(name, value, false);
}

bool CAttributes::getBool(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getBool();
  return false;
}

bool CAttributes::getBool(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getBool();
  return false;
}

void CAttributes::setBool(s32 index, bool value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setBool(value);
}

void CAttributes::addColor(const char* name, video::SColor value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CColorAttribute(name, value, readOnly));
}

void CAttributes::addColorFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CColorAttribute(name, video::SColor(0), readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setColor(const char* name, video::SColor value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setColor(value);
  else
    addColor(name, value, false);
}

video::SColor CAttributes::getColor(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getColor();
  return video::SColor(0);
}

video::SColor CAttributes::getColor(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getColor();
  return video::SColor(0);
}

void CAttributes::setColor(s32 index, video::SColor value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setColor(value);
}

void CAttributes::addColorf(const char* name, const video::SColorf& value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CColorfAttribute(name, value, readOnly));
}

void CAttributes::addColorfFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CColorfAttribute(name, video::SColorf(0.f, 0.f, 0.f, 1.f), readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setColorf(const char* name, const video::SColorf& value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setColor(value);
  else
    addColorf(name, value, false);
}

video::SColorf CAttributes::getColorf(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getColorf();
  return video::SColorf(0.f, 0.f, 0.f, 1.f);
}

video::SColorf CAttributes::getColorf(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getColorf();
  return video::SColorf(0.f, 0.f, 0.f, 1.f);
}

void CAttributes::setColorf(s32 index, const video::SColorf& value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setColor(value);
}

void CAttributes::addVector2di(const char* name, const core::vector2d<s32>& value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CVector2DIAttribute(name, value, readOnly));
}

void CAttributes::addVector2diFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CVector2DIAttribute(name, core::vector2d<s32>(0, 0), readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setVector2di(const char* name, const core::vector2d<s32>& value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setVector2di(value);
  else
    addVector2di(name, value, false);
}

core::vector2d<s32> CAttributes::getVector2di(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getVector2di();
  return core::vector2d<s32>(0, 0);
}

core::vector2d<s32> CAttributes::getVector2di(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getVector2di();
  return core::vector2d<s32>(0, 0);
}

void CAttributes::setVector2di(s32 index, const core::vector2d<s32>& value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setVector2di(value);
}

void CAttributes::addVector3di(const char* name, const core::vector3d<s32>& value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CVector3DIAttribute(name, value, readOnly));
}

void CAttributes::addVector3diFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CVector3DIAttribute(name, core::vector3d<s32>(0, 0, 0), readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setVector3di(const char* name, const core::vector3d<s32>& value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setVector3di(value);
  else
    addVector3di(name, value, false);
}

core::vector3d<s32> CAttributes::getVector3di(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getVector3di();
  return core::vector3d<s32>(0, 0, 0);
}

core::vector3d<s32> CAttributes::getVector3di(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getVector3di();
  return core::vector3d<s32>(0, 0, 0);
}

void CAttributes::setVector3di(s32 index, const core::vector3d<s32>& value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setVector3di(value);
}

void CAttributes::addVector4di(const char* name, const core::vector4d<s32>& value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CVector4DIAttribute(name, value, readOnly));
}

void CAttributes::addVector4diFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CVector4DIAttribute(name, core::vector4d<s32>(), readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setVector4di(const char* name, const core::vector4d<s32>& value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setVector4di(value);
  else
    addVector4di(name, value, false);
}

core::vector4d<s32> CAttributes::getVector4di(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getVector4di();
  return core::vector4d<s32>();
}

core::vector4d<s32> CAttributes::getVector4di(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getVector4di();
  return core::vector4d<s32>();
}

void CAttributes::setVector4di(s32 index, const core::vector4d<s32>& value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setVector4di(value);
}

void CAttributes::addVector2d(const char* name, const core::vector2d<f32>& value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CVector2DAttribute(name, value, readOnly));
}

void CAttributes::addVector2dFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CVector2DAttribute(name, core::vector2d<f32>(0, 0), readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setVector2d(const char* name, const core::vector2d<f32>& value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setVector2d(value);
  else
    addVector2d(name, value, false);
}

core::vector2d<f32> CAttributes::getVector2d(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getVector2d();
  return core::vector2d<f32>(0, 0);
}

core::vector2d<f32> CAttributes::getVector2d(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getVector2d();
  return core::vector2d<f32>(0, 0);
}

void CAttributes::setVector2d(s32 index, const core::vector2d<f32>& value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setVector2d(value);
}

void CAttributes::addVector3d(const char* name, const core::vector3d<f32>& value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CVector3DAttribute(name, value, readOnly));
}

void CAttributes::addVector3dFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CVector3DAttribute(name, core::vector3d<f32>(0, 0, 0), readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setVector3d(const char* name, const core::vector3d<f32>& value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setVector3d(value);
  else
    addVector3d(name, value, false);
}

core::vector3d<f32> CAttributes::getVector3d(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getVector3d();
  return core::vector3d<f32>(0, 0, 0);
}

core::vector3d<f32> CAttributes::getVector3d(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getVector3d();
  return core::vector3d<f32>(0, 0, 0);
}

void CAttributes::setVector3d(s32 index, const core::vector3d<f32>& value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setVector3d(value);
}

void CAttributes::addVector4d(const char* name, const core::vector4d<f32>& value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CVector4DAttribute(name, value, readOnly));
}

void CAttributes::addVector4dFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CVector4DAttribute(name, core::vector4d<f32>(), readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setVector4d(const char* name, const core::vector4d<f32>& value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setVector4d(value);
  else
    addVector4d(name, value, false);
}

core::vector4d<f32> CAttributes::getVector4d(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getVector4d();
  return core::vector4d<f32>();
}

core::vector4d<f32> CAttributes::getVector4d(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getVector4d();
  return core::vector4d<f32>();
}

void CAttributes::setVector4d(s32 index, const core::vector4d<f32>& value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setVector4d(value);
}

void CAttributes::addPosition(const char* name, const core::position2d<s32>& value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CPosition2DAttribute(name, value, readOnly));
}

void CAttributes::addPositionFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CPosition2DAttribute(name, core::position2d<s32>(0, 0), readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setPosition(const char* name, const core::position2d<s32>& value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setPosition(value);
  else
    addPosition(name, value, false);
}

core::position2d<s32> CAttributes::getPosition(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getPosition();
  return core::position2d<s32>(0, 0);
}

core::position2d<s32> CAttributes::getPosition(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getPosition();
  return core::position2d<s32>(0, 0);
}

void CAttributes::setPosition(s32 index, const core::position2d<s32>& value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setPosition(value);
}

void CAttributes::addRect(const char* name, const core::rect<s32>& value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CRectAttribute(name, value, readOnly));
}

void CAttributes::addRectFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CRectAttribute(name, core::rect<s32>(0, 0, 0, 0), readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setRect(const char* name, const core::rect<s32>& value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setRect(value);
  else
    addRect(name, value, false);
}

core::rect<s32> CAttributes::getRect(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getRect();
  return core::rect<s32>(0, 0, 0, 0);
}

core::rect<s32> CAttributes::getRect(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getRect();
  return core::rect<s32>(0, 0, 0, 0);
}

void CAttributes::setRect(s32 index, const core::rect<s32>& value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setRect(value);
}

void CAttributes::addMatrix(const char* name, const core::CMatrix4<f32>& value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CMatrixAttribute(name, value, readOnly));
}

void CAttributes::addMatrixFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CMatrixAttribute(name, core::CMatrix4<f32>(), readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setMatrix(const char* name, const core::CMatrix4<f32>& value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setMatrix(value);
  else
    addMatrix(name, value, false);
}

core::CMatrix4<f32> CAttributes::getMatrix(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getMatrix();
  return core::CMatrix4<f32>();
}

core::CMatrix4<f32> CAttributes::getMatrix(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getMatrix();
  return core::CMatrix4<f32>();
}

void CAttributes::setMatrix(s32 index, const core::CMatrix4<f32>& value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setMatrix(value);
}

void CAttributes::addQuaternion(const char* name, const core::quaternion& value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CQuaternionAttribute(name, value, readOnly));
}

void CAttributes::addQuaternionFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CQuaternionAttribute(name, core::quaternion(0.f, 0.f, 0.f, 1.f), readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setQuaternion(const char* name, const core::quaternion& value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setQuaternion(value);
  else
    addQuaternion(name, value, false);
}

core::quaternion CAttributes::getQuaternion(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getQuaternion();
  return core::quaternion(0.f, 1.f, 0.f, 0.f);
}

core::quaternion CAttributes::getQuaternion(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getQuaternion();
  return core::quaternion(0.f, 1.f, 0.f, 0.f);
}

void CAttributes::setQuaternion(s32 index, const core::quaternion& value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setQuaternion(value);
}

void CAttributes::addBBox(const char* name, const core::aabbox3d<f32>& value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CBBoxAttribute(name, value, readOnly));
}

void CAttributes::addBBoxFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CBBoxAttribute(name, core::aabbox3d<f32>(-1, -1, -1, 1, 1, 1), readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setBBox(const char* name, const core::aabbox3d<f32>& value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setBBox(value);
  else
    addBBox(name, value, false);
}

core::aabbox3d<f32> CAttributes::getBBox(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getBBox();
  return core::aabbox3d<f32>(0, 0, 0, 0, 0, 0);
}

core::aabbox3d<f32> CAttributes::getBBox(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getBBox();
  return core::aabbox3d<f32>(0, 0, 0, 0, 0, 0);
}

void CAttributes::setBBox(s32 index, const core::aabbox3d<f32>& value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setBBox(value);
}

void CAttributes::addPlane(const char* name, const core::plane3d<f32>& value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CPlaneAttribute(name, value, readOnly));
}

void CAttributes::addPlaneFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CPlaneAttribute(name, core::plane3d<f32>(0.f, 1.f, 0.f, -0.f), readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setPlane(const char* name, const core::plane3d<f32>& value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setPlane(value);
  else
    addPlane(name, value, false);
}

core::plane3d<f32> CAttributes::getPlane(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getPlane();
  return core::plane3d<f32>(0.f, 1.f, 0.f, -0.f);
}

core::plane3d<f32> CAttributes::getPlane(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getPlane();
  return core::plane3d<f32>(0.f, 1.f, 0.f, -0.f);
}

void CAttributes::setPlane(s32 index, const core::plane3d<f32>& value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setPlane(value);
}

void CAttributes::addTriangle(const char* name, const core::triangle3d<f32>& value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CTriangleAttribute(name, value, readOnly));
}

void CAttributes::addTriangleFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CTriangleAttribute(name, core::triangle3d<f32>(), readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setTriangle(const char* name, const core::triangle3d<f32>& value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setTriangle(value);
  else
    addTriangle(name, value, false);
}

core::triangle3d<f32> CAttributes::getTriangle(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getTriangle();
  return core::triangle3d<f32>();
}

core::triangle3d<f32> CAttributes::getTriangle(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getTriangle();
  return core::triangle3d<f32>();
}

void CAttributes::setTriangle(s32 index, const core::triangle3d<f32>& value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setTriangle(value);
}

void CAttributes::addLine2d(const char* name, const core::line2d<f32>& value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CLine2dAttribute(name, value, readOnly));
}

void CAttributes::addLine2dFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CLine2dAttribute(name, core::line2d<f32>(0, 0, 1, 1), readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setLine2d(const char* name, const core::line2d<f32>& value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setLine2d(value);
  else
    addLine2d(name, value, false);
}

core::line2d<f32> CAttributes::getLine2d(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getLine2d();
  return core::line2d<f32>(0, 0, 0, 0);
}

core::line2d<f32> CAttributes::getLine2d(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getLine2d();
  return core::line2d<f32>(0, 0, 0, 0);
}

void CAttributes::setLine2d(s32 index, const core::line2d<f32>& value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setLine2d(value);
}

void CAttributes::addLine3d(const char* name, const core::line3d<f32>& value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CLine3dAttribute(name, value, readOnly));
}

void CAttributes::addLine3dFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CLine3dAttribute(name, core::line3d<f32>(0, 0, 0, 1, 1, 1), readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setLine3d(const char* name, const core::line3d<f32>& value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setLine3d(value);
  else
    addLine3d(name, value, false);
}

core::line3d<f32> CAttributes::getLine3d(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getLine3d();
  return core::line3d<f32>(0, 0, 0, 0, 0, 0);
}

core::line3d<f32> CAttributes::getLine3d(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getLine3d();
  return core::line3d<f32>(0, 0, 0, 0, 0, 0);
}

void CAttributes::setLine3d(s32 index, const core::line3d<f32>& value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setLine3d(value);
}

void CAttributes::addTexture(const char* name, const boost::intrusive_ptr<video::ITexture>& value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CTextureAttribute(name, value, Driver, readOnly));
}

void CAttributes::addTextureFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CTextureAttribute(name, nullptr, Driver, readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setTexture(const char* name, const boost::intrusive_ptr<video::ITexture>& value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setTexture(value);
  else
    addTexture(name, value, false);
}

boost::intrusive_ptr<video::ITexture> CAttributes::getTexture(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getTexture();
  return nullptr;
}

boost::intrusive_ptr<video::ITexture> CAttributes::getTexture(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getTexture();
  return nullptr;
}

void CAttributes::setTexture(s32 index, const boost::intrusive_ptr<video::ITexture>& value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setTexture(value);
}

void CAttributes::addLight(const char* name, const boost::intrusive_ptr<video::CLight>& value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CLightAttribute(name, value, Driver, readOnly));
}

void CAttributes::addLightFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CLightAttribute(name, nullptr, Driver, readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setLight(const char* name, const boost::intrusive_ptr<video::CLight>& value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setLight(value);
  else
    addLight(name, value, false);
}

boost::intrusive_ptr<video::CLight> CAttributes::getLight(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getLight();
  return nullptr;
}

boost::intrusive_ptr<video::CLight> CAttributes::getLight(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getLight();
  return nullptr;
}

void CAttributes::setLight(s32 index, const boost::intrusive_ptr<video::CLight>& value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setLight(value);
}

void CAttributes::addUserPointer(const char* name, void* value, bool readOnly)
{
  append(new (memory::EMH_DEFAULT) CUserPointerAttribute(name, value, readOnly));
}

void CAttributes::addUserPointerFromText(const char* name, const wchar_t* text, bool readOnly)
{
  IAttribute* attribute = new (memory::EMH_DEFAULT) CUserPointerAttribute(name, nullptr, readOnly);
  append(attribute);
  attribute->setString(text);
}

void CAttributes::setUserPointer(const char* name, void* value)
{
  if (IAttribute* attribute = getAttribute(name))
    attribute->setUserPointer(value);
  else
    addUserPointer(name, value, false);
}

void* CAttributes::getUserPointer(const char* name)
{
  if (IAttribute* attribute = getAttribute(name))
    return attribute->getUserPointer();
  return nullptr;
}

void* CAttributes::getUserPointer(s32 index)
{
  if (IAttribute* attribute = getAttributeAt(index))
    return attribute->getUserPointer();
  return nullptr;
}

void CAttributes::setUserPointer(s32 index, void* value)
{
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setUserPointer(value);
}

} // namespace zorvex::io
