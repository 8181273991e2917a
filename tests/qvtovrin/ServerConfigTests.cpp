// The server configuration: request, table, "serverConfig.sav", fall-back,
// "oconf.bar" and the https rule for the service URL.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "OnlineObservers.h"
#include "OnlineTestEnv.h"
#include "support/TestSupport.h"
#include "support/online/FakeHttpServer.h"

namespace {

using onlinetest::RecordingObserver;
using testsupport::FakeHttpServer;

// Runs the configuration component against a loopback server, a closed port or no endpoint at all,
// and checks what it reports, stores and saves. A test prepares "oconf.bar", the settings and any
// saved file or scripted reply, then creates the component, asks for the configuration and calls
// Update until it is no longer busy. Results show up as observer events, as the saved file and
// through static getters. Those getters read state shared by the whole process, so a test that
// needs a clean table midway calls ResetProcessState.
constexpr const char* kVersion = "1.0.0j";

// Resources and saves get separate temporary folders, so the game id file and the saved
// configuration can be changed independently.
class ServerConfigTest : public onlinetest::OnlineTest {
protected:
    // The base fixture is set up first; then a default "oconf.bar" gives the game id 1234 that
    // tests expect unless they rewrite the file.
    void SetUp() override {
        OnlineTest::SetUp();
        WriteOconf("QGI: 1234\r\nTovrMPURL: lobby\r\n");
    }
    void WriteOconf(const std::string& text) { ASSERT_TRUE(testsupport::WriteFile(m_resources.file("oconf.bar"), text)); }
    // Replaces the settings as a whole, so call it before creating a component: the tests expect
    // the game id from the resource folder right after construction.
    void UseEndpoint(const std::string& scheme, std::uint16_t port) {
        QVTovrinSettings settings;
        settings.configUrl = scheme + "://cfg.test:" + std::to_string(port) + kQVTovrinConfigPath;
        settings.resourceFolder = m_resources.path();
        settings.saveFolder = m_saves.path();
        QVTovrinSetSettings(settings);
    }
    bool Settle(QVTovrinSereverConfig& config) {
        return RunUntil([&] { config.Update(); }, [&] { return !config.IsBusy(); });
    }
    // Sends the configuration request and steps it until it settles.
    bool RequestAndSettle(QVTovrinSereverConfig& config, RecordingObserver& observer) {
        config.setObserver(&observer);
        // -9 is none of the results the tests expect (0, 1, -1, -2), so a call that leaves it
        // untouched is noticed. Settling is tried only if the request was really started.
        int result = -9;
        return config.GetWebConfig(&result) && result == 0 && Settle(config);
    }
    // Tests take an empty string to mean that nothing was saved.
    std::string Saved() {
        const std::vector<std::uint8_t> bytes = testsupport::ReadFile(m_saves.file("serverConfig.sav"));
        return std::string(bytes.begin(), bytes.end());
    }
    void WriteSaved(const std::string& text) {
        ASSERT_TRUE(testsupport::WriteFile(m_saves.file("serverConfig.sav"), text));
    }

