/*
 * Brings the online services up step by step from the frame update. Init starts the configuration
 * fetch, and the observer callbacks keep its outcome as a fetch state. Update notices the finished
 * state, creates the CQVLive object, loads the saved login and drops the observer; from then on it
 * drives whichever of the service objects exist. The saved login is split: the name and the
 * remember flag go to a file of fixed layout, the password to the shell's account store, and the
 * two are matched by user name when they are read back.
 */
#include "Network/OnlineServices.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Network/GameStatsComponent.h"
#include "Network/LobbySkin.h"
#include "Network/QVLive.h"
#include "Online/QVTovrinMessage.h"
#include "Online/QVTovrinSereverConfig.h"
#include "Online/QVTovrinSettings.h"
#include "Online/QVTovrinSocket.h"
#include "Online/QVX.h"
#include "application/Application.h"
#include "profile/FileHelper.h"
#include "profile/ProfileSeams.h"

namespace {

// Set by Init and cleared by Shutdown of the same object; it does not own what it points to.
OnlineServices* s_online = nullptr;

// The request code the callbacks below react to; replies with another code leave the fetch state
// alone.
constexpr int kConfigRequest = 1;
constexpr int kErrorNetwork = -2;
constexpr int kErrorTimeout = 41;

std::string CredentialsPath() { return GetShellSeam().GetSaveFilePath(OnlineServices::kCredentialsFile); }

// The saved name as the file holds it: at most its first 32 bytes.
std::string FileUserName(const char* name) {
    // A name that fills the field has no terminator within it, so the length is bounded: of a
    // 40-character name the first 32 are kept.
    return std::string(name, strnlen(name, OnlineServices::kCredentialFieldBytes));
}

} // namespace

OnlineServices* GetOnlineServices() { return s_online; }

// ---- configuration ---------------------------------------------------------------

ServerConfigObserver::~ServerConfigObserver() { delete m_config; }

// Can be called again after a failure: an existing m_config is reused and merely asked once more,
// without a new check of the configured address.
bool ServerConfigObserver::Start() {
    if (!m_config && QVTovrinGetSettings().configUrl.empty()) {
        // Nothing to ask: the online services stay offline until a host is set.
        QVXDebugLog("OnlineServices: no configuration host, the online services stay offline\n");
        m_fetchState = kConfigFailed;
        m_lastError = kErrorNetwork;
        return false;
    }
    if (!m_config) {
        const Application* app = Application::GetInstance();
        m_config = new QVTovrinSereverConfig(app ? app->GetVersion() : Application::kVersion, 0);
        const std::string folder = GetShellSeam().GetSaveFilePath("");
        QVTovrinSereverConfig::setSaveFolder(folder.c_str());
        m_config->setObserver(this);
    }
    int result = 0;
    // The result tells three cases apart: 1 means the configuration is already in, a negative
    // number is an error, and anything else means the reply comes later through the callbacks.
    m_config->GetWebConfig(&result);
    if (result == 1) {
        m_fetchState = kConfigDone;
        return true;
    }
    if (result < 0) {
        // No game id or no usable version: nothing is on its way.
        m_fetchState = kConfigFailed;
        m_lastError = result;
        return false;
    }
    m_fetchState = kConfigFetching;
    return false;
}

void ServerConfigObserver::Update() {
    if (!m_config) return;
    m_config->Update();
    // The configuration object is deleted here, after its own Update has returned, and not in the
    // success callback, which may run while that object is still executing.
    if (m_fetchState == kConfigDone) {
        delete m_config;
        m_config = nullptr;
    }
}

// A lost connection carries no request code, so it fails the fetch unconditionally.
void ServerConfigObserver::OnNetworkError() {
    m_fetchState = kConfigFailed;
    m_lastError = kErrorNetwork;
}

void ServerConfigObserver::OnRequestTimeout(int code) {
    if (code != kConfigRequest) return;
    m_fetchState = kConfigFailed;
    m_lastError = kErrorTimeout;
}

void ServerConfigObserver::OnRequestSuccess(int code, const char* /*data*/, int /*length*/) {
    if (code != kConfigRequest) return;
    m_fetchState = kConfigDone;
    m_lastError = 0;
}

void ServerConfigObserver::OnRequestFailure(int code, int error) {
    if (code != kConfigRequest) return;
    m_fetchState = kConfigFailed;
    m_lastError = error;
}

