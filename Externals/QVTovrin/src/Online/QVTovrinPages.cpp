/*
 * Shows the account page and the cross-promotion page in a view made by a hook, and sends the
 * trophy and game-info reports from background threads. A start method stores language and game
 * code, then StartPage builds the address, connects the view's events and loads it; each
 * navigation is classified as a QVTovrinLink, which ApplyLink turns into the view's answer. Free
 * functions gather machine facts and escape them for the queries. Settings are read at the time of
 * use, so they must be filled in before a page starts. Report threads are detached;
 * QVTovrinWaitForReports lets the program wait for them before it ends.
 */
#include "Online/QVTovrinPages.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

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

// A local static is built on the first call, so hooks can be set during static initialisation of
// another source file too.
QVTovrinPageHooks& Hooks() {
    static QVTovrinPageHooks hooks;
    return hooks;
}

constexpr const char* kModuleVersion = "1.5.0";
constexpr const char* kUnknown = "unknown";
constexpr const char* kHardwareModelFile = "/sys/class/dmi/id/product_name";

// The three code tables are not interchangeable. The account and promotion tables differ in their
// last entry, "CN" against "CH", and the report table has ten entries with "EN" twice, so French
// is index 1 for the pages but 2 for a report.
const char* const kAccountCodes[9] = {"EN", "FR", "DE", "SP", "IT", "JP", "BR", "KR", "CN"};
const char* const kPromotionCodes[9] = {"EN", "FR", "DE", "SP", "IT", "JP", "BR", "KR", "CH"};
const char* const kReportCodes[10] = {"EN", "EN", "FR", "DE", "SP", "IT", "JP", "BR", "SC", "KR"};

const char* const kLoadingTexts[9] = {"Loading...",    "Chargement...", "L\u00e4dt...",
                                      "Cargando...",   "Caricamento in corso...", "Loading\u2026",
                                      "Carregando...", "\ubd88\ub7ec\uc624\ub294 \uc911...", "\u8f7d\u5165\u4e2d\u2026\u2026"};
// Same index order as kLoadingTexts, so both must change together: the long text at index 4 has
// the width 190. BarLayout also places the spinner by this width.
const int kLabelWidths[9] = {100, 130, 75, 110, 190, 100, 120, 120, 100};
const char* const kOkTexts[9] = {"OK", "OK", "OK", "Acep.", "OK", "OK", "OK", "OK", "OK"};
constexpr const char* kEnglishError = "Cannot connect to server. No network found. Please try again later.";
const char* const kErrorTexts[9] = {
    kEnglishError,
    "Impossible de se connecter au serveur. Aucun r\u00e9seau trouv\u00e9. Veuillez r\u00e9essayer plus tard.",
    "Verbindung zum Server konnte nicht hergestellt werden. Kein Netzwerk gefunden. Versuche es bitte sp\u00e4ter "
    "noch einmal.",
    "No se puede conectar con el servidor. No se encuentra ninguna red de conexi\u00f3n. Por favor, int\u00e9ntalo "
    "m\u00e1s tarde.",
    "Impossibile connettersi al server. Rete non trovata. Si prega di riprovare pi\u00f9 tardi.",
    "\u30b5\u30fc\u30d0\u30fc\u306b\u63a5\u7d9a\u3067\u304d\u307e\u305b\u3093\u3002\u30cd\u30c3\u30c8\u30ef"
    "\u30fc\u30af\u304c\u898b\u3064\u304b\u308a\u307e\u305b\u3093\u3002\u306e\u3061\u307b\u3069\u3082\u3046"
    "\u4e00\u5ea6\u304a\u8a66\u3057\u304f\u3060\u3055\u3044\u3002",
    kEnglishError,
    kEnglishError,
    kEnglishError,
};

// An index outside 0 to 8 falls back to entry 0, so the text tables must keep nine entries each
// with English first.
int TextIndex(int index) { return index >= 0 && index < 9 ? index : 0; }

// The name of the close button's picture among the resources.
constexpr const char* kCloseButtonFile = "close_but.png";

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Gives an empty name for an empty or uncuttable URL. Callers must test for that, since two empty
// names would compare equal.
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

