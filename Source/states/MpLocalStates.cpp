/*
 * Runs the front end's road into a local Wi-Fi race: on each frame the current state reads button
 * clicks and the back key, then moves the menu page and the game screen as a pair. The states
 * share the mode flags in MpManager, the device table in Comms and the application's elapsed
 * counter, which delays the back key. A join goes from a table row to a device slot, then into the
 * game room, where queued messages and the player table decide when the host may start. An error's
 * text has to be set before its page is opened.
 */
#include "states/MpLocalStates.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "Network/Comms.h"
#include "Network/LobbySkin.h"
#include "Network/MpMessageBuffer.h"
#include "Network/MpRaceManager.h"
#include "Network/WLan/Reachability.h"
#include "application/Application.h"
#include "application/ScreenIds.h"
#include "application/GameUtils.h"
#include "Network/MpManager.h"
#include "menus/MenuManager.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSelector.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "states/FrontEndAccess.h"
#include "states/MenuMainState.h"
#include "states/MpSetupStates.h"
#include "ui/TextManager.h"

// GS_MPMain takes the value 2 as a press of its online button and puts the state back to 0 when
// there is no Wi-Fi; GS_MPOnlineError clears it as well.
int g_nAutoLoginState = 0;
bool g_bAutoLoginCreate = false;
// Handed to the online lobby search as the name to look for, so it must stay zero-terminated: at
// most 63 characters fit.
char g_autoLoginName[kAutoLoginNameSize] = {};

using namespace frontend;

namespace {

constexpr int kNoWifiText = 0x5005B;
constexpr int kConnectionText = 0x50049;
constexpr int kServerFullText = 0x50047;
constexpr int kKickedText = 0x5004A;
// A menu page number, not a screen id. The page shows the message, while the state that handles
// its button is chosen separately through ChangeScreen.
constexpr int kErrorPage = 38;
// Frames of the player table's third column: 198 for a ready player, 199 for one who is not. The
// online room shows the same pair.
constexpr int kReadyFrame = 198;
constexpr int kWaitingFrame = 199;

Application* App() { return Application::GetInstance(); }
// The counter belongs to the application, so a state that does not reset it goes on counting from
// what the state before it left.
void AddElapsed(int ms) {
    if (Application* app = App()) app->AddElapsed(ms);
}
// Without an application this gives 0, so a back key that needs some delay is not accepted.
int Elapsed() { return App() ? App()->GetElapsedCounter() : 0; }
void ResetElapsed() {
    if (Application* app = App()) app->ResetElapsedCounter();
}
// Escape this frame; its sound plays whether or not the state then leaves.
bool EscapeWithSound() {
    const bool back = BackReleased();
    if (back) stateaccess::PlayBackSound();
    return back;
}
void ChangeScreen(int screen) {
    if (Game* game = stateaccess::TheGame()) game->ChangeScreen(screen);
}
// The error page's text, with the page commands run before the page moves.
void SetErrorText(int textId) {
    if (FrontEndMenuScreens* s = FrontScreens())
        if (s->m_messageBoxText) s->m_messageBoxText->SetStringId(textId);
    if (MenuManager* menus = Menus()) menus->ProcessCommands();
}
// The error page in place of the current page, then the local error screen.
void ReplaceWithLocalError(int textId) {
    // Callers return right after this call, since the rest of their frame would work for a screen
    // that has been left.
    SetErrorText(textId);
    if (MenuManager* menus = Menus()) menus->ChangeScreen(kErrorPage);
    ChangeScreen(screenid::kLocalError);
}
// Leaves the Bluetooth and online flags alone; GS_MPLocalError clears the Bluetooth flag itself.
void ClearLocalModes(MpManager* mp) {
    if (!mp) return;
    mp->m_bLocalMode = false;
    mp->m_bWifiMode = false;
}
void Show(MenuItem* item, bool on) {
    if (item) item->SetVisible(on);
}
// Where both error screens go back to: the garage or the underground shop
// when the road began there, else `fallback`.
bool ReturnToShopOrGarage() {
    // True means that page and screen have both been moved, so the caller has to return without
    // its own change. The garage is tested first and wins if a shop selection is saved too.
    MenuManager* menus = Menus();
    if (!menus) return false;
    if (menus->GetReturnFlag()) {
        menus->PopToPage(10);
        ChangeState(screenid::kRaceGarage);
        return true;
    }
    // Selection 0 is a real one, hence the test against 0. GS_MPMain::Enter writes -1, so passing
    // through that menu drops the way back to the shop.
    if (menus->GetSavedSelection() >= 0) {
        menus->PopToPage(21);
        ChangeState(screenid::kShop);
        return true;
    }
    return false;
}
// A name field of a message: at most 20 bytes, ended within them.
void ReadName(MpMessageReader& reader, char* out) {
    // The buffer needs kNameSize + 1 bytes: the zero goes after the field, so a name that fills it
    // is still ended. A message that was too short shows in HasOverflow, which the caller has to
    // check.
    reader.ReadBytes(out, mp::kNameSize);
    out[mp::kNameSize] = '\0';
}
// Row of the car table for a peer's car byte, 0 for one that is no row.
int CarRowOrZero(const CarDataFile* cars, int car) {
    // The byte comes from another device. With 12 rows, 11 stays 11 and 12 becomes 0; without a
    // table the result is 0 too.
    return cars && car >= 0 && car < cars->GetCarCount() ? car : 0;
}
CarDataFile* Cars() {
    Game* game = stateaccess::TheGame();
    return game ? game->GetCarData() : nullptr;
}

} // namespace

