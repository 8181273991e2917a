/*
 * Implements a container of named attributes arranged in a tree of groups. A cursor, made of
 * Current and CurrentList, selects the group that lookups, additions and removals act on, so the
 * same name gives different results after entering another group. The add calls append a new
 * attribute, the FromText calls build one from a starting value and then parse over it, the set
 * calls by name update or add, and the calls by index touch existing entries. Getters return a
 * fixed fallback when nothing is found. The container owns its attributes and groups and drops
 * them when it is cleared or destroyed.
 */
#include "zorvex/io/CAttributes.h"

#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

#include "CAttributeImpl.h"
#include "zorvex/core/memory.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::io {

namespace {

// Exact, case-sensitive comparison. A null b matches nothing, not even an empty name.
bool sameName(const core::stringc& a, const char* b)
{
  if (!b)
    return false;
  const std::size_t length = std::strlen(b);
  // Sizes are compared first, so memcmp() stays inside both buffers and a prefix is no match:
  // "pos" differs from "position".
  return a.size() == length && std::memcmp(a.data(), b, length) == 0;
}

// Every value kind shares the same operation families; only the attribute
// class, the IAttribute accessor and the fallback value differ.

template <class TAttr, class... TArgs>
IAttribute* create(TArgs&&... args)
{
  // Hands back an owning raw pointer. append() stores it without taking another reference, so the
  // single drop() made on removal or clearing balances this creation.
  return new (memory::EMH_DEFAULT) TAttr(std::forward<TArgs>(args)...);
}

// Starts from the attribute's own initial value and reads the text over it.
IAttribute* parsed(IAttribute* attribute, const wchar_t* text)
{
  // The wide setString() overload is chosen by the argument type. Returning the same pointer lets
  // callers nest creation, parsing and append() in one expression.
  attribute->setString(text);
  return attribute;
}

// type_identity_t keeps the fallback out of template deduction, so TValue comes from the getter
// alone. That is what allows nullptr as the fallback where the getter returns an intrusive_ptr.
template <class TValue>
TValue valueOr(IAttribute* attribute, TValue (IAttribute::*getter)(), const std::type_identity_t<TValue>& fallback)
{
  // The fallback covers an absent attribute and nothing else. One of another kind answers with its
  // own conversion: getInt() on a bool attribute that holds true gives 1.
  return attribute ? (attribute->*getter)() : fallback;
}

// TArg is separate from TValue because some setters take their argument by value and others by
// const reference. Callers name TArg explicitly where the setter is overloaded.
template <class TArg, class TValue>
void setIfPresent(IAttribute* attribute, void (IAttribute::*setter)(TArg), const TValue& value)
{
  if (attribute)
    (attribute->*setter)(value);
}

// Sets an existing attribute, or adds a writable one when none has that name.
template <class TArg, class TValue, class TAdder>
void setOrAdd(CAttributes& attributes, const char* name, void (IAttribute::*setter)(TArg), const TValue& value,
              TAdder adder)
{
  // An attribute that is found keeps its kind and converts the value. With a bool attribute called
  // "x", setInt("x", 7) stores true, and getInt("x") then returns 1.
  if (IAttribute* attribute = attributes.getAttribute(name))
    (attribute->*setter)(value);
  else
    (attributes.*adder)(name, value, false);
}

} // namespace

// ------------------------------------------------------------------ groups

CAttributes::SContext::SContext(const char* name, SContext* parent) : Name(name ? name : ""), Parent(parent)
{
}

CAttributes::SContext::~SContext()
{
  // Reaches nested groups too: dropping the last reference to a child runs this destructor for
  // that child.
  clear();
}

// Gives up the references this group holds on its children and attributes. Name and Parent stay,
// so the group itself remains usable.
void CAttributes::SContext::clear()
{
  for (SContext* child : Children)
    child->drop();
  // Emptying the vector makes a second call harmless. The container's destructor depends on that,
  // because it clears Root explicitly and Root's own destructor clears it again.
  Children.clear();
  for (IAttribute* attribute : Attributes)
    attribute->drop();
  Attributes.clear();
}

// Linear search among the direct children; the first match wins. With create set, a name that is
// not found yields a new child at the end, which keeps the existing group indices unchanged.
CAttributes::SContext* CAttributes::SContext::getChild(const char* name, bool create)
{
  for (SContext* child : Children) {
    if (sameName(child->Name, name))
      return child;
  }
  if (!create)
    return nullptr;
  // The child's link to its parent is a plain pointer with no reference taken. Counting it would
  // form a cycle, since the parent already holds the child.
  SContext* child = new (memory::EMH_DEFAULT) SContext(name, this);
  Children.push_back(child);
  return child;
}

// --------------------------------------------------------------- container

CAttributes::CAttributes(video::IVideoDriver* driver)
  : Root("", nullptr), Current(&Root), CurrentList(&Root.Attributes), Driver(driver)
{
  // Balanced by the drop() in the destructor. A null driver is accepted and is then passed on to
  // texture and light attributes as null.
  if (Driver)
    Driver->grab();
}

CAttributes::~CAttributes()
{
  // Attributes go before the driver is released, because texture and light attributes carry the
  // same driver pointer.
  Root.clear();
  // The cursor may have been inside a group that was just destroyed, so it is moved back to Root,
  // which is a member and still exists.
  setCurrent(&Root);
  if (Driver)
    Driver->drop();
}

// Cursor moves in this code go through here, so that the group and its attribute list change
// together. Setting one without the other would make lookups and group calls work on different
// groups.
void CAttributes::setCurrent(SContext* group)
{
  Current = group;
  // Points at the vector object and not at its elements, so it stays valid while attributes are
  // added or removed.
  CurrentList = &group->Attributes;
}

void CAttributes::append(IAttribute* attribute)
{
  // Takes over the creator's reference. Names are not checked for duplicates: after two adds of
  // the same name, lookups by name find the first, and the second can be reached by index.
  CurrentList->push_back(attribute);
}

