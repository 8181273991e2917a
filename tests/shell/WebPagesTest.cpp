// The account and cross-promotion pages in the game's own web view
// (WebKitGTK) on a virtual X display, against the loopback HTTP fake: the
// page's URL, the link rules, the page's login and the trophy report, the
// close button and the owner's poll, and a page that asks for a new window.
//
// WebKit's web process runs without its sandbox here: Debian's WebKitGTK 4.1
// starts it unsandboxed unless asked otherwise, and the test (run as root in
// CI) asks nothing. When a build of WebKit enables it and cannot run it, set
// WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 for this test only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "DesktopShell.h"
#include "Online/QVTovrinPages.h"
#include "Online/QVTovrinSettings.h"
#include "Online/QVX.h"
#include "ShellTestSupport.h"
#include "WebPages.h"
#include "platform/Platform.h"
#include "platform/WebView.h"
#include "support/TestSupport.h"
#include "support/online/FakeHttpServer.h"
#include "support/online/ForwardingPageView.h"
#include "support/online/TestCertificates.h"

namespace {

using testsupport::FakeHttpServer;

// The toolkit's own folders, set before it starts: a web view that kept a
// page's data (cookies, local storage, its cache) would write it under them.
struct ToolkitFolders {
    testsupport::TempDir data;
    testsupport::TempDir cache;
    ToolkitFolders() {
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    }
};
const ToolkitFolders g_toolkitFolders;

// WebKitGTK comes into the process with the first view, not with the program.
const bool g_webKitAtStart = testsupport::LibraryLoaded("libwebkit2gtk");

// The files under a folder whose path or contents hold the text, or whose
// path names WebKit.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& text) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        std::string path = it->path().string();
        std::string lower = path;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        bool holds = lower.find("webkit") != std::string::npos || path.find(text) != std::string::npos;
        if (!holds && it->is_regular_file(error)) {
            std::ifstream file(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            holds = bytes.find(text) != std::string::npos;
        }
        if (holds) found.push_back(std::move(path));
    }
    return found;
}

// A page view that counts the load ends and keeps the alerts its
// controller shows, over the shell's own view.
struct ViewCounts {
    int loaded = 0;  // web pages
    int alerts = 0;
    std::vector<std::string> alertTexts;  // oldest first
    // Runs as each navigation of the page is asked about, before the view's own answer.
    std::function<void(const std::string& url)> navigating;
};
class CountingView : public testsupport::ForwardingPageView {
public:
    CountingView(std::unique_ptr<QVTovrinPageView> view, std::shared_ptr<ViewCounts> counts)
        : ForwardingPageView(std::move(view)), m_counts(std::move(counts)) {}
    void SetEvents(Events events) override {
        auto navigation = std::move(events.navigation);
        events.navigation = [navigation, counts = m_counts](const std::string& url) {
            if (counts->navigating) counts->navigating(url);
            return navigation ? navigation(url) : true;
        };
        auto loaded = std::move(events.loaded);
        events.loaded = [loaded, counts = m_counts](const std::string& url) {
            // A web page's (not the blank document a view starts with).
            if (url.rfind("http", 0) == 0) ++counts->loaded;
            if (loaded) loaded(url);
        };
        ForwardingPageView::SetEvents(std::move(events));
    }
    void Alert(const std::string& text, const std::string& button) override {
        ++m_counts->alerts;
        m_counts->alertTexts.push_back(text);
        ForwardingPageView::Alert(text, button);
    }

private:
    std::shared_ptr<ViewCounts> m_counts;
};

// Ends the toolkit's page processes this program started, as a crash
// would; how many were ended.
int EndPageProcesses() {
    int ended = 0;
    DIR* folder = opendir("/proc");
    if (!folder) return 0;
    while (const dirent* entry = readdir(folder)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream file(std::string("/proc/") + entry->d_name + "/stat");
        std::string stat;
        std::getline(file, stat);
        // "pid (name) state parent ...": the name may hold blanks.
        const std::size_t open = stat.find('(');
        const std::size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) continue;
        const std::string name = stat.substr(open + 1, close - open - 1);
        const int parent = std::atoi(stat.c_str() + close + 4);
        if (parent == getpid() && name.rfind("WebKitWebProces", 0) == 0 && kill(pid, SIGKILL) == 0) ++ended;
    }
    closedir(folder);
    return ended;
}

