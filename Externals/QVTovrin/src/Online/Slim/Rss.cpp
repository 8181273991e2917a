/*
 * Turns a parsed XML tree into lists of channels and items whose values stay plain text. Each read
 * overload handles one level and calls the next for matching children, while children with other
 * names are skipped.
 */
#include "Online/Slim/Rss.h"

namespace rss {

namespace {
// An absent child leaves out untouched, so a reused object would keep its earlier text.
void CopyValue(const slim::XmlNode& node, const char* name, std::string& out) {
    if (const slim::XmlNode* child = node.findChild(name)) out = child->getValue();
}
} // namespace

void read(ChannelList& channels, const slim::XmlNode& node) {
    for (const auto& child : node.getChildren()) {
        if (child->getName() != "channel") continue;
        // The new channel is filled in place inside the list, so no finished channel has to be
        // copied.
        channels.emplace_back();
        read(channels.back(), *child);
    }
}

void read(channel& channel, const slim::XmlNode& node) {
    CopyValue(node, "title", channel.title);
    CopyValue(node, "link", channel.link);
    CopyValue(node, "description", channel.description);
    for (const auto& child : node.getChildren()) {
        if (child->getName() != "item") continue;
        // Items keep document order because each is appended before it is read.
        channel.items.emplace_back();
        read(channel.items.back(), *child);
    }
}

void read(item& item, const slim::XmlNode& node) {
    CopyValue(node, "id", item.id);
    CopyValue(node, "title", item.title);
    CopyValue(node, "description", item.description);
    CopyValue(node, "link", item.link);
    CopyValue(node, "attachment_id", item.attachment_id);
    CopyValue(node, "fileType", item.fileType);
    CopyValue(node, "fileSize", item.fileSize);
    CopyValue(node, "width", item.width);
    CopyValue(node, "height", item.height);
    CopyValue(node, "times", item.times);
    CopyValue(node, "button_left", item.button_left);
    CopyValue(node, "button_right", item.button_right);
}

} // namespace rss
