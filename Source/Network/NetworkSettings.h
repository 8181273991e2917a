#pragma once
// Where the local multiplayer transport sends and listens. The defaults are
// the game's own values; the application may override them from the optional
// file "network.cfg" in the save folder: "key: value" lines, CR LF or LF, the
// first empty line ends the file, blanks before key and value are dropped.
#include <cstddef>
#include <string>

struct NetworkSettings {
    // UDP port of discovery and game traffic (decimal text).
    std::string port = "7891";
    // Service looked up for a client's socket, which is never bound.
    std::string clientPort = "7890";
    // Destination of a local client's discovery datagrams (dotted IPv4).
    std::string broadcast = "255.255.255.255";

    // Applies the known keys of a settings text ("Port", "ClientPort",
    // "Broadcast"); others are left for later readers. Values that are
    // empty or not valid for their key keep the current setting.
    void Parse(const char* text, std::size_t length);
    // Reads the file when it exists; false when it could not be read.
    bool Load(const std::string& path);
};

constexpr const char* kNetworkSettingsFile = "network.cfg";

// The settings the transport uses; replaced by the application at start-up
// and by tests.
const NetworkSettings& GetNetworkSettings();
void SetNetworkSettings(const NetworkSettings& settings);
