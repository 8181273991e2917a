// The account and cross-promotion pages with a recording URL opener and a
// fake page, the trophy report over TLS, and the game-info report against
// the loopback server.
#include <gtest/gtest.h>

#include <algorithm>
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

class FakePage : public QVTovrinPage {
public:
    std::string Evaluate(const std::string& expression) override {
        const auto it = values.find(expression);
        return it == values.end() ? std::string() : it->second;
    }
    std::map<std::string, std::string> values;
};

struct SavedAccount {
    std::string user, password;
    bool flag;
};

class PagesTest : public onlinetest::OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        const char* previous = std::getenv("LC_ALL");
        m_previousLocale = previous ? previous : "";
        m_hadLocale = previous != nullptr;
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
        QVTovrinSetPageHooks(hooks);
        ASSERT_TRUE(testsupport::WriteFile(m_resources.file("oconf.bar"), std::string("QGI: 1234\r\n")));
        m_settings.resourceFolder = m_resources.path();
        m_settings.saveFolder = m_saves.path();
        m_settings.accountPageHost = "https://acct.test";
        m_settings.promotionPageHost = "https://qzp.test";
        m_settings.storePageHost = "store-host";
        m_settings.videoPageHost = "video.test";
        m_settings.redirectPageHost = "https://redir.test";
        QVTovrinSetSettings(m_settings);
    }
    void TearDown() override {
        EXPECT_TRUE(QVTovrinWaitForReports(10000));
        QVTovrinSetPageHooks({});
        if (m_hadLocale)
            setenv("LC_ALL", m_previousLocale.c_str(), 1);
        else
            unsetenv("LC_ALL");
        OnlineTest::TearDown();
    }
    void Apply() { QVTovrinSetSettings(m_settings); }
    static std::string Address() { return QVTovrinEscape(QVTovrinMachineAddress()); }
    std::string DateFile() {
        const std::vector<std::uint8_t> bytes = testsupport::ReadFile(m_saves.file("dateI"));
        return std::string(bytes.begin(), bytes.end());
    }

    std::vector<std::string> opened;
    std::vector<SavedAccount> saved;
    QVTovrinSettings m_settings;
    testsupport::TempDir m_resources;
    testsupport::TempDir m_saves;

private:
    std::string m_previousLocale;
    bool m_hadLocale = false;
};

TEST_F(PagesTest, AccountPageOpensInTheBrowserAndEndsAtTheFirstPoll) {
    QVLivehtmlmacViewController controller;
    controller.setViewRect(0, 0, 960, 640);
    ClearLog();
    controller.startQVLiveHtmlWithLanguage(2, "DRVM");
    const std::string expected =
        "https://acct.test/qvlivemac/login/index?lg=DE&country=DE&udid=" + Address() + "&QGI=1234";
    ASSERT_EQ(opened, std::vector<std::string>{expected});
    EXPECT_EQ(expected.find("username"), std::string::npos);
    EXPECT_EQ(expected.find("password"), std::string::npos);
    // A second start while shown changes nothing.
    controller.startQVLiveHtmlWithLanguage(8, "DRVM");
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_NE(Log().find("\nreturning..."), std::string::npos);
    EXPECT_TRUE(controller.isQVLiveTerminate());
    EXPECT_FALSE(controller.isShown());
    // Language 8 reads "CN" on this page; a language outside the table reads "EN".
    controller.startQVLiveHtmlWithLanguage(8, "DRVM");
    EXPECT_NE(opened.back().find("lg=CN&"), std::string::npos);
    EXPECT_TRUE(controller.isQVLiveTerminate());
    controller.startQVLiveHtmlWithLanguage(12, "DRVM");
    EXPECT_NE(opened.back().find("lg=EN&"), std::string::npos);
}

