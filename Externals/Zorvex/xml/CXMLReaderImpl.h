/*
 * Declares a pull reader that holds its whole XML source in memory and hands it out one node at a
 * time, plus a callback through which an engine file can serve as that source. The getters do no
 * parsing: they report the members that describe the current node, which read and
 * readToNextElement are there to advance. The template's larger members are only declared here,
 * and the two character widths are instantiated elsewhere.
 */
#pragma once
// The XML pull reader, one template for both character widths.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zorvex/core/SAllocator.h"
#include "zorvex/io/IXMLReader.h"

namespace zorvex::io {

template <class char_type>
class CXMLReaderImpl : public IZovXMLReader<char_type>
{
public:
  using string_type = std::basic_string<char_type, std::char_traits<char_type>, core::SAllocator<char_type>>;

  // Reads the whole source; the callback is not kept.
  explicit CXMLReaderImpl(IFileReadCallBack* callback);
  ~CXMLReaderImpl() override = default;

  bool read() override;
  bool readToNextElement() override;
  EXML_NODE getNodeType() const override { return CurrentNodeType; }
  // The count is unsigned while the index getters take an int, so a loop from 0 to this count
  // needs a cast on one side.
  unsigned int getAttributeCount() const override { return static_cast<unsigned int>(Attributes.size()); }
  const char_type* getAttributeName(int idx) const override;
  const char_type* getAttributeValue(int idx) const override;
  const char_type* getAttributeValue(const char_type* name) const override;
  const char_type* getAttributeValueSafe(const char_type* name) const override;
  int getAttributeValueAsInt(const char_type* name) const override;
  int getAttributeValueAsInt(int idx) const override;
  float getAttributeValueAsFloat(const char_type* name) const override;
  float getAttributeValueAsFloat(int idx) const override;
  // The pointer leads into NodeName itself, so it is lost when that string next changes or the
  // reader is destroyed. Copy the text to keep it longer.
  const char_type* getNodeName() const override { return NodeName.c_str(); }
  // Hands out the same string as getNodeName: a node has one text, and the node type tells whether
  // it is a name or content.
  const char_type* getNodeData() const override { return NodeName.c_str(); }
  bool isEmptyElement() const override { return IsEmptyElement; }
  ETEXT_FORMAT getSourceFormat() const override { return SourceFormat; }
  ETEXT_FORMAT getParserFormat() const override { return TargetFormat; }

private:
  struct SAttribute
  {
    string_type Name;
    string_type Value;
  };

  void readFile(IFileReadCallBack* callback);
  void convertText(const std::uint8_t* data, std::size_t byteCount);
  void createSpecialCharacterList();

  // Character at an index; 0 at and beyond the end of the text.
  char_type at(std::size_t index) const { return index < Text.size() ? Text[index] : char_type(0); }
  // Just these four characters count as XML white space; a no-break space, for one, is ordinary
  // text.
  static bool isWhiteSpace(char_type c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  // The characters [begin, end), clamped to the text and cut at a zero.
  string_type makeString(std::size_t begin, std::size_t end) const;
  string_type replaceSpecialCharacters(const string_type& text) const;
  const SAttribute* getAttributeByName(const char_type* name) const;

  bool parseCurrentNode();
  bool setText(std::size_t start, std::size_t end);
  void ignoreDefinition();
  bool parseCDATA();
  void parseComment();
  void parseOpeningXMLElement();
  void parseClosingXMLElement();

  // Access through at() needs no terminator in the buffer, because an index past the last
  // character already gives 0.
  std::vector<char_type, core::SAllocator<char_type>> Text;
  std::size_t P = 0;
  EXML_NODE CurrentNodeType = EXN_NONE;
  string_type NodeName;
  string_type EmptyString;
  std::vector<SAttribute, core::SAllocator<SAttribute>> Attributes;
  std::vector<string_type, core::SAllocator<string_type>> SpecialCharacters;
  bool IsEmptyElement = false;
  ETEXT_FORMAT SourceFormat = ETF_ASCII;
  // Has no default, unlike SourceFormat, so a constructor must set it before getParserFormat is
  // called.
  ETEXT_FORMAT TargetFormat;
};

// Keeps including files from instantiating the members themselves. Another char_type would need
// its own explicit instantiation where the member bodies are visible.
extern template class CXMLReaderImpl<char>;
extern template class CXMLReaderImpl<wchar_t>;

// The source over an engine read file; holds a reference to the file.
class CZovXMLFileReadCallBack : public IFileReadCallBack
{
public:
  explicit CZovXMLFileReadCallBack(IReadFile* file);
  ~CZovXMLFileReadCallBack() override;
  // A copy would share File without a reference of its own, and both destructors would then give
  // up the same one.
  CZovXMLFileReadCallBack(const CZovXMLFileReadCallBack&) = delete;
  CZovXMLFileReadCallBack& operator=(const CZovXMLFileReadCallBack&) = delete;

  int read(void* buffer, int sizeToRead) override;
  long getSize() const override;

private:
  IReadFile* File;
};

} // namespace zorvex::io