namespace mplocal {

// The frames fall from 240 to 238 for classes 0 to 2 and then jump to 241, so they cannot be
// computed from the class number.
int ClassIconFrame(int carClass) {
    switch (carClass) {
    case 0: return 240;
    case 1: return 239;
    case 2: return 238;
    case 3: return 241;
    default: return -1;
    }
}

// Modes 2 to 4 have no icon; FillServerList passes their -1 on to the cell as it is.
int ModeIconFrame(int mode) {
    switch (mode) {
    case 0: return 234;
    case 1: return 236;
    case 5: return 237;
    case 6: return 235;
    default: return -1;
    }
}

namespace {
// A server with 4 of 4 players is left out, one with 3 of 4 is listed. ListedServerSlot and
// FillServerList share this test, which keeps a table row and its device slot in step.
bool IsListed(const Comms& comms, int slot) {
    const DeviceRecord* record = comms.GetDevice(slot);
    return record && comms.IsDeviceKnown(slot) &&
           record->info[mp::deviceinfo::kPlayerCount] != record->info[mp::deviceinfo::kMaxPlayers];
}
} // namespace

// Counts down over the listed servers. With slot 0 listed, slot 1 full and slot 2 listed, row 1
// drops to 0 at slot 0, is left untouched by slot 1 and ends at slot 2. The listing test must stay
// in front of the decrement, or full servers would use up rows.
int ListedServerSlot(const Comms& comms, int row) {
    if (row < 0) return -1;
    for (int slot = 0; slot < mp::kMaxDevices; ++slot)
        if (IsListed(comms, slot) && row-- == 0) return slot;
    return -1;
}

// The row count is set twice: first to all known servers, so that there are cells to fill, then
// down to the rows really used. Five known servers of which two are full give 5, then 3.
int FillServerList(MenuSelector& list, const Comms& comms, const TrackList* tracks) {
    int rows = comms.CountKnownDevices();
    list.SetRowCount(rows);
    if (rows == 0) return 0;
    int row = 0;
    for (int slot = 0; slot < mp::kMaxDevices; ++slot) {
        const DeviceRecord* record = comms.GetDevice(slot);
        if (!record || !comms.IsDeviceKnown(slot)) continue;
        if (!IsListed(comms, slot)) {
            --rows;
            continue;
        }
        const std::uint8_t* info = record->info;
        // Both numbers are bytes, so the longest text is "255/255", which fits with room to spare.
        char count[16];
        std::snprintf(count, sizeof count, "%d/%d", info[mp::deviceinfo::kPlayerCount],
                      info[mp::deviceinfo::kMaxPlayers]);
        list.SetCellText(row, 0, record->name);
        list.SetCellText(row, 1, tracks ? tracks->GetTrackName(info[mp::deviceinfo::kTrack]) : "");
        list.SetCellText(row, 2, count);
        list.SetCellFrame(row, 3, ClassIconFrame(info[mp::deviceinfo::kFrontEnd]), false);
        list.SetCellFrame(row, 4, ModeIconFrame(info[mp::deviceinfo::kRaceType]), false);
        ++row;
    }
    list.SetRowCount(rows);
    return rows;
}

// Gives an empty string and not null for a missing table, row or name, so the result can go
// straight into a table cell.
const char* CarName(const CarDataFile* cars, int car) {
    const char* name = cars && car >= 0 && car < cars->GetCarCount() ? cars->GetCarString(car, 1, 1) : nullptr;
    return name ? name : "";
}

} // namespace mplocal

