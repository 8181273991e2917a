// The online glue beside the lobby: the statistics component's requests and
// list parsers, the game observer's chains against the loopback web server,
// and the online-services object with its configuration fetch and saved login.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Network/GameStatsComponent.h"
#include "Network/LobbySkin.h"
#include "Network/OnlineServices.h"
#include "Network/QVLive.h"
#include "Online/QVTovrinLogin.h"
#include "Online/QVTovrinMessage.h"
#include "ShellServices.h"
#include "profile/ProfileSeams.h"
#include "qvtovrin/OnlineTestEnv.h"
#include "qvtovrin/ServiceTestSupport.h"
#include "support/TestSupport.h"
#include "support/online/FakeHttpServer.h"
#include "support/online/FakeLobbyServer.h"

using testsupport::FakeHttpServer;
using testsupport::ReplyWithLength;

namespace {

// ---- statistics component -------------------------------------------------------------

using RecordingStats = onlinetest::Recording<GameStatsComponent>;

// Drives one component through its requests in turn. Each text is a row of name and value pairs
// split by '|', led by the function number. Both list requests are posted, the record is not.
TEST(GameStatsTest, RequestTextsAndStates) {
    RecordingStats stats;
    stats.setUser("bob");
    stats.setGameID(9);
    EXPECT_EQ(stats.GetOwnScore(), 0) << "no reply yet";
    EXPECT_EQ(stats.GetOwnRank(), kStatsNotSet);

    stats.SendGetScores(11, 5);
    EXPECT_EQ(stats.GetState(), kStatsListAsked);
    EXPECT_EQ(stats.Last(), "g|113|i|9|u|bob|field|11|p|5|");
    EXPECT_TRUE(stats.posted.back());

    stats.SendGetScoresWithOwnRank(3, 10, 0);
    EXPECT_EQ(stats.GetState(), kStatsOwnRankAsked);
    EXPECT_EQ(stats.Last(), "g|112|i|9|u|bob|field|3|p|10|x|0|");
    EXPECT_TRUE(stats.posted.back());

    // The buy argument of -1 leaves as 1, while the other four values go out as given.
    stats.SendMultiplayerStats(370, 1, 1, 12, -1);
    EXPECT_EQ(stats.GetState(), kStatsRecordSent);
    EXPECT_EQ(stats.Last(), "g|101|i|9|u|bob|bt|1|xp|370|mpraces|1|wins|1|rabbit|12|buy|1|");
    EXPECT_FALSE(stats.posted.back());

    // Lap values of zero or below go out as 3599999, and positive ones pass unchanged. The array
    // counts from 0 but the names from 1, so laps[2], 61000, becomes blap3.
    const int laps[8] = {0, -5, 61000, 1, 2, 3, 4, 5};
    stats.SendSinglePlayerStats(500, 7, 80, laps);
    EXPECT_EQ(stats.Last(), "g|101|i|9|u|bob|bt|0|cash|500|spraces|7|drift|80|blap1|3599999|blap2|3599999|"
                            "blap3|61000|blap4|1|blap5|2|blap6|3|blap7|4|blap8|5|");

    // Replies are matched by function number: 601 accepts the record even with an empty body,
    // while an error on 612 fails the component although no 612 request is waiting.
    stats.Reply(601, "");
    EXPECT_EQ(stats.GetState(), kStatsRecordAccepted);
    stats.ReplyError(612, "7|");
    EXPECT_EQ(stats.GetState(), kStatsFailed);
    EXPECT_TRUE(stats.observer.events.empty()) << "an error reply is kept in the state only";
}

TEST(GameStatsTest, ListReplies) {
    struct Case {
        int code;
        const char* body;
        int state;
        int entries;
        int ownRank;
        int ownScore;
        const char* firstName;
    };
    // A list row is rank, name, country, score. A 612 body first says y or n for an own row:
    // "y|12|x|me|4321|z|" gives rank 12 and score 4321, while rank -1 uses up its fields but
    // leaves the own values unset. Any other first letter reads nothing, and a row cut short, as
    // in "1|eve|", is dropped.
    const Case cases[] = {
        {612, "y|n|1|ann|FR|900|2|bob|DE|800|", kStatsOwnRankReceived, 2, kStatsNotSet, 0, "ann"},
        {612, "n|4|cid|US|700|", kStatsOwnRankReceived, 1, kStatsNotSet, 0, "cid"},
        {612, "y|-1|x|me|55|z|3|dan|GB|10|", kStatsOwnRankReceived, 1, kStatsNotSet, 0, "dan"},
        {612, "y|12|x|me|4321|z|", kStatsOwnRankReceived, 0, 12, 4321, nullptr},
        {612, "q|1|ann|FR|900|", kStatsOwnRankReceived, 0, kStatsNotSet, 0, nullptr},
        {613, "1|eve|IT|90|2|fay|ES|80|", kStatsListReceived, 2, kStatsNotSet, 0, "eve"},
        {613, "1|eve|", kStatsListReceived, 0, kStatsNotSet, 0, nullptr},
        {613, "", kStatsListReceived, 0, kStatsNotSet, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // A fresh component for each row keeps the own rank and list of one reply from showing up
        // in the next.
        RecordingStats stats;
        stats.Reply(c.code, c.body);
        EXPECT_EQ(stats.GetState(), c.state);
        EXPECT_EQ(stats.GetEntryCount(), c.entries);
        EXPECT_EQ(stats.GetOwnRank(), c.ownRank);
        EXPECT_EQ(stats.GetOwnScore(), c.ownScore);
        if (c.firstName)
            EXPECT_STREQ(stats.GetEntryName(0), c.firstName);
        else
            EXPECT_EQ(stats.GetEntryName(0), nullptr);
        // The entry count is itself the first index outside the list. Outside it a name is null, a
        // rank -1 and a score 0, so callers must test the name before using it.
        EXPECT_EQ(stats.GetEntryName(c.entries), nullptr);
        EXPECT_EQ(stats.GetEntryRank(-1), -1);
        EXPECT_EQ(stats.GetEntryScore(c.entries), 0);
    }
    RecordingStats stats;
    stats.Reply(612, "y|3|x|me|42|z|1|ann|FR|900|");
    EXPECT_STREQ(stats.GetOwnName(), "me");
    EXPECT_EQ(stats.GetEntryRank(0), 1);
    EXPECT_STREQ(stats.GetEntryCountry(0), "FR");
    EXPECT_EQ(stats.GetEntryScore(0), 900);
    stats.SetEntryTexture(5, nullptr);
    EXPECT_FALSE(stats.GetEntryTexture(5)) << "an index outside the list touches nothing";
    // The own rank of 3 read above must go together with the entries, or a new list would be shown
    // beside an old rank.
    stats.SendGetScores(11, 5);
    EXPECT_EQ(stats.GetEntryCount(), 0) << "a list request clears the list";
    EXPECT_EQ(stats.GetOwnRank(), kStatsNotSet);
}

TEST(GameStatsTest, ExperienceReward) {
    // The last two pairs share the reward of 250: a first argument of 11 gets it even with 8 as
    // the second, and so does a second argument of 0 with a first of 1.
    EXPECT_EQ(GameStatsComponent::GetExperienceReward(1, 8), 370);
    EXPECT_EQ(GameStatsComponent::GetExperienceReward(10, 1), 80);
    EXPECT_EQ(GameStatsComponent::GetExperienceReward(11, 8), 250);
    EXPECT_EQ(GameStatsComponent::GetExperienceReward(1, 0), 250);
}

// ---- the game observer ----------------------------------------------------------------------

TEST(QVLiveTest, CallbacksAndErrorTexts) {
    // The callbacks are called by hand here, so each step shows what one callback alone does to
    // the state left by the step before it.
    CQVLive live;
    EXPECT_EQ(live.GetOperation(), kQVLiveNone);
    // A login name keeps 15 characters: these 22 are cut after "a-name-of-twent". An empty name
    // replaces the old one instead of being ignored.
    live.SetUserName("a-name-of-twenty-chars");
    EXPECT_STREQ(live.GetLoginName(), "a-name-of-twent");
    live.SetUserName("");
    EXPECT_STREQ(live.GetLoginName(), "");

    live.SetOperation(kQVLiveLogin, kQVLiveNone);
    live.SetRequestStatus(kQVLiveBusy);
    // A time-out is recorded as error 41 under the function that timed out, and both values must
    // outlive the next keep-alive reply.
    live.OnRequestTimeout(15);
    EXPECT_EQ(live.GetRequestStatus(), kQVLiveFailed);
    EXPECT_STREQ(live.GetErrorText(), "Request Time Out");
    live.OnRequestSuccess(16, "", 0);
    EXPECT_EQ(live.GetLastFuncID(), 15) << "the keep-alive leaves the last request";
    EXPECT_EQ(live.GetErrorID(), 41);

    // The error text follows the function that failed, here 107. A lost connection belongs to no
    // function, so it sets the last one to -1 and has a text of its own.
    live.OnRequestFailure(107, 5);
    EXPECT_STREQ(live.GetErrorText(), "Get Lobby Server Failed");
    live.OnNetworkError();
    EXPECT_EQ(live.GetLastFuncID(), -1);
    EXPECT_STREQ(live.GetErrorText(), "Lost the connect, please login again");

    live.SetRequestStatus(kQVLiveBusy);
    live.OnRequestFailure(70, 3);
    EXPECT_EQ(live.GetAvatarStep(), 0u) << "from step 0 nothing moves";
    // Functions 70 and 101 move the avatar step on by one whether they fail or succeed, so a
    // missing avatar cannot hold up the ones after it: 1 becomes 2 on a failure, 3 becomes 4 on a
    // success.
    live.SetAvatarStep(1);
    live.OnRequestFailure(70, 3);
    EXPECT_EQ(live.GetAvatarStep(), 2u);
    live.SetAvatarStep(3);
    live.OnRequestSuccess(101, "", 0);
    EXPECT_EQ(live.GetAvatarStep(), 4u);
    EXPECT_EQ(live.GetErrorID(), 0);
    EXPECT_EQ(live.GetRequestStatus(), kQVLiveBusy) << "avatar requests never touch the status";

    // An address of 91 characters is refused whole, not cut: the request counts as failed although
    // the reply was a success, and the stored address stays empty.
    const std::string tooLong(91, 'a');
    live.OnRequestSuccess(107, tooLong.c_str(), static_cast<int>(tooLong.size()));
    EXPECT_EQ(live.GetRequestStatus(), kQVLiveFailed);
    EXPECT_STREQ(live.GetLobbyAddress(), "");

    live.SetOperation(kQVLiveLobbyServer, kQVLiveLogin);
    // A plain sign-out steps back to the return operation and uses it up. With true it drops the
    // login as well and sets the request status to idle.
    live.SignOut(false);
    EXPECT_EQ(live.GetOperation(), kQVLiveLogin);
    EXPECT_EQ(live.GetReturnOperation(), kQVLiveNone);
    live.SignOut(true);
    EXPECT_EQ(live.GetOperation(), kQVLiveNone);
    EXPECT_EQ(live.GetRequestStatus(), kQVLiveIdle);
}

// ---- the online-services object ---------------------------------------------------------------

// The save folder, with the shell's sealed account store in it.
class SaveFolderSeam : public ShellSeam {
public:
    explicit SaveFolderSeam(std::string path) : folder(std::move(path)) {}
    // The name is joined on with no separator, so the folder has to end in one already.
    std::string GetSaveFilePath(const char* name) const override { return folder + name; }
    int SaveAccount(const std::string& user, const std::string& password, bool remember) const override {
        // Stands for a machine whose store cannot be written. Only saving looks at the flag;
        // loading still reads whatever is in the folder.
        if (!storeAvailable) return -1;
        return desktop::SaveAccount(folder, user, password, remember);
    }
    int LoadAccount(std::string& user, std::string& password, bool& remember) const override {
        desktop::Account account;
        // The three out values are written only after a successful load, so on -1 the caller still
        // has what it passed in.
        if (desktop::LoadAccount(folder, account) != 0) return -1;
        user = account.user;
        password = account.password;
        remember = account.autoLogin;
        return 0;
    }
    std::string folder;
    bool storeAvailable = true;
};

class OnlineServicesTest : public onlinetest::OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        SetShellSeam(&seam);
        // The number in this file is the game ID that the login request later carries as "i|1234".
        ASSERT_TRUE(testsupport::WriteFile(resources.file("oconf.bar"), std::string("QGI: 1234\r\n")));
    }
    void TearDown() override {
        // The services shut down while the seam is still set, since the seam is what gives them
        // their save folder. Some tests come here without Init or after their own Shutdown, so
        // Shutdown has to bear both.
        online.Shutdown();
        SetShellSeam(nullptr);
        OnlineTest::TearDown();
    }
    void UseConfigServer(std::uint16_t port) {
        QVTovrinSettings settings;
        // Port 0 leaves the address at the default of the settings, which is how the offline tests
        // run without a server.
        if (port) settings.configUrl = "http://cfg.test:" + std::to_string(port) + kQVTovrinConfigPath;
        settings.resourceFolder = resources.path();
        settings.saveFolder = saves.path();
        QVTovrinSetSettings(settings);
    }
    // The configuration reply naming the loopback web service.
    static std::string ConfigReply(const FakeHttpServer& server) {
        // The port inside TovrinURL sends the later service requests to the server that answered
        // the fetch, so one queue of pushed replies serves both, in the order of the requests.
        return "f|1|r|s|TovrinURL|http://svc.test:" + std::to_string(server.port()) +
               "/ope/Service.php|type|1|TVPHPVerNo|7|";
    }
    bool UpdateUntil(const std::function<bool()>& done) {
        return RunUntil([&] { online.Update(); }, done);
    }
    std::vector<std::uint8_t> ProfileBytes() { return testsupport::ReadFile(saves.file("profile.sav")); }