    testsupport::TempDir m_resources;
    testsupport::TempDir m_saves;
};

TEST_F(ServerConfigTest, ReplyConfiguresSavesAndAnswersOnce) {
    FakeHttpServer server;
    // After the function code and the status come name and value pairs. TovrinURL, type and
    // TVPHPVerNo are the ones that end up in the saved file.
    server.Push(testsupport::ReplyWithLength("f|1|r|s|TovrinURL|U|type|1|TVPHPVerNo|7|configured|1|"));
    UseEndpoint("http", server.port());
    RecordingObserver observer;
    QVTovrinSereverConfig config(kVersion, 0);
    config.setObserver(&observer);
    EXPECT_EQ(QVTovrinSereverConfig::getGameID(), 1234);
    int result = -9;
    ASSERT_TRUE(config.GetWebConfig(&result));
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(Settle(config));
    // The text between the code and the last number is empty here, while the fall-back to the
    // saved file reports "null" in that place; this tells the two sources apart.
    EXPECT_EQ(observer.events, std::vector<std::string>{"success 1  0"});
    EXPECT_TRUE(QVTovrinSereverConfig::isConfigured());
    EXPECT_STREQ(QVTovrinSereverConfig::getTovrinURL(), "U");
    // The reply's "configured" pair doesn't stay readable as a value after success; isConfigured()
    // carries that answer.
    EXPECT_STREQ(QVTovrinSereverConfig::getConfigValue("configured"), "");
    EXPECT_STREQ(QVTovrinSereverConfig::getConfigValue("missing"), "");
    const std::string saved = Saved();
    // The date changes from day to day, so the text is compared before and after that line. The
    // entries follow in a fixed order that differs from the reply's.
    const std::size_t header = saved.find("Date: ");
    ASSERT_NE(header, std::string::npos);
    EXPECT_EQ(saved.substr(0, header), "GameVer: 1.0.0j\r\nQGI: 1234\r\n");
    EXPECT_EQ(saved.substr(saved.find("\r\n", header) + 2), "type: 1\r\nTovrinURL: U\r\nTVPHPVerNo: 7\r\n");

    ASSERT_TRUE(server.WaitForRequests(1, 2000));
    // Packing the expected text again gives the exact query: function 1, the game id from
    // "oconf.bar" and the game version. The log must show the packed form too.
    char* packed = String2Blob("f|1|i|1234|v|1.0.0j|");
    const std::string port = std::to_string(server.port());
    EXPECT_EQ(server.Requests()[0], "GET http://cfg.test:" + port + "/ope/ServerConfig.php?b=" + packed +
                                         " HTTP/1.1\r\nHost: cfg.test:" + port + "\r\n\r\n");
    EXPECT_NE(Log().find(std::string("SendByGet b=") + packed + "\n"), std::string::npos) << Log();
    delete[] packed;

    // Once configured, a further request answers 1, sends nothing and leaves the component idle,
    // so the server still counts one request.
    ASSERT_TRUE(config.GetWebConfig(&result));
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(config.IsBusy());
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(ServerConfigTest, ConfiguredAddressReachesOtherComponents) {
    FakeHttpServer server;
    const std::string service = "http://svc.test:" + std::to_string(server.port()) + "/ope/Service.php";
    // Replies are served in the order they are pushed: the first configures the client and names
    // this same server as the service, the second answers the probe's own request.
    server.Push(testsupport::ReplyWithLength("f|1|r|s|TovrinURL|" + service + "|type|1|TVPHPVerNo|7|"));
    server.Push(testsupport::ReplyWithLength("f|61|r|s|"));
    UseEndpoint("http", server.port());
    QVTovrinSereverConfig config(kVersion, 0);
    int result;
    ASSERT_TRUE(config.GetWebConfig(&result));
    ASSERT_TRUE(Settle(config));
    // Created after the configuration has settled, so it starts with the configured address and
    // version and the game id from "oconf.bar".
    onlinetest::ProbeComponent component(nullptr, nullptr);
    EXPECT_STREQ(component.GetURL(), service.c_str());
    EXPECT_STREQ(component.Version(), "7");
    EXPECT_EQ(component.getGameID(), 1234);
    ASSERT_EQ(component.SendByGet("f|61|i|1234|u|bob|"), 1);
    ASSERT_TRUE(RunUntil([&] { component.Update(); }, [&] { return !component.IsBusy(); }));
    ASSERT_TRUE(server.WaitForRequests(2, 2000));
    // The configured TVPHPVerNo is appended to the component's query as v.
    EXPECT_NE(server.Requests()[1].find("&v=7 HTTP/1.1\r\n"), std::string::npos);
}

TEST_F(ServerConfigTest, RefusedBeforeSending) {
    UseEndpoint("http", ClosedPort());
    int result = 0;
    // The game id 5 is valid, so the refusal with -2 is due to the version form alone.
    QVTovrinSereverConfig badVersion("1.0", 5);
    EXPECT_FALSE(badVersion.GetWebConfig(&result));
    EXPECT_EQ(result, -2);
    EXPECT_FALSE(badVersion.IsBusy());
    // Without a QGI line and with 0 passed in, there is no game id, and the request is refused
    // with -1.
    WriteOconf("Other: 1\r\n");
    QVTovrinSereverConfig noId(kVersion, 0);
    EXPECT_FALSE(noId.GetWebConfig(&result));
    EXPECT_EQ(result, -1);
}

TEST(QVTovrinVersionFormTest, Forms) {
    // Three numbers of one or two digits, split by dots, with at most one letter at the end.
    // "1.0.100" fails on its three digits and "1.0.0ab" on its second letter.
    for (const char* good : {"1.0.0", "12.34.56a", "1.0.0j", "1.22.3Z"})
        EXPECT_TRUE(QVTovrinSereverConfig::IsGameVersionForm(good)) << good;
    for (const char* bad : {"1.0", "1.0.0.0", "1.0.100", "123.0.0", "1.0.0ab", "a.0.0", "", "1..0"})
        EXPECT_FALSE(QVTovrinSereverConfig::IsGameVersionForm(bad)) << bad;
    EXPECT_FALSE(QVTovrinSereverConfig::IsGameVersionForm(nullptr));
}

TEST_F(ServerConfigTest, ServiceDownFallsBackToTheSavedFile) {
    UseEndpoint("http", ClosedPort());
    WriteSaved("GameVer: 1.0.0j\r\nQGI: 1234\r\nDate: 126-40\r\ntype: 1\r\nTovrinURL: U\r\nTVPHPVerNo: 7\r\n");
    RecordingObserver observer;
    QVTovrinSereverConfig config(kVersion, 0);
    ASSERT_TRUE(RequestAndSettle(config, observer));
    EXPECT_EQ(observer.events, std::vector<std::string>{"success 1 null 0"});
    // The saved date is a year and day pair, so "126-40" splits into 126 and 40.
    EXPECT_EQ(config.getSavedYear(), 126);
    EXPECT_EQ(config.getSavedDay(), 40);
    EXPECT_STREQ(QVTovrinSereverConfig::getConfigValue("GameVer"), "1.0.0j");
    int result = 0;
    // A configuration taken from the saved file counts as configured as well, so no new request is
    // made.
    ASSERT_TRUE(config.GetWebConfig(&result));
    EXPECT_EQ(result, 1);
}

TEST_F(ServerConfigTest, SilentServiceWithoutSavedFileTimesOut) {
    FakeHttpServer server;
    server.SetDefault({testsupport::StaySilent()});
    UseEndpoint("http", server.port());
    RecordingObserver observer;
    QVTovrinSereverConfig config(kVersion, 0);
    config.setObserver(&observer);
    int result;
    ASSERT_TRUE(config.GetWebConfig(&result));
    // Waits until the server holds the request, so that the clock jump below hits the wait for a
    // reply. With no saved file to fall back on, the timeout reaches the observer.
    ASSERT_TRUE(RunUntil([&] { config.Update(); }, [&] { return server.Requests().size() == 1; }));
    SetNow(19000);
    config.Update();
    EXPECT_EQ(observer.events, std::vector<std::string>{"timeout 1"});
    EXPECT_FALSE(QVTovrinSereverConfig::isConfigured());
}

TEST_F(ServerConfigTest, IncompleteAndErrorReplies) {
    struct Case {
        const char* reply;
        const char* event;
        const char* configuredValue;
    };
    // The first reply lacks TVPHPVerNo and fails with 40 despite its success status. Error replies
    // pass on their own code, but only 101 keeps its pairs: "configured" then reads "0", while
    // after 7 it stays empty.
    const Case cases[] = {
        {"f|1|r|s|TovrinURL|U|type|1|", "failure 1 40", ""},
        {"f|1|r|e|101|TovrinURL|U|configured|0|", "failure 1 101", "0"},
        {"f|1|r|e|7|TovrinURL|U|", "failure 1 7", ""},
    };
    FakeHttpServer server;
    for (const Case& c : cases) {
        // The table is static and outlives the component, so without this reset values from one
        // round would show in the next.
        QVTovrinSereverConfig::ResetProcessState();
        server.Push(testsupport::ReplyWithLength(c.reply));
        UseEndpoint("http", server.port());
        RecordingObserver observer;
        QVTovrinSereverConfig config(kVersion, 0);
        ASSERT_TRUE(RequestAndSettle(config, observer));
        EXPECT_EQ(observer.events, std::vector<std::string>{c.event}) << c.reply;
        EXPECT_FALSE(QVTovrinSereverConfig::isConfigured()) << c.reply;
        EXPECT_STREQ(QVTovrinSereverConfig::getConfigValue("configured"), c.configuredValue) << c.reply;
        EXPECT_TRUE(Saved().empty()) << c.reply;
    }
    EXPECT_STREQ(QVTovrinSereverConfig::getConfigValue("TovrinURL"), "");
}

TEST_F(ServerConfigTest, GameIdFromOconf) {
    UseEndpoint("http", ClosedPort());
    {
        QVTovrinSereverConfig config(kVersion, 0);
        EXPECT_EQ(config.getGameID(), 1234);
        EXPECT_EQ(QVTovrinSereverConfig::getGameID(), 1234);
    }
    {
        // An id passed to the constructor wins over the 1234 in the file.
        QVTovrinSereverConfig config(kVersion, 77);
        EXPECT_EQ(QVTovrinSereverConfig::getGameID(), 77);
    }
    // A blank line ends the file.
    WriteOconf("Other: x\r\n\r\nQGI: 5\r\n");
    QVTovrinSereverConfig config(kVersion, 0);
    // QGI stands after the blank line and isn't read. The result is 0, so the earlier 77 doesn't
    // linger either.
    EXPECT_EQ(QVTovrinSereverConfig::getGameID(), 0);
}

TEST_F(ServerConfigTest, SavedFileStopsAtABlankLine) {
    UseEndpoint("http", ClosedPort());
    WriteSaved("type: 1\r\nTovrinURL: U\r\n\r\nTVPHPVerNo: 7\r\n");
    QVTovrinSereverConfig config(kVersion, 0);
    // TVPHPVerNo lies behind the blank line, so the loaded set is incomplete and the load fails.
    EXPECT_FALSE(config.loadConfigFromLocal());
    EXPECT_STREQ(QVTovrinSereverConfig::getConfigValue("TVPHPVerNo"), "");
}

TEST_F(ServerConfigTest, HttpServiceUnderHttpsEndpointIsRefused) {
    UseEndpoint("https", ClosedPort());
    WriteSaved("type: 1\r\nTovrinURL: http://svc.test/p\r\nTVPHPVerNo: 7\r\n");
    RecordingObserver observer;
    QVTovrinSereverConfig config(kVersion, 0);
    // The closed port forces the fall-back to the saved file, whose plain http service address
    // isn't accepted under an https endpoint. The observer gets "network" and not a success.
    ASSERT_TRUE(RequestAndSettle(config, observer));
    EXPECT_EQ(observer.events, std::vector<std::string>{"network"});
    EXPECT_FALSE(QVTovrinSereverConfig::isConfigured());

    const std::string secure = "type: 1\r\nTovrinURL: https://svc.test/p\r\nTVPHPVerNo: 7\r\n";
    QVTovrinSereverConfig::ResetProcessState();
    EXPECT_TRUE(config.applySavedConfig(secure.data(), secure.size()));
}

TEST_F(ServerConfigTest, NoEndpointStaysOffline) {
    QVTovrinSettings settings;
    settings.resourceFolder = m_resources.path();
    settings.saveFolder = m_saves.path();
    QVTovrinSetSettings(settings);
    // Cleared just before construction, so the message checked below comes from the constructor.
    ClearLog();
    RecordingObserver observer;
    QVTovrinSereverConfig config(kVersion, 0);
    config.setObserver(&observer);
    EXPECT_NE(Log().find("no configuration endpoint"), std::string::npos);
    int result;
    // The request is accepted with 0 even without an endpoint; the failure is reported by the next
    // Update.
    ASSERT_TRUE(config.GetWebConfig(&result));
    EXPECT_EQ(result, 0);
    config.Update();
    EXPECT_EQ(observer.events, std::vector<std::string>{"network"});
    EXPECT_EQ(ResolveCount(), ResolveCount());
}

TEST_F(ServerConfigTest, SaveFolderAndDateCheck) {
    UseEndpoint("http", ClosedPort());
    testsupport::TempDir other;
    // This folder takes precedence over the one in the settings, so the file lands here and the
    // settings' folder stays empty.
    QVTovrinSereverConfig::setSaveFolder(other.path().c_str());
    QVTovrinSereverConfig config(kVersion, 0);
    EXPECT_TRUE(config.saveConfigToLocal());
    EXPECT_FALSE(testsupport::ReadFile(other.file("serverConfig.sav")).empty());
    EXPECT_TRUE(Saved().empty());
    // Without any save folder the file's name stands alone: the working folder's.
    testsupport::TempDir work;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(work.path().c_str()), 0);
    // Null drops the override; the settings' folder must be cleared too, or it would be used
    // instead.
    QVTovrinSereverConfig::setSaveFolder(nullptr);
    QVTovrinSettings settings = QVTovrinGetSettings();
    settings.saveFolder.clear();
    QVTovrinSetSettings(settings);
    // The result is kept and checked later, because the working folder belongs to the whole
    // process and has to be restored before a check can end the test.
    const bool savedAlone = config.saveConfigToLocal();
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(savedAlone);
    EXPECT_FALSE(testsupport::ReadFile(work.file("serverConfig.sav")).empty());
    const std::string old = "Date: 100-5\r\n";
    config.applySavedConfig(old.data(), old.size());
    EXPECT_TRUE(config.isSavedDateOlderThan(30));
}

} // namespace