// ---- multiplayer main menu --------------------------------------------------------------

void GS_MPMain::Enter() {
    GameState::Enter();
    // Forgets an earlier shop visit, so that an error met later on this road does not lead back to
    // the shop.
    if (MenuManager* menus = Menus()) menus->SetSavedSelection(-1);
}

void GS_MPMain::Update(int dtMs) {
    GameState::Update(dtMs);
    const bool escape = EscapeWithSound();
    FrontEndMenuScreens* s = FrontScreens();
    MenuManager* menus = Menus();
    MpManager* mp = MpManager::GetInstance();
    if (escape || (s && Clicked(s->m_mpMainBack))) {
        if (mp) {
            mp->m_bLocalMode = false;
            mp->m_bWifiMode = false;
            mp->m_bBluetoothMode = false;
            mp->m_bOnlineMode = false;
        }
        GotoPage(-1);
        ChangeState(screenid::kMenuMainBack);
    }
    // The automatic login takes the same branch as a press of the online button, Wi-Fi check
    // included.
    const bool autoLogin = g_nAutoLoginState == 2;
    if ((s && Activated(s->m_mpMainOnline)) || autoLogin) {
        if (IsLocalWiFiAvailable()) {
            if (mp) {
                mp->m_bLocalMode = false;
                mp->m_bWifiMode = false;
                mp->m_bBluetoothMode = false;
            }
            if (menus) {
                if (autoLogin)
                    menus->SetTargetPage(26);
                else
                    menus->GotoScreen(26);
            }
            ChangeScreen(screenid::kOnlineLogin);
        } else {
            SetErrorText(kNoWifiText);
            if (autoLogin) {
                // Ends the automatic login, which would otherwise raise the same error again as
                // soon as this menu runs with the state still at 2.
                g_nAutoLoginState = 0;
                if (menus) menus->ReplacePage(kErrorPage);
            } else {
                GotoPage(kErrorPage);
            }
            ChangeScreen(screenid::kLocalError);
        }
    }
    if (s && Activated(s->m_mpMainLocal)) {
        if (IsLocalWiFiAvailable()) {
            if (mp) {
                // GS_MPLocalWifi tests m_bWifiMode before it opens the server list, so the flag
                // has to be up before that screen is reached.
                mp->m_bLocalMode = true;
                mp->m_bWifiMode = true;
                mp->m_bBluetoothMode = false;
                mp->m_bOnlineMode = false;
            }
            GotoPage(39);
            ChangeScreen(screenid::kLocalWifi);
        } else {
            SetErrorText(kNoWifiText);
            GotoPage(kErrorPage);
            ChangeScreen(screenid::kLocalError);
        }
    }
}

// ---- error screens ------------------------------------------------------------------------

void GS_MPLocalError::Enter() {
    GameState::Enter();
    // The disconnect happens on entry, so the states that send the player here need not close the
    // connection themselves.
    if (MpManager* mp = MpManager::GetInstance()) mp->MP_Disconnect();
}

void GS_MPLocalError::Update(int dtMs) {
    AddElapsed(dtMs);
    GameState::Update(dtMs);
    const bool escape = EscapeWithSound();
    FrontEndMenuScreens* s = FrontScreens();
    // The button closes the page at once, the back key once more than 600 ms have been counted.
    // Until one of the two holds, the frame ends here.
    if (!(s && Clicked(s->m_messageBoxBack)) && !(escape && Elapsed() > kBackDelayMs)) return;
    ResetElapsed();
    if (MpManager* mp = MpManager::GetInstance()) {
        ClearLocalModes(mp);
        mp->m_bBluetoothMode = false;
    }
    if (ReturnToShopOrGarage()) return;
    if (MenuManager* menus = Menus()) menus->PopToPage(5);
    ChangeScreen(screenid::kMenuMainBack);
}

void GS_MPOnlineError::Enter() {
    GameState::Enter();
    if (MpManager* mp = MpManager::GetInstance()) mp->MP_Disconnect();
    // Starts the 500 ms wait for the back key at zero, so time counted on the previous screen does
    // not let an early press close the message.
    ResetElapsed();
}