    testsupport::TempDir saves;
    testsupport::TempDir resources;
    // The seam takes its folder from saves, which must therefore be declared above it. The
    // services come last and so are destroyed first, before the seam and the folders.
    SaveFolderSeam seam{saves.path()};
    OnlineServices online;
};

TEST_F(OnlineServicesTest, OfflineStartFailsQuietly) {
    UseConfigServer(0);
    ClearLog();
    EXPECT_FALSE(online.Init());
    EXPECT_EQ(GetOnlineServices(), &online);
    // Several frames are run because the failure may be logged once only: the count below allows a
    // single line for Init and all the updates together.
    for (int frame = 0; frame < 3; ++frame) online.Update();
    EXPECT_FALSE(online.IsReady());
    EXPECT_EQ(online.m_pQVLive, nullptr);
    // Error -2 is one that IsReady does not retry, so asking it above has not started another
    // fetch.
    EXPECT_EQ(online.m_configObserver->m_lastError, -2);
    const std::string log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    online.Shutdown();
    EXPECT_EQ(GetOnlineServices(), nullptr);
}

TEST_F(OnlineServicesTest, ReadyOnTheFirstUpdateAfterTheReply) {
    FakeHttpServer server;
    // The reply is queued before Init, which starts the fetch.
    server.Push(ReplyWithLength(ConfigReply(server)));
    UseConfigServer(server.port());
    // Init returns false even when the fetch is going to succeed, because the reply is only taken
    // in by a later Update.
    EXPECT_FALSE(online.Init());
    // The configuration observer is dropped once its reply has been used, so a null pointer marks
    // the end of the fetch. The login object exists from then on.
    ASSERT_TRUE(UpdateUntil([&] { return online.m_configObserver == nullptr; }));
    EXPECT_TRUE(online.IsReady());
    ASSERT_NE(online.m_pQVLive, nullptr);
    EXPECT_EQ(online.m_pQVLive->GetOperation(), kQVLiveLogin);
    EXPECT_EQ(online.m_pQVLive->GetReturnOperation(), kQVLiveNone);
    // No saved login: the file is made, empty.
    ASSERT_TRUE(std::filesystem::exists(saves.file("profile.sav")));
    EXPECT_TRUE(ProfileBytes().empty());
}

