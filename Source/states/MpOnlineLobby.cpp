// The online lobbies: the browser (screen 19), the room (20), the friends
// list (21), the connection to the game server (22) and the wait for the
// race start (23).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Network/Comms.h"
#include "Network/GameStatsComponent.h"
#include "Network/LobbySkin.h"
#include "Network/MpManager.h"
#include "Network/MpMessageBuffer.h"
#include "Network/MpProtocol.h"
#include "Network/MpRaceManager.h"
#include "Network/OnlineServices.h"
#include "Network/QVLive.h"
#include "Online/QVTovrinLobbyParameter.h"
#include "Online/QVTovrinMessage.h"
#include "Online/QVTovrinUserFriend.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "menus/MenuPicture.h"
#include "menus/MenuSelector.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "profile/PlayerProfile.h"
#include "profile/ProgressionUnlocks.h"
#include "states/MpLocalStates.h"
#include "states/MpOnlineShared.h"
#include "states/MpOnlineStates.h"
#include "states/OnlineTexts.h"
#include "states/MpSetupStates.h"
#include "states/RoomDescription.h"
#include "states/StateAccess.h"
#include "ui/TextManager.h"



namespace {

// This helper and the next two accept null, so the states can name a screen item without testing
// first that it exists.
void ShowLobbyItem(MenuItem* item, bool visible) {
    if (item) item->SetVisible(visible);
}
void EnableLobbyItem(MenuItem* item, bool enabled) {
    if (item) item->SetEnabled(enabled);
}
bool LobbyPressed(const MenuButton* button) { return button && button->WasActivated(); }
// Gives the text id of the entry on show, not its position. The filter page tells race types apart
// by this id and also computes icon frames from it.
int LobbySelectorItem(const MenuSprite* selector) {
    return selector ? selector->GetStringIdAt(selector->GetListIndex()) : -1;
}
// Returns a copy that is empty when the text or the manager is missing, so the result can be
// joined with other text without a test.
std::string LobbyText(int id) {
    TextManager* texts = GetTextManager();
    const char* text = texts ? texts->GetString(id) : nullptr;
    return text ? text : "";
}
TrackList* LobbyTracks() {
    Game* game = stateaccess::TheGame();
    return game ? game->GetTrackList() : nullptr;
}
// Gives 0 without a track list, and that is the row limit room descriptions are then parsed with.
int LobbyTrackRows() {
    TrackList* tracks = LobbyTracks();
    return tracks ? tracks->GetTrackCount() : 0;
}
Comms* LobbyTransport() {
    MpManager* mp = MpManager::GetInstance();
    return mp ? mp->GetComms() : nullptr;
}

} // namespace

// ---- the lobby browser -----------------------------------------------------------------

void GS_MPOnlineSelectCondition::FillTrackList(bool drift) {
    m_bDriftTracks = drift;
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    TrackList* tracks = LobbyTracks();
    if (!s) return;
    s->m_searchTrackIds.clear();
    for (int id = FrontEndMenuScreens::kFirstTrackId; id <= FrontEndMenuScreens::kLastTrackId && tracks; ++id) {
        const int row = tracks->FindTrack(id);
        // The column holds 2 for the tracks offered with drift and 1 for the others. A track with
        // another value is in neither list.
        if (row >= 0 && tracks->GetValue(row, FrontEndMenuScreens::kQuickRaceColumn) == (drift ? 2 : 1))
            s->m_searchTrackIds.push_back(id);
    }
    // The index points into the vector just refilled, so an old position could name another track
    // or lie past the end.
    s->m_searchTrackIndex = 0;
    ShowFilterTrack();
}

void GS_MPOnlineSelectCondition::ShowFilterTrack() {
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    if (!s || !s->m_raceConditionsTrackName) return;
    const int index = s->m_searchTrackIndex;
    // Stepping back from the first track gives -1, the entry for any track. m_trackFilter is then
    // -1 as well and Search leaves the track out.
    if (index < 0 || index >= static_cast<int>(s->m_searchTrackIds.size())) {
        s->m_raceConditionsTrackName->SetString(LobbyText(0x50096).c_str());
        return;
    }
    TrackList* tracks = LobbyTracks();
    const int row = tracks ? tracks->FindTrack(s->m_searchTrackIds[static_cast<std::size_t>(index)]) : -1;
    const std::string text = LobbyText(0x50080) + " " + (tracks ? tracks->GetTrackName(row) : "");
    s->m_raceConditionsTrackName->SetString(text.c_str());
}