// Searches the current group alone; neither parent nor child groups are consulted. The result is
// borrowed, and the container may drop it on removal or clear().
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
  // The sign is tested before the cast to an unsigned type. With three attributes, indices 0 to 2
  // are valid, and -1 or 3 gives null.
  if (index < 0 || static_cast<std::size_t>(index) >= CurrentList->size())
    return nullptr;
  return (*CurrentList)[static_cast<std::size_t>(index)];
}

// Removes the first attribute of that name, or none. Later duplicates stay and become visible to
// lookups, and the indices of the entries behind the removed one move down by one.
void CAttributes::removeAttribute(const char* name)
{
  for (auto it = CurrentList->begin(); it != CurrentList->end(); ++it) {
    if (sameName((*it)->Name, name)) {
      // The pointer is saved before erase(), which invalidates the iterator. Dropping comes last,
      // so the list never holds a pointer to a destroyed attribute.
      IAttribute* attribute = *it;
      CurrentList->erase(it);
      attribute->drop();
      // Leaving here is required, since the erased iterator cannot be advanced by the loop.
      return;
    }
  }
}

u32 CAttributes::getAttributeCount() const
{
  // Counts the current group's own attributes, not those in its child groups, so it is the upper
  // bound for the index calls until the cursor moves.
  return static_cast<u32>(CurrentList->size());
}

const char* CAttributes::getAttributeName(s32 index) const
{
  IAttribute* attribute = getAttributeAt(index);
  // The pointer refers to the attribute's own name and is valid as long as that attribute exists.
  // A null result marks an index out of range.
  return attribute ? attribute->Name.c_str() : nullptr;
}

E_ATTRIBUTE_TYPE CAttributes::getAttributeType(const char* name) const
{
  IAttribute* attribute = getAttribute(name);
  // EAT_UNKNOWN stands for an attribute that was not found, so callers can test for presence and
  // kind in one call.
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
  // Returns a literal and never null for an absent attribute, so the result can be printed or
  // compared directly.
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

// Gives the index of the first attribute with the name, or -1. The index suits the index-based
// calls, but goes out of date when an earlier attribute is removed or the cursor moves.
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
  // Dropping the tree may have destroyed the group the cursor was in, so it has to return to the
  // root. The driver is kept.
  setCurrent(&Root);
}

void CAttributes::enterGroup(const char* name)
{
  // Finds or creates the group, so entering the same name twice from one parent leads to the same
  // group. A null name becomes "", because getChild() would never match null and would add another
  // child on each call.
  setCurrent(Current->getChild(name ? name : "", true));
}

void CAttributes::enterNumberedGroup(const char* prefix, s32 number)
{
  // Sixteen bytes are enough: the longest s32, -2147483648, takes eleven characters plus the
  // terminating zero.
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%d", number);
  // The number is appended with no separator, so prefix "item" and number 3 enter "item3". A null
  // prefix leaves the digits alone as the name.
  core::stringc name(prefix ? prefix : "");
  name += digits;
  enterGroup(name.c_str());
}

void CAttributes::enterNumberedGroup(s32 number)
{
  // Number 2 enters "group2", the same group that enterGroup("group2") would reach.
  enterNumberedGroup("group", number);
}

// Moves the cursor and deletes nothing; the group keeps its contents and can be entered again by
// name or index.
void CAttributes::leaveGroup()
{
  // The root group has no parent to go back to.
  if (Current->Parent)
    setCurrent(Current->Parent);
}

// Direct children of the current group; grandchildren are not counted.
u32 CAttributes::getGroupCount() const
{
  return static_cast<u32>(Current->Children.size());
}

// Enters an existing group and never creates one. With an index out of range the cursor stays put,
// so a leaveGroup() paired with that call would climb out of the group the caller started in.
void CAttributes::enterGroupAt(s32 index)
{
  if (index < 0 || static_cast<std::size_t>(index) >= Current->Children.size())
    return;
  setCurrent(Current->Children[static_cast<std::size_t>(index)]);
}

const core::stringc& CAttributes::getGroupName() const
{
  // Refers to the name stored in the group, so it is valid for as long as the group is. At the
  // root it is an empty string.
  return Current->Name;
}

// ------------------------------------------------------------ narrow text

void CAttributes::addString(const char* name, const char* value, bool readOnly)
{
  // A null value is stored as empty text here, whereas setString() by name treats null as a
  // request to remove the attribute.
  append(create<CStringAttribute>(name, value ? value : "", readOnly));
}

void CAttributes::setString(const char* name, const char* value)
{
  // Four outcomes follow from attribute and value: both present updates, an attribute with a null
  // value is removed, a value without an attribute is added as writable, and neither does nothing.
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
  return valueOr(getAttribute(name), &IAttribute::getString, core::stringc());
}

void CAttributes::getString(const char* name, char* target, u32 targetSize)
{
  IAttribute* attribute = getAttribute(name);
  // An absent attribute is copied as empty text, so a usable buffer still gets its terminating
  // zero. With targetSize 4, "hello" arrives as "hel".
  copyToBuffer(attribute ? attribute->getString() : core::stringc(), target, targetSize);
}

core::stringc CAttributes::getString(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getString, core::stringc());
}

void CAttributes::setString(s32 index, const char* value)
{
  // The explicit const char* argument selects the narrow overload of setString(). Null is not a
  // removal in this form; it is handed on to the attribute.
  setIfPresent<const char*>(getAttributeAt(index), &IAttribute::setString, value);
}

// -------------------------------------------------------------- wide text

void CAttributes::addStringW(const char* name, const wchar_t* value, bool readOnly)
{
  // The wchar_t pointer selects the wide constructor of CStringAttribute, so the text is not
  // narrowed on its way in.
  append(create<CStringAttribute>(name, value ? value : L"", readOnly));
}

void CAttributes::setStringW(const char* name, const wchar_t* value)
{
  // Follows the same rules as setString() by name, including removal on null, but uses the wide
  // overload and adds a wide attribute.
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
  return valueOr(getAttribute(name), &IAttribute::getStringW, core::stringw());
}