// How long a wait on a page may take in real time. A view's page runs in
// a process of the toolkit's own, started with the view's first load: on
// two loaded cores that start alone took up to 28 s, while this program
// itself went 10 s unscheduled. Each wait ends as soon as what it waits
// for happened.
constexpr int kPageWaitMs = 90000;

std::mutex g_logMutex;
std::string g_log;

// Every connection gets the page (WebKit may open a connection ahead and
// leave it unused, which the fake records as an empty request).
testsupport::ServerScript Html(const std::string& body) {
    return {testsupport::SendBytes("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body)};
}

struct SavedAccount {
    std::string user, password;
    bool flag = false;
};

class WebPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::WriteFile(m_resources.file("oconf.bar"), std::string("QGI: 4321\n")));
        ASSERT_TRUE(testsupport::WriteFile(m_saves.file("ca.pem"), m_ca.certificatePem()));
        m_settings.resourceFolder = m_resources.path();
        m_settings.saveFolder = m_saves.path();
        m_settings.caBundle = m_saves.file("ca.pem");
        m_settings.accountPageHost = "https://127.0.0.1:" + std::to_string(m_account.port());
        m_settings.promotionPageHost = "http://127.0.0.1:" + std::to_string(m_promotion.port());
        // Loopback addresses nothing listens on: a rule that let them
        // through would fail, never reach another machine.
        m_settings.storePageHost = "http://127.0.0.3";
        m_settings.redirectPageHost = "http://127.0.0.4";
        m_settings.communityPageUrl = "http://127.0.0.5/community";
        m_settings.trophySalt = "TestSalt(%@:%@)";
        QVTovrinSetSettings(m_settings);

        QVTovrinPageHooks hooks = desktop::MakePageHooks(m_host);
        hooks.saveAccount = [this](const std::string& user, const std::string& password, bool flag) {
            saved.push_back({user, password, flag});
            return 0;
        };
        hooks.loadAccount = [](std::string& user, std::string& password) {
            user = "ann";
            password = "pw 1";
            return 0;
        };
        QVTovrinSetPageHooks(hooks);
        {
            std::lock_guard<std::mutex> lock(g_logMutex);
            g_log.clear();
        }
        QVXSetDebugLogSink([](const char* line) {
            std::lock_guard<std::mutex> lock(g_logMutex);
            g_log += line;
        });
        m_host.window = true;
        m_host.windowWidth = 800;
        m_host.windowHeight = 600;
        m_pages.onPageEnded = [this] { ++ended; };
    }

    void TearDown() override {
        EXPECT_TRUE(QVTovrinWaitForReports(10000));
        QVXSetDebugLogSink(nullptr);
        QVTovrinSetPageHooks({});
        QVTovrinSetSettings({});
    }

    // The requests that carried something.
    static std::vector<std::string> Sent(FakeHttpServer& server) {
        std::vector<std::string> sent;
        for (const std::string& request : server.Requests())
            if (!request.empty()) sent.push_back(request);
        return sent;
    }

    static std::string Log() {
        std::lock_guard<std::mutex> lock(g_logMutex);
        return g_log;
    }

    // Runs the main loop's share of the pages (the toolkit's events and the
    // owner's watch) until the condition holds or the time is up.
    bool RunUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPageWaitMs);
        while (std::chrono::steady_clock::now() < end) {
            platform::PumpWebViews();
            m_pages.Tick(platform::NowMs());
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    testsupport::TempDir m_resources;
    testsupport::TempDir m_saves;
    testsupport::TestCertificateAuthority m_ca;
    testsupport::PemPair m_identity = m_ca.Issue("localhost");
    FakeHttpServer m_account{FakeHttpServer::Tls{m_identity.certificate, m_identity.key}};
    FakeHttpServer m_promotion;
    QVTovrinSettings m_settings;
    shelltest::FakeHost m_host;
    desktop::WebPages m_pages{m_host};
    std::vector<SavedAccount> saved;
    int ended = 0;

    // Counts what the next views do (see CountingView).
    std::shared_ptr<ViewCounts> CountViews() {
        auto counts = std::make_shared<ViewCounts>();
        QVTovrinPageHooks hooks = QVTovrinGetPageHooks();
        hooks.createView = [make = hooks.createView, counts]() -> std::unique_ptr<QVTovrinPageView> {
            std::unique_ptr<QVTovrinPageView> view = make();
            if (!view) return view;
            return std::make_unique<CountingView>(std::move(view), counts);
        };
        QVTovrinSetPageHooks(hooks);
        return counts;
    }
};