// A URL as it may be logged: the value of every "password" query field is
// replaced.
std::string Redacted(const std::string& url) {
    std::string out = url;
    for (std::size_t at = out.find("password="); at != std::string::npos; at = out.find("password=", at + 1)) {
        // The match must be a whole field name, so it has to follow "?" or "&".
        if (at > 0 && out[at - 1] != '?' && out[at - 1] != '&') continue;
        const std::size_t start = at + 9;
        const std::size_t end = out.find_first_of("&#", start);
        const std::size_t length = (end == std::string::npos ? out.size() : end) - start;
        // "?username=a&password=b&QGI=1" becomes "?username=a&password=(hidden)&QGI=1". An empty
        // value stays empty. The replacement doesn't contain the searched text, so the loop can't
        // find it again.
        if (length > 0) out.replace(start, length, "(hidden)");
    }
    return out;
}

// An "http://" or "https://" address without blanks, quotes or control
// characters: the only kind a page view loads.
bool IsPlainWebAddress(const std::string& url) {
    const std::string scheme = SchemeOf(url);
    if ((scheme != "http" && scheme != "https") || url.size() <= scheme.size() + 3) return false;
    // The cast matters where char is signed: bytes of 0x80 and above would be negative and be
    // refused as control characters.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == 0x7F) return false;
    return true;
}

std::string OrUnknown(const std::string& text) { return text.empty() ? std::string(kUnknown) : text; }

// ---- reports in flight ---------------------------------------------------------
std::mutex g_reportMutex;
std::condition_variable g_reportDone;
// Guarded by g_reportMutex. SendReport raises it and the report's thread lowers it.
int g_reportsInFlight = 0;

constexpr auto kReportTimeLimit = std::chrono::seconds(15);

// Sends one report on its own detached thread; the thread owns its copies.
void SendReport(std::string url, bool post, std::string body) {
    {
        // Counted on the calling thread before the new thread starts, so a wait right after
        // SendReport can't miss the report. The block frees the lock before the thread is made.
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
            // This thread drives the transfer itself by calling Run. A nonzero result means there
            // is nothing to wait for, and the steady clock keeps the limit right when the system
            // time is changed.
            while (result == 0 && http.IsBusy() && std::chrono::steady_clock::now() < end) {
                http.Run();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // Reached after a finished transfer as well as at the time limit, where it ends the
            // one still running.
            http.Cancel();
        }
        QVXDebugLog("done sending Game information\n");
        // Notified under the lock: a waiter that sees no report in flight
        // may end the program, and with it the condition variable.
        std::lock_guard<std::mutex> lock(g_reportMutex);
        // Also reached when the URL could not be cut; otherwise the count would stay up and a
        // waiter would run into its timeout.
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
    // The machine field names the processor type, such as "x86_64", not the product;
    // QVTovrinHardwareModel gives the latter.
    utsname name{};
    if (uname(&name) != 0) return kUnknown;
    return OrUnknown(name.machine);
}

// A null path means the system's own file. A missing or empty file, or one with line ends alone,
// gives "unknown"; at most 255 bytes are used.
std::string QVTovrinHardwareModel(const char* path) {
    // The firmware's product name is this system's form of the hardware model.
    std::string model;
    if (std::FILE* file = std::fopen(path ? path : kHardwareModelFile, "rb")) {
        char text[256] = {};
        const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
        std::fclose(file);
        model.assign(text, n);
    }
    while (!model.empty() && (model.back() == '\n' || model.back() == '\r')) model.pop_back();
    return OrUnknown(model);
}

std::string QVTovrinCountryCode() {
    // The first variable that isn't empty decides, in the order of precedence POSIX gives them.
    // LC_ALL "C" therefore gives "XX" even when LANG is "fr_FR.UTF-8".
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        // language[_TERRITORY][.codeset][@modifier]
        const std::string locale(value);
        const std::size_t underscore = locale.find('_');
        if (underscore == std::string::npos) return "XX";
        std::string country;
        // Takes the part between "_" and the codeset or modifier: "de_DE.UTF-8" gives "DE". A
        // territory that isn't two letters, such as the one in "es_419", ends as "XX".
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

namespace {
// The bytes of an IPv4 or IPv6 address, with their count; 0 for another family.
int AddressBytes(const sockaddr* address, const unsigned char*& bytes) {
    // An interface entry may lack an address or a netmask; null then counts as another family. For
    // the known families, bytes points into the address itself and is valid only as long as that
    // is.
    if (!address) return 0;
    if (address->sa_family == AF_INET) {
        bytes = reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
        return 4;
    }
    if (address->sa_family == AF_INET6) {
        bytes = reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
        return 16;
    }
    return 0;
}

// Whether the destination is the source itself or on the network of the
// interface that holds the source address.
bool IsDirect(const sockaddr* destination, const sockaddr* source) {
    const unsigned char* to = nullptr;
    const unsigned char* from = nullptr;
    const int size = AddressBytes(destination, to);
    // Addresses of different families have different sizes, 4 and 16 bytes, and can't be compared.
    if (size == 0 || AddressBytes(source, from) != size) return false;
    if (std::memcmp(to, from, static_cast<std::size_t>(size)) == 0) return true;
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0) return false;
    bool direct = false;
    for (const ifaddrs* entry = first; entry && !direct; entry = entry->ifa_next) {
        const unsigned char* own = nullptr;
        const unsigned char* mask = nullptr;
        // From here on all three byte arrays have the same size, which the comparisons below rely
        // on.
        if (AddressBytes(entry->ifa_addr, own) != size || AddressBytes(entry->ifa_netmask, mask) != size) continue;
        if (std::memcmp(own, from, static_cast<std::size_t>(size)) != 0) continue;
        // A loopback source means that the destination is reached within this machine, so the
        // netmask isn't consulted.
        if (entry->ifa_flags & IFF_LOOPBACK) {
            direct = true;
            break;
        }
        direct = true;
        // Compares just the network bits. With mask byte 252, bytes 1 and 2 both give 0 and match;
        // with 255 they differ and the destination lies behind a router. The search then goes on,
        // as another entry may hold the same address.
        for (int i = 0; i < size; ++i)
            if ((to[i] & mask[i]) != (own[i] & mask[i])) direct = false;
    }
    freeifaddrs(first);
    return direct;
}
} // namespace

// The result tells whether the host name could be looked up, not whether the host can be reached:
// true with flags 0 means that no address had a route. The name look-up can block the caller.
bool QVTovrinHostReachabilityFlags(const std::string& host, unsigned& flags) {
    flags = 0;
    if (host.empty()) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // Port 9 only gives the route look-up a destination; nothing is sent to it.
    if (getaddrinfo(host.c_str(), "9", &hints, &found) != 0 || !found) return false;
    // Ends at the first address with a route, so the direct flag describes that same address.
    for (const addrinfo* entry = found; entry && !(flags & kQVTovrinReachable); entry = entry->ai_next) {
        const int fd = ::socket(entry->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        // A datagram socket's connect picks the route and the source address
        // without a packet on the wire.
        if (::connect(fd, entry->ai_addr, entry->ai_addrlen) == 0) {
            flags |= kQVTovrinReachable;
            sockaddr_storage source{};
            socklen_t length = sizeof source;
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&source), &length) == 0 &&
                IsDirect(entry->ai_addr, reinterpret_cast<const sockaddr*>(&source)))
                flags |= kQVTovrinDirect;
        }
        ::close(fd);
    }
    freeaddrinfo(found);
    return true;
}

