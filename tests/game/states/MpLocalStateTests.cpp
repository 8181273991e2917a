// The multiplayer main menu, the error screens and the local Wi-Fi road on
// the real game: create or join, the server list over the transport's device
// table, the game room as client and as host, and the start of the race.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "world/RaceWorld.h"
#include "FrontEndStateFixture.h"
#include "Network/Comms.h"
#include "Network/MpRaceManager.h"
#include "Network/NetworkSettings.h"
#include "application/Application.h"
#include "application/GameUtils.h"
#include "cars/RaceCar.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "input/KeyStateReceiver.h"
#include "menus/MenuScrollText.h"
#include "menuscreens/InGameMenuScreens.h"
#include "menus/MenuSelector.h"
#include "states/MenuMainState.h"
#include "states/MpLocalStates.h"
#include "states/MpSetupStates.h"
#include "support/MpPacketWriter.h"
#include "support/NetworkFakes.h"
#include "support/game/GameTestKit.h"
#include "support/network/DrawnCarCheck.h"
#include "support/network/MpRaceSide.h"
#include "support/network/NetworkTestSupport.h"
#include "support/video/CRecordingVideoDriver.h"
#include "zorvex/scene/ISceneNode.h"
#include "world/RaceWorld.h"

using namespace frontendtest;