TEST_F(OnlineServicesTest, IsReadyRetriesOnlyAfterErrorsZeroAndMinusOne) {
    FakeHttpServer server;
    // Each connection is closed at once, so every fetch, the retried ones too, ends in a failure.
    server.SetDefault({testsupport::CloseNow()});
    UseConfigServer(server.port());
    online.Init();
    ASSERT_TRUE(UpdateUntil([&] { return online.m_configObserver->m_fetchState == kConfigFailed; }));
    for (const int error : {41, -2, 101}) {
        online.m_configObserver->m_lastError = error;
        EXPECT_FALSE(online.IsReady());
        EXPECT_EQ(online.m_configObserver->m_fetchState, kConfigFailed) << error;
    }
    for (const int error : {0, -1}) {
        online.m_configObserver->m_fetchState = kConfigFailed;
        online.m_configObserver->m_lastError = error;
        // IsReady itself starts the new fetch, yet still answers false, since nothing has arrived.
        EXPECT_FALSE(online.IsReady());
        EXPECT_EQ(online.m_configObserver->m_fetchState, kConfigFetching) << error;
        // The restarted fetch must fail before the next pass, or its late result could overwrite
        // the state and error set there by hand.
        ASSERT_TRUE(UpdateUntil([&] { return online.m_configObserver->m_fetchState == kConfigFailed; }));
    }
}

