#pragma once
// Reads an attribute XML file into a container: each element named by an
// attribute kind's type name ("int", "vector3d", ...) with "name" and "value"
// attributes adds one attribute; "group" elements nest groups.

#include "zorvex/io/IAttributesReader.h"
#include "zorvex/io/IXMLReader.h"

namespace zorvex::io {

class CXMLAttributesReader : public IAttributesReader
{
public:
  // elementName: the element that encloses the attributes ("attributes" when
  // null). With readCurrentElementOnly, read() starts at the reader's current
  // node, which must be that element.
  CXMLAttributesReader(IXMLReader* reader, bool readCurrentElementOnly, const wchar_t* elementName = nullptr);
  ~CXMLAttributesReader() override;
  CXMLAttributesReader(const CXMLAttributesReader&) = delete;
  CXMLAttributesReader& operator=(const CXMLAttributesReader&) = delete;

  // Clears the container and fills it; true when the input ended or the
  // closing tag of the element was read.
  bool read(IAttributes* attributes) override;

private:
  void readAttributeFromXML(IAttributes* attributes);

  IXMLReader* Reader;
  bool ReadCurrentElementOnly;
  const wchar_t* ElementName;
  // Groups entered by this read and not yet left, and group elements nested
  // deeper than kMaxGroupDepth, whose content stays in the deepest group.
  int OpenGroups = 0;
  int SkippedGroups = 0;

public:
  static constexpr int kMaxGroupDepth = 1024;
};

} // namespace zorvex::io
