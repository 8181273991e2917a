// The login component: requests, the key-value login reply, the keep-alive
// period, products and push settings, refusals, and a real exchange whose
// log must hold no password or token.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Online/QVTovrinLogin.h"
#include "Online/QVTovrinUser.h"
#include "OnlineTestEnv.h"
#include "ServiceTestSupport.h"
#include "support/online/FakeHttpServer.h"

namespace {

using onlinetest::Recording;
using Login = Recording<QVTovrinLogin>;

// Drives the login component in two ways. Most tests use a recording wrapper: a reply body is
// handed straight to the component, then the observer events, the getters and the request texts in
// sent are compared. Two tests use a component bound to a loopback server's URL and step it with
// Update until a condition holds. Time comes from SetNow in milliseconds, so the keep-alive and
// timeout cases need no real waiting. State such as user and ticket carries from one reply into
// later requests, so the order of calls within a test matters.
class LoginTest : public onlinetest::OnlineTest {};

TEST_F(LoginTest, LoginReplyPairs) {
    struct Case {
        const char* body;
        std::vector<std::string> events;
        const char* user;
        int ticket;
        // A nullptr here means the getter must return null: EXPECT_STREQ treats null and "" as
        // different, so an unset value cannot pass as an empty one.
        const char* nick;
        const char* number;
        bool loggedIn;
    };
    // In the second row the empty "un" does not count as the first pair of its key, so the later
    // "un|42" still sets the number, while "u|Eve" loses to the earlier "u|Bob".
    const Case cases[] = {
        // Only u, t and n: the others stay as they were, success with the empty rest.
        {"u|Bob|t|7|n|Bobby|", {"success 15  0"}, "Bob", 7, "Bobby", nullptr, true},
        // An empty value is ignored; the first pair of a key wins.
        {"u|Bob|un||t|7|u|Eve|un|42|", {"success 15  0"}, "Bob", 7, nullptr, "42", true},
        // "t" without "u": error 40, the user unchanged.
        {"t|7|", {"failure 15 40"}, "Old", 0, nullptr, nullptr, false},
        // "u" without "t": error 40 after the user was replaced.
        {"u|Bob|", {"failure 15 40"}, "Bob", 0, nullptr, nullptr, false},
        {"", {"failure 15 40"}, "Old", 0, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        Login login;
        // Seeding a user shows whether a failed reply touched it: "Old" survives a body without
        // "u", but not one that has "u" and lacks "t".
        login.setUser("Old");
        login.Reply(15, c.body);
        EXPECT_EQ(login.observer.events, c.events) << c.body;
        EXPECT_STREQ(login.getUser(), c.user) << c.body;
        EXPECT_EQ(login.getTicket(), c.ticket) << c.body;
        EXPECT_STREQ(login.getNickName(), c.nick) << c.body;
        EXPECT_STREQ(login.getUserNumber(), c.number) << c.body;
        EXPECT_EQ(login.IsLoggedIn(), c.loggedIn) << c.body;
        EXPECT_EQ(login.getGct(), nullptr);
        EXPECT_EQ(login.getToken(), nullptr);
        EXPECT_EQ(login.getSessionId(), nullptr);
    }
}

TEST_F(LoginTest, TokenLifetimeSessionAndTheNextLogin) {
    Login login;
    login.setGameID(9);
    login.Reply(15, "u|Bob|t|7|gct|g1|tk|secret|tke|5|sid|" + std::string(200, 's') + "|extra|");
    // The "tke" value is in minutes and the getter answers in seconds: 5 * 60 = 300.
    EXPECT_EQ(login.getTokenLifetime(), 300);
    // Minutes that do not fit as seconds give the longest lifetime, never a negative one.
    for (const char* minutes : {"77777776", "99999999999"}) {
        // 77777776 * 60 is 4666666560, which wrapped to 32 bits would be 371699264, a believable
        // positive number, so testing the sign of the product would miss it. 99999999999 is
        // already too large for a 32-bit int before the multiplication.
        Login overlong;
        overlong.Reply(15, std::string("u|Bob|t|7|tke|") + minutes + "|");
        EXPECT_EQ(overlong.getTokenLifetime(), INT_MAX) << minutes;
    }
    EXPECT_STREQ(login.getToken(), "secret");
    EXPECT_STREQ(login.getGct(), "g1");
    // The 200 characters sent are cut to the first 127.
    EXPECT_EQ(std::string(login.getSessionId()), std::string(127, 's'));

    // The ticket 7 from the reply above goes out as "t|7". The stored session id does not: "sid"
    // appears only when the last argument supplies one, as the second login below shows.
    ASSERT_TRUE(login.Login("bob", "pw", "U1", 1, nullptr, "EN", true, nullptr));
    EXPECT_EQ(login.Last(), "f|15|i|9|u|bob|p|pw|o|1|un|1|n|1|l|EN|t|7|udid|U1|qvlive|1|");
    EXPECT_STREQ(login.getLanguage(), "EN");
    // Without a ticket the field is left out; every optional field in order.
    Login fresh;
    ASSERT_TRUE(fresh.Login("bob", "pw", nullptr, 0, "dv", nullptr, false, "S"));
    EXPECT_EQ(fresh.Last(), "f|15|i|0|u|bob|p|pw|d|dv|un|1|n|1|qvlive|0|sid|S|");
}

TEST_F(LoginTest, RefusedRequestsSendNothing) {
    Login login;
    // A refusal returns false and still reports a failure to the observer under the request's own
    // code. Null and empty names share error 46; an empty password gives 47.
    EXPECT_FALSE(login.Login(nullptr, "pw", nullptr, 1, nullptr, "EN", true, nullptr));
    EXPECT_FALSE(login.Login("", "pw", nullptr, 1, nullptr, "EN", true, nullptr));
    EXPECT_FALSE(login.Login("bob", "", nullptr, 1, nullptr, "EN", true, nullptr));
    // A separator in a value would add or override keys.
    EXPECT_FALSE(login.Login("bob", "pw|u|eve", nullptr, 1, nullptr, "EN", true, nullptr));
    EXPECT_FALSE(login.Login("bob", "pw", nullptr, 1, nullptr, "EN|t", true, nullptr));
    // The country is mandatory: null is refused with -100, the same error as a separator inside a
    // value.
    EXPECT_FALSE(login.sendRegister("bob", "pw", "e@x", nullptr, 0, nullptr, 0, nullptr, true));
    // '^' is refused as well as '|', since it separates the fields within a product entry.
    EXPECT_FALSE(login.sendRegister("b^ob", "pw", "e@x", "FR", 0, nullptr, 0, nullptr, true));
    EXPECT_FALSE(login.SendGetProductInfo("E|N"));
    EXPECT_TRUE(login.sent.empty());
    EXPECT_EQ(login.observer.events, (std::vector<std::string>{"failure 15 46", "failure 15 46", "failure 15 47",
                                                               "failure 15 -100", "failure 15 -100",
                                                               "failure 11 -100", "failure 11 -100",
                                                               "failure 95 -100"}));
}

TEST_F(LoginTest, OtherRequestTexts) {
    Login login;
    login.setGameID(9);
    login.setUser("Bob");
    // Fields follow a fixed order, not the argument order: "U" is passed before 2 and "dv" but is
    // written after both.
    ASSERT_TRUE(login.sendRegister("bob", "pw", "e@x", "FR", 1, "U", 2, "dv", true));
    ASSERT_TRUE(login.SendKeepAlive());
    ASSERT_TRUE(login.SendGetLobbyServer());
    // The name given here applies to this request alone; the next one carries the stored "Bob"
    // again.
    ASSERT_TRUE(login.SendGetLobbyServer("eve", "h", "1.0"));
    ASSERT_TRUE(login.SendGameInvitationGetLobbyServer("cn1"));
    ASSERT_TRUE(login.SendGetAPNSInfo(3));
    ASSERT_TRUE(login.SendGetProductInfo(nullptr));
    ASSERT_TRUE(login.SendGetProductInfo("FR"));
    ASSERT_TRUE(login.Logout());
    EXPECT_EQ(login.sent, (std::vector<std::string>{
                              "f|11|i|9|u|bob|p|pw|e|e@x|c|FR|ef|1|o|2|d|dv|udid|U|qvlive|1|",
                              "f|16|i|9|u|Bob|",
                              "f|107|i|9|u|Bob|",
                              "f|107|i|9|u|eve|ver|1.0|hu|h|",
                              "f|108|i|9|u|Bob|cn|cn1|",
                              "f|83|i|9|u|Bob|t|3|",
                              "f|95|i|9|u|Bob|",
                              "f|95|i|9|u|Bob|l|FR|",
                              "f|17|i|9|u|Bob|",
                          }));
}

TEST_F(LoginTest, KeepAliveAfterMoreThanNinetySeconds) {
    Login login;
    SetNow(5000);
    login.Reply(15, "u|Bob|t|7|");
    ASSERT_TRUE(login.IsLoggedIn());
    // This request restarts the idle period. Counted from the login reply at 5000, the check at
    // 100000 would already be 95 s late and a keep-alive would go out.
    SetNow(10000);
    ASSERT_TRUE(login.SendGetLobbyServer());
    login.sent.clear();
    SetNow(100000); // exactly 90 s later
    login.Update();
    EXPECT_TRUE(login.sent.empty());
    SetNow(101000); // 91 s
    login.Update();
    // The second Update at the same time must add nothing, because sending the keep-alive
    // restarted the period.
    login.Update();
    EXPECT_EQ(login.sent, std::vector<std::string>{"f|16|i|0|u|Bob|"});
    // A keep-alive reply may renew the ticket without naming a user.
    login.Reply(16, "t|9|");
    EXPECT_EQ(login.getTicket(), 9);
    // After a logout none is sent, before its reply too.
    ASSERT_TRUE(login.Logout());
    login.sent.clear();
    // Far beyond 90 s, so only the logout can be what holds the keep-alive back.
    SetNow(500000);
    login.Update();
    EXPECT_TRUE(login.sent.empty());
    EXPECT_FALSE(login.NeedsKeepAlive());
}

// A keep-alive never replaces a request under way: it goes once the
// component is idle again.
TEST_F(LoginTest, KeepAliveWaitsForTheRequestUnderWay) {
    testsupport::FakeHttpServer server;
    server.SetDefault({testsupport::StaySilent()});
    onlinetest::RecordingObserver observer;
    onlinetest::AtUrl<QVTovrinLogin> login("http://svc.test:" + std::to_string(server.port()) + "/ope/Service.php", "7");
    login.setObserver(&observer);
    const std::string reply = "u|Bob|t|7|";
    // Logs in without an exchange, so the lobby request is the first one to reach the server.
    login.SetResponse(reply.c_str(), static_cast<int>(reply.size()));
    login.ParseResponse(15);
    SetNow(10000);
    ASSERT_TRUE(login.SendGetLobbyServer());
    // The clock may jump only once the request is out and waiting for its reply; then the timeout
    // and the keep-alive fall due in the same Update.
    ASSERT_TRUE(RunUntil([&] { login.Update(); },
                         [&] { return login.GetHttp()->GetSocket()->GetState() == kQVSocketReceiving; }));
    SetNow(101000);
    login.Update();
    // The lobby request timed out in this step; no keep-alive replaced it.
    EXPECT_EQ(observer.events, (std::vector<std::string>{"success 15  0", "timeout 107"}));
    EXPECT_FALSE(login.IsBusy());
    login.Update();
    EXPECT_TRUE(login.IsBusy());
    EXPECT_EQ(login.GetRequestCode(), 16);
    // The server never answers, so the keep-alive is ended here instead of being left under way.
    login.Cancel();
}

TEST_F(LoginTest, ProductsPushSettingsAndTheSuggestedName) {
    Login login;
    login.Reply(95, "3^10^Gold|4^20^Silver");
    ASSERT_EQ(login.getProductCount(), 2);
    EXPECT_EQ(login.getProductId(0), 3);
    EXPECT_EQ(login.getProductValue(0), 10);
    EXPECT_STREQ(login.getProductName(0), "Gold");
    EXPECT_EQ(login.getProductId(1), 4);
    EXPECT_EQ(login.getProductValue(1), 20);
    EXPECT_STREQ(login.getProductName(1), "Silver");
    // An index outside the table, negative included, gives -1 or a null name, which differs from
    // the 0 and "" of an empty entry.
    EXPECT_EQ(login.getProductId(2), -1);
    EXPECT_EQ(login.getProductId(-1), -1);
    EXPECT_EQ(login.getProductValue(2), -1);
    EXPECT_EQ(login.getProductName(2), nullptr);
    // A trailing separator gives an empty last entry; an empty body keeps the table.
    login.Reply(95, "3^10^Gold|");
    ASSERT_EQ(login.getProductCount(), 2);
    EXPECT_EQ(login.getProductId(1), 0);
    EXPECT_STREQ(login.getProductName(1), "");
    login.Reply(95, "");
    EXPECT_EQ(login.getProductCount(), 2);

    EXPECT_EQ(login.getAPNSText0(), nullptr);
    // These values are read by position, not as key and value pairs; the last is cut from 300 to
    // 255 characters.
    login.Reply(83, "a|1|b|2|c|d|" + std::string(300, 'e') + "|");
    EXPECT_STREQ(login.getAPNSText0(), "a");
    EXPECT_EQ(login.getAPNSValue1(), 1);
    EXPECT_STREQ(login.getAPNSText2(), "b");
    EXPECT_EQ(login.getAPNSValue3(), 2);
    EXPECT_STREQ(login.getAPNSText5(), "d");
    EXPECT_EQ(std::string(login.getAPNSText6()), std::string(255, 'e'));

    login.observer.events.clear();
    // The error number comes first and pairs follow it. The suggested name is cut to 15
    // characters.
    login.ReplyError(11, "48|u|averyveryverylongname|");
    EXPECT_STREQ(login.getSuggestedUser(), "averyveryverylo");
    EXPECT_EQ(login.observer.events, std::vector<std::string>{"failure 11 48"});
}

// Login, registration and a password change through the loopback service:
// the captured log holds neither the password nor the token.
TEST_F(LoginTest, CapturedLogHoldsNoSecrets) {
    testsupport::FakeHttpServer server;
    // Replies are handed out in the order pushed, so the calls below must keep the order 15, 11,
    // 50.
    server.Push(testsupport::ReplyWithLength("f|15|r|s|u|Bob|t|7|tk|T0KEN99|sid|SESSION88|"));
    server.Push(testsupport::ReplyWithLength("f|11|r|s|"));
    server.Push(testsupport::ReplyWithLength("f|50|r|s|"));
    const std::string url = "http://svc.test:" + std::to_string(server.port()) + "/ope/Service.php";
    onlinetest::RecordingObserver observer;
    onlinetest::AtUrl<QVTovrinLogin> login(url, "7");
    onlinetest::AtUrl<QVTovrinUser> user(url, "7");
    login.setObserver(&observer);
    user.setObserver(&observer);
    ClearLog();
    ASSERT_TRUE(login.Login("bob", "Sw0rdfish", nullptr, 1, nullptr, "EN", true, nullptr));
    // Each exchange must finish before the next starts, as the component handles one request at a
    // time.
    ASSERT_TRUE(RunUntil([&] { login.Update(); }, [&] { return !login.IsBusy(); }));
    ASSERT_TRUE(login.sendRegister("eve", "Hunter22", "e@x", "FR", 0, nullptr, 0, nullptr, true));
    ASSERT_TRUE(RunUntil([&] { login.Update(); }, [&] { return !login.IsBusy(); }));
    ASSERT_TRUE(user.sendChangePassword("bob", "Sw0rdfish", "N3wPass", "N3wPass"));
    ASSERT_TRUE(RunUntil([&] { user.Update(); }, [&] { return !user.IsBusy(); }));
    EXPECT_EQ(observer.events, (std::vector<std::string>{"success 15  0", "success 11  0", "success 50  0"}));
    // Proves the token really arrived and was parsed, so its absence from the log means something.
    EXPECT_STREQ(login.getToken(), "T0KEN99");
    const std::string log = Log();
    // Guards the searches below, which would all pass on an empty log.
    EXPECT_NE(log.find("[Login] "), std::string::npos);
    for (const char* secret : {"Sw0rdfish", "Hunter22", "N3wPass", "T0KEN99", "SESSION88"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

} // namespace