void GS_MPOnlineSelectCondition::ShowTrackPicture() {
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    if (!s || !s->m_raceConditionsTrackImage) return;
    const int index = s->m_searchTrackIndex;
    if (index < 0 || index >= static_cast<int>(s->m_searchTrackIds.size())) {
        s->m_raceConditionsTrackImage->SetFrame(8);
        return;
    }
    const int id = s->m_searchTrackIds[static_cast<std::size_t>(index)];
    TrackList* tracks = LobbyTracks();
    const int kind = tracks ? tracks->GetValue(tracks->FindTrack(id), FrontEndMenuScreens::kQuickRaceColumn) : 1;
    // Each of the two kinds has its own run of pictures: an id of 20 gives frame 29 for kind 2 and
    // frame 27 otherwise.
    s->m_raceConditionsTrackImage->SetFrame(id + (kind == 2 ? 9 : 7));
}

void GS_MPOnlineSelectCondition::Search() {
    // Update measures from this moment both when the refresh button comes back and when the next
    // search starts by itself.
    m_lastSearchMs = m_clockMs;
    // The coming list may have other rooms in the same rows, so a kept selection could join the
    // wrong one.
    m_selectedLobby = -1;
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    if (s) {
        EnableLobbyItem(s->m_raceSearchRefresh, false);
        if (s->m_raceSearchTable) s->m_raceSearchTable->SetSelected(-1);
    }
    CLobbySkin* lobby = stateaccess::Lobby();
    if (!lobby) return;
    auto query = std::make_unique<CLobbyParameterAndQuery>();
    char text[16];
    if (m_trackFilter != -1) {
        TrackList* tracks = LobbyTracks();
        // The filter holds a track id, but the query is given the row of the track table, which
        // FindTrack looks up.
        std::snprintf(text, sizeof text, "%d", tracks ? tracks->FindTrack(m_trackFilter) : -1);
        query->setParameter(0, 2, text);
    }
    // Entry 4 stands for any race type and adds no condition. Another entry is turned from its
    // position into a text id and from that into a race type; an id not listed below gives 0.
    if (m_raceTypeFilter != 4 && s) {
        int raceType = 0;
        const int item = s->m_raceConditionsChoiceA ? s->m_raceConditionsChoiceA->GetStringIdAt(m_raceTypeFilter) : -1;
        if (item == 0x50083) raceType = ERACETYPE_LAST_MAN;
        if (item == 0x50084) raceType = ERACETYPE_DRAG;
        if (item == 0x50082) raceType = ERACETYPE_RABBIT;
        std::snprintf(text, sizeof text, "%d", raceType);
        query->setParameter(1, 2, text);
    }
    // Entry 3 stands for any class. For the others the position in the selector is itself the
    // class number sent.
    if (m_classFilter != 3) {
        std::snprintf(text, sizeof text, "%d", m_classFilter);
        query->setParameter(4, 2, text);
    }
    // The lobby takes over the query, and the one from the previous search is released. It has to
    // be in place before the list is requested.
    lobby->GetListQuery().query = std::move(query);
    // The state is set before the request, here as at the other lobby calls in these screens. A
    // reply handled inside the call would otherwise have its state overwritten.
    lobby->SetLobbyState(kLobbyListB, kLobbyIdle);
    lobby->GetLobbyList();
}

void GS_MPOnlineSelectCondition::Join() {
    CLobbySkin* lobby = stateaccess::Lobby();
    Game* game = stateaccess::TheGame();
    if (m_selectedLobby < 0 || !lobby || !game) return;
    const LobbyRoomInfo* room = lobby->GetRoom(m_selectedLobby);
    // The list may have changed since the row was picked, so the room can be gone even though the
    // index is not negative.
    if (!room) return;
    const mproom::RoomFields fields = mproom::ParseRoomDescription(room->gameParameter, LobbyTrackRows());
    // A description without a class is treated as class 3.
    const int carClass = fields.carClass.value_or(3);
    PlayerProfile* profile = stateaccess::Profile();
    const std::uint8_t* unlocked = ProgressionUnlocks::GetRecord().carUnlocked;
    const int car = game->GetSelectedCar(0);
    const bool owned = profile && car >= 0 && car < PlayerProfile::kCarCount && profile->carOwned[car];
    // The player's car is kept if he owns it and it fits the room's class; otherwise the best car
    // of that class takes its place. This comes before PlayerValue is built, so the text sent with
    // the join can describe the car really used.
    if (profile && (!owned || !profile->IsCarOfClass(unlocked, carClass, car)))
        game->SetRaceSetupValue(0, profile->GetBestCarOfClass(unlocked, carClass));
    const std::string player = mpsetup::PlayerValue();
    lobby->SetLobbyState(kLobbyJoining, kLobbyIdle);
    lobby->JoinLobby(m_selectedLobby, 2, player.c_str());
    mponline::OpenPage(32);
    // With the flag down, leaving the room leads back to this browser and not to the quick race
    // screen.
    g_bQuickRaceLobby = 0;
    game->ChangeScreen(screenid::kOnlineLobbyRoom);
}