void CAttributes::getStringW(const char* name, wchar_t* target, u32 targetSize)
{
  // Has to come before the size arithmetic below: with an unsigned targetSize of 0, targetSize - 1
  // would wrap to 4294967295 and the copy would not be bounded.
  if (!target || targetSize == 0)
    return;
  IAttribute* attribute = getAttribute(name);
  // Kept in a local because data() is read further down; a temporary would be gone by then.
  const core::stringw text = attribute ? attribute->getStringW() : core::stringw();
  // targetSize counts wide characters, not bytes, and one place is kept for the terminator. With
  // targetSize 4 and a five-character text, n is 3 and the zero goes to target[3].
  const std::size_t n = text.size() < targetSize - 1 ? text.size() : targetSize - 1;
  std::wmemcpy(target, text.data(), n);
  target[n] = 0;
}

core::stringw CAttributes::getStringW(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getStringW, core::stringw());
}

void CAttributes::setStringW(s32 index, const wchar_t* value)
{
  // The explicit template argument selects the wide setString() overload.
  setIfPresent<const wchar_t*>(getAttributeAt(index), &IAttribute::setString, value);
}

// ------------------------------------------------------------------ bytes

void CAttributes::addBinary(const char* name, const void* data, s32 length, bool readOnly)
{
  append(create<CBinaryAttribute>(name, data, length, readOnly));
}

void CAttributes::addBinaryFromText(const char* name, const wchar_t* text, bool readOnly)
{
  // Starts from no bytes and lets the inherited string code take the text, so the result carries
  // the binary tag and not the string tag.
  append(parsed(create<CBinaryAttribute>(name, nullptr, 0, readOnly), text));
}

void CAttributes::setBinary(const char* name, const void* data, s32 length)
{
  // Written out by hand because the value is a pair of pointer and length, which the one-value
  // helper setOrAdd() cannot pass on.
  if (IAttribute* attribute = getAttribute(name))
    attribute->setBinary(data, length);
  else
    addBinary(name, data, length, false);
}

void CAttributes::getBinary(const char* name, void* outData, s32 maxLength)
{
  // When the attribute is absent, outData is left untouched and nothing reports it. Callers should
  // initialise the buffer or check existsAttribute() first.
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
  // By index there is no name to add under, so an index out of range is ignored.
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setBinary(data, length);
}

// ------------------------------------------------------------ text arrays

void CAttributes::addArray(const char* name, const StringWArray& value, bool readOnly)
{
  append(create<CStringWArrayAttribute>(name, value, readOnly));
}

void CAttributes::setArray(const char* name, const StringWArray& value)
{
  // Takes the adder as a member pointer, so a new attribute goes through addArray() and lands at
  // the end of the current group.
  setOrAdd(*this, name, &IAttribute::setArray, value, &CAttributes::addArray);
}

StringWArray CAttributes::getArray(const char* name)
{
  // An absent attribute reads as an empty array, the same as one that is stored empty;
  // existsAttribute() tells them apart.
  return valueOr(getAttribute(name), &IAttribute::getArray, StringWArray());
}

StringWArray CAttributes::getArray(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getArray, StringWArray());
}

void CAttributes::setArray(s32 index, const StringWArray& value)
{
  setIfPresent(getAttributeAt(index), &IAttribute::setArray, value);
}

// ----------------------------------------------------------- enumerations

namespace {

// Looks up the attribute's current literal in the caller's list, not in the list the attribute
// carries, so the result follows the caller's order. With {"off", "on", nullptr} and the literal
// "on" it returns 1.
s32 literalIndex(IAttribute* attribute, const char* const* literals)
{
  if (!attribute || !literals)
    return -1;
  const char* literal = attribute->getEnum();
  // Kinds without a literal may hand back null, which strcmp() must not receive.
  if (!literal)
    return -1;
  // The loop ends at the null entry, so the caller's list must be null-terminated. The comparison
  // is case-sensitive, and a literal that is not listed gives -1.
  for (s32 i = 0; literals[i]; ++i) {
    if (std::strcmp(literals[i], literal) == 0)
      return i;
  }
  return -1;
}

void copyLiterals(IAttribute* attribute, StringCArray& out)
{
  // The tag test has to precede the static_cast, because EnumLiterals exists in CEnumAttribute
  // alone. For other kinds and absent attributes, out keeps its previous content.
  if (attribute && attribute->getType() == EAT_ENUM)
    out = static_cast<CEnumAttribute*>(attribute)->EnumLiterals;
}

} // namespace

void CAttributes::addEnum(const char* name, const char* literal, const char* const* literals, bool readOnly)
{
  append(create<CEnumAttribute>(name, literal, literals, readOnly));
}

void CAttributes::addEnum(const char* name, s32 index, const char* const* literals, bool readOnly)
{
  // The constructor expects a literal and not a position, so the attribute starts with an empty
  // one, and setInt() below selects by index once the literal list is in place.
  IAttribute* attribute = new (memory::EMH_DEFAULT) CEnumAttribute(name, "", literals, readOnly);
  append(attribute);
  attribute->setInt(index);
}

void CAttributes::setEnum(const char* name, const char* literal, const char* const* literals)
{
  // An attribute that exists receives both the literal and the list, so this call can also replace
  // the set of permitted values.
  if (IAttribute* attribute = getAttribute(name))
    attribute->setEnum(literal, literals);
  else
    addEnum(name, literal, literals, false);
}

const char* CAttributes::getEnum(const char* name)
{
  // For an enum attribute the pointer refers to its stored text and goes stale when the value
  // changes or the attribute is removed. Null means that no attribute has this name.
  return valueOr(getAttribute(name), &IAttribute::getEnum, nullptr);
}

s32 CAttributes::getEnumIndex(const char* name, const char* const* literals)
{
  // Returns -1 for an absent attribute, a null list and a literal that is not in the list alike.
  return literalIndex(getAttribute(name), literals);
}