void GS_MPOnlineError::Update(int dtMs) {
    GameState::Update(dtMs);
    AddElapsed(dtMs);
    const bool escape = EscapeWithSound();
    FrontEndMenuScreens* s = FrontScreens();
    if (!(s && Clicked(s->m_messageBoxBack)) && !(escape && Elapsed() > kBackDelayMs)) return;
    ResetElapsed();
    if (CLobbySkin* lobby = stateaccess::Lobby()) lobby->AcknowledgeError(true);
    // These online marks are cleared ahead of ReturnToShopOrGarage, which may end the method.
    // g_bQuickRaceLobby is cleared after it and so keeps its value on the way to the garage or
    // shop.
    if (MpManager* mp = MpManager::GetInstance()) {
        mp->m_bOnlineMode = false;
        mp->m_bReturnToLobby = false;
    }
    MultiplayerReturnFlag = 0;
    g_nAutoLoginState = 0;
    if (ReturnToShopOrGarage()) return;
    g_bQuickRaceLobby = 0;
    if (MenuManager* menus = Menus()) menus->PopToPage(25);
    ChangeState(screenid::kMultiplayerMain);
}

// ---- create or join -------------------------------------------------------------------------

void GS_MPLocalWifi::Update(int dtMs) {
    GameState::Update(dtMs);
    AddElapsed(dtMs);
    const bool escape = EscapeWithSound();
    FrontEndMenuScreens* s = FrontScreens();
    MenuManager* menus = Menus();
    if ((s && Clicked(s->m_localWifiBack)) || (escape && Elapsed() > kBackDelayMs)) {
        ResetElapsed();
        GotoPage(-1);
        ChangeState(screenid::kMultiplayerMain);
    }
    if (!s || !menus) return;
    if (Activated(s->m_localWifiCreate)) {
        // The menu manager is told 1 for hosting; the join branch below stores 0 in the same
        // place.
        menus->SetMultiplayerChoice(1);
        menus->GotoScreen(41);
        ChangeScreen(screenid::kCreateDetails);
    }
    if (Activated(s->m_localWifiJoin)) {
        menus->SetMultiplayerChoice(0);
        MpManager* mp = MpManager::GetInstance();
        // Without the flag set by GS_MPMain, a press on join stores the choice but opens nothing.
        if (mp && mp->m_bWifiMode) {
            menus->GotoScreen(42);
            ChangeScreen(screenid::kLocalJoin);
        }
    }
}

// ---- server list ----------------------------------------------------------------------------

void GS_MPLocalWifiJoin::ClearSelection() {
    // The member and the table's highlight must be cleared together: Update shows the join button
    // by the member, while Connect reads the table.
    m_selectedRow = -1;
    if (FrontEndMenuScreens* s = FrontScreens())
        if (s->m_localJoinTable) s->m_localJoinTable->SetSelected(-1);
}

void GS_MPLocalWifiJoin::Enter() {
    GameState::Enter();
    ClearSelection();
    // The local list starts the client with true; the connection to an online game server passes
    // false.
    if (MpManager* mp = MpManager::GetInstance()) mp->MP_StartClientWiFi(true);
    RefreshList();
}

// The client is not started again, so servers found before stay known. The next Update fills the
// table.
void GS_MPLocalWifiJoin::Resume() { ClearSelection(); }

// Runs at the end of each Update that stays on this screen, so the table follows servers as they
// appear, fill up or go.
void GS_MPLocalWifiJoin::RefreshList() {
    MpManager* mp = MpManager::GetInstance();
    Comms* comms = mp ? mp->GetComms() : nullptr;
    FrontEndMenuScreens* s = FrontScreens();
    MenuSelector* list = s ? s->m_localJoinTable : nullptr;
    if (!comms || !list) return;
    // A selection at or past the known servers' count is dropped; the full
    // ones are left out of the rows after that.
    if (m_selectedRow >= comms->CountKnownDevices()) ClearSelection();
    Game* game = stateaccess::TheGame();
    mplocal::FillServerList(*list, *comms, game ? game->GetTrackList() : nullptr);
}

void GS_MPLocalWifiJoin::Connect() {
    FrontEndMenuScreens* s = FrontScreens();
    MpManager* mp = MpManager::GetInstance();
    Comms* comms = mp ? mp->GetComms() : nullptr;
    // The row is read afresh from the table and then turned into a device slot. The two numbers
    // differ as soon as a full or unknown slot lies before the chosen server.
    m_selectedRow = s && s->m_localJoinTable ? s->m_localJoinTable->GetSelected() : -1;
    const int slot = comms ? mplocal::ListedServerSlot(*comms, m_selectedRow) : -1;
    // A negative slot covers a missing transport, no selection and a server that has gone or
    // filled up since. It is tested first, so a null comms is not used.
    if (slot < 0 || !comms->ConnectToServer(slot)) {
        ReplaceWithLocalError(kConnectionText);
        return;
    }
    GotoPage(37);
    ChangeScreen(screenid::kLocalGameRoom);
    Game* game = stateaccess::TheGame();
    // Entry 0 of the race setup is the local player; StartRace writes the joined players from
    // entry 1 on.
    if (PlayerProfile* profile = Profile(); game && profile) game->SetRaceSetupValue(0, profile->selectedCar);
}

