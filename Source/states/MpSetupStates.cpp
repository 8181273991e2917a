/*
 * Drives three steps of setting up a multiplayer race: choosing its details, joining or creating
 * an online room at once, and waiting for a Bluetooth peer. The details screen keeps its track ids
 * and position in the shared front-end screens object, where the pairing screen reads them again
 * once a peer is connected. The chosen race travels on as a room description, as query parameters
 * and as bytes in the race manager's settings. For an online room the car must be settled before
 * the player's value is built from it, and the lobby state is set just before the lobby call it
 * belongs to.
 */
#include "states/MpSetupStates.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "Network/Comms.h"
#include "Network/LobbySkin.h"
#include "Network/MpManager.h"
#include "Network/OnlineServices.h"
#include "Online/QVTovrinLobbyParameter.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/StateManager.h"
#include "Network/MpRaceManager.h"
#include "data/TrackList.h"
#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menus/MenuToggle.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/InGameMenuScreens.h"
#include "profile/PlayerProfile.h"
#include "profile/ProgressionUnlocks.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/GameStateHandler.h"
#include "states/StateAccess.h"
#include "ui/TextManager.h"

// Create() writes 0 and the quick race writes 1 before they change to the lobby room, so neither
// inherits the value of an earlier room.
std::uint8_t g_bQuickRaceLobby = 0;

namespace {

// One item for each size from 2 to 10 players. The size is the list index plus 2, so index 8 means
// 10 players.
constexpr int kRaceDetailsPlayersItems = 9;
// The value in this column sorts the tracks: SetRabbitTracks() takes rows holding 2 for the rabbit
// race and rows holding 1 for the other race types.
constexpr int kTrackKindColumn = FrontEndMenuScreens::kQuickRaceColumn;

// A selector's current item (its text id), -1 without the widget.
int CurrentItem(const MenuSprite* selector) {
    // The -1 equals neither kRabbitItem nor kDragItem, so a missing race type selector is handled
    // like an ordinary race.
    return selector ? selector->GetStringIdAt(selector->GetListIndex()) : -1;
}
// This setter and the four after it skip a missing widget, so the callers need no check of their
// own for each one.
void Select(MenuSprite* selector, int index) {
    if (selector) selector->SetListIndex(index);
}
void SetIcon(MenuSprite* selector, int frame) {
    if (selector) selector->SetIconFrame(0, frame);
}
void Enable(MenuItem* item, bool on) {
    if (item) item->SetEnabled(on);
}
void Show(MenuItem* item, bool on) {
    if (item) item->SetVisible(on);
}
void SetToggle(MenuToggle* toggle, bool on) {
    if (toggle) toggle->SetOn(on);
}

// The car a player brings into an online room of that class.
void ChooseBestCarOfClass(Game& game, int carClass) {
    // The car goes into race setup value 0, where mpsetup::PlayerValue() picks it up, so this has
    // to run before that value is built. Without a profile the earlier car stays.
    if (PlayerProfile* profile = stateaccess::Profile())
        game.SetRaceSetupValue(0, profile->GetBestCarOfClass(ProgressionUnlocks::GetRecord().carUnlocked, carClass));
}

// Query parameters 0, 1 and 4 of a room.
std::unique_ptr<CLobbyParameterAndQuery> MakeQuery(int track, int raceType, int carClass) {
    auto query = std::make_unique<CLobbyParameterAndQuery>();
    // Sixteen characters hold any 32-bit number: at most eleven for the sign and digits, and one
    // for the terminator.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", track);
    query->setParameter(0, text);
    std::snprintf(text, sizeof(text), "%d", raceType);
    query->setParameter(1, text);
    std::snprintf(text, sizeof(text), "%d", carClass);
    query->setParameter(4, text);
    return query;
}

// Slots 1 and 4 hold race type and class just as the query parameters do, but slot 0 is optionA
// here and the track there. Each value is cut to a byte, so callers must not pass negative
// numbers.
void SetRaceSettings(MpRaceManager& mp, int optionA, int raceType, int carClass, int optionB) {
    mp.m_raceSettings[0] = static_cast<std::uint8_t>(optionA);
    mp.m_raceSettings[1] = static_cast<std::uint8_t>(raceType);
    mp.m_raceSettings[4] = static_cast<std::uint8_t>(carClass);
    mp.m_raceSettings[5] = static_cast<std::uint8_t>(optionB);
}

} // namespace

