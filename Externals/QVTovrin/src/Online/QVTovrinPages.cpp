#include "Online/QVTovrinPages.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/utsname.h>

#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "Online/QVTovrinHttp.h"
#include "Online/QVTovrinSereverConfig.h"
#include "Online/QVTovrinSettings.h"
#include "Online/QVX.h"

namespace {

QVTovrinPageHooks& Hooks() {
    static QVTovrinPageHooks hooks;
    return hooks;
}

constexpr const char* kModuleVersion = "1.5.0";
constexpr const char* kUnknown = "unknown";

const char* const kAccountCodes[9] = {"EN", "FR", "DE", "SP", "IT", "JP", "BR", "KR", "CN"};
const char* const kPromotionCodes[9] = {"EN", "FR", "DE", "SP", "IT", "JP", "BR", "KR", "CH"};
const char* const kReportCodes[10] = {"EN", "EN", "FR", "DE", "SP", "IT", "JP", "BR", "SC", "KR"};

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string HostNameOf(const std::string& url) {
    QVTovrinUrl parts;
    if (url.empty() || !QVTovrinCutUrl(url.c_str(), &parts)) return std::string();
    return Lower(parts.hostName);
}

std::string SchemeOf(const std::string& url) {
    const std::size_t colon = url.find("://");
    return colon == std::string::npos ? std::string() : Lower(url.substr(0, colon));
}

std::string NoSpaces(std::string text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

std::string OrUnknown(const std::string& text) { return text.empty() ? std::string(kUnknown) : text; }

// ---- reports in flight ---------------------------------------------------------
std::mutex g_reportMutex;
std::condition_variable g_reportDone;
int g_reportsInFlight = 0;

constexpr auto kReportTimeLimit = std::chrono::seconds(15);

// Sends one report on its own detached thread; the thread owns its copies.
void SendReport(std::string url, bool post, std::string body) {
    {
        std::lock_guard<std::mutex> lock(g_reportMutex);
        ++g_reportsInFlight;
    }
    std::thread([url = std::move(url), post, body = std::move(body)] {
        QVXDebugLog("sending Game information\n");
        QVTovrinUrl parts;
        if (QVTovrinCutUrl(url.c_str(), &parts)) {
            QVTovrinHttp http(parts.hostField.c_str(), "", parts.path.c_str());
            int result;
            if (post) {
                result = http.sendByPost(url.c_str(), body.c_str());
            } else {
                const std::size_t mark = url.find('?');
                const std::string target = url.substr(0, mark);
                const std::string query = mark == std::string::npos ? std::string() : url.substr(mark + 1);
                result = http.sendByGetNoVersion(target.c_str(), query.c_str());
            }
            const auto end = std::chrono::steady_clock::now() + kReportTimeLimit;
            while (result == 0 && http.IsBusy() && std::chrono::steady_clock::now() < end) {
                http.Run();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            http.Cancel();
        }
        QVXDebugLog("done sending Game information\n");
        // Notified under the lock: a waiter that sees no report in flight
        // may end the program, and with it the condition variable.
        std::lock_guard<std::mutex> lock(g_reportMutex);
        --g_reportsInFlight;
        g_reportDone.notify_all();
    }).detach();
}

// The game code of the last report with more than two characters.
std::mutex g_codeMutex;
std::string g_acceptedCode;

} // namespace

void QVTovrinSetPageHooks(QVTovrinPageHooks hooks) { Hooks() = std::move(hooks); }
const QVTovrinPageHooks& QVTovrinGetPageHooks() { return Hooks(); }

// ---- machine facts ----------------------------------------------------------------

std::string QVTovrinMachineModel() {
    utsname name{};
    if (uname(&name) != 0) return kUnknown;
    return OrUnknown(name.machine);
}

std::string QVTovrinCountryCode() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        // language[_TERRITORY][.codeset][@modifier]
        const std::string locale(value);
        const std::size_t underscore = locale.find('_');
        if (underscore == std::string::npos) return "XX";
        std::string country;
        for (std::size_t i = underscore + 1; i < locale.size() && locale[i] != '.' && locale[i] != '@'; ++i)
            country += locale[i];
        const bool letters = country.size() == 2 && std::isalpha(static_cast<unsigned char>(country[0])) &&
                             std::isalpha(static_cast<unsigned char>(country[1]));
        if (!letters) return "XX";
        for (char& c : country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return country;
    }
    return "XX";
}

std::string QVTovrinMachineAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return kUnknown;
    std::string address;
    for (ifaddrs* entry = list; entry && address.empty(); entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        bool zero = true;
        std::string hex;
        for (int i = 0; i < link->sll_halen && i < 8; ++i) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", link->sll_addr[i]);
            hex += digits;
            zero = zero && link->sll_addr[i] == 0;
        }
        if (!zero) address = hex;
    }
    freeifaddrs(list);
    return OrUnknown(address);
}

