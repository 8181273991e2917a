#include "Network/NetworkSettings.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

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

std::string TrimLeft(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    return text.substr(start);
}
} // namespace

void NetworkSettings::Parse(const char* text, std::size_t length) {
    if (!text) return;
    std::size_t pos = 0;
    while (pos < length) {
        std::size_t end = pos;
        while (end < length && text[end] != '\n') ++end;
        std::string line(text + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = TrimLeft(line.substr(0, colon));
        const std::string value = TrimLeft(line.substr(colon + 1));
        if (key == "Port" && IsPort(value))
            port = value;
        else if (key == "ClientPort" && IsPort(value))
            clientPort = value;
        else if (key == "Broadcast" && IsDottedAddress(value))
            broadcast = value;
    }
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