namespace mpsetup {
std::string PlayerValue() {
    Game* game = stateaccess::TheGame();
    const int car = game ? game->GetRaceSetupValue(0) : 0;
    const PlayerProfile* profile = stateaccess::Profile();
    // The car is checked before it indexes carUpgrades. Without a profile, or with a car outside
    // the range, the look is 0, while the car number itself goes into the text unchanged.
    const int look = profile && car >= 0 && car < PlayerProfile::kCarCount ? profile->carUpgrades[car][4] : 0;
    return mproom::FormatPlayerValue(car, look);
}
} // namespace mpsetup

// ---- race details ------------------------------------------------------------------------

int GS_MPCreateDetails::CurrentTrackId() const {
    const FrontEndMenuScreens* s = stateaccess::FrontScreens();
    // The list may be empty and the index is shared with other screens, so both ends are checked.
    // The result is a track id, not a row of the track list; -1 means that no track is chosen.
    if (!s || s->m_createTrackIndex < 0 || s->m_createTrackIndex >= static_cast<int>(s->m_createTrackIds.size()))
        return -1;
    return s->m_createTrackIds[static_cast<std::size_t>(s->m_createTrackIndex)];
}

void GS_MPCreateDetails::SetRabbitTracks(bool rabbit) {
    // Rebuilding the list moves the choice back to its first track, so a call that keeps the kind
    // must leave early or the player's track would be lost.
    if (m_bRabbitTracks == rabbit) return;
    m_bRabbitTracks = rabbit;
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    Game* game = stateaccess::TheGame();
    TrackList* tracks = game ? game->GetTrackList() : nullptr;
    if (!s) return;
    s->m_createTrackIds.clear();
    const int kind = rabbit ? 2 : 1;
    // With no track list the loop does not run: the ids stay empty and CurrentTrackId() answers
    // -1.
    for (int id = FrontEndMenuScreens::kFirstTrackId; id <= FrontEndMenuScreens::kLastTrackId && tracks; ++id) {
        // Ids in this range need not all have a row, and those without one are passed over.
        const int row = tracks->FindTrack(id);
        if (row >= 0 && tracks->GetValue(row, kTrackKindColumn) == kind) s->m_createTrackIds.push_back(id);
    }
    s->m_createTrackIndex = 0;
    UpdateTrackText();
}

void GS_MPCreateDetails::SetFourPlayerLimit(bool limit) {
    MpManager* mp = MpManager::GetInstance();
    // A rematch stays in a room whose size is already settled, so neither the items nor the choice
    // may change.
    if (mp && mp->m_bReturnToLobby) return;
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    MenuSprite* players = s ? s->m_createGameChoiceB : nullptr;
    if (m_bFourPlayers != limit) {
        m_bFourPlayers = limit;
        if (players) {
            players->ClearStringIds();
            // With the limit, three items are added for 2, 3 and 4 players.
            for (int i = 0; i < (limit ? 3 : kRaceDetailsPlayersItems); ++i)
                players->AddStringId(mproom::kFirstPlayersItem + i);
        }
    }
    // Picks the largest size on offer: index 2 for 4 players or index 8 for 10. This runs even if
    // the limit did not change, so a click on the race type also resets the players choice.
    Select(players, limit ? 2 : 8);
}

void GS_MPCreateDetails::UpdateTrackText() {
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    if (!s || !s->m_createGameTrackName) return;
    Game* game = stateaccess::TheGame();
    TrackList* tracks = game ? game->GetTrackList() : nullptr;
    TextManager* texts = GetTextManager();
    std::string text = texts ? texts->GetString(kTrackNameText) : "";
    text += ' ';
    // Names are looked up by row while the screen holds ids, hence the FindTrack() step. Without a
    // track list the label stands alone.
    if (tracks) text += tracks->GetTrackName(tracks->FindTrack(CurrentTrackId()));
    s->m_createGameTrackName->SetString(text.c_str());
}