std::string QVTovrinEscape(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string QVTovrinPageBase(const std::string& host) {
    if (host.empty()) return std::string();
    std::string base = host.find("://") == std::string::npos ? "https://" + host : host;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::string QVTovrinMd5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr)) return std::string();
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

const char* QVTovrinAccountLanguageCode(int index) { return kAccountCodes[index >= 0 && index < 9 ? index : 0]; }
const char* QVTovrinPromotionLanguageCode(int index) { return kPromotionCodes[index >= 0 && index < 9 ? index : 0]; }
const char* QVTovrinReportLanguageCode(int language) { return kReportCodes[language >= 0 && language < 10 ? language : 0]; }

// ---- the page life cycle ---------------------------------------------------------------

void QVTovrinPageController::setViewRect(int x, int y, int width, int height) {
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
}

void QVTovrinPageController::setGameCode(const char* code) {
    m_gameCode = code ? code : "";
    QVXDebugLog("YOUR_GAME_CODE IS %s\n", m_gameCode.c_str());
}

bool QVTovrinPageController::StartPage(const char* what) {
    m_linkAddress = BuildLink();
    if (m_linkAddress.empty()) {
        QVXDebugLog("%s: no page host is set, the page is skipped\n", what);
        m_wantsToTerminate = true;
        return false;
    }
    m_idle = false;
    m_wantsToTerminate = false;
    QVXDebugLog("%s = %s\n", what, m_linkAddress.c_str());
    const QVTovrinPageHooks& hooks = Hooks();
    if (!hooks.openUrl || !hooks.openUrl(m_linkAddress)) QVXDebugLog("%s: the page could not be opened\n", what);
    m_opened = true;
    return true;
}

bool QVTovrinPageController::PollTerminate() {
    // The page is in the browser: nothing stays to be shown in the game.
    if (m_opened && !m_wantsToTerminate) Quit();
    return m_wantsToTerminate;
}

void QVTovrinPageController::CloseByUser() {
    // A text field of the page has the keyboard: the close is ignored.
    if (m_keyboardShown) return;
    QVXDebugLog("Quitting QZP...\n");
    Quit();
}

void QVTovrinPageController::Prepare(int language, const char* gameCode) {
    setGameCode(gameCode);
    m_language = language >= 0 && language < 9 ? language : 0;
}

std::string QVTovrinPageController::LinkScheme(const std::string& url) {
    QVXDebugLog("55url = %s\n", url.c_str());
    return SchemeOf(url);
}

void QVTovrinPageController::Quit() {
    m_idle = true;
    m_opened = false;
    m_wantsToTerminate = true;
}

bool QVTovrinPageController::HostIs(const std::string& url, const std::string& base) {
    const std::string host = HostNameOf(base);
    return !host.empty() && HostNameOf(url) == host;
}

// ---- the account page ----------------------------------------------------------------

void QVLivehtmlmacViewController::startQVLiveHtmlWithLanguage(int language, const char* gameCode) {
    Prepare(language, gameCode);
    startQzpHtml();
}

void QVLivehtmlmacViewController::startQzpHtml() {
    if (!m_idle) {
        QVXDebugLog("\nreturning...");
        return;
    }
    StartPage("qvliveLinkAddress");
}

int QVLivehtmlmacViewController::LoadQGI() {
    const std::string path = QVTovrinGetSettings().resourceFolder + kQVOconfFile;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        QVXDebugLog("[QVTovrinMPBase] load config - oconf.bar not found \n");
        return 0;
    }
    std::string text;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() < (1u << 20)) text.append(chunk, n);
    std::fclose(file);
    QVTovrinForEachKeyValue(text.data(), text.size(), [this](const char* key, const char* value) {
        if (std::strcmp(key, "QGI") == 0) m_qgi = QVXAtoi(value);
    });
    return 0;
}