TEST_F(WebPagesTest, AccountPageReportsItsLoginAndEndsWithTheCloseButton) {
    m_account.SetDefault(Html("<html><head><script>var strUserName = 'mia'; var strPassword = 'p&ss word';</script>"
                        "</head><body><p>account</p></body></html>"));
    m_pages.openQvLive(1);
    QVLivehtmlmacViewController* controller = m_pages.qvlive();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(controller->isShown()) << Log();
    EXPECT_EQ(platform::WebViewCount(), 1);
    EXPECT_FALSE(g_webKitAtStart);
    EXPECT_TRUE(testsupport::LibraryLoaded("libwebkit2gtk"));
    EXPECT_TRUE(m_host.cursorVisible);

    // The page comes from the template over https (the fake's certificate
    // chains to the configured authorities).
    ASSERT_TRUE(RunUntil([&] { return !Sent(m_account).empty(); })) << Log();
    const std::string page = Sent(m_account)[0];
    const std::string target = "/qvlivemac/login/index?lg=FR&country=" + QVTovrinEscape(QVTovrinCountryCode()) +
                               "&udid=" + QVTovrinEscape(QVTovrinMachineAddress()) +
                               "&QGI=4321&username=ann&password=pw%201";
    EXPECT_EQ(page.rfind("GET " + target + " HTTP/1.1\r\n", 0), 0u) << page;

    // After its load the page's login is read, kept and reported.
    ASSERT_TRUE(RunUntil([&] { return !saved.empty(); })) << Log();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].user, "mia");
    EXPECT_EQ(saved[0].password, "p&ss word");
    EXPECT_TRUE(saved[0].flag);
    std::string salted = m_settings.trophySalt;
    salted.replace(salted.find("%@"), 2, "mia");
    salted.replace(salted.find("%@"), 2, "p&ss word");
    const std::string token = QVTovrinMd5Hex(salted);
    ASSERT_TRUE(RunUntil([&] { return Sent(m_account).size() >= 2; })) << Log();
    const std::string report = Sent(m_account)[1];
    EXPECT_EQ(report.rfind("POST " + m_settings.accountPageHost +
                               "/scripts/trophies.php?username=mia&password=p%26ss%20word&QGI=4321&token=" + token +
                               " HTTP/1.1\r\n",
                           0),
              0u)
        << report;
    EXPECT_NE(report.find("\r\n\r\n&trophies[]="), std::string::npos);
    const std::string log = Log();
    EXPECT_EQ(log.find("p&ss"), std::string::npos);
    EXPECT_EQ(log.find("pw%201"), std::string::npos);
    EXPECT_EQ(log.find(token), std::string::npos);

    // The view's first button, depth first, is its close button's widget.
    const void* button = QVLivehtmlmacViewController::findButtonInView(controller->view());
    EXPECT_NE(button, nullptr);
    EXPECT_EQ(QVLivehtmlmacViewController::findButtonInView(controller->view()), button);
    EXPECT_EQ(QVLivehtmlmacViewController::findButtonInView(nullptr), nullptr);

    // The close button ends the view; the owner's next poll removes it.
    EXPECT_FALSE(controller->isQVLiveTerminate());
    EXPECT_EQ(ended, 0);
    desktop::PlatformViewOf(controller->view())->PressClose();
    ASSERT_TRUE(RunUntil([&] { return m_pages.qvlive() == nullptr; })) << Log();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(platform::WebViewCount(), 0);
    EXPECT_EQ(Sent(m_account).size(), 2u);
}