void GS_MPCreateDetails::UpdateTrackPicture() {
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    if (!s || !s->m_createGameTrackImage) return;
    Game* game = stateaccess::TheGame();
    TrackList* tracks = game ? game->GetTrackList() : nullptr;
    const int id = CurrentTrackId();
    const int kind = tracks ? tracks->GetValue(tracks->FindTrack(id), kTrackKindColumn) : 0;
    // The frame is the id plus an offset that depends on the kind: an id of 5 would show frame 12
    // for kind 1 and frame 14 for any other, including the 0 used when there is no track list.
    s->m_createGameTrackImage->SetFrame(id + (kind == 1 ? 7 : 9));
}

void GS_MPCreateDetails::StartLocalServer() {
    MpManager* mp = MpManager::GetInstance();
    // Create() calls this for both local transports. A Bluetooth game is turned away here because
    // GS_MPLocalBTPair starts its server after the peer has connected.
    if (!mp || !mp->m_bWifiMode || mp->m_bBluetoothMode) return;
    mp->MP_StartServerWiFi(true);
}

// The race type is selected first because it decides the track list and the player limit. The
// rules of the transport and of a rematch come after it and override what those steps left in the
// widgets.
void GS_MPCreateDetails::Enter() {
    GameState::Enter();
    MpManager* mp = MpManager::GetInstance();
    const bool online = mp && mp->m_bOnlineMode;
    const bool bluetooth = mp && mp->m_bBluetoothMode;
    const bool rematch = mp && mp->m_bReturnToLobby;
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    if (!s) return;
    if (s->m_createGamePage) {
        s->m_createGamePage->SetShowMoney(!online);
        s->m_createGamePage->SetShowPoints(online);
    }
    SetToggle(s->m_createGameToggleA, true);
    Enable(s->m_createGameToggleA, true);
    Enable(s->m_createGameChoiceA, true);
    Select(s->m_createGameChoiceA, 0);
    // The icon frame is the item's text id less the base: the rabbit item gives 0x50082 - 0x4FFB5
    // = 205 and the drag item 207.
    SetIcon(s->m_createGameChoiceA, CurrentItem(s->m_createGameChoiceA) - kRaceTypeIconBase);

    // A reopened room starts from its own description; a field it does not
    // hold (or holds out of range) keeps a new room's choice.
    mproom::DetailsSelection chosen;
    // Index 0 is 2 players and index 8 is 10.
    chosen.playersIndex = bluetooth ? 0 : 8;
    if (rematch) {
        CLobbySkin* lobby = stateaccess::Lobby();
        const LobbyRoomInfo* room = lobby ? lobby->GetCurrentRoom() : nullptr;
        Game* game = stateaccess::TheGame();
        TrackList* tracks = game ? game->GetTrackList() : nullptr;
        const mproom::RoomFields fields =
            mproom::ParseRoomDescription(room ? room->gameParameter : std::string(), tracks ? tracks->GetTrackCount() : 0);
        chosen = mproom::SelectionForRoom(fields, chosen.playersIndex);
        Select(s->m_createGameChoiceA, chosen.raceTypeIndex);
        Select(s->m_createGameChoiceB, chosen.playersIndex);
        Select(s->m_createGameChoiceC, chosen.classIndex);
    }

    const int typeItem = CurrentItem(s->m_createGameChoiceA);
    // The setters skip work when their flag already matches, so each flag is first given the
    // opposite value. That forces both lists to be rebuilt whatever an earlier visit left in them.
    m_bRabbitTracks = typeItem != kRabbitItem;
    SetRabbitTracks(typeItem == kRabbitItem);
    // In a rematch SetFourPlayerLimit() returns before it reaches the flag, which keeps the
    // players choice restored above.
    m_bFourPlayers = typeItem != kDragItem;
    SetFourPlayerLimit(typeItem == kDragItem);

    if (bluetooth) {
        // Only locks the selector. For a new room its index is set to 0 further down, after
        // SetFourPlayerLimit() has moved it to the largest size.
        Enable(s->m_createGameChoiceB, false);
        SetToggle(s->m_createGameToggleA, false);
        Enable(s->m_createGameToggleA, false);
    } else {
        Enable(s->m_createGameChoiceB, true);
    }
    Enable(s->m_createGameChoiceC, online);
    Show(s->m_createGameChoiceC, online);

    // In a rematch the race type, size and class are shown but locked, which leaves the track and,
    // outside drag and rabbit races, the two toggles. This has to follow the transport rules,
    // which may have enabled the players selector again.
    if (rematch) {
        Enable(s->m_createGameChoiceA, false);
        Enable(s->m_createGameChoiceB, false);
        Enable(s->m_createGameChoiceC, false);
        SetIcon(s->m_createGameChoiceA, typeItem - kRaceTypeIconBase);
        SetIcon(s->m_createGameChoiceC, CurrentItem(s->m_createGameChoiceC) - kClassIconBase);
        SetToggle(s->m_createGameToggleB, false);
        const bool fixed = typeItem == kDragItem || typeItem == kRabbitItem;
        Enable(s->m_createGameToggleB, !fixed);
        SetToggle(s->m_createGameToggleA, !fixed);
        Enable(s->m_createGameToggleA, !fixed);
    } else {
        Select(s->m_createGameChoiceB, bluetooth ? 0 : 8);
        SetToggle(s->m_createGameToggleB, false);
        Enable(s->m_createGameToggleB, true);
        Select(s->m_createGameChoiceC, 3);
        SetIcon(s->m_createGameChoiceC, 211);
    }
    // Rebuilding the track list refreshes only the name, so the picture needs its own call.
    UpdateTrackPicture();
}