// The automatic test login looks its lobby up by name and joins it; with
// none of that name it shows the error page.
void GS_MPOnlineSelectCondition::JoinAutoLoginLobby() {
    CLobbySkin* lobby = stateaccess::Lobby();
    if (!lobby) return;
    // The request goes out on the first frame. The frames after it wait at the test below until
    // the lobby reports a result.
    if (m_bFirstAutoFrame) {
        lobby->SetLobbyState(kLobbyListA, kLobbyIdle);
        lobby->GetLobbyForName(g_autoLoginName);
        m_bFirstAutoFrame = false;
        return;
    }
    if (lobby->GetOnlineSubState() != kLobbyReady) return;
    if (lobby->GetRoomCount() == 0) {
        mponline::SetErrorText(mponline::kTextNoLobbyForAutoLogin);
        if (MenuManager* menus = stateaccess::Menus()) menus->ChangeScreen(38);
        // Update then handles nothing but the closing of the error page, so the lookup does not go
        // on behind it.
        m_bErrorShown = true;
        return;
    }
    // Ended before the join, so that this branch of Update does not run again. If several lobbies
    // match, the first is taken.
    mponline::EndAutoLogin();
    m_selectedLobby = 0;
    Join();
}

void GS_MPOnlineSelectCondition::FillLobbyList() {
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    CLobbySkin* lobby = stateaccess::Lobby();
    MenuSelector* list = s ? s->m_raceSearchTable : nullptr;
    if (!list || !lobby) return;
    const int count = lobby->GetRoomCount();
    // There is one row for each room, even for rooms that are not shown. Row and room index
    // therefore stay the same number, and Join can use the selected row directly.
    list->SetRowCount(count);
    TrackList* tracks = LobbyTracks();
    for (int row = 0; row < count; ++row) {
        // Clears what an earlier list left in the cells; a room that is missing or not to be shown
        // then stays as a blank row.
        for (int column = 0; column < 5; ++column) list->ResetCell(row, column);
        const LobbyRoomInfo* room = lobby->GetRoom(row);
        if (!room) continue;
        const mponline::LobbyRowTexts texts = mponline::LobbyListRow(room->secondName, room->gameParameter, room->valueA,
                                                 room->maxPlayers, room->gameStarted != 0, LobbyTrackRows());
        if (!texts.shown) continue;
        list->SetCellText(row, 0, texts.name);
        list->SetCellText(row, 1, tracks ? tracks->GetTrackName(texts.trackRow) : "");
        list->SetCellText(row, 2, texts.players);
        list->SetCellFrame(row, 3, texts.classIcon, true);
        list->SetCellFrame(row, 4, texts.raceTypeIcon, true);
    }
}

void GS_MPOnlineSelectCondition::Enter() {
    GameState::Enter();
    m_bErrorShown = false;
    m_bFirstAutoFrame = true;
    // The values -1, 3 and 4 mean any track, any class and any race type. They have to be set
    // before Search below, which reads them.
    m_trackFilter = -1;
    m_classFilter = 3;
    m_raceTypeFilter = 4;
    m_bFilterOpen = false;
    FillTrackList(false);
    ShowTrackPicture();
    Search();
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    if (!s) return;
    if (MenuSprite* type = s->m_raceConditionsChoiceA) {
        // Puts the selector on the same entry as m_raceTypeFilter. Entry 4 has the fixed icon 242,
        // because its text id does not lead to a frame the way the others do.
        type->SetListIndex(4);
        type->SetIconFrame(0, 242);
    }
    if (MenuSprite* cls = s->m_raceConditionsChoiceB) {
        cls->SetListIndex(3);
        // The class icon is the text id less a fixed offset, so class texts and icons must stay in
        // the same order.
        cls->SetIconFrame(0, LobbySelectorItem(cls) - 0x4FFBE);
    }
    if (s->m_raceConditionsTrackImage) s->m_raceConditionsTrackImage->SetFrame(8);
}

// Searches again with the filters as they stand; Enter would have set them back to any.
void GS_MPOnlineSelectCondition::Resume() { Search(); }

