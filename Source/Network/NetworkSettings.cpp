/*
 * Reads network settings from "key: value" text and keeps one set of them for the whole program.
 * Load reads a file and hands its text to Parse, which cuts it into lines and passes each key and
 * value to Apply, where a value is stored only if it passes the check for its key. Parsing changes
 * just the object it is called on; SetNetworkSettings has to be called for GetNetworkSettings to
 * return the new values.
 */
#include "Network/NetworkSettings.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// The static object is built on first use, so it is ready even for a caller that runs during the
// program's start-up.
NetworkSettings& Current() {
    static NetworkSettings settings;
    return settings;
}

// The digit test shuts out the signs and leading blanks that strtol would accept, and five
// characters at most keep the number within a long. "65535" passes, "0" and "65536" do not.
bool IsPort(const std::string& text) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return value >= 1 && value <= 65535;
}

bool IsDottedAddress(const std::string& text) {
    in_addr address{};
    // inet_pton returns 1 only for a complete dotted IPv4 address, so host names and shortened
    // forms are refused.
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
    // A slash is allowed, so a path may follow the host. ReachabilityHost must be a bare host and
    // gets an extra test for the slash in Apply.
    for (char c : text)
        if (c <= ' ' || c == '"' || c == '?' || c == '#' || c == 0x7F) return false;
    return true;
}

// Without the blanks (spaces, tabs, a CR) at either end.
std::string Trim(const char* text, std::size_t length) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::size_t start = 0;
    while (start < length && blank(text[start])) ++start;
    while (length > start && blank(text[length - 1])) --length;
    return std::string(text + start, length - start);
}

// Takes one key's value when it is valid for the key.
void Apply(NetworkSettings& s, const std::string& key, const std::string& value) {
    // Keys are compared exactly, including case. An unknown key or an invalid value changes
    // nothing, so the earlier value stays, and of several valid lines for one key the last one
    // counts.
    if (key == "Port" && IsPort(value))
        s.port = value;
    else if (key == "ClientPort" && IsPort(value))
        s.clientPort = value;
    else if (key == "Broadcast" && IsDottedAddress(value))
        s.broadcast = value;
    else if (key == "ServicesConfigURL" && IsServiceUrl(value))
        s.servicesConfigUrl = value;
    else if (key == "ServicesCABundle" && !value.empty())
        s.servicesCaBundle = value;
    else if (key == "AccountPageHost" && IsPageHost(value))
        s.accountPageHost = value;
    else if (key == "PromotionPageHost" && IsPageHost(value))
        s.promotionPageHost = value;
    else if (key == "StorePageHost" && IsPageHost(value))
        s.storePageHost = value;
    else if (key == "SecondStorePageHost" && IsPageHost(value))
        s.secondStorePageHost = value;
    else if (key == "VideoPageHost" && IsPageHost(value))
        s.videoPageHost = value;
    else if (key == "RedirectPageHost" && IsPageHost(value))
        s.redirectPageHost = value;
    else if (key == "CommunityPageURL" && IsPageUrl(value))
        s.communityPageUrl = value;
    else if (key == "SocialPageURL" && IsPageUrl(value))
        s.socialPageUrl = value;
    else if (key == "TrophySalt" && value.find("%@") != std::string::npos)
        s.trophySalt = value;
    else if (key == "ReachabilityHost" && IsPageHost(value) && value.find('/') == std::string::npos)
        s.reachabilityHost = value;
    else if (key == "TestLoginUser" && !value.empty())
        s.testLoginUser = value;
    else if (key == "TestLoginPassword" && !value.empty())
        s.testLoginPassword = value;
}
} // namespace

bool IsPageUrl(const std::string& text) {
    // Stricter than IsServiceUrl, as it also refuses blanks, quotes and control characters, but
    // unlike IsPageHost it lets "?" and "#" through, since a full URL may have a query or a
    // fragment.
    if (!IsServiceUrl(text)) return false;
    for (char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == 0x7F) return false;
    return true;
}

void NetworkSettings::Parse(const char* text, std::size_t length) {
    if (!text) return;
    // "key: value" lines (LF or CR LF); blank lines and lines starting with
    // "#" are skipped, as are lines without a colon.
    std::size_t pos = 0;
    while (pos < length) {
        const char* line = text + pos;
        // The search is bounded by the remaining length, so the text needs no terminating zero.
        const char* newline = static_cast<const char*>(std::memchr(line, '\n', length - pos));
        const std::size_t size = newline ? static_cast<std::size_t>(newline - line) : length - pos;
        // Steps over the line and its newline. After a last line without one, pos ends at length +
        // 1, which still ends the loop.
        pos += size + 1;
        const std::string whole = Trim(line, size);
        if (whole.empty() || whole[0] == '#') continue;
        const std::size_t colon = whole.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = Trim(whole.data(), colon);
        const std::string value = Trim(whole.data() + colon + 1, whole.size() - colon - 1);
        Apply(*this, key, value);
    }
}

// False means only that the file could not be opened. True does not say that any line was valid,
// and settings the file does not name keep their values.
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
    // For an empty file data() may be null, which Parse accepts by returning at once.
    Parse(text.data(), text.size());
    return true;
}

// The caller gets a reference to the shared object, not a copy, so a later SetNetworkSettings
// shows through it.
const NetworkSettings& GetNetworkSettings() { return Current(); }
void SetNetworkSettings(const NetworkSettings& settings) { Current() = settings; }