TEST_F(OnlineServicesTest, TheLoginIsSavedWithThePasswordSealed) {
    UseConfigServer(0);
    online.Init();
    EXPECT_FALSE(online.LoadCredentials()) << "first run";
    ASSERT_TRUE(std::filesystem::exists(saves.file("profile.sav"))) << "the first run makes it, empty";
    EXPECT_TRUE(ProfileBytes().empty());

    // A name of 32 characters fills its place in the file to the last byte and leaves no room for
    // a closing zero.
    const std::string name(32, 'n');
    std::memcpy(online.m_savedUserName, name.data(), name.size());
    std::strcpy(online.m_savedPassword, "s3cret-pass");
    online.m_rememberLogin = 1;
    EXPECT_TRUE(online.SaveCredentials());
    // The file is 65 bytes: the name at 0 to 31, the password at 32 to 63 and the remember flag at
    // 64. The password bytes have to stay zero, as it goes to the store instead.
    std::vector<std::uint8_t> expected(65, 0);
    std::memcpy(expected.data(), name.data(), 32);
    expected[64] = 1;
    EXPECT_EQ(ProfileBytes(), expected) << "the name unterminated, no password";
    const std::vector<std::uint8_t> store = testsupport::ReadFile(saves.file("login.sav"));
    EXPECT_EQ(std::string(store.begin(), store.end()).find("s3cret"), std::string::npos);

    OnlineServices other;
    // The mark lies beyond the 32 bytes a load writes. Byte 32 is still zero, so the name ends
    // there and the mark does not show in the string.
    other.m_savedUserName[40] = 'x';
    EXPECT_TRUE(other.LoadCredentials());
    EXPECT_EQ(std::string(other.m_savedUserName), name) << "32 bytes, then what the field held";
    EXPECT_EQ(other.m_savedUserName[40], 'x') << "the field's rest is kept";
    EXPECT_STREQ(other.m_savedPassword, "s3cret-pass");
    EXPECT_EQ(other.m_rememberLogin, 1);
}

