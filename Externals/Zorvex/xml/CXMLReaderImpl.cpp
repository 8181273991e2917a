/*
 * Implements a forward-only XML pull parser over text held wholly in memory. The constructor loads
 * the data through a callback and converts it to one array of character units; each read() then
 * parses one node from position P and leaves its type, name and attributes in members that the
 * getters expose. Those members are overwritten as reading goes on, so attribute pointers must be
 * used before the next read(). Closing tags are reported as they occur, without being matched to
 * opening ones. The factory functions at the end build the narrow and wide variants.
 */
#include "CXMLReaderImpl.h"

#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "zorvex/core/memory.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/io/fast_atof.h"

namespace zorvex::io {

namespace {

// The bytes are copied because p need not be aligned for a 32-bit access. The result is in the
// byte order of the machine.
std::uint32_t loadUnit32(const std::uint8_t* p)
{
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

std::uint16_t loadUnit16(const std::uint8_t* p)
{
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Reverses the four bytes: 0x41000000 becomes 0x00000041.
std::uint32_t swap32(std::uint32_t v)
{
  return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

std::uint16_t swap16(std::uint16_t v)
{
  return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}

// The C library's atof, kept in float range without an undefined conversion.
float atofToFloat(const char* text)
{
  const double value = std::atof(text);
  if (value > FLT_MAX)
    return HUGE_VALF;
  if (value < -FLT_MAX)
    return -HUGE_VALF;
  return static_cast<float>(value);
}

// Keeps the low byte of each unit, which is enough for the digits, signs and points of the number
// parsers that use it. A unit of 0x0131 comes out as 0x31, the character '1'.
template <class char_type>
std::string narrow(const char_type* text)
{
  std::string result;
  for (; *text; ++text)
    result.push_back(static_cast<char>(static_cast<std::uint32_t>(*text) & 0xffu));
  return result;
}

} // namespace

template <class char_type>
CXMLReaderImpl<char_type>::CXMLReaderImpl(IFileReadCallBack* callback)
  : TargetFormat(sizeof(char_type) == 1 ? ETF_UTF8 : ETF_UTF32_LE)
{
  // The callback is used only during construction and is not stored, so it may be destroyed as
  // soon as the constructor returns. If loading fails, Text stays empty and read() returns false.
  if (callback)
    readFile(callback);
  createSpecialCharacterList();
  P = 0;
}

template <class char_type>
void CXMLReaderImpl<char_type>::readFile(IFileReadCallBack* callback)
{
  const long size = callback->getSize();
  // The upper limit keeps size + 4 within the range of int. A negative size, which the file
  // callback gives when it has no file, leaves Text empty.
  if (size < 0 || size > INT_MAX - 4)
    return;

  // Four zero bytes after the data terminate every unit width.
  std::vector<std::uint8_t, core::SAllocator<std::uint8_t>> data(static_cast<std::size_t>(size) + 4, 0);
  // A short read is accepted: the part of the buffer that was not filled stays zero and ends the
  // text early.
  const int bytesRead = callback->read(data.data(), static_cast<int>(size));
  if (bytesRead <= 0)
    return;

  convertText(data.data(), data.size());
}

// Picks the source format from the byte order mark and copies the data unit by unit into Text. The
// four-byte marks must be tested first, because FF FE 00 00 also begins with the UTF-16 mark FF
// FE. Units are not combined, so a surrogate pair or a UTF-8 sequence stays spread over several
// elements.
template <class char_type>
void CXMLReaderImpl<char_type>::convertText(const std::uint8_t* data, std::size_t byteCount)
{
  // byteCount is the file size + 4; the units after the mark end inside it.
  if (data[0] == 0x00 && data[1] == 0x00 && data[2] == 0xFE && data[3] == 0xFF)
    SourceFormat = ETF_UTF32_BE;
  else if (data[0] == 0xFF && data[1] == 0xFE && data[2] == 0x00 && data[3] == 0x00)
    SourceFormat = ETF_UTF32_LE;
  else if (data[0] == 0xFE && data[1] == 0xFF)
    SourceFormat = ETF_UTF16_BE;
  else if (data[0] == 0xFF && data[1] == 0xFE)
    SourceFormat = ETF_UTF16_LE;
  else
    SourceFormat = ETF_ASCII;

  if (SourceFormat == ETF_UTF32_BE || SourceFormat == ETF_UTF32_LE) {
    const std::size_t units = byteCount / 4 - 1;
    Text.resize(units);
    bool swapping = SourceFormat == ETF_UTF32_BE;
    for (std::size_t i = 0; i < units; ++i) {
      std::uint32_t unit = loadUnit32(data + 4 + i * 4);
      // Big-endian text is swapped up to its first zero unit.
      if (swapping) {
        if (unit == 0)
          swapping = false;
        else
          unit = swap32(unit);
      }
      if constexpr (sizeof(char_type) == 1)
        Text[i] = static_cast<char_type>(unit & 0xffu);
      else
        Text[i] = static_cast<char_type>(static_cast<std::int32_t>(unit));
    }
  } else if (SourceFormat == ETF_UTF16_BE || SourceFormat == ETF_UTF16_LE) {
    // The mark takes one unit away. A 10-byte file has a byteCount of 14, which gives 14 / 2 - 1 =
    // 6 units: four of text and two zero units from the padding.
    const std::size_t units = byteCount / 2 - 1;
    Text.resize(units);
    bool swapping = SourceFormat == ETF_UTF16_BE;
    for (std::size_t i = 0; i < units; ++i) {
      std::uint16_t unit = loadUnit16(data + 2 + i * 2);
      if (swapping) {
        if (unit == 0)
          swapping = false;
        else
          unit = swap16(unit);
      }
      if constexpr (sizeof(char_type) == 1)
        Text[i] = static_cast<char_type>(unit & 0xffu);
      else
        Text[i] = static_cast<char_type>(unit);
    }
  } else {
    Text.resize(byteCount);
    for (std::size_t i = 0; i < byteCount; ++i) {
      // Bytes widen as signed values: 0x80 and above become negative.
      Text[i] = static_cast<char_type>(static_cast<signed char>(data[i]));
    }
  }
}

template <class char_type>
void CXMLReaderImpl<char_type>::createSpecialCharacterList()
{
  // Replacement character, then the entity name with its semicolon.
  static const char* const entries[] = {"&amp;", "<lt;", ">gt;", "\"quot;", "'apos;"};
  for (const char* entry : entries) {
    string_type s;
    for (const char* c = entry; *c; ++c)
      s.push_back(static_cast<char_type>(*c));
    SpecialCharacters.push_back(s);
  }
}

// Copies the range from begin up to, but not including, end. It is clipped to Text and cut at the
// first zero unit, so callers may pass the text size as the end without picking up the padding. An
// empty or reversed range gives an empty string.
template <class char_type>
typename CXMLReaderImpl<char_type>::string_type CXMLReaderImpl<char_type>::makeString(std::size_t begin,
                                                                                   std::size_t end) const
{
  if (end > Text.size())
    end = Text.size();
  if (begin >= end)
    return string_type();
  std::size_t stop = begin;
  while (stop < end && Text[stop] != 0)
    ++stop;
  return string_type(Text.data() + begin, stop - begin);
}

template <class char_type>
bool CXMLReaderImpl<char_type>::read()
{
  // An empty element is followed by its element end without parsing.
  if (CurrentNodeType == EXN_ELEMENT && IsEmptyElement) {
    // NodeName is left alone, so the element end carries the same name as the element. Callers
    // thus see the same pair of nodes for <a/> as for <a></a>.
    CurrentNodeType = EXN_ELEMENT_END;
    IsEmptyElement = false;
    Attributes.clear();
    return true;
  }

  // This must come before the next test, where size() - 1 would wrap to a huge value on an empty
  // Text. A zero unit ends the document even if more data follows it.
  if (Text.empty())
    return false;
  if (P < Text.size() - 1 && Text[P] != 0)
    return parseCurrentNode();
  return false;
}

template <class char_type>
bool CXMLReaderImpl<char_type>::readToNextElement()
{
  while (read()) {
    if (CurrentNodeType == EXN_ELEMENT)
      return true;
  }
  return false;
}

// Reports the text before the next tag if there is any worth reporting, otherwise the tag itself.
// After a text node P rests on the '<', so the next call finds no text and goes straight to the
// tag.
template <class char_type>
bool CXMLReaderImpl<char_type>::parseCurrentNode()
{
  const std::size_t start = P;

  // Text up to the next tag; text after the last tag is never reported.
  while (at(P) != 0 && Text[P] != '<')
    ++P;
  if (at(P) == 0)
    return false;

  if (P > start) {
    // When setText() refuses the text, control falls through to the tag, so the same read() still
    // delivers a node.
    if (setText(start, P))
      return true;
  }

  ++P;
  switch (at(P)) {
  case '/':
    parseClosingXMLElement();
    break;
  case '?':
    ignoreDefinition();
    break;
  case '!':
    // parseCDATA() returns false before it moves P, so parseComment() starts on the same '!'.
    if (!parseCDATA())
      parseComment();
    break;
  default:
    parseOpeningXMLElement();
    break;
  }
  return true;
}

template <class char_type>
bool CXMLReaderImpl<char_type>::setText(std::size_t start, std::size_t end)
{
  // Up to two white-space characters between tags are not reported.
  if (end - start < 3) {
    std::size_t p = start;
    while (p != end && isWhiteSpace(Text[p]))
      ++p;
    if (p == end)
      return false;
  }

  NodeName = replaceSpecialCharacters(makeString(start, end));
  CurrentNodeType = EXN_TEXT;
  return true;
}

template <class char_type>
void CXMLReaderImpl<char_type>::ignoreDefinition()
{
  // The definition ends at the first '>', even one inside quotes. NodeName is not set for this
  // node type.
  CurrentNodeType = EXN_UNKNOWN;
  while (P < Text.size() && Text[P] != '>')
    ++P;
  if (P < Text.size())
    ++P;
}

template <class char_type>
bool CXMLReaderImpl<char_type>::parseCDATA()
{
  // P is on the '!'.
  if (at(P + 1) != '[')
    return false;

  CurrentNodeType = EXN_CDATA;

  // Skip the marker "![CDATA[" without comparing its letters.
  int count = 0;
  while (at(P) != 0 && count < 8) {
    ++P;
    ++count;
  }
  if (at(P) == 0)
    return true;

  // P is at least 8 here, so looking back two characters below stays inside Text. In
  // "<![CDATA[a]]>" at the start of the text, begin is 9 and the '>' is at 12, so end is 10 and
  // the name is "a".
  const std::size_t begin = P;
  std::size_t end = 0;
  bool found = false;
  while (at(P) != 0 && !found) {
    if (Text[P] == '>' && Text[P - 1] == ']' && Text[P - 2] == ']') {
      end = P - 2;
      found = true;
    }
    ++P;
  }

  // A "]]>" that overlaps the marker gives an empty section.
  NodeName = found && end >= begin ? makeString(begin, end) : string_type();
  return true;
}

template <class char_type>
void CXMLReaderImpl<char_type>::parseComment()
{
  CurrentNodeType = EXN_COMMENT;
  // P is on the '!'.
  ++P;
  const std::size_t begin = P;
  const std::size_t size = Text.size();

  // "<!--" ... "-->": the comment ends at the first "-->" after its
  // opening, whatever brackets it holds. A comment that is never closed
  // runs to the end of the text.
  if (P + 1 < size && Text[P] == '-' && Text[P + 1] == '-') {
    // The search starts after the opening dashes so that they cannot also serve as the closing
    // ones. For "<!-- a -->" at position 0, textBegin is 4 and close is 7, which gives " a " and
    // moves P to 10.
    const std::size_t textBegin = P + 2;
    std::size_t close = textBegin;
    while (close + 2 < size && !(Text[close] == '-' && Text[close + 1] == '-' && Text[close + 2] == '>'))
      ++close;
    if (close + 2 >= size) {
      P = size;
      NodeName = size > textBegin ? makeString(textBegin, size) : string_type();
      return;
    }
    P = close + 3;
    NodeName = close > textBegin ? makeString(textBegin, close) : string_type();
    return;
  }

  // Other "<!" constructs: nested angle brackets are counted. The text is
  // from two characters after "<!" to three characters before the end;
  // shorter ones give the empty text.
  int count = 1;
  while (count != 0 && P < size) {
    if (Text[P] == '>')
      --count;
    else if (Text[P] == '<')
      ++count;
    ++P;
  }
  const std::size_t textBegin = begin + 2;
  // In "<!DOCTYPE abc>" at position 0, P ends at 14, so the text runs from 4 to 11 and is "CTYPE
  // a". The test for P >= 3 keeps the unsigned subtraction from wrapping.
  const std::size_t textEnd = count != 0 ? size : (P >= 3 ? P - 3 : 0);
  NodeName = textEnd > textBegin ? makeString(textBegin, textEnd) : string_type();
}

template <class char_type>
void CXMLReaderImpl<char_type>::parseOpeningXMLElement()
{
  CurrentNodeType = EXN_ELEMENT;
  IsEmptyElement = false;
  Attributes.clear();

  const std::size_t size = Text.size();
  const std::size_t startName = P;
  // A '/' does not stop the name, so "<br/>" first yields "br/". The check after the attribute
  // loop takes the slash off.
  while (P < size && Text[P] != '>' && !isWhiteSpace(Text[P]))
    ++P;
  std::size_t endName = P;

  while (P < size && Text[P] != '>') {
    if (isWhiteSpace(Text[P])) {
      ++P;
    } else if (Text[P] != '/') {
      const std::size_t nameBegin = P;
      // The name ends at white space or '='. The scan for a quote then passes over whatever lies
      // between, so both a="1" and a = "1" are accepted.
      while (P < size && !isWhiteSpace(Text[P]) && Text[P] != '=')
        ++P;
      const std::size_t nameEnd = P;
      if (P < size)
        ++P;

      // The value is quoted with either quote character.
      while (at(P) != 0 && Text[P] != '"' && Text[P] != '\'')
        ++P;
      if (at(P) == 0)
        return; // malformed: no opening quote
      // Only the same quote character closes the value, so a value in double quotes may contain
      // apostrophes.
      const char_type quote = Text[P];
      ++P;
      const std::size_t valueBegin = P;
      while (at(P) != 0 && Text[P] != quote)
        ++P;
      if (at(P) == 0)
        return; // malformed: no closing quote
      const std::size_t valueEnd = P;
      ++P;

      SAttribute attribute;
      attribute.Name = makeString(nameBegin, nameEnd);
      // Entities are replaced once, here, so the getters return finished text. Names are stored as
      // written.
      attribute.Value = replaceSpecialCharacters(makeString(valueBegin, valueEnd));
      Attributes.push_back(attribute);
    } else {
      // "/" closes the tag: the next character is taken to be the '>'.
      ++P;
      IsEmptyElement = true;
      break;
    }
  }

  // A name followed directly by "/>".
  if (endName > startName && Text[endName - 1] == '/') {
    IsEmptyElement = true;
    --endName;
  }

  NodeName = makeString(startName, endName);
  // P is on the '>' in both the plain and the empty form, and this step moves past it to the
  // content that follows.
  if (P < size)
    ++P;
}

template <class char_type>
void CXMLReaderImpl<char_type>::parseClosingXMLElement()
{
  CurrentNodeType = EXN_ELEMENT_END;
  IsEmptyElement = false;
  Attributes.clear();

  // P is on the '/', which is not part of the name.
  ++P;
  const std::size_t begin = P;
  while (P < Text.size() && Text[P] != '>')
    ++P;
  NodeName = makeString(begin, P);
  if (P < Text.size())
    ++P;
}

// Replaces the five predefined entities in one pass from left to right. Replaced text is not
// scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
template <class char_type>
typename CXMLReaderImpl<char_type>::string_type
CXMLReaderImpl<char_type>::replaceSpecialCharacters(const string_type& text) const
{
  std::size_t pos = text.find(char_type('&'));
  if (pos == string_type::npos)
    return text;

  string_type result;
  std::size_t oldPos = 0;
  while (pos != string_type::npos && pos + 2 < text.size()) {
    int special = -1;
    for (std::size_t i = 0; i < SpecialCharacters.size(); ++i) {
      const string_type& entry = SpecialCharacters[i];
      // The first character of an entry is the replacement, so the name to compare is one shorter
      // than the entry.
      const std::size_t nameLength = entry.size() - 1;
      if (text.compare(pos + 1, nameLength, entry, 1, nameLength) == 0) {
        special = static_cast<int>(i);
        break;
      }
    }

    if (special != -1) {
      result.append(text, oldPos, pos - oldPos);
      result.push_back(SpecialCharacters[special][0]);
      // The entry size equals the length of the entity, since the replacement character stands in
      // for the '&'. In "a&lt;b" pos goes from 1 to 1 + 4 = 5, which is the 'b'.
      pos += SpecialCharacters[special].size();
    } else {
      // An unknown entity is kept: the '&' is copied and the search resumes after it, so "&#65;"
      // passes through unchanged.
      result.append(text, oldPos, pos - oldPos + 1);
      pos += 1;
    }

    oldPos = pos;
    pos = text.find(char_type('&'), pos);
  }

  if (oldPos < text.size())
    result.append(text, oldPos, string_type::npos);
  return result;
}

// Searches in document order, so the first of several attributes with the same name wins. The
// result points into Attributes and is lost when a later read() clears it.
template <class char_type>
const typename CXMLReaderImpl<char_type>::SAttribute*
CXMLReaderImpl<char_type>::getAttributeByName(const char_type* name) const
{
  if (!name)
    return nullptr;
  const std::size_t length = std::char_traits<char_type>::length(name);
  for (const SAttribute& attribute : Attributes) {
    if (attribute.Name.size() == length && std::char_traits<char_type>::compare(attribute.Name.data(), name, length) == 0)
      return &attribute;
  }
  return nullptr;
}

template <class char_type>
const char_type* CXMLReaderImpl<char_type>::getAttributeName(int idx) const
{
  // The negative case is tested first because the cast would turn it into a large unsigned index.
  if (idx < 0 || static_cast<std::size_t>(idx) >= Attributes.size())
    return nullptr;
  return Attributes[static_cast<std::size_t>(idx)].Name.c_str();
}

template <class char_type>
const char_type* CXMLReaderImpl<char_type>::getAttributeValue(int idx) const
{
  if (idx < 0 || static_cast<std::size_t>(idx) >= Attributes.size())
    return nullptr;
  return Attributes[static_cast<std::size_t>(idx)].Value.c_str();
}

template <class char_type>
const char_type* CXMLReaderImpl<char_type>::getAttributeValue(const char_type* name) const
{
  const SAttribute* attribute = getAttributeByName(name);
  return attribute ? attribute->Value.c_str() : nullptr;
}

// Returns the buffer of EmptyString in place of null when the attribute is absent, so the result
// can be used without a check.
template <class char_type>
const char_type* CXMLReaderImpl<char_type>::getAttributeValueSafe(const char_type* name) const
{
  const SAttribute* attribute = getAttributeByName(name);
  return attribute ? attribute->Value.c_str() : EmptyString.c_str();
}

template <class char_type>
float CXMLReaderImpl<char_type>::getAttributeValueAsFloat(const char_type* name) const
{
  const SAttribute* attribute = getAttributeByName(name);
  if (!attribute)
    return 0.f;
  // The lookup by name goes through atof with a range check, while the overload by index uses
  // fast_atof. The two take different paths for the same text.
  return atofToFloat(narrow(attribute->Value.c_str()).c_str());
}

template <class char_type>
float CXMLReaderImpl<char_type>::getAttributeValueAsFloat(int idx) const
{
  const char_type* value = getAttributeValue(idx);
  if (!value)
    return 0.f;
  return fast_atof(narrow(value).c_str());
}

template <class char_type>
int CXMLReaderImpl<char_type>::getAttributeValueAsInt(const char_type* name) const
{
  // Integers pass through float, so they are exact only up to 2^24: 16777217 arrives as 16777216.
  // An absent attribute is converted from 0.
  return truncateToInt(getAttributeValueAsFloat(name));
}

template <class char_type>
int CXMLReaderImpl<char_type>::getAttributeValueAsInt(int idx) const
{
  return truncateToInt(getAttributeValueAsFloat(idx));
}

// The member templates are defined in this source file, so both character types are instantiated
// here for code elsewhere to link against.
template class CXMLReaderImpl<char>;
template class CXMLReaderImpl<wchar_t>;

// Holds a reference to the file for the life of the callback, released in the destructor.
CZovXMLFileReadCallBack::CZovXMLFileReadCallBack(IReadFile* file) : File(file)
{
  if (File)
    File->grab();
}

CZovXMLFileReadCallBack::~CZovXMLFileReadCallBack()
{
  if (File)
    File->drop();
}

int CZovXMLFileReadCallBack::read(void* buffer, int sizeToRead)
{
  // Ruling out zero and negative sizes keeps the cast to unsigned from producing a huge request.
  if (!File || sizeToRead <= 0)
    return 0;
  return File->read(buffer, static_cast<std::uint32_t>(sizeToRead));
}

long CZovXMLFileReadCallBack::getSize() const
{
  return File ? File->getSize() : -1;
}

namespace {

template <class char_type>
IZovXMLReader<char_type>* createReader(IFileReadCallBack* callback)
{
  if (!callback)
    return nullptr;
  // Nothing here keeps the pointer, so releasing the reader is up to the caller.
  return new (memory::EMH_DEFAULT) CXMLReaderImpl<char_type>(callback);
}

template <class char_type>
IZovXMLReader<char_type>* createReader(IReadFile* file)
{
  if (!file)
    return nullptr;
  // A local callback is enough because the constructor loads the whole file. Its reference to the
  // file is dropped on return, and later read() calls do not touch the file.
  CZovXMLFileReadCallBack callback(file);
  return createReader<char_type>(&callback);
}

} // namespace

// Null is returned for a null file. A file that cannot be read still gives a reader, whose first
// read() returns false.
IXMLReader* createIXMLReader(IReadFile* file)
{
  return createReader<wchar_t>(file);
}

IXMLReaderUTF8* createIXMLReaderUTF8(IReadFile* file)
{
  return createReader<char>(file);
}

IXMLReader* createIXMLReader(IFileReadCallBack* callback)
{
  return createReader<wchar_t>(callback);
}

IXMLReaderUTF8* createIXMLReaderUTF8(IFileReadCallBack* callback)
{
  return createReader<char>(callback);
}

} // namespace zorvex::io