s32 CAttributes::getEnumIndex(s32 index, const char* const* literals)
{
  return literalIndex(getAttributeAt(index), literals);
}

const char* CAttributes::getEnum(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getEnum, nullptr);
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
  // The index form of setEnum() passes literal and list on together, but adds nothing when the
  // index is out of range.
  if (IAttribute* attribute = getAttributeAt(index))
    attribute->setEnum(literal, literals);
}

// ------------------------------------------------------- regular families

void CAttributes::addInt(const char* name, s32 value, bool readOnly)
{
  append(create<CIntAttribute>(name, value, readOnly));
}

void CAttributes::addIntFromText(const char* name, const wchar_t* text, bool readOnly)
{
  // Zero is in place until setString() has read the text.
  append(parsed(create<CIntAttribute>(name, 0, readOnly), text));
}

void CAttributes::setInt(const char* name, s32 value)
{
  // The type arguments are deduced from the setter and the value; a newly added attribute is
  // writable, as the helper passes false for readOnly.
  setOrAdd(*this, name, &IAttribute::setInt, value, &CAttributes::addInt);
}

s32 CAttributes::getInt(const char* name)
{
  // Zero stands for an absent attribute as well as a stored 0. Callers that care have to ask
  // existsAttribute().
  return valueOr(getAttribute(name), &IAttribute::getInt, 0);
}

s32 CAttributes::getInt(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getInt, 0);
}

void CAttributes::setInt(s32 index, s32 value)
{
  setIfPresent(getAttributeAt(index), &IAttribute::setInt, value);
}

void CAttributes::addFloat(const char* name, f32 value, bool readOnly)
{
  append(create<CFloatAttribute>(name, value, readOnly));
}

void CAttributes::addFloatFromText(const char* name, const wchar_t* text, bool readOnly)
{
  // The text is interpreted by CFloatAttribute, so the created attribute is a float even when the
  // text looks like a whole number.
  append(parsed(create<CFloatAttribute>(name, 0.f, readOnly), text));
}

void CAttributes::setFloat(const char* name, f32 value)
{
  // On an int attribute of that name the value goes through CIntAttribute::setFloat(), and the
  // attribute stays an int.
  setOrAdd(*this, name, &IAttribute::setFloat, value, &CAttributes::addFloat);
}

f32 CAttributes::getFloat(const char* name)
{
  return valueOr(getAttribute(name), &IAttribute::getFloat, 0.f);
}

f32 CAttributes::getFloat(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getFloat, 0.f);
}

void CAttributes::setFloat(s32 index, f32 value)
{
  setIfPresent(getAttributeAt(index), &IAttribute::setFloat, value);
}

void CAttributes::addBool(const char* name, bool value, bool readOnly)
{
  append(create<CBoolAttribute>(name, value, readOnly));
}

void CAttributes::addBoolFromText(const char* name, const wchar_t* text, bool readOnly)
{
  append(parsed(create<CBoolAttribute>(name, false, readOnly), text));
}

void CAttributes::setBool(const char* name, bool value)
{
  // Setting a bool on an existing number attribute leaves its kind alone; a bool attribute is
  // created just when the name is unused.
  setOrAdd(*this, name, &IAttribute::setBool, value, &CAttributes::addBool);
}

bool CAttributes::getBool(const char* name)
{
  // Works as a presence test on the pointer kinds: a texture, light or user pointer attribute
  // gives true when its pointer is not null.
  return valueOr(getAttribute(name), &IAttribute::getBool, false);
}

bool CAttributes::getBool(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getBool, false);
}

void CAttributes::setBool(s32 index, bool value)
{
  setIfPresent(getAttributeAt(index), &IAttribute::setBool, value);
}

void CAttributes::addColor(const char* name, video::SColor value, bool readOnly)
{
  append(create<CColorAttribute>(name, value, readOnly));
}

void CAttributes::addColorFromText(const char* name, const wchar_t* text, bool readOnly)
{
  // SColor(0) is the value before parsing and also the fallback of the getters below. The text is
  // expected in the colour kind's hexadecimal form.
  append(parsed(create<CColorAttribute>(name, video::SColor(0), readOnly), text));
}

void CAttributes::setColor(const char* name, video::SColor value)
{
  // The setter type is named explicitly because IAttribute::setColor is overloaded for SColor and
  // SColorf, and its address alone would be ambiguous.
  setOrAdd<video::SColor>(*this, name, &IAttribute::setColor, value, &CAttributes::addColor);
}

video::SColor CAttributes::getColor(const char* name)
{
  return valueOr(getAttribute(name), &IAttribute::getColor, video::SColor(0));
}

video::SColor CAttributes::getColor(s32 index)
{
  // Other kinds convert: a float colour attribute is asked for its SColor through the shared
  // number-list getter.
  return valueOr(getAttributeAt(index), &IAttribute::getColor, video::SColor(0));
}

void CAttributes::setColor(s32 index, video::SColor value)
{
  setIfPresent<video::SColor>(getAttributeAt(index), &IAttribute::setColor, value);
}

void CAttributes::addColorf(const char* name, const video::SColorf& value, bool readOnly)
{
  append(create<CColorfAttribute>(name, value, readOnly));
}

void CAttributes::addColorfFromText(const char* name, const wchar_t* text, bool readOnly)
{
  // Starts from (0, 0, 0, 1), the same value that getColorf() returns for an absent attribute, and
  // not from four zeros.
  append(parsed(create<CColorfAttribute>(name, video::SColorf(0.f, 0.f, 0.f, 1.f), readOnly), text));
}

void CAttributes::setColorf(const char* name, const video::SColorf& value)
{
  // Selects the SColorf overload of the shared setter name, while addColorf() has a name of its
  // own and needs no such help.
  setOrAdd<video::SColorf>(*this, name, &IAttribute::setColor, value, &CAttributes::addColorf);
}

