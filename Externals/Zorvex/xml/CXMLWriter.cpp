/*
 * Streams XML to an engine write file as raw wchar_t characters, with no tree and no buffer in
 * between. Public methods check File and their text, then use private helpers that assume both are
 * valid; all output ends in the two-argument writeRaw. Tabs and TextWrittenLast carry over between
 * calls and decide the indent. The caller supplies the structure: names are not matched between
 * opening and closing tags, and apart from the header's, line breaks appear only on request.
 */
#include "CXMLWriter.h"

#include <cwchar>

#include "zorvex/core/memory.h"
#include "zorvex/io/IWriteFile.h"

// writeRaw copies wchar_t memory as it stands, so the size of wchar_t is the character width in
// the file. A 16-bit wchar_t would silently change the encoding.
static_assert(sizeof(wchar_t) == 4, "the XML writer writes 32-bit characters");

namespace zorvex::io {

CXMLWriter::CXMLWriter(IWriteFile* file) : File(file)
{
  if (File)
    File->grab();
}

CXMLWriter::~CXMLWriter()
{
  if (File)
    File->drop();
}

void CXMLWriter::writeRaw(const wchar_t* text, std::size_t length)
{
  // The length is in characters but the file takes bytes, so 3 characters become 12 bytes. Empty
  // runs are skipped; writeEscaped makes one when an escaped character comes first or follows
  // another.
  if (length)
    File->write(text, static_cast<std::uint32_t>(length * sizeof(wchar_t)));
}

void CXMLWriter::writeRaw(const wchar_t* text)
{
  writeRaw(text, std::wcslen(text));
}

void CXMLWriter::writeTabs(int count)
{
  for (int i = 0; i < count; ++i)
    writeRaw(L"\t", 1);
}

void CXMLWriter::writeXMLHeader()
{
  if (!File)
    return;
  // The byte order mark goes out in the machine's own order, FF FE 00 00 on little endian, and
  // tells a reader both width and order.
  const wchar_t mark = 0xFEFF;
  writeRaw(&mark, 1);
  writeRaw(L"<?xml version=\"1.0\"?>");
  writeLineBreak();
  TextWrittenLast = false;
}

void CXMLWriter::writeElement(const wchar_t* name, bool empty, const wchar_t* attr1Name, const wchar_t* attr1Value,
                              const wchar_t* attr2Name, const wchar_t* attr2Value, const wchar_t* attr3Name,
                              const wchar_t* attr3Value, const wchar_t* attr4Name, const wchar_t* attr4Value,
                              const wchar_t* attr5Name, const wchar_t* attr5Value)
{
  if (!File || !name)
    return;

  // Indented before Tabs is raised below, so the root element gets no tab and its children get
  // one.
  writeTabs(Tabs);
  writeRaw(L"<");
  writeRaw(name);
  writeAttribute(attr1Name, attr1Value);
  writeAttribute(attr2Name, attr2Value);
  writeAttribute(attr3Name, attr3Value);
  writeAttribute(attr4Name, attr4Value);
  writeAttribute(attr5Name, attr5Value);

  if (empty) {
    writeRaw(L" />");
  } else {
    writeRaw(L">");
    ++Tabs;
  }
  TextWrittenLast = false;
}

void CXMLWriter::writeElement(const wchar_t* name, bool empty, const StringList& names, const StringList& values)
{
  if (!File || !name)
    return;

  writeTabs(Tabs);
  writeRaw(L"<");
  writeRaw(name);
  // Pairs by position and stops at the shorter list: three names with two values give two
  // attributes.
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i)
    writeAttribute(names[i].c_str(), values[i].c_str());

  if (empty) {
    writeRaw(L" />");
  } else {
    writeRaw(L">");
    ++Tabs;
  }
  TextWrittenLast = false;
}

void CXMLWriter::writeAttribute(const wchar_t* name, const wchar_t* value)
{
  // A null on either side drops the whole attribute, which is how the unused default pairs of
  // writeElement vanish. An empty value is still written.
  if (!name || !value)
    return;
  writeRaw(L" ");
  writeRaw(name);
  writeRaw(L"=\"");
  writeEscaped(value);
  writeRaw(L"\"");
}

void CXMLWriter::writeComment(const wchar_t* comment)
{
  if (!File || !comment)
    return;
  writeRaw(L"<!--");
  writeEscaped(comment);
  writeRaw(L"-->");
  // A comment counts as text here, so a closing tag right after it gets no tabs.
  TextWrittenLast = true;
}

void CXMLWriter::writeClosingTag(const wchar_t* name)
{
  if (!File || !name)
    return;

  // Lowered first so the tag lines up with its opening: an element opened at 2 left Tabs at 3 and
  // closes at 2. Call this once for each non-empty element, since an unmatched call lowers Tabs
  // too.
  --Tabs;
  if (Tabs > 0 && !TextWrittenLast)
    writeTabs(Tabs);

  writeRaw(L"</");
  writeRaw(name);
  writeRaw(L">");
  File->flush();
  TextWrittenLast = false;
}

void CXMLWriter::writeEscaped(const wchar_t* text)
{
  // Plain characters are written in runs. For a<b the loop writes a and then the replacement, and
  // the last writeRaw adds b. Apostrophes stay as they are because attribute values are put in
  // double quotes.
  const wchar_t* runStart = text;
  for (const wchar_t* p = text; *p; ++p) {
    const wchar_t* replacement = nullptr;
    switch (*p) {
    case L'&':
      replacement = L"&amp;";
      break;
    case L'<':
      replacement = L"&lt;";
      break;
    case L'>':
      replacement = L"&gt;";
      break;
    case L'"':
      replacement = L"&quot;";
      break;
    default:
      break;
    }
    if (replacement) {
      writeRaw(runStart, static_cast<std::size_t>(p - runStart));
      writeRaw(replacement);
      runStart = p + 1;
    }
  }
  writeRaw(runStart);
}

void CXMLWriter::writeText(const wchar_t* text)
{
  if (!File || !text)
    return;
  writeEscaped(text);
  TextWrittenLast = true;
}

void CXMLWriter::writeLineBreak()
{
  if (!File)
    return;
  // TextWrittenLast is left alone, so a closing tag after text and a line break is still not
  // indented.
  writeRaw(L"\r", 1);
}

IXMLWriter* createIXMLWriter(IWriteFile* file)
{
  // A null file still gives a writer, whose calls then write nothing.
  return new (memory::EMH_DEFAULT) CXMLWriter(file);
}

} // namespace zorvex::io