void GS_MPCreateDetails::Update(int dtMs) {
    GameState::Update(dtMs);
    MpManager* mp = MpManager::GetInstance();
    const bool online = mp && mp->m_bOnlineMode;
    const bool bluetooth = mp && mp->m_bBluetoothMode;
    const bool wifiGame = mp && mp->m_bWifiMode && !bluetooth;
    if (online) CheckOnlineConnection();
    if (wifiGame) CheckWifiConnection();
    const bool back = stateaccess::BackReleased();
    if (back) stateaccess::PlayBackSound();
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    Game* game = stateaccess::TheGame();
    if (!s || !game) return;

    if (back || stateaccess::Clicked(s->m_createGameBack)) {
        // Drops a waiting invitation; otherwise Create() would send it for a later room if its
        // state were 2.
        g_invitation.state = 0;
        if (MenuManager* menus = stateaccess::Menus()) menus->GotoScreen(-1);
        StateManager* states = game->GetStateManager();
        if (online) {
            if (mp->m_bReturnToLobby) {
                // Backing out of a rematch gives up the room. The flag is cleared so that the next
                // visit sets up a new room. The manager exists here, since online is true only
                // with one.
                mp->m_bReturnToLobby = false;
                if (CLobbySkin* lobby = stateaccess::Lobby()) {
                    lobby->SetLobbyState(18, 3);
                    lobby->LeaveLobby();
                }
            }
            if (states) states->ChangeState(screenid::kOnlineMain);
        } else if (wifiGame && states) {
            // A Bluetooth game only goes back a menu page.
            states->ChangeState(screenid::kLocalWifi);
        }
    }
    if (stateaccess::Clicked(s->m_createGameStart)) Create();

    // The arrows wrap: with 7 tracks, a step back from index 0 gives 6 and a step forward from 6
    // gives 0. They are ignored for an empty list, where a step back would store -1.
    const int count = static_cast<int>(s->m_createTrackIds.size());
    if (stateaccess::Clicked(s->m_createGamePrevTrack) && count > 0) {
        s->m_createTrackIndex = s->m_createTrackIndex - 1 < 0 ? count - 1 : s->m_createTrackIndex - 1;
        UpdateTrackText();
        UpdateTrackPicture();
    }
    if (stateaccess::Clicked(s->m_createGameNextTrack) && count > 0) {
        s->m_createTrackIndex = s->m_createTrackIndex + 1 >= count ? 0 : s->m_createTrackIndex + 1;
        UpdateTrackText();
        UpdateTrackPicture();
    }
    if (stateaccess::Clicked(s->m_createGameChoiceA)) {
        const int item = CurrentItem(s->m_createGameChoiceA);
        // Must run before the picture is refreshed below, because a change of kind moves the
        // choice to the first track of the new list.
        SetRabbitTracks(item == kRabbitItem);
        SetFourPlayerLimit(item == kDragItem);
        if (item == kDragItem || item == kRabbitItem) {
            SetToggle(s->m_createGameToggleB, false);
            Enable(s->m_createGameToggleB, false);
            SetToggle(s->m_createGameToggleA, false);
            Enable(s->m_createGameToggleA, false);
        } else {
            Enable(s->m_createGameToggleB, true);
            // Over Bluetooth this toggle stays locked for every race type, as Enter() left it.
            if (!bluetooth) Enable(s->m_createGameToggleA, true);
        }
        SetIcon(s->m_createGameChoiceA, item - kRaceTypeIconBase);
        UpdateTrackPicture();
    }
    if (stateaccess::Clicked(s->m_createGameChoiceC))
        SetIcon(s->m_createGameChoiceC, CurrentItem(s->m_createGameChoiceC) - kClassIconBase);
}

