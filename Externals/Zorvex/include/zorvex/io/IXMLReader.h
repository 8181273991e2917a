#pragma once
// The engine's non-validating XML pull reader, in a narrow (8-bit) and a wide
// (32-bit) character width. It reads the whole file at creation and yields one
// node per read(): elements with their attributes, element ends, text,
// comments, CDATA sections, and an unknown kind for declarations and
// processing instructions.

#include "zorvex/core/IReferenceCounted.h"

namespace zorvex::io {

class IReadFile;

// Node kinds.
enum EXML_NODE
{
  EXN_NONE = 0,
  EXN_ELEMENT = 1,
  EXN_ELEMENT_END = 2,
  EXN_TEXT = 3,
  EXN_COMMENT = 4,
  EXN_CDATA = 5,
  EXN_UNKNOWN = 6,
};

// Text formats of a source file (detected by its byte-order mark) and of a
// parser. UTF-8 is only ever a parser format.
enum ETEXT_FORMAT
{
  ETF_ASCII = 0,
  ETF_UTF8 = 1,
  ETF_UTF16_BE = 2,
  ETF_UTF16_LE = 3,
  ETF_UTF32_BE = 4,
  ETF_UTF32_LE = 5,
};

// The reader's byte source.
class IFileReadCallBack
{
public:
  virtual ~IFileReadCallBack() = default;
  // Reads up to sizeToRead bytes into buffer; returns the number read.
  virtual int read(void* buffer, int sizeToRead) = 0;
  // Size of the source in bytes; negative on failure.
  virtual long getSize() const = 0;
};

// A reader holds one reference when created. Strings it returns stay valid
// until the next read().
template <class char_type>
class IZovXMLReader : public virtual IReferenceCounted
{
public:
  ~IZovXMLReader() override = default;

  // Produces the next node; false at the end of the input.
  virtual bool read() = 0;
  // Reads until an element node (true) or the end (false).
  virtual bool readToNextElement() = 0;
  virtual EXML_NODE getNodeType() const = 0;
  virtual unsigned int getAttributeCount() const = 0;
  // Null when the index is out of range.
  virtual const char_type* getAttributeName(int idx) const = 0;
  virtual const char_type* getAttributeValue(int idx) const = 0;
  // Value of the first attribute of exactly that name; null when absent.
  virtual const char_type* getAttributeValue(const char_type* name) const = 0;
  // As above, but the empty string instead of null.
  virtual const char_type* getAttributeValueSafe(const char_type* name) const = 0;
  // The float access below truncated toward zero.
  virtual int getAttributeValueAsInt(const char_type* name) const = 0;
  virtual int getAttributeValueAsInt(int idx) const = 0;
  // By name: the C library's atof of the (narrowed) value; 0 when absent.
  virtual float getAttributeValueAsFloat(const char_type* name) const = 0;
  // By index: the engine's fast float conversion (fast_atof.h); 0 when absent.
  virtual float getAttributeValueAsFloat(int idx) const = 0;
  // The current node's text: its name for elements, its data otherwise.
  virtual const char_type* getNodeName() const = 0;
  virtual const char_type* getNodeData() const = 0;
  // True for an element written with a closing slash inside its tag; the
  // next read() then reports its element end.
  virtual bool isEmptyElement() const = 0;
  virtual ETEXT_FORMAT getSourceFormat() const = 0;
  // ETF_UTF8 for the narrow reader, ETF_UTF32_LE for the wide one.
  virtual ETEXT_FORMAT getParserFormat() const = 0;
};

using IXMLReader = IZovXMLReader<wchar_t>;
using IXMLReaderUTF8 = IZovXMLReader<char>;

// Readers over an engine read file (null gives null). The reader reads the
// whole file and keeps no reference to it. Returned holding one reference.
IXMLReader* createIXMLReader(IReadFile* file);
IXMLReaderUTF8* createIXMLReaderUTF8(IReadFile* file);

// Readers over any byte source (null gives null); the source is read at once
// and not kept.
IXMLReader* createIXMLReader(IFileReadCallBack* callback);
IXMLReaderUTF8* createIXMLReaderUTF8(IFileReadCallBack* callback);

} // namespace zorvex::io