// The flags are compared as a whole, not bit by bit: reachable alone gives 1, but reachable
// together with direct gives 3. Unread or empty flags give 0.
int QVTovrinNetworkAvailability(bool flagsRead, unsigned flags) {
    if (!flagsRead || flags == 0) return 0;
    if (flags == kQVTovrinReachable) return 1;
    if (flags == kQVTovrinTransientConnection) return 2;
    return 3;
}

std::string QVTovrinMachineAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return kUnknown;
    std::string address;
    for (ifaddrs* entry = list; entry && address.empty(); entry = entry->ifa_next) {
        // Packet-family entries carry the hardware address. The address pointer may be null and
        // must be tested before its family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        bool zero = true;
        std::string hex;
        // sll_addr has room for 8 bytes, while sll_halen may state more, hence the second bound.
        // Bytes 0x0a and 0x1b give "0a1b", without separators.
        for (int i = 0; i < link->sll_halen && i < 8; ++i) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", link->sll_addr[i]);
            hex += digits;
            zero = zero && link->sll_addr[i] == 0;
        }
        // An address of zeros alone identifies nothing, so the search goes on to the next
        // interface.
        if (!zero) address = hex;
    }
    freeifaddrs(list);
    // No interface with a hardware address: "Unknown", as the account page has it.
    return address.empty() ? std::string("Unknown") : address;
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

// The 16 bytes of the digest give 32 lowercase hex digits. An empty result means that the digest
// could not be made.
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
const char* QVTovrinLoadingText(int index) { return kLoadingTexts[TextIndex(index)]; }
int QVTovrinLoadingLabelWidth(int index) { return kLabelWidths[TextIndex(index)]; }
const char* QVTovrinOkButtonText(int index) { return kOkTexts[TextIndex(index)]; }
const char* QVTovrinConnectionErrorText(int index) { return kErrorTexts[TextIndex(index)]; }

