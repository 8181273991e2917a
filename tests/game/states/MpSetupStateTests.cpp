// The multiplayer set-up screens on the real game: the room description
// other players send, the race details (screen 9), the online quick race
// (screen 17), the Bluetooth pairing wait (screen 12) and the
// cross-promotion screen (36).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "FrontEndStateFixture.h"
#include "Network/Comms.h"
#include "Network/MpRaceManager.h"
#include "Network/OnlineServices.h"
#include "Online/QVTovrinLobbyParameter.h"
#include "data/TrackList.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuText.h"
#include "menus/MenuToggle.h"
#include "profile/PlayerProfile.h"
#include "profile/ProgressionUnlocks.h"
#include "profile/SaveManager.h"
#include "states/MpSetupStates.h"
#include "states/PromoState.h"
#include "states/RoomDescription.h"
#include "support/GameDataWriters.h"
#include "ui/TextManager.h"
#include "zorvex/IDevice.h"

using namespace frontendtest;
using statestest::Count;

namespace {

// ---- the room description ------------------------------------------------------------

TEST(RoomDescriptionTest, EachFieldIsReadAndCheckedOnItsOwn) {
    // Fields run in the order of the description text. The expected -1 stands for a field the
    // parser left empty, which is unambiguous because the rows expect no field to hold a negative
    // value.
    struct Case {
        const char* text;
        std::vector<int> fields;  // track, players, option A, race type, class; -1: left out
    };
    // Two kinds of bad input behave differently. A readable number out of range drops its own
    // field: "10|2|1|1|0" loses track 10 but keeps the four after it. Text that is no number, an
    // empty field or an overflowing number ends the reading: "2147483648|4|1|1|1" yields nothing,
    // not even the valid 4. Leading blanks and a plus sign are accepted, but "2 |3" stops after
    // its 2, because a blank follows the digits.
    const Case cases[] = {
        {"3|10|0|0|3|1", {3, 10, 0, 0, 3}},
        {"4|6|0|5|1|0", {4, 6, 0, 5, 1}},
        {"", {-1, -1, -1, -1, -1}},
        {"1|2", {1, 2, -1, -1, -1}},
        {"0|11|0|7|9", {0, -1, 0, -1, -1}},
        {" 9|+2|1|6|2", {9, 2, 1, 6, 2}},
        {"10|2|1|1|0", {-1, 2, 1, 1, 0}},
        {"-1|1|2|2|4", {-1, -1, -1, -1, -1}},
        {"2147483648|4|1|1|1", {-1, -1, -1, -1, -1}},
        {"99999999999999999999|4", {-1, -1, -1, -1, -1}},
        {"2|x|1|1|1", {2, -1, -1, -1, -1}},
        {"2||1", {2, -1, -1, -1, -1}},
        {"2|3|1|5|0|garbage", {2, 3, 1, 5, 0}},
        {"2 |3", {2, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const mproom::RoomFields f = mproom::ParseRoomDescription(c.text, 10);
        // The pointers follow the order of the expected list, so index i means the same field in
        // both, and value_or turns an empty optional into the -1 of the table.
        const std::optional<int>* got[5] = {&f.track, &f.players, &f.optionA, &f.raceType, &f.carClass};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i]->value_or(-1), c.fields[static_cast<std::size_t>(i)]) << i;
    }
    // The formatter writes six values, while the parser hands back five. The last one is option B,
    // and the garbage row above shows that a sixth field does not disturb the others.
    EXPECT_EQ(mproom::FormatRoomDescription(3, 10, 0, 0, 3, 1), "3|10|0|0|3|1");
    EXPECT_EQ(mproom::FormatPlayerValue(7, 2), "7|2");
}

TEST(RoomDescriptionTest, AReopenedRoomPicksItsItemsAndKeepsTheRestNew) {
    // These are positions in the selectors' item lists, not the values in the text. A player count
    // becomes its value less 2, since item 0 stands for two players: 4 players is item 2, and 10
    // is item 8.
    struct Case {
        const char* text;
        int raceTypeIndex, playersIndex, classIndex;
    };
    // Race types 0, 6, 1, 5 are items 0 to 3; classes 2, 1, 0, 3 likewise.
    const Case cases[] = {
        {"", 0, 8, 3},        {"1|2", 0, 0, 3},      {"0|11|0|7|9", 0, 8, 3},
        {"0|4|1|6|2", 1, 2, 0}, {"0|10|1|1|1", 2, 8, 1}, {"0|3|0|5|0", 3, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Rows without a usable player count expect the 8 passed here, and a missing race type or
        // class gives items 0 and 3. In "0|4|1|6|2" each field is usable: type 6 is item 1, 4
        // players item 2 and class 2 item 0.
        const mproom::DetailsSelection s = mproom::SelectionForRoom(mproom::ParseRoomDescription(c.text, 10), 8);
        EXPECT_EQ(s.raceTypeIndex, c.raceTypeIndex);
        EXPECT_EQ(s.playersIndex, c.playersIndex);
        EXPECT_EQ(s.classIndex, c.classIndex);
    }
    // The class comes from the fifth field. A description that stops before it gives 3, the value
    // for any class.
    EXPECT_EQ(mproom::QuickRaceClass(mproom::ParseRoomDescription("4|6|0|5|1|0", 10)), 1);
    EXPECT_EQ(mproom::QuickRaceClass(mproom::ParseRoomDescription("4|6|0|5", 10)), 3);
}

// ---- the lobby the states talk to --------------------------------------------------------

class RecordingLobby : public CLobbySkin {
public:
    // The recording lobby keeps the real room list and lobby state of its base, and replaces the
    // calls that would go out. The tests set the state by hand, as an answering server would, and
    // read what the game asked for from the members below.
    RecordingLobby() : CLobbySkin(FriendNameList(), "lobby", "account", 1, 1) {}
    // A room found by a search, with its description.
    void AddRoom(const char* description) { JoinPredefinedLobby(description, "", 10, {}); }
    // Nothing is forwarded to the base, so a joining state seen after this call was set by the
    // code under test and not by the lobby.
    void JoinLobby(int index, int flag, const char* value) override {
        calls.push_back("join " + std::to_string(index) + " " + std::to_string(flag) + " " + value);
    }
    // The query and the room are copied into text and a value during the call, so the tests can
    // look at them later without holding pointers into the caller's data. A null query shows up as
    // a "noquery" ending instead of a crash, and createdRoom keeps its old content when there is
    // no current room.
    void CreateLobby(CLobbyParameterAndQuery* query, const char* game, const char* user) override {
        calls.push_back(std::string("create ") + game + " " + user + (query ? "" : " noquery"));
        createdQuery = Encoded(query);
        if (const LobbyRoomInfo* room = GetCurrentRoom()) createdRoom = *room;
    }
    // The parameters a query goes out with, "index=text" each: the encoded
    // set is a count, then per parameter its index, type, 16-bit length and text.
    static std::string Encoded(CLobbyParameterAndQuery* query) {
        // The encoded bytes belong to the caller, who frees them with delete[]. A null query gives
        // an empty wire string, so the loop does not run and the result is empty.
        int length = 0;
        std::uint8_t* bytes = query ? query->encode(length) : nullptr;
        const std::string wire(reinterpret_cast<const char*>(bytes), bytes ? static_cast<std::size_t>(length) : 0);
        delete[] bytes;
        std::string out;
        // Reading starts at 1 to step over the count byte, which is not used. The condition asks
        // for a whole four-byte header. Three parameters with one character each take 1 + 3 * 5 =
        // 16 bytes, so the headers sit at 1, 6 and 11, and the loop ends at 16.
        for (std::size_t at = 1; at + 4 <= wire.size();) {
            // The length has its high byte first. The casts to unsigned matter where char is
            // signed: a byte of 0x80 or more would otherwise become negative and spoil the size.
            const std::size_t size =
                (static_cast<std::uint8_t>(wire[at + 2]) << 8) | static_cast<std::uint8_t>(wire[at + 3]);
            // substr stops at the end of the string, so a length that runs past the data gives a
            // shortened text, and the step below then ends the loop.
            out += (out.empty() ? "" : " ") + std::to_string(static_cast<std::uint8_t>(wire[at])) + "=" +
                   wire.substr(at + 4, size);
            at += 4 + size;
        }
        return out;
    }
    void SetGameParameter(const char* text, CLobbyParameterAndQuery*) override {
        calls.push_back(std::string("parameter ") + text);
    }
    // Unlike the other recorders this one also runs the base version, so the lobby really is
    // emptied. The call list belongs to this class and survives the clearing.
    void ClearLobbyData(bool keep) override {
        calls.push_back("clear");
        CLobbySkin::ClearLobbyData(keep);
    }
    void LeaveLobby() override { calls.push_back("leave"); }
    // Kept in call order. The tests rely on that when they look at the first or last entry, or
    // count entries to show that a request was not repeated.
    std::vector<std::string> calls;
    std::string createdQuery;
    LobbyRoomInfo createdRoom;
};

// Fixture for the set-up screens. It owns the page items the states work on, and Wire hands them
// to the menu screens in place of loaded ones. A test then sets the kind of game with SetMode,
// opens a screen by number, clicks items and reads the requested screen, the page and the items'
// own values.
class MpSetupTest : public FrontEndStateTest {
protected:
    void Wire(FrontEndMenuScreens& s) override {
        Put(s, s.m_createGameTrackImage, &trackImage);
        Put(s, s.m_createGameTrackName, &trackName);
        Put(s, s.m_createGameChoiceA, &raceType);
        Put(s, s.m_createGameChoiceB, &players);
        Put(s, s.m_createGameChoiceC, &carClass);
        Put(s, s.m_createGameToggleA, &optionA);
        Put(s, s.m_createGameToggleB, &optionB);
        Put(s, s.m_createGamePrevTrack, &prevTrack);
        Put(s, s.m_createGameNextTrack, &nextTrack);
        Put(s, s.m_createGameStart, &start);
        Put(s, s.m_createGameBack, &back);
        Put(s, s.m_messageBoxText, &message);
        // The items are added while the race type selector is still empty, so a second wiring of
        // the same fixture does not double the lists. The nine player items stand for 2 to 10
        // players, which is why index 8 means ten.
        if (raceType.GetStringIdCount() == 0) {
            for (int item : mproom::kRaceTypeItems) raceType.AddStringId(item);
            for (int i = 0; i < 9; ++i) players.AddStringId(mproom::kFirstPlayersItem + i);
            for (int item : mproom::kClassItems) carClass.AddStringId(item);
        }
    }
    // The flags are stored as given, with no check that they fit together; one test below sets
    // Wi-Fi and Bluetooth at once on purpose. Leaving out the last argument turns the return to a
    // lobby off, so a test that reopens a room has to pass it.
    void SetMode(bool online, bool local, bool wifi, bool bluetooth, bool rematch = false) {
        mp->m_bOnlineMode = online;
        mp->m_bLocalMode = local;
        mp->m_bWifiMode = wifi;
        mp->m_bBluetoothMode = bluetooth;
        mp->m_bReturnToLobby = rematch;
    }
    FrontEndMenuScreens& screens() { return *menus->GetScreenContainer(); }
    // The 24 is a place in the state registry, not the screen number 9 that Open takes for the
    // same state. The cast is unchecked, so the index has to follow any change in the registry's
    // order.
    GS_MPCreateDetails& details() { return *static_cast<GS_MPCreateDetails*>(GetStateRegistry()[24].state); }
    // Chooses a selector's item as a click on it would.
    void Choose(ClickSprite& selector, int index) {
        // The index goes in first, because the click is what makes the state read the selection
        // and rebuild what depends on it.
        selector.SetListIndex(index);
        Click(selector);
    }
    ProgressionUnlocks& record() { return ProgressionUnlocks::GetRecord(); }

    MenuPicture trackImage{nullptr, -1, 13};
    MenuText trackName{nullptr, -1, 10};
    ClickSprite raceType, players, carClass, prevTrack, nextTrack, start, back;
    MenuToggle optionA{nullptr, -1, 8};
    MenuToggle optionB{nullptr, -1, 8};
    MenuScrollText message{nullptr, -1, 11};
    // Copied when the fixture is built, before a test can change the record. The record is shared
    // by the whole program, and some tests unlock cars in it.
    ProgressionUnlocks savedRecord = ProgressionUnlocks::GetRecord();

    void TearDown() override {
        // The record goes back before the base fixture takes the game down, so the next test
        // starts from the unlocks this one found.
        ProgressionUnlocks::GetRecord() = savedRecord;
        FrontEndStateTest::TearDown();
    }
};

TEST_F(MpSetupTest, TheRaceTypeChoosesTheTrackListAndThePlayersOffered) {
    // The expected lists below depend on these kinds: tracks 1 to 6 serve the ordinary race types
    // and 7 to 9 the rabbit race. They are set before the screen opens, because opening already
    // builds the first list.
    SetTrackKinds();
    SetMode(false, true, false, false);
    Open(9);
    ASSERT_TRUE(Top()->IsNamed("GS_MPCreateDetails"));
    EXPECT_EQ(screens().m_createTrackIds, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(players.GetStringIdCount(), 9);
    EXPECT_EQ(players.GetListIndex(), 8);
    // The picture frame is the track's id plus an offset that depends on the race type. Here track
    // 1 gives 1 + 7 = 8; in the rabbit race below, track 7 gives 7 + 9 = 16.
    EXPECT_EQ(trackImage.GetFrame(), 1 + 7);

    // The rabbit race: the kind-2 tracks from the first, the next arrow
    // wrapping after the last; its own picture frames.
    Choose(raceType, 1);
    EXPECT_EQ(screens().m_createTrackIds, (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(screens().m_createTrackIndex, 0);
    // The rabbit race switches option A off as well as locking it, so an earlier choice cannot be
    // sent along.
    EXPECT_FALSE(optionA.IsOn());
    EXPECT_FALSE(optionA.IsEnabled());
    EXPECT_FALSE(optionB.IsEnabled());
    for (int expected : {1, 2, 0}) {
        Click(nextTrack);
        EXPECT_EQ(screens().m_createTrackIndex, expected);
    }
    EXPECT_EQ(trackImage.GetFrame(), 7 + 9);
    // The three clicks above ended on index 0, so one step back has to wrap to the last of the
    // three tracks.
    Click(prevTrack);
    EXPECT_EQ(screens().m_createTrackIndex, 2);

    // The drag race offers 2 to 4 players with 4 chosen; another type 2 to 10
    // with 10 chosen, and its options back.
    Choose(raceType, 3);
    // The drag race shortens the list to three items, so index 2 stands for four players. A
    // selection left at index 8 would point past the end.
    EXPECT_EQ(players.GetStringIdCount(), 3);
    EXPECT_EQ(players.GetListIndex(), 2);
    EXPECT_EQ(screens().m_createTrackIds.front(), 1);
    Choose(raceType, 2);
    EXPECT_EQ(players.GetStringIdCount(), 9);
    EXPECT_EQ(players.GetListIndex(), 8);
    EXPECT_TRUE(optionA.IsEnabled());
    EXPECT_TRUE(optionB.IsEnabled());
}

// The sample world as a player meets it: each race type of the details
// names a track, and the rabbit race's room is made on one.
TEST_F(MpSetupTest, OnTheSampleTracksEveryRaceTypeOffersATrack) {
    SetMode(false, true, false, false);
    Open(9);
    ASSERT_TRUE(Top()->IsNamed("GS_MPCreateDetails"));
    TrackList& tracks = *game().GetTrackList();
    // No track kinds are set here, so the lists come from the sample world's own data. An empty
    // list would leave a race type that cannot be started.
    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        Choose(raceType, type);
        ASSERT_FALSE(screens().m_createTrackIds.empty());
        // The list holds track ids while names are looked up by row, so FindTrack has to translate
        // first.
        EXPECT_NE(std::string(tracks.GetTrackName(tracks.FindTrack(screens().m_createTrackIds.front()))), "");
    }
    Choose(raceType, 1);
    Click(start);
    EXPECT_GE(game().GetSelectedTrack(), 0);
}

// The race the details create gets its opponents from them: with option A
// the room's chosen number of players less the host, in a drag race four
// racers.
TEST_F(MpSetupTest, TheCreatedRaceHasTheOpponentsTheDetailsChose) {
    CLobbySkin* savedLobby = GetOnlineServices()->m_lobbySkin;
    auto* lobby = new RecordingLobby();
    // The services hold a plain pointer and do not own the lobby. The owner deletes it at the end
    // of the test, after the saved one has been put back.
    std::unique_ptr<RecordingLobby> owner(lobby);
    GetOnlineServices()->m_lobbySkin = lobby;
    MpRaceManager* mp = GetRaceManager();
    struct Case {
        const char* what;
        int raceType, playersItem;
        bool optionA;
        int opponents;
    };
    // Player item 4 is six players, so five opponents remain without the host. The drag race picks
    // item 0, two players, and still expects three opponents, because its field of four does not
    // depend on that choice.
    for (const Case& c : {Case{"six players, option A on", 0, 4, true, 5}, Case{"a drag race", 3, 0, true, 3}}) {
        SCOPED_TRACE(c.what);
        Fresh();
        SetMode(true, false, false, false);
        Open(9);
        // The race type has to be chosen before the players, since choosing it rebuilds the player
        // list and moves its selection.
        Choose(raceType, c.raceType);
        Choose(players, c.playersItem);
        optionA.SetOn(c.optionA);
        // With a 2 planted here, a start that failed to store the chosen count would leave two
        // players, not the six that five opponents need.
        mp->m_raceSettings[MpRaceManager::kSettingPlayers] = 2;
        Click(start);
        ASSERT_EQ(Requested(), 20);
        mp->MP_CreateComms();
        // The opponent count is read after the transport exists and the stored race type has been
        // applied, the two steps a created race depends on here.
        game().SetRaceType(mp->m_raceSettings[MpRaceManager::kSettingRaceType]);
        EXPECT_EQ(g_opponentCount, c.opponents);
        // The transport is ended before the next pass, which creates its own.
        mp->MP_Disconnect();
    }
    GetOnlineServices()->m_lobbySkin = savedLobby;
}

TEST_F(MpSetupTest, ThePageShowsTheMoneyOfflineAndThePlayerCountsOnline) {
    // Local comes round a second time after online, so the page also has to undo the online
    // setting, not just start out with the right one.
    for (const bool online : {false, true, false}) {
        SCOPED_TRACE(online ? "online" : "local");
        Fresh();
        SetMode(online, !online, !online, false);
        Open(9);
        ASSERT_TRUE(Top()->IsNamed("GS_MPCreateDetails"));
        const MenuPage* page = screens().m_createGamePage;
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetShowMoney(), !online);
        EXPECT_EQ(page->GetShowPoints(), online);
    }
}

TEST_F(MpSetupTest, CreatingSendsTheChosenRaceOnEachKindOfGame) {
    SetTrackKinds();
    auto* lobby = new RecordingLobby();
    std::unique_ptr<RecordingLobby> owner(lobby);
    GetOnlineServices()->m_lobbySkin = lobby;
    PlayerProfile& profile = game().GetSaveManager()->GetProfile();

    // Online: track row 3, 10 players, option A off, race type 0, any class,
    // option B on.
    SetMode(true, false, false, false);
    Open(9);
    for (int i = 0; i < 3; ++i) Click(nextTrack);
    // The third click lands on index 3 of the list. The description carries the track's row and
    // not its id, so the id is translated before it is compared.
    const int row = game().GetTrackList()->FindTrack(screens().m_createTrackIds[3]);
    optionA.SetOn(false);
    optionB.SetOn(true);
    Click(start);
    EXPECT_EQ(details().GetLastDescription(), std::to_string(row) + "|10|0|0|3|1");
    EXPECT_EQ(game().GetSelectedTrack(), row);
    EXPECT_TRUE(IsLocalRace());
    ASSERT_FALSE(lobby->calls.empty());
    // The old lobby data has to be cleared before the room is created. The reverse order would
    // throw away the new room's data.
    EXPECT_EQ(lobby->calls.front(), "clear");
    // rfind with position 0 tests for a prefix. What follows the blank is the player value, which
    // this check leaves open.
    EXPECT_EQ(lobby->calls.back().rfind("create " + std::to_string(row) + "|10|0|0|3|1 ", 0), 0u)
        << lobby->calls.back();
    EXPECT_EQ(lobby->GetLobbyState(), kLobbyCreating);
    EXPECT_EQ(Requested(), 20);
    EXPECT_EQ(Page(), 32);

    // Online with a class the selected car is not of: the best owned car
    // of that class goes in.
    Fresh();
    // With each car unlocked, the class search below depends on the cars' classes alone and not on
    // the sample save.
    std::fill(std::begin(record().carUnlocked), std::end(record().carUnlocked), 1);
    // A class some owned car is of and another is not.
    int cls = -1, other = -1;
    // Classes 0 to 2 are tried, as 3 means any class and could not rule a car out. The best car is
    // checked against its class first, because the lookup can return a car that does not belong to
    // it. If no car lies outside the class, the search moves on to the next one.
    for (int c = 0; c < 3 && cls < 0; ++c) {
        if (!profile.IsCarOfClass(record().carUnlocked, c, profile.GetBestCarOfClass(record().carUnlocked, c))) continue;
        for (int car = 0; car < PlayerProfile::kCarCount && other < 0; ++car)
            if (!profile.IsCarOfClass(record().carUnlocked, c, car)) other = car;
        if (other >= 0) cls = c;
    }
    ASSERT_GE(cls, 0) << "the sample cars need two classes";
    // Slot 0 of the race setup holds the chosen car. Starting from one outside the class makes the
    // replacement visible.
    game().SetRaceSetupValue(0, other);
    Open(9);
    Choose(carClass, mproom::ClassIndex(cls));
    Click(start);
    EXPECT_EQ(game().GetRaceSetupValue(0), profile.GetBestCarOfClass(record().carUnlocked, cls));
    EXPECT_TRUE(profile.IsCarOfClass(record().carUnlocked, cls, game().GetRaceSetupValue(0)));
    EXPECT_EQ(GetRaceManager()->m_raceSettings[4], cls);

    // A local game: the profile's car, page 43 and screen 11 (the game room).
    Fresh();
    // The local game takes the car from the profile, so the one left in slot 0 by the part above
    // must be replaced.
    profile.selectedCar = 2;
    SetMode(false, true, false, false);
    Open(9);
    Click(start);
    EXPECT_EQ(game().GetRaceSetupValue(0), 2);
    EXPECT_EQ(Page(), 43);
    EXPECT_EQ(Requested(), 11);

    // Bluetooth: the pairing screen.
    Fresh();
    SetMode(false, true, false, true);
    Open(9);
    // A Bluetooth race is fixed at two players, which is item 0, so the selector is locked on it.
    EXPECT_FALSE(players.IsEnabled());
    EXPECT_FALSE(optionA.IsEnabled());
    EXPECT_EQ(players.GetListIndex(), 0);
    Click(start);
    EXPECT_EQ(Requested(), 12);
    GetOnlineServices()->m_lobbySkin = savedLobby;
}

TEST_F(MpSetupTest, AReopenedRoomKeepsANewRoomsChoiceForEachFieldItLacks) {
    SetTrackKinds();
    struct Case {
        const char* description;
        int raceTypeIndex, playersIndex, classIndex;
    };
    // The first three rows fall back for the fields they lack or hold out of range. In the last
    // one, type 5 is item 3, 4 players is item 2 and class 1 is item 1.
    const Case cases[] = {{"", 0, 8, 3}, {"1|2", 0, 0, 3}, {"0|11|0|7|9", 0, 8, 3}, {"2|4|0|5|1", 3, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        RecordingLobby lobby;
        lobby.AddRoom(c.description);
        GetOnlineServices()->m_lobbySkin = &lobby;
        SetMode(true, false, false, false, true);
        Fresh();
        Open(9);
        EXPECT_EQ(raceType.GetListIndex(), c.raceTypeIndex);
        EXPECT_EQ(players.GetListIndex(), c.playersIndex);
        EXPECT_EQ(carClass.GetListIndex(), c.classIndex);
        // The race type and the player count belong to the room that already exists, so they
        // cannot be changed when it is reopened.
        EXPECT_FALSE(raceType.IsEnabled());
        EXPECT_FALSE(players.IsEnabled());
        // The changed settings go to the room; back leaves it.
        Click(start);
        // A reopened room is sent its new parameters and is not cleared, since clearing would drop
        // the room the players are in.
        ASSERT_FALSE(lobby.calls.empty());
        EXPECT_EQ(lobby.calls.back().rfind("parameter ", 0), 0u);
        EXPECT_EQ(std::count(lobby.calls.begin(), lobby.calls.end(), "clear"), 0);
        // Start has already left the page, so it is opened again to try the other way out.
        Fresh();
        Open(9);
        Click(back);
        EXPECT_FALSE(mp->m_bReturnToLobby);
        EXPECT_EQ(lobby.calls.back(), "leave");
        EXPECT_EQ(Requested(), 16);
        // The lobby lives on this pass's stack, so the services must stop pointing at it before
        // the pass ends.
        GetOnlineServices()->m_lobbySkin = savedLobby;
    }
}

// Back leaves by the kind of game: to the online main menu, to the local
// multiplayer menu from a Wi-Fi game, and a Bluetooth game only a page back.
TEST_F(MpSetupTest, BackLeavesForTheMenuOfItsKindOfGame) {
    struct Case {
        const char* what;
        bool online, local, wifi, bluetooth;
        int screen;
    };
    // The last row sets both wireless flags and expects the Bluetooth answer, so Bluetooth has to
    // be tested before Wi-Fi.
    const Case cases[] = {{"online", true, false, false, false, 16},
                          {"local Wi-Fi", false, true, true, false, 8},
                          {"Bluetooth", false, true, false, true, 9},
                          {"Bluetooth with the Wi-Fi flag", false, true, true, true, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        SetMode(c.online, c.local, c.wifi, c.bluetooth);
        Open(9);
        ASSERT_TRUE(Top()->IsNamed("GS_MPCreateDetails"));
        // Page 41 is on top of the stack and 5 below it, so one step back must show 5.
        Stack({5, 41});
        g_invitation.state = 2;
        Click(back);
        EXPECT_EQ(g_invitation.state, 0) << "the pending invitation is dropped";
        EXPECT_EQ(Requested(), c.screen);
        EXPECT_EQ(Page(), 5) << "a menu page back";
        // The Bluetooth rows stay on screen 9, so there is no screen change to carry out. The
        // others run a frame to let the requested change happen before the next case.
        if (c.screen != 9) kit.RunFrames(1, 33);
    }
}

// ---- the online quick race ---------------------------------------------------------------

TEST_F(MpSetupTest, TheQuickRaceJoinsTheFirstRoomOrCreatesOneOnce) {
    std::fill(std::begin(record().carUnlocked), std::end(record().carUnlocked), 1);
    PlayerProfile& profile = game().GetSaveManager()->GetProfile();
    SetMode(true, false, false, false);

    // Rooms found: the first one's class chooses the car.
    {
        RecordingLobby lobby;
        // Each room has a different class, 1, 2 and 3, so the car picked below tells which room
        // was used.
        for (const char* room : {"4|6|0|5|1|0", "1|2|1|0|2|0", "0|10|1|0|3|0"}) lobby.AddRoom(room);
        GetOnlineServices()->m_lobbySkin = &lobby;
        lobby.SetLobbyState(kLobbyListA, kLobbyIdle);
        // The flag is global and outlives a test, so it is cleared before the value set by the
        // join is checked.
        g_bQuickRaceLobby = 0;
        Open(17);
        kit.RunFrames(2, 33);
        EXPECT_TRUE(lobby.calls.empty()) << "the search has not answered";
        // The answer is played by setting the state by hand, and the join has to follow in the
        // very next frame.
        lobby.SetLobbyState(kLobbyListReceived, kLobbyIdle);
        kit.RunFrames(1, 33);
        const int best = profile.GetBestCarOfClass(record().carUnlocked, 1);
        EXPECT_EQ(game().GetRaceSetupValue(0), best);
        ASSERT_EQ(lobby.calls.size(), 1u);
        EXPECT_EQ(lobby.calls[0], "join 0 2 " + mpsetup::PlayerValue());
        EXPECT_EQ(lobby.GetLobbyState(), kLobbyJoining);
        EXPECT_EQ(g_bQuickRaceLobby, 1);
        EXPECT_EQ(Requested(), 20);
        EXPECT_EQ(Page(), 32);
        // More frames run after the join, and the call count must stay at one: the state may not
        // join again while it waits to be left.
        kit.RunFrames(3, 33);
        EXPECT_EQ(lobby.calls.size(), 1u);
        GetOnlineServices()->m_lobbySkin = savedLobby;
    }
    // None found: a room of the fixed settings on track row 0.
    Fresh();
    {
        RecordingLobby lobby;
        GetOnlineServices()->m_lobbySkin = &lobby;
        lobby.SetLobbyState(kLobbyListReceived, kLobbyIdle);
        // Any row but 0 would do here; it shows that the quick race sets the track itself.
        game().SetSelectedTrack(5);
        Open(17);
        kit.RunFrames(2, 33);
        ASSERT_EQ(lobby.calls.size(), 2u);
        EXPECT_EQ(lobby.calls[0], "clear");
        EXPECT_EQ(lobby.calls[1], "create 0|10|1|0|3|0 " + mpsetup::PlayerValue());
        // Searched by track 0, race type 0 and any class; both create-request
        // bytes set and room for ten players.
        EXPECT_EQ(lobby.createdQuery, "0=0 1=0 4=3");
        EXPECT_EQ(lobby.createdRoom.optionA, 1);
        // The room's option B byte is 1 although the last field of the description is 0. The two
        // are separate values and must not be derived from each other.
        EXPECT_EQ(lobby.createdRoom.optionB, 1);
        EXPECT_EQ(lobby.createdRoom.maxPlayers, 10);
        EXPECT_EQ(game().GetSelectedTrack(), 0);
        EXPECT_EQ(game().GetRaceSetupValue(0), profile.GetBestCarOfClass(record().carUnlocked, 3));
        EXPECT_EQ(lobby.GetLobbyState(), kLobbyCreating);
        EXPECT_EQ(g_bQuickRaceLobby, 1);
        EXPECT_EQ(Requested(), 20);
        GetOnlineServices()->m_lobbySkin = savedLobby;
    }
}

// ---- Bluetooth pairing -------------------------------------------------------------------

struct BtAnswers {
    // The answers are static because the query functions below are lambdas without captures, which
    // can reach static data but no local variables.
    static inline bool cancelled = false, failed = false, lost = false, connected = false;
    static inline int closes = 0;
};

TEST_F(MpSetupTest, ThePairingAnswersLeadToTheErrorTheMenuOrTheGameRoom) {
    BtPairingQueries& queries = GetBtPairingQueries();
    // The queries are shared by the whole program, so the original set is kept, both to be tested
    // itself and to be put back after each case.
    const BtPairingQueries fixed = queries;
    const std::array<std::uint8_t, 2> savedSettings{mp->m_raceSettings[1], mp->m_raceSettings[4]};
    struct Case {
        const char* what;
        bool useFixed, host, cancelled, failed, lost, connected;
        int screen, text;
        bool transportKept;
    };
    // The first two rows use the original queries, so their answer columns have no effect; host
    // and joiner differ in the message they get. A failed or cancelled pairing goes to the local
    // menu and drops the transport. A connection leads to the game room, and without any answer
    // the wait goes on with the transport kept.
    const Case cases[] = {
        {"fixed answers, host", true, true, false, false, true, true, 13, 0x5004E, false},
        {"fixed answers, joining", true, false, false, false, true, true, 13, 0x5004F, false},
        {"cancelled and failed", false, true, true, true, false, false, 8, -1, false},
        {"connected host", false, true, false, false, false, true, 11, -1, true},
        {"connected joiner", false, false, false, false, false, true, 11, -1, true},
        {"still pairing", false, true, false, false, false, false, 12, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        BtAnswers::cancelled = c.cancelled;
        BtAnswers::failed = c.failed;
        BtAnswers::lost = c.lost;
        BtAnswers::connected = c.connected;
        BtAnswers::closes = 0;
        queries = c.useFixed ? fixed
                             : BtPairingQueries{[] { return BtAnswers::cancelled; }, [] { return BtAnswers::failed; },
                                                [] { return BtAnswers::lost; }, [] { return BtAnswers::connected; },
                                                [] { ++BtAnswers::closes; }};
        menus->SetMultiplayerChoice(c.host ? 1 : 0);
        // The text is reset so that a message left by the case before cannot pass for this one's.
        message.SetStringId(-1);
        // The host's chosen race: the second listed track, a drag race of class 1.
        screens().m_createTrackIds = {7, 3};
        screens().m_createTrackIndex = 1;
        mp->m_raceSettings[1] = 5;
        mp->m_raceSettings[4] = 1;
        GoTo(12, true);
        kit.RunFrames(1, 33);
        EXPECT_EQ(Requested(), c.screen);
        if (c.text >= 0) EXPECT_EQ(message.GetStringId(), c.text);
        EXPECT_EQ(mp->GetComms() != nullptr, c.transportKept);
        if (c.screen == 11) EXPECT_EQ(mp->IsServer(), c.host);
        if (c.screen == 11 && c.host) {
            // What the host offers the joiners is the race it chose.
            ASSERT_GE(game().GetTrackList()->FindTrack(3), 0);
            // The offer uses the same positions as the race settings: byte 0 is the track's row,
            // byte 1 the race type and byte 4 the class. The listed id 3 is translated to its row
            // and cut to a byte.
            const std::uint8_t* info = mp->GetComms()->m_deviceInfo;
            EXPECT_EQ(info[0], static_cast<std::uint8_t>(game().GetTrackList()->FindTrack(3)));
            EXPECT_EQ(info[1], 5);
            EXPECT_EQ(info[4], 1);
        }
        // The close counter is tied to the replaced queries, so the original ones cannot be
        // checked by it. Dropping the transport must close exactly once, and keeping it must not
        // close at all.
        if (!c.useFixed) EXPECT_EQ(BtAnswers::closes, c.transportKept ? 0 : 1);
        queries = fixed;
        if (mp->GetComms()) mp->MP_Disconnect();
    }
    mp->m_raceSettings[1] = savedSettings[0];
    mp->m_raceSettings[4] = savedSettings[1];
}

// ---- cross-promotion ----------------------------------------------------------------------

class PromoTest : public MpSetupTest {};

TEST_F(PromoTest, ThePageOpensInTheGamesLanguageAndTheMenuFollowsTheNextFrame) {
    struct Case {
        int language, code;
    };
    TextManager* texts = GetTextManager();
    ASSERT_NE(texts, nullptr);
    const int savedLanguage = texts->GetLanguage();
    // The shell gets a code of its own and not the language number: language 9 becomes 7 and 1
    // becomes 0, while 8 happens to stay 8.
    for (const Case c : {Case{9, 7}, Case{8, 8}, Case{1, 0}}) {
        SCOPED_TRACE(c.language);
        Fresh();
        texts->SetLanguage(c.language);
        // The log is emptied here, so the count below sees just the call made by this opening.
        Take();
        game().ChangeScreen(36, true);
        states().ApplyPending();
        auto* promo = dynamic_cast<GS_QZP*>(Top());
        ASSERT_NE(promo, nullptr);
        EXPECT_EQ(Count(Take(), "Shell.OpenQZP " + std::to_string(c.code)), 1);
        EXPECT_FALSE(promo->IsDone());
        // The page counts as done once it has been drawn, and the update after that asks for the
        // menu. Updating alone would skip the drawing this depends on.
        promo->Render();
        EXPECT_TRUE(promo->IsDone());
        // No menu or scene work while it is current: the menus' queued
        // page change stays queued.
        menus->GotoScreen(21);
        const std::size_t queued = menus->GetQueuedCommands().size();
        promo->Update(33);
        EXPECT_EQ(menus->GetQueuedCommands().size(), queued);
        EXPECT_EQ(Requested(), 6);
    }
    // The text manager is shared, so a language left changed would reach later tests.
    texts->SetLanguage(savedLanguage);
}

} // namespace
