// The account and cross-promotion pages with a recording URL opener and a
// fake page, the trophy report over TLS, and the game-info report against
// the loopback server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Online/QVTovrinPages.h"
#include "OnlineTestEnv.h"
#include "support/TestSupport.h"
#include "support/online/FakeHttpServer.h"
#include "support/online/TestCertificates.h"

namespace {

using testsupport::FakeHttpServer;

// Checks the two page controllers by what leaves them: the links they load, the calls their view
// gets, the accounts they save and the requests a local server receives. The fixture installs
// hooks that hand each controller a recording view. The test then plays the browser, firing the
// events the controller registered and answering its script evaluations. Settings are shared
// process state that the controllers consult while they run, so a test edits its copy and applies
// it before the next call. Reports travel in the background and must be waited for before requests
// or log lines are counted.
class FakePage : public QVTovrinPage {
public:
    // An expression without an entry gives an empty string, so a test sets just the values its
    // page defines.
    std::string Evaluate(const std::string& expression) override {
        const auto it = values.find(expression);
        return it == values.end() ? std::string() : it->second;
    }
    std::map<std::string, std::string> values;
};

// A page view that records what the controller asks of it; its events are
// fired by the test.
class RecordingView : public QVTovrinPageView {
public:
    // Kept apart from the view because the controller owns the view. The fixture holds a second
    // reference, so the calls can still be read once the view is gone.
    struct Record {
        std::vector<std::string> loads;
        std::vector<std::pair<std::string, std::string>> alerts;
        std::vector<std::vector<std::string>> evaluations;
        QVTovrinPageLayout layout;
        std::string loadingText;
        bool loadingShown = false;
        bool shown = false;
        bool alive = true;
        int redraws = 0;
        Events events;
        // The callback from the latest evaluation, kept unanswered until the test calls it with
        // results in the order of the expressions. A new evaluation replaces it.
        std::function<void(const std::vector<std::string>&)> pendingEvaluation;
    };
    explicit RecordingView(std::shared_ptr<Record> record) : m_record(std::move(record)) {}
    ~RecordingView() override { m_record->alive = false; }
    void SetEvents(Events events) override { m_record->events = std::move(events); }
    void SetLayout(const QVTovrinPageLayout& layout) override { m_record->layout = layout; }
    void SetLoadingText(const std::string& text) override { m_record->loadingText = text; }
    void SetCloseImage(const std::string&) override {}
    void SetTrustedAuthorities(const std::string&) override {}
    void ShowLoading(bool shown) override { m_record->loadingShown = shown; }
    void Show() override { m_record->shown = true; }
    void Hide() override { m_record->shown = false; }
    void Load(const std::string& url) override { m_record->loads.push_back(url); }
    void StopLoading() override {}
    void Redraw() override { ++m_record->redraws; }
    // Records the request and returns without calling done, so the controller gets its answer
    // later, as from a page that evaluates asynchronously.
    void Evaluate(const std::vector<std::string>& expressions,
                  std::function<void(const std::vector<std::string>&)> done) override {
        m_record->evaluations.push_back(expressions);
        m_record->pendingEvaluation = std::move(done);
    }
    void Alert(const std::string& text, const std::string& button) override {
        m_record->alerts.emplace_back(text, button);
    }

private:
    std::shared_ptr<Record> m_record;
};

// Stays an aggregate so that the save hook can append it from a braced list, in the order user,
// password, flag.
struct SavedAccount {
    std::string user, password;
    bool flag;
};

// Gives each test German locale, fresh folders, hooks that record into its members, and a full set
// of hosts. A test changes single settings from there.
class PagesTest : public onlinetest::OnlineTest {
protected:
    void SetUp() override {
        // Must come first: the base resets the settings to their defaults and would wipe those
        // applied at the end of this method.
        OnlineTest::SetUp();
        const char* previous = std::getenv("LC_ALL");
        m_previousLocale = previous ? previous : "";
        // Tells an unset variable from one set to an empty string, which TearDown has to restore
        // differently. The value is copied before setenv, since that call may invalidate the
        // pointer getenv returned.
        m_hadLocale = previous != nullptr;
        // Fixes the country part of the links: the expected addresses below contain country=DE on
        // whatever machine the tests run.
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        QVTovrinResetGameInfo();
        QVTovrinPageHooks hooks;
        hooks.openUrl = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        hooks.saveAccount = [this](const std::string& user, const std::string& password, bool flag) {
            saved.push_back({user, password, flag});
            return 0;
        };
        // With no saved user it reports failure and leaves both strings untouched; the links then
        // carry an empty user name and password.
        hooks.loadAccount = [this](std::string& user, std::string& password) {
            if (savedUser.empty()) return -1;
            user = savedUser;
            password = savedPassword;
            return 0;
        };
        // The record is appended before the view is built, so views lists them in creation order
        // and views.back() is the newest. Returning null plays a system that cannot show a page.
        hooks.createView = [this]() -> std::unique_ptr<QVTovrinPageView> {
            if (!viewsAvailable) return nullptr;
            views.push_back(std::make_shared<RecordingView::Record>());
            return std::make_unique<RecordingView>(views.back());
        };
        QVTovrinSetPageHooks(hooks);
        // The number comes back as QGI=1234 in the account link and the trophy report. If the
        // write fails, the test body is skipped but TearDown still runs, which is why the locale
        // was saved earlier.
        ASSERT_TRUE(testsupport::WriteFile(m_resources.file("oconf.bar"), std::string("QGI: 1234\r\n")));
        m_settings.resourceFolder = m_resources.path();
        m_settings.saveFolder = m_saves.path();
        m_settings.accountPageHost = "https://acct.test";
        m_settings.promotionPageHost = "https://qzp.test";
        // Page hosts are given in several forms, as a bare name and with a scheme; the link rules
        // have to match links against both.
        m_settings.storePageHost = "store-host";
        m_settings.secondStorePageHost = "http://store-two.test";
        m_settings.videoPageHost = "video.test";
        m_settings.redirectPageHost = "https://redir.test";
        m_settings.communityPageUrl = "https://community.test/download";
        // The two %@ marks take the user name and then the password before the text is hashed into
        // the report's token.
        m_settings.trophySalt = "TestSalt(%@:%@)";
        QVTovrinSetSettings(m_settings);
    }
    void TearDown() override {
        // Reports still under way use the settings and the test's name resolver, so they have to
        // end before either is reset below.
        EXPECT_TRUE(QVTovrinWaitForReports(10000));
        // The hooks capture this fixture, so they are removed before its members are destroyed.
        QVTovrinSetPageHooks({});
        if (m_hadLocale)
            setenv("LC_ALL", m_previousLocale.c_str(), 1);
        else
            unsetenv("LC_ALL");
        OnlineTest::TearDown();
    }
    // Edits to m_settings have no effect until this call. Controllers that already exist see the
    // new values too, as the trophy test relies on.
    void Apply() { QVTovrinSetSettings(m_settings); }
    // The machine address in the escaped form in which the links carry it after udid=.
    static std::string Address() { return QVTovrinEscape(QVTovrinMachineAddress()); }
    // The install date as the report code left it in the save folder, for comparison with the
    // date_r part of a link.
    std::string DateFile() {
        const std::vector<std::uint8_t> bytes = testsupport::ReadFile(m_saves.file("dateI"));
        return std::string(bytes.begin(), bytes.end());
    }