void GS_MPLocalWifiJoin::Update(int dtMs) {
    GameState::Update(dtMs);
    CheckWifiConnection();
    FrontEndMenuScreens* s = FrontScreens();
    // Goes by the row known from earlier frames. A new choice is read further down, so the button
    // appears one frame after it.
    if (s) Show(s->m_localJoinJoin, m_selectedRow >= 0);
    const bool escape = EscapeWithSound();
    if (escape || (s && Clicked(s->m_localJoinBack))) {
        if (MpManager* mp = MpManager::GetInstance()) mp->MP_Disconnect();
        GotoPage(-1);
        ChangeState(screenid::kLocalWifi);
        return;
    }
    if (!s) return;
    if (Activated(s->m_localJoinJoin)) {
        Connect();
        return;
    }
    if (s->m_localJoinTable && s->m_localJoinTable->WasSelected()) m_selectedRow = s->m_localJoinTable->GetSelected();
    if (Activated(s->m_localJoinRefresh)) {
        MpManager* mp = MpManager::GetInstance();
        if (Comms* comms = mp ? mp->GetComms() : nullptr) {
            // The search starts over with an empty device table. The selection goes too, because
            // its row no longer stands for a server.
            comms->ClearDevicesList();
            comms->ResetDiscoverCounters();
        }
        ClearSelection();
    }
    RefreshList();
}

// ---- game room -----------------------------------------------------------------------------

void GS_MPLocalWifiGameRoom::ResetClientSide() {
    // Back to 0, because a new host's counter may be lower than the last one seen in the previous
    // room, and its details would then be refused. Details numbered 0 are not accepted.
    m_lastDetailsCounter = 0;
    m_detailsReceived = false;
    m_playerCount = 0;
    m_ready = false;
    // Start of the 5000 ms within which the host's first details have to arrive.
    m_enteredAt = GetTimeMs();
    std::memset(m_entries, 0, sizeof m_entries);
}

void GS_MPLocalWifiGameRoom::Enter() {
    GameState::Enter();
    Game* game = stateaccess::TheGame();
    if (PlayerProfile* profile = Profile(); game && profile) game->SetRaceSetupValue(0, profile->selectedCar);
    MpManager* mp = MpManager::GetInstance();
    Comms* comms = mp ? mp->GetComms() : nullptr;
    if (mp && mp->IsServer()) {
        // The players connected now hear the room on the first frame: one
        // may have joined while the host was on its way here (back from the
        // garage, after its last word to them), and a player who is never
        // sent the room gives up waiting for it.
        m_lastConnectedCount = comms ? comms->CountConnectedDevices() : 0;
        m_roomChanged = m_lastConnectedCount > 0;
        // The flag has two meanings: for the host it says that all joined players are ready, which
        // FillPlayers works out on each frame; for a client it is the player's own choice.
        m_ready = false;
    } else {
        ResetClientSide();
    }
}

void GS_MPLocalWifiGameRoom::ReadLobbyDetails(MpMessageReader& reader) {
    Comms* comms = MpManager::GetInstance() ? MpManager::GetInstance()->GetComms() : nullptr;
    // Set even when the message turns out to be old or cut short: it shows that the host is
    // sending, which ends the timeout in Update.
    m_detailsReceived = true;
    const std::uint32_t counter = reader.ReadU32();
    if (comms) comms->Log(1, "MP_MESSAGE_LOBBYDETAILS _msgUniqueId %d\n", static_cast<int>(counter));
    // Drops repeats and late arrivals. After counter 7, a second 7 or a 6 is ignored and 8 is
    // taken.
    if (reader.HasOverflow() || counter <= m_lastDetailsCounter) return;
    m_lastDetailsCounter = counter;
    // This byte and the next are read to move the reader on to the names; the room does not use
    // them.
    reader.ReadU8();  // track
    reader.ReadU8();  // maximum
    auto readEntry = [&reader](Entry& entry) {
        // Reads into a local entry and stores it once it is known to be whole, so a message that
        // breaks off leaves the previous entry as it was.
        Entry read{};
        ReadName(reader, read.name);
        for (int& param : read.params) param = reader.ReadU8();
        read.ready = reader.ReadU8() == 1;
        if (reader.HasOverflow()) return false;
        entry = read;
        return true;
    };
    if (!readEntry(m_entries[0])) return;
    if (comms) comms->Log(1, "MP_MESSAGE_LOBBYDETAILS server name %s\n", m_entries[0].name);
    const int count = reader.ReadU8();
    if (comms) comms->Log(1, "MP_MESSAGE_LOBBYDETAILS m_nbPlayers %d\n", count);
    // Entries past the message's end or the table are not read, and the
    // list shows only those read.
    int read = 0;
    while (read < count && 1 + read < kEntries && readEntry(m_entries[1 + read])) ++read;
    // The smaller of the announced count and the entries at hand, the host's included. With a
    // count of 3 and two whole entries after the host's, the list shows 3; if just one came
    // through, it shows 2.
    m_playerCount = count < 1 + read ? count : 1 + read;
}