TEST_F(WebPagesTest, AccountLinkRulesAndNoNewWindows) {
    // The page asks for a window, then goes to a store page (outside: the
    // browser), then to the community download page (the view ends).
    m_account.SetDefault(Html("<html><body><script>"
                        "window.open('/popup');"
                        "setTimeout(function(){ location.href = 'http://127.0.0.3/app/1'; }, 100);"
                        "setTimeout(function(){ location.href = 'http://127.0.0.5/community'; }, 600);"
                        "</script></body></html>"));
    m_pages.openQvLive(0);
    ASSERT_NE(m_pages.qvlive(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return m_pages.qvlive() == nullptr; })) << Log();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(m_host.openedUrls, std::vector<std::string>{"http://127.0.0.3/app/1"});
    const std::string log = Log();
    EXPECT_NE(log.find("pe aici..."), std::string::npos) << log;
    // Only the page itself was fetched: no popup, no store page.
    ASSERT_EQ(Sent(m_account).size(), 1u);
    EXPECT_EQ(Sent(m_account)[0].find("/popup"), std::string::npos);
    EXPECT_EQ(platform::WebViewCount(), 0);
    // No login on the page: nothing kept, no report.
    EXPECT_TRUE(saved.empty());
}

// The view's history: a second page of the account host, then back to the
// first and on to the second again, each shown anew in the view.
TEST_F(WebPagesTest, AccountPageGoesBackAndForwardInItsHistory) {
    m_account.SetDefault(Html("<html><body><p>account</p></body></html>"));
    m_pages.openQvLive(0);
    QVLivehtmlmacViewController* controller = m_pages.qvlive();
    ASSERT_NE(controller, nullptr);
    // The pages the view finished loading, in order (the URL logged after
    // each load's end).
    const auto loaded = [] {
        const std::string log = Log();
        std::vector<std::string> urls;
        const std::string mark = "\tfinish loading web view...";
        for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
            const std::size_t url = log.find("55url = ", at);
            if (url == std::string::npos) break;
            const std::string line = log.substr(url + 8, log.find('\n', url) - url - 8);
            if (!line.empty()) urls.push_back(line);
        }
        return urls;
    };
    const auto lastIs = [&](std::size_t count, const std::string& part) {
        const std::vector<std::string> urls = loaded();
        return urls.size() == count && urls.back().find(part) != std::string::npos;
    };
    ASSERT_TRUE(RunUntil([&] { return lastIs(1, "/qvlivemac/login/index?"); })) << Log();
    desktop::PlatformViewOf(controller->view())->Load(m_settings.accountPageHost + "/second");
    ASSERT_TRUE(RunUntil([&] { return lastIs(2, "/second"); })) << Log();
    controller->goBack();
    ASSERT_TRUE(RunUntil([&] { return lastIs(3, "/qvlivemac/login/index?"); })) << Log();
    controller->goForward();
    ASSERT_TRUE(RunUntil([&] { return lastIs(4, "/second"); })) << Log();
    // At the end of the history there is nothing further to go to.
    controller->goForward();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
        platform::PumpWebViews();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(loaded().size(), 4u);
    EXPECT_TRUE(controller->isShown());
}

