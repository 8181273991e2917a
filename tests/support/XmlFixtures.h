#pragma once
// Engine XML text in the encodings the XML reader detects by byte-order mark,
// and the text of attribute XML files.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

enum class XmlEncoding {
    Ascii,   // one byte per character (the low 8 bits), no mark
    Utf16LE, // mark FF FE, 16-bit units (the low 16 bits of each character)
    Utf16BE, // mark FE FF
    Utf32LE, // mark FF FE 00 00, 32-bit units
    Utf32BE, // mark 00 00 FE FF
};

// Encodes each character as one unit; no multi-byte or surrogate encoding,
// the way engine XML files are written. withMark = false leaves the mark out
// (for the wide encodings that gives a file read as ASCII).
std::vector<std::uint8_t> EncodeXmlText(const std::u32string& text, XmlEncoding encoding, bool withMark = true);

// Same for 8-bit text (each byte taken as an unsigned character).
std::vector<std::uint8_t> EncodeXmlText(const std::string& text, XmlEncoding encoding, bool withMark = true);

// Builder of the wide text of an attribute XML file as the engine writes it:
// one tab per nesting level, a carriage return after each line, attribute
// values escaped (&, <, >, ").
class AttributeXmlText {
public:
    // The byte-order mark and the header line <?xml version="1.0"?>; text
    // without it has no mark (as the writer leaves it without the header).
    AttributeXmlText& header();
    // Opening tag of the file's element ("attributes" by default).
    AttributeXmlText& open(const std::string& element = "attributes");
    AttributeXmlText& close(const std::string& element = "attributes");
    // Opening tag with attributes in the given order.
    AttributeXmlText& openWith(const std::string& element,
                               const std::vector<std::pair<std::string, std::string>>& attributes);
    AttributeXmlText& openGroup(const std::string& name);
    AttributeXmlText& closeGroup();
    // <kind name="..." value="..." />
    AttributeXmlText& attribute(const std::string& kind, const std::string& name, const std::string& value);
    // <stringwarray name="..." count="n" value0="..." ... />
    AttributeXmlText& stringArray(const std::string& name, const std::vector<std::string>& values);
    // Any element with attributes in the given order, written empty.
    AttributeXmlText& element(const std::string& kind, const std::vector<std::pair<std::string, std::string>>& attributes);

    const std::u32string& text() const { return m_text; }
    // UTF-32 little-endian, with the mark only after header().
    std::vector<std::uint8_t> bytes() const { return EncodeXmlText(m_text, XmlEncoding::Utf32LE, m_mark); }

private:
    void line(const std::string& content);
    std::u32string m_text;
    int m_level = 0;
    bool m_mark = false;
};

// The XML writer's escaping of an attribute value or text.
std::string EscapeXml(const std::string& text);

} // namespace testsupport