void GS_MPOnlineSelectCondition::UpdateFilterPage() {
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    if (!s) return;
    const int count = static_cast<int>(s->m_searchTrackIds.size());
    if (stateaccess::Clicked(s->m_raceConditionsPrevTrack)) {
        mponline::ResetClock();
        int index = s->m_searchTrackIndex - 1;
        // With three tracks, stepping back from 0 gives -1 for any track, then 2, 1 and 0. With no
        // tracks the index stays at -1.
        if (index < -1) index = count - 1;
        s->m_searchTrackIndex = index;
        m_trackFilter = index >= 0 ? s->m_searchTrackIds[static_cast<std::size_t>(index)] : -1;
        ShowFilterTrack();
        ShowTrackPicture();
    }
    if (stateaccess::Clicked(s->m_raceConditionsNextTrack)) {
        mponline::ResetClock();
        int index = s->m_searchTrackIndex + 1;
        // The same ring forwards: from 2 the step leads to -1 and from there to 0.
        if (index >= count) index = -1;
        s->m_searchTrackIndex = index;
        m_trackFilter = index >= 0 ? s->m_searchTrackIds[static_cast<std::size_t>(index)] : -1;
        ShowFilterTrack();
        ShowTrackPicture();
    }
    if (MenuSprite* type = s->m_raceConditionsChoiceA; stateaccess::Clicked(type)) {
        mponline::ResetClock();
        const bool drift = LobbySelectorItem(type) == 0x50082;
        // The tracks are gathered again when their kind changes and not at each click, because
        // that puts the chosen track back to the first one.
        if (drift != m_bDriftTracks) FillTrackList(drift);
        // The frame follows from the text id: 0x50082 gives 205 and 0x50083 gives 206.
        type->SetIconFrame(0, type->GetListIndex() == 4 ? 242 : LobbySelectorItem(type) - 0x4FFB5);
        ShowTrackPicture();
    }
    if (MenuSprite* cls = s->m_raceConditionsChoiceB; stateaccess::Clicked(cls)) {
        mponline::ResetClock();
        cls->SetIconFrame(0, LobbySelectorItem(cls) - 0x4FFBE);
    }
    if (stateaccess::Clicked(s->m_raceConditionsOk)) {
        mponline::ResetClock();
        m_bFilterOpen = false;
        const int index = s->m_searchTrackIndex;
        // Worked out again from the index, because a change of race type may have refilled the
        // track list since an arrow was last pressed.
        m_trackFilter = index >= 0 && index < count ? s->m_searchTrackIds[static_cast<std::size_t>(index)] : -1;
        m_classFilter = s->m_raceConditionsChoiceB ? s->m_raceConditionsChoiceB->GetListIndex() : 3;
        m_raceTypeFilter = s->m_raceConditionsChoiceA ? s->m_raceConditionsChoiceA->GetListIndex() : 4;
        Search();
        mponline::GotoPage(-1);
    }
}

void GS_MPOnlineSelectCondition::Update(int dtMs) {
    GameState::Update(dtMs);
    mponline::Tick(dtMs);
    // A clock of its own, because the shared one goes back to zero at each press and could not
    // measure the time between searches.
    m_clockMs += dtMs;
    CheckOnlineConnection();
    FillLobbyList();
    const bool escape = mponline::EscapeSound();
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    if (!s) return;
    // With the error page up, the lobby list gets no input; closing the page ends the automatic
    // login and goes back.
    if (m_bErrorShown) {
        if (mponline::ErrorPageClosed(escape)) {
            mponline::ResetClock();
            mponline::EndAutoLogin();
            mponline::GotoPage(-1);
            mponline::ChangeState(screenid::kOnlineMain);
        }
        return;
    }
    ShowLobbyItem(s->m_raceSearchJoin, m_selectedLobby >= 0);
    // With the filter page open the back key is left for the test further down, which closes the
    // filter and keeps the browser.
    if (stateaccess::Clicked(s->m_raceSearchBack) || (escape && mponline::Elapsed() > 500 && !m_bFilterOpen)) {
        mponline::EndAutoLogin();
        mponline::ResetClock();
        mponline::GotoPage(-1);
        mponline::ChangeState(screenid::kOnlineMain);
        return;
    }
    if (mponline::AutoLoginRunning()) {
        JoinAutoLoginLobby();
        return;
    }
    // The refresh button comes back after 5 seconds, which limits how often a player can search by
    // hand. After 60 seconds a search starts without him and drops his selection.
    const std::int64_t sinceSearch = m_clockMs - m_lastSearchMs;
    if (sinceSearch > 5000) EnableLobbyItem(s->m_raceSearchRefresh, true);
    if (sinceSearch > 60000) Search();
    if (LobbyPressed(s->m_raceSearchJoin)) {
        mponline::ResetClock();
        Join();
        return;
    }
    if (LobbyPressed(s->m_raceSearchRefresh)) {
        mponline::ResetClock();
        Search();
    }
    if (LobbyPressed(s->m_raceSearchConditions)) {
        mponline::ResetClock();
        m_bFilterOpen = true;
        mponline::GotoPage(31);
    }
    if (s->m_raceSearchTable && s->m_raceSearchTable->WasSelected()) {
        mponline::ResetClock();
        CLobbySkin* lobby = stateaccess::Lobby();
        const int row = s->m_raceSearchTable->GetSelected();
        // A row beyond the rooms at hand counts as no selection, which hides the join button on
        // the next frame.
        m_selectedLobby = lobby && row >= 0 && row < lobby->GetRoomCount() ? row : -1;
    }
    if (m_bFilterOpen && (stateaccess::Clicked(s->m_raceConditionsBack) || (escape && mponline::Elapsed() > 500))) {
        mponline::ResetClock();
        m_bFilterOpen = false;
        mponline::GotoPage(-1);
    }
    UpdateFilterPage();
}