// Reads the widgets into the game and the race manager first and only then branches by transport.
// The Bluetooth path depends on this: its server starts on a later screen, from the settings
// stored here.
void GS_MPCreateDetails::Create() {
    Game* game = stateaccess::TheGame();
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    MpRaceManager* mp = GetRaceManager();
    if (!game || !s || !mp) return;
    TrackList* tracks = game->GetTrackList();
    // From here on the track is a row of the track list rather than an id, and -1 if there is no
    // list.
    const int trackRow = tracks ? tracks->FindTrack(CurrentTrackId()) : -1;
    game->SetSelectedTrack(trackRow);
    // A negative race type becomes 0 and a negative class becomes 3. Both are stored as bytes
    // later, where -1 would turn into 255.
    const int raceType = std::max(0, mproom::RaceTypeOfItem(CurrentItem(s->m_createGameChoiceA)));
    int carClass = mproom::ClassOfItem(CurrentItem(s->m_createGameChoiceC));
    if (carClass < 0) carClass = 3;
    int optionA = s->m_createGameToggleA && s->m_createGameToggleA->IsOn() ? 1 : 0;
    const int optionB = s->m_createGameToggleB && s->m_createGameToggleB->IsOn() ? 1 : 0;
    const int playersIndex = s->m_createGameChoiceB ? s->m_createGameChoiceB->GetListIndex() : 8;
    SetLocalRaceFlag(optionB != 0);
    game->SetRaceSetupValue(14, 0);
    mp->m_nPlayerLimit = playersIndex + 2;
    // These two race types run without optionA, whatever the toggle shows.
    if (raceType == ERACETYPE_RABBIT) optionA = 0;
    if (raceType == ERACETYPE_DRAG) {
        optionA = 0;
        mp->m_raceSettings[MpRaceManager::kSettingPlayers] = 4;
    }
    SetRaceSettings(*mp, optionA, raceType, carClass, optionB);
    const int maxPlayers = mp->m_nPlayerLimit;
    m_lastDescription = mproom::FormatRoomDescription(trackRow, maxPlayers, optionA, raceType, carClass, optionB);
    MenuManager* menus = stateaccess::Menus();
    PlayerProfile* profile = stateaccess::Profile();

    if (mp->m_bOnlineMode) {
        // The car is replaced only if it does not fit the room's class, and this has to happen
        // before PlayerValue() is called below.
        if (profile && !profile->IsCarOfClass(ProgressionUnlocks::GetRecord().carUnlocked, carClass,
                                              game->GetRaceSetupValue(0)))
            ChooseBestCarOfClass(*game, carClass);
        CLobbySkin* lobby = stateaccess::Lobby();
        const bool rematch = mp->m_bReturnToLobby;
        // A new room starts from cleared lobby data, so this comes before its fields are filled
        // in. A rematch keeps the data, since it goes on in the same room.
        if (!rematch && lobby) lobby->ClearLobbyData(true);
        std::unique_ptr<CLobbyParameterAndQuery> query = MakeQuery(trackRow, raceType, carClass);
        const std::string player = mpsetup::PlayerValue();
        g_bQuickRaceLobby = 0;
        if (lobby) {
            // A rematch only sends new parameters for the room it is in; a new room gets its
            // limits first and is then created.
            if (rematch) {
                lobby->SetLobbyState(14, 3);
                lobby->SetGameParameter(m_lastDescription.c_str(), query.get());
            } else {
                if (LobbyRoomInfo* room = lobby->GetCurrentRoom()) {
                    room->optionA = 1;
                    room->optionB = 1;
                    room->maxPlayers = static_cast<std::uint8_t>(maxPlayers);
                }
                lobby->SetLobbyState(4, 3);
                lobby->CreateLobby(query.get(), m_lastDescription.c_str(), player.c_str());
            }
        }
        // The lobby calls were lent the raw pointer while ownership stayed here, so the query must
        // outlive them and ends at this point.
        query.reset();
        // The invitation goes out after the room has been requested, and the reset keeps it from
        // being sent twice.
        if (g_invitation.state == 2) {
            game->SendInvitation();
            g_invitation.state = 0;
        }
        if (menus) menus->GotoScreen(32);
        game->ChangeScreen(screenid::kOnlineLobbyRoom);
        return;
    }
    // Local games take the profile's selected car without the class check made for online rooms.
    if (profile) game->SetRaceSetupValue(0, profile->selectedCar);
    StartLocalServer();
    if (menus) menus->ResetToPage(43);
    // No server is running yet in this case: the pairing screen starts it and then fills in the
    // server information itself.
    if (mp->m_bBluetoothMode) {
        game->ChangeScreen(screenid::kLocalPairing);
        return;
    }
    game->ChangeScreen(screenid::kLocalGameRoom);
    // Has to come after StartLocalServer(), because starting a server fills this information
    // afresh and the chosen race would be lost.
    mp->SetServerInfo(trackRow, raceType, carClass);
}