// ---- the page life cycle ---------------------------------------------------------------

QVTovrinPageController::QVTovrinPageController() = default;
QVTovrinPageController::~QVTovrinPageController() = default;

// Without a view the numbers are just kept and StartPage applies them; with one the new layout
// takes effect at once.
void QVTovrinPageController::setViewRect(int x, int y, int width, int height) {
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    if (m_view) m_view->SetLayout(Layout());
}

void QVTovrinPageController::setGameCode(const char* code) {
    m_gameCode = code ? code : "";
    QVXDebugLog("YOUR_GAME_CODE IS %s\n", m_gameCode.c_str());
}

// With the English label width 100 the spinner starts at 82 and ends at 102. In a frame 800 wide
// the close button spans 750 to 785. The page area is left for the subclass's Layout to fill in.
QVTovrinPageLayout QVTovrinPageController::BarLayout() const {
    // The bar's parts keep their distances from the frame's top edge.
    QVTovrinPageLayout layout;
    layout.frame = {m_x, m_y, m_width, m_height};
    const int labelWidth = QVTovrinLoadingLabelWidth(m_language);
    layout.label = {5, 24, labelWidth, 25};
    layout.spinner = {labelWidth - 18, 27, 20, 20};
    layout.closeButton = {m_width - 50, 24, 35, 26};
    return layout;
}

// Returns false only when no view could be made. An address that can't be loaded still opens the
// view, shows the failure and returns true. The text in what serves the log alone.
bool QVTovrinPageController::StartPage(const char* what) {
    m_linkAddress = BuildLink();
    // A page that cannot be loaded (no host, or an address that is not a
    // plain web address) is a failed load: the view says so in words and
    // the player closes it.
    bool loadable = true;
    if (m_linkAddress.empty()) {
        QVXDebugLog("%s: no page host is set, the page cannot be loaded\n", what);
        loadable = false;
    } else if (!IsPlainWebAddress(m_linkAddress)) {
        QVXDebugLog("%s: the page's address is not a plain web address, the page is not loaded\n", what);
        loadable = false;
    }
    const QVTovrinPageHooks& hooks = Hooks();
    m_view = hooks.createView ? hooks.createView() : nullptr;
    if (!m_view) {
        QVXDebugLog("%s: no page view can be shown, the page is skipped\n", what);
        m_wantsToTerminate = true;
        return false;
    }
    // Marks the page as open: the start methods do nothing until Quit sets this again.
    m_idle = false;
    m_wantsToTerminate = false;
    m_keyboardShown = false;
    QVXDebugLog("%s = %s\n", what, LoggedLink().c_str());
    // The handlers hold a plain this, so they must not be called once the controller is gone.
    QVTovrinPageView::Events events;
    events.navigation = [this](const std::string& url) { return OnNavigation(url); };
    events.loaded = [this](const std::string& url) { OnLoaded(url); };
    events.failed = [this](const std::string&, bool cancelled) { OnFailed(cancelled); };
    events.closePressed = [this](bool textFieldFocused) {
        // Taken from the view at the moment of the press, because CloseByUser decides by it.
        m_keyboardShown = textFieldFocused;
        CloseByUser();
    };
    events.newWindowRefused = [] { QVXDebugLog("pe aici...\n"); };
    // The handlers go in before Load, so that the first navigation already passes through
    // OnNavigation.
    m_view->SetEvents(std::move(events));
    m_view->SetLayout(Layout());
    m_view->SetLoadingText(QVTovrinLoadingText(m_language));
    // The folder and file name are joined without a separator, so resourceFolder must end with
    // "/".
    m_view->SetCloseImage(QVTovrinGetSettings().resourceFolder + kCloseButtonFile);
    m_view->SetTrustedAuthorities(QVTovrinGetSettings().caBundle);
    m_view->ShowLoading(true);
    m_view->Show();
    if (!loadable) {
        // Done only now because the alert needs a view; Load is never called for such an address.
        OnFailed(false);
        return true;
    }
    m_view->Load(m_linkAddress);
    return true;
}

void QVTovrinPageController::CloseByUser() {
    // A text field of the page has the keyboard: the close is ignored.
    if (m_keyboardShown) return;
    QVXDebugLog(QuitText());
    Quit();
}

// The stored language is within 0 to 8 afterwards, whatever came in.
void QVTovrinPageController::Prepare(int language, const char* gameCode) {
    setGameCode(gameCode);
    m_language = language >= 0 && language < 9 ? language : 0;
}