// ---- statistics ------------------------------------------------------------------

StatsObserver::StatsObserver(const char* user, int gameID)
    : m_stats(new GameStatsComponent), m_message(new QVTovrinMessage) {
    // Both components report to this one observer and act for the same user and game, so they are
    // set up through their common base.
    for (QVTovrinComponent* component : {static_cast<QVTovrinComponent*>(m_stats), static_cast<QVTovrinComponent*>(m_message)}) {
        component->setObserver(this);
        component->setUser(user);
        component->setGameID(gameID);
    }
}

StatsObserver::~StatsObserver() {
    delete m_stats;
    delete m_message;
}

void StatsObserver::Update() {
    m_stats->Update();
    m_message->Update();
}

void StatsObserver::OnNetworkError() { m_stats->SetState(kStatsFailed); }
void StatsObserver::OnRequestTimeout(int /*code*/) { m_stats->SetState(kStatsFailed); }
void StatsObserver::OnRequestSuccess(int /*code*/, const char* /*data*/, int /*length*/) {}
// A request that is merely refused leaves the statistics state as it is; time-outs and lost
// connections change it.
void StatsObserver::OnRequestFailure(int /*code*/, int /*error*/) {}

// ---- the services object -----------------------------------------------------------

OnlineServices::~OnlineServices() {
    // Shutdown nulls the pointers, which turns the deletes below into no-ops. An object that is
    // not the registered one skips it and frees its members directly, leaving the host cache and
    // the registration alone.
    if (s_online == this) Shutdown();
    delete m_configObserver;
    delete m_pQVLive;
    delete m_statsObserver;
    delete m_lobbySkin;
}

// Expects an object that owns nothing yet, because the pointers are reset without being deleted.
// Even when this returns true, CQVLive does not exist until the next Update.
bool OnlineServices::Init() {
    m_statsObserver = nullptr;
    m_lobbySkin = nullptr;
    m_pQVLive = nullptr;
    m_configObserver = nullptr;
    s_online = this;
    InitNetwork();
    std::memset(m_savedUserName, 0, kCredentialFieldBytes);
    std::memset(m_savedPassword, 0, kCredentialFieldBytes);
    m_isReady = 0;
    m_configObserver = new ServerConfigObserver;
    return m_configObserver->Start();
}

void OnlineServices::Update() {
    if (m_configObserver) {
        m_configObserver->Update();
        // Also covers a configuration that was in at once, since Start sets the same state. The
        // observer goes after this, so this block runs once per Init.
        if (m_configObserver->m_fetchState == kConfigDone) {
            CreateQVLive();
            m_isReady = 1;
            delete m_configObserver;
            m_configObserver = nullptr;
        }
    }
    if (m_pQVLive) m_pQVLive->Update();
    if (m_statsObserver) m_statsObserver->Update();
    if (m_lobbySkin) m_lobbySkin->Update();
}

// Can be true one frame before m_pQVLive exists, because Update creates it. Asking may also
// restart a fetch that failed with error 0 or -1; a lost connection (-2) or a time-out (41) is not
// retried here.
bool OnlineServices::IsReady() {
    if (!m_configObserver) return m_isReady != 0;
    if (m_configObserver->m_fetchState == kConfigDone) return true;
    if (m_configObserver->m_fetchState == kConfigFailed &&
        (m_configObserver->m_lastError == 0 || m_configObserver->m_lastError == -1))
        return m_configObserver->Start();
    return m_isReady != 0;
}

// Replaces an existing object, so pointers to the old one become invalid. The result tells about
// the saved login, not about the creation.
bool OnlineServices::CreateQVLive() {
    delete m_pQVLive;
    m_pQVLive = new CQVLive;
    m_pQVLive->SetOperation(kQVLiveLogin, kQVLiveNone);
    return LoadCredentials();
}

// Each pointer is nulled after its delete, so a second call finds nothing left to free.
void OnlineServices::Shutdown() {
    delete m_configObserver;
    m_configObserver = nullptr;
    delete m_pQVLive;
    m_pQVLive = nullptr;
    delete m_statsObserver;
    m_statsObserver = nullptr;
    delete m_lobbySkin;
    m_lobbySkin = nullptr;
    ClearHostCache();
    if (s_online == this) s_online = nullptr;
}