TEST_F(PagesTest, MissingHostsSkipThePages) {
    m_settings.accountPageHost.clear();
    m_settings.promotionPageHost.clear();
    Apply();
    ClearLog();
    QVLivehtmlmacViewController account;
    account.startQVLiveHtmlWithLanguage(1, "DRVM");
    qzphtmlmacViewController promotion;
    promotion.startQzpHtmlWithLanguage(1, "DRVM");
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(account.isQVLiveTerminate());
    EXPECT_TRUE(promotion.isQZPTerminate());
    EXPECT_EQ(QZPSendGameInfo(3, "1.0.0j", "DRVM", {}), "");
    const std::string log = Log();
    EXPECT_NE(log.find("qvliveLinkAddress: no page host is set"), std::string::npos);
    EXPECT_NE(log.find("qzpLinkAddress: no page host is set"), std::string::npos);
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
        {"http://video.test/watch", QVTovrinLink::Outside},
        {"http://www.video.test/watch", QVTovrinLink::Outside},
        {"https://redir.test/ad", QVTovrinLink::Outside},
        {"http://store-host.attacker.example/app", QVTovrinLink::Inside},
        {"http://attacker.example/store-host", QVTovrinLink::Inside},
        {"http://store-host@attacker.example/", QVTovrinLink::Inside},
        {"https://acct.test/qvlivemac/next", QVTovrinLink::Inside},
    };
    std::vector<std::string> outside;
    for (const Case& c : cases) {
        EXPECT_EQ(controller.didStartProvisionalLoad(c.url), c.link) << c.url;
        if (c.link == QVTovrinLink::Outside) outside.push_back(c.url);
    }
    EXPECT_EQ(opened, outside);
}