TEST_F(OnlineServicesTest, ALoginNotRememberedKeepsNoPassword) {
    std::strcpy(online.m_savedUserName, "mia");
    std::strcpy(online.m_savedPassword, "pw1234");
    online.m_rememberLogin = 1;
    ASSERT_TRUE(online.SaveCredentials());
    // The first save put the password in the store. The second must take it out again, not just
    // skip writing it, or the next load would bring it back.
    online.m_rememberLogin = 0;
    EXPECT_TRUE(online.SaveCredentials());
    EXPECT_STREQ(online.m_savedPassword, "pw1234") << "the login itself still has it";
    OnlineServices again;
    EXPECT_TRUE(again.LoadCredentials());
    EXPECT_STREQ(again.m_savedUserName, "mia");
    EXPECT_STREQ(again.m_savedPassword, "") << "the one kept before is gone";
    EXPECT_EQ(again.m_rememberLogin, 0);
    const std::vector<std::uint8_t> store = testsupport::ReadFile(saves.file("login.sav"));
    EXPECT_EQ(std::string(store.begin(), store.end()).find("pw1234"), std::string::npos);
}

TEST_F(OnlineServicesTest, AClearPasswordMovesToTheStore) {
    std::vector<std::uint8_t> old(65, 0);
    std::memcpy(old.data(), "mia", 3);
    // The file with a password in the clear: six characters at offset 32, in the same 65-byte
    // layout.
    std::memcpy(old.data() + 32, "pw1234", 6);
    old[64] = 1;
    ASSERT_TRUE(testsupport::WriteFile(saves.file("profile.sav"), old));
    seam.storeAvailable = false;
    // The load succeeds though the store refuses the password. Clearing the file first would lose
    // the only copy, so the bytes must be unchanged until a save has worked.
    EXPECT_TRUE(online.LoadCredentials());
    EXPECT_EQ(ProfileBytes(), old) << "without a store the password stays where it is";
    seam.storeAvailable = true;
    EXPECT_TRUE(online.LoadCredentials());
    EXPECT_STREQ(online.m_savedPassword, "pw1234");
    const std::vector<std::uint8_t> now = ProfileBytes();
    ASSERT_EQ(now.size(), 65u);
    EXPECT_EQ(std::vector<std::uint8_t>(now.begin() + 32, now.begin() + 64), std::vector<std::uint8_t>(32, 0));

    // The file no longer holds the password, so a new object can only have it from the store.
    OnlineServices again;
    EXPECT_TRUE(again.LoadCredentials());
    EXPECT_STREQ(again.m_savedUserName, "mia");
    EXPECT_STREQ(again.m_savedPassword, "pw1234");

    // Three bytes end inside the name. The load still reports success, and the name reads well
    // because the rest of the field was zero.
    ASSERT_TRUE(testsupport::WriteFile(saves.file("profile.sav"), std::string("mia")));
    OnlineServices shortFile;
    EXPECT_TRUE(shortFile.LoadCredentials()) << "read, whatever the reads gave";
    EXPECT_STREQ(shortFile.m_savedUserName, "mia");
}