std::string QVLivehtmlmacViewController::getQzpLinkAddress() {
    const std::string base = QVTovrinPageBase(QVTovrinGetSettings().accountPageHost);
    if (base.empty()) return std::string();
    LoadQGI();
    return base + "/qvlivemac/login/index?lg=" + QVTovrinAccountLanguageCode(m_language) +
           "&country=" + QVTovrinEscape(QVTovrinCountryCode()) + "&udid=" + QVTovrinEscape(QVTovrinMachineAddress()) +
           "&QGI=" + std::to_string(m_qgi);
}

void QVLivehtmlmacViewController::quitQVLiveHtml() { CloseByUser(); }

QVTovrinLink QVLivehtmlmacViewController::didStartProvisionalLoad(const std::string& url) {
    const QVTovrinSettings& settings = QVTovrinGetSettings();
    const std::string scheme = LinkScheme(url);
    const bool web = scheme == "http" || scheme == "https";
    const std::string video = QVTovrinPageBase(settings.videoPageHost);
    const bool outside =
        scheme == "itms" ||
        (web && (HostIs(url, QVTovrinPageBase(settings.storePageHost)) || HostIs(url, video) ||
                 (!HostNameOf(video).empty() && HostNameOf(url) == "www." + HostNameOf(video)) ||
                 HostIs(url, QVTovrinPageBase(settings.redirectPageHost))));
    if (!outside) return QVTovrinLink::Inside;
    const QVTovrinPageHooks& hooks = Hooks();
    if (hooks.openUrl) hooks.openUrl(url);
    return QVTovrinLink::Outside;
}

std::string QVLivehtmlmacViewController::TrophyReportUrl(const std::string& user, const std::string& password) const {
    const std::string base = QVTovrinPageBase(QVTovrinGetSettings().accountPageHost);
    if (SchemeOf(base) != "https") return std::string();
    std::string salted = QVTovrinGetSettings().trophySalt;
    for (const std::string* value : {&user, &password}) {
        const std::size_t slot = salted.find("%@");
        if (slot != std::string::npos) salted.replace(slot, 2, *value);
    }
    return base + "/scripts/trophies.php?username=" + QVTovrinEscape(user) + "&password=" + QVTovrinEscape(password) +
           "&QGI=" + std::to_string(m_qgi) + "&token=" + QVTovrinMd5Hex(salted);
}

bool QVLivehtmlmacViewController::didFinishLoad(QVTovrinPage& page) {
    QVXDebugLog("terminat\n");
    const std::string user = page.Evaluate("strUserName");
    const std::string password = page.Evaluate("strPassword");
    if (password.empty()) return false;
    const QVTovrinPageHooks& hooks = Hooks();
    if (hooks.saveAccount && hooks.saveAccount(user, password, true) != 0)
        QVXDebugLog("the page's account could not be saved\n");
    // The report carries the login in its query: only over https.
    const std::string url = TrophyReportUrl(user, password);
    if (url.empty()) {
        QVXDebugLog("the trophy report needs an https account host: not sent\n");
        return true;
    }
    SendReport(url, true, "&trophies[]=");
    return true;
}

// ---- the cross-promotion page -------------------------------------------------------------

void qzphtmlmacViewController::startQzpHtmlWithLanguage(int language, const char* gameCode) {
    Prepare(language, gameCode);
    startQzpHtml();
}

void qzphtmlmacViewController::startQzpHtml() {
    if (!m_idle) return;
    StartPage("qzpLinkAddress");
}

std::string qzphtmlmacViewController::getQzpLinkAddress() {
    const std::string base = QVTovrinPageBase(QVTovrinGetSettings().promotionPageHost);
    if (base.empty()) return std::string();
    // No operating-system version call here: "FIRMWARE" stays empty.
    return base + "/redir/qzpmac/index.php?from=" + QVTovrinEscape(OrUnknown(m_gameCode)) +
           "&country=" + QVTovrinEscape(QVTovrinCountryCode()) + "&lg=" + QVTovrinPromotionLanguageCode(m_language) +
           "&udid=" + QVTovrinEscape(QVTovrinMachineAddress()) + "&ver=" + kModuleVersion +
           "&d=" + QVTovrinEscape(NoSpaces(QVTovrinMachineModel())) + "&f=" + "&height=" + std::to_string(m_height - 152);
}