// Serves both roles. The host takes names and details from players, a client takes news of the
// room, and the role tests keep a message meant for one from acting on the other.
bool GS_MPLocalWifiGameRoom::HandleMessages(MpRaceManager& mp) {
    Comms* comms = mp.GetComms();
    if (!comms) return false;
    const bool server = mp.IsServer();
    int length = 0;
    int device = 0;
    std::uint32_t sequence = 0;
    while (const std::uint8_t* message = comms->QueueGet(&length, &device, &sequence)) {
        MpMessageReader reader(message, length);
        const int type = reader.ReadU8();
        // A client hears the room's news from its server only.
        const bool fromServer = !server && device == 0;
        switch (type) {
        case mp::MP_MESSAGE_SERVER_FULL:
            if (!fromServer) break;
            ReplaceWithLocalError(kServerFullText);
            return true;
        case mp::MP_MESSAGE_LOBBYDETAILS:
            if (fromServer) ReadLobbyDetails(reader);
            break;
        case mp::MP_MESSAGE_LOBBYNAMES: {
            // The connection test comes before m_devices is indexed with the sender's number, and
            // a slot without a record is skipped.
            if (!server || !comms->IsDeviceConnected(device) || !comms->m_devices[device]) break;
            char name[mp::kNameSize + 1];
            // The layout that SendOwnDetails builds: the car, five upgrade bytes and the ready
            // flag.
            std::uint8_t details[7];
            ReadName(reader, name);
            reader.ReadBytes(details, sizeof details);
            // Checked after both reads and before the record is touched, so a short message
            // changes nothing.
            if (reader.HasOverflow()) break;
            DeviceRecord* record = comms->m_devices[device];
            // Goes by the packet's sequence number, so that a late packet cannot undo a newer car
            // or ready state.
            if (!record->TakeDetailsFrom(sequence)) {
                comms->Log(1, "GS_LocalServerGameRoom: older details from %d ignored\n", device);
                break;
            }
            std::memcpy(record->name, name, sizeof name);
            // One copy fills the car, upgrade and ready fields, which must therefore lie next to
            // each other in the info bytes and in this order.
            std::memcpy(record->info + mp::deviceinfo::kCar, details, sizeof details);
            // Update sends the new state to the players after the queue is empty, once per frame
            // however many messages came in.
            m_roomChanged = true;
            break;
        }
        case mp::MP_MESSAGE_QUIT:
            if (server) {
                comms->Log(1, "GS_LocalServerGameRoom: Received QUIT from %d\n", device);
                comms->RemoveDevice(device);
                break;
            }
            comms->Log(1, "GS_LocalClientGameRoom: Received QUIT from %d\n", device);
            comms->RemoveDevice(device);
            // No screen is changed here. With the connection closed, the check at the top of
            // Update leads to the error page.
            mp.MP_Disconnect();
            return true;
        case mp::MP_MESSAGE_KICK:
            if (!fromServer) break;
            ReplaceWithLocalError(kKickedText);
            return true;
        case mp::MP_MESSAGE_STARTLOADING:
            if (!fromServer) break;
            if (mp.OnStartLoading(reader))
                ChangeScreen(screenid::kRaceLoad);
            else
                ReplaceWithLocalError(kConnectionText);
            return true;
        default:
            break;
        }
    }
    return false;
}

