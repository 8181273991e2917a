/*
 * Reads XML text into a tree of nodes, searches that tree and writes it back as indented text.
 * Loading goes from file to memory to parse, which makes one pass over the tags and moves a
 * current-node pointer down on an opening tag and up on a closing one. Parent nodes own their
 * children and attributes, so the pointers handed out by the find and add methods last only until
 * the node is cleared or destroyed. A failed parse can leave a partial tree behind, so check the
 * result before using it.
 */
#include "Online/Slim/SlimXml.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace slim {

namespace {
bool NameIs(const XmlBase& base, const char* name) { return name && base.getName() == name; }

// Reads name="value" pairs from pos to the end of the tag. Values need double quotes; when no
// further quoted value is found, reading stops and the attributes already added stay.
void ParseAttributes(XmlNode* node, std::string_view tag, std::size_t pos) {
    while (pos < tag.size()) {
        while (pos < tag.size() && tag[pos] == ' ') ++pos;
        if (pos >= tag.size()) return;
        const std::size_t nameEnd = tag.find_first_of(" /=>", pos);
        const std::string_view name = tag.substr(pos, nameEnd == std::string_view::npos ? std::string_view::npos : nameEnd - pos);
        const std::size_t open = tag.find('"', pos);
        if (open == std::string_view::npos) return;
        const std::size_t close = tag.find('"', open + 1);
        if (close == std::string_view::npos) return;
        XmlAttribute* attribute = node->addAttribute();
        attribute->setName(std::string(name));
        attribute->setValue(std::string(tag.substr(open + 1, close - open - 1)));
        pos = close + 1;
    }
}
} // namespace

XmlNode::~XmlNode() {
    clearAttribute();
    clearChild();
}

XmlNode* XmlNode::findChild(const char* name) const {
    for (const auto& child : m_children)
        if (NameIs(*child, name)) return child.get();
    return nullptr;
}

// position receives the index of the match, or the child count when there is none. Pass it on
// unchanged to findNextChild, and do not add or remove children in between without care, as it is
// a plain index.
XmlNode* XmlNode::findFirstChild(const char* name, Position& position) const {
    for (position = 0; position < m_children.size(); ++position)
        if (NameIs(*m_children[position], name)) return m_children[position].get();
    return nullptr;
}

XmlNode* XmlNode::findNextChild(const char* name, Position& position) const {
    // A search that has run out stays finished, however often it is called again.
    if (position >= m_children.size()) return nullptr;
    for (++position; position < m_children.size(); ++position)
        if (NameIs(*m_children[position], name)) return m_children[position].get();
    return nullptr;
}

XmlAttribute* XmlNode::findAttribute(const char* name) const {
    for (const auto& attribute : m_attributes)
        if (NameIs(*attribute, name)) return attribute.get();
    return nullptr;
}

XmlAttribute* XmlNode::addAttribute(const char* name, const char* value) {
    auto attribute = std::make_unique<XmlAttribute>();
    if (name) attribute->setName(name);
    if (value) attribute->setValue(value);
    m_attributes.push_back(std::move(attribute));
    return m_attributes.back().get();
}