video::SColorf CAttributes::getColorf(const char* name)
{
  return valueOr(getAttribute(name), &IAttribute::getColorf, video::SColorf(0.f, 0.f, 0.f, 1.f));
}

video::SColorf CAttributes::getColorf(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getColorf, video::SColorf(0.f, 0.f, 0.f, 1.f));
}

void CAttributes::setColorf(s32 index, const video::SColorf& value)
{
  setIfPresent<video::SColorf>(getAttributeAt(index), &IAttribute::setColor, value);
}

void CAttributes::addVector2di(const char* name, const core::vector2d<s32>& value, bool readOnly)
{
  append(create<CVector2DIAttribute>(name, value, readOnly));
}

void CAttributes::addVector2diFromText(const char* name, const wchar_t* text, bool readOnly)
{
  // Starts at (0, 0), which is also what getVector2di() gives for an absent name.
  append(parsed(create<CVector2DIAttribute>(name, core::vector2d<s32>(0, 0), readOnly), text));
}

void CAttributes::setVector2di(const char* name, const core::vector2d<s32>& value)
{
  // On a number-list attribute this reaches the integer overload of setVector2d(), through the
  // forwarding in CNumbersAttribute.
  setOrAdd(*this, name, &IAttribute::setVector2di, value, &CAttributes::addVector2di);
}

core::vector2d<s32> CAttributes::getVector2di(const char* name)
{
  return valueOr(getAttribute(name), &IAttribute::getVector2di, core::vector2d<s32>(0, 0));
}

core::vector2d<s32> CAttributes::getVector2di(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getVector2di, core::vector2d<s32>(0, 0));
}

void CAttributes::setVector2di(s32 index, const core::vector2d<s32>& value)
{
  setIfPresent(getAttributeAt(index), &IAttribute::setVector2di, value);
}

void CAttributes::addVector3di(const char* name, const core::vector3d<s32>& value, bool readOnly)
{
  append(create<CVector3DIAttribute>(name, value, readOnly));
}

void CAttributes::addVector3diFromText(const char* name, const wchar_t* text, bool readOnly)
{
  append(parsed(create<CVector3DIAttribute>(name, core::vector3d<s32>(0, 0, 0), readOnly), text));
}

void CAttributes::setVector3di(const char* name, const core::vector3d<s32>& value)
{
  // This setter takes a const reference, whereas the two-component one takes its value directly;
  // TArg is deduced accordingly, so both fit the same helper.
  setOrAdd(*this, name, &IAttribute::setVector3di, value, &CAttributes::addVector3di);
}

core::vector3d<s32> CAttributes::getVector3di(const char* name)
{
  return valueOr(getAttribute(name), &IAttribute::getVector3di, core::vector3d<s32>(0, 0, 0));
}

core::vector3d<s32> CAttributes::getVector3di(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getVector3di, core::vector3d<s32>(0, 0, 0));
}

void CAttributes::setVector3di(s32 index, const core::vector3d<s32>& value)
{
  setIfPresent(getAttributeAt(index), &IAttribute::setVector3di, value);
}

void CAttributes::addVector4di(const char* name, const core::vector4d<s32>& value, bool readOnly)
{
  append(create<CVector4DIAttribute>(name, value, readOnly));
}

void CAttributes::addVector4diFromText(const char* name, const wchar_t* text, bool readOnly)
{
  // The default-constructed vector is the value before parsing and, further down, the fallback of
  // both getters.
  append(parsed(create<CVector4DIAttribute>(name, core::vector4d<s32>(), readOnly), text));
}

void CAttributes::setVector4di(const char* name, const core::vector4d<s32>& value)
{
  setOrAdd(*this, name, &IAttribute::setVector4di, value, &CAttributes::addVector4di);
}

core::vector4d<s32> CAttributes::getVector4di(const char* name)
{
  return valueOr(getAttribute(name), &IAttribute::getVector4di, core::vector4d<s32>());
}

core::vector4d<s32> CAttributes::getVector4di(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getVector4di, core::vector4d<s32>());
}

void CAttributes::setVector4di(s32 index, const core::vector4d<s32>& value)
{
  // Like the other index setters, this neither adds an attribute nor changes the order, so indices
  // held by the caller remain valid.
  setIfPresent(getAttributeAt(index), &IAttribute::setVector4di, value);
}

void CAttributes::addVector2d(const char* name, const core::vector2d<f32>& value, bool readOnly)
{
  append(create<CVector2DAttribute>(name, value, readOnly));
}

void CAttributes::addVector2dFromText(const char* name, const wchar_t* text, bool readOnly)
{
  append(parsed(create<CVector2DAttribute>(name, core::vector2d<f32>(0, 0), readOnly), text));
}

void CAttributes::setVector2d(const char* name, const core::vector2d<f32>& value)
{
  // No explicit type is needed: the s32 overload of this name belongs to CNumbersAttribute and not
  // to IAttribute, so the address is unambiguous.
  setOrAdd(*this, name, &IAttribute::setVector2d, value, &CAttributes::addVector2d);
}

core::vector2d<f32> CAttributes::getVector2d(const char* name)
{
  // A stored zero vector and an absent attribute look the same to the caller.
  return valueOr(getAttribute(name), &IAttribute::getVector2d, core::vector2d<f32>(0, 0));
}

core::vector2d<f32> CAttributes::getVector2d(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getVector2d, core::vector2d<f32>(0, 0));
}

void CAttributes::setVector2d(s32 index, const core::vector2d<f32>& value)
{
  setIfPresent(getAttributeAt(index), &IAttribute::setVector2d, value);
}

void CAttributes::addVector3d(const char* name, const core::vector3d<f32>& value, bool readOnly)
{
  append(create<CVector3DAttribute>(name, value, readOnly));
}

void CAttributes::addVector3dFromText(const char* name, const wchar_t* text, bool readOnly)
{
  append(parsed(create<CVector3DAttribute>(name, core::vector3d<f32>(0, 0, 0), readOnly), text));
}