void qzphtmlmacViewController::quitQzpHtml() { CloseByUser(); }

QVTovrinLink qzphtmlmacViewController::didStartProvisionalLoad(const std::string& url) {
    const QVTovrinSettings& settings = QVTovrinGetSettings();
    const std::string scheme = LinkScheme(url);
    const bool web = scheme == "http" || scheme == "https";
    const std::string promotion = QVTovrinPageBase(settings.promotionPageHost);
    QVTovrinUrl parts;
    const bool redirectEntry = web && HostIs(url, promotion) && QVTovrinCutUrl(url.c_str(), &parts) &&
                               parts.path.rfind("/redir/?from", 0) == 0;
    if (scheme == "itms" || (web && HostIs(url, QVTovrinPageBase(settings.storePageHost))) || redirectEntry)
        return QVTovrinLink::InsideQuiet;
    const std::string redirect = QVTovrinPageBase(settings.redirectPageHost);
    if (!redirect.empty() && (url == redirect || url == redirect + "/")) {
        quitQzpHtml();
        return QVTovrinLink::EndView;
    }
    return QVTovrinLink::Inside;
}

// ---- the game-info report ----------------------------------------------------------------

namespace {
std::string InstallDate() {
    const std::string folder = QVTovrinGetSettings().saveFolder;
    const std::string path = folder + "dateI";
    if (!folder.empty()) {
        if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
            char text[64] = {};
            const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
            std::fclose(file);
            if (n > 0) return std::string(text, n);
        }
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d_%H:%M:%S", &local);
    if (!folder.empty()) {
        // Written whole or not at all.
        const std::string temporary = path + ".tmp";
        if (std::FILE* file = std::fopen(temporary.c_str(), "wb")) {
            const bool written = std::fwrite(date, 1, std::strlen(date), file) == std::strlen(date);
            if (std::fclose(file) == 0 && written) std::rename(temporary.c_str(), path.c_str());
            else std::remove(temporary.c_str());
        }
    }
    return date;
}
} // namespace

std::string QZPBuildGameInfoUrl(int language, const char* gameVersion, const char* gameCode,
                                const QVTovrinScreenInfo& screen) {
    const std::string base = QVTovrinPageBase(QVTovrinGetSettings().promotionPageHost);
    if (base.empty()) return std::string();
    if (language < 0 || language > 9) language = 0;
    std::string code;
    {
        std::lock_guard<std::mutex> lock(g_codeMutex);
        if (gameCode && std::strlen(gameCode) > 2)
            g_acceptedCode = gameCode;
        else
            QVXDebugLog("ERROR: to few characters in gamecode\n");
        code = g_acceptedCode.substr(0, 4);
    }
    char window[128];
    std::snprintf(window, sizeof window, "0|%dx%d|%dx%d-%s", screen.screenWidth, screen.screenHeight,
                  screen.viewWidth, screen.viewHeight, screen.fullScreen ? "Fullscreen" : "Windowed");
    const auto value = [](const std::string& text) { return QVTovrinEscape(NoSpaces(OrUnknown(text))); };
    return base + "/redir/iphoneloading.php?game=" + value(code) + "&country=" + value(QVTovrinCountryCode()) +
           "&lg=" + QVTovrinReportLanguageCode(language) + "&ver=" + kModuleVersion +
           "&d=" + value(QVTovrinMachineModel()) + "&f=" + value(window) + "&udid=" + value(QVTovrinMachineAddress()) +
           "&date_r=" + value(InstallDate()) + "&g_ver=" + value(gameVersion ? gameVersion : "");
}

std::string QZPSendGameInfo(int language, const char* gameVersion, const char* gameCode,
                            const QVTovrinScreenInfo& screen) {
    const std::string url = QZPBuildGameInfoUrl(language, gameVersion, gameCode, screen);
    if (url.empty()) {
        QVXDebugLog("game-info report: no promotion host is set, the report is skipped\n");
        return url;
    }
    QVXDebugLog("linkToSend=%s\n", url.c_str());
    SendReport(url, false, std::string());
    return url;
}

bool QVTovrinWaitForReports(int timeoutMs) {
    std::unique_lock<std::mutex> lock(g_reportMutex);
    return g_reportDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_reportsInFlight == 0; });
}

void QVTovrinResetGameInfo() {
    std::lock_guard<std::mutex> lock(g_codeMutex);
    g_acceptedCode.clear();
}
