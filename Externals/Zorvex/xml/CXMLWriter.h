/*
 * Declares a forward-only XML writer that keeps just a file, a depth and a flag between calls.
 * Since nothing written is revisited, calls must come in document order: the header, then each
 * element, its content and its closing tag.
 */
#pragma once
// The XML writer over an engine write file.

#include "zorvex/io/IXMLWriter.h"

namespace zorvex::io {

class CXMLWriter : public IXMLWriter
{
public:
  // Takes a reference to the file (which may be null).
  explicit CXMLWriter(IWriteFile* file);
  ~CXMLWriter() override;

  void writeXMLHeader() override;
  void writeElement(const wchar_t* name, bool empty = false, const wchar_t* attr1Name = nullptr,
                    const wchar_t* attr1Value = nullptr, const wchar_t* attr2Name = nullptr,
                    const wchar_t* attr2Value = nullptr, const wchar_t* attr3Name = nullptr,
                    const wchar_t* attr3Value = nullptr, const wchar_t* attr4Name = nullptr,
                    const wchar_t* attr4Value = nullptr, const wchar_t* attr5Name = nullptr,
                    const wchar_t* attr5Value = nullptr) override;
  void writeElement(const wchar_t* name, bool empty, const StringList& names, const StringList& values) override;
  void writeComment(const wchar_t* comment) override;
  void writeClosingTag(const wchar_t* name) override;
  void writeText(const wchar_t* text) override;
  void writeLineBreak() override;

private:
  // The private helpers use File unchecked, so a new public method must test it before calling
  // them.
  void writeRaw(const wchar_t* text, std::size_t length);
  void writeRaw(const wchar_t* text);
  void writeTabs(int count);
  void writeAttribute(const wchar_t* name, const wchar_t* value);
  void writeEscaped(const wchar_t* text);

  IWriteFile* File;
  // Non-empty elements opened and not yet closed, which is also the number of tabs before the next
  // element.
  int Tabs = 0;
  // True after text or a comment until the next tag or header, and makes writeClosingTag leave out
  // its indent.
  bool TextWrittenLast = false;
};

} // namespace zorvex::io