// ---- online quick race ------------------------------------------------------------------------

void GS_MPOnlineQuickRace::Update(int dtMs) {
    GameState::Update(dtMs);
    CheckOnlineConnection();
    CLobbySkin* lobby = stateaccess::Lobby();
    Game* game = stateaccess::TheGame();
    // Each frame ends here until the room list has arrived. The frame that finds it joins or
    // creates a room and leaves the screen.
    if (!lobby || !game || lobby->GetLobbyState() != kLobbyListReceived) return;
    if (lobby->GetRoomCount() > 0) {
        const LobbyRoomInfo* room = lobby->GetRoom(0);
        TrackList* tracks = game->GetTrackList();
        const mproom::RoomFields fields = mproom::ParseRoomDescription(room ? room->gameParameter : std::string(),
                                                                        tracks ? tracks->GetTrackCount() : 0);
        // The first room in the list is taken. Its class decides the car, and the car must be set
        // before the player's value is built for joining.
        ChooseBestCarOfClass(*game, mproom::QuickRaceClass(fields));
        const std::string player = mpsetup::PlayerValue();
        lobby->SetLobbyState(kLobbyJoining, kLobbyIdle);
        lobby->JoinLobby(0, 2, player.c_str());
    } else {
        ChooseBestCarOfClass(*game, 3);
        lobby->ClearLobbyData(true);
        game->SetSelectedTrack(0);
        // Query, description and room fields describe one race and must be changed together: track
        // row 0, race type 0 and class 3, with 10 players, optionA on and optionB off in the
        // description.
        std::unique_ptr<CLobbyParameterAndQuery> query = MakeQuery(0, 0, 3);
        const std::string description = mproom::FormatRoomDescription(0, 10, 1, 0, 3, 0);
        const std::string player = mpsetup::PlayerValue();
        g_bQuickRaceLobby = 0;
        if (LobbyRoomInfo* room = lobby->GetCurrentRoom()) {
            room->optionA = 1;
            room->optionB = 1;
            room->maxPlayers = 10;
        }
        lobby->SetLobbyState(kLobbyCreating, kLobbyIdle);
        lobby->CreateLobby(query.get(), description.c_str(), player.c_str());
    }
    // Placed after both branches, as creating a room has just set the flag to 0.
    g_bQuickRaceLobby = 1;
    if (MenuManager* menus = stateaccess::Menus()) menus->GotoScreen(32);
    game->ChangeScreen(screenid::kOnlineLobbyRoom);
}