// Types other than ELEMENT and COMMENT are refused with null. The child is given this node as its
// parent, which parse relies on to climb back at a closing tag.
XmlNode* XmlNode::addChild(const char* name, int type) {
    if (type != ELEMENT && type != COMMENT) return nullptr;
    auto child = std::make_unique<XmlNode>(static_cast<NodeType>(type), this);
    if (name) child->setName(name);
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

void XmlNode::clearChild() { m_children.clear(); }
void XmlNode::clearAttribute() { m_attributes.clear(); }

void XmlNode::writeChildNodes(std::string& text, int depth) const {
    for (const auto& child : m_children) child->writeNode(text, depth);
}

void XmlNode::writeNode(std::string& text, int depth) const {
    // A negative depth writes only the children, starting at depth 0; save uses it so that the
    // document node itself produces no tag.
    if (depth < 0) {
        writeChildNodes(text, 0);
        return;
    }
    text.append(static_cast<std::size_t>(depth), '\t');
    // A comment keeps its text in the name, which is where parse puts it.
    if (m_type == COMMENT) {
        text += "<!--";
        text += m_name;
        text += "-->\r\n";
        return;
    }
    text += '<';
    text += m_name;
    for (const auto& attribute : m_attributes) {
        text += ' ';
        text += attribute->getName();
        text += "=\"";
        text += attribute->getValue();
        text += '"';
    }
    if (m_children.empty() && m_value.empty()) {
        text += "/>\r\n";
        return;
    }
    text += '>';
    // A node with children writes those and not its value, in line with parse, which sets a value
    // only on elements without children.
    if (m_children.empty()) {
        text += m_value;
    } else {
        text += "\r\n";
        writeChildNodes(text, depth + 1);
        text.append(static_cast<std::size_t>(depth), '\t');
    }
    text += "</";
    text += m_name;
    text += ">\r\n";
}

bool XmlDocument::parse(const char* buffer, std::size_t length) {
    if (!buffer) return false;
    const std::string_view text(buffer, length);
    XmlNode* current = this;
    int depth = 0;
    std::size_t cursor = 0;
    std::size_t previousTagEnd = 0;
    while (true) {
        const std::size_t open = text.find('<', cursor);
        if (open == std::string_view::npos) break;
        std::string_view tag;
        // Comments are handled apart because they may contain '>'; they end at "-->" instead. The
        // tag keeps its closing "--" but not the '>', as in the other branch.
        if (length - (open + 1) >= 7 && text.compare(open + 1, 3, "!--") == 0) {
            const std::size_t end = text.find("-->", open + 4);
            if (end == std::string_view::npos) break;
            tag = text.substr(open + 1, end + 2 - (open + 1));
            cursor = end + 3;
        } else {
            const std::size_t close = text.find('>', open + 1);
            if (close == std::string_view::npos) break;
            tag = text.substr(open + 1, close - open - 1);
            if (tag.empty()) break;
            cursor = close + 1;
        }
        if (tag[0] == '/') {
            if (depth == 0) return false;
            // The value is the text between the previous tag and this one, spaces and line breaks
            // included: "<a>hi</a>" gives "hi". Text beside child nodes is not kept.
            if (current->getType() == ELEMENT && !current->hasChild())
                current->setValue(std::string(text.substr(previousTagEnd, open - previousTagEnd)));
            current = current->getParent();
            --depth;
        } else if (tag[0] == '?') {
            // declarations and processing instructions carry nothing kept
        } else if (tag[0] == '!') {
            // Five is the length of "!--" and "--" together, so the subtraction below cannot wrap;
            // "!--x--" leaves "x".
            if (tag.size() < 5) return false;
            current->addChild(std::string(tag.substr(3, tag.size() - 5)).c_str(), COMMENT);
        } else {
            const std::size_t nameEnd = tag.find_first_of(" />");
            XmlNode* element = current->addChild(nullptr, ELEMENT);
            element->setName(std::string(tag.substr(0, nameEnd)));
            if (nameEnd != std::string_view::npos && tag[nameEnd] == ' ') ParseAttributes(element, tag, nameEnd);
            // A tag ending in '/' has no closing tag, so current stays where it is.
            if (tag.back() != '/') {
                // Limiting the nesting also limits how deep writeNode recurses for a parsed tree.
                if (depth >= kMaxDepth) return false;
                current = element;
                ++depth;
            }
        }
        previousTagEnd = cursor;
    }
    // Elements still open make the parse fail, as in "<a><b></b>". Text without tags succeeds with
    // no children.
    return depth == 0;
}

bool XmlDocument::loadFromMemory(const char* buffer, std::size_t length) {
    // The old tree goes first, so it is lost even when the new buffer is refused.
    clearChild();
    // The length test also guarantees the three bytes that the byte order mark checks read.
    if (!buffer || length <= 2) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
    // Text starting with a UTF-16 byte order mark is refused here, and the next line does the same
    // for the UTF-8 mark.
    if ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE)) return false;
    if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return false;
    return parse(buffer, length);
}

bool XmlDocument::loadFromFile(const char* filename) {
    if (!filename) return false;
    std::FILE* file = std::fopen(filename, "rb");
    // Failing to open the file returns before loadFromMemory, so the existing tree is kept.
    if (!file) return false;
    std::string data;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) data.append(chunk, n);
    std::fclose(file);
    return loadFromMemory(data.data(), data.size());
}

bool XmlDocument::save(const char* filename, int encoding) const {
    // Encoding 0 is the only one accepted; the check comes before fopen so that a refused call
    // does not empty an existing file.
    if (!filename || encoding != 0) return false;
    std::FILE* file = std::fopen(filename, "wb");
    if (!file) return false;
    std::string text = "<?xml version=\"1.0\" ?>\n";
    writeNode(text, -1);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts because buffered data may only reach the disk there.
    return std::fclose(file) == 0 && written;
}

} // namespace slim