// The page's process of the toolkit ends (as in a crash) before the page
// came or after it was shown: the view loads the page again and stays,
// without an alert. When it ends again before the page came, the load
// failed: the player sees the connection alert.
TEST_F(WebPagesTest, APageWhoseProcessEndsIsLoadedAgainOnce) {
    m_account.SetDefault(Html("<html><body><p>account</p></body></html>"));
    struct Case {
        const char* name;
        int endsAtNavigations;  // the page's first navigations that end its process
        bool endsOnceShown;
        int loads;
        bool alert;
    };
    const Case cases[] = {
        {"before the page came", 1, false, 1, false},
        {"after it was shown", 0, true, 2, false},
        {"twice before the page came", 2, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVTovrinPageHooks hooks = QVTovrinGetPageHooks();
        const std::shared_ptr<ViewCounts> counts = CountViews();
        int navigations = 0;
        int endedProcesses = 0;
        counts->navigating = [&](const std::string&) {
            if (++navigations <= c.endsAtNavigations) endedProcesses += EndPageProcesses();
        };
        const std::size_t sentBefore = Sent(m_account).size();
        m_pages.openQvLive(0);
        ASSERT_NE(m_pages.qvlive(), nullptr);
        if (c.endsOnceShown) {
            ASSERT_TRUE(RunUntil([&] { return counts->loaded == 1; })) << Log();
            endedProcesses += EndPageProcesses();
        }
        ASSERT_TRUE(RunUntil([&] { return c.alert ? counts->alerts > 0 : counts->loaded == c.loads; })) << Log();
        EXPECT_GE(endedProcesses, c.endsAtNavigations + (c.endsOnceShown ? 1 : 0));
        EXPECT_EQ(counts->loaded, c.loads);
        platform::WebView* view =
            desktop::PlatformViewOf(static_cast<CountingView*>(m_pages.qvlive()->view())->Inner());
        EXPECT_EQ(counts->alertTexts,
                  c.alert ? std::vector<std::string>{QVTovrinConnectionErrorText(0)} : std::vector<std::string>{});
        EXPECT_TRUE(m_pages.qvlive()->isShown());
        const std::vector<std::string> sent = Sent(m_account);
        EXPECT_EQ(sent.size(), sentBefore + static_cast<std::size_t>(c.loads));
        if (sent.size() > sentBefore) {
            EXPECT_EQ(sent.back().rfind("GET /qvlivemac/login/index?", 0), 0u) << sent.back();
        }
        view->PressClose();
        ASSERT_TRUE(RunUntil([&] { return m_pages.qvlive() == nullptr; })) << Log();
        QVTovrinSetPageHooks(hooks);
    }
    EXPECT_EQ(platform::WebViewCount(), 0);
}

// A page whose certificate chains to an authority that is neither the
// system's nor one of ServicesCABundle's is not trusted: its load fails (the
// player sees the connection alert) and no login is read from it.
TEST_F(WebPagesTest, AccountPageCertifiedByAnotherAuthorityIsNotTrusted) {
    testsupport::TestCertificateAuthority stranger("Stranger CA");
    const testsupport::PemPair identity = stranger.Issue("localhost");
    FakeHttpServer impostor{FakeHttpServer::Tls{identity.certificate, identity.key}};
    impostor.SetDefault(Html("<html><head><script>var strUserName = 'mia'; var strPassword = 'stolen';</script>"
                             "</head><body><p>account</p></body></html>"));
    m_settings.accountPageHost = "https://127.0.0.1:" + std::to_string(impostor.port());
    QVTovrinSetSettings(m_settings);
    const std::shared_ptr<ViewCounts> counts = CountViews();
    m_pages.openQvLive(0);
    ASSERT_NE(m_pages.qvlive(), nullptr);
    ASSERT_TRUE(m_pages.qvlive()->isShown()) << Log();
    ASSERT_TRUE(RunUntil([&] { return counts->alerts > 0; })) << Log();
    EXPECT_EQ(counts->loaded, 0);
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(Sent(impostor).empty()) << Sent(impostor)[0];
    desktop::PlatformViewOf(static_cast<CountingView*>(m_pages.qvlive()->view())->Inner())->PressClose();
    ASSERT_TRUE(RunUntil([&] { return m_pages.qvlive() == nullptr; })) << Log();
}

// The view keeps nothing of a page on disk: the cookie, the local storage
// and the cacheable page of a visit leave no file under the toolkit's data
// and cache folders.
TEST_F(WebPagesTest, APageLeavesNothingOnDisk) {
    const std::string marker = "drivon-page-marker-5183";
    const std::string body = "<html><head><script>localStorage.setItem('drivon', '" + marker +
                             "'); document.cookie = 'drivonscript=" + marker + "; max-age=3600';</script></head>"
                             "<body><p>" + marker + "</p></body></html>";
    m_account.SetDefault({testsupport::SendBytes(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: public, max-age=3600\r\n"
        "Set-Cookie: drivon=" + marker + "; Max-Age=3600; Path=/\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body)});
    const std::shared_ptr<ViewCounts> counts = CountViews();
    m_pages.openQvLive(0);
    ASSERT_NE(m_pages.qvlive(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return counts->loaded > 0; })) << Log();
    // The page's own script ran: its storage and cookies hold the value.
    std::vector<std::string> values;
    m_pages.qvlive()->view()->Evaluate({"String(localStorage.getItem('drivon'))", "document.cookie"},
                                       [&](const std::vector<std::string>& v) { values = v; });
    ASSERT_TRUE(RunUntil([&] { return !values.empty(); })) << Log();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], marker);
    EXPECT_NE(values[1].find("drivon=" + marker), std::string::npos) << values[1];
    desktop::PlatformViewOf(static_cast<CountingView*>(m_pages.qvlive()->view())->Inner())->PressClose();
    ASSERT_TRUE(RunUntil([&] { return m_pages.qvlive() == nullptr; })) << Log();
    EXPECT_EQ(FilesHolding(g_toolkitFolders.data.path(), marker), std::vector<std::string>{});
    EXPECT_EQ(FilesHolding(g_toolkitFolders.cache.path(), marker), std::vector<std::string>{});
}

TEST_F(WebPagesTest, PromotionPageEndsAtTheRedirectRoot) {
    m_promotion.SetDefault(Html("<html><body><script>"
                          "setTimeout(function(){ location.href = 'http://127.0.0.4/'; }, 100);"
                          "</script></body></html>"));
    m_pages.openQZP(8);
    ASSERT_NE(m_pages.qzp(), nullptr);
    EXPECT_NE(qzphtmlmacViewController::findButtonInView(m_pages.qzp()->view()), nullptr) << "its close button";
    ASSERT_TRUE(RunUntil([&] { return m_pages.qzp() == nullptr; })) << Log();
    EXPECT_EQ(ended, 1);
    ASSERT_EQ(Sent(m_promotion).size(), 1u);
    const std::string request = Sent(m_promotion)[0];
    EXPECT_EQ(request.rfind("GET /redir/qzpmac/index.php?from=DRVM&country=", 0), 0u) << request;
    EXPECT_NE(request.find("&lg=CH&"), std::string::npos) << request;
    EXPECT_NE(request.find("&height=448 HTTP/1.1"), std::string::npos) << request;
    EXPECT_TRUE(m_host.openedUrls.empty());
}

// A loopback port nothing listens on: a connection to it is refused.
int ClosedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return 0;
    }
    close(fd);
    return ntohs(address.sin_port);
}