TEST_F(OnlineServicesTest, AMessageTimeOutFailsTheStatisticsAndAListWaits) {
    FakeHttpServer server;
    server.SetDefault({testsupport::StaySilent()});
    // The pushed reply answers the configuration fetch. Every request after it meets the silent
    // default and stays open.
    server.Push(ReplyWithLength(ConfigReply(server)));
    UseConfigServer(server.port());
    online.Init();
    ASSERT_TRUE(UpdateUntil([&] { return online.IsReady(); }));
    online.m_statsObserver = new StatsObserver("bob", 1234);
    GameStatsComponent* stats = online.m_statsObserver->GetStats();
    // The state is set by hand to something other than failed, so that the change made by the
    // message's time-out can be seen.
    stats->SetState(kStatsRecordAccepted);
    ASSERT_TRUE(online.m_statsObserver->GetMessage()->SendGetMessageCount(-1, 0));
    // The configuration fetch was request one. The clock may move only after the message request
    // has reached the server, or there would be nothing to time out.
    ASSERT_TRUE(UpdateUntil([&] { return server.Requests().size() == 2; }));
    online.Update();
    EXPECT_EQ(stats->GetState(), kStatsRecordAccepted);
    SetNow(kQVRequestTimeoutMs + 1000);  // the client counts whole seconds
    online.Update();
    EXPECT_EQ(stats->GetState(), kStatsFailed) << Log();

    // A list request goes out by POST, which is never timed out: it waits.
    ASSERT_TRUE(stats->SendGetScores(11, 5));
    ASSERT_TRUE(UpdateUntil([&] { return server.Requests().size() == 3; }));
    online.Update();
    EXPECT_EQ(stats->GetState(), kStatsListAsked);
    // SetNow takes an absolute time, so doubling it gives the list request as long a wait as the
    // one that failed the message.
    SetNow(2 * (kQVRequestTimeoutMs + 1000));
    online.Update();
    EXPECT_EQ(stats->GetState(), kStatsListAsked);
    EXPECT_TRUE(stats->IsBusy());
}

// ---- the game observer's chains and the road to a race ------------------------------------------

class OnlineRoadTest : public OnlineServicesTest {
protected:
    // Starts the services against the web server and waits until they are ready.
    void StartReady() {
        // A request with no pushed reply is cut off at once, so a chain that sends one too many
        // fails quickly instead of hanging.
        web.SetDefault({testsupport::CloseNow()});
        web.Push(ReplyWithLength(ConfigReply(web)));
        UseConfigServer(web.port());
        online.Init();
        ASSERT_TRUE(UpdateUntil([&] { return online.IsReady(); }));
        // The object is made when the configuration arrives, so the pointer can be taken only now.
        // It still belongs to the services.
        live = online.m_pQVLive;
    }
    // Steps the services until the observer's request settles.
    bool Settle() {
        // Settling means success or failure alike, so tests check the status afterwards. It also
        // returns at once if no request has made the status busy.
        return UpdateUntil([&] { return live->GetRequestStatus() != kQVLiveBusy; });
    }
    static std::string Friends(int count) {
        // Friends(2) gives "f|61|r|s|x|2|x|u0^f0|u1^f1|".
        std::string body = "f|61|r|s|x|" + std::to_string(count) + "|x|";
        for (int i = 0; i < count; ++i) body += "u" + std::to_string(i) + "^f" + std::to_string(i) + "|";
        return body;
    }