// ---- the lobby room ----------------------------------------------------------------------

void GS_MPOnlineLobbyRoom::Enter() {
    GameState::Enter();
    m_bLeft = false;
    // The selection is kept by nickname and not by row, because rows move when members come and
    // go.
    m_selectedPlayer.clear();
    m_bPlayerSelected = false;
    if (FrontEndMenuScreens* s = stateaccess::FrontScreens())
        if (s->m_lobbyPlayers) s->m_lobbyPlayers->SetSelected(-1);
}

void GS_MPOnlineLobbyRoom::FillPlayers() {
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    CLobbySkin* lobby = stateaccess::Lobby();
    MenuSelector* list = s ? s->m_lobbyPlayers : nullptr;
    if (!list || !lobby) return;
    Game* game = stateaccess::TheGame();
    CarDataFile* cars = game ? game->GetCarData() : nullptr;
    const int count = lobby->GetMemberCount();
    list->SetRowCount(count);
    for (int row = 0; row < count; ++row) {
        const LobbyMember* member = lobby->GetMember(row);
        if (!member) continue;
        list->SetCellText(row, 0, member->nickname);
        // The car count is passed as the limit for the id, 0 when there is no table. A negative
        // result leaves the car's cell empty.
        const int car = mponline::MemberCarId(member->parameter, cars ? cars->GetCarCount() : 0);
        const char* name = car >= 0 && cars ? cars->GetCarString(car, 1, 1) : nullptr;
        list->SetCellText(row, 1, name ? name : "");
        list->SetCellFrame(row, 2, member->status == 3 ? 198 : 199, true);
    }
}

void GS_MPOnlineLobbyRoom::ShowLobbyError(int textId, bool replacePage) {
    mponline::SetErrorText(textId);
    if (MenuManager* menus = stateaccess::Menus()) {
        if (replacePage) {
            menus->GoBack();
            menus->ReplacePage(38);
        } else {
            menus->ChangeScreen(38);
        }
    }
    // From now on Update does nothing for the room except wait for the error page to close and
    // then leave.
    m_bLeft = true;
}