void CAttributes::setVector3d(const char* name, const core::vector3d<f32>& value)
{
  // An attribute found under this name keeps its own shape, so whether all three components are
  // kept depends on its kind.
  setOrAdd(*this, name, &IAttribute::setVector3d, value, &CAttributes::addVector3d);
}

core::vector3d<f32> CAttributes::getVector3d(const char* name)
{
  return valueOr(getAttribute(name), &IAttribute::getVector3d, core::vector3d<f32>(0, 0, 0));
}

core::vector3d<f32> CAttributes::getVector3d(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getVector3d, core::vector3d<f32>(0, 0, 0));
}

void CAttributes::setVector3d(s32 index, const core::vector3d<f32>& value)
{
  setIfPresent(getAttributeAt(index), &IAttribute::setVector3d, value);
}

void CAttributes::addVector4d(const char* name, const core::vector4d<f32>& value, bool readOnly)
{
  append(create<CVector4DAttribute>(name, value, readOnly));
}

void CAttributes::addVector4dFromText(const char* name, const wchar_t* text, bool readOnly)
{
  // Creates with a default-constructed vector, then lets the number-list setString() read the
  // components.
  append(parsed(create<CVector4DAttribute>(name, core::vector4d<f32>(), readOnly), text));
}

void CAttributes::setVector4d(const char* name, const core::vector4d<f32>& value)
{
  setOrAdd(*this, name, &IAttribute::setVector4d, value, &CAttributes::addVector4d);
}

core::vector4d<f32> CAttributes::getVector4d(const char* name)
{
  return valueOr(getAttribute(name), &IAttribute::getVector4d, core::vector4d<f32>());
}

core::vector4d<f32> CAttributes::getVector4d(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getVector4d, core::vector4d<f32>());
}

void CAttributes::setVector4d(s32 index, const core::vector4d<f32>& value)
{
  setIfPresent(getAttributeAt(index), &IAttribute::setVector4d, value);
}

void CAttributes::addPosition(const char* name, const core::position2d<s32>& value, bool readOnly)
{
  append(create<CPosition2DAttribute>(name, value, readOnly));
}

void CAttributes::addPositionFromText(const char* name, const wchar_t* text, bool readOnly)
{
  // A position is a kind of its own with its own tag, although it has the same two integers as a
  // vector2di; reading one as the other goes through the number-list getters.
  append(parsed(create<CPosition2DAttribute>(name, core::position2d<s32>(0, 0), readOnly), text));
}

void CAttributes::setPosition(const char* name, const core::position2d<s32>& value)
{
  setOrAdd(*this, name, &IAttribute::setPosition, value, &CAttributes::addPosition);
}

core::position2d<s32> CAttributes::getPosition(const char* name)
{
  return valueOr(getAttribute(name), &IAttribute::getPosition, core::position2d<s32>(0, 0));
}

core::position2d<s32> CAttributes::getPosition(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getPosition, core::position2d<s32>(0, 0));
}

void CAttributes::setPosition(s32 index, const core::position2d<s32>& value)
{
  setIfPresent(getAttributeAt(index), &IAttribute::setPosition, value);
}

void CAttributes::addRect(const char* name, const core::rect<s32>& value, bool readOnly)
{
  append(create<CRectAttribute>(name, value, readOnly));
}

void CAttributes::addRectFromText(const char* name, const wchar_t* text, bool readOnly)
{
  append(parsed(create<CRectAttribute>(name, core::rect<s32>(0, 0, 0, 0), readOnly), text));
}

void CAttributes::setRect(const char* name, const core::rect<s32>& value)
{
  // Adds through addRect(), so a rect created here carries the EAT_RECT tag and the "rect" type
  // name.
  setOrAdd(*this, name, &IAttribute::setRect, value, &CAttributes::addRect);
}

core::rect<s32> CAttributes::getRect(const char* name)
{
  return valueOr(getAttribute(name), &IAttribute::getRect, core::rect<s32>(0, 0, 0, 0));
}

core::rect<s32> CAttributes::getRect(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getRect, core::rect<s32>(0, 0, 0, 0));
}

void CAttributes::setRect(s32 index, const core::rect<s32>& value)
{
  setIfPresent(getAttributeAt(index), &IAttribute::setRect, value);
}

void CAttributes::addMatrix(const char* name, const core::CMatrix4<f32>& value, bool readOnly)
{
  append(create<CMatrixAttribute>(name, value, readOnly));
}

void CAttributes::addMatrixFromText(const char* name, const wchar_t* text, bool readOnly)
{
  // A default-constructed matrix is in place before parsing, and getMatrix() returns the same for
  // an absent attribute.
  append(parsed(create<CMatrixAttribute>(name, core::CMatrix4<f32>(), readOnly), text));
}

void CAttributes::setMatrix(const char* name, const core::CMatrix4<f32>& value)
{
  setOrAdd(*this, name, &IAttribute::setMatrix, value, &CAttributes::addMatrix);
}

core::CMatrix4<f32> CAttributes::getMatrix(const char* name)
{
  // Not limited to matrix attributes: a quaternion attribute supplies its own conversion, and the
  // two-component and integer vector kinds answer with a default matrix.
  return valueOr(getAttribute(name), &IAttribute::getMatrix, core::CMatrix4<f32>());
}

core::CMatrix4<f32> CAttributes::getMatrix(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getMatrix, core::CMatrix4<f32>());
}

void CAttributes::setMatrix(s32 index, const core::CMatrix4<f32>& value)
{
  setIfPresent(getAttributeAt(index), &IAttribute::setMatrix, value);
}

void CAttributes::addQuaternion(const char* name, const core::quaternion& value, bool readOnly)
{
  append(create<CQuaternionAttribute>(name, value, readOnly));
}

void CAttributes::addQuaternionFromText(const char* name, const wchar_t* text, bool readOnly)
{
  append(parsed(create<CQuaternionAttribute>(name, core::quaternion(0.f, 0.f, 0.f, 1.f), readOnly), text));
}