std::string QVTovrinPageController::LinkScheme(const std::string& url) {
    QVXDebugLog("55url = %s\n", Redacted(url).c_str());
    return SchemeOf(url);
}

// Can run inside one of the view's own handlers, such as the close press. The view is therefore
// stopped and hidden but not destroyed, which would pull it away from under its caller.
void QVTovrinPageController::Quit() {
    m_idle = true;
    m_wantsToTerminate = true;
    if (m_view) {
        m_view->StopLoading();
        m_view->Hide();
    }
}

// True for the two inside kinds, false for the others. Inside also turns the loading sign on, as a
// new page is coming, while InsideQuiet turns it off. Without a view just the answer is given.
bool QVTovrinPageController::ApplyLink(QVTovrinLink link) {
    if (!m_view) return link == QVTovrinLink::Inside || link == QVTovrinLink::InsideQuiet;
    switch (link) {
    case QVTovrinLink::Inside:
        m_view->ShowLoading(true);
        return true;
    case QVTovrinLink::InsideQuiet:
        m_view->ShowLoading(false);
        return true;
    case QVTovrinLink::Outside:
    case QVTovrinLink::EndView:
        m_view->ShowLoading(false);
        return false;
    }
    return false;
}

void QVTovrinPageController::OnFailed(bool cancelled) {
    // A cancelled load isn't a connection error, so the player gets no alert for it.
    if (cancelled || !m_view) return;
    m_view->Alert(QVTovrinConnectionErrorText(m_language), QVTovrinOkButtonText(m_language));
    m_view->ShowLoading(false);
}

// Whole host names are compared without regard to case, scheme or port, and a subdomain doesn't
// match. The empty test keeps an unset host from matching an address that has no host either.
bool QVTovrinPageController::HostIs(const std::string& url, const std::string& base) {
    const std::string host = HostNameOf(base);
    return !host.empty() && HostNameOf(url) == host;
}

bool QVTovrinPageController::IsStorePage(const std::string& url) {
    const QVTovrinSettings& settings = QVTovrinGetSettings();
    return HostIs(url, QVTovrinPageBase(settings.storePageHost)) ||
           HostIs(url, QVTovrinPageBase(settings.secondStorePageHost));
}

// ---- the account page ----------------------------------------------------------------

void QVLivehtmlmacViewController::startQVLiveHtmlWithLanguage(int language, const char* gameCode) {
    Prepare(language, gameCode);
    startQzpHtml();
}

void QVLivehtmlmacViewController::startQzpHtml() {
    // The start method above has already stored the new language and game code by now, so a call
    // while the page is open changes those but opens nothing.
    if (!m_idle) {
        QVXDebugLog("\nreturning...");
        return;
    }
    StartPage("qvliveLinkAddress");
}

// Looks the host up anew on each call and may block for as long as that takes. An unset
// reachability host gives 0.
int QVTovrinPageController::checkForNetworkAvailability() const {
    unsigned flags = 0;
    const bool read = QVTovrinHostReachabilityFlags(QVTovrinGetSettings().reachabilityHost, flags);
    return QVTovrinNetworkAvailability(read, flags);
}

// The result is 0 in either case. A missing file or a file without the key leaves m_qgi as it was.
int QVLivehtmlmacViewController::LoadQGI() {
    const std::string path = QVTovrinGetSettings().resourceFolder + kQVOconfFile;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        QVXDebugLog("[QVTovrinMPBase] load config - oconf.bar not found \n");
        return 0;
    }
    // Reading stops once the text holds 1,048,576 bytes, which bounds the memory a very large file
    // could take.
    std::string text;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() < (1u << 20)) text.append(chunk, n);
    std::fclose(file);
    QVTovrinForEachKeyValue(text.data(), text.size(), [this](const char* key, const char* value) {
        // Each match overwrites the last, so the final "QGI" entry handed over wins.
        if (std::strcmp(key, "QGI") == 0) m_qgi = QVXAtoi(value);
    });
    return 0;
}

std::string QVLivehtmlmacViewController::getQzpLinkAddress() {
    const std::string base = QVTovrinPageBase(QVTovrinGetSettings().accountPageHost);
    if (base.empty()) return std::string();
    // The saved login travels only over https; elsewhere (or without a
    // saved account) both values are empty.
    m_linkUser.clear();
    m_linkPassword.clear();
    const QVTovrinPageHooks& hooks = Hooks();
    std::string user, password;
    if (SchemeOf(base) == "https" && hooks.loadAccount && hooks.loadAccount(user, password) == 0) {
        m_linkUser = QVTovrinEscape(user);
        m_linkPassword = QVTovrinEscape(password);
    }
    const std::string address = QVTovrinEscape(QVTovrinMachineAddress());
    // Must come before the address is put together, which uses m_qgi. The trophy report later
    // sends the same value.
    LoadQGI();
    return base + "/qvlivemac/login/index?lg=" + QVTovrinAccountLanguageCode(m_language) +
           "&country=" + QVTovrinEscape(QVTovrinCountryCode()) + "&udid=" + address + "&QGI=" + std::to_string(m_qgi) +
           "&username=" + m_linkUser + "&password=" + m_linkPassword;
}