void GS_MPOnlineLobbyRoom::Update(int dtMs) {
    GameState::Update(dtMs);
    mponline::Tick(dtMs);
    CheckOnlineConnection();
    FillPlayers();
    mponline::Tick(dtMs);
    const bool escape = mponline::EscapeSound();
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    MenuManager* menus = stateaccess::Menus();
    CLobbySkin* lobby = stateaccess::Lobby();
    MpManager* mp = MpManager::GetInstance();
    Game* game = stateaccess::TheGame();
    if (!s || !menus || !lobby || !game) return;

    const std::vector<MenuPage*>& stack = menus->GetStack();
    const int current = menus->GetCurrentPageId();
    // A stack of fewer than two pages gives -1, which is no page's id.
    const int below = stack.size() >= 2 && stack[stack.size() - 2] ? stack[stack.size() - 2]->GetId() : -1;
    // While page 35 is on top or just below, the shared counter is held at zero, so the back key
    // cannot pass its 500 ms test and leave the room.
    if (current == 35 || below == 35) mponline::ResetClock();

    // Tested before errors and waiting: once the game server is known, the room's work is done and
    // the connect screen takes over with the address.
    if (lobby->GetLobbyState() == kLobbyGameServerKnown) {
        g_bQuickRaceLobby = 0;
        menus->ReplacePage(35);
        game->ChangeScreen(screenid::kOnlineConnect);
        return;
    }
    if (!m_bLeft) {
        // The lobby counts as closed when it has fallen idle, or when the player is back from a
        // race and there is no current room any more.
        if (lobby->GetLobbyState() == kLobbyIdle || (mp && mp->m_bReturnToLobby && !lobby->GetCurrentRoom())) {
            ShowLobbyError(mponline::kTextLobbyClosed, true);
            lobby->SetLobbyState(kLobbyLeaving, kLobbyIdle);
            lobby->LeaveLobby();
        } else {
            // Each code handled is acknowledged, so that it is not reported again on the next
            // frame. Code 16416 is acknowledged without a message.
            switch (lobby->GetLastError()) {
            case 16398: ShowLobbyError(mponline::kTextLobbyFull, false); lobby->AcknowledgeError(false); break;
            case 16399: ShowLobbyError(mponline::kTextLobbyError16399, false); lobby->AcknowledgeError(false); break;
            case 16430: ShowLobbyError(mponline::kTextLobbyError16430, false); lobby->AcknowledgeError(false); break;
            case 16416: lobby->AcknowledgeError(false); break;
            default: break;
            }
        }
    }
    // A request is still open, so no input is taken and no second request is sent. This also holds
    // back the closing of an error page until the reply is in.
    if (lobby->GetOnlineSubState() == kLobbyWaiting) return;

    const bool host = lobby->GetRoomMode() == kRoomCreated;
    if (m_bLeft) {
        if (mponline::ErrorPageClosed(escape)) {
            mponline::EndAutoLogin();
            if (mp) mp->m_bReturnToLobby = false;
            mponline::GotoPage(-1);
            // A host returns to screen 9, a guest to the browser at 19. A quick race overrides
            // both with 16 and uses up its flag.
            int target = host ? 9 : 19;
            if (g_bQuickRaceLobby) {
                g_bQuickRaceLobby = 0;
                target = 16;
            }
            mponline::ChangeState(target);
            mponline::ResetClock();
        }
        return;
    }

    const bool launching = lobby->GetLobbyState() == kLobbyLaunching;
    const LobbyMember* me = lobby->GetMe();
    const int members = lobby->GetMemberCount();
    if (host) {
        // A host who is alone cannot start. With statuses 3, 3 and 2 the start stays hidden; the
        // host's own status counts too, which is why he is set ready at the end of this method.
        bool allReady = members > 1;
        for (int i = 0; i < members; ++i) {
            const LobbyMember* member = lobby->GetMember(i);
            if (!member || member->status != 3) allReady = false;
        }
        if (s->m_lobbyStart) s->m_lobbyStart->SetStringId(0x50032);
        ShowLobbyItem(s->m_lobbyStart, !launching && allReady);
        ShowLobbyItem(s->m_lobbyGarage, !launching);
        ShowLobbyItem(s->m_lobbyControls, !launching);
    } else {
        // The same button is the guest's ready button. Once he is ready it goes away together with
        // the garage and the controls.
        if (s->m_lobbyStart) s->m_lobbyStart->SetStringId(0x50031);
        const bool ready = me && me->status == 3;
        ShowLobbyItem(s->m_lobbyStart, !ready);
        ShowLobbyItem(s->m_lobbyGarage, !ready);
        ShowLobbyItem(s->m_lobbyControls, !ready);
    }
    const char* ownName = lobby->GetNickname();
    // The host's own row can be selected, but the comparison with his nickname keeps him from
    // removing himself.
    ShowLobbyItem(s->m_lobbyKick, host && m_bPlayerSelected && !launching && m_selectedPlayer != (ownName ? ownName : ""));

    if (stateaccess::Clicked(s->m_lobbyBack) || (escape && mponline::Elapsed() > 500)) {
        mponline::EndAutoLogin();
        if (mp) mp->m_bReturnToLobby = false;
        menus->GoBack();
        int target = host ? 9 : 19;
        if (g_bQuickRaceLobby) {
            g_bQuickRaceLobby = 0;
            target = 16;
        } else {
            menus->ResetToPage(host ? 41 : 30);
        }
        mponline::ChangeState(target);
        lobby->SetLobbyState(kLobbyLeaving, kLobbyIdle);
        lobby->LeaveLobby();
        mponline::ResetClock();
        return;
    }
    // The garage, the controls and the friends list, each on its page.
    const struct {
        MenuButton* button;
        int page, screen;
    } opens[] = {{s->m_lobbyGarage, 10, 39}, {s->m_lobbyControls, 14, 31}, {s->m_lobbyFriends, 33, 21}};
    for (const auto& open : opens) {
        if (!LobbyPressed(open.button)) continue;
        mponline::ResetClock();
        mponline::GotoPage(open.page);
        game->ChangeScreen(open.screen);
    }
    if (LobbyPressed(s->m_lobbyStart)) {
        mponline::ResetClock();
        if (host) {
            // The launching state hides the host's buttons on the following frames, so the game is
            // not launched twice.
            lobby->SetLobbyState(kLobbyLaunching, kLobbyInRoom);
            lobby->LaunchLobbyGame();
        } else {
            lobby->SetLobbyState(kLobbySetStatus, kLobbyInRoom);
            lobby->SetReady();
        }
    }
    // The name is looked up among the present members. If that player has already left, no request
    // is sent; the selection is cleared either way.
    if (LobbyPressed(s->m_lobbyKick) && m_bPlayerSelected) {
        // The lobby removes a player by user id: the selected row's.
        for (int i = 0; i < members; ++i) {
            const LobbyMember* member = lobby->GetMember(i);
            if (member && member->nickname == m_selectedPlayer) {
                lobby->SetLobbyState(kLobbyKicking, kLobbyInRoom);
                lobby->KickOut(member->userId.c_str());
                break;
            }
        }
        if (s->m_lobbyPlayers) s->m_lobbyPlayers->SetSelected(-1);
        m_selectedPlayer.clear();
        m_bPlayerSelected = false;
    }
    if (s->m_lobbyPlayers && s->m_lobbyPlayers->WasSelected()) {
        const int row = s->m_lobbyPlayers->GetSelected();
        const LobbyMember* member = row >= 0 && row < members ? lobby->GetMember(row) : nullptr;
        // A row outside the member list clears the selection, which hides the kick button.
        m_bPlayerSelected = member != nullptr;
        m_selectedPlayer = member ? member->nickname : std::string();
    }
    // The host has no ready button, so his status is set here as soon as it is not 3. The waiting
    // test is repeated because a launch or a kick earlier in this frame may have opened a request.
    if (host && me && me->status != 3 && lobby->GetOnlineSubState() != kLobbyWaiting) {
        lobby->SetLobbyState(kLobbySetStatus, kLobbyInRoom);
        lobby->SetReady();
    }
}

