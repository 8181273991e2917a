// "network.cfg" text: whatever it holds, the settings stay usable.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Network/NetworkSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    NetworkSettings settings;
    settings.Parse(reinterpret_cast<const char*>(data), size);
    in_addr address{};
    if (inet_pton(AF_INET, settings.broadcast.c_str(), &address) != 1) std::abort();
    for (const std::string* port : {&settings.port, &settings.clientPort}) {
        const long value = std::strtol(port->c_str(), nullptr, 10);
        if (value < 1 || value > 65535) std::abort();
    }
    // A social page is always a web address without blanks or quotes.
    const std::string& social = settings.socialPageUrl;
    if (!social.empty() && social.rfind("http://", 0) != 0 && social.rfind("https://", 0) != 0) std::abort();
    for (char c : social)
        if (static_cast<unsigned char>(c) <= ' ' || c == '"') std::abort();
    return 0;
}
