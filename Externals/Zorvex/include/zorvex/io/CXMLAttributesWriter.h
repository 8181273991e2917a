#pragma once
// Writes an attribute container's current group, with every group below it,
// as an attribute XML file.

#include "zorvex/io/IAttributesWriter.h"
#include "zorvex/io/IXMLWriter.h"

namespace zorvex::io {

class CXMLAttributesWriter : public IAttributesWriter
{
public:
  // elementName: the enclosing element ("attributes" when null).
  CXMLAttributesWriter(IXMLWriter* writer, bool writeXMLHeader, const wchar_t* elementName = nullptr);
  ~CXMLAttributesWriter() override;
  CXMLAttributesWriter(const CXMLAttributesWriter&) = delete;
  CXMLAttributesWriter& operator=(const CXMLAttributesWriter&) = delete;

  bool write(IAttributes* attributes) override;

private:
  void writeGroup(IAttributes* attributes);

  IXMLWriter* Writer;
  bool WriteXMLHeader;
  const wchar_t* ElementName;
};

} // namespace zorvex::io