// ---- the friends list ------------------------------------------------------------------------

namespace {
QVTovrinUserFriend* FriendComponent() {
    CQVLive* account = mponline::Account();
    return account ? account->GetUserFriend() : nullptr;
}
// When set, this function is used in place of the online message service; null means the service
// itself.
mponline::InvitationSender s_friendInvitationSender = nullptr;

bool SendFriendInvitation(const char* recipient, int type, const char* title, const char* text, int level,
                          bool byNumber) {
    if (s_friendInvitationSender) return s_friendInvitationSender(recipient, type, title, text, level, byNumber);
    OnlineServices* online = GetOnlineServices();
    // A missing link anywhere in this chain gives false, which the friends screen reports as a
    // failed send.
    QVTovrinMessage* message = online && online->m_statsObserver ? online->m_statsObserver->GetMessage() : nullptr;
    return message && message->SendOnlineMessage(recipient, type, title, text, level, byNumber);
}
} // namespace

void GS_MPOnlineFriendsList::FillList() {
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    MenuSelector* list = s ? s->m_friendsTable : nullptr;
    QVTovrinUserFriend* friends = FriendComponent();
    if (!list) return;
    // Without a friends component the count is 0, so the loop below does not touch the null
    // pointer.
    const int count = friends ? friends->getFriendCount() : 0;
    list->SetRowCount(count);
    for (int row = 0; row < count; ++row) {
        list->SetCellText(row, 0, std::to_string(row + 1));
        const char* name = friends->getFriendName(row);
        list->SetCellText(row, 1, name ? name : "");
        list->SetCellText(row, 2, LobbyText(mponline::FriendStatusText(friends->getFriendStatus(row))));
    }
}


// Passing null brings back sending through the message service.
void mponline::SetInvitationSender(InvitationSender send) { s_friendInvitationSender = send; }

void GS_MPOnlineFriendsList::Enter() {
    // The table is filled on entry and not in Update, so names and statuses are those of this
    // moment.
    GameState::Enter();
    // The friend picked on an earlier visit stays picked, as does the list's
    // row: the invite shows at once for them.
    FillList();
}

void GS_MPOnlineFriendsList::Update(int dtMs) {
    GameState::Update(dtMs);
    mponline::Tick(dtMs);
    CheckOnlineConnection();
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    if (!s) return;
    ShowLobbyItem(s->m_friendsInvite, !m_selectedFriend.empty());
    const bool escape = mponline::EscapeSound();
    if (stateaccess::Clicked(s->m_friendsBack) || (escape && mponline::Elapsed() > 500)) {
        mponline::ResetClock();
        mponline::GotoPage(-1);
        mponline::ChangeState(screenid::kOnlineLobbyRoom);
    }
    if (stateaccess::Clicked(s->m_inviteSentBack)) mponline::GotoPage(-1);
    if (LobbyPressed(s->m_friendsInvite) && !m_selectedFriend.empty()) {
        mponline::ResetClock();
        OnlineServices* online = GetOnlineServices();
        char text[256] = {};
        // A very long user name cuts the text short at 255 characters, still ended by a zero.
        std::snprintf(text, sizeof text, "%s invite you to play game.", online ? online->m_savedUserName : "");
        const bool sent = SendFriendInvitation(m_selectedFriend.c_str(), 8, kInviteTitle, text, -1, false);
        if (sent) {
            mponline::GotoPage(34);
        } else {
            // A refused send is said so, not confirmed.
            mponline::SetErrorText(mponline::kTextConnectionLost);
            mponline::GotoPage(38);
        }
    }
    if (s->m_friendsTable && s->m_friendsTable->WasSelected()) {
        QVTovrinUserFriend* friends = FriendComponent();
        const int row = s->m_friendsTable->GetSelected();
        // A row without a friend or a name empties the selection, which hides the invite button
        // again.
        const char* name = friends && row >= 0 && row < friends->getFriendCount() ? friends->getFriendName(row) : nullptr;
        m_selectedFriend = name ? name : "";
    }
}

// ---- the game server ----------------------------------------------------------------------