// The saved password never reaches the log.
std::string QVLivehtmlmacViewController::LoggedLink() const { return Redacted(m_linkAddress); }

QVTovrinPageLayout QVLivehtmlmacViewController::Layout() const {
    QVTovrinPageLayout layout = BarLayout();
    // The page fills the rest below the 52 units of the bar: a height of 600 leaves 548.
    layout.page = {0, 52, m_width, m_height - 52};
    return layout;
}

bool QVLivehtmlmacViewController::OnNavigation(const std::string& url) {
    return ApplyLink(didStartProvisionalLoad(url));
}

bool QVLivehtmlmacViewController::IsAccountPage(const std::string& url) const {
    const std::string base = QVTovrinPageBase(QVTovrinGetSettings().accountPageHost);
    // Only a web host owns pages: a host without a web scheme would match
    // an address without one.
    const std::string scheme = SchemeOf(base);
    if ((scheme != "http" && scheme != "https") || SchemeOf(url) != scheme || !HostIs(url, base)) return false;
    QVTovrinUrl page, account;
    // HostIs looks at the name alone, so the host fields are compared too, as the schemes were
    // above. OnLoaded reads the login only from a page that passes all of this.
    return QVTovrinCutUrl(url.c_str(), &page) && QVTovrinCutUrl(base.c_str(), &account) &&
           Lower(page.hostField) == Lower(account.hostField);
}

void QVLivehtmlmacViewController::OnLoaded(const std::string& url) {
    QVXDebugLog("terminat\n");
    if (!m_view) return;
    m_view->ShowLoading(false);
    QVXDebugLog("finish loading web view...");
    QVXDebugLog("55url = %s\n", Redacted(url).c_str());
    QVXDebugLog("end finish loading web view...");
    // Only the account service's own pages report a login.
    if (!IsAccountPage(url)) return;
    // The values arrive through a callback, so didFinishLoad runs when the view delivers them, not
    // necessarily before OnLoaded returns.
    m_view->Evaluate({"strUserName", "strPassword"}, [this](const std::vector<std::string>& values) {
        // Wraps the delivered values as a QVTovrinPage, so that didFinishLoad can ask for them by
        // expression as it would ask a page.
        struct Values : QVTovrinPage {
            std::string user, password;
            std::string Evaluate(const std::string& expression) override {
                return expression == "strUserName" ? user : expression == "strPassword" ? password : std::string();
            }
        } page;
        // Missing values become empty text, and an empty password makes didFinishLoad stop without
        // saving or sending.
        page.user = values.size() > 0 ? values[0] : std::string();
        page.password = values.size() > 1 ? values[1] : std::string();
        didFinishLoad(page);
    });
}

void QVLivehtmlmacViewController::quitQVLiveHtml() { CloseByUser(); }

QVTovrinLink QVLivehtmlmacViewController::didStartProvisionalLoad(const std::string& url) {
    const QVTovrinSettings& settings = QVTovrinGetSettings();
    const std::string scheme = LinkScheme(url);
    const bool web = scheme == "http" || scheme == "https";
    const std::string video = QVTovrinPageBase(settings.videoPageHost);
    const bool outside =
        scheme == "itms" ||
        (web && (IsStorePage(url) || HostIs(url, video) ||
                 (!HostNameOf(video).empty() && HostNameOf(url) == "www." + HostNameOf(video)) ||
                 HostIs(url, QVTovrinPageBase(settings.redirectPageHost))));
    if (outside) {
        const QVTovrinPageHooks& hooks = Hooks();
        if (hooks.openUrl) hooks.openUrl(url);
        return QVTovrinLink::Outside;
    }
    // The whole address must be equal, so a trailing slash makes a difference. An address that
    // also counts as outside never gets here.
    if (!settings.communityPageUrl.empty() && url == settings.communityPageUrl) {
        quitQVLiveHtml();
        return QVTovrinLink::EndView;
    }
    return QVTovrinLink::Inside;
}

