/*
 * Obtains the key and value table that configures the online services and keeps it in one state
 * shared by the whole process. The constructor reads a local resource file for the endpoint and
 * game ID, then GetWebConfig sends the request. Update carries the exchange on, and the outcome
 * arrives in ParseResponse, ParseError or OnExchangeFailed. A good reply is written to the save
 * folder, and that copy stands in when a later exchange fails. Both sources must pass the same
 * check of required keys before the state counts as configured.
 */
#include "Online/QVTovrinSereverConfig.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "Online/QVTovrinHttp.h"
#include "Online/QVTovrinSettings.h"
#include "Online/QVX.h"

namespace {
constexpr int kVersionBufferSize = 50;
constexpr std::size_t kMaxFileBytes = 1 << 20;

// Held once per process, so a second QVTovrinSereverConfig sees the table of the first, and its
// constructor replaces the shared version and game ID.
struct ProcessState {
    std::map<std::string, std::string> table;
    bool configured = false;
    char version[kVersionBufferSize] = {};
    int gameId = 0;
    std::string saveFolder;
    bool saveFolderSet = false;
};

ProcessState& State() {
    static ProcessState state;
    return state;
}

void AddEntry(const char* key, const char* value) {
    if (!key || !*key || !value || !*value) return;
    State().table.emplace(key, value);  // a key already present keeps its first value
}

bool HasKey(const char* key) { return State().table.count(key) != 0; }

// False also when the endpoint cannot be cut into its parts; HasRequiredKeys then asks only for
// the presence of the keys.
bool EndpointIsTls() {
    QVTovrinUrl parts;
    return QVTovrinCutUrl(QVTovrinGetSettings().configUrl.c_str(), &parts) && parts.tls;
}

// The three required keys; under an https endpoint the service URL must be
// https too, so requests carrying passwords never fall back to plain text.
bool HasRequiredKeys() {
    if (!HasKey("TovrinURL") || !HasKey("type") || !HasKey("TVPHPVerNo")) return false;
    if (!EndpointIsTls()) return true;
    QVTovrinUrl parts;
    if (QVTovrinCutUrl(State().table["TovrinURL"].c_str(), &parts) && parts.tls) return true;
    QVXDebugLog("[QVTovrinSereverConfig] TovrinURL is not https under an https endpoint\n");
    return false;
}

std::string SavePath() {
    const ProcessState& state = State();
    // Without a save folder the file's name stands alone.
    const std::string folder = state.saveFolderSet ? state.saveFolder : QVTovrinGetSettings().saveFolder;
    return folder + kQVServerConfigFile;
}

bool ReadWhole(const std::string& path, std::string* text) {
    if (path.empty()) return false;
    const int handle = QVXFileOpen(path.c_str(), "r");
    if (!handle) return false;
    long size = QVXFileSize(handle);
    if (size < 0) size = 0;
    // A larger file is read only up to this limit, so its tail is dropped without an error.
    if (static_cast<std::size_t>(size) > kMaxFileBytes) size = static_cast<long>(kMaxFileBytes);
    text->assign(static_cast<std::size_t>(size), '\0');
    const std::size_t got = size ? QVXFileRead(text->data(), 1, static_cast<std::size_t>(size), handle) : 0;
    // Cuts the text to what was really read, so a short read leaves no zero bytes at the end.
    text->resize(got);
    QVXFileClose(handle);
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int Digits(const char* p) {
    int n = 0;
    while (IsDigit(p[n])) ++n;
    return n;
}
} // namespace

// Splits each line at its first colon, so "a: b:c" gives the key "a" and the value "b:c". Lines
// without a colon are skipped. Key and value are cut to the field buffers, and the pointers given
// to visit are valid only during that call.
void QVTovrinForEachKeyValue(const char* text, std::size_t length,
                             const std::function<void(const char* key, const char* value)>& visit) {
    if (!text) return;
    std::size_t pos = 0;
    while (pos < length) {
        std::size_t end = pos;
        while (end < length && text[end] != '\n') ++end;
        std::string line(text + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The first blank line ends the reading, and whatever follows it is ignored. The carriage
        // return is removed before this test, so a bare CRLF counts as blank.
        if (line.empty()) break;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        char key[kQVFieldBufferSize];
        char value[kQVFieldBufferSize];
        QVXStrCopyBounded(key, sizeof key, line.substr(0, colon).c_str());
        QVXStrCopyBounded(value, sizeof value, line.substr(colon + 1).c_str());
        visit(QVXTrimLeft(key), QVXTrimLeft(value));
    }
}

QVTovrinSereverConfig::QVTovrinSereverConfig(const char* gameVersion, int gameId) {
    QVXStrCopyBounded(State().version, kVersionBufferSize, gameVersion ? gameVersion : "");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    m_todayYear = local.tm_year;
    m_todayDay = local.tm_yday;
    m_gameId = gameId;
    State().gameId = gameId;
    // Needs m_gameId set beforehand, because the file's ID is used only when the caller gave 0.
    // The HTTP object comes after it, once the endpoint has had its chance to be set.
    loadConfig();
    m_http = new QVTovrinHttp(m_host, nullptr, m_path);
}

QVTovrinSereverConfig::~QVTovrinSereverConfig() = default;

// Forgets the save folder too, so setSaveFolder must be called again afterwards.
void QVTovrinSereverConfig::ResetProcessState() { State() = ProcessState{}; }

void QVTovrinSereverConfig::setSaveFolder(const char* path) {
    State().saveFolder = path ? path : "";
    // Null goes back to the folder from the settings, while an empty path counts as set and leaves
    // the bare file name.
    State().saveFolderSet = path != nullptr;
}

// The returned pointer belongs to the table and is valid only until the table is cleared, which
// GetWebConfig does before a new request. A missing key gives an empty text, not null.
const char* QVTovrinSereverConfig::getConfigValue(const char* key) {
    if (!key) return "";
    const auto found = State().table.find(key);
    return found == State().table.end() ? "" : found->second.c_str();
}

int QVTovrinSereverConfig::getGameID() { return State().gameId; }
const char* QVTovrinSereverConfig::getGameVersion() { return State().version; }
bool QVTovrinSereverConfig::isConfigured() { return State().configured; }

// Accepts three groups of one or two digits with dots between them and at most one letter at the
// end, from "1.2.3" to "10.20.30a". "1.234.5" fails on its middle group.
bool QVTovrinSereverConfig::IsGameVersionForm(const char* v) {
    if (!v) return false;
    const std::size_t length = std::strlen(v);
    if (length < 5 || length > 9) return false;
    const char* p = v;
    for (int part = 0; part < 3; ++part) {
        const int n = Digits(p);
        if (n < 1 || n > 2) return false;
        p += n;
        if (part < 2) {
            if (*p != '.') return false;
            ++p;
        }
    }
    if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')) ++p;
    return *p == '\0';
}

int QVTovrinSereverConfig::LoadServerAddress() {
    const std::string& endpoint = QVTovrinGetSettings().configUrl;
    SetServiceUrl(endpoint.empty() ? nullptr : endpoint.c_str());
    return 1;
}

void QVTovrinSereverConfig::applyOconf(const char* text, std::size_t length) {
    QVTovrinForEachKeyValue(text, length, [this](const char* key, const char* value) {
        // A caller's ID wins over the file, and of several QGI lines the first that gives a number
        // other than 0 is kept.
        if (std::strcmp(key, "QGI") == 0 && m_gameId == 0) m_gameId = QVXAtoi(value);
        State().gameId = m_gameId;
    });
}

int QVTovrinSereverConfig::loadConfig() {
    const std::string& folder = QVTovrinGetSettings().resourceFolder;
    std::string text;
    // Without this file no endpoint is set here, even if the settings hold one.
    if (folder.empty() || !ReadWhole(folder + kQVOconfFile, &text)) {
        QVXDebugLog("[QVTovrinSereverConfig] load config - %s not found \n", kQVOconfFile);
        return 0;
    }
    LoadServerAddress();
    if (!m_url) QVXDebugLog("[QVTovrinSereverConfig] no configuration endpoint set: the online services stay offline\n");
    applyOconf(text.data(), text.size());
    return 1;
}

// Returns true when the configuration is present (result 1) or an exchange was begun (result 0);
// the outcome then reaches the observer through Update. A missing game ID gives -1 and a malformed
// version -2, both with false and nothing sent.
bool QVTovrinSereverConfig::GetWebConfig(int* result) {
    int ignored;
    if (!result) result = &ignored;
    if (m_gameId == 0) {
        *result = -1;
        return false;
    }
    if (!IsGameVersionForm(State().version)) {
        QVXDebugLog("[GetWebConfig] format of GameVersion is incorrect.\n");
        *result = -2;
        return false;
    }
    if (State().configured) {
        *result = 1;
        return true;
    }
    // AddEntry never replaces a key, so entries left from a failed attempt would otherwise win
    // over the new reply.
    State().table.clear();
    char* text = new char[kQVXRequestBufferSize]();
    // For game 7 at version 1.2.3 the text is "f|1|i|7|v|1.2.3|".
    std::snprintf(text, kQVXRequestBufferSize, "f|%d|i|%d|v|%s|", 1, m_gameId, State().version);
    QVXLogRequestText("[GetWebConfig] before String2Blob -> buffer = %s\n", text);
    m_busy = true;
    char* packed = String2Blob(text);
    delete[] text;
    char* query = new char[kQVXRequestBufferSize]();
    std::snprintf(query, kQVXRequestBufferSize, "b=%s", packed);
    delete[] packed;
    m_requestCode = 1;
    m_sendTime = QVXGetTime();
    *result = 0;
    if (!m_url || !m_http) {
        // A request that cannot go out is not reported from inside this call. The next Update
        // handles it, so the observer hears of it the same way as of a failed exchange.
        m_offlinePending = true;
    } else {
        // The configuration request carries no account: its query is logged whole.
        QVXDebugLog("SendByGet %s\n", query);
        if (m_http->sendByGetNoVersion(m_url, query) != 0) m_offlinePending = true;
    }
    delete[] query;
    return true;
}

void QVTovrinSereverConfig::Update() {
    if (m_offlinePending) {
        m_offlinePending = false;
        // Read before Cancel, so the report does not depend on what Cancel leaves in
        // m_requestCode.
        const int code = m_requestCode;
        Cancel();
        OnExchangeFailed(false, code);
        return;
    }
    QVTovrinWebComponent::Update();
}

// The saved copy turns a failed configuration request into a success for the observer, with no
// reply text. Other requests, or a copy that is absent or incomplete, go on to the base class.
void QVTovrinSereverConfig::OnExchangeFailed(bool timedOut, int code) {
    if (code == 1 && loadConfigFromLocal()) {
        if (m_observer) m_observer->OnRequestSuccess(1, nullptr, 0);
        return;
    }
    QVTovrinWebComponent::OnExchangeFailed(timedOut, code);
}

// Reads keys and values in turn until an empty key, which also marks the end of the reply. An
// empty value uses up its field but adds no entry.
void QVTovrinSereverConfig::ReadPairs(bool keepConfiguredKey) {
    char key[kQVFieldBufferSize];
    char value[kQVFieldBufferSize];
    while (true) {
        NextField(key, sizeof key);
        if (!*key) break;
        NextField(value, sizeof value);
        // The value has already been read at this point, so skipping the pair keeps keys and
        // values in step.
        if (!keepConfiguredKey && std::strcmp(key, "configured") == 0) continue;
        AddEntry(key, value);
    }
}

void QVTovrinSereverConfig::ParseResponse(int code) {
    if (code != 1) {
        QVTovrinWebComponent::ParseResponse(code);
        return;
    }
    ReadPairs(false);
    if (HasRequiredKeys()) {
        State().configured = true;
        // Saved before the observer is told. A failed save is ignored, because the table in memory
        // is already usable.
        saveConfigToLocal();
        if (m_observer) m_observer->OnRequestSuccess(1, Rest(), RestLength());
    } else if (m_observer) {
        m_observer->OnRequestFailure(1, 40);
    }
}

void QVTovrinSereverConfig::ParseError(int code) {
    const int error = NextFieldInt();
    // For this error the pairs are kept and can be read with getConfigValue, although the state
    // does not become configured.
    if (code == 1 && error == 101) ReadPairs(true);
    if (m_observer) m_observer->OnRequestFailure(code, error);
}

bool QVTovrinSereverConfig::applySavedConfig(const char* text, std::size_t length) {
    QVTovrinForEachKeyValue(text, length, [this](const char* key, const char* value) {
        // The saved game ID is passed over, so the one from the caller or the resource file stays
        // in force.
        if (std::strcmp(key, "QGI") == 0) return;
        // Date holds the year since 1900 and the day of the year counted from 0: "124-45" gives
        // m_savedYear 124 and m_savedDay 45.
        if (std::strcmp(key, "Date") == 0) {
            char part[kQVFieldBufferSize];
            QVXGetToken(value, part, 0, '-', sizeof part);
            m_savedYear = QVXAtoi(part);
            QVXGetToken(value, part, 1, '-', sizeof part);
            m_savedDay = QVXAtoi(part);
            return;
        }
        AddEntry(key, value);
    });
    if (!HasRequiredKeys()) return false;
    State().configured = true;
    return true;
}

bool QVTovrinSereverConfig::loadConfigFromLocal() {
    if (State().configured) return true;
    std::string text;
    if (!ReadWhole(SavePath(), &text)) {
        QVXDebugLog("[QVTovrinSereverConfig] loadConfigFromLocal - %s not found \n", kQVServerConfigFile);
        return false;
    }
    return applySavedConfig(text.data(), text.size());
}

bool QVTovrinSereverConfig::saveConfigToLocal() {
    const std::string path = SavePath();
    // Binary mode keeps the CRLF line ends exactly as they are built below.
    const int handle = path.empty() ? 0 : QVXFileOpen(path.c_str(), "wb");
    if (!handle) {
        QVXDebugLog("SaveProfile(), Error creating file %s \n", kQVServerConfigFile);
        return false;
    }
    std::string text;
    char line[3 * kQVFieldBufferSize + 64];
    std::snprintf(line, sizeof line, "%s: %s\r\n%s: %d\r\n%s: %d-%d\r\n", "GameVer", State().version, "QGI",
                  State().gameId, "Date", m_todayYear, m_todayDay);
    text += line;
    // Written from the last key to the first; loading puts the entries back into a sorted map, so
    // the order in the file does not matter.
    for (auto entry = State().table.rbegin(); entry != State().table.rend(); ++entry)
        text += entry->first + ": " + entry->second + "\r\n";
    const bool written = QVXFileWrite(text.data(), 1, text.size(), handle) == text.size();
    QVXFileClose(handle);
    return written;
}

bool QVTovrinSereverConfig::isSavedDateOlderThan(int days) const {
    // Within one year the limit itself is not yet older: saved on day 10 with days at 5, day 15
    // gives false and day 16 gives true.
    return m_savedYear < m_todayYear || (m_savedYear == m_todayYear && m_savedDay + days < m_todayDay);
}