void GS_MPOnlineClientConnectToServer::Enter() {
    GameState::Enter();
    m_bFailed = false;
    OnlineServices* online = GetOnlineServices();
    CLobbySkin* lobby = stateaccess::Lobby();
    MpManager* mp = MpManager::GetInstance();
    if (online) {
        const char* address = lobby ? lobby->GetGameServerAddress() : "";
        std::memset(online->gameServerHost, 0, sizeof online->gameServerHost);
        // Copies one byte less than the buffer holds, because strncpy writes no final zero when
        // the source fills the space. The cleared last byte provides it.
        std::strncpy(online->gameServerHost, address ? address : "", sizeof online->gameServerHost - 1);
        online->gameServerPort = lobby ? lobby->GetGameServerPort2() : 0;
    }
    // Without services, address, port or manager there is nothing to connect to, so the state
    // fails before a client is started.
    if (!online || !online->gameServerHost[0] || online->gameServerPort == 0 || !mp) {
        Fail();
        return;
    }
    mp->MP_StartClientWiFi(false);
    Game* game = stateaccess::TheGame();
    PlayerProfile* profile = stateaccess::Profile();
    MpRaceManager* race = GetRaceManager();
    if (race && game) {
        const int car = game->GetSelectedCar(0);
        std::uint8_t details[5] = {};
        if (profile && car >= 0 && car < PlayerProfile::kCarCount) {
            // The fifth upgrade byte goes first and the other four follow, the same order as in
            // the local room: 1, 2, 3, 4, 9 becomes 9, 1, 2, 3, 4.
            details[0] = profile->carUpgrades[car][4];
            for (int i = 0; i < 4; ++i) details[i + 1] = profile->carUpgrades[car][i];
        }
        // Stored before Update makes the connection, so the player's car and upgrades are known by
        // then. The last value marks him as not ready.
        race->SetLocalPlayerDetails(car, details, 0);
    }
}

void GS_MPOnlineClientConnectToServer::Fail() {
    // Stops Update from looking for a server after the failure, which could otherwise move on from
    // the error page.
    m_bFailed = true;
    mponline::SetErrorText(mponline::kTextConnectionLost);
    mponline::GotoPage(38);
    mponline::ChangeScreen(screenid::kOnlineError);
}

void GS_MPOnlineClientConnectToServer::Update(int dtMs) {
    GameState::Update(dtMs);
    if (m_bFailed) return;
    // No back action and no time limit: the state waits for a game server.
    mponline::EscapeSound();
    Comms* comms = LobbyTransport();
    // Ends the frame until the transport knows a server; the first one known is then used.
    if (!comms || comms->CountKnownDevices() < 1) return;
    const int device = comms->GetKnownDeviceSlot(0);
    if (device < 0) return;
    if (comms->ConnectToServer(device)) {
        if (MenuManager* menus = stateaccess::Menus()) menus->ChangeScreen(36);
        mponline::ChangeScreen(screenid::kOnlineWaitingStart);
    } else {
        Fail();
    }
}

void GS_MPOnlineClientWaitingStart::Enter() {
    GameState::Enter();
    if (CLobbySkin* lobby = stateaccess::Lobby()) {
        lobby->SetLobbyState(kLobbySetStatus, kLobbyInRoom);
        // Takes back the ready status given in the room, so a guest who comes back to the lobby
        // has to confirm again before the host can start.
        lobby->SetNotReady();
    }
}

void GS_MPOnlineClientWaitingStart::Update(int dtMs) {
    GameState::Update(dtMs);
    Comms* comms = LobbyTransport();
    if (!comms || comms->m_state == Comms::kIdle || !comms->HasConnectedDevices()) return;
    auto fail = [] {
        mponline::SetErrorText(mponline::kTextConnectionLost);
        if (MenuManager* menus = stateaccess::Menus()) menus->ChangeScreen(38);
        mponline::ChangeScreen(screenid::kOnlineError);
    };
    int length = 0;
    int device = -1;
    while (const std::uint8_t* bytes = comms->QueueGet(&length, &device)) {
        // An empty message has no type byte to read.
        if (length < 1) continue;
        // The reader starts after the type byte, so OnStartLoading finds its data at the same
        // place as in the local room, where the type is read through the reader.
        MpMessageReader reader(const_cast<std::uint8_t*>(bytes) + 1, length - 1);
        switch (bytes[0]) {
        case mp::MP_MESSAGE_QUIT:
            fail();
            return;
        case mp::MP_MESSAGE_PLAYER_QUIT:
            comms->Log(1, "OnlineClientWaitingStart: Received MP_MESSAGE_PLAYER_QUIT\n");
            reader.ReadU8();
            break;
        case mp::MP_MESSAGE_SERVER_FULL:
            fail();
            break;
        case mp::MP_MESSAGE_STARTLOADING: {
            // A start the race manager refuses is never sent again (its
            // packet was acknowledged): the player is told, not left waiting.
            MpRaceManager* race = GetRaceManager();
            if (race && race->OnStartLoading(reader))
                mponline::ChangeScreen(screenid::kRaceLoad);
            else
                fail();
            return;
        }
        default:
            break;
        }
    }
}