void GS_MPLocalWifiGameRoom::FillPlayers(MpRaceManager& mp, MenuSelector* list, const CarDataFile* cars) {
    Comms* comms = mp.GetComms();
    if (mp.IsServer()) {
        if (!comms) return;
        const int connected = comms->CountConnectedDevices();
        // The list may be missing, but readiness is still worked out below, because it decides
        // whether the host can start.
        if (list) {
            list->SetRowCount(connected + 1);
            list->SetCellText(0, 0, comms->GetLocalDeviceName());
            list->SetCellText(0, 1, mplocal::CarName(cars, comms->m_deviceInfo[mp::deviceinfo::kCar]));
            list->SetCellFrame(0, 2, kReadyFrame, false);
        }
        // An empty room does not count as ready, so a host who is alone gets no start button. Two
        // players with flags 1 and 0 give false as well.
        bool allReady = connected > 0;
        int row = 1;
        for (int slot = 0; slot < mp::kMaxDevices; ++slot) {
            const DeviceRecord* record = comms->GetDevice(slot);
            if (!record || !comms->IsDeviceConnected(slot)) continue;
            const bool ready = record->info[mp::deviceinfo::kReady] != 0;
            allReady = allReady && ready;
            if (list) {
                list->SetCellText(row, 0, record->name);
                list->SetCellText(row, 1, mplocal::CarName(cars, record->info[mp::deviceinfo::kCar]));
                list->SetCellFrame(row, 2, ready ? kReadyFrame : kWaitingFrame, false);
            }
            ++row;
        }
        m_ready = allReady;
        return;
    }
    // A client leaves the table as it stands until details have come. After that m_playerCount is
    // never above the number of entries read.
    if (!m_detailsReceived || !list) return;
    list->SetRowCount(m_playerCount);
    for (int row = 0; row < m_playerCount; ++row) {
        const Entry& entry = m_entries[row];
        list->SetCellText(row, 0, entry.name);
        list->SetCellText(row, 1, mplocal::CarName(cars, entry.params[0]));
        list->SetCellFrame(row, 2, entry.ready ? kReadyFrame : kWaitingFrame, false);
    }
}

void GS_MPLocalWifiGameRoom::SendOwnDetails(MpRaceManager& mp) {
    Game* game = stateaccess::TheGame();
    const PlayerProfile* profile = Profile();
    const int car = game ? game->GetSelectedCar(0) : 0;
    std::uint8_t details[7] = {static_cast<std::uint8_t>(car)};
    if (profile && car >= 0 && car < PlayerProfile::kCarCount) {
        // The fifth upgrade byte is sent ahead of the other four. Car 6 with upgrades 1, 2, 3, 4,
        // 9 and ready set becomes 6, 9, 1, 2, 3, 4, 1; without a profile the upgrades stay 0.
        const std::uint8_t* entry = profile->carUpgrades[car];
        details[1] = entry[4];
        std::memcpy(details + 2, entry, 4);
    }
    details[6] = m_ready ? 1 : 0;
    mp.SetLocalPlayerDetails(car, details + 1, details[6]);
    mp.MP_SendLobbyNames(details);
}

void GS_MPLocalWifiGameRoom::StartRace(MpRaceManager& mp) {
    Comms* comms = mp.GetComms();
    if (!comms) return;
    Game* game = stateaccess::TheGame();
    const CarDataFile* cars = Cars();
    comms->m_state = Comms::kInGame;
    // Copies six bytes, the car and its upgrades without the ready flag. The car is checked in the
    // copy, so the device record keeps what the player sent.
    auto paramsOf = [cars](const std::uint8_t* info) {
        std::array<std::uint8_t, 6> params{};
        std::memcpy(params.data(), info + mp::deviceinfo::kCar, params.size());
        params[0] = static_cast<std::uint8_t>(CarRowOrZero(cars, params[0]));
        return params;
    };
    // The temporary array lives until this call returns, so its pointer is good for reading during
    // the call and no longer.
    mp.MP_AddPlayerDetails(comms->GetLocalDeviceName(), 0, 0, paramsOf(comms->m_deviceInfo).data());
    int player = 1;
    // Player numbers have no gaps even when slots do: connected slots 0 and 3 become players 1 and
    // 2.
    for (int slot = 0; slot < mp::kMaxDevices && player < mp::kMaxPlayers; ++slot) {
        const DeviceRecord* record = comms->GetDevice(slot);
        if (!record || !comms->IsDeviceConnected(slot)) continue;
        const auto params = paramsOf(record->info);
        mp.MP_AddPlayerDetails(record->name, slot, player, params.data());
        if (game) game->SetRaceSetupValue(player, params[0]);
        ++player;
    }
    // A second pass, so that the first start message goes out after the last player has been
    // added.
    for (int slot = 0; slot < mp::kMaxDevices; ++slot)
        if (comms->IsDeviceConnected(slot)) mp.MP_ServerSendStartLoading(slot);
    mp.m_nPlayerIdx = 0;
    if (game) game->SetRaceType(mp.m_raceSettings[MpRaceManager::kSettingRaceType]);
    ChangeScreen(screenid::kRaceLoad);
}

