#pragma once
// The server configuration: the game's identity ("oconf.bar" supplies the
// game id), the configuration request (code 1), the process-wide table of
// keys and values, and its cache "serverConfig.sav" in the save folder,
// which stands in when the service cannot be reached.
#include <cstddef>
#include <functional>

#include "Online/QVTovrinComponent.h"

constexpr const char* kQVOconfFile = "oconf.bar";
constexpr const char* kQVServerConfigFile = "serverConfig.sav";

// Calls back for every "key: value" line up to the first empty one (LF or
// CR LF; blanks before key and value dropped; both cut to 255 bytes).
void QVTovrinForEachKeyValue(const char* text, std::size_t length,
                             const std::function<void(const char* key, const char* value)>& visit);

class QVTovrinSereverConfig : public QVTovrinWebComponent {
public:
    QVTovrinSereverConfig(const char* gameVersion, int gameId);
    ~QVTovrinSereverConfig() override;

    void Update() override;
    // Result -1 (no game id), -2 (bad version form): false; 1 already
    // configured, 0 request under way: true.
    bool GetWebConfig(int* result);
    bool loadConfigFromLocal();
    bool saveConfigToLocal();
    // Applies the text of a "serverConfig.sav" (true when configured after it).
    bool applySavedConfig(const char* text, std::size_t length);
    // Applies the text of an "oconf.bar".
    void applyOconf(const char* text, std::size_t length);
    // True when the saved date lies more than days before today.
    bool isSavedDateOlderThan(int days) const;

    static void setSaveFolder(const char* path);
    static const char* getConfigValue(const char* key);
    static const char* getTovrinURL() { return getConfigValue("TovrinURL"); }
    static const char* getTVPHPVerNo() { return getConfigValue("TVPHPVerNo"); }
    static const char* getType() { return getConfigValue("type"); }
    static const char* getExtraData() { return getConfigValue("extra_data"); }
    static const char* getMin() { return getConfigValue("min"); }
    static const char* getLatest() { return getConfigValue("latest"); }
    static const char* getChatRoomDomain() { return getConfigValue("ChatRoomDomain"); }
    static const char* getChatDomain() { return getConfigValue("ChatDomain"); }
    static const char* getChatServer() { return getConfigValue("ChatServer"); }
    static const char* getTovrMPURL() { return getConfigValue("TovrMPURL"); }
    static const char* getTovrDWURL() { return getConfigValue("TovrDWURL"); }
    static int getGameID();
    static const char* getGameVersion();
    static bool isConfigured();
    // True for a game version of the form 1.0.0 to 12.34.56a.
    static bool IsGameVersionForm(const char* version);
    // Forgets the table, the flag, the identity and the save folder (a new
    // online session; tests).
    static void ResetProcessState();

    void ParseResponse(int code) override;
    void ParseError(int code) override;
    int LoadServerAddress() override;
    int loadConfig();

    int getSavedYear() const { return m_savedYear; }
    int getSavedDay() const { return m_savedDay; }

protected:
    void OnExchangeFailed(bool timedOut, int code) override;

private:
    void ReadPairs(bool keepConfiguredKey);

    int m_savedYear = 0;
    int m_savedDay = 0;
    int m_todayYear = 0;
    int m_todayDay = 0;
    // A request without a configuration endpoint, failed at the next Update.
    bool m_offlinePending = false;
};