TEST_F(WebPagesTest, APageThatCannotLoadShowsTheConnectionErrorInWordsUntilClosed) {
    const int port = ClosedLoopbackPort();
    ASSERT_NE(port, 0);
    const std::string hosts[] = {"http://127.0.0.1:" + std::to_string(port), ""};
    for (const std::string& host : hosts) {
        SCOPED_TRACE(host.empty() ? "no host" : host);
        m_settings.promotionPageHost = host;
        QVTovrinSetSettings(m_settings);
        const int endedBefore = ended;
        const QVTovrinPageHooks hooks = QVTovrinGetPageHooks();
        const std::shared_ptr<ViewCounts> counts = CountViews();
        m_pages.openQZP(2);
        ASSERT_NE(m_pages.qzp(), nullptr) << Log();
        platform::WebView* view =
            desktop::PlatformViewOf(static_cast<CountingView*>(m_pages.qzp()->view())->Inner());
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->IsShown());
        ASSERT_TRUE(RunUntil([&] { return !counts->alertTexts.empty(); })) << Log();
        EXPECT_EQ(counts->alertTexts, std::vector<std::string>{QVTovrinConnectionErrorText(2)});
        // The view stays until the player closes it.
        EXPECT_NE(m_pages.qzp(), nullptr);
        EXPECT_EQ(ended, endedBefore);
        view->PressClose();
        ASSERT_TRUE(RunUntil([&] { return m_pages.qzp() == nullptr; })) << Log();
        EXPECT_EQ(ended, endedBefore + 1);
        QVTovrinSetPageHooks(hooks);
    }
    EXPECT_EQ(platform::WebViewCount(), 0);
}