    FakeHttpServer web;
    CQVLive* live = nullptr;
};

TEST_F(OnlineRoadTest, LoginChainThenLobbyChain) {
    StartReady();
    // Login sends function 15 and, once that is answered, 97 by itself. The status stays busy in
    // between, so one Settle covers both, and 97 is the last function seen.
    web.Push(ReplyWithLength("f|15|r|s|u|Bob|t|7|un|42|"));
    web.Push(ReplyWithLength("f|97|r|s|"));
    live->SetUserName("bob");
    live->SetPassword("pw");
    live->SetOperation(kQVLiveLogin, kQVLiveNone);
    live->Login();
    EXPECT_EQ(live->GetRequestStatus(), kQVLiveBusy);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(live->GetOperation(), kQVLiveLogin);
    EXPECT_EQ(live->GetRequestStatus(), kQVLiveSucceeded);
    EXPECT_STREQ(live->GetAccountUser(), "Bob");
    EXPECT_EQ(live->GetUserNumber(), 42);
    EXPECT_EQ(live->GetLastFuncID(), 97);

    web.Push(ReplyWithLength("f|107|r|s|lobby.test:5000|"));
    // One friend more than the packed list takes: all 221 are counted, but only 220 are packed.
    web.Push(ReplyWithLength(Friends(221)));
    live->RequestLobbyServer();
    EXPECT_EQ(live->GetOperation(), kQVLiveLobbyServer);
    EXPECT_EQ(live->GetRequestStatus(), kQVLiveBusy);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(live->GetRequestStatus(), kQVLiveSucceeded);
    // The rest of the reply as it came, its closing '|' too (the lobby
    // connection reads the port's digits only).
    EXPECT_STREQ(live->GetLobbyAddress(), "socket://lobby.test:5000|");
    EXPECT_EQ(live->GetFriendList().Count(), 221);
    EXPECT_EQ(live->GetFriendList().PackedCount(), 220);

    const std::vector<std::string> requests = web.Requests();
    // In order: the configuration, 15, 97, 107 and 61. Index 1 is therefore the login.
    ASSERT_EQ(requests.size(), 5u);
    // The packed request is the value of b, from behind the three characters "?b=" up to the next
    // '&'.
    const std::size_t query = requests[1].find("?b=") + 3;
    const std::string packed = requests[1].substr(query, requests[1].find('&', query) - query);
    // The unpacked text is a new array that the caller must free with delete[].
    char* login = BlobToString(packed.c_str());
    EXPECT_EQ(std::string(login).rfind("f|15|i|1234|u|bob|p|pw|o|1|", 0), 0u) << login;
    delete[] login;
}

TEST_F(OnlineRoadTest, NoFriendsAndFailures) {
    StartReady();
    web.Push(ReplyWithLength("f|107|r|s|lobby.test:5000|"));
    // An empty friend list is no failure: the chain ends well, with a null packed list of length
    // 0.
    web.Push(ReplyWithLength(Friends(0)));
    live->RequestLobbyServer();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(live->GetRequestStatus(), kQVLiveSucceeded);
    EXPECT_EQ(live->GetFriendList().Packed(), nullptr);
    EXPECT_EQ(live->GetFriendList().PackedLength(), 0);

    // An error reply to 15 ends the chain there, so no reply for 97 is queued. The 21 in it
    // becomes the error ID.
    web.Push(ReplyWithLength("f|15|r|e|21|"));
    live->SetUserName("bob");
    live->SetPassword("pw");
    live->SetOperation(kQVLiveLogin, kQVLiveNone);
    live->Login();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(live->GetRequestStatus(), kQVLiveFailed);
    EXPECT_EQ(live->GetErrorID(), 21);
    EXPECT_STREQ(live->GetErrorText(), "Login Live Failed");
}