namespace {

// A list whose selection event the test decides.
class PickList : public MenuSelector {
public:
    PickList() : MenuSelector(nullptr, -1, 9) {}
    bool WasSelected() const override { return fire; }
    bool fire = false;
};

// A button that remembers its label.
class LabelButton : public ClickButton {
public:
    void SetTextId(int id) override {
        label = id;
        ClickButton::SetTextId(id);
    }
    int label = -1;
};

class AckLobby : public CLobbySkin {
public:
    AckLobby() : CLobbySkin(FriendNameList(), "lobby", "account", 1, 1) {}
    void AcknowledgeError(bool leave) override { acknowledged.push_back(leave); }
    std::vector<bool> acknowledged;
};

// Big-endian message bodies.
struct Body {
    Body& u8(int v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Body& u32(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
        return *this;
    }
    Body& name(const std::string& text) {
        for (std::size_t i = 0; i < mp::kNameSize; ++i) bytes.push_back(i < text.size() ? text[i] : 0);
        return *this;
    }
    // Name, car, five profile bytes, ready.
    Body& player(const std::string& text, int car, bool ready) {
        return name(text).u8(car).u8(0).u8(0).u8(0).u8(0).u8(0).u8(ready ? 1 : 0);
    }
    std::vector<std::uint8_t> bytes;
};

// One 33 ms frame of the kit's clock. Nothing here looks at what is drawn,
// so the recording driver's record goes first: kept, a race of thousands of
// frames piles up a million calls, and each doubling of the record stalls
// one frame for seconds under the sanitizers.
void RaceFrame(gametest::GameKit& kit) {
    kit.driver().clearCalls();
    kit.RunFrames(1, 33);
}

// Runs game frames until `done`, giving up only once both `ms` of real time
// have passed and the frames have covered `ms` of the game's own time: what
// waits on the peer gets its real time, and what waits on the game's clock
// (the countdown, the results' delay) gets its frames however slow a loaded
// machine draws them. That time is what the game counted for each frame:
// in a multiplayer race it follows the shared clock, not the kit's 33 ms,
// and a frame that stalled counts as 100 ms however long it took.
template <typename Done>
bool FramesUntil(gametest::GameKit& kit, int ms, Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (int gameMs = 0;;) {
        RaceFrame(kit);
        gameMs += g_lastFrameDeltaMs;
        if (done()) return true;
        if (gameMs >= ms && std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A case that reaches for the game of a kit that did not start (here the
// device has no driver; in a run, say, the shared sample set was removed
// under it) fails there, naming why, instead of going on with no game.
TEST(GameKitWithoutAGame, AskingForTheGameFailsTheCaseWithTheReason) {
    gametest::GameKit kit;
    gametest::KitOptions options;
    options.sampleData = false;
    options.createDriver = [](zorvex::IDevice*) -> zorvex::video::IVideoDriver* { return nullptr; };
    ASSERT_FALSE(kit.Start(options));
    ASSERT_NE(kit.error(), "");
    const auto failure = [](auto ask) -> std::string {
        try {
            ask();
        } catch (const std::logic_error& e) {
            return e.what();
        }
        return "no failure";
    };
    EXPECT_THAT(failure([&] { kit.game(); }), ::testing::HasSubstr(kit.error()));
    EXPECT_THAT(failure([&] { kit.app(); }), ::testing::HasSubstr(kit.error()));
}

// What the save folder holds after a room was made or joined: the player's
// own files only, none empty but the login file (no login was saved), each
// readable and writable by the player alone.
void ExpectOnlyThePlayersOwnSaveFiles(const std::string& folder) {
    std::error_code ec;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const std::string name = entry.path().filename().string();
        struct stat st {};
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        if (name == "profile.sav")
            EXPECT_EQ(st.st_size, 0) << "no login was saved";
        else
            EXPECT_GT(st.st_size, 0) << name << " is empty";
    }
    std::printf("the save folder holds %d files\n", files);
}

class MpLocalTest : public FrontEndStateTest {
protected:
    void SetUp() override {
        FrontEndStateTest::SetUp();
        if (HasFatalFailure()) return;
        // After the application read its own settings: discovery stays on
        // loopback, on a port of the test's own.
        port = testsupport::FreeUdpPort();
        NetworkSettings settings;
        settings.port = std::to_string(port);
        settings.broadcast = "127.255.255.255";
        SetNetworkSettings(settings);
        game().GetSoundManager()->LoadSound(330);
        race = GetRaceManager();
        ASSERT_NE(race, nullptr);
        g_nAutoLoginState = 0;
    }
    void TearDown() override {
        g_nAutoLoginState = 0;
        g_bQuickRaceLobby = 0;
        // A test that raced left the front end's menus behind.
        if (kit.IsStarted()) menus = game().GetMenuManager();
        FrontEndStateTest::TearDown();
        SetNetworkSettings(NetworkSettings{});
    }
    void Wire(FrontEndMenuScreens& s) override {
        Put(s, s.m_mpMainOnline, &online);
        Put(s, s.m_mpMainLocal, &local);
        Put(s, s.m_mpMainBack, &mainBack);
        Put(s, s.m_messageBoxBack, &errorBack);
        Put(s, s.m_messageBoxText, &message);
        Put(s, s.m_localWifiCreate, &create);
        Put(s, s.m_localWifiJoin, &join);
        Put(s, s.m_localWifiBack, &wifiBack);
        Put(s, s.m_localJoinTable, &servers);
        Put(s, s.m_localJoinRefresh, &refresh);
        Put(s, s.m_localJoinJoin, &connect);
        Put(s, s.m_localJoinBack, &joinBack);
        Put(s, s.m_gameRoomPlayers, &players);
        if (!roomOnItsLayout) {
            Put(s, s.m_gameRoomGarage, &garage);
            Put(s, s.m_gameRoomControls, &controls);
            Put(s, s.m_gameRoomStart, &start);
        }
        Put(s, s.m_gameRoomBack, &roomBack);
        Put(s, s.m_createGameStart, &createStart);
        if (servers.GetColumnCount() == 0) {
            servers.SetColumnCount(5);
            players.SetColumnCount(3);
        }
    }
    SoundManager& sound() { return *game().GetSoundManager(); }
    Application& app() { return *Application::GetInstance(); }
    void Open(int screen, std::initializer_list<int> pages) {
        Stack(pages);
        GoTo(screen, true);
        ASSERT_EQ(Screen(), screen);
    }
    void SetModes(bool local, bool wifi, bool bluetooth, bool onlineMode) {
        mp->m_bLocalMode = local;
        mp->m_bWifiMode = wifi;
        mp->m_bBluetoothMode = bluetooth;
        mp->m_bOnlineMode = onlineMode;
    }
    std::string Modes() const {
        return std::to_string(mp->m_bLocalMode) + std::to_string(mp->m_bWifiMode) +
               std::to_string(mp->m_bBluetoothMode) + std::to_string(mp->m_bOnlineMode);
    }
    // A socketless session owned by the manager.
    testsupport::RecordingComms& Session() {
        if (mp->GetComms()) mp->MP_Disconnect();
        auto* comms = new testsupport::RecordingComms(mp);
        mp->m_pComms = comms;
        return *comms;
    }
    GS_MPLocalWifiGameRoom& room() { return *static_cast<GS_MPLocalWifiGameRoom*>(GetStateRegistry()[26].state); }
    // Messages from `device` into the transport's game queue.
    void Deliver(int device, std::initializer_list<std::vector<std::uint8_t>> messages) {
        const auto datagram = testsupport::MpDatagram({}, messages);
        ASSERT_EQ(mp->GetComms()->OnDataRecv(datagram.data(), static_cast<int>(datagram.size()), device, nullptr), 1);
    }
    static std::vector<std::uint8_t> Message(int type, const Body& body = {}) {
        return testsupport::MpMessage(static_cast<std::uint8_t>(type), body.bytes,
                                      static_cast<std::size_t>(mp::MessageSize(type)));
    }
    // Lobby details: counter, the host and the players (count as given).
    static std::vector<std::uint8_t> Details(std::uint32_t counter, const std::string& host, int count,
                                             const std::vector<std::string>& names, bool ready = false) {
        Body body;
        body.u32(counter).u8(2).u8(4).player(host, 0, true).u8(count);
        for (const std::string& n : names) body.player(n, 1, ready);
        return Message(mp::MP_MESSAGE_LOBBYDETAILS, body);
    }
    // A client in the room: the server at slot 0, connected, as after joining.
    testsupport::RecordingComms& EnterRoomAsClient() {
        testsupport::RecordingComms& comms = Session();
        comms.BecomeClient();
        comms.AddPeer(41000, true, "host");
        comms.m_state = Comms::kConnecting;
        Stack({5, 25, 39, 42, 37});
        GoTo(11, true);
        return comms;
    }
    // A host with `clients` joined players (their ready bytes as given).
    testsupport::RecordingComms& EnterRoomAsHost(const std::vector<bool>& ready, const std::vector<int>& cars = {}) {
        testsupport::RecordingComms& comms = Session();
        comms.BecomeServer(4);
        comms.m_lastPingTime = GetTimeMs();
        comms.m_deviceInfo[mp::deviceinfo::kCar] = 3;
        for (std::size_t i = 0; i < ready.size(); ++i) {
            const int slot = comms.AddPeer(41001 + static_cast<int>(i), true, ("c" + std::to_string(i + 1)).c_str());
            DeviceRecord* record = comms.m_devices[static_cast<std::size_t>(slot)];
            record->info[mp::deviceinfo::kCar] = static_cast<std::uint8_t>(i < cars.size() ? cars[i] : 1 + i);
            record->info[mp::deviceinfo::kReady] = ready[i] ? 1 : 0;
        }
        Stack({5, 25, 39, 41, 43});
        GoTo(11, true);
        return comms;
    }

    // From the multiplayer menu through "local" and "join" to the server
    // list, until it lists a room.
    void OpenTheServerListWithARoom() {
        SetModes(false, false, false, false);
        Open(7, {5, 25});
        Click(local);
        ASSERT_EQ(Requested(), 8);
        kit.RunFrames(1, 33);
        Click(join);
        ASSERT_EQ(Requested(), 10);
        ASSERT_TRUE(FramesUntil(kit, 5000, [&] { return servers.GetRowCount() > 0; })) << "no room listed";
    }

    // The server list's first row chosen and joined.
    void JoinFirstListed() {
        servers.SetSelected(0);
        servers.fire = true;
        kit.RunFrames(1, 33);
        servers.fire = false;
        Click(connect);
    }

    int port = 0;
    // The room keeps its own garage, controls and ready buttons, laid out
    // on the sample sheets.
    bool roomOnItsLayout = false;
    MpRaceManager* race = nullptr;
    ClickButton online, local, create, join, refresh, connect, garage, controls;
    LabelButton start;
    ClickSprite mainBack, errorBack, wifiBack, joinBack, roomBack, createStart;
    MenuScrollText message{nullptr, -1, 11};
    PickList servers, players;
};

// The room with its own buttons, clicked where they are drawn.
class MpRoomOnLayoutTest : public MpLocalTest {
protected:
    MpRoomOnLayoutTest() { roomOnItsLayout = true; }
    // A press and release in the middle of what the button draws (its face
    // is centred on its caption; the room is drawn flat over the screen),
    // then frames until it acted.
    void ClickDrawn(const MenuButton& button) {
        const auto& text = button.GetTextRect();
        ASSERT_GT(text.getWidth(), 0) << "the button shows no caption";
        const int x = static_cast<int>(static_cast<float>(text.UpperLeftCorner.X + text.LowerRightCorner.X) / 2.0f *
                                       app().GetScaleX());
        const int y = static_cast<int>(static_cast<float>(text.UpperLeftCorner.Y + text.LowerRightCorner.Y) / 2.0f *
                                       app().GetScaleY());
        kit.Touch(zorvex::EMIE_LMOUSE_PRESSED_DOWN, x, y);
        kit.Touch(zorvex::EMIE_LMOUSE_LEFT_UP, x, y);
        for (int i = 0; i < 10 && Requested() == 11 && !button.WasActivated(); ++i) kit.RunFrames(1, 33);
    }
};

// A joined player's garage, controls and ready buttons each take the click
// in the middle of what they draw: the garage and the controls open their
// pages, ready goes out to the host and hides the three.
TEST_F(MpRoomOnLayoutTest, AJoinedPlayersButtonsEachDoTheirOwnWhereTheyAreDrawn) {
    struct Case {
        const char* what;
        MenuButton* FrontEndMenuScreens::*button;
        int screen, page;  // 0: stays in the room
    };
    const Case cases[] = {
        {"garage", &FrontEndMenuScreens::m_gameRoomGarage, 39, 10},
        {"controls", &FrontEndMenuScreens::m_gameRoomControls, 31, 14},
        {"ready", &FrontEndMenuScreens::m_gameRoomStart, 0, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        SetModes(true, true, false, false);
        testsupport::RecordingComms& comms = EnterRoomAsClient();
        Deliver(0, {Details(1, "Host", 1, {})});
        kit.RunFrames(2, 33);
        ASSERT_EQ(Page(), 43);
        for (int i = 0; i < 30 && (menus->IsBusy() || !menus->GetCurrentPage()->IsAtFront()); ++i)
            kit.RunFrames(1, 33);
        FrontEndMenuScreens& s = screens();
        MenuButton* button = s.*c.button;
        for (MenuButton* shown : {s.m_gameRoomGarage, s.m_gameRoomControls, s.m_gameRoomStart})
            ASSERT_TRUE(shown->IsVisible());
        comms.TakeSent();
        ASSERT_NO_FATAL_FAILURE(ClickDrawn(*button));
        kit.RunFrames(1, 33);
        if (c.screen) {
            EXPECT_EQ(Requested(), c.screen);
            EXPECT_EQ(Page(), c.page);
            EXPECT_EQ(comms.m_deviceInfo[mp::deviceinfo::kReady], 0);
        } else {
            EXPECT_EQ(Requested(), 11);
            EXPECT_EQ(Page(), 43);
            EXPECT_EQ(comms.m_deviceInfo[mp::deviceinfo::kReady], 1) << "ready";
            bool heard = false;
            for (const auto& datagram : comms.TakeSent())
                heard = heard || (datagram.device == 0 && datagram.bytes.size() >= 13u + 28u &&
                                  datagram.bytes[13] == mp::MP_MESSAGE_LOBBYNAMES && datagram.bytes[13 + 27] == 1);
            EXPECT_TRUE(heard) << "the host hears the player ready";
            EXPECT_FALSE(s.m_gameRoomGarage->IsVisible());
            EXPECT_FALSE(s.m_gameRoomControls->IsVisible());
        }
        if (mp->GetComms()) mp->MP_Disconnect();
        GoTo(6, true);
    }
}

// ---- the multiplayer main menu and the error screens ------------------------------------------

TEST_F(MpLocalTest, TheMainMenuRoutesByButtonAndWifi) {
    struct Case {
        const char* what;
        ClickButton* button;  // null: Escape
        bool wifi;
        int autoLogin;
        int screen, page, text;
        const char* modes;  // local, Wi-Fi, Bluetooth, online
        std::string stack;
    };
    const Case cases[] = {
        {"Escape", nullptr, true, 0, 6, 5, -1, "0000", "5 "},
        {"online", &online, true, 0, 15, 26, -1, "0001", "5 25 26 "},
        {"online without Wi-Fi", &online, false, 0, 13, 38, 0x5005B, "1111", "5 25 38 "},
        {"automatic login without Wi-Fi", &online, false, 2, 13, 38, 0x5005B, "1111", "5 38 "},
        {"local", &local, true, 0, 8, 39, -1, "1100", "5 25 39 "},
        {"local without Wi-Fi", &local, false, 0, 13, 38, 0x5005B, "1111", "5 25 38 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        SetWifi(c.wifi);
        SetModes(true, true, true, true);
        menus->SetSavedSelection(3);
        message.SetStringId(-1);
        Open(7, {5, 25});
        EXPECT_EQ(menus->GetSavedSelection(), -1) << "entering forgets the shop";
        if (c.button && c.autoLogin == 0) {
            Click(*c.button);
        } else if (c.button) {
            g_nAutoLoginState = c.autoLogin;
            kit.RunFrames(1, 33);
        } else {
            Escape();
        }
        EXPECT_EQ(Requested(), c.screen);
        EXPECT_EQ(Page(), c.page);
        EXPECT_EQ(StackText(), c.stack);
        EXPECT_EQ(message.GetStringId(), c.text);
        EXPECT_EQ(Modes(), c.modes);
        EXPECT_EQ(g_nAutoLoginState, 0);
        GoTo(6, true);
    }
}

TEST_F(MpLocalTest, TheErrorScreensReturnWhereTheRoadBegan) {
    struct Case {
        const char* what;
        int screen;
        bool garageFlag;
        int savedSelection;
        int returnScreen, returnPage;
    };
    const Case cases[] = {
        {"local from the garage", 13, true, 2, 39, 10},
        {"local from the shop", 13, false, 2, 37, 21},
        {"local", 13, false, -1, 6, 5},
        {"online from the garage", 24, true, -1, 39, 10},
        {"online from the shop", 24, false, 0, 37, 21},
        {"online", 24, false, -1, 7, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        AckLobby lobby;
        GetOnlineServices()->m_lobbySkin = &lobby;
        SetModes(true, true, true, true);
        mp->m_bReturnToLobby = true;
        MultiplayerReturnFlag = 1;
        g_nAutoLoginState = 2;
        g_bQuickRaceLobby = 1;
        Session();
        menus->SetReturnFlag(c.garageFlag ? 1 : 0);
        menus->SetSavedSelection(c.savedSelection);
        Open(c.screen, {5, 10, 21, 25, 38});
        EXPECT_EQ(mp->GetComms(), nullptr) << "entering ends the session";
        Click(errorBack);
        EXPECT_EQ(Requested(), c.returnScreen);
        EXPECT_EQ(Page(), c.returnPage);
        if (c.screen == 13) {
            EXPECT_EQ(Modes(), "0001");
            EXPECT_TRUE(lobby.acknowledged.empty());
        } else {
            EXPECT_EQ(Modes(), "1110");
            EXPECT_FALSE(mp->m_bReturnToLobby);
            EXPECT_EQ(MultiplayerReturnFlag, 0);
            EXPECT_EQ(g_nAutoLoginState, 0);
            EXPECT_EQ(g_bQuickRaceLobby, c.returnScreen == 7 ? 0 : 1);
            EXPECT_EQ(lobby.acknowledged, std::vector<bool>{true});
        }
        GetOnlineServices()->m_lobbySkin = savedLobby;
        menus->SetReturnFlag(0);
        menus->SetSavedSelection(-1);
        GoTo(6, true);
    }
}

TEST_F(MpLocalTest, EscapeOnTheErrorScreensWaitsForItsTime) {
    // The online screen starts from nothing: Escape sounds but stays at first.
    app().AddElapsed(5000);
    Open(24, {5, 25, 38});
    sound().StopAllSounds(0.0f);
    Escape();
    EXPECT_TRUE(sound().IsPlayingForSound(330));
    EXPECT_EQ(Requested(), 24);
    kit.RunFrames(14, 33);
    Escape();
    EXPECT_EQ(Requested(), 7);

    // The local one keeps the time the screen before gathered.
    GoTo(6, true);
    app().ResetElapsedCounter();
    app().AddElapsed(600);
    Open(13, {5, 38});
    Escape();
    EXPECT_EQ(Requested(), 6);
}

// ---- create or join --------------------------------------------------------------------------

TEST_F(MpLocalTest, TheLocalChoiceCreatesJoinsOrGoesBack) {
    struct Case {
        const char* what;
        ClickButton* button;
        bool wifiMode;
        int screen, page, choice;
    };
    const Case cases[] = {
        {"create", &create, true, 9, 41, 1},
        {"join", &join, true, 10, 42, 0},
        {"join without Wi-Fi mode", &join, false, 8, 39, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        SetModes(true, c.wifiMode, false, false);
        menus->SetMultiplayerChoice(c.choice ? 0 : 1);
        Open(8, {5, 25, 39});
        Click(*c.button);
        EXPECT_EQ(Requested(), c.screen);
        EXPECT_EQ(Page(), c.page);
        EXPECT_EQ(menus->GetMultiplayerChoice(), c.choice);
        if (mp->GetComms()) mp->MP_Disconnect();
        GoTo(6, true);
    }
    // Back: the sprite at once, Escape after half a second.
    Fresh();
    Open(8, {5, 25, 39});
    app().ResetElapsedCounter();
    Escape();
    EXPECT_EQ(Requested(), 8);
    kit.RunFrames(14, 33);
    Escape();
    EXPECT_EQ(Requested(), 7);
    EXPECT_EQ(Page(), 25);
}

// ---- the server list -------------------------------------------------------------------------

TEST_F(MpLocalTest, TheServerListLeavesOutFullServersAndConnectsToTheServerShown) {
    testsupport::UdpPeer shown;
    ASSERT_TRUE(shown.ok());
    SetModes(true, true, false, false);
    profile().selectedCar = 4;
    Open(10, {5, 25, 39, 42});
    Comms* comms = mp->GetComms();
    ASSERT_NE(comms, nullptr) << "entering starts a client";
    EXPECT_EQ(comms->m_state, Comms::kDiscovering);
    struct Server {
        const char* name;
        int port;
        std::vector<std::uint8_t> info;  // track, mode, players, maximum, class
    };
    const Server found[] = {
        {"full", 41500, {1, 0, 2, 2, 0}},        {"first", shown.port(), {2, 0, 1, 4, 0}},
        {"second", 41501, {0, 1, 3, 10, 1}},     {"third", 41502, {200, 5, 1, 3, 2}},
        {"fourth", 41503, {0, 6, 1, 2, 3}},      {"fifth", 41504, {0, 2, 1, 2, 4}},
    };
    for (const Server& s : found) {
        auto* record = new DeviceRecord();
        std::strncpy(record->name, s.name, mp::kNameSize);
        record->hasAddress = true;
        record->address = testsupport::LoopbackAddress(s.port);
        std::copy(s.info.begin(), s.info.end(), record->info);
        ASSERT_GE(comms->AddDevice(record), 0);
    }
    kit.RunFrames(1, 33);
    struct Row {
        const char* name;
        const char* count;
        int classFrame, modeFrame;
    };
    const Row rows[] = {{"first", "1/4", 240, 234}, {"second", "3/10", 239, 236}, {"third", "1/3", 238, 237},
                        {"fourth", "1/2", 241, 235}, {"fifth", "1/2", -1, -1}};
    ASSERT_EQ(servers.GetRowCount(), 5);
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(servers.GetCellText(r, 0), rows[r].name);
        EXPECT_EQ(servers.GetCellText(r, 2), rows[r].count);
        EXPECT_EQ(servers.GetCellFrame(r, 3), rows[r].classFrame);
        EXPECT_EQ(servers.GetCellFrame(r, 4), rows[r].modeFrame);
    }
    TrackList* tracks = game().GetTrackList();
    EXPECT_EQ(servers.GetCellText(0, 1), tracks->GetTrackName(2));
    EXPECT_EQ(servers.GetCellText(2, 1), "") << "a track byte that is no row";
    EXPECT_FALSE(connect.IsVisible()) << "nothing selected";

    servers.SetSelected(0);
    servers.fire = true;
    kit.RunFrames(1, 33);
    servers.fire = false;
    kit.RunFrames(1, 33);
    EXPECT_TRUE(connect.IsVisible());
    Click(connect);
    EXPECT_EQ(Requested(), 11);
    EXPECT_EQ(Page(), 37);
    EXPECT_EQ(game().GetRaceSetupValue(0), 4);
    ASSERT_NE(comms->GetDevice(0), nullptr);
    EXPECT_STREQ(comms->GetDevice(0)->name, "first");
    const auto datagram = shown.Receive(2000);
    ASSERT_GT(datagram.size(), 13u) << "the server shown in the row hears the joining player";
    EXPECT_EQ(datagram[13], mp::MP_MESSAGE_DEVICE_DETAILS);
}

TEST_F(MpLocalTest, TheServerListRefreshesFailsAndLeaves) {
    SetModes(true, true, false, false);
    auto addServer = [this] {
        auto* record = new DeviceRecord();
        std::strncpy(record->name, "s", mp::kNameSize);
        record->info[mp::deviceinfo::kMaxPlayers] = 4;
        return mp->GetComms()->AddDevice(record);
    };
    struct Case {
        const char* what;
        bool select;
        bool idle;  // the transport no longer discovering: the connection fails
    };
    for (const Case& c : {Case{"no selection", false, false}, Case{"refused", true, true}}) {
        SCOPED_TRACE(c.what);
        Fresh();
        message.SetStringId(-1);
        Open(10, {5, 25, 39, 42});
        ASSERT_GE(addServer(), 0);
        kit.RunFrames(1, 33);
        servers.SetSelected(c.select ? 0 : -1);
        if (c.idle) mp->GetComms()->m_state = Comms::kIdle;
        Click(connect);
        EXPECT_EQ(Requested(), 13);
        EXPECT_EQ(message.GetStringId(), 0x50049);
        EXPECT_EQ(Page(), 38);
        GoTo(6, true);
    }
    // The second of two servers selected, then the first one full: the row
    // stays selected while two servers are known, and connecting to it finds
    // no server shown there.
    Fresh();
    message.SetStringId(-1);
    Open(10, {5, 25, 39, 42});
    ASSERT_GE(addServer(), 0);
    ASSERT_GE(addServer(), 0);
    kit.RunFrames(1, 33);
    servers.SetSelected(1);
    servers.fire = true;
    kit.RunFrames(1, 33);
    servers.fire = false;
    const_cast<DeviceRecord*>(mp->GetComms()->GetDevice(0))->info[mp::deviceinfo::kPlayerCount] = 4;
    kit.RunFrames(2, 33);
    EXPECT_EQ(servers.GetRowCount(), 1);
    EXPECT_TRUE(connect.IsVisible()) << "the row counts against the known servers";
    Click(connect);
    EXPECT_EQ(Requested(), 13);
    EXPECT_EQ(message.GetStringId(), 0x50049);
    GoTo(6, true);

    Fresh();
    Open(10, {5, 25, 39, 42});
    ASSERT_GE(addServer(), 0);
    kit.RunFrames(1, 33);
    servers.SetSelected(0);
    servers.fire = true;
    kit.RunFrames(1, 33);
    servers.fire = false;
    mp->GetComms()->m_discoveryAttemptsLeft = 0;
    Click(refresh);
    EXPECT_EQ(mp->GetComms()->CountKnownDevices(), 0);
    EXPECT_EQ(mp->GetComms()->m_discoveryAttemptsLeft, Comms::kAttempts);
    EXPECT_EQ(servers.GetSelected(), -1);
    EXPECT_EQ(servers.GetRowCount(), 0);
    Escape();
    EXPECT_EQ(Requested(), 8) << "Escape leaves at once";
    EXPECT_EQ(mp->GetComms(), nullptr);
}

// A player joins a host that answers on loopback through the game's own
// transport: the host is found, joined, shows its room, hears the player
// turn ready and starts the race.
TEST_F(MpLocalTest, APlayerFindsJoinsAndStartsWithAHostOnLoopback) {
    using testsupport::MpDatagram;
    testsupport::UdpPeer host(port, true);
    ASSERT_TRUE(host.ok());
    SetModes(true, true, false, false);
    Open(10, {5, 25, 39, 42});
    sockaddr_in player{};
    // The next datagram from the player whose first message is of `type`.
    auto await = [&](int type) {
        std::vector<std::uint8_t> found;
        testsupport::PollUntil(3000, [&] {
            kit.RunFrames(1, 33);
            for (auto d = host.Receive(1, &player); !d.empty(); d = host.Receive(0, &player)) {
                if (type == 0 && d.size() == mp::kDiscoverySize) found = d;
                if (type != 0 && d.size() > mp::kHeaderSize && d[mp::kHeaderSize] == type) found = d;
            }
            return !found.empty();
        });
        return found;
    };
    ASSERT_FALSE(await(0).empty()) << "no discovery";
    host.SendTo(player, MpDatagram({}, {testsupport::MpDeviceDetails(mp::kGameIdentifier, {2, 0, 1, 4, 0},
                                                                     "LoopHost")}));
    ASSERT_TRUE(testsupport::PollUntil(3000, [&] {
        kit.RunFrames(1, 33);
        return servers.GetRowCount() > 0;
    }));
    EXPECT_EQ(servers.GetCellText(0, 0), "LoopHost");
    EXPECT_EQ(servers.GetCellText(0, 2), "1/4");
    JoinFirstListed();
    ASSERT_EQ(Requested(), 11);
    ASSERT_FALSE(await(mp::MP_MESSAGE_DEVICE_DETAILS).empty()) << "the host hears the player join";
    ASSERT_EQ(Screen(), 11);
    EXPECT_EQ(Page(), 37);

    host.SendTo(player, MpDatagram({}, {Details(1, "LoopHost", 2, {"Me"})}));
    ASSERT_TRUE(testsupport::PollUntil(3000, [&] {
        kit.RunFrames(1, 33);
        return room().HasDetails();
    }));
    kit.RunFrames(1, 33);
    EXPECT_EQ(Page(), 43);
    EXPECT_EQ(players.GetCellText(0, 0), "LoopHost");

    Click(start);
    const auto names = await(mp::MP_MESSAGE_LOBBYNAMES);
    ASSERT_GE(names.size(), static_cast<std::size_t>(mp::kHeaderSize + 28));
    EXPECT_EQ(names[mp::kHeaderSize + 27], 1) << "ready";

    Body body;
    body.u8(1).u32(77).u8(0).u8(0).u8(2).u8(2).u8(3).u8(0);
    body.u8(1).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).name("LoopHost");
    body.u8(1).u8(1).u8(1).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).name("Me");
    host.SendTo(player, MpDatagram({}, {Message(mp::MP_MESSAGE_STARTLOADING, body)}));
    ASSERT_TRUE(testsupport::PollUntil(3000, [&] {
        kit.RunFrames(1, 33);
        return Requested() == 46;
    }));
    EXPECT_EQ(race->m_nPlayerIdx, 1);
    EXPECT_EQ(game().GetSelectedTrack(), 2);
    ExpectOnlyThePlayersOwnSaveFiles(kit.saves());
}

// The reverse: the game hosts through the race details, a player on
// loopback joins and turns ready, the start shows and starts the race.
TEST_F(MpLocalTest, AHostCreatesAGameThatAPlayerOnLoopbackJoins) {
    using testsupport::MpDatagram;
    testsupport::UdpPeer joiner;
    ASSERT_TRUE(joiner.ok());
    SetModes(true, true, false, false);
    Open(9, {5, 25, 39, 41});
    Click(createStart);
    ASSERT_EQ(Requested(), 11);
    kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 11);
    ASSERT_TRUE(mp->IsServer());
    const sockaddr_in hostAddress = testsupport::LoopbackAddress(port);
    // The next datagram from the host whose first message is of `type`.
    auto await = [&](int type) {
        std::vector<std::uint8_t> found;
        testsupport::PollUntil(3000, [&] {
            kit.RunFrames(1, 33);
            for (auto d = joiner.Receive(1); !d.empty(); d = joiner.Receive(0))
                if (d.size() > mp::kHeaderSize && d[mp::kHeaderSize] == type) found = d;
            return !found.empty();
        });
        return found;
    };
    joiner.SendTo(hostAddress, testsupport::MpDiscovery(mp::kGameIdentifier));
    ASSERT_FALSE(await(mp::MP_MESSAGE_DEVICE_DETAILS).empty()) << "the host answers the discovery";
    joiner.SendTo(hostAddress, MpDatagram({}, {testsupport::MpDeviceDetails(mp::kGameIdentifier,
                                                                            {0, 0, 0, 0, 0, 1}, "Joiner")}));
    const auto details = await(mp::MP_MESSAGE_LOBBYDETAILS);
    ASSERT_FALSE(details.empty()) << "the room is sent to the new player";
    EXPECT_EQ(players.GetRowCount(), 2);
    EXPECT_EQ(players.GetCellText(1, 0), "Joiner");
    EXPECT_FALSE(start.IsVisible());

    Body ready;
    ready.name("Joiner").u8(1).u8(0).u8(0).u8(0).u8(0).u8(0).u8(1);
    joiner.SendTo(hostAddress, MpDatagram({}, {Message(mp::MP_MESSAGE_LOBBYNAMES, ready)}));
    ASSERT_TRUE(testsupport::PollUntil(3000, [&] {
        kit.RunFrames(1, 33);
        return start.IsVisible();
    })) << "the start shows once the player is ready";
    Click(start);
    EXPECT_EQ(Requested(), 46);
    // Sent at once; no frame runs on into the race's loading.
    bool startLoading = false;
    for (auto d = joiner.Receive(1000); !d.empty() && !startLoading; d = joiner.Receive(100))
        startLoading = d.size() > mp::kHeaderSize && d[mp::kHeaderSize] == mp::MP_MESSAGE_STARTLOADING;
    EXPECT_TRUE(startLoading);
    ExpectOnlyThePlayersOwnSaveFiles(kit.saves());
}

// ---- two processes on loopback -----------------------------------------------------------------

// Where the game draws the peer's car in its race frames, beside where the
// peer reports driving it (its OWN lines, on the shared clock), checked by
// the two-process races' one check (testsupport::DrawnCarCheck). Once the
// car has been drawn from its states for a while, the watch stops the peer
// for longer than the game extrapolates a car (as a load would hold it up):
// the frames without a recent state then hold the car, and the first one
// with a fresh state puts it where it was driven.
class PeerCarWatch {
public:
    PeerCarWatch(testsupport::PeerProcess& peer, MpRaceManager& race, int peerPlayer)
        : m_peer(peer), m_race(race), m_player(peerPlayer) {}

    // Reads the peer's lines (they must not fill the pipe); with `drawn`,
    // records the drawn position of this frame.
    void Sample(bool drawn) {
        for (std::string line = m_peer.Line(); !line.empty(); line = m_peer.Line()) {
            std::string tag;
            int time = 0;
            zorvex::core::vector3df at;
            if (line == "DONE") peerDone = true;
            if (testsupport::MpRaceSide::Parse(line, tag, time, at) && tag == "OWN") check.Driven(time, at);
        }
        RaceCar* car = drawn ? m_race.GetRaceCar(m_player) : nullptr;
        if (!car) return;
        StallThePeerOnce();
        const zorvex::scene::ISceneNode* node = car->GetSceneNode();
        const bool late = testsupport::DrawnCarCheck::IsLate(m_race, m_player);
        if (late && peerStalled) sawLate = true;
        else if (sawLate) sawFresh = true;
        check.Drawn(m_race.frameTime, node ? node->getAbsolutePosition() : car->GetPosition(), late);
    }
    // Lets a peer that is still stopped go on.
    void EndStall() { m_peer.Resume(); }
    testsupport::DrawnCarCheck check;
    // The peer reported the end of its first 3 s of race; it was stopped.
    bool peerDone = false;
    bool peerStalled = false;
    // A frame drawn without a recent state once the peer was stopped, and a
    // frame with one after it.
    bool sawLate = false;
    bool sawFresh = false;

private:
    // Stopped after this many settled frames, for this long: the car held
    // half a second, its next state 15 m on at 30 m/s, past the snap.
    static constexpr int kFramesBeforeStall = 30;
    static constexpr auto kStall = std::chrono::milliseconds(800);
    void StallThePeerOnce() {
        const auto now = std::chrono::steady_clock::now();
        if (!peerStalled && check.Settled() >= kFramesBeforeStall) {
            m_peer.Stop();
            peerStalled = m_peer.Stopped();
            m_stoppedAt = now;
        } else if (m_peer.Stopped() && now - m_stoppedAt >= kStall) {
            m_peer.Resume();
        }
    }
    std::chrono::steady_clock::time_point m_stoppedAt;
    testsupport::PeerProcess& m_peer;
    MpRaceManager& m_race;
    int m_player;
};

// 60 race frames compared (counting those before the peer's stall), once
// half a second of frames with recent states has given them time to arrive
// and the car time to catch up.
constexpr int kDrawnPeerFrames = 60;

// From the countdown on: samples where the peer's car is drawn in every
// driving frame until enough are drawn and the car was drawn from a fresh
// state after the peer's stall (or the driving screen goes), then lets the
// peer go on if it is still stopped and its reports catch up with the last
// drawn frame. False when the countdown never ends.
template <typename ScreenNow>
bool WatchTheDrivenPeerCar(gametest::GameKit& kit, PeerCarWatch& watch, ScreenNow screen) {
    if (!FramesUntil(kit, 15000, [&] {
            watch.Sample(false);
            return screen() == 52;
        }))
        return false;
    EXPECT_TRUE(FramesUntil(kit, 20000, [&] {
        watch.Sample(screen() == 52);
        return (watch.check.Settled() >= kDrawnPeerFrames && watch.sawFresh) || screen() != 52;
    })) << "the race runs on";
    watch.EndStall();
    FramesUntil(kit, 3000, [&] {
        watch.Sample(false);
        return watch.check.ReportsCoverDrawn();
    });
    return true;
}

// The peer's car as this game drew it (see PeerCarWatch); `who` names the
// car and its viewer in the messages and the printed line.
void ExpectDrawnWhereDriven(const PeerCarWatch& watch, const char* who) {
    EXPECT_TRUE(watch.peerStalled) << who << ": the peer never stalled";
    watch.check.Expect(who, kDrawnPeerFrames, true);
}

// The peer program hosts a room on the sample track row 2; the game goes
// from the multiplayer menu to the server list, joins, turns ready and is
// started by the host into the race; after three seconds of racing it quits
// and the host sees its player gone.
TEST_F(MpLocalTest, TheGameJoinsARoomAnotherProcessHostsAndRacesIt) {
    testsupport::PeerProcess peer(DRIVON_MP_PEER, {std::to_string(port), "room", "2"});
    ASSERT_EQ(peer.Await("LISTENING", testsupport::kPeerStartMs, [] {}), "LISTENING");
    auto frames = [&] { RaceFrame(kit); };
    ASSERT_NO_FATAL_FAILURE(OpenTheServerListWithARoom());
    EXPECT_EQ(servers.GetCellText(0, 2), "1/2");
    JoinFirstListed();
    ASSERT_EQ(Requested(), 11);
    kit.RunFrames(1, 33);
    EXPECT_EQ(Page(), 37);
    ASSERT_EQ(peer.Await("CONNECTED", 5000, frames).rfind("CONNECTED ", 0), 0u);
    ASSERT_TRUE(FramesUntil(kit, 5000, [&] { return room().HasDetails(); })) << "no room details";
    kit.RunFrames(1, 33);
    EXPECT_EQ(Page(), 43);
    EXPECT_EQ(players.GetRowCount(), 2);

    Click(start);
    ASSERT_EQ(peer.Await("READY", 5000, frames), std::string("READY ") + mp->GetComms()->GetLocalDeviceName());
    ASSERT_TRUE(FramesUntil(kit, 5000, [&] { return Screen() == 46; })) << "no start of loading";
    EXPECT_EQ(race->m_nPlayerIdx, 1);
    EXPECT_EQ(game().GetSelectedTrack(), 2);
    ASSERT_TRUE(FramesUntil(kit, 30000, [&] { return Screen() == 47; })) << "no synchronised start";
    PeerCarWatch watch(peer, *race, 0);
    ASSERT_TRUE(WatchTheDrivenPeerCar(kit, watch, [&] { return Screen(); })) << "no end of the countdown";
    EXPECT_EQ(Screen(), 52) << "the race runs on";
    EXPECT_TRUE(race->raceStarted);
    ExpectDrawnWhereDriven(watch, "The host's car drawn by the joined game");

    mp->MP_Disconnect();
    EXPECT_EQ(peer.Await("QUIT", 5000, [] {}).rfind("QUIT", 0), 0u) << "the host sees its player gone";
    EXPECT_EQ(peer.Wait(), 0);
}

// The reverse: the game hosts through the race details, the peer program
// finds the room, joins and turns ready, the start shows and both race.
TEST_F(MpLocalTest, AnotherProcessJoinsTheGamesRoomAndBothRace) {
    SetModes(true, true, false, false);
    Open(9, {5, 25, 39, 41});
    // The race details offer the sample track of row 2.
    const TrackList& tracks = *game().GetTrackList();
    int id = 0;
    while (id < 256 && tracks.FindTrack(id) != 2) ++id;
    menus->GetScreenContainer()->m_createTrackIds = {id};
    menus->GetScreenContainer()->m_createTrackIndex = 0;
    Click(createStart);
    ASSERT_EQ(Requested(), 11);
    kit.RunFrames(1, 33);
    ASSERT_TRUE(mp->IsServer());
    auto frames = [&] { RaceFrame(kit); };
    testsupport::PeerProcess peer(DRIVON_MP_PEER, {std::to_string(port), "join"});
    // Its start (a game of its own) is the most of this wait.
    ASSERT_EQ(peer.Await("ROOM", testsupport::kPeerStartMs, frames), "ROOM 2");
    ASSERT_EQ(peer.Await("READY", 5000, frames), "READY");
    ASSERT_TRUE(FramesUntil(kit, 5000, [&] { return start.IsVisible(); })) << "the start shows once it is ready";
    EXPECT_EQ(players.GetRowCount(), 2);

    Click(start);
    EXPECT_EQ(Requested(), 46);
    EXPECT_EQ(game().GetSelectedTrack(), 2);
    EXPECT_EQ(peer.Await("LOADING", 5000, frames), "LOADING 1 2") << "the player is player 1 on the host's track";
    ASSERT_TRUE(FramesUntil(kit, 30000, [&] { return Screen() == 47; })) << "no synchronised start";
    EXPECT_EQ(peer.Await("GO", 5000, frames), "GO");
    PeerCarWatch watch(peer, *race, 1);
    ASSERT_TRUE(WatchTheDrivenPeerCar(kit, watch, [&] { return Screen(); })) << "no end of the countdown";
    EXPECT_EQ(Screen(), 52);
    EXPECT_TRUE(watch.peerDone) << "the peer raced its 3 s";
    ExpectDrawnWhereDriven(watch, "The joined player's car drawn by the host");

    mp->MP_Disconnect();
    EXPECT_EQ(peer.Await("QUIT", 5000, [] {}).rfind("QUIT", 0), 0u) << "the player sees its host gone";
    EXPECT_EQ(peer.Wait(), 0);
}

// The peer program serves the race and counts the game's laps as done two
// seconds after GO. The game's finish has to go out, and the place the
// server gives back come in, while the debriefing is up over the race.
TEST_F(MpLocalTest, TheServersPlaceForTheFinishedGameReachesItsDebriefing) {
    testsupport::PeerProcess peer(DRIVON_MP_PEER, {std::to_string(port), "online", "2", "2000"});
    ASSERT_EQ(peer.Await("LISTENING", testsupport::kPeerStartMs, [] {}), "LISTENING");
    auto frames = [&] { RaceFrame(kit); };
    ASSERT_NO_FATAL_FAILURE(OpenTheServerListWithARoom());
    JoinFirstListed();
    ASSERT_EQ(peer.Await("CONNECTED", 5000, frames).rfind("CONNECTED ", 0), 0u);
    ASSERT_TRUE(FramesUntil(kit, 30000, [&] { return Screen() == 47; })) << "no synchronised start";
    ASSERT_TRUE(FramesUntil(kit, 30000, [&] { return Screen() == 65; })) << "the game never finished";
    const RaceCar* player = GetRacer(-1);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_finishPosition, 0) << "a client's place comes from its server";

    EXPECT_EQ(peer.Await("FINISHED", 10000, frames).rfind("FINISHED 1 ", 0), 0u)
        << "the game's finish never reached the server";
    EXPECT_TRUE(FramesUntil(kit, 10000, [&] { return player->m_finishPosition > 0; })) << "no place from the server";
    EXPECT_EQ(player->m_finishPosition, 1);
    EXPECT_EQ(Screen(), 65);

    InGameMenuScreens* pages = game().GetMenuManager()->GetInGameScreens();
    ASSERT_NE(pages, nullptr);
    ASSERT_NE(pages->m_mpResultsTable, nullptr);
    const MenuSelector& results = *pages->m_mpResultsTable;
    ASSERT_TRUE(FramesUntil(kit, 15000, [&] { return results.IsVisible(); }))
        << "no results (screen " << Screen() << ", page " << game().GetMenuManager()->GetCurrentPageId() << ")";
    ASSERT_EQ(results.GetRowCount(), 2);
    // The game placed first with its finish time; the server's player, whose
    // car never finishes, without one.
    auto isTime = [](const std::string& text) { return text.size() == 9 && text[2] == ':' && text[5] == ':'; };
    int first = -1;
    for (int r = 0; r < 2; ++r) {
        EXPECT_FALSE(results.GetCellText(r, 1).empty()) << "row " << r;
        if (results.GetCellText(r, 0) == "1") first = r;
    }
    ASSERT_NE(first, -1) << "no first place listed";
    EXPECT_TRUE(isTime(results.GetCellText(first, 2))) << "the finish time, not " << results.GetCellText(first, 2);
    EXPECT_FALSE(isTime(results.GetCellText(1 - first, 2)));

    mp->MP_Disconnect();
    EXPECT_EQ(peer.Await("QUIT", 5000, [] {}).rfind("QUIT", 0), 0u);
    EXPECT_EQ(peer.Wait(), 0);
}

// ---- the game room as a client -----------------------------------------------------------------

TEST_F(MpLocalTest, AClientWithoutLobbyDetailsGivesUpAfterFiveSeconds) {
    SetModes(true, true, false, false);
    testsupport::ManualClock clock;
    EnterRoomAsClient();
    ASSERT_EQ(Screen(), 11);
    clock.Advance(4999);
    kit.RunFrames(1, 33);
    EXPECT_EQ(Requested(), 11);
    clock.Advance(2);
    kit.RunFrames(1, 33);
    EXPECT_EQ(Requested(), 13);
    EXPECT_EQ(message.GetStringId(), 0x50049);
    EXPECT_EQ(Modes(), "0000");
}

TEST_F(MpLocalTest, AClientShowsTheNewestLobbyAndTurnsReady) {
    SetModes(true, true, false, false);
    testsupport::RecordingComms& comms = EnterRoomAsClient();
    const int other = comms.AddPeer(41009, true, "stray");
    const int cars = game().GetCarData()->GetCarCount();
    Deliver(0, {Details(2, "Host", 3, {"Ann", "Bob"})});
    // Older, as new as the last, or from a device that is not the server:
    // none counts.
    Deliver(0, {Details(1, "Old", 2, {"Zed"})});
    Deliver(0, {Details(2, "Same", 2, {"Zed"})});
    Deliver(other, {Details(9, "Stray", 2, {"Zed"})});
    kit.RunFrames(2, 33);
    EXPECT_EQ(Page(), 43) << "the connecting page gives way to the room";
    ASSERT_EQ(players.GetRowCount(), 3);
    const char* names[] = {"Host", "Ann", "Bob"};
    for (int r = 0; r < 3; ++r) EXPECT_EQ(players.GetCellText(r, 0), names[r]);
    EXPECT_EQ(players.GetCellFrame(0, 2), 198);
    EXPECT_EQ(players.GetCellFrame(1, 2), 199);
    EXPECT_EQ(players.GetCellText(1, 1), mplocal::CarName(game().GetCarData(), 1));
    EXPECT_EQ(start.label, 0x50031);
    EXPECT_TRUE(start.IsVisible());

    // A count beyond the message ends the read; a name fills its 20 bytes
    // and no more; a car byte that is no car shows no name.
    Body body;
    body.u32(3).u8(2).u8(4).player("NameOfExactlyTwenty!", cars + 5, false).u8(255);
    Deliver(0, {Message(mp::MP_MESSAGE_LOBBYDETAILS, body)});
    kit.RunFrames(1, 33);
    EXPECT_EQ(std::string(room().GetEntry(0).name), "NameOfExactlyTwenty!");
    EXPECT_EQ(players.GetCellText(0, 1), "");
    EXPECT_LE(room().GetPlayerCount(), GS_MPLocalWifiGameRoom::kEntries);
    EXPECT_EQ(players.GetRowCount(), room().GetPlayerCount());

    comms.TakeSent();
    Click(start);
    std::vector<std::uint8_t> sent;
    for (const auto& datagram : comms.TakeSent())
        if (datagram.device == 0) sent = datagram.bytes;
    ASSERT_GE(sent.size(), 13u + 28u) << "the server hears the details";
    EXPECT_EQ(sent[13], mp::MP_MESSAGE_LOBBYNAMES);
    EXPECT_EQ(sent[13 + 1 + 20], game().GetSelectedCar(0));
    EXPECT_EQ(sent[13 + 27], 1) << "ready";
    EXPECT_EQ(comms.m_deviceInfo[mp::deviceinfo::kReady], 1);
    kit.RunFrames(1, 33);
    EXPECT_FALSE(start.IsVisible());
    EXPECT_FALSE(garage.IsVisible());
    EXPECT_FALSE(controls.IsVisible());
}

TEST_F(MpLocalTest, TheServersWordEndsTheClientsStay) {
    struct Case {
        const char* what;
        int type;
        int text;
    };
    const Case cases[] = {{"full", mp::MP_MESSAGE_SERVER_FULL, 0x50047},
                          {"kicked", mp::MP_MESSAGE_KICK, 0x5004A},
                          {"server quit", mp::MP_MESSAGE_QUIT, 0x50049},
                          {"refused start", mp::MP_MESSAGE_STARTLOADING, 0x50049}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        SetModes(true, true, false, false);
        message.SetStringId(-1);
        testsupport::RecordingComms& comms = EnterRoomAsClient();
        Deliver(0, {Details(1, "Host", 1, {})});
        kit.RunFrames(1, 33);
        // The same word from another device is not the server's.
        if (c.type != mp::MP_MESSAGE_QUIT) {
            const int other = comms.AddPeer(41009, true, "stray");
            Deliver(other, {Message(c.type)});
            kit.RunFrames(1, 33);
            EXPECT_EQ(Requested(), 11);
        }
        Deliver(0, {Message(c.type)});
        kit.RunFrames(1, 33);
        if (c.type == mp::MP_MESSAGE_QUIT) {
            EXPECT_EQ(mp->GetComms(), nullptr);
            kit.RunFrames(1, 33);
        }
        EXPECT_EQ(Requested(), 13);
        EXPECT_EQ(message.GetStringId(), c.text);
        GoTo(6, true);
    }
}

TEST_F(MpLocalTest, AClientLeavesTheRoomAfterHalfASecondForAFreshServerList) {
    SetModes(true, true, false, false);
    EnterRoomAsClient();
    Deliver(0, {Details(1, "Host", 1, {})});
    app().ResetElapsedCounter();
    Escape();
    EXPECT_EQ(Requested(), 11);
    kit.RunFrames(14, 33);
    Escape();
    EXPECT_EQ(Requested(), 10);
    EXPECT_EQ(Page(), 42);
    ASSERT_NE(mp->GetComms(), nullptr);
    EXPECT_EQ(mp->GetComms()->m_state, Comms::kDiscovering) << "discovery starts again";
}

TEST_F(MpLocalTest, AClientTakesTheStartOfLoadingFromItsServer) {
    SetModes(true, true, false, false);
    testsupport::RecordingComms& comms = EnterRoomAsClient();
    comms.m_devices[0]->info[mp::deviceinfo::kTrack] = 2;
    comms.m_devices[0]->info[mp::deviceinfo::kMaxPlayers] = 6;
    Deliver(0, {Details(1, "Host", 2, {"Me"})});
    kit.RunFrames(1, 33);
    Body body;
    body.u8(1).u32(0xC0FFEE).u8(0).u8(1).u8(2).u8(2).u8(3).u8(1);
    body.u8(1).u8(0).u8(0).u8(5).u8(0).u8(0).u8(0).u8(0).u8(0).name("Host");
    body.u8(1).u8(1).u8(1).u8(7).u8(0).u8(0).u8(0).u8(0).u8(0).name("Me");
    Deliver(0, {Message(mp::MP_MESSAGE_STARTLOADING, body)});
    kit.RunFrames(1, 33);
    EXPECT_EQ(Requested(), 46);
    EXPECT_EQ(race->m_nPlayerIdx, 1);
    EXPECT_EQ(g_randomSeed2, 0xC0FFEEu);
    EXPECT_EQ(race->m_raceSettings[MpRaceManager::kSettingRaceType], 1);
    EXPECT_STREQ(race->m_players[1].name, "Me");
    EXPECT_EQ(game().GetRaceSetupValue(0), 5);
    EXPECT_EQ(game().GetRaceSetupValue(1), 7);
    EXPECT_EQ(game().GetSelectedTrack(), 2);
    EXPECT_EQ(race->m_nPlayerLimit, 6);
}

// ---- the game room as host -----------------------------------------------------------------------

TEST_F(MpLocalTest, TheHostsStartShowsOnlyWhenEveryJoinedPlayerIsReady) {
    struct Case {
        const char* what;
        std::vector<bool> ready;
        bool shown;
    };
    const Case cases[] = {{"nobody joined", {}, false},
                          {"one not ready", {true, false}, false},
                          {"all ready", {true, true}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        SetModes(true, true, false, false);
        EnterRoomAsHost(c.ready);
        kit.RunFrames(1, 33);
        EXPECT_EQ(start.IsVisible(), c.shown);
        EXPECT_EQ(start.label, 0x50032);
        EXPECT_TRUE(garage.IsVisible());
        EXPECT_EQ(players.GetRowCount(), static_cast<int>(c.ready.size()) + 1) << "the host's row and one a player";
        for (std::size_t i = 0; i < c.ready.size(); ++i)
            EXPECT_EQ(players.GetCellFrame(static_cast<int>(i) + 1, 2), c.ready[i] ? 198 : 199);
        if (!c.shown) {
            Click(start);
            EXPECT_EQ(Requested(), 11) << "a hidden start does nothing";
        }
        GoTo(6, true);
    }
}

TEST_F(MpLocalTest, TheRoomsButtonsLeadToTheGarageTheControlsOrBack) {
    struct Case {
        const char* what;
        ClickButton* button;  // null: the room's back sprite
        bool host;
        int screen, page;
        bool sessionKept, discovering;
    };
    const Case cases[] = {
        {"garage", &garage, true, 39, 10, true, false},
        {"controls", &controls, false, 31, 14, true, false},
        {"host back", nullptr, true, 8, 39, false, false},
        {"player back", nullptr, false, 10, 42, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        SetModes(true, true, false, false);
        if (c.host) {
            EnterRoomAsHost({false});
        } else {
            EnterRoomAsClient();
            Deliver(0, {Details(1, "Host", 1, {})});
            kit.RunFrames(2, 33);
            ASSERT_EQ(Page(), 43);
        }
        if (c.button)
            Click(*c.button);
        else
            Click(roomBack);
        EXPECT_EQ(Requested(), c.screen);
        EXPECT_EQ(Page(), c.page);
        EXPECT_EQ(mp->GetComms() != nullptr, c.sessionKept);
        if (c.discovering) EXPECT_EQ(mp->GetComms()->m_state, Comms::kDiscovering);
        if (mp->GetComms()) mp->MP_Disconnect();
        GoTo(6, true);
    }
}

TEST_F(MpLocalTest, TheHostHearsItsPlayersDetailsAndBroadcastsTheRoom) {
    SetModes(true, true, false, false);
    testsupport::RecordingComms& comms = EnterRoomAsHost({false});
    kit.RunFrames(1, 33);
    comms.TakeSent();
    Body names;
    names.name("Renamed").u8(2).u8(0).u8(0).u8(0).u8(0).u8(0).u8(1);
    // From the host's own entry (known, not connected): not a player.
    Deliver(0, {Message(mp::MP_MESSAGE_LOBBYNAMES, names)});
    kit.RunFrames(1, 33);
    EXPECT_STREQ(comms.GetDevice(0)->name, "own");
    EXPECT_TRUE(comms.TakeSent().empty()) << "nothing changed";
    Deliver(1, {Message(mp::MP_MESSAGE_LOBBYNAMES, names)});
    kit.RunFrames(1, 33);
    EXPECT_STREQ(comms.GetDevice(1)->name, "Renamed");
    EXPECT_EQ(comms.GetDevice(1)->info[mp::deviceinfo::kReady], 1);
    EXPECT_EQ(comms.SentTypes(1), std::vector<int>{mp::MP_MESSAGE_LOBBYDETAILS});
    EXPECT_TRUE(start.IsVisible());
    // A second player joins: the room is sent again.
    comms.TakeSent();
    comms.AddPeer(41005, true, "late");
    kit.RunFrames(1, 33);
    EXPECT_EQ(comms.SentTypes(2), std::vector<int>{mp::MP_MESSAGE_LOBBYDETAILS});
    // A player's QUIT removes it.
    Deliver(2, {Message(mp::MP_MESSAGE_QUIT)});
    kit.RunFrames(1, 33);
    EXPECT_EQ(comms.GetDevice(2), nullptr);
    EXPECT_EQ(Requested(), 11);
}

// A joining player repeats its connect message (device details, ready 0)
// while its attempts last, and turns ready soon after: on a network that
// delays or reorders datagrams a repeat may reach the host after the ready.
// It must not undo the ready, which the player sends only once: the start
// stays and starts the race.
TEST_F(MpLocalTest, ALateRepeatOfAPlayersConnectMessageKeepsItsReady) {
    SetModes(true, true, false, false);
    testsupport::RecordingComms& comms = EnterRoomAsHost({false}, {4});
    kit.RunFrames(1, 33);
    Body names;
    names.name("c1").u8(4).u8(0).u8(0).u8(0).u8(0).u8(0).u8(1);
    Deliver(1, {Message(mp::MP_MESSAGE_LOBBYNAMES, names)});
    kit.RunFrames(1, 33);
    ASSERT_TRUE(start.IsVisible());
    std::vector<std::uint8_t> info(mp::kDeviceInfoSize, 0);
    info[mp::deviceinfo::kCar] = 4;
    Deliver(1, {testsupport::MpDeviceDetails(mp::kGameIdentifier, info, "c1")});
    kit.RunFrames(1, 33);
    EXPECT_EQ(comms.GetDevice(1)->info[mp::deviceinfo::kReady], 1);
    EXPECT_TRUE(comms.IsDeviceConnected(1));
    ASSERT_TRUE(start.IsVisible()) << "the player's ready was undone";
    Click(start);
    EXPECT_EQ(Requested(), 46);
}

// A player may join in the frames between the host's leaving the garage
// (which sent the room to those it had) and its room's first frame: the
// room sends itself to every player there as it opens, else the newcomer,
// never hearing of it, gives up after five seconds.
TEST_F(MpLocalTest, TheHostsRoomIsSentToThePlayersThereAsItOpens) {
    SetModes(true, true, false, false);
    testsupport::RecordingComms& comms = EnterRoomAsHost({false});
    kit.RunFrames(1, 33);
    EXPECT_EQ(comms.SentTypes(1), std::vector<int>{mp::MP_MESSAGE_LOBBYDETAILS});
    comms.TakeSent();
    kit.RunFrames(1, 33);
    EXPECT_TRUE(comms.SentTypes(1).empty()) << "once";
}

// A player's details travel in reliable packets, resent until
// acknowledged: one may reach the host after the player's next (its car's
// details overtaken by its ready, say). The newest sent holds, whatever the
// order they arrive in.
TEST_F(MpLocalTest, APlayersDetailsThatArriveLateAfterNewerOnesChangeNothing) {
    struct Arrival {
        std::uint32_t sequence;
        bool ready;
    };
    struct Case {
        const char* what;
        std::vector<Arrival> arrivals;
        bool ready;
    };
    const Case cases[] = {
        {"in the order sent", {{3, false}, {4, true}}, true},
        {"the car's details after the ready", {{4, true}, {3, false}}, true},
        {"ready, then no longer", {{3, true}, {4, false}}, false},
        {"no longer ready, overtaken", {{4, false}, {3, true}}, false},
    };
    SetModes(true, true, false, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::RecordingComms& comms = EnterRoomAsHost({false}, {4});
        kit.RunFrames(1, 33);
        for (const Arrival& a : c.arrivals) {
            Body names;
            names.name("c1").u8(4).u8(0).u8(0).u8(0).u8(0).u8(0).u8(a.ready ? 1 : 0);
            const auto datagram =
                testsupport::MpDatagram({true, a.sequence, 0, 0}, {Message(mp::MP_MESSAGE_LOBBYNAMES, names)});
            ASSERT_EQ(comms.OnDataRecv(datagram.data(), static_cast<int>(datagram.size()), 1, nullptr), 1);
            kit.RunFrames(1, 33);
        }
        EXPECT_EQ(comms.GetDevice(1)->info[mp::deviceinfo::kReady], c.ready ? 1 : 0);
        EXPECT_EQ(start.IsVisible(), c.ready);
    }
}

TEST_F(MpLocalTest, TheHostStartsTheRaceForEveryPlayerInSlotOrder) {
    SetModes(true, true, false, false);
    const int noCar = game().GetCarData()->GetCarCount() + 3;
    testsupport::RecordingComms& comms = EnterRoomAsHost({true, true}, {6, noCar});
    race->m_raceSettings[MpRaceManager::kSettingRaceType] = 5;
    kit.RunFrames(1, 33);
    comms.TakeSent();
    Click(start);
    EXPECT_EQ(Requested(), 46);
    EXPECT_EQ(comms.m_state, Comms::kInGame);
    EXPECT_EQ(race->m_nPlayerIdx, 0);
    EXPECT_EQ(game().GetRaceType(), 5);
    struct Player {
        int device, id, car;
        const char* name;
    };
    const Player expected[] = {{0, 0, 3, comms.GetLocalDeviceName()}, {1, 1, 6, "c1"}, {2, 2, 0, "c2"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const MpPlayerDetails& p = race->m_players[i];
        EXPECT_EQ(p.status, 1);
        EXPECT_EQ(p.device, expected[i].device);
        EXPECT_EQ(p.playerId, expected[i].id);
        EXPECT_EQ(p.params[0], expected[i].car) << "a car byte that is no car row races car 0";
        EXPECT_STREQ(p.name, expected[i].name);
    }
    EXPECT_EQ(game().GetRaceSetupValue(1), 6);
    EXPECT_EQ(game().GetRaceSetupValue(2), 0);
    for (int device : {1, 2}) {
        const auto types = comms.SentTypes(device);
        EXPECT_NE(std::find(types.begin(), types.end(), mp::MP_MESSAGE_STARTLOADING), types.end()) << device;
    }
}

TEST_F(MpLocalTest, AHostWithMorePlayersThanARaceHoldsKeepsTheTrack) {
    SetModes(true, true, false, false);
    EnterRoomAsHost(std::vector<bool>(10, true));
    game().SetSelectedTrack(2);
    kit.RunFrames(1, 33);
    Click(start);
    EXPECT_EQ(Requested(), 46);
    EXPECT_EQ(game().GetSelectedTrack(), 2) << "no eleventh player's car in the track's slot";
    for (const MpPlayerDetails& p : race->m_players) {
        EXPECT_EQ(p.status, 1);
        EXPECT_LT(p.playerId, mp::kMaxPlayers);
    }
}

} // namespace