// The game's own page takes the focus from the game window: the game
// neither minimises nor pauses for it, and runs again as soon as it closes.
TEST_F(WebPagesTest, TheGameStaysUpForItsOwnPageAndRunsAgainWhenItCloses) {
    m_promotion.SetDefault(Html("<html><body><p>more games</p></body></html>"));
    for (const bool fullScreen : {true, false}) {
        SCOPED_TRACE(fullScreen ? "full screen" : "windowed");
        m_host.minimized = 0;
        desktop::DrivonAppDelegate delegate(m_host, m_resources.path());
        delegate.applicationDidFinishLaunching();
        delegate.isFullScreen = fullScreen;
        ASSERT_TRUE(delegate.view().isAnimating());
        delegate.openPage(false, 2);
        ASSERT_TRUE(delegate.pageOpen()) << Log();
        EXPECT_FALSE(delegate.view().isAnimating()) << "the game stops while its page is open";
        platform::Event focus;
        focus.type = platform::EventType::WindowFocusLost;
        delegate.HandleEvent(focus);
        EXPECT_EQ(m_host.minimized, 0);
        EXPECT_FALSE(delegate.isWindowMinimizing);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPageWaitMs);
        while (Sent(m_promotion).empty() && std::chrono::steady_clock::now() < end) {
            platform::PumpWebViews();
            delegate.pollPages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(Sent(m_promotion).empty()) << Log();
        desktop::PlatformViewOf(delegate.pages().qzp()->view())->PressClose();
        while (delegate.pageOpen() && std::chrono::steady_clock::now() < end) {
            platform::PumpWebViews();
            delegate.pollPages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(delegate.pageOpen());
        // The game draws and takes input again at once, before the focus is
        // back; the focus coming back changes nothing.
        EXPECT_TRUE(delegate.view().isAnimating());
        EXPECT_FALSE(delegate.isWindowMinimizing);
        EXPECT_GE(m_host.raised, 1);
        focus.type = platform::EventType::WindowFocusGained;
        delegate.HandleEvent(focus);
        EXPECT_TRUE(delegate.view().isAnimating());
        EXPECT_EQ(m_host.minimized, 0);
    }
}

} // namespace

// The toolkit keeps what it loads once (fonts, its D-Bus link, WebKit's and
// GLib's type data) until the process ends; everything of ours is checked.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libjavascriptcoregtk-4.1.so\n"
           "leak:libwebkit2gtk-4.1.so\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libpango\n"
           "leak:libharfbuzz.so\n"
           "leak:libcairo.so\n"
           "leak:libatk\n";
}

// The toolkit's libraries come with the web views' module, loaded while the
// program runs, so their thread-local data is allocated as each thread first
// touches it. This compiler's sanitizer runtime misreads those blocks under
// the system's C library (the leak check at exit then stops on a bad
// address): it does not follow them, and the leak check reads the threads'
// stacks and static thread-local data only.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

// The sanitizer's dynamic-type check inside JavaScriptCore's own objects
// (see the file named here); every other check stays.
extern "C" const char* __ubsan_default_options() { return "suppressions=" DRIVON_WEBVIEW_UBSAN_SUPPRESSIONS; }
