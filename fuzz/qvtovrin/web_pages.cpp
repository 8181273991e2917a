// The account and cross-promotion pages' URL building and link rules on
// hostile settings and page addresses. The input is lines: the account,
// promotion, store, video and redirect hosts, the community page, the saved
// user name and password, the game code, then the addresses the pages ask
// for. Checked on each:
// - every page and report URL starts with its host's base and carries only
//   escaped query values (no value adds a field);
// - the saved login goes only towards an https account host, and its
//   password never reaches the log;
// - a page reports a login only when its address is the account host's own
//   (same scheme and host field, read the way a browser reads it);
// - only an address the rules send outside reaches the URL opener, exactly
//   as asked; only the community page or the redirect service ends a view.
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Online/QVTovrinPages.h"
#include "Online/QVTovrinSettings.h"
#include "Online/QVX.h"

// A broken rule names its line before the fuzzer stops.
#define FAIL() (std::fprintf(stderr, "web_pages: the check at line %d failed\n", __LINE__), __builtin_trap())

namespace {

class NullView : public QVTovrinPageView {
public:
    void SetEvents(Events events) override { m_events = std::move(events); }
    void SetLayout(const QVTovrinPageLayout&) override {}
    void SetLoadingText(const std::string&) override {}
    void SetCloseImage(const std::string&) override {}
    void SetTrustedAuthorities(const std::string&) override {}
    void ShowLoading(bool) override {}
    void Show() override {}
    void Hide() override {}
    void Load(const std::string&) override {}
    void StopLoading() override {}
    void Evaluate(const std::vector<std::string>&, std::function<void(const std::vector<std::string>&)>) override {}
    void Alert(const std::string&, const std::string&) override {}

private:
    Events m_events;
};

std::string g_log;
std::vector<std::string> g_opened;
std::string g_user, g_password;
bool g_haveAccount = false;

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool Unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// The query of a built URL: fields "name=value" joined by "&", each value
// escaped (unreserved bytes and "%XX").
void CheckQuery(const std::string& url, const std::string& base, const char* path) {
    if (url.rfind(base + path + "?", 0) != 0) FAIL();
    const std::string query = url.substr(base.size() + std::char_traits<char>::length(path) + 1);
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string field = query.substr(start, end - start);
        const std::size_t equals = field.find('=');
        if (equals == std::string::npos || equals == 0) FAIL();
        for (std::size_t i = equals + 1; i < field.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(field[i]);
            if (c == '%') {
                if (i + 2 >= field.size() || !std::isxdigit(static_cast<unsigned char>(field[i + 1])) ||
                    !std::isxdigit(static_cast<unsigned char>(field[i + 2])))
                    FAIL();
                i += 2;
            } else if (!Unreserved(c)) {
                FAIL();
            }
        }
        start = end + 1;
    }
}

// The scheme and authority of an address the way a browser reads a web
// address: "scheme:" then any run of "/" and "\", the authority up to the
// first "/", "\", "?" or "#".
bool BrowserOrigin(const std::string& url, std::string& scheme, std::string& authority) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    scheme = Lower(url.substr(0, colon));
    std::size_t at = colon + 1;
    while (at < url.size() && (url[at] == '/' || url[at] == '\\')) ++at;
    const std::size_t end = url.find_first_of("/\\?#", at);
    authority = Lower(url.substr(at, end == std::string::npos ? std::string::npos : end - at));
    return true;
}

void Configure(const std::vector<std::string>& fields) {
    const auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    QVTovrinSettings settings;
    // Nothing is read from or written to disk.
    settings.resourceFolder = "/nonexistent-drivon-fuzz/";
    settings.saveFolder.clear();
    settings.accountPageHost = field(0);
    settings.promotionPageHost = field(1);
    settings.storePageHost = field(2);
    settings.videoPageHost = field(3);
    settings.redirectPageHost = field(4);
    settings.communityPageUrl = field(5);
    QVTovrinSetSettings(settings);
    g_user = field(6);
    g_password = field(7);
    g_haveAccount = fields.size() > 7;
}

