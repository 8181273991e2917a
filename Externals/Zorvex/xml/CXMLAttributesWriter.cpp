/*
 * Saves an attribute collection as XML in the layout that CXMLAttributesReader takes back. write()
 * puts out the optional header and the outer element, and writeGroup() fills it by recursion: the
 * attributes of the current group first, then its child groups. The recursion moves the
 * collection's own current group, so the same object is passed down at each level and its position
 * decides what is written.
 */
#include "zorvex/io/CXMLAttributesWriter.h"

#include <cwchar>

#include "CAttributeImpl.h"
#include "zorvex/io/IAttributes.h"

namespace zorvex::io {

CXMLAttributesWriter::CXMLAttributesWriter(IXMLWriter* writer, bool writeXMLHeader, const wchar_t* elementName)
  : Writer(writer), WriteXMLHeader(writeXMLHeader), ElementName(elementName)
{
  if (Writer)
    Writer->grab();
}

CXMLAttributesWriter::~CXMLAttributesWriter()
{
  if (Writer)
    Writer->drop();
}

bool CXMLAttributesWriter::write(IAttributes* attributes)
{
  if (!Writer || !attributes)
    return false;

  const wchar_t* element = ElementName ? ElementName : L"attributes";
  if (WriteXMLHeader)
    Writer->writeXMLHeader();
  Writer->writeElement(element, false);
  Writer->writeLineBreak();

  writeGroup(attributes);

  Writer->writeClosingTag(element);
  Writer->writeLineBreak();
  return true;
}

void CXMLAttributesWriter::writeGroup(IAttributes* attributes)
{
  const core::stringw groupName = widen(attributes->getGroupName());
  // A group with an empty name gets no tag of its own, and its content appears directly in the
  // enclosing element.
  if (!groupName.empty()) {
    Writer->writeElement(L"group", false, L"name", groupName.c_str());
    Writer->writeLineBreak();
  }

  const u32 count = attributes->getAttributeCount();
  for (u32 i = 0; i < count; ++i) {
    const s32 index = static_cast<s32>(i);
    const char* rawName = attributes->getAttributeName(index);
    const core::stringw name = core::stringc2stringw(rawName ? rawName : "");

    if (attributes->getAttributeType(index) == EAT_STRINGWARRAY) {
      // Two strings "a" and "b" give count="2" value0="a" value1="b". The reader builds the same
      // numbered names to find them again.
      const StringWArray strings = attributes->getArray(index);
      IXMLWriter::StringList names;
      IXMLWriter::StringList values;
      names.push_back(L"name");
      values.push_back(name);
      names.push_back(L"count");
      values.push_back(widen(formatInt(static_cast<s32>(strings.size()))));
      for (std::size_t s = 0; s < strings.size(); ++s) {
        names.push_back(core::stringw(L"value") + widen(formatInt(static_cast<s32>(s))));
        values.push_back(strings[s]);
      }
      Writer->writeElement(L"stringwarray", true, names, values);
    } else {
      const core::stringw value = attributes->getStringW(index);
      Writer->writeElement(attributes->getAttributeTypeString(index), true, L"name", name.c_str(), L"value",
                           value.c_str());
    }
    Writer->writeLineBreak();
  }

  const u32 groups = attributes->getGroupCount();
  for (u32 g = 0; g < groups; ++g) {
    // Entering and leaving must stay paired: g is an index into the parent's groups, so the parent
    // has to be current again before the next turn.
    attributes->enterGroupAt(static_cast<s32>(g));
    writeGroup(attributes);
    attributes->leaveGroup();
  }

  if (!groupName.empty()) {
    Writer->writeClosingTag(L"group");
    Writer->writeLineBreak();
  }
}

} // namespace zorvex::io
