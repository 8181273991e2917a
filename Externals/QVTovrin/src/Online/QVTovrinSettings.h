#pragma once
// What the application tells the online services client before it is used:
// where the configuration service is, which certificates to trust over
// https, and where its files live. The library reads no settings file itself.
#include <string>

struct QVTovrinSettings {
    // The configuration endpoint, scheme "//" host [":" port] "/ope/ServerConfig.php".
    // Empty: the client stays offline.
    std::string configUrl;
    // A PEM file of trusted certificate authorities; empty: the system's.
    std::string caBundle;
    // Folder of the game's resources ("oconf.bar"), with its trailing "/".
    std::string resourceFolder;
    // Folder of the game's saves ("serverConfig.sav"), with its trailing "/".
    std::string saveFolder;

    // The web pages' services, each "scheme://host[:port]" or a bare host
    // (taken as https). Empty: the page or report that needs it is skipped.
    std::string accountPageHost;   // account pages and the trophy report
    std::string promotionPageHost; // cross-promotion page and game-info report
    std::string storePageHost;     // the platform's online store
    std::string secondStorePageHost; // the store's second host name
    std::string videoPageHost;     // the video-sharing site (also under "www.")
    std::string redirectPageHost;  // the maker's ad-redirect service
    // The maker's community download page (a whole URL): a view that goes
    // there ends. Empty: none.
    std::string communityPageUrl;
    // The trophy report's token is the MD5 of this text with the user name
    // and the password in its two "%@" slots. It is the service's shared
    // secret, so the client carries none of its own: empty, no report is sent.
    std::string trophySalt;
    // A well-known host (name or address) whose reachability tells whether
    // a network is there (QVLivehtmlmacViewController::checkForNetworkAvailability).
    // Empty: none.
    std::string reachabilityHost;
};

// The path of the configuration service; the host is the application's.
constexpr const char* kQVTovrinConfigPath = "/ope/ServerConfig.php";

const QVTovrinSettings& QVTovrinGetSettings();
void QVTovrinSetSettings(const QVTovrinSettings& settings);
