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
};

// The path of the configuration service; the host is the application's.
constexpr const char* kQVTovrinConfigPath = "/ope/ServerConfig.php";

const QVTovrinSettings& QVTovrinGetSettings();
void QVTovrinSetSettings(const QVTovrinSettings& settings);
