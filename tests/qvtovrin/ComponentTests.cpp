// Web components: reply dispatch to parsers and observers, time-outs,
// replaced requests and what reaches the log.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "OnlineObservers.h"
#include "OnlineTestEnv.h"
#include "support/online/FakeHttpServer.h"

namespace {

using onlinetest::ProbeComponent;
using onlinetest::RecordingObserver;
using testsupport::FakeHttpServer;

// Drives a web component against a local fake HTTP server and records what its observer and parser
// receive. A request is sent with SendByGet or SendByPost, and nothing more happens until Update
// is called repeatedly, so the tests pump it until the component is no longer busy. The time-out
// tests set the clock themselves instead of waiting. Other tests cover replaced, cancelled and
// oversized requests, and that passwords and tokens do not appear in the log.
class WebComponentTest : public onlinetest::OnlineTest {
protected:
    std::string Url(std::uint16_t port) { return "http://svc.test:" + std::to_string(port) + "/ope/Service.php"; }
    bool Settle(ProbeComponent& component) {
        return RunUntil([&] { component.Update(); }, [&] { return !component.IsBusy(); });
    }
};

TEST_F(WebComponentTest, ReplyDispatch) {
    // The first two fields of a reply give its request code, and the fourth tells success (s) from
    // an error (e). The parser runs for the successes alone, and a reply that does not have this
    // shape counts as a network failure.
    struct Case {
        const char* body;
        std::vector<std::string> events;
        std::vector<int> parsed;
    };
    // A reply starting with g has 500 added to its code, so 112 becomes 612. At the largest int
    // the sum would overflow, and the code stays at INT_MAX. The z row shows that an unknown
    // result ends the request without telling the observer.
    const Case cases[] = {
        {"f|61|r|e|12|", {"failure 61 12"}, {}},
        {"g|112|r|s|x|", {"success 612 x| 2"}, {612}},
        {"g|2147483647|r|s|", {"success 2147483647  0"}, {INT_MAX}},
        {"f|61|r|s|a^b|c|", {"success 61 a^b|c| 6"}, {61}},
        {"f|61|r|z|", {}, {}},
        {"", {"network"}, {}},
        {"h|61|r|s|", {"network"}, {}},
        {"f|61|q|s|", {"network"}, {}},
    };
    FakeHttpServer server;
    for (const Case& c : cases) {
        server.Push(testsupport::ReplyWithLength(c.body));
        RecordingObserver observer;
        // A new component and observer for each row keep events and parsed codes from adding up
        // across rows.
        ProbeComponent component(Url(server.port()).c_str(), "7");
        component.setObserver(&observer);
        ASSERT_EQ(component.SendByGet("f|61|i|1|u|bob|"), 1);
        EXPECT_EQ(component.GetRequestCode(), 61);
        ASSERT_TRUE(Settle(component)) << c.body;
        EXPECT_EQ(observer.events, c.events) << c.body;
        EXPECT_EQ(component.parsed, c.parsed) << c.body;
    }
    // The request went out packed, with the service version.
    const std::vector<std::string> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    // String2Blob returns an array that the caller has to release with delete[].
    char* packed = String2Blob("f|61|i|1|u|bob|");
    EXPECT_EQ(requests[0], "GET " + Url(server.port()) + "?b=" + packed + "&v=7 HTTP/1.1\r\nHost: svc.test:" +
                               std::to_string(server.port()) + "\r\n\r\n");
    delete[] packed;
}

TEST_F(WebComponentTest, GetTimesOutAfterEighteenSecondsAndPostWaitsUntilCancelled) {
    FakeHttpServer server;
    server.SetDefault({testsupport::StaySilent()});
    for (bool post : {false, true}) {
        RecordingObserver observer;
        ProbeComponent component(Url(server.port()).c_str(), "7");
        component.setObserver(&observer);
        SetNow(1000);
        ASSERT_EQ(post ? component.SendByPost("f|77|i|1|u|bob|") : component.SendByGet("f|15|i|1|u|bob|"), 1);
        // The clock is moved once the request has gone out and the component is waiting for the
        // reply, so the time-out hits the receiving state and not the connecting one.
        ASSERT_TRUE(RunUntil([&] { component.Update(); },
                             [&] { return component.GetHttp()->GetSocket()->GetState() == kQVSocketReceiving; }));
        // From 1000 to 19999 is 18999, still within the limit; one step later, at 19000, the GET
        // is given up.
        SetNow(19999);
        component.Update();
        EXPECT_TRUE(component.IsBusy());
        EXPECT_TRUE(observer.events.empty());
        SetNow(20000);
        component.Update();
        if (post) {
            // No limit: still waiting, the request code as it was (none).
            EXPECT_TRUE(component.IsBusy());
            EXPECT_TRUE(observer.events.empty());
            EXPECT_EQ(component.GetRequestCode(), -1);
            SetNow(100000);
            component.Update();
            EXPECT_TRUE(component.IsBusy());
            // Cancelling is what ends a silent POST, and it does so without an event.
            component.Cancel();
            EXPECT_FALSE(component.IsBusy());
            EXPECT_TRUE(observer.events.empty());
        } else {
            EXPECT_FALSE(component.IsBusy());
            // The event still carries the code of the request that timed out, although the
            // component's own code is back at -1 afterwards.
            EXPECT_EQ(observer.events, std::vector<std::string>{"timeout 15"});
            EXPECT_EQ(component.GetRequestCode(), -1);
        }
    }
}

TEST_F(WebComponentTest, ConnectionFailureIsANetworkError) {
    RecordingObserver observer;
    ProbeComponent component(Url(ClosedPort()).c_str(), "7");
    component.setObserver(&observer);
    ASSERT_EQ(component.SendByGet("f|61|i|1|u|bob|"), 1);
    ASSERT_TRUE(Settle(component));
    EXPECT_EQ(observer.events, std::vector<std::string>{"network"});
}

TEST_F(WebComponentTest, ReplacedAndRefusedRequests) {
    FakeHttpServer server;
    server.SetDefault({testsupport::StaySilent()});
    RecordingObserver observer;
    ProbeComponent component(Url(server.port()).c_str(), "7");
    component.setObserver(&observer);
    // Cancelling with no request under way is allowed and stays silent.
    component.Cancel();
    EXPECT_TRUE(observer.events.empty());
    ASSERT_EQ(component.SendByGet("f|61|i|1|u|bob|"), 1);
    ASSERT_EQ(component.SendByGet("f|64|i|1|u|bob|"), 1);
    EXPECT_TRUE(observer.events.empty()) << "replaced without a callback";
    EXPECT_EQ(component.GetRequestCode(), 64);
    component.Cancel();
    // Clearing the list here makes sure that the event checked below comes from the refused
    // request.
    observer.events.clear();
    // A text whose packed query does not fit its 4,096-byte buffer.
    const std::string large = "f|66|i|1|u|bob|d|" + std::string(3200, 'x') + "|";
    EXPECT_EQ(component.SendByGet(large.c_str()), kQVXErrorArgument);
    EXPECT_FALSE(component.IsBusy());
    // The failure arrives from inside SendByGet, with no Update in between, so an observer has to
    // be ready for a callback before the send returns.
    EXPECT_EQ(observer.events, std::vector<std::string>{"failure 66 -100"});
}

TEST_F(WebComponentTest, SecretsStayOutOfTheLog) {
    FakeHttpServer server;
    server.SetDefault(testsupport::ReplyWithLength("f|15|r|s|"));
    RecordingObserver observer;
    ProbeComponent component(Url(server.port()).c_str(), "7");
    component.setObserver(&observer);
    const char* text = "f|15|i|1|u|bob|p|hunter2|tk|tok123|";
    ClearLog();
    // The text is logged directly once and then sent, so both the logging helper and the request
    // path have to keep the secrets out.
    QVXLogRequestText("QVTovrinLogin::Login before String2Blob -> buffer = %s\n", text);
    ASSERT_EQ(component.SendByGet(text), 1);
    ASSERT_TRUE(Settle(component));
    EXPECT_EQ(observer.events, std::vector<std::string>{"success 15  0"});
    char* packed = String2Blob(text);
    const std::string log = Log();
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
    EXPECT_EQ(log.find("tok123"), std::string::npos);
    // The packed text carries the same password and token, so it must not be logged either.
    EXPECT_EQ(log.find(packed), std::string::npos);
    // Shows that the request was logged with its secrets masked; with an empty log the checks
    // above would pass without proving anything.
    EXPECT_NE(log.find("u|bob|p|***|tk|***|"), std::string::npos);
    delete[] packed;
}

TEST_F(WebComponentTest, SmallOperations) {
    EXPECT_EQ(QVTovrinWebComponent::MapReplyCode("f", 61), 61);
    EXPECT_EQ(QVTovrinWebComponent::MapReplyCode("g", 61), 561);
    EXPECT_EQ(QVTovrinWebComponent::MapReplyCode("x", 61), -1);
    ProbeComponent component("http://svc.test:81/p", "7");
    // The host keeps its port but loses the scheme and the path.
    EXPECT_STREQ(component.GetServerHost(), "svc.test:81");
    ProbeComponent empty(nullptr, nullptr);
    // A null address gives an empty host, while a null user, further down, is returned as null.
    EXPECT_STREQ(empty.GetServerHost(), "");
    component.setUser("bob");
    EXPECT_STREQ(component.getUser(), "bob");
    component.setUser(nullptr);
    EXPECT_EQ(component.getUser(), nullptr);
}

} // namespace