void CAttributes::setQuaternion(const char* name, const core::quaternion& value)
{
  // Given a matrix attribute of that name, the quaternion is handed to that attribute's setter and
  // the attribute remains a matrix.
  setOrAdd(*this, name, &IAttribute::setQuaternion, value, &CAttributes::addQuaternion);
}

core::quaternion CAttributes::getQuaternion(const char* name)
{
  // The fallback is fixed, so a caller that needs a different default has to test
  // existsAttribute() before reading.
  return valueOr(getAttribute(name), &IAttribute::getQuaternion, core::quaternion(0.f, 1.f, 0.f, 0.f));
}

core::quaternion CAttributes::getQuaternion(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getQuaternion, core::quaternion(0.f, 1.f, 0.f, 0.f));
}

void CAttributes::setQuaternion(s32 index, const core::quaternion& value)
{
  setIfPresent(getAttributeAt(index), &IAttribute::setQuaternion, value);
}

void CAttributes::addBBox(const char* name, const core::aabbox3d<f32>& value, bool readOnly)
{
  append(create<CBBoxAttribute>(name, value, readOnly));
}

void CAttributes::addBBoxFromText(const char* name, const wchar_t* text, bool readOnly)
{
  // The box spans -1 to 1 on each axis until the text is read, while the getters report an absent
  // box as six zeros.
  append(parsed(create<CBBoxAttribute>(name, core::aabbox3d<f32>(-1, -1, -1, 1, 1, 1), readOnly), text));
}

void CAttributes::setBBox(const char* name, const core::aabbox3d<f32>& value)
{
  setOrAdd(*this, name, &IAttribute::setBBox, value, &CAttributes::addBBox);
}

core::aabbox3d<f32> CAttributes::getBBox(const char* name)
{
  return valueOr(getAttribute(name), &IAttribute::getBBox, core::aabbox3d<f32>(0, 0, 0, 0, 0, 0));
}

core::aabbox3d<f32> CAttributes::getBBox(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getBBox, core::aabbox3d<f32>(0, 0, 0, 0, 0, 0));
}

void CAttributes::setBBox(s32 index, const core::aabbox3d<f32>& value)
{
  setIfPresent(getAttributeAt(index), &IAttribute::setBBox, value);
}

void CAttributes::addPlane(const char* name, const core::plane3d<f32>& value, bool readOnly)
{
  append(create<CPlaneAttribute>(name, value, readOnly));
}

void CAttributes::addPlaneFromText(const char* name, const wchar_t* text, bool readOnly)
{
  // The same plane serves as the value before parsing and as the getters' fallback. The -0.f
  // compares equal to 0.f.
  append(parsed(create<CPlaneAttribute>(name, core::plane3d<f32>(0.f, 1.f, 0.f, -0.f), readOnly), text));
}

void CAttributes::setPlane(const char* name, const core::plane3d<f32>& value)
{
  setOrAdd(*this, name, &IAttribute::setPlane, value, &CAttributes::addPlane);
}

core::plane3d<f32> CAttributes::getPlane(const char* name)
{
  // A triangle attribute can be read this way too; CTriangleAttribute::getPlane() supplies the
  // result.
  return valueOr(getAttribute(name), &IAttribute::getPlane, core::plane3d<f32>(0.f, 1.f, 0.f, -0.f));
}

core::plane3d<f32> CAttributes::getPlane(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getPlane, core::plane3d<f32>(0.f, 1.f, 0.f, -0.f));
}

void CAttributes::setPlane(s32 index, const core::plane3d<f32>& value)
{
  setIfPresent(getAttributeAt(index), &IAttribute::setPlane, value);
}

void CAttributes::addTriangle(const char* name, const core::triangle3d<f32>& value, bool readOnly)
{
  append(create<CTriangleAttribute>(name, value, readOnly));
}

void CAttributes::addTriangleFromText(const char* name, const wchar_t* text, bool readOnly)
{
  append(parsed(create<CTriangleAttribute>(name, core::triangle3d<f32>(), readOnly), text));
}

void CAttributes::setTriangle(const char* name, const core::triangle3d<f32>& value)
{
  // Ends in setTriangle3d() for number-list attributes, since their setTriangle() forwards there.
  setOrAdd(*this, name, &IAttribute::setTriangle, value, &CAttributes::addTriangle);
}

core::triangle3d<f32> CAttributes::getTriangle(const char* name)
{
  return valueOr(getAttribute(name), &IAttribute::getTriangle, core::triangle3d<f32>());
}

core::triangle3d<f32> CAttributes::getTriangle(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getTriangle, core::triangle3d<f32>());
}

void CAttributes::setTriangle(s32 index, const core::triangle3d<f32>& value)
{
  setIfPresent(getAttributeAt(index), &IAttribute::setTriangle, value);
}

void CAttributes::addLine2d(const char* name, const core::line2d<f32>& value, bool readOnly)
{
  append(create<CLine2dAttribute>(name, value, readOnly));
}

void CAttributes::addLine2dFromText(const char* name, const wchar_t* text, bool readOnly)
{
  // The line from (0, 0) to (1, 1) is in place before parsing; the getters' fallback is four
  // zeros, a line of no length.
  append(parsed(create<CLine2dAttribute>(name, core::line2d<f32>(0, 0, 1, 1), readOnly), text));
}

void CAttributes::setLine2d(const char* name, const core::line2d<f32>& value)
{
  // setLine2d is overloaded for f32 and s32 lines in the interface, so the setter to use is picked
  // by naming its argument type.
  setOrAdd<core::line2d<f32>>(*this, name, &IAttribute::setLine2d, value, &CAttributes::addLine2d);
}

core::line2d<f32> CAttributes::getLine2d(const char* name)
{
  return valueOr(getAttribute(name), &IAttribute::getLine2d, core::line2d<f32>(0, 0, 0, 0));
}

