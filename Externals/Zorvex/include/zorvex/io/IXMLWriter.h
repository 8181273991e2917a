#pragma once
// Streaming XML writer over an engine write file. Output is wide text written
// as raw 32-bit units (UTF-32 little-endian), tabs for indentation and a lone
// carriage return as line break.

#include <vector>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/SAllocator.h"
#include "zorvex/core/stringc.h"

namespace zorvex::io {

class IWriteFile;

// A writer holds one reference when created; with a null file every
// operation does nothing.
class IXMLWriter : public virtual IReferenceCounted
{
public:
  using StringList = std::vector<core::stringw, core::SAllocator<core::stringw>>;

  ~IXMLWriter() override = default;

  // Byte-order mark, <?xml version="1.0"?> and a line break.
  virtual void writeXMLHeader() = 0;
  // Indentation, "<name", each attribute whose name and value are both given,
  // then " />" when empty, else ">" (and the indentation level goes up).
  virtual void writeElement(const wchar_t* name, bool empty = false, const wchar_t* attr1Name = nullptr,
                            const wchar_t* attr1Value = nullptr, const wchar_t* attr2Name = nullptr,
                            const wchar_t* attr2Value = nullptr, const wchar_t* attr3Name = nullptr,
                            const wchar_t* attr3Value = nullptr, const wchar_t* attr4Name = nullptr,
                            const wchar_t* attr4Value = nullptr, const wchar_t* attr5Name = nullptr,
                            const wchar_t* attr5Value = nullptr) = 0;
  // The same with attributes paired by position up to the shorter list.
  virtual void writeElement(const wchar_t* name, bool empty, const StringList& names,
                            const StringList& values) = 0;
  virtual void writeComment(const wchar_t* comment) = 0;
  // Indentation level down, tabs unless text was written just before, then
  // "</name>" and a flush.
  virtual void writeClosingTag(const wchar_t* name) = 0;
  // The text with &, <, > and " escaped.
  virtual void writeText(const wchar_t* text) = 0;
  // One carriage return.
  virtual void writeLineBreak() = 0;
};

// A writer over the file (which it holds one reference to); returned holding
// one reference.
IXMLWriter* createIXMLWriter(IWriteFile* file);

} // namespace zorvex::io
