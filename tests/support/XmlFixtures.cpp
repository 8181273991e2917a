/*
 * Builds XML text as 32-bit characters and turns it into bytes of a chosen width and byte order.
 * The builder's methods append to one string and return the builder, so calls chain. Tags go
 * through line(), which indents them by m_level; opening calls raise that level after their line
 * and closing calls lower it before theirs, so calls must be paired to keep the indent right.
 * Attribute values are escaped, while element names and attribute names go in as given.
 */
#include "support/XmlFixtures.h"

namespace testsupport {

namespace {

void putUnit(std::vector<std::uint8_t>& out, std::uint32_t unit, int width, bool bigEndian) {
    for (int i = 0; i < width; ++i) {
        // The shift picks the byte for position i. For 0xFEFF at width 2, big-endian shifts by 8
        // and then 0, giving FE FF; little-endian shifts by 0 and then 8, giving FF FE.
        const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
        out.push_back(static_cast<std::uint8_t>(unit >> shift));
    }
}

std::u32string widen(const std::string& text) {
    std::u32string out;
    // The unsigned loop variable matters: where char is signed, byte 0xE9 would otherwise widen to
    // 0xFFFFFFE9 instead of 0xE9.
    for (unsigned char c : text) out.push_back(c);
    return out;
}

} // namespace

std::vector<std::uint8_t> EncodeXmlText(const std::u32string& text, XmlEncoding encoding, bool withMark) {
    std::vector<std::uint8_t> out;
    int width = 1;
    bool bigEndian = false;
    switch (encoding) {
    case XmlEncoding::Ascii: width = 1; break;
    case XmlEncoding::Utf16LE: width = 2; break;
    case XmlEncoding::Utf16BE: width = 2; bigEndian = true; break;
    case XmlEncoding::Utf32LE: width = 4; break;
    case XmlEncoding::Utf32BE: width = 4; bigEndian = true; break;
    }
    // The mark is written as an ordinary unit, so its bytes follow the same order as the text.
    // One-byte text gets none, even when withMark is true.
    if (withMark && width > 1) putUnit(out, 0xFEFF, width, bigEndian);
    // A character too large for the unit is cut, not split: 0x1F600 becomes 0xF600 in a 16-bit
    // encoding.
    const std::uint32_t mask = width == 1 ? 0xffu : width == 2 ? 0xffffu : 0xffffffffu;
    for (char32_t c : text) putUnit(out, static_cast<std::uint32_t>(c) & mask, width, bigEndian);
    return out;
}

std::vector<std::uint8_t> EncodeXmlText(const std::string& text, XmlEncoding encoding, bool withMark) {
    return EncodeXmlText(widen(text), encoding, withMark);
}

std::string EscapeXml(const std::string& text) {
    std::string out;
    // One pass over the input, so the ampersand of a replacement is not escaped again. Apostrophes
    // stay as they are, which suits values written between double quotes.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

void AttributeXmlText::line(const std::string& content) {
    // The level is signed and drops below zero after a surplus close. Without this test the cast
    // would turn -1 into a huge tab count.
    if (m_level > 0) m_text.append(static_cast<std::size_t>(m_level), U'\t');
    m_text += widen(content);
    m_text += U'\r';
}

AttributeXmlText& AttributeXmlText::header() {
    // Only the flag is set here; the mark never enters m_text, and bytes() adds it. The header
    // line itself is appended wherever the text stands, so call this first.
    m_mark = true;
    m_text += widen("<?xml version=\"1.0\"?>");
    m_text += U'\r';
    return *this;
}

AttributeXmlText& AttributeXmlText::open(const std::string& element) {
    line("<" + element + ">");
    ++m_level;
    return *this;
}

AttributeXmlText& AttributeXmlText::openWith(const std::string& element,
                                             const std::vector<std::pair<std::string, std::string>>& attributes) {
    std::string content = "<" + element;
    for (const auto& [name, value] : attributes) content += " " + name + "=\"" + EscapeXml(value) + "\"";
    line(content + ">");
    ++m_level;
    return *this;
}

AttributeXmlText& AttributeXmlText::close(const std::string& element) {
    --m_level;
    line("</" + element + ">");
    return *this;
}

AttributeXmlText& AttributeXmlText::openGroup(const std::string& name) {
    line("<group name=\"" + EscapeXml(name) + "\">");
    ++m_level;
    return *this;
}

AttributeXmlText& AttributeXmlText::closeGroup() {
    --m_level;
    line("</group>");
    return *this;
}

AttributeXmlText& AttributeXmlText::attribute(const std::string& kind, const std::string& name,
                                              const std::string& value) {
    return element(kind, {{"name", name}, {"value", value}});
}

AttributeXmlText& AttributeXmlText::stringArray(const std::string& name, const std::vector<std::string>& values) {
    // Two values "a" and "b" give count="2" value0="a" value1="b"; an empty list gives count="0"
    // and no value attributes.
    std::vector<std::pair<std::string, std::string>> attributes = {{"name", name},
                                                                   {"count", std::to_string(values.size())}};
    for (std::size_t i = 0; i < values.size(); ++i) attributes.emplace_back("value" + std::to_string(i), values[i]);
    return element("stringwarray", attributes);
}

AttributeXmlText& AttributeXmlText::element(const std::string& kind,
                                            const std::vector<std::pair<std::string, std::string>>& attributes) {
    std::string content = "<" + kind;
    for (const auto& [name, value] : attributes) content += " " + name + "=\"" + EscapeXml(value) + "\"";
    content += " />";
    line(content);
    return *this;
}

} // namespace testsupport