std::string QVLivehtmlmacViewController::TrophyReportUrl(const std::string& user, const std::string& password) const {
    const std::string base = QVTovrinPageBase(QVTovrinGetSettings().accountPageHost);
    if (SchemeOf(base) != "https") return std::string();
    std::string salted = QVTovrinGetSettings().trophySalt;
    if (salted.empty()) return std::string();
    // The first "%@" takes the user and the next one the password: "k%@-%@" with "ann" and "pw"
    // gives "kann-pw". The digest is made from the raw texts, while the query carries them
    // escaped.
    for (const std::string* value : {&user, &password}) {
        const std::size_t slot = salted.find("%@");
        if (slot != std::string::npos) salted.replace(slot, 2, *value);
    }
    return base + "/scripts/trophies.php?username=" + QVTovrinEscape(user) + "&password=" + QVTovrinEscape(password) +
           "&QGI=" + std::to_string(m_qgi) + "&token=" + QVTovrinMd5Hex(salted);
}

// False means just that the page held no password. A failed save or an unsent report is logged and
// still returns true.
bool QVLivehtmlmacViewController::didFinishLoad(QVTovrinPage& page) {
    const std::string user = page.Evaluate("strUserName");
    const std::string password = page.Evaluate("strPassword");
    if (password.empty()) return false;
    const QVTovrinPageHooks& hooks = Hooks();
    if (hooks.saveAccount && hooks.saveAccount(user, password, true) != 0)
        QVXDebugLog("the page's account could not be saved\n");
    if (QVTovrinGetSettings().trophySalt.empty()) {
        QVXDebugLog("the trophy report has no token text set: not sent\n");
        return true;
    }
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

// The address is empty when no promotion host is set, which StartPage treats as a failed load.
// Blanks in the machine name are dropped before escaping, so no "%20" appears there, and a missing
// game code is sent as "unknown".
std::string qzphtmlmacViewController::getQzpLinkAddress() {
    const std::string base = QVTovrinPageBase(QVTovrinGetSettings().promotionPageHost);
    if (base.empty()) return std::string();
    // No operating-system version call here: "FIRMWARE" stays empty. The
    // page asks for the device's serial number, which this machine gives no
    // game to read: "unknown".
    return base + "/redir/qzpmac/index.php?from=" + QVTovrinEscape(OrUnknown(m_gameCode)) +
           "&country=" + QVTovrinEscape(QVTovrinCountryCode()) + "&lg=" + QVTovrinPromotionLanguageCode(m_language) +
           "&udid=unknown&ver=" + kModuleVersion +
           "&d=" + QVTovrinEscape(NoSpaces(QVTovrinMachineModel())) + "&f=" + "&height=" + std::to_string(m_height - 152);
}

void qzphtmlmacViewController::quitQzpHtml() { CloseByUser(); }

QVTovrinPageLayout qzphtmlmacViewController::Layout() const {
    QVTovrinPageLayout layout = BarLayout();
    // Unlike the account page this one leaves a strip below: at height 600 the page spans 50 to
    // 578, with 22 units free.
    layout.page = {0, 50, m_width, m_height - 72};
    return layout;
}

bool qzphtmlmacViewController::OnNavigation(const std::string& url) { return ApplyLink(didStartProvisionalLoad(url)); }

void qzphtmlmacViewController::OnLoaded(const std::string&) {
    QVXDebugLog("terminat\n");
    if (m_view) m_view->ShowLoading(false);
}

QVTovrinLink qzphtmlmacViewController::didStartProvisionalLoad(const std::string& url) {
    const QVTovrinSettings& settings = QVTovrinGetSettings();
    const std::string scheme = LinkScheme(url);
    const bool web = scheme == "http" || scheme == "https";
    const std::string promotion = QVTovrinPageBase(settings.promotionPageHost);
    QVTovrinUrl parts;
    // A find at position 0 is a prefix test on the path. The page's own start address continues
    // with "/redir/qzpmac/" and so isn't taken for a redirect entry.
    const bool redirectEntry = web && HostIs(url, promotion) && QVTovrinCutUrl(url.c_str(), &parts) &&
                               parts.path.rfind("/redir/?from", 0) == 0;
    // Store links stay in this view, with the loading sign off, where the account page would hand
    // them to the openUrl hook.
    if (scheme == "itms" || (web && IsStorePage(url)) || redirectEntry)
        return QVTovrinLink::InsideQuiet;
    const std::string redirect = QVTovrinPageBase(settings.redirectPageHost);
    const bool community = !settings.communityPageUrl.empty() && url == settings.communityPageUrl;
    // Just the root of the redirect host, with or without its slash, closes the page; a deeper
    // path there is loaded like any other.
    if (community || (!redirect.empty() && (url == redirect || url == redirect + "/"))) {
        quitQzpHtml();
        return QVTovrinLink::EndView;
    }
    return QVTovrinLink::Inside;
}

// ---- the game-info report ----------------------------------------------------------------

namespace {
// The first call with a save folder writes the current local time to "dateI", and later calls
// return that text, so the date stays fixed. Without a folder each call gives the current time and
// stores nothing.
std::string InstallDate() {
    const std::string folder = QVTovrinGetSettings().saveFolder;
    // Joined without a separator, so saveFolder must end with "/".
    const std::string path = folder + "dateI";
    if (!folder.empty()) {
        // The save folder is the game's own folder under the user's data
        // folder: its last name is the game's name.
        std::string name = folder;
        while (!name.empty() && name.back() == '/') name.pop_back();
        // Takes the last part of the path for the log: "a/b/" gives "b", and a name without a
        // slash is used whole.
        name = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
        QVXDebugLog("QZP bundleName %s\n", name.c_str());
        QVXDebugLog("QZP path %s\n", folder.c_str());
        if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
            char text[64] = {};
            const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
            std::fclose(file);
            // An empty file counts as missing and is written again below.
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
        // The text goes to a neighbouring file first and the rename puts it in place in one step.
        // The result of fclose counts because buffered bytes may fail to reach the disk only
        // there.
        if (std::FILE* file = std::fopen(temporary.c_str(), "wb")) {
            const bool written = std::fwrite(date, 1, std::strlen(date), file) == std::strlen(date);
            if (std::fclose(file) == 0 && written) std::rename(temporary.c_str(), path.c_str());
            else std::remove(temporary.c_str());
        }
    }
    return date;
}
} // namespace

// Besides building the text this may write the install date file and replace the remembered game
// code. An empty result means that no promotion host is set.
std::string QZPBuildGameInfoUrl(int language, const char* gameVersion, const char* gameCode,
                                const QVTovrinScreenInfo& screen) {
    const std::string base = QVTovrinPageBase(QVTovrinGetSettings().promotionPageHost);
    if (base.empty()) return std::string();
    if (language < 0 || language > 9) language = 0;
    std::string code;
    {
        std::lock_guard<std::mutex> lock(g_codeMutex);
        // A code of three or more characters replaces the remembered one; a shorter or null code
        // falls back on it. "ABCDE" is remembered whole and sent as "ABCD". If none was accepted
        // yet, the code goes out as "unknown".
        if (gameCode && std::strlen(gameCode) > 2)
            g_acceptedCode = gameCode;
        else
            QVXDebugLog("ERROR: to few characters in gamecode\n");
        code = g_acceptedCode.substr(0, 4);
    }
    char window[128];
    // A window of 1280 by 720 on a 1920 by 1080 screen gives "0|1920x1080|1280x720-Windowed"; the
    // escape below turns each "|" into "%7C".
    std::snprintf(window, sizeof window, "0|%dx%d|%dx%d-%s", screen.screenWidth, screen.screenHeight,
                  screen.viewWidth, screen.viewHeight, screen.fullScreen ? "Fullscreen" : "Windowed");
    // The order matters: empty text becomes "unknown" first, then blanks are dropped, and last the
    // rest is escaped. "My PC" becomes "MyPC".
    const auto value = [](const std::string& text) { return QVTovrinEscape(NoSpaces(OrUnknown(text))); };
    return base + "/redir/iphoneloading.php?game=" + value(code) + "&country=" + value(QVTovrinCountryCode()) +
           "&lg=" + QVTovrinReportLanguageCode(language) + "&ver=" + kModuleVersion +
           "&d=" + value(QVTovrinHardwareModel()) + "&f=" + value(window) + "&udid=" + value(QVTovrinMachineAddress()) +
           "&date_r=" + value(InstallDate()) + "&g_ver=" + value(gameVersion ? gameVersion : "");
}

// A returned address says that the report was started, not that it arrived; an empty one says that
// it was skipped.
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
    // The condition is tested before waiting, so the call returns true at once when nothing is in
    // flight. False means that the time ran out with a report still under way.
    return g_reportDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_reportsInFlight == 0; });
}

// After this a code of fewer than three characters has nothing to fall back on until a longer one
// is accepted.
void QVTovrinResetGameInfo() {
    std::lock_guard<std::mutex> lock(g_codeMutex);
    g_acceptedCode.clear();
}
