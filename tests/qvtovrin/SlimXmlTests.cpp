// The small XML tree: parsing, failures, the nesting limit, writing and
// saving, and the RSS reader.
#include <gtest/gtest.h>

#include <string>

#include "Online/Slim/Rss.h"
#include "Online/Slim/SlimXml.h"
#include "support/TestSupport.h"

namespace {

// Parses short XML texts into a tree and checks the nodes, the texts that must be refused, the
// nesting limit, the written form and the RSS reader built on the tree. Load passes a string with
// its explicit length to the parser and returns its verdict. A document is itself the parent of
// the top-level elements, so tests reach the content through findChild on it.
bool Load(slim::XmlDocument& document, const std::string& text) {
    return document.loadFromMemory(text.data(), text.size());
}

TEST(SlimXmlTest, RssChannelWithOneItem) {
    slim::XmlDocument document;
    ASSERT_TRUE(Load(document,
                     "<?xml version=\"1.0\"?>\n<rss><channel><title>A</title><item><id>7</id></item></channel></rss>"));
    const slim::XmlNode* feed = document.findChild("rss");
    ASSERT_NE(feed, nullptr);
    rss::ChannelList channels;
    rss::read(channels, *feed);
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels.front().title, "A");
    ASSERT_EQ(channels.front().items.size(), 1u);
    const rss::item& item = channels.front().items.front();
    EXPECT_EQ(item.id, "7");
    // Elements absent from the item leave their strings empty, so a reader of the list needs no
    // separate check for presence.
    for (const std::string* text : {&item.title, &item.description, &item.link, &item.attachment_id, &item.fileType,
                                    &item.fileSize, &item.width, &item.height, &item.times, &item.button_left,
                                    &item.button_right})
        EXPECT_EQ(*text, "");
    // A second read appends.
    rss::read(channels, *feed);
    EXPECT_EQ(channels.size(), 2u);
}

TEST(SlimXmlTest, ValuesAttributesAndComments) {
    slim::XmlDocument document;
    ASSERT_TRUE(Load(document, "<a>x<b k=\"1\" m=\"two words\"/>y<c>&amp; ok</c><!-- note --></a>"));
    const slim::XmlNode* a = document.findChild("a");
    ASSERT_NE(a, nullptr);
    // An element with children keeps an empty value.
    EXPECT_EQ(a->getValue(), "");
    // The children are b, c and the comment. The loose texts "x" and "y" make no nodes of their
    // own.
    ASSERT_EQ(a->getChildren().size(), 3u);
    const slim::XmlNode* b = a->findChild("b");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->hasChild());
    ASSERT_NE(b->findAttribute("m"), nullptr);
    EXPECT_EQ(b->findAttribute("k")->getValue(), "1");
    EXPECT_EQ(b->findAttribute("m")->getValue(), "two words");
    EXPECT_EQ(b->findAttribute("z"), nullptr);
    // Entities aren't decoded: the value holds the same characters as the source.
    EXPECT_EQ(a->findChild("c")->getValue(), "&amp; ok");
    EXPECT_EQ(a->getChildren()[2]->getType(), slim::COMMENT);
    // A comment keeps its text as its name, including the blanks inside the marks.
    EXPECT_EQ(a->getChildren()[2]->getName(), " note ");
    EXPECT_EQ(a->findChild("c")->getParent(), a);
}

TEST(SlimXmlTest, FindFirstAndNext) {
    slim::XmlDocument document;
    ASSERT_TRUE(Load(document, "<r><i>1</i><j/><i>2</i></r>"));
    const slim::XmlNode* r = document.findChild("r");
    // The caller holds the search position: findFirstChild sets it and findNextChild goes on from
    // it, so the same variable must be passed along.
    slim::XmlNode::Position at = 0;
    const slim::XmlNode* first = r->findFirstChild("i", at);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getValue(), "1");
    const slim::XmlNode* second = r->findNextChild("i", at);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getValue(), "2");
    EXPECT_EQ(r->findNextChild("i", at), nullptr);
    // A failed search leaves the position at the child count, here 3, so asking again gives null
    // once more and doesn't start over.
    EXPECT_EQ(at, r->getChildren().size());
    EXPECT_EQ(r->findNextChild("i", at), nullptr);
    EXPECT_EQ(r->findFirstChild("none", at), nullptr);
}

