#pragma once
// RSS channels and items read from a parsed slim tree.
#include <list>
#include <memory>
#include <string>

#include "Online/Slim/SlimXml.h"

namespace rss {

struct item {
    std::string id, title, description, link, attachment_id, fileType, fileSize, width, height, times, button_left,
        button_right;
};

struct channel {
    std::string title, link, description;
    std::list<item> items;
};

using ChannelList = std::list<channel>;

// Appends a channel for every child "channel" of node, in order.
void read(ChannelList& channels, const slim::XmlNode& node);
// Title, link and description when present, then every child "item".
void read(channel& channel, const slim::XmlNode& node);
// The twelve texts, each from the child of the same name when present.
void read(item& item, const slim::XmlNode& node);

} // namespace rss