TEST_F(PagesTest, PromotionPageAndItsLinkRules) {
    qzphtmlmacViewController controller;
    controller.setViewRect(0, 0, 960, 640);
    controller.startQzpHtmlWithLanguage(8, "DRVM");
    ASSERT_EQ(opened.size(), 1u);
    const std::string& url = opened[0];
    EXPECT_EQ(url.rfind("https://qzp.test/redir/qzpmac/index.php?from=DRVM&country=DE&lg=CH&udid=" + Address() +
                            "&ver=1.5.0&d=",
                        0),
              0u)
        << url;
    EXPECT_NE(url.find("&f=&height=488"), std::string::npos) << url;
    EXPECT_EQ(controller.didStartProvisionalLoad("https://qzp.test/redir/?from=DRVM"), QVTovrinLink::InsideQuiet);
    EXPECT_EQ(controller.didStartProvisionalLoad("http://store-host/a"), QVTovrinLink::InsideQuiet);
    EXPECT_EQ(controller.didStartProvisionalLoad("https://qzp.test.attacker.example/redir/?from"), QVTovrinLink::Inside);
    EXPECT_EQ(controller.didStartProvisionalLoad("https://redir.test/"), QVTovrinLink::EndView);
    EXPECT_TRUE(controller.isQZPTerminate());
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(PagesTest, PageLoginSavesTheAccountAndReportsTrophiesOverTls) {
    testsupport::TestCertificateAuthority ca;
    ASSERT_TRUE(testsupport::WriteFile(m_saves.file("ca.pem"), ca.certificatePem()));
    const testsupport::PemPair identity = ca.Issue("acct.test");
    FakeHttpServer server(FakeHttpServer::Tls{identity.certificate, identity.key});
    server.SetDefault(testsupport::ReplyWithLength("ok"));
    m_settings.caBundle = m_saves.file("ca.pem");
    m_settings.accountPageHost = "https://acct.test:" + std::to_string(server.port());
    Apply();
    QVLivehtmlmacViewController controller;
    controller.LoadQGI();
    FakePage page;
    page.values["strUserName"] = "mia";
    page.values["strPassword"] = "";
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
    salted.replace(salted.find("%@"), 2, "mia");
    salted.replace(salted.find("%@"), 2, "p&ss word");
    const std::string token = QVTovrinMd5Hex(salted);
    ASSERT_EQ(token.size(), 32u);
    ASSERT_TRUE(server.WaitForRequests(1, 5000));
    const std::string request = server.Requests()[0];
    EXPECT_EQ(request.rfind("POST " + m_settings.accountPageHost +
                                "/scripts/trophies.php?username=mia&password=p%26ss%20word&QGI=1234&token=" + token +
                                " HTTP/1.1\r\n",
                            0),
              0u)
        << request;
    EXPECT_NE(request.find("\r\n\r\n&trophies[]="), std::string::npos);
    ASSERT_TRUE(QVTovrinWaitForReports(10000));
    const std::string log = Log();
    EXPECT_EQ(log.find(token), std::string::npos);
    EXPECT_EQ(log.find("p&ss"), std::string::npos);
    EXPECT_EQ(log.find("Rk3v"), std::string::npos);

    // Over plain http no report is sent (the login would travel in clear).
    m_settings.accountPageHost = "http://acct.test:" + std::to_string(server.port());
    Apply();
    EXPECT_EQ(controller.TrophyReportUrl("mia", "pw"), "");
    EXPECT_TRUE(controller.didFinishLoad(page));
    EXPECT_EQ(saved.size(), 2u);
    ASSERT_TRUE(QVTovrinWaitForReports(10000));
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
    const std::string first = QZPSendGameInfo(3, "1.0 .0j", "DRVMX", screen);
    const std::string date = DateFile();
    ASSERT_EQ(date.size(), 19u);
    EXPECT_EQ(first, m_settings.promotionPageHost + "/redir/iphoneloading.php?game=DRVM&country=DE&lg=DE&ver=1.5.0&d=" +
                         QVTovrinEscape(QVTovrinMachineModel()) + "&f=0%7C1920x1080%7C960x640-Windowed&udid=" +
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
    std::sort(requests.begin(), requests.end());
    std::vector<std::string> expected;
    for (const std::string& url : {first, second})
        expected.push_back("GET " + url + " HTTP/1.1\r\nHost: qzp.test:" + std::to_string(server.port()) + "\r\n\r\n");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(requests, expected);
    EXPECT_NE(QZPBuildGameInfoUrl(42, nullptr, nullptr, screen).find("&lg=EN&"), std::string::npos);
    // A date written before is sent as it is.
    ASSERT_TRUE(testsupport::WriteFile(m_saves.file("dateI"), std::string("2020-01-02_03:04:05")));
    EXPECT_NE(QZPBuildGameInfoUrl(1, "v", "DRVM", screen).find("&date_r=2020-01-02_03%3A04%3A05&"), std::string::npos);
    EXPECT_NE(QZPBuildGameInfoUrl(8, nullptr, nullptr, screen).find("&g_ver=unknown"), std::string::npos);
    EXPECT_NE(QZPBuildGameInfoUrl(8, nullptr, nullptr, screen).find("&lg=SC&"), std::string::npos);
}

TEST(PageFactsTest, LanguageTablesCountryAndEscaping) {
    EXPECT_STREQ(QVTovrinAccountLanguageCode(8), "CN");
    EXPECT_STREQ(QVTovrinPromotionLanguageCode(8), "CH");
    EXPECT_STREQ(QVTovrinReportLanguageCode(8), "SC");
    EXPECT_STREQ(QVTovrinReportLanguageCode(9), "KR");
    EXPECT_STREQ(QVTovrinAccountLanguageCode(7), "KR");
    EXPECT_STREQ(QVTovrinReportLanguageCode(-1), "EN");
    EXPECT_EQ(QVTovrinEscape("a b|c&d=é"), "a%20b%7Cc%26d%3D%C3%A9");
    EXPECT_EQ(QVTovrinPageBase("host:81"), "https://host:81");
    EXPECT_EQ(QVTovrinPageBase("http://h/"), "http://h");
    EXPECT_EQ(QVTovrinMd5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    const char* saved = std::getenv("LC_ALL");
    const std::string previous = saved ? saved : "";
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