// ---- Bluetooth pairing -----------------------------------------------------------------------

BtPairingQueries& GetBtPairingQueries() {
    // The entries follow the field order of the struct, so lost is BtUnavailable and close is
    // BtStopPairing. The table is handed out by reference, so a replaced entry takes effect for
    // later callers too.
    static BtPairingQueries queries{&Comms::BtPairingCancelled, &Comms::BtPairingFailed, &Comms::BtUnavailable,
                                    &Comms::BtPeerConnected, &Comms::BtStopPairing};
    return queries;
}

void GS_MPLocalBTPair::Enter() {
    GameState::Enter();
    if (MpManager* mp = MpManager::GetInstance()) mp->MP_StartDiscoveryBT();
}

// Asks in a fixed order each frame: cancelled, then failed or lost, then connected. The first two
// stop the pairing and disconnect, so a connection reported in the same frame is not used.
void GS_MPLocalBTPair::Update(int dtMs) {
    GameState::Update(dtMs);
    MpManager* mp = MpManager::GetInstance();
    Game* game = stateaccess::TheGame();
    if (!mp || !game || !mp->GetComms()) return;
    const BtPairingQueries& bt = GetBtPairingQueries();
    MenuManager* menus = stateaccess::Menus();
    if (bt.cancelled()) {
        bt.close();
        mp->MP_Disconnect();
        game->ReturnToScreen(screenid::kLocalWifi);
        if (menus) menus->ChangeScreen(39);
        return;
    }
    // Any choice other than 0 means hosting; without a menu manager this side counts as joining.
    const bool host = menus && menus->GetMultiplayerChoice() != 0;
    const bool failed = bt.failed();
    if (failed || bt.lost()) {
        bt.close();
        if (FrontEndMenuScreens* s = stateaccess::FrontScreens())
            if (s->m_messageBoxText) s->m_messageBoxText->SetStringId(host ? kHostFailedText : kJoinFailedText);
        if (menus) menus->ChangeScreen(38);
        game->ChangeScreen(screenid::kLocalError);
        mp->MP_Disconnect();
        return;
    }
    if (!bt.connected()) return;
    if (host) {
        FrontEndMenuScreens* s = stateaccess::FrontScreens();
        TrackList* tracks = game->GetTrackList();
        int id = -1;
        // The details screen left its list and index in the shared screens object. They are
        // checked as in CurrentTrackId(), and the id stays -1 if they give no track.
        if (s && s->m_createTrackIndex >= 0 && s->m_createTrackIndex < static_cast<int>(s->m_createTrackIds.size()))
            id = s->m_createTrackIds[static_cast<std::size_t>(s->m_createTrackIndex)];
        // Starting the server fills the server information afresh, so the
        // chosen race goes in after it (as for a local Wi-Fi game).
        mp->MP_StartServerBT();
        // Slots 1 and 4 are the race type and class that Create() stored before the pairing began.
        if (MpRaceManager* race = GetRaceManager())
            race->SetServerInfo(tracks ? tracks->FindTrack(id) : -1, race->m_raceSettings[1], race->m_raceSettings[4]);
    } else {
        mp->MP_StartClientBT();
    }
    game->ChangeScreen(screenid::kLocalGameRoom);
    // Done for host and client alike, so both enter the room with the car selected in their
    // profile.
    if (PlayerProfile* profile = stateaccess::Profile()) game->SetRaceSetupValue(0, profile->selectedCar);
}
