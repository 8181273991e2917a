#pragma once
// The game's one entry to the online services. The application creates it at
// the end of its initialisation, updates it once per frame and shuts it down
// at exit. It fetches the server configuration first; once that is in it
// creates the game observer (CQVLive) and reports itself ready. It keeps the
// statistics observer and the online lobby once the online login screen made
// them, and the player's saved login: "profile.sav" in the save folder holds
// the user name and the remember flag, the password lives in the shell's
// sealed account store.
#include <cstdint>

#include "Online/QVTovrinComponent.h"

class CLobbySkin;
class CQVLive;
class GameStatsComponent;
class QVTovrinMessage;
class QVTovrinSereverConfig;

// Fetch states of the configuration.
enum ConfigFetchState { kConfigFailed = 0, kConfigFetching = 1, kConfigDone = 2 };

class ServerConfigObserver : public QVTovrinObserver {
public:
    ServerConfigObserver() = default;
    virtual ~ServerConfigObserver();
    ServerConfigObserver(const ServerConfigObserver&) = delete;
    ServerConfigObserver& operator=(const ServerConfigObserver&) = delete;

    // Starts the fetch; true when the configuration is already in.
    bool Start();
    void Update();

    void OnNetworkError() override;
    void OnRequestTimeout(int code) override;
    void OnRequestSuccess(int code, const char* data, int length) override;
    void OnRequestFailure(int code, int error) override;

    int m_fetchState = kConfigFailed;
    QVTovrinSereverConfig* m_config = nullptr;
    int m_lastError = 0;
};

class StatsObserver : public QVTovrinObserver {
public:
    StatsObserver(const char* user, int gameID);
    virtual ~StatsObserver();
    StatsObserver(const StatsObserver&) = delete;
    StatsObserver& operator=(const StatsObserver&) = delete;

    void Update();
    GameStatsComponent* GetStats() const { return m_stats; }
    QVTovrinMessage* GetMessage() const { return m_message; }

    // Time-outs and lost connections of either component fail the statistics.
    void OnNetworkError() override;
    void OnRequestTimeout(int code) override;
    void OnRequestSuccess(int code, const char* data, int length) override;
    void OnRequestFailure(int code, int error) override;

private:
    GameStatsComponent* m_stats = nullptr;
    QVTovrinMessage* m_message = nullptr;
};

class OnlineServices {
public:
    // The saved login file in the save folder.
    static constexpr const char* kCredentialsFile = "profile.sav";
    static constexpr int kCredentialFieldBytes = 32;
    static constexpr int kCredentialsFileBytes = 2 * kCredentialFieldBytes + 1;

    OnlineServices() = default;
    ~OnlineServices();
    OnlineServices(const OnlineServices&) = delete;
    OnlineServices& operator=(const OnlineServices&) = delete;

    // Records the object, clears the saved login and starts the configuration
    // fetch; true when the configuration was already in.
    bool Init();
    void Update();
    bool IsReady();
    bool CreateQVLive();
    void Shutdown();
    // Writes "profile.sav" (user name, a zero password field, the remember
    // flag) and the password to the sealed store; true when both were written.
    bool SaveCredentials();
    // Reads "profile.sav" and the password from the sealed store; true when
    // the whole file was read. A file that still holds a password moves it to
    // the store and is rewritten without it.
    bool LoadCredentials();

    // The 65 bytes of a credentials file read into the fields (fewer bytes
    // leave the fields they do not reach); true when all were there.
    bool ReadCredentialBytes(const std::uint8_t* data, std::size_t size);

private:
    // The password into the shell's sealed store; true when it took it.
    bool SealPassword() const;
    // "profile.sav" with the user name, a zero password field and the flag.
    bool WriteCredentialsFile() const;

public:
    StatsObserver* m_statsObserver = nullptr;
    CLobbySkin* m_lobbySkin = nullptr;
    CQVLive* m_pQVLive = nullptr;
    ServerConfigObserver* m_configObserver = nullptr;
    std::uint8_t m_isReady = 0;
    std::uint8_t m_rememberLogin = 0;
    char m_savedUserName[64] = {};
    char m_savedPassword[165] = {};
    // The game server of an online game, for the local transport (port 0: none).
    char gameServerHost[64] = {};
    std::uint16_t gameServerPort = 0;
};

// The object Init recorded; null before it and after Shutdown.
OnlineServices* GetOnlineServices();