TEST(SlimXmlTest, Failures) {
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"<a><b>1</b>", false},          // ends inside an open element
        {"<a></a></b>", false},          // a closing tag at the top level
        {"<a><!x></a>", false},          // a '!' tag shorter than 5
        {"\xEF\xBB\xBF<a/>", false},     // UTF-8 byte-order mark
        {"\xFF\xFE<\0a\0/\0>\0", false}, // UTF-16 byte-order mark
        {"<ab", true},                   // no tag end: the loop ends, depth 0
        {"ab", false},                   // 2 bytes or fewer
        {"<a/>trailing <", true},
    };
    for (const Case& c : cases) {
        slim::XmlDocument document;
        EXPECT_EQ(Load(document, c.text), c.ok) << c.text;
    }
}

TEST(SlimXmlTest, NestingIsCapped) {
    std::string deep;
    // Exactly kMaxDepth open elements are still accepted, so the limit itself is a valid depth.
    for (int i = 0; i < slim::XmlDocument::kMaxDepth; ++i) deep += "<e>";
    for (int i = 0; i < slim::XmlDocument::kMaxDepth; ++i) deep += "</e>";
    slim::XmlDocument document;
    EXPECT_TRUE(Load(document, deep));
    // Far deeper text fails at the limit and frees what it built.
    std::string hostile;
    // The text goes into the document that already holds the first tree, so loading again over
    // existing content is covered too.
    for (int i = 0; i < 200000; ++i) hostile += "<e>";
    EXPECT_FALSE(Load(document, hostile));
}

TEST(SlimXmlTest, WritingAndSaving) {
    slim::XmlDocument document;
    slim::XmlNode* root = document.addChild("root");
    root->addAttribute("v", "1");
    root->addChild("name");
    root->addChild("t")->setValue("x");
    root->addChild(" c ", slim::COMMENT);
    // Type 0 is refused with null and adds no node, which is why "bad" is missing from the written
    // text below.
    EXPECT_EQ(document.addChild("bad", 0), nullptr);
    std::string text;
    // A node without value and children is written in the short form. Depth 0 means no leading
    // tab.
    root->findChild("name")->writeNode(text, 0);
    EXPECT_EQ(text, "<name/>\r\n");
    text.clear();
    // The document writes no line of its own. Starting at -1 puts the root at depth 0 without a
    // tab and its children at depth 1 with one.
    document.writeNode(text, -1);
    EXPECT_EQ(text, "<root v=\"1\">\r\n\t<name/>\r\n\t<t>x</t>\r\n\t<!-- c -->\r\n</root>\r\n");

    testsupport::TempDir dir;
    const std::string path = dir.file("doc.xml");
    // The second argument 1 makes the save fail, while leaving it out works.
    EXPECT_FALSE(document.save(path.c_str(), 1));
    ASSERT_TRUE(document.save(path.c_str()));
    slim::XmlDocument back;
    ASSERT_TRUE(back.loadFromFile(path.c_str()));
    std::string again;
    back.writeNode(again, -1);
    // Writing the reloaded tree gives identical text, so attribute, value, comment and order all
    // survive the trip through the file.
    EXPECT_EQ(again, text);
    EXPECT_FALSE(back.loadFromFile(dir.file("missing.xml").c_str()));
    root->clearChild();
    root->clearAttribute();
    EXPECT_FALSE(root->hasChild());
    EXPECT_TRUE(root->getAttributes().empty());
}

} // namespace