void GS_MPLocalWifiGameRoom::Update(int dtMs) {
    GameState::Update(dtMs);
    CheckWifiConnection();
    AddElapsed(dtMs);
    MpRaceManager* mp = GetRaceManager();
    Comms* comms = mp ? mp->GetComms() : nullptr;
    const bool server = mp && mp->IsServer();
    // A host with an empty room is not lost; a client is when it has no connection or the details
    // stay away too long. A missing race manager leaves comms null and ends here too, which makes
    // the uses of mp below valid.
    const bool lost = !comms || comms->m_state == Comms::kIdle ||
                      (!server && (!comms->HasConnectedDevices() ||
                                   (!m_detailsReceived && GetTimeMs() - m_enteredAt > kDetailsTimeoutMs)));
    if (lost) {
        ClearLocalModes(MpManager::GetInstance());
        SetErrorText(kConnectionText);
        GotoPage(kErrorPage);
        ChangeScreen(screenid::kLocalError);
        return;
    }
    MenuManager* menus = Menus();
    // Page 37 is the one Connect opens. It gives way to the room's own page 43 once the host has
    // been heard.
    if (!server && m_detailsReceived && menus && menus->GetCurrentPageId() == 37) menus->ChangeScreen(43);
    if (HandleMessages(*mp)) return;
    FrontEndMenuScreens* s = FrontScreens();
    // Has to run before the buttons are shown, since it sets the host's m_ready, on which the
    // start button depends.
    FillPlayers(*mp, s ? s->m_gameRoomPlayers : nullptr, Cars());
    if (s) {
        if (MenuButton* start = s->m_gameRoomStart) start->SetTextId(server ? kStartText : kReadyText);
        const bool buttons = server || !m_ready;
        // One button serves both roles. A client who is ready loses it together with the garage
        // and the controls, so the car he announced stays the same.
        Show(s->m_gameRoomStart, server ? m_ready : buttons);
        Show(s->m_gameRoomGarage, buttons);
        Show(s->m_gameRoomControls, buttons);
    }
    const bool escape = EscapeWithSound();
    if (s && Clicked(s->m_messageBoxBack)) {
        mp->MP_Disconnect();
        // The server list's Resume does not start the client, so the search is started again here.
        mp->MP_StartClientWiFi(true);
        GotoPage(-1);
        ChangeState(screenid::kLocalJoin);
        return;
    }
    if ((s && Clicked(s->m_gameRoomBack)) || (escape && Elapsed() > kBackDelayMs)) {
        ResetElapsed();
        // A host goes back to the create-or-join choice. A client returns to the server list and
        // needs its search running again after the disconnect.
        if (server) {
            ChangeState(screenid::kLocalWifi);
            if (menus) menus->PopToPage(39);
            mp->MP_Disconnect();
        } else {
            ChangeState(screenid::kLocalJoin);
            if (menus) menus->PopToPage(42);
            mp->MP_Disconnect();
            mp->MP_StartClientWiFi(true);
        }
        return;
    }
    bool readyChanged = false;
    if (s) {
        if (Activated(s->m_gameRoomGarage)) {
            ResetElapsed();
            GotoPage(10);
            ChangeScreen(screenid::kRaceGarage);
        }
        if (Activated(s->m_gameRoomControls)) {
            ResetElapsed();
            GotoPage(14);
            ChangeScreen(screenid::kControls);
        }
        // The start acts only while it shows: every joined player ready.
        if (Activated(s->m_gameRoomStart)) {
            if (server) {
                if (m_ready) StartRace(*mp);
            } else {
                m_ready = !m_ready;
                readyChanged = true;
            }
        }
    }
    if (server) {
        const int connected = comms->CountConnectedDevices();
        // The count catches players who join or leave, the flag catches a changed car or ready
        // state. Either alone would leave the others with an old list.
        if (connected != m_lastConnectedCount || m_roomChanged) {
            m_lastConnectedCount = connected;
            m_roomChanged = false;
            mp->MP_ServerSendLocalLobbyDetails();
        }
    } else if (readyChanged) {
        // The host is told when the choice changes, not on each frame; its answer is a new set of
        // lobby details for the room.
        SendOwnDetails(*mp);
    }
}