core::line2d<f32> CAttributes::getLine2d(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getLine2d, core::line2d<f32>(0, 0, 0, 0));
}

void CAttributes::setLine2d(s32 index, const core::line2d<f32>& value)
{
  setIfPresent<core::line2d<f32>>(getAttributeAt(index), &IAttribute::setLine2d, value);
}

void CAttributes::addLine3d(const char* name, const core::line3d<f32>& value, bool readOnly)
{
  append(create<CLine3dAttribute>(name, value, readOnly));
}

void CAttributes::addLine3dFromText(const char* name, const wchar_t* text, bool readOnly)
{
  // As with two dimensions, the starting line has a length and the getters' fallback has none.
  append(parsed(create<CLine3dAttribute>(name, core::line3d<f32>(0, 0, 0, 1, 1, 1), readOnly), text));
}

void CAttributes::setLine3d(const char* name, const core::line3d<f32>& value)
{
  // Names the f32 line type to choose between the two setLine3d() overloads.
  setOrAdd<core::line3d<f32>>(*this, name, &IAttribute::setLine3d, value, &CAttributes::addLine3d);
}

core::line3d<f32> CAttributes::getLine3d(const char* name)
{
  return valueOr(getAttribute(name), &IAttribute::getLine3d, core::line3d<f32>(0, 0, 0, 0, 0, 0));
}

core::line3d<f32> CAttributes::getLine3d(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getLine3d, core::line3d<f32>(0, 0, 0, 0, 0, 0));
}

void CAttributes::setLine3d(s32 index, const core::line3d<f32>& value)
{
  setIfPresent<core::line3d<f32>>(getAttributeAt(index), &IAttribute::setLine3d, value);
}

void CAttributes::addTexture(const char* name, const boost::intrusive_ptr<video::ITexture>& value, bool readOnly)
{
  // The attribute receives the container's driver, which may be null. For textures created here
  // the driver is therefore fixed at the time of the add.
  append(create<CTextureAttribute>(name, value, Driver, readOnly));
}

void CAttributes::addTextureFromText(const char* name, const wchar_t* text, bool readOnly)
{
  // The driver has to be given at construction, since parsed() calls setString() immediately and
  // nothing passes a driver later.
  append(parsed(create<CTextureAttribute>(name, nullptr, Driver, readOnly), text));
}

void CAttributes::setTexture(const char* name, const boost::intrusive_ptr<video::ITexture>& value)
{
  // Replacing the texture of an existing attribute does not hand it the container's driver; just a
  // newly added attribute gets that.
  setOrAdd(*this, name, &IAttribute::setTexture, value, &CAttributes::addTexture);
}

boost::intrusive_ptr<video::ITexture> CAttributes::getTexture(const char* name)
{
  // Null means either no such attribute or one without a texture. A non-null result is a reference
  // of the caller's own and outlives the attribute.
  return valueOr(getAttribute(name), &IAttribute::getTexture, nullptr);
}

boost::intrusive_ptr<video::ITexture> CAttributes::getTexture(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getTexture, nullptr);
}

void CAttributes::setTexture(s32 index, const boost::intrusive_ptr<video::ITexture>& value)
{
  setIfPresent(getAttributeAt(index), &IAttribute::setTexture, value);
}

void CAttributes::addLight(const char* name, const boost::intrusive_ptr<video::CLight>& value, bool readOnly)
{
  append(create<CLightAttribute>(name, value, Driver, readOnly));
}

void CAttributes::addLightFromText(const char* name, const wchar_t* text, bool readOnly)
{
  // CLightAttribute discards narrow text, so this serves to create the named entry with a null
  // light; the light itself is assigned through setLight().
  append(parsed(create<CLightAttribute>(name, nullptr, Driver, readOnly), text));
}

void CAttributes::setLight(const char* name, const boost::intrusive_ptr<video::CLight>& value)
{
  setOrAdd(*this, name, &IAttribute::setLight, value, &CAttributes::addLight);
}

boost::intrusive_ptr<video::CLight> CAttributes::getLight(const char* name)
{
  // As with textures, the result is a counted reference, and null covers both an absent attribute
  // and an unset light.
  return valueOr(getAttribute(name), &IAttribute::getLight, nullptr);
}

boost::intrusive_ptr<video::CLight> CAttributes::getLight(s32 index)
{
  return valueOr(getAttributeAt(index), &IAttribute::getLight, nullptr);
}

void CAttributes::setLight(s32 index, const boost::intrusive_ptr<video::CLight>& value)
{
  setIfPresent(getAttributeAt(index), &IAttribute::setLight, value);
}

void CAttributes::addUserPointer(const char* name, void* value, bool readOnly)
{
  // Stores the address as it is and takes no ownership; the pointee has to outlive its use through
  // this container.
  append(create<CUserPointerAttribute>(name, value, readOnly));
}

void CAttributes::addUserPointerFromText(const char* name, const wchar_t* text, bool readOnly)
{
  // The text is an address in hexadecimal, so it has a meaning just within the process in which
  // that address is valid.
  append(parsed(create<CUserPointerAttribute>(name, nullptr, readOnly), text));
}

void CAttributes::setUserPointer(const char* name, void* value)
{
  // A null value is stored like any other and does not remove the attribute, unlike a null passed
  // to setString() by name.
  setOrAdd(*this, name, &IAttribute::setUserPointer, value, &CAttributes::addUserPointer);
}

void* CAttributes::getUserPointer(const char* name)
{
  return valueOr(getAttribute(name), &IAttribute::getUserPointer, nullptr);
}

void* CAttributes::getUserPointer(s32 index)
{
  // Null is returned for an index out of range and for a stored null pointer; comparing the index
  // with getAttributeCount() separates the two.
  return valueOr(getAttributeAt(index), &IAttribute::getUserPointer, nullptr);
}

void CAttributes::setUserPointer(s32 index, void* value)
{
  setIfPresent(getAttributeAt(index), &IAttribute::setUserPointer, value);
}

} // namespace zorvex::io
