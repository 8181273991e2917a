#pragma once
// A small XML tree with its one-pass parser and its writer. No entity is
// decoded and no blank trimmed: values are the bytes between the tags.
// Attributes are double-quoted only. Elements nest at most kMaxDepth deep.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace slim {

class XmlBase {
public:
    const std::string& getName() const { return m_name; }
    const std::string& getValue() const { return m_value; }
    void setName(std::string name) { m_name = std::move(name); }
    void setValue(std::string value) { m_value = std::move(value); }

protected:
    std::string m_name;
    std::string m_value;
};

class XmlAttribute : public XmlBase {};

enum NodeType { DOCUMENT = 0, ELEMENT = 1, COMMENT = 2 };

class XmlNode : public XmlBase {
public:
    using NodeList = std::vector<std::unique_ptr<XmlNode>>;
    using AttributeList = std::vector<std::unique_ptr<XmlAttribute>>;
    // A position in the child list: an index, the list's size at the end.
    using Position = std::size_t;

    explicit XmlNode(NodeType type = DOCUMENT, XmlNode* parent = nullptr) : m_type(type), m_parent(parent) {}
    virtual ~XmlNode();
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    NodeType getType() const { return m_type; }
    XmlNode* getParent() const { return m_parent; }
    const NodeList& getChildren() const { return m_children; }
    const AttributeList& getAttributes() const { return m_attributes; }
    bool hasChild() const { return !m_children.empty(); }

    XmlNode* findChild(const char* name) const;
    XmlNode* findFirstChild(const char* name, Position& position) const;
    XmlNode* findNextChild(const char* name, Position& position) const;
    XmlAttribute* findAttribute(const char* name) const;
    XmlAttribute* addAttribute(const char* name = nullptr, const char* value = nullptr);
    // Type ELEMENT or COMMENT; null for any other type.
    XmlNode* addChild(const char* name = nullptr, int type = ELEMENT);
    void clearChild();
    void clearAttribute();

    void writeNode(std::string& text, int depth) const;
    void writeChildNodes(std::string& text, int depth) const;

protected:
    NodeType m_type;
    XmlNode* m_parent;
    AttributeList m_attributes;
    NodeList m_children;
};

class XmlDocument : public XmlNode {
public:
    // Deeper elements make a parse fail (freeing and writing recurse).
    static constexpr int kMaxDepth = 256;

    XmlDocument() : XmlNode(DOCUMENT, nullptr) {}

    bool parse(const char* buffer, std::size_t length);
    // False for 2 bytes or fewer and for a byte-order mark; else parse.
    bool loadFromMemory(const char* buffer, std::size_t length);
    bool loadFromFile(const char* filename);
    // Encoding 0 (text) only.
    bool save(const char* filename, int encoding = 0) const;
};

} // namespace slim