void CheckAccountPage(const std::vector<std::string>& fields) {
    const QVTovrinSettings& settings = QVTovrinGetSettings();
    const std::string base = QVTovrinPageBase(settings.accountPageHost);
    QVLivehtmlmacViewController account;
    account.startQVLiveHtmlWithLanguage(static_cast<int>(fields.size()) - 9, fields.size() > 8 ? fields[8].c_str() : "");
    const std::string link = account.linkAddress();
    if (base.empty() != link.empty()) FAIL();
    if (!link.empty()) {
        CheckQuery(link, base, "/qvlivemac/login/index");
        const bool https = Lower(base).rfind("https://", 0) == 0;
        const std::string password = QVTovrinEscape(g_password);
        const bool carried = link.size() >= password.size() + 10 &&
                             link.compare(link.size() - password.size() - 10, std::string::npos,
                                          "&password=" + password) == 0;
        if (https && g_haveAccount && !carried) FAIL();
        if (!https && link.compare(link.size() - 20, std::string::npos, "&username=&password=") != 0) FAIL();
        // The page's start logs its address without the password (the game
        // code, logged as it stands, may hold the same text).
        const bool codeHolds = fields.size() > 8 && fields[8].find(password) != std::string::npos;
        if (!password.empty() && !codeHolds && g_log.find("&password=" + password) != std::string::npos) FAIL();
    }
    for (std::size_t i = 9; i < fields.size(); ++i) {
        const std::string& url = fields[i];
        g_opened.clear();
        const QVTovrinLink rule = account.didStartProvisionalLoad(url);
        if (rule == QVTovrinLink::Outside) {
            if (g_opened.size() != 1 || g_opened[0] != url) FAIL();
        } else if (!g_opened.empty()) {
            FAIL();
        }
        if (rule == QVTovrinLink::EndView && url != settings.communityPageUrl) FAIL();
        if (rule == QVTovrinLink::InsideQuiet) FAIL();
        if (account.IsAccountPage(url)) {
            std::string pageScheme, pageAuthority, baseScheme, baseAuthority;
            if (!BrowserOrigin(url, pageScheme, pageAuthority) || !BrowserOrigin(base, baseScheme, baseAuthority))
                FAIL();
            if (pageScheme != baseScheme || pageAuthority != baseAuthority || pageAuthority.empty()) FAIL();
        }
        const std::string report = account.TrophyReportUrl(url, g_password);
        if (!report.empty()) {
            if (Lower(base).rfind("https://", 0) != 0) FAIL();
            CheckQuery(report, base, "/scripts/trophies.php");
        }
        account.startQzpHtml();
    }
    account.quitQVLiveHtml();
}

void CheckPromotionPage(const std::vector<std::string>& fields) {
    const QVTovrinSettings& settings = QVTovrinGetSettings();
    const std::string base = QVTovrinPageBase(settings.promotionPageHost);
    qzphtmlmacViewController promotion;
    promotion.setViewRect(0, 0, static_cast<int>(fields.size()) * 37, static_cast<int>(fields.size()) * 19);
    promotion.startQzpHtmlWithLanguage(static_cast<int>(fields.size()) - 4, fields.size() > 8 ? fields[8].c_str() : nullptr);
    const std::string link = promotion.linkAddress();
    if (base.empty() != link.empty()) FAIL();
    if (!link.empty()) CheckQuery(link, base, "/redir/qzpmac/index.php");
    const std::string redirect = QVTovrinPageBase(settings.redirectPageHost);
    for (std::size_t i = 9; i < fields.size(); ++i) {
        const std::string& url = fields[i];
        g_opened.clear();
        const QVTovrinLink rule = promotion.didStartProvisionalLoad(url);
        if (!g_opened.empty() || rule == QVTovrinLink::Outside) FAIL();
        if (rule == QVTovrinLink::EndView && url != settings.communityPageUrl && url != redirect &&
            url != redirect + "/")
            FAIL();
    }
    QVTovrinScreenInfo screen;
    screen.screenWidth = static_cast<int>(fields.size());
    const std::string report =
        QZPBuildGameInfoUrl(static_cast<int>(fields.size()) - 5, fields.size() > 6 ? fields[6].c_str() : nullptr,
                            fields.size() > 8 ? fields[8].c_str() : nullptr, screen);
    if (base.empty() != report.empty()) FAIL();
    if (!report.empty()) CheckQuery(report, base, "/redir/iphoneloading.php");
    promotion.quitQzpHtml();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A fixed country for the links.
    setenv("LC_ALL", "en_GB.UTF-8", 1);
    QVXSetDebugLogSink([](const char* line) { g_log += line; });
    QVTovrinPageHooks hooks;
    hooks.openUrl = [](const std::string& url) {
        g_opened.push_back(url);
        return true;
    };
    hooks.loadAccount = [](std::string& user, std::string& password) {
        if (!g_haveAccount) return 1;
        user = g_user;
        password = g_password;
        return 0;
    };
    hooks.saveAccount = [](const std::string&, const std::string&, bool) { return 0; };
    hooks.createView = [] { return std::unique_ptr<QVTovrinPageView>(new NullView); };
    QVTovrinSetPageHooks(std::move(hooks));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    // A zero byte ends its line's text: the values reach the pages as C
    // strings (settings lines, the web view's addresses).
    std::vector<std::string> fields(1);
    bool ended = false;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            fields.emplace_back();
            ended = false;
        } else if (data[i] == 0) {
            ended = true;
        } else if (!ended) {
            fields.back() += static_cast<char>(data[i]);
        }
    }
    g_log.clear();
    Configure(fields);
    CheckAccountPage(fields);
    CheckPromotionPage(fields);
    QVTovrinResetGameInfo();
    return 0;
}
