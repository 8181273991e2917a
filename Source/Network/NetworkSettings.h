#pragma once
// Where the local multiplayer transport sends and listens, and where the
// online services find their configuration service. The defaults are the
// game's own values; the application may override them from the optional
// file "network.cfg" in the save folder: "key: value" lines, CR LF or LF,
// blanks around key and value dropped; blank lines and lines starting with
// "#" are skipped.
#include <cstddef>
#include <string>

struct NetworkSettings {
    // UDP port of discovery and game traffic (decimal text).
    std::string port = "7891";
    // Service looked up for a client's socket, which is never bound.
    std::string clientPort = "7890";
    // Destination of a local client's discovery datagrams (dotted IPv4).
    std::string broadcast = "255.255.255.255";
    // The online services' configuration endpoint, "http://" or "https://",
    // a host and the path "/ope/ServerConfig.php". Empty: they stay offline.
    std::string servicesConfigUrl;
    // PEM file of the authorities trusted over https; empty: the system's.
    std::string servicesCaBundle;
    // The web pages' services ("scheme://host[:port]" or a bare host, taken
    // as https); empty: the page or report that needs one is skipped.
    std::string accountPageHost;
    std::string promotionPageHost;
    std::string storePageHost;
    // The online store's pages are served under a second host name as well.
    std::string secondStorePageHost;
    std::string videoPageHost;
    std::string redirectPageHost;
    // The maker's community download page, which ends a page view that goes
    // to it: an "http://" or "https://" address; empty: none.
    std::string communityPageUrl;
    // The maker's social page opened from the extras page: an "http://" or
    // "https://" address without blanks or quotes; empty: none, the game
    // goes on.
    std::string socialPageUrl;
    // The trophy report's token text, with two "%@" slots; empty: no
    // trophy report is sent.
    std::string trophySalt;
    // The well-known host whose reachability the account view can tell (a
    // host name or address); empty: none, it answers 0.
    std::string reachabilityHost;
    // The account the debug test login ('w') signs in with when no
    // "../test_user.txt" names one; empty: no account is given.
    std::string testLoginUser;
    std::string testLoginPassword;

    // Applies the known keys of a settings text ("Port", "ClientPort",
    // "Broadcast", "ServicesConfigURL", "ServicesCABundle", "AccountPageHost",
    // "PromotionPageHost", "StorePageHost", "SecondStorePageHost", "VideoPageHost",
    // "RedirectPageHost", "CommunityPageURL", "SocialPageURL", "TrophySalt",
    // "ReachabilityHost", "TestLoginUser", "TestLoginPassword"); others are left for later readers. Values that are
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

// A web address that may go to the system's browser: "http://" or
// "https://", a host, and no blanks, quotes or control characters.
bool IsPageUrl(const std::string& text);
