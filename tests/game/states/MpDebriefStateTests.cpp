// The multiplayer debriefing (screen 65) over a race on the sample track,
// with a paired connection that is never opened: the wait before the
// results, the results list, the way out of a server with clients still
// racing, the online result's steps and the lost connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Network/Comms.h"
#include "Network/GameStatsComponent.h"
#include "Network/LobbySkin.h"
#include "Network/MpManager.h"
#include "Network/OnlineServices.h"
#include "StatesTestSupport.h"
#include "application/GameUtils.h"
#include "Network/MpRaceManager.h"
#include "cars/RaceCar.h"
#include "menus/MenuButton.h"
#include "menus/MenuManager.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSelector.h"
#include "menus/MenuText.h"
#include "menuscreens/InGameMenuScreens.h"
#include "profile/ProgressionUnlocks.h"
#include "states/MenuMainState.h"
#include "states/MpDebriefState.h"
#include "ui/TextManager.h"
#include "world/RaceWorld.h"

using namespace statestest;

namespace {

// A button whose click is simply the fire flag: WasActivated ignores touches and the widget's own
// state, so a test decides in which frame the click is seen. The flag stays up until cleared,
// which is why Press lowers it after one Update.
class ClickButton : public MenuButton {
public:
    ClickButton() : MenuButton(nullptr, -1, 14) {}
    bool WasActivated() const override { return fire; }
    bool fire = false;
};

// A lobby whose two ways out only count their calls. Neither override calls the base class, so a
// test can tell going back to the room from leaving it without the lobby doing either.
class ReturningLobby : public CLobbySkin {
public:
    ReturningLobby() : CLobbySkin(FriendNameList(), "lobby", "account", 1, 1) {}
    void ReturnToLobbyAfterGame() override { ++returns; }
    void LeaveLobby() override { ++leaves; }
    int returns = 0;
    int leaves = 0;
};

// Minutes, seconds and milliseconds are padded to 2, 2 and 3 digits: 83456 ms is 1 min, 23 s and
// 456 ms. Zero and negative times give an empty text, not "00:00:000". There is no hours field, so
// 3600001 ms reads as 60 minutes and 1 ms.
TEST(MpDebriefTimeTest, FinishTimesReadAsMinutesSecondsAndMilliseconds) {
    EXPECT_EQ(GS_DebriefMP::FormatTime(83456), "01:23:456");
    EXPECT_EQ(GS_DebriefMP::FormatTime(0), "");
    EXPECT_EQ(GS_DebriefMP::FormatTime(-5), "");
    EXPECT_EQ(GS_DebriefMP::FormatTime(3600001), "60:00:001");
}

// Fixture for the debriefing cases. SetUp starts a race, pairs a connection, fills three player
// slots and swaps the in-game screens' widgets for the members below; TearDown undoes it, because
// the race manager, the online services and the progression record are reached through globals and
// would carry changes into the next test.
class MpDebriefTest : public StatesTest {
protected:
    void SetUp() override {
        StatesTest::SetUp();
        drive.Install(6);
        LoadSampleTrack();
        GoTo(52);
        // Racers 0, 1 and 2 are matched with the player slots made below, and the cases index them
        // directly.
        ASSERT_GE(GetRacerCount(), 3);
        mp = GetRaceManager();
        ASSERT_NE(mp, nullptr);
        // The values the cases overwrite are kept here, before the first change, so TearDown can
        // put them back.
        savedOnline = mp->m_bOnlineMode;
        savedLobby = GetOnlineServices()->m_lobbySkin;
        savedStats = GetOnlineServices()->m_statsObserver;
        savedRecord = ProgressionUnlocks::GetRecord();
        comms = std::make_unique<Comms>(mp);
        mp->m_pComms = comms.get();
        comms->m_connectionType = Comms::kBluetooth;
        // Device 1 is the only one paired, so removing it is enough to leave no connected device.
        comms->SetDeviceConnected(1);
        mp->MP_ClearPlayers();
        // Slot i is named "P" plus i, which is how RowOf finds a player whatever row the sort
        // gives him. Status 1 is the starting value; the results case sets slot 1 to 2 to get the
        // poor link text.
        for (int i = 0; i < 3; ++i) {
            const std::string name = "P" + std::to_string(i);
            mp->MP_AddPlayerDetails(name.c_str(), i, i, nullptr);
            mp->MP_SetPlayerConnectionStatus(i, 1);
        }
        menus = game().GetMenuManager();
        if (!menus) menus = game().CreateMenuManager();
        menus->SetInGame(true);
        // Loading goes in steps, and the in-game screens are asked for only once LoadStep reports
        // true.
        while (!menus->LoadStep(true)) {
        }
        ASSERT_NE(menus->GetInGameScreens(), nullptr);
        InGameMenuScreens& s = *menus->GetInGameScreens();
        Put(s.m_mpResultsTable, &table);
        Put(s.m_mpResultsTitle, &position);
        Put(s.m_mpResultsImage, &image);
        Put(s.m_mpResultsContinue, &next);
        Put(s.m_messageText, &message);
        Put(s.m_messageOk, &quit);
        Put(s.m_questionText, &question);
        Put(s.m_questionYes, &yes);
        Put(s.m_questionNo, &no);
        // Column 0 holds the place, column 1 the name and column 2 the time, score or status text.
        table.SetColumnCount(3);
        MultiplayerReturnFlag = 0;
    }
    void TearDown() override {
        // The restores write through references into the screens' slots, so they run only if the
        // menu manager is still the one SetUp wired. They go newest first, undoing the swaps in
        // reverse order.
        if (game().GetMenuManager() == menus)
            for (auto it = restores.rbegin(); it != restores.rend(); ++it) (*it)();
        // The manager lets go of the transport before it is deleted, so it is never left holding a
        // dead pointer. Where a case has released comms, the reset does nothing.
        mp->m_pComms = nullptr;
        comms.reset();
        mp->MP_ClearPlayers();
        mp->m_bOnlineMode = savedOnline;
        mp->m_bReturnToLobby = false;
        GetOnlineServices()->m_lobbySkin = savedLobby;
        GetOnlineServices()->m_statsObserver = savedStats;
        ProgressionUnlocks::GetRecord() = savedRecord;
        MultiplayerReturnFlag = 0;
        game().SetRaceType(0);
        StatesTest::TearDown();
    }
    // The slot is captured by reference, so the restore is valid only while the screens that own
    // it live; the old widget's pointer is kept by value.
    template <class Slot, class Widget>
    void Put(Slot*& slot, Widget* widget) {
        Slot* old = slot;
        restores.push_back([&slot, old] { slot = old; });
        slot = widget;
    }
    // The race manager sends car states on the real clock, every 71 ms; over
    // the connection that is never opened a send fails and takes the paired
    // device away, so on a slow machine a case lost its link half way. The
    // cases here hold the car states back for the hour.
    void HoldCarStates() { mp->lastCarStateTime = GetTimeMs() + 3600000; }
    // Enters the debriefing with the car states held back again, as each entry may come well after
    // the last. The entry already runs one frame of the state, which the timing case has to count.
    GS_DebriefMP& Enter() {
        HoldCarStates();
        GoTo(65, true);
        auto* debrief = dynamic_cast<GS_DebriefMP*>(Top());
        EXPECT_NE(debrief, nullptr) << Top()->GetName();
        return *debrief;
    }
    // Writes a finish straight into the car, with no laps driven, so a case picks the place and
    // the time itself.
    void Finish(int racer, int place, int timeMs) {
        RaceCar* car = GetRacer(racer);
        car->SetFinished(true);
        car->m_finishPosition = place;
        car->m_finishTime = timeMs;
    }
    // One Update of the state alone with the button down. Raising and lowering the flag around it
    // makes each call exactly one click.
    void Press(ClickButton& button, GS_DebriefMP& debrief) {
        button.fire = true;
        debrief.Update(33);
        button.fire = false;
    }
    // Queued page commands are run first, then the transition is played out in at most 50 steps of
    // 100 ms, so a menu that stays busy cannot hang the test.
    int Page() {
        menus->ProcessCommands();
        for (int i = 0; i < 50 && menus->IsBusy(); ++i) menus->Update(100, false);
        return menus->GetCurrentPageId();
    }
    // A pending id of 0 means no change is waiting, and the current screen answers instead. So 65
    // means the debriefing is not being left.
    int Requested() { return states().GetPendingScreenId() ? states().GetPendingScreenId() : Screen(); }
    // A missing text manager or string gives "", since a std::string cannot be built from a null
    // pointer.
    static std::string Text(int id) {
        const char* text = GetTextManager() ? GetTextManager()->GetString(id) : nullptr;
        return text ? text : "";
    }
    // The table's row of a player's name; -1 when none.
    int RowOf(const std::string& name) {
        for (int r = 0; r < table.GetRowCount(); ++r)
            if (table.GetCellText(r, 1) == name) return r;
        return -1;
    }