    std::vector<std::string> opened;
    std::vector<SavedAccount> saved;
    std::vector<std::shared_ptr<RecordingView::Record>> views;
    // Set to false to make the createView hook return null.
    bool viewsAvailable = true;
    // What the loadAccount hook answers; an empty user means that no account is saved.
    std::string savedUser, savedPassword;
    QVTovrinSettings m_settings;
    testsupport::TempDir m_resources;
    testsupport::TempDir m_saves;

private:
    std::string m_previousLocale;
    bool m_hadLocale = false;
};

TEST_F(PagesTest, AccountPageShowsInAViewUntilTheCloseButton) {
    savedUser = "mia";
    savedPassword = "s&cret";
    QVLivehtmlmacViewController controller;
    controller.setViewRect(0, 0, 960, 640);
    ClearLog();
    controller.startQVLiveHtmlWithLanguage(2, "DRVM");
    // Language 2 gives lg=DE. The & inside the saved password becomes %26, as it would otherwise
    // end the password parameter and start another one.
    const std::string expected = "https://acct.test/qvlivemac/login/index?lg=DE&country=DE&udid=" + Address() +
                                 "&QGI=1234&username=mia&password=s%26cret";
    ASSERT_EQ(views.size(), 1u);
    // Refers to the record itself and not to the vector's element, so it stays valid when further
    // views are added.
    RecordingView::Record& view = *views[0];
    ASSERT_EQ(view.loads, std::vector<std::string>{expected});
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(view.shown);
    EXPECT_TRUE(view.loadingShown);
    EXPECT_EQ(view.loadingText, "L\u00e4dt...");
    // The bar above the page: label and spinner after the language's width.
    EXPECT_EQ(view.layout.page.y, 52);
    // The bar takes 52 units off the top: 640 - 52 = 588, and after the resize below 600 - 52 =
    // 548. The close button keeps 50 from the right edge: 960 - 50 = 910, then 800 - 50 = 750.
    EXPECT_EQ(view.layout.page.height, 588);
    EXPECT_EQ(view.layout.label.width, 75);
    EXPECT_EQ(view.layout.spinner.x, 57);
    EXPECT_EQ(view.layout.closeButton.x, 910);
    controller.setViewRect(0, 0, 800, 600);
    EXPECT_EQ(view.layout.closeButton.x, 750);
    EXPECT_EQ(view.layout.page.height, 548);
    // The page and its close button drawn anew on request.
    controller.updateNonScrollableViews();
    EXPECT_EQ(view.redraws, 1);
    // The saved password stays out of the log.
    EXPECT_EQ(Log().find("s%26cret"), std::string::npos);
    EXPECT_NE(Log().find("&password=(hidden)"), std::string::npos);
    // A failed load shows the language's alert; a cancelled one nothing.
    view.events.failed(expected, true);
    EXPECT_TRUE(view.alerts.empty());
    view.events.failed(expected, false);
    ASSERT_EQ(view.alerts.size(), 1u);
    EXPECT_EQ(view.alerts[0].first, QVTovrinConnectionErrorText(2));
    EXPECT_FALSE(view.loadingShown);
    // A second start while shown changes nothing.
    controller.startQVLiveHtmlWithLanguage(8, "DRVM");
    EXPECT_EQ(views.size(), 1u);
    EXPECT_NE(Log().find("\nreturning..."), std::string::npos);
    EXPECT_FALSE(controller.isQVLiveTerminate());
    // The close button does nothing while a text field has the keyboard.
    view.events.closePressed(true);
    EXPECT_FALSE(controller.isQVLiveTerminate());
    view.events.closePressed(false);
    EXPECT_TRUE(controller.isQVLiveTerminate());
    EXPECT_FALSE(view.shown);
    EXPECT_FALSE(controller.isShown());
    EXPECT_NE(Log().find("Quitting QZP...\n"), std::string::npos);
}

TEST_F(PagesTest, AccountLinkCarriesNoLoginOverPlainHttpOrWithoutASavedOne) {
    QVLivehtmlmacViewController controller;
    // Language 12 is outside the table and falls back to EN. No account is saved yet, so both
    // login fields are present but empty although the host uses https.
    controller.startQVLiveHtmlWithLanguage(12, "DRVM");
    ASSERT_EQ(views.size(), 1u);
    EXPECT_NE(views[0]->loads.at(0).find("lg=EN&"), std::string::npos);
    EXPECT_NE(views[0]->loads.at(0).find("&username=&password="), std::string::npos);
    savedUser = "mia";
    savedPassword = "pw";
    // Now an account is saved and the scheme is the one reason left for sending empty login
    // fields.
    m_settings.accountPageHost = "http://acct.test";
    Apply();
    // A second controller is needed because the first is still shown, and a start while shown is
    // ignored.
    QVLivehtmlmacViewController plain;
    plain.startQVLiveHtmlWithLanguage(8, "DRVM");
    ASSERT_EQ(views.size(), 2u);
    EXPECT_NE(views[1]->loads.at(0).find("lg=CN&"), std::string::npos);
    EXPECT_NE(views[1]->loads.at(0).find("&username=&password="), std::string::npos);
}

TEST_F(PagesTest, OnlyTheAccountServicesPagesReportALogin) {
    QVLivehtmlmacViewController controller;
    controller.startQVLiveHtmlWithLanguage(0, "DRVM");
    ASSERT_EQ(views.size(), 1u);
    RecordingView::Record& view = *views[0];
    // Each address differs from the account host in one respect: a longer host name that merely
    // begins with it, http instead of https, and another port. For none of them may the page be
    // asked for a login.
    for (const char* url : {"https://acct.test.attacker.example/", "http://acct.test/login", "https://acct.test:8443/"}) {
        view.events.loaded(url);
        EXPECT_TRUE(view.evaluations.empty()) << url;
    }
    EXPECT_FALSE(view.loadingShown);
    // Host names compare without regard to case, so this one counts as the account service. The
    // user name is asked for first, and the answer has to keep that order.
    view.events.loaded("https://ACCT.test/qvlivemac/done");
    ASSERT_EQ(view.evaluations.size(), 1u);
    EXPECT_EQ(view.evaluations[0], (std::vector<std::string>{"strUserName", "strPassword"}));
    // An empty password saves nothing.
    view.pendingEvaluation({"mia", ""});
    EXPECT_TRUE(saved.empty());
    // The player's page asks for new windows: none, one log line.
    ClearLog();
    view.events.newWindowRefused();
    EXPECT_NE(Log().find("pe aici..."), std::string::npos);
}

// An account host without a web scheme owns no page, not even an address
// that has no scheme either.
TEST_F(PagesTest, AnAccountHostWithoutAWebSchemeOwnsNoPage) {
    // Never started: the check needs no view and follows the settings as they are at each call.
    QVLivehtmlmacViewController controller;
    const struct {
        const char* host;
        const char* url;
    } cases[] = {{"://acct.test", "//acct.test/qvlivemac/done"},
                 {"ftp://acct.test", "ftp://acct.test/qvlivemac/done"},
                 {"https://acct.test", "https://acct.test/qvlivemac/done"}};
    for (const auto& c : cases) {
        QVTovrinSettings settings = QVTovrinGetSettings();
        settings.accountPageHost = c.host;
        QVTovrinSetSettings(settings);
        // rfind with position 0 tests for a prefix, so the expected answer is true just for the
        // https row.
        EXPECT_EQ(controller.IsAccountPage(c.url), std::string(c.host).rfind("https", 0) == 0) << c.host;
    }
}

TEST_F(PagesTest, MissingHostsShowTheConnectionErrorInTheView) {
    m_settings.accountPageHost.clear();
    m_settings.promotionPageHost.clear();
    Apply();
    ClearLog();
    // Both controllers still get a view without a host, because the error has to be shown
    // somewhere. Terminate stays false until the close event, so a caller that waits for it keeps
    // waiting while the alert is up.
    QVLivehtmlmacViewController account;
    account.startQVLiveHtmlWithLanguage(1, "DRVM");
    qzphtmlmacViewController promotion;
    promotion.startQzpHtmlWithLanguage(1, "DRVM");
    // Each page's view is shown with the connection error in words and
    // nothing loading; it stays until the player closes it.
    ASSERT_EQ(views.size(), 2u);
    for (const auto& view : views) {
        EXPECT_TRUE(view->shown);
        EXPECT_TRUE(view->loads.empty());
        EXPECT_FALSE(view->loadingShown);
        ASSERT_EQ(view->alerts.size(), 1u);
        EXPECT_EQ(view->alerts[0].first, QVTovrinConnectionErrorText(1));
        EXPECT_EQ(view->alerts[0].second, QVTovrinOkButtonText(1));
    }
    EXPECT_FALSE(account.isQVLiveTerminate());
    EXPECT_FALSE(promotion.isQZPTerminate());
    views[0]->events.closePressed(false);
    views[1]->events.closePressed(false);
    EXPECT_TRUE(account.isQVLiveTerminate());
    EXPECT_TRUE(promotion.isQZPTerminate());
    // With a host but no view to show it in, the page is skipped.
    m_settings.accountPageHost = "https://acct.test";
    Apply();
    // The host is back, so the missing view is the single cause here. The controller has to report
    // itself ended at once, or a caller waiting for the player to close the page would wait
    // forever.
    viewsAvailable = false;
    QVLivehtmlmacViewController noView;
    noView.startQVLiveHtmlWithLanguage(1, "DRVM");
    EXPECT_TRUE(noView.isQVLiveTerminate());
    EXPECT_FALSE(noView.isShown());
    EXPECT_NE(Log().find("qvliveLinkAddress: no page view can be shown"), std::string::npos);
    // The promotion host is still empty: the report is not sent, and the empty return value says
    // so.
    EXPECT_EQ(QZPSendGameInfo(3, "1.0.0j", "DRVM", {}), "");
    // The log was last cleared before the first controller started, so it covers all the steps
    // above.
    const std::string log = Log();
    EXPECT_NE(log.find("qvliveLinkAddress: no page host is set, the page cannot be loaded"), std::string::npos);
    EXPECT_NE(log.find("qzpLinkAddress: no page host is set, the page cannot be loaded"), std::string::npos);
    EXPECT_NE(log.find("game-info report: no promotion host is set"), std::string::npos);
}

TEST_F(PagesTest, AccountLinkRulesCompareHostsExactly) {
    QVLivehtmlmacViewController controller;
    struct Case {
        const char* url;
        QVTovrinLink link;
    };
    const Case cases[] = {
        {"http://store-host/app/1", QVTovrinLink::Outside},
        {"https://STORE-HOST:8443/app", QVTovrinLink::Outside},
        {"itms://store/app", QVTovrinLink::Outside},
        {"http://store-two.test/app/2", QVTovrinLink::Outside},
        {"http://video.test/watch", QVTovrinLink::Outside},
        {"http://www.video.test/watch", QVTovrinLink::Outside},
        {"https://redir.test/ad", QVTovrinLink::Outside},
        {"http://store-host.attacker.example/app", QVTovrinLink::Inside},
        {"http://attacker.example/store-host", QVTovrinLink::Inside},
        {"http://store-host@attacker.example/", QVTovrinLink::Inside},
        {"http://store-two.test.attacker.example/app", QVTovrinLink::Inside},
        {"https://acct.test/qvlivemac/next", QVTovrinLink::Inside},
        {"https://community.test/download/x", QVTovrinLink::Inside},
    };
    std::vector<std::string> outside;
    for (const Case& c : cases) {
        EXPECT_EQ(controller.didStartProvisionalLoad(c.url), c.link) << c.url;
        if (c.link == QVTovrinLink::Outside) outside.push_back(c.url);
    }
    // Compares whole lists, so each outside link was opened exactly once and in order, and no
    // inside link reached the opener.
    EXPECT_EQ(opened, outside);
    EXPECT_FALSE(controller.isQVLiveTerminate());
    // The community download page ends the view.
    EXPECT_EQ(controller.didStartProvisionalLoad("https://community.test/download"), QVTovrinLink::EndView);
    EXPECT_TRUE(controller.isQVLiveTerminate());
}

TEST_F(PagesTest, PromotionPageAndItsLinkRules) {
    qzphtmlmacViewController controller;
    controller.setViewRect(0, 0, 960, 640);
    controller.startQzpHtmlWithLanguage(8, "DRVM");
    ASSERT_EQ(views.size(), 1u);
    ASSERT_EQ(views[0]->loads.size(), 1u);
    const std::string url = views[0]->loads[0];
    EXPECT_EQ(views[0]->layout.page.y, 50);
    // The promotion layout has other margins than the account page: 50 above, and 640 - 568 = 72
    // in total. The height sent in the link is smaller again, 568 - 80 = 488.
    EXPECT_EQ(views[0]->layout.page.height, 568);
    // The page's device serial is unknown here, never the machine's network address.
    EXPECT_EQ(url.rfind("https://qzp.test/redir/qzpmac/index.php?from=DRVM&country=DE&lg=CH&udid=unknown"
                        "&ver=1.5.0&d=",
                        0),
              0u)
        << url;
    EXPECT_NE(url.find("&f=&height=488"), std::string::npos) << url;
    EXPECT_EQ(controller.didStartProvisionalLoad("https://qzp.test/redir/?from=DRVM"), QVTovrinLink::InsideQuiet);
    // The account page hands store links to the opener; this page keeps them in its own view, and
    // the opener stays unused to the end.
    EXPECT_EQ(controller.didStartProvisionalLoad("http://store-host/a"), QVTovrinLink::InsideQuiet);
    EXPECT_EQ(controller.didStartProvisionalLoad("http://store-two.test/a"), QVTovrinLink::InsideQuiet);
    EXPECT_EQ(controller.didStartProvisionalLoad("https://qzp.test.attacker.example/redir/?from"), QVTovrinLink::Inside);
    // Through the view: quiet links hide the spinner, others show it, the
    // redirect root ends the view without loading.
    QVTovrinPageView::Events& events = views[0]->events;
    // The event's return value tells the view whether to go on loading: true for both inside
    // kinds, false once the link has ended the view.
    EXPECT_TRUE(events.navigation("https://qzp.test/redir/?from=X"));
    EXPECT_FALSE(views[0]->loadingShown);
    EXPECT_TRUE(events.navigation("https://qzp.test/other"));
    EXPECT_TRUE(views[0]->loadingShown);
    events.loaded("https://qzp.test/other");
    EXPECT_FALSE(views[0]->loadingShown);
    // Unlike the account page, a finished promotion page is not asked for a login.
    EXPECT_TRUE(views[0]->evaluations.empty());
    EXPECT_FALSE(controller.isQZPTerminate());
    EXPECT_FALSE(events.navigation("https://redir.test/"));
    EXPECT_TRUE(controller.isQZPTerminate());
    EXPECT_FALSE(views[0]->shown);
    EXPECT_TRUE(opened.empty());
    // A fresh controller, since the one above has already ended.
    qzphtmlmacViewController community;
    community.startQzpHtmlWithLanguage(0, "DRVM");
    EXPECT_EQ(community.didStartProvisionalLoad("https://community.test/download"), QVTovrinLink::EndView);
    EXPECT_TRUE(community.isQZPTerminate());
    // This view's close line is its own (no line feed after it).
    ClearLog();
    qzphtmlmacViewController closed;
    closed.startQzpHtmlWithLanguage(0, "DRVM");
    views.back()->events.closePressed(false);
    EXPECT_TRUE(closed.isQZPTerminate());
    EXPECT_NE(Log().find("Quitting QZP...n"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Quitting QZP...\n"), std::string::npos) << Log();
}

TEST_F(PagesTest, PageLoginSavesTheAccountAndReportsTrophiesOverTls) {
    testsupport::TestCertificateAuthority ca;
    ASSERT_TRUE(testsupport::WriteFile(m_saves.file("ca.pem"), ca.certificatePem()));
    // The certificate names the host without its port. The test resolver sends that name to the
    // local server, so the client can check the certificate against the name it asked for.
    const testsupport::PemPair identity = ca.Issue("acct.test");
    FakeHttpServer server(FakeHttpServer::Tls{identity.certificate, identity.key});
    server.SetDefault(testsupport::ReplyWithLength("ok"));
    m_settings.caBundle = m_saves.file("ca.pem");
    m_settings.accountPageHost = "https://acct.test:" + std::to_string(server.port());
    Apply();
    QVLivehtmlmacViewController controller;
    // The page is never started here, so the number that the report sends as QGI has to be loaded
    // explicitly.
    controller.LoadQGI();
    FakePage page;
    page.values["strUserName"] = "mia";
    page.values["strPassword"] = "";
    // False means that the page held no complete login: the user name alone is not enough to save
    // or report anything.
    EXPECT_FALSE(controller.didFinishLoad(page));
    EXPECT_TRUE(saved.empty());

    ClearLog();
    page.values["strPassword"] = "p&ss word";
    EXPECT_TRUE(controller.didFinishLoad(page));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].user, "mia");
    EXPECT_EQ(saved[0].password, "p&ss word");
    EXPECT_TRUE(saved[0].flag);
    std::string salted = m_settings.trophySalt;
    // The first replacement removes the first mark, so the second search finds the remaining one.
    // For this login the text becomes TestSalt(mia:p&ss word): the token is made from the raw
    // values, while the link carries them escaped as p%26ss%20word.
    salted.replace(salted.find("%@"), 2, "mia");
    salted.replace(salted.find("%@"), 2, "p&ss word");
    const std::string token = QVTovrinMd5Hex(salted);
    ASSERT_EQ(token.size(), 32u);
    // didFinishLoad returns before the report has necessarily arrived, so the server is given up
    // to five seconds.
    ASSERT_TRUE(server.WaitForRequests(1, 5000));
    const std::string request = server.Requests()[0];
    EXPECT_EQ(request.rfind("POST " + m_settings.accountPageHost +
                                "/scripts/trophies.php?username=mia&password=p%26ss%20word&QGI=1234&token=" + token +
                                " HTTP/1.1\r\n",
                            0),
              0u)
        << request;
    EXPECT_NE(request.find("\r\n\r\n&trophies[]="), std::string::npos);
    // Waits for the report to end before the log is read, so that lines written while sending are
    // covered by the checks below.
    ASSERT_TRUE(QVTovrinWaitForReports(10000));
    const std::string log = Log();
    EXPECT_EQ(log.find(token), std::string::npos);
    EXPECT_EQ(log.find("p&ss"), std::string::npos);
    EXPECT_EQ(log.find("TestSalt"), std::string::npos);

    // Without the service's token text (network.cfg gives none) the login is
    // kept but no report is sent: the client carries no secret of its own.
    m_settings.trophySalt.clear();
    Apply();
    ClearLog();
    // An empty address is how the controller says that there is nothing to send. Saving the
    // account does not depend on it, so didFinishLoad still returns true.
    EXPECT_EQ(controller.TrophyReportUrl("mia", "pw"), "");
    EXPECT_TRUE(controller.didFinishLoad(page));
    EXPECT_EQ(saved.size(), 2u);
    EXPECT_NE(Log().find("the trophy report has no token text set: not sent\n"), std::string::npos) << Log();
    // Restored so that the plain http host is the only reason for the next refusal.
    m_settings.trophySalt = "TestSalt(%@:%@)";

    // Over plain http no report is sent (the login would travel in clear).
    m_settings.accountPageHost = "http://acct.test:" + std::to_string(server.port());
    Apply();
    EXPECT_EQ(controller.TrophyReportUrl("mia", "pw"), "");
    EXPECT_TRUE(controller.didFinishLoad(page));
    EXPECT_EQ(saved.size(), 3u);
    ASSERT_TRUE(QVTovrinWaitForReports(10000));
    // Still the one request from the first login: neither the login without token text nor the one
    // over http reached the server.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(PagesTest, GameInfoReport) {
    FakeHttpServer server;
    server.SetDefault(testsupport::ReplyWithLength("ok"));
    m_settings.promotionPageHost = "http://qzp.test:" + std::to_string(server.port());
    Apply();
    QVTovrinScreenInfo screen;
    screen.screenWidth = 1920;
    screen.screenHeight = 1080;
    screen.viewWidth = 960;
    screen.viewHeight = 640;
    ClearLog();
    // The inputs are cleaned on the way: the space in the version is dropped, giving 1.0.0j, and
    // the five-letter code is cut to DRVM. Language 3 means DE in the report's table, whereas the
    // account page uses 2.
    const std::string first = QZPSendGameInfo(3, "1.0 .0j", "DRVMX", screen);
    // The install date's folder is named in the log: the game's folder and its name.
    const std::string saves = m_settings.saveFolder;
    EXPECT_NE(Log().find("QZP path " + saves + "\n"), std::string::npos) << Log();
    EXPECT_NE(Log().find("QZP bundleName " + std::filesystem::path(saves).parent_path().filename().string()),
              std::string::npos)
        << Log();
    const std::string date = DateFile();
    // Year to second with separators: ten characters of date, an underscore and eight of time make
    // 19. The first report creates the file, and later ones read it.
    ASSERT_EQ(date.size(), 19u);
    std::string model = QVTovrinHardwareModel();
    model.erase(std::remove(model.begin(), model.end(), ' '), model.end());
    // The f field is 0|1920x1080|960x640-Windowed with each bar escaped as %7C: the screen size,
    // then the view size and the window mode.
    EXPECT_EQ(first, m_settings.promotionPageHost + "/redir/iphoneloading.php?game=DRVM&country=DE&lg=DE&ver=1.5.0&d=" +
                         QVTovrinEscape(model) + "&f=0%7C1920x1080%7C960x640-Windowed&udid=" +
                         Address() + "&date_r=" + QVTovrinEscape(date) + "&g_ver=1.0.0j");
    EXPECT_EQ(first.find(' '), std::string::npos);
    // Back to back: each report arrives whole; the date is reused.
    screen.fullScreen = true;
    const std::string second = QZPSendGameInfo(0, "2.0", "X", screen);
    EXPECT_NE(second.find("game=DRVM&"), std::string::npos) << "a short code keeps the last accepted one";
    EXPECT_NE(second.find("&lg=EN&"), std::string::npos);
    EXPECT_NE(second.find("-Fullscreen&"), std::string::npos);
    EXPECT_NE(second.find("&date_r=" + QVTovrinEscape(date) + "&"), std::string::npos);
    EXPECT_EQ(DateFile(), date);
    ASSERT_TRUE(QVTovrinWaitForReports(10000));
    ASSERT_TRUE(server.WaitForRequests(2, 5000));
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The two reports may arrive in either order, so both lists are sorted before they are
    // compared.
    std::sort(requests.begin(), requests.end());
    std::vector<std::string> expected;
    // Compares whole requests: the full address in the request line, Host as the sole header, and
    // no body.
    for (const std::string& url : {first, second})
        expected.push_back("GET " + url + " HTTP/1.1\r\nHost: qzp.test:" + std::to_string(server.port()) + "\r\n\r\n");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(requests, expected);
    // Builds the address without sending it. Language 42 is outside the table and falls back to
    // EN; null for version and code is allowed.
    EXPECT_NE(QZPBuildGameInfoUrl(42, nullptr, nullptr, screen).find("&lg=EN&"), std::string::npos);
    // A date written before is sent as it is.
    ASSERT_TRUE(testsupport::WriteFile(m_saves.file("dateI"), std::string("2020-01-02_03:04:05")));
    // The colons are escaped as %3A, while the hyphens and the underscore stay as they are.
    EXPECT_NE(QZPBuildGameInfoUrl(1, "v", "DRVM", screen).find("&date_r=2020-01-02_03%3A04%3A05&"), std::string::npos);
    EXPECT_NE(QZPBuildGameInfoUrl(8, nullptr, nullptr, screen).find("&g_ver=unknown"), std::string::npos);
    EXPECT_NE(QZPBuildGameInfoUrl(8, nullptr, nullptr, screen).find("&lg=SC&"), std::string::npos);
}

TEST_F(PagesTest, TheReportsHardwareModelIsTheFirmwaresProductName) {
    ASSERT_TRUE(testsupport::WriteFile(m_saves.file("product_name"), std::string("Model X 2\n")));
    // The file's closing line feed is not part of the name; a file that cannot be read gives the
    // word unknown.
    EXPECT_EQ(QVTovrinHardwareModel(m_saves.file("product_name").c_str()), "Model X 2");
    EXPECT_EQ(QVTovrinHardwareModel(m_saves.file("missing").c_str()), "unknown");
}

TEST_F(PagesTest, NetworkAvailabilityFollowsTheWellKnownHostsFlags) {
    // A failed read counts as no network even when the flags say reachable. Otherwise reachable
    // alone gives 1, a transient connection alone 2, and reachable together with a direct or
    // transient connection 3.
    const struct {
        bool read;
        unsigned flags;
        int answer;
    } cases[] = {
        {false, kQVTovrinReachable, 0},
        {true, 0, 0},
        {true, kQVTovrinReachable, 1},
        {true, kQVTovrinTransientConnection, 2},
        {true, kQVTovrinReachable | kQVTovrinDirect, 3},
        {true, kQVTovrinReachable | kQVTovrinTransientConnection, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QVTovrinNetworkAvailability(c.read, c.flags), c.answer) << c.read << " " << c.flags;

    QVLivehtmlmacViewController controller;
    m_settings.reachabilityHost = "";
    Apply();
    EXPECT_EQ(controller.checkForNetworkAvailability(), 0) << "no host: no flags";
    // The machine's own address is reached, and directly.
    m_settings.reachabilityHost = "127.0.0.1";
    Apply();
    unsigned flags = 0;
    // Reads the raw flags first, so that a wrong answer from the controller can be told apart from
    // a wrong reading.
    EXPECT_TRUE(QVTovrinHostReachabilityFlags("127.0.0.1", flags));
    EXPECT_EQ(flags, kQVTovrinReachable | kQVTovrinDirect);
    EXPECT_EQ(controller.checkForNetworkAvailability(), 3);
    qzphtmlmacViewController promotion;
    EXPECT_EQ(promotion.checkForNetworkAvailability(), 3) << "the promotion view asks the same";
    m_settings.reachabilityHost = "";
    Apply();
    EXPECT_EQ(promotion.checkForNetworkAvailability(), 0);
}

// Runs without the fixture, so it has to put the locale variable back itself.
TEST(PageFactsTest, LanguageTablesCountryAndEscaping) {
    // The three tables number and name languages differently: index 8 is CN, CH or SC depending on
    // the table, and KR sits at 7 for the account page but at 9 for the report.
    EXPECT_STREQ(QVTovrinAccountLanguageCode(8), "CN");
    EXPECT_STREQ(QVTovrinPromotionLanguageCode(8), "CH");
    EXPECT_STREQ(QVTovrinReportLanguageCode(8), "SC");
    EXPECT_STREQ(QVTovrinReportLanguageCode(9), "KR");
    EXPECT_STREQ(QVTovrinAccountLanguageCode(7), "KR");
    EXPECT_STREQ(QVTovrinReportLanguageCode(-1), "EN");
    // Escaping works on UTF-8 bytes, not characters: é is two bytes and becomes %C3%A9.
    EXPECT_EQ(QVTovrinEscape("a b|c&d=é"), "a%20b%7Cc%26d%3D%C3%A9");
    // A bare host gets https, an explicit scheme is kept, and a closing slash is dropped so that
    // paths can be appended.
    EXPECT_EQ(QVTovrinPageBase("host:81"), "https://host:81");
    EXPECT_EQ(QVTovrinPageBase("http://h/"), "http://h");
    EXPECT_EQ(QVTovrinMd5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    const char* saved = std::getenv("LC_ALL");
    const std::string previous = saved ? saved : "";
    // The country is the two letters after the underscore, in capitals, without encoding or
    // modifier: pt_br@euro gives BR. A locale with no country, or with something other than two
    // letters there as in US1, gives XX.
    for (const auto& [locale, country] : std::vector<std::pair<const char*, const char*>>{
             {"fr_FR.UTF-8", "FR"}, {"pt_br@euro", "BR"}, {"C", "XX"}, {"en_US1", "XX"}}) {
        setenv("LC_ALL", locale, 1);
        EXPECT_EQ(QVTovrinCountryCode(), country) << locale;
    }
    if (saved)
        setenv("LC_ALL", previous.c_str(), 1);
    else
        unsetenv("LC_ALL");
    EXPECT_FALSE(QVTovrinMachineModel().empty());
    EXPECT_FALSE(QVTovrinMachineAddress().empty());
}

} // namespace
