#include "Network/NetworkSettings.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Online/QVTovrinSereverConfig.h"

namespace {
NetworkSettings& Current() {
    static NetworkSettings settings;
    return settings;
}

bool IsPort(const std::string& text) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return value >= 1 && value <= 65535;
}

bool IsDottedAddress(const std::string& text) {
    in_addr address{};
    return !text.empty() && inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// "http://" or "https://" followed by a host.
bool IsServiceUrl(const std::string& text) {
    for (const char* scheme : {"http://", "https://"}) {
        const std::size_t length = std::strlen(scheme);
        if (text.size() > length && text.compare(0, length, scheme) == 0 && text[length] != '/') return true;
    }
    return false;
}

// A page host: no blanks or quotes, nothing that ends the URL early.
bool IsPageHost(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c <= ' ' || c == '"' || c == '?' || c == '#' || c == 0x7F) return false;
    return true;
}

std::string TrimLeft(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    return text.substr(start);
}
} // namespace

void NetworkSettings::Parse(const char* text, std::size_t length) {
    // The same "key: value" lines as the online client's own files.
    QVTovrinForEachKeyValue(text, length, [this](const char* rawKey, const char* rawValue) {
        const std::string key = TrimLeft(rawKey);
        const std::string value = TrimLeft(rawValue);
        if (key == "Port" && IsPort(value))
            port = value;
        else if (key == "ClientPort" && IsPort(value))
            clientPort = value;
        else if (key == "Broadcast" && IsDottedAddress(value))
            broadcast = value;
        else if (key == "ServicesConfigURL" && IsServiceUrl(value))
            servicesConfigUrl = value;
        else if (key == "ServicesCABundle" && !value.empty())
            servicesCaBundle = value;
        else if (key == "AccountPageHost" && IsPageHost(value))
            accountPageHost = value;
        else if (key == "PromotionPageHost" && IsPageHost(value))
            promotionPageHost = value;
        else if (key == "StorePageHost" && IsPageHost(value))
            storePageHost = value;
        else if (key == "VideoPageHost" && IsPageHost(value))
            videoPageHost = value;
        else if (key == "RedirectPageHost" && IsPageHost(value))
            redirectPageHost = value;
        else if (key == "TrophySalt" && value.find("%@") != std::string::npos)
            trophySalt = value;
    });
}

bool NetworkSettings::Load(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::vector<char> text;
    char chunk[512];
    std::size_t got;
    // A settings file is a few lines; anything past 64 KiB is not read.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() < 65536)
        text.insert(text.end(), chunk, chunk + got);
    std::fclose(file);
    Parse(text.data(), text.size());
    return true;
}

const NetworkSettings& GetNetworkSettings() { return Current(); }
void SetNetworkSettings(const NetworkSettings& settings) { Current() = settings; }
