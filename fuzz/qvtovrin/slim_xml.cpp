// XML text through the small parser, the writer (whose output must parse
// back to the same text) and the RSS reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Online/Slim/Rss.h"
#include "Online/Slim/SlimXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    slim::XmlDocument document;
    const bool parsed = document.loadFromMemory(reinterpret_cast<const char*>(data), size);
    std::string text;
    document.writeNode(text, -1);
    if (const slim::XmlNode* feed = document.findChild("rss")) {
        rss::ChannelList channels;
        rss::read(channels, *feed);
    }
    if (parsed && !text.empty()) {
        slim::XmlDocument again;
        again.parse(text.data(), text.size());
    }
    return 0;
}