TEST_F(OnlineRoadTest, FromLoginToTheGameServer) {
    testsupport::FakeLobbyServer lobbyServer;
    StartReady();
    web.Push(ReplyWithLength("f|15|r|s|u|Bob|t|7|un|42|"));
    web.Push(ReplyWithLength("f|97|r|s|"));
    web.Push(ReplyWithLength("f|107|r|s|lobby.test:" + std::to_string(lobbyServer.port()) + "|"));
    web.Push(ReplyWithLength(Friends(2)));
    live->SetUserName("bob");
    live->SetPassword("pw");
    live->SetOperation(kQVLiveLogin, kQVLiveNone);
    live->Login();
    ASSERT_TRUE(Settle());
    live->RequestLobbyServer();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(live->GetRequestStatus(), kQVLiveSucceeded);

    // The observer and the lobby are built from the account, friends and address that the two
    // chains brought in, so neither can be made earlier.
    online.m_statsObserver = new StatsObserver(live->GetAccountUser(), static_cast<int>(live->GetAccountGameID()));
    online.m_lobbySkin = new CLobbySkin(live->GetFriendList(), live->GetLobbyAddress(), live->GetAccountUser(),
                                        static_cast<int>(live->GetAccountGameID()), live->GetUserNumber());
    CLobbySkin& lobby = *online.m_lobbySkin;
    using namespace testsupport;
    // Each answer is tied to the request number it replies to and set before the call that sends
    // it: 1 is answered by 2, and 134 by 6, which names this player "me".
    lobbyServer.Answer(1, LobbyFrame(2));
    lobbyServer.Answer(134, LobbyFrame(6, LobbyU32(0) + LobbyStr("me") + LobbyStr("Me")));
    lobby.SetLobbyState(kLobbyConnecting, kLobbyNotConnected);
    lobby.Connect();
    ASSERT_TRUE(UpdateUntil([&] { return lobby.GetOnlineSubState() == kLobbyDone; }));
    const std::string room = LobbyU32(100) + LobbyStr("m") + LobbyStr("second") + LobbyU8(4) + LobbyU8(0) +
                             LobbyU8(1) + LobbyU8(0) + LobbyU32(7) + LobbyU32(8) + LobbyStr("g") + LobbyU32(9);
    // A result of 0 and a count of 1 come before the single room, whose number is 100.
    lobbyServer.Answer(128, LobbyFrame(129, LobbyU32(0) + LobbyU32(1) + room));
    lobby.SetLobbyState(kLobbyListA, kLobbyIdle);
    lobby.GetLobbyList();
    ASSERT_TRUE(UpdateUntil([&] { return lobby.GetLobbyState() == kLobbyListReceived; }));
    const auto member = [](const char* id) { return LobbyStr(id) + LobbyStr("n") + LobbyU8(2) + LobbyStr("p"); };
    // The member list has to include "me", the ID given at login, beside the room's other member
    // "m".
    lobbyServer.Answer(15, LobbyFrame(16, LobbyU32(0) + LobbyU32(2) + member("m") + member("me")));
    lobby.SetLobbyState(kLobbyJoining, kLobbyIdle);
    lobby.JoinLobby(0, 0, nullptr);
    ASSERT_TRUE(UpdateUntil([&] { return lobby.GetLobbyState() == kLobbyInRoom; }));
    lobbyServer.Answer(42, LobbyFrame(43, LobbyU32(0)));
    lobby.SetLobbyState(kLobbyLaunching, kLobbyInRoom);
    lobby.LaunchLobbyGame();
    ASSERT_TRUE(UpdateUntil([&] { return lobby.GetOnlineSubState() == kLobbyDone; }));
    // Frame 50 is pushed, not tied to a request: the launch is already done when the server names
    // the game server. Its last value repeats the room's number, 100.
    lobbyServer.Push(LobbyFrame(50, LobbyStr("127.0.0.1") + LobbyU16(6000) + LobbyU16(6001) + LobbyU32(100)));
    ASSERT_TRUE(UpdateUntil([&] { return lobby.GetLobbyState() == kLobbyGameServerKnown; }));
    EXPECT_STREQ(lobby.GetGameServerAddress(), "127.0.0.1");
    EXPECT_EQ(lobby.GetGameServerPort1(), 6000);
}

} // namespace