    RecordingHandler drive{"RaceDriveHandler"};
    MpRaceManager* mp = nullptr;
    std::unique_ptr<Comms> comms;
    MenuManager* menus = nullptr;
    bool savedOnline = false;
    CLobbySkin* savedLobby = nullptr;
    StatsObserver* savedStats = nullptr;
    // A full copy of the record, because the online case has a new total written into it.
    ProgressionUnlocks savedRecord;
    std::vector<std::function<void()>> restores;
    // The test's widgets are members, so they outlive the test body and are still there when
    // TearDown gives the slots back.
    MenuSelector table{nullptr, -1, 9};
    MenuText position{nullptr, -1, 10};
    MenuPicture image{nullptr, -1, 13};
    MenuScrollText message{nullptr, -1, 11};
    MenuScrollText question{nullptr, -1, 11};
    ClickButton next, quit, yes, no;
};

TEST_F(MpDebriefTest, TheResultsFollowTheWaitAndAreRebuiltEveryFrame) {
    Finish(0, 1, 83456);
    mp->MP_SetPlayerConnectionStatus(1, 2);
    GS_DebriefMP& debrief = Enter();
    // The rows are already built while the table is hidden: the wait only decides what is visible.
    EXPECT_EQ(table.GetRowCount(), GetRacerCount());
    EXPECT_EQ(table.GetColumn(2)->headerTextId, GS_DebriefMP::kTimeHeaderText);
    EXPECT_FALSE(table.IsVisible());
    EXPECT_TRUE(position.IsVisible());
    EXPECT_TRUE(image.IsVisible());
    EXPECT_EQ(position.GetOwnString(), Text(GS_DebriefMP::kPositionText) + " " +
                                        std::to_string(GetRacer(-1)->GetRacePosition()));

    // The frame that entered the state counted too.
    for (int waited = 33; waited + 33 < GS_DebriefMP::kResultsDelayMs; waited += 33) debrief.Update(33);
    // With 33 ms frames, the entering one and 150 more make 4,983 ms, just short of the delay. The
    // next Update brings 5,016 ms and must show the list.
    EXPECT_FALSE(debrief.AreResultsShown()) << "the list waits 5,000 ms";
    debrief.Update(33);
    ASSERT_TRUE(debrief.AreResultsShown());
    EXPECT_TRUE(table.IsVisible());
    EXPECT_TRUE(next.IsVisible());
    EXPECT_FALSE(position.IsVisible());
    EXPECT_FALSE(image.IsVisible());

    // Places ascending, names from the player slots, then time or status.
    for (int r = 1; r < GetRacerCount(); ++r)
        EXPECT_LE(std::atoi(table.GetCellText(r - 1, 0).c_str()), std::atoi(table.GetCellText(r, 0).c_str()));
    // P0 is the only finisher so far, with place 1, so he heads the list.
    ASSERT_EQ(RowOf("P0"), 0);
    EXPECT_EQ(table.GetCellText(0, 0), "1");
    EXPECT_EQ(table.GetCellText(0, 2), "01:23:456");
    ASSERT_GE(RowOf("P1"), 0);
    EXPECT_EQ(table.GetCellText(RowOf("P1"), 2), Text(GS_DebriefMP::kPoorLinkText));
    ASSERT_GE(RowOf("P2"), 0);
    EXPECT_EQ(table.GetCellText(RowOf("P2"), 2), Text(GS_DebriefMP::kStillRacingText));
    // Only three player slots were filled, so a fourth racer has no name to show.
    if (GetRacerCount() > 3)
        EXPECT_EQ(table.GetCellText(3, 1), Text(GS_DebriefMP::kNoPlayerText)) << "no player slot";

    // A racer finishing is shown at the next frame; a time of 0 is blank.
    Finish(2, 2, 0);
    debrief.Update(33);
    // The row is looked up again because the rebuild may have moved P2.
    ASSERT_GE(RowOf("P2"), 1);
    EXPECT_EQ(table.GetCellText(RowOf("P2"), 0), "2");
    EXPECT_EQ(table.GetCellText(RowOf("P2"), 2), "");
}

// The third column depends on the race type. Type 6 shows m_rabbitTime as a plain number; type 5
// shows the drop-out text when the car is out, else the time; type 0 ignores the out flag. The
// score stays 4321 and the time 5000 ms throughout, so each cell shows which value was chosen.
TEST_F(MpDebriefTest, TheScoreOrDropOutReplacesTheTime) {
    struct Case {
        int raceType;
        bool out;
        std::string cell;
    };
    GetRacer(0)->m_rabbitTime = 4321;
    for (const Case& c : {Case{6, false, "4321"}, Case{5, true, Text(GS_DebriefMP::kOutOfRaceText)},
                          Case{5, false, "00:05:000"}, Case{0, true, "00:05:000"}}) {
        SCOPED_TRACE(c.raceType);
        game().SetRaceType(c.raceType);
        Finish(0, 1, 5000);
        GetRacer(0)->m_outOfRace = c.out;
        EXPECT_EQ(GS_DebriefMP::ResultCell(0), c.cell);
    }
    GetRacer(0)->m_outOfRace = false;
    // The chase's table heads its third column with the score.
    game().SetRaceType(6);
    mp->raceStartTime = GetTimeMs();
    Enter();
    EXPECT_EQ(table.GetColumn(2)->headerTextId, GS_DebriefMP::kScoreHeaderText);
}

// The race goes on under the debriefing: a client's car that crosses the
// line after the server's own finish is finished by the server, which
// reports it (before, the server's race stood still and the client never
// got its place).
TEST_F(MpDebriefTest, AServersDebriefingFinishesAClientThatCrossesTheLineLater) {
    comms->m_isServer = true;
    // The server plays as racer 0, whose finish is set next; racer 1 is then a client's car.
    mp->m_nPlayerIdx = 0;
    Finish(0, 1, 30000);
    GS_DebriefMP& debrief = Enter();
    debrief.Update(33);
    RaceCar* client = GetRacer(1);
    ASSERT_NE(client, nullptr);
    EXPECT_FALSE(client->HasFinished());
    // A lap number one past the lap count stands for having crossed the line for the last time.
    // The finish itself is left to the following Update.
    client->SetLap(game().GetLapCount() + 1);
    debrief.Update(33);
    EXPECT_TRUE(client->HasFinished()) << "the server finished the client's car";
    EXPECT_GT(client->m_finishPosition, 0);
    comms->m_isServer = false;
}

TEST_F(MpDebriefTest, AServerWithAClientStillRacingAsksBeforeLeaving) {
    comms->m_isServer = true;
    Finish(0, 1, 60000);
    GS_DebriefMP& debrief = Enter();
    Press(next, debrief);
    EXPECT_EQ(Page(), 8);
    EXPECT_EQ(question.GetStringId(), GS_DebriefMP::kStopWaitingText);
    // Putting the question leaves the requested screen at 65; screen 4 is asked for only after the
    // answers below.
    EXPECT_EQ(Requested(), 65);
    Press(no, debrief);
    Press(yes, debrief);
    EXPECT_EQ(Requested(), 4);
    EXPECT_EQ(MultiplayerReturnFlag, 1);

}

TEST_F(MpDebriefTest, AServerWhoseClientsAreDoneLeavesAtOnce) {
    comms->m_isServer = true;
    Finish(0, 1, 60000);
    Finish(1, 2, 61000);
    // Racers from 2 on get no finish, only the race-over flag, which is enough for the server not
    // to wait for them. The flag is taken off again at the end.
    for (int i = 2; i < GetRacerCount(); ++i) GetRacer(i)->SetRaceOver(true);
    GS_DebriefMP& debrief = Enter();
    Press(next, debrief);
    EXPECT_EQ(Requested(), 4);
    EXPECT_EQ(MultiplayerReturnFlag, 1);
    for (int i = 2; i < GetRacerCount(); ++i) GetRacer(i)->SetRaceOver(false);
}

// Walks the online steps by hand: kSubmit holds until the player has finished, an accepted record
// leads to asking for the total, and the received rank ends in kDone. The test sets each reply's
// state itself, so no server is involved.
TEST_F(MpDebriefTest, AnOnlineResultIsSentAndTheTotalTakenBeforeTheWayBackOpens) {
    mp->m_bOnlineMode = true;
    ReturningLobby lobby;
    StatsObserver stats("me", 1);
    GetOnlineServices()->m_lobbySkin = &lobby;
    GetOnlineServices()->m_statsObserver = &stats;
    GS_DebriefMP& debrief = Enter();
    EXPECT_EQ(debrief.GetOnlineStep(), GS_DebriefMP::kSubmit);
    EXPECT_FALSE(next.IsVisible());
    debrief.Update(33);
    EXPECT_EQ(debrief.GetOnlineStep(), GS_DebriefMP::kSubmit) << "not finished yet";

    Finish(0, 1, 60000);
    debrief.Update(33);
    EXPECT_EQ(debrief.GetOnlineStep(), GS_DebriefMP::kSubmitted);
    stats.GetStats()->SetState(kStatsRecordAccepted);
    debrief.Update(33);
    EXPECT_EQ(debrief.GetOnlineStep(), GS_DebriefMP::kTotalAsked);
    // The 1234 after the player's own name "me" is the total that must arrive in the record's
    // levelCount.
    stats.GetStats()->ParseScoreListWithOwnRank("y|4|0|me|1234|0|");
    stats.GetStats()->SetState(kStatsOwnRankReceived);
    debrief.Update(33);
    EXPECT_EQ(debrief.GetOnlineStep(), GS_DebriefMP::kDone);
    EXPECT_EQ(ProgressionUnlocks::GetRecord().levelCount, 1234);
    // The lobby has been told once that the game is over, before the player presses anything; the
    // button below only changes the screen.
    EXPECT_EQ(lobby.returns, 1);
    EXPECT_TRUE(next.IsVisible());

    // A finished player goes back to the room.
    Press(next, debrief);
    EXPECT_EQ(Requested(), 4);
    EXPECT_TRUE(mp->m_bReturnToLobby);
    EXPECT_EQ(MultiplayerReturnFlag, 1);
    EXPECT_EQ(lobby.leaves, 0);

    // Both objects are locals, and TearDown runs after they are gone, so the services get their
    // old pointers back here.
    GetOnlineServices()->m_lobbySkin = savedLobby;
    GetOnlineServices()->m_statsObserver = savedStats;
}

TEST_F(MpDebriefTest, AnOnlinePlayerWithoutAPlaceLeavesTheRoom) {
    mp->m_bOnlineMode = true;
    // Set beforehand, so that finding it false afterwards proves that leaving cleared it.
    mp->m_bReturnToLobby = true;
    ReturningLobby lobby;
    GetOnlineServices()->m_lobbySkin = &lobby;
    GS_DebriefMP& debrief = Enter();
    debrief.Update(33);
    EXPECT_EQ(debrief.GetOnlineStep(), GS_DebriefMP::kSubmit);
    Press(next, debrief);
    EXPECT_EQ(Requested(), 4);
    EXPECT_FALSE(mp->m_bReturnToLobby);
    EXPECT_EQ(MultiplayerReturnFlag, 0);
    EXPECT_EQ(lobby.leaves, 1);
    // LeaveLobby is overridden to do nothing but count, so this state must have been set by
    // something other than that call.
    EXPECT_EQ(lobby.GetLobbyState(), kLobbyLeaving);
    GetOnlineServices()->m_lobbySkin = savedLobby;
}

// The quit flag picks the message text. The flag 2 case has to come last, since its quit button
// takes the transport away for good.
TEST_F(MpDebriefTest, ALostLinkShowsItsMessageOnceAndTheQuitButtonEndsTheGame) {
    struct Case {
        int quitFlag, text;
    };
    for (const Case c : {Case{0, 0x50049}, Case{1, 0x500AE}, Case{2, 0x500AF}}) {
        SCOPED_TRACE(c.quitFlag);
        GS_DebriefMP& debrief = Enter();
        comms->RemoveDevice(1);
        ASSERT_FALSE(comms->HasConnectedDevices());
        mp->m_quitFlag = c.quitFlag;
        debrief.Update(33);
        EXPECT_EQ(message.GetStringId(), c.text);
        EXPECT_EQ(Page(), 7);
        // The text is wiped so that a second showing would be noticed: if the next Update put the
        // message up again, the id would no longer be -1.
        message.SetStringId(-1);
        debrief.Update(33);
        EXPECT_EQ(message.GetStringId(), -1) << "put up once";
        if (c.quitFlag < 2) {
            // The link is repaired and the race screen entered again, so the next case starts with
            // a new debriefing that has not shown its message.
            comms->SetDeviceConnected(1);
            mp->m_quitFlag = 0;
            GoTo(52, true);
            continue;
        }
        Press(quit, debrief);
        EXPECT_EQ(Requested(), 4);
        EXPECT_EQ(mp->GetComms(), nullptr);
        // The manager deleted the transport.
        (void)comms.release();
        mp->m_quitFlag = 0;
    }
}

TEST_F(MpDebriefTest, LobbyErrorsAndALostWifiLinkStopTheRaceWithTheirMessage) {
    struct Case {
        Comms::ConnectionType type;
        int lobbyError;
        bool wifi;
        int text;  // 0: the race goes on
    };
    // Lobby errors count only on an online connection: 40, 41 and 50 share the lost link text,
    // 0x4050 has its own, and 7 is ignored. A lost wifi link stops both online and local wifi
    // games and wins over 0x4050, as the row with both shows. Bluetooth needs no wifi.
    const Case cases[] = {
        {Comms::kOnline, 40, true, 0x50049},    {Comms::kOnline, 41, true, 0x50049},
        {Comms::kOnline, 50, true, 0x50049},    {Comms::kOnline, 0x4050, true, 0x50043},
        {Comms::kOnline, 7, true, 0},           {Comms::kLocalWiFi, 40, true, 0},
        {Comms::kLocalWiFi, 0, false, 0x50049}, {Comms::kOnline, 0x4050, false, 0x50049},
        {Comms::kBluetooth, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " error " << c.lobbyError << " wifi " << c.wifi);
        // Entered over a sound link, so its first frame puts nothing up.
        GetOnlineServices()->m_lobbySkin = nullptr;
        SetWifi(true);
        GS_DebriefMP& debrief = Enter();
        ReturningLobby lobby;
        // Error 0 means no failure is reported at all; the assertion below confirms that an
        // untouched lobby reads 0.
        if (c.lobbyError) lobby.OnMPRequestFailure("", c.lobbyError);
        ASSERT_EQ(lobby.GetLastError(), c.lobbyError);
        GetOnlineServices()->m_lobbySkin = &lobby;
        SetWifi(c.wifi);
        // Changed only after the entry, which took place over Bluetooth, so the Update below is
        // the first to see this case's link.
        comms->m_connectionType = c.type;
        message.SetStringId(-1);
        // Empties the log, so that what is taken after the Update comes from that one frame.
        Take();
        debrief.Update(33);
        const std::vector<std::string> log = Take();
        // A prefix match: rfind from position 0 succeeds only when the line begins with the
        // handler's name and Update.
        const bool raceRan = std::find_if(log.begin(), log.end(), [](const std::string& line) {
                                 return line.rfind("RaceDriveHandler.Update", 0) == 0;
                             }) != log.end();
        EXPECT_EQ(raceRan, c.text == 0) << "the race underneath goes on only over a sound link";
        EXPECT_EQ(message.GetStringId(), c.text ? c.text : -1);
        if (c.text) EXPECT_EQ(Page(), 7);
        // This case's lobby dies at the end of the loop body, so the pointer is put back before
        // the screen changes.
        GetOnlineServices()->m_lobbySkin = savedLobby;
        comms->m_connectionType = Comms::kBluetooth;
        GoTo(52, true);
    }
    // The reachability object is shared and outlives the test, so its lister is emptied for
    // whatever runs next.
    Reachability::sharedReachability().SetInterfaceLister({});
}

} // namespace
