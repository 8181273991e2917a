/*
 * Rebuilds an attribute collection from XML by walking the nodes of a pull reader. read() empties
 * the target and loops: opening tags go to readAttributeFromXML(), which picks the add operation
 * from the element name, while closing tags either finish the read or leave a group. OpenGroups
 * and SkippedGroups carry the nesting state between the two methods, so that a group is left only
 * if this read entered it. The XML reader is held by reference count and stays where the read
 * stopped.
 */
#include "zorvex/io/CXMLAttributesReader.h"

#include <cwchar>

#include "CAttributeImpl.h"
#include "zorvex/io/IAttributes.h"

namespace zorvex::io {

namespace {

// A null on either side compares unequal, so a node without a name matches no element.
bool equals(const wchar_t* a, const wchar_t* b)
{
  return a && b && std::wcscmp(a, b) == 0;
}

core::stringc narrowText(const wchar_t* text)
{
  return text ? narrow(core::stringw(text)) : core::stringc();
}

using AddFromText = void (IAttributes::*)(const char*, const wchar_t*, bool);

// Pairs an element name with the IAttributes member that takes its value as text. A further kind
// with the same signature needs only a new table row.
struct SKindEntry
{
  const wchar_t* Element;
  AddFromText Add;
};

// The elements read through an add-from-text operation.
const SKindEntry kFromTextKinds[] = {
  {L"color", &IAttributes::addColorFromText},
  {L"colorf", &IAttributes::addColorfFromText},
  {L"float", &IAttributes::addFloatFromText},
  {L"int", &IAttributes::addIntFromText},
  {L"bool", &IAttributes::addBoolFromText},
  {L"texture", &IAttributes::addTextureFromText},
  {L"vector2d", &IAttributes::addVector2dFromText},
  {L"vector3d", &IAttributes::addVector3dFromText},
  {L"vector4d", &IAttributes::addVector4dFromText},
  {L"position", &IAttributes::addPositionFromText},
  {L"rect", &IAttributes::addRectFromText},
  {L"matrix", &IAttributes::addMatrixFromText},
  {L"quaternion", &IAttributes::addQuaternionFromText},
  {L"box3d", &IAttributes::addBBoxFromText},
  {L"plane", &IAttributes::addPlaneFromText},
  {L"triangle", &IAttributes::addTriangleFromText},
  {L"line2d", &IAttributes::addLine2dFromText},
  {L"line3d", &IAttributes::addLine3dFromText},
};

} // namespace

CXMLAttributesReader::CXMLAttributesReader(IXMLReader* reader, bool readCurrentElementOnly,
                                           const wchar_t* elementName)
  : Reader(reader), ReadCurrentElementOnly(readCurrentElementOnly), ElementName(elementName)
{
  if (Reader)
    Reader->grab();
}

CXMLAttributesReader::~CXMLAttributesReader()
{
  if (Reader)
    Reader->drop();
}

bool CXMLAttributesReader::read(IAttributes* attributes)
{
  if (!Reader || !attributes)
    return false;

  // The target is emptied before the element name is checked, so it is also empty when that check
  // returns false.
  attributes->clear();
  OpenGroups = 0;
  SkippedGroups = 0;

  const wchar_t* element = ElementName ? ElementName : L"attributes";
  // In this mode the reader must already stand on a node with the wanted name, because the loop
  // below begins by moving past the current node.
  if (ReadCurrentElementOnly && !equals(Reader->getNodeName(), element))
    return false;

  while (Reader->read()) {
    switch (Reader->getNodeType()) {
    case EXN_ELEMENT:
      readAttributeFromXML(attributes);
      break;
    case EXN_ELEMENT_END:
      if (equals(Reader->getNodeName(), element))
        return true;
      // Ends of groups this read did not open are ignored.
      if (equals(Reader->getNodeName(), L"group")) {
        // Skipped groups are the innermost ones, so their ends arrive first and must be used up
        // before an entered group is left. With one skipped group inside an open one, the first
        // end lowers SkippedGroups from 1 to 0 and the second calls leaveGroup().
        if (SkippedGroups > 0) {
          --SkippedGroups;
        } else if (OpenGroups > 0) {
          attributes->leaveGroup();
          --OpenGroups;
        }
      }
      break;
    default:
      break;
    }
  }
  return true;
}

void CXMLAttributesReader::readAttributeFromXML(IAttributes* attributes)
{
  const wchar_t* element = Reader->getNodeName();
  const core::stringc name = narrowText(Reader->getAttributeValue(L"name"));
  const wchar_t* rawValue = Reader->getAttributeValue(L"value");
  const wchar_t* value = rawValue ? rawValue : L"";

  if (equals(element, L"group")) {
    // Nesting is bounded so that writing or destroying what was read never
    // recurses without limit.
    if (OpenGroups >= kMaxGroupDepth) {
      // No group is entered here, so attributes inside a skipped group are added to the deepest
      // group still open.
      ++SkippedGroups;
      return;
    }
    attributes->enterGroup(name.c_str());
    ++OpenGroups;
    return;
  }
  if (equals(element, L"enum")) {
    attributes->addEnum(name.c_str(), narrowText(value).c_str(), nullptr, false);
    return;
  }
  if (equals(element, L"string")) {
    attributes->addStringW(name.c_str(), value, false);
    return;
  }
  if (equals(element, L"stringwarray")) {
    // Every real string needs an attribute of its own, so a count beyond
    // the element's attribute count can only add empty padding: it is
    // capped there instead of being trusted.
    s32 count = Reader->getAttributeValueAsInt(L"count");
    // An array of n strings is stored with a name, a count and n values, which makes n + 2
    // attributes, so its count stays below this limit. A count of 1000 on an element with 4
    // attributes is cut to 4. A negative count runs no loop and adds an empty array.
    const s32 limit = static_cast<s32>(Reader->getAttributeCount());
    if (count > limit)
      count = limit;
    StringWArray strings;
    for (s32 i = 0; i < count; ++i) {
      const core::stringw key = core::stringw(L"value") + widen(formatInt(i));
      // A missing entry becomes an empty string so that the later ones keep their index.
      const wchar_t* text = Reader->getAttributeValue(key.c_str());
      strings.push_back(text ? core::stringw(text) : core::stringw());
    }
    attributes->addArray(name.c_str(), strings, false);
    return;
  }
  // An element name that is not in the table adds nothing and the read goes on.
  for (const SKindEntry& kind : kFromTextKinds) {
    if (equals(element, kind.Element)) {
      (attributes->*kind.Add)(name.c_str(), value, false);
      return;
    }
  }
}

} // namespace zorvex::io