bool OnlineServices::SealPassword() const {
    // A login that is not to be remembered keeps no password, and drops one
    // kept before.
    const std::string password(m_savedPassword,
                               m_rememberLogin ? strnlen(m_savedPassword, sizeof m_savedPassword) : 0);
    // The store answers 0 for success. The name is cut exactly as in the file, because
    // LoadCredentials compares the two.
    return GetShellSeam().SaveAccount(FileUserName(m_savedUserName), password, m_rememberLogin != 0) == 0;
}

bool OnlineServices::WriteCredentialsFile() const {
    const std::string path = CredentialsPath();
    if (path.empty()) return false;
    // The password field stays zero: the password lives in the sealed store.
    std::uint8_t bytes[kCredentialsFileBytes] = {};
    // Layout: bytes 0 to 31 the name, 32 to 63 the password field, 64 the remember flag.
    std::memcpy(bytes, m_savedUserName, kCredentialFieldBytes);
    bytes[2 * kCredentialFieldBytes] = m_rememberLogin;
    return FileHelper::GetInstance()->ReplaceFile(path.c_str(), bytes, sizeof bytes) == 0;
}

// Both writes are attempted even when the first one fails, which is why the results are collected
// before they are combined.
bool OnlineServices::SaveCredentials() {
    const bool sealed = SealPassword();
    const bool written = WriteCredentialsFile();
    if (!written || !sealed) QVXDebugLog("OnlineServices: saving the login failed\n");
    return written && sealed;
}

// With 40 bytes the name is complete, the first 8 password bytes are replaced, the remember flag
// stays as it was, and the result is false.
bool OnlineServices::ReadCredentialBytes(const std::uint8_t* data, std::size_t size) {
    const std::size_t name = std::min<std::size_t>(size, kCredentialFieldBytes);
    if (name) std::memcpy(m_savedUserName, data, name);
    if (size > kCredentialFieldBytes)
        std::memcpy(m_savedPassword, data + kCredentialFieldBytes,
                    std::min<std::size_t>(size - kCredentialFieldBytes, kCredentialFieldBytes));
    if (size > 2 * kCredentialFieldBytes) m_rememberLogin = data[2 * kCredentialFieldBytes];
    return size >= static_cast<std::size_t>(kCredentialsFileBytes);
}

bool OnlineServices::LoadCredentials() {
    const std::string path = CredentialsPath();
    if (path.empty()) return false;
    FileHelper* files = FileHelper::GetInstance();
    // No saved login yet: the file is made, empty (and the player's alone),
    // and nothing is read.
    if (!files->Exists(path.c_str())) {
        files->ReplaceFile(path.c_str(), nullptr, 0);
        return false;
    }
    std::FILE* file = files->Open(path.c_str(), "rb");
    if (!file) return false;
    std::uint8_t bytes[kCredentialsFileBytes] = {};
    const std::size_t size = std::fread(bytes, 1, sizeof bytes, file);
    files->Close(file);
    ReadCredentialBytes(bytes, size);

    // A non-zero byte 32 marks a file that holds a password. The && below keeps the order: if
    // sealing fails, the file is not rewritten and still has the password.
    const bool clearPassword = size > kCredentialFieldBytes && bytes[kCredentialFieldBytes] != 0;
    if (clearPassword) {
        // An older file kept the password in clear: it moves to the sealed
        // store, and only then leaves the file.
        if (SealPassword() && WriteCredentialsFile())
            QVXDebugLog("OnlineServices: the saved password moved to the account store\n");
        // Read, whatever the reads gave: a short file leaves the rest as it was.
        return true;
    }
    std::string user;
    std::string password;
    bool remember = false;
    // A stored password is taken over only when it belongs to the name in the file. The store's
    // own remember flag is read but not used; the file's flag stands.
    if (GetShellSeam().LoadAccount(user, password, remember) == 0 && user == FileUserName(m_savedUserName)) {
        std::memset(m_savedPassword, 0, sizeof m_savedPassword);
        // Copies at most 164 characters; the cleared field supplies the terminator.
        password.copy(m_savedPassword, sizeof m_savedPassword - 1);
    }
    // Overwrites the temporary copy before the string gives its memory back.
    std::fill(password.begin(), password.end(), '\0');
    return true;
}
