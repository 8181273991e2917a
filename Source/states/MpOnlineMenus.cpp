// The online main menu (screen 16) and the leaderboards (screen 18).
#include <cstdio>
#include <cstring>
#include <memory>

#include "Network/GameStatsComponent.h"
#include "Network/LobbySkin.h"
#include "Network/MpManager.h"
#include "Network/OnlineServices.h"
#include "Network/QVLive.h"
#include "Online/QVTovrinLobbyParameter.h"
#include "Online/QVTovrinUser.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "data/TrackList.h"
#include "menus/MenuButton.h"
#include "menus/MenuManager.h"
#include "menus/MenuSelector.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "states/MpLocalStates.h"
#include "states/MpOnlineShared.h"
#include "states/MpOnlineStates.h"
#include "states/OnlineTexts.h"
#include "states/StateAccess.h"
#include "ui/TextManager.h"
#include "zorvex/IDevice.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace mponline {

namespace {
// The index is the leaderboard page and the value is the board requested from the statistics: page
// 0 asks for board 11, page 1 for 13, page 4 for 0 and page 14 for 10. The length 15 is repeated
// in BoardOfPage and, as page limits 13 and 14, in the leaderboard's Update, so all of them must
// change together.
constexpr int kBoards[15] = {11, 13, 12, 14, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
// The order matters: a code's position plus one is its flag frame, so "US" gives 1 and "AR" gives
// 2. Inserting or removing a code shifts the frames of all that follow. Each entry is two letters
// and the terminator.
constexpr char kCountries[][3] = {
    "US", "AR", "AU", "AT", "BE", "BW", "BR", "BG", "CF", "CM", "CA", "CL", "CO", "HR", "CZ", "DK", "DO",
    "FI", "FR", "EC", "EG", "SV", "EE", "DE", "GR", "GT", "GN", "HN", "HK", "HU", "IN", "ID", "IE", "IT",
    "CI", "JM", "JP", "JO", "KE", "LV", "LI", "LT", "LU", "MO", "MK", "MG", "MY", "ML", "MT", "MU", "MX",
    "MD", "ME", "NL", "NZ", "NI", "NE", "NO", "PA", "PY", "PE", "PH", "PL", "PT", "PR", "RO", "RU", "AS",
    "SN", "SG", "ZA", "ES", "SI", "SE", "CH", "TW", "TH", "TR", "AE", "GB", "UY", "VG", "VE", "KR", "ZH"};
// Boards 3 to 10 hold times in milliseconds, one board per track; BoardTitle subtracts 3 from the
// same range to get the track index.
bool TimeBoard(int board) { return board >= 3 && board <= 10; }
} // namespace

// A page outside 0..14 falls back to the first page's board instead of reading past the table.
int BoardOfPage(int page) { return page >= 0 && page < 15 ? kBoards[page] : kBoards[0]; }

int CountryFlagFrame(const char* code) {
    if (!code) return 1;
    // The comparison is exact, so a lower-case code counts as unknown and gets frame 1, which is
    // also the frame of "US".
    for (int i = 0; i < static_cast<int>(sizeof kCountries / sizeof kCountries[0]); ++i)
        if (std::strcmp(code, kCountries[i]) == 0) return i + 1;
    return 1;
}

std::string ScoreText(int board, int score) {
    char text[32];
    if (TimeBoard(board)) {
        const int minutes = score / 60000;
        // Minutes are not carried into hours. A score of 83456 gives 1 minute, 83 - 60 = 23
        // seconds and 456 milliseconds, shown as "01:23:456"; 3600000 shows as "60:00:000".
        std::snprintf(text, sizeof text, "%02d:%02d:%03d", minutes, score / 1000 - minutes * 60, score % 1000);
    } else {
        std::snprintf(text, sizeof text, "%d", score);
    }
    return text;
}

// The entry is touched only at the very end, once a texture exists. The text is decoded first, so
// a bad one costs no engine lookups, and each engine object is checked because the next is reached
// through it.
bool LoadAvatar(GameStatsComponent& stats, int entry, const char* text) {
    std::vector<char> bytes;
    if (!DecodeAvatarText(text, bytes)) return false;
    Game* game = stateaccess::TheGame();
    zorvex::IDevice* device = game ? game->GetDevice() : nullptr;
    zorvex::video::IVideoDriver* driver = device ? device->getVideoDriver() : nullptr;
    zorvex::video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
    if (!textures || !device->getFileSystem()) return false;
    boost::intrusive_ptr<zorvex::video::ITexture> texture =
        LoadAvatarTexture(*textures, *device->getFileSystem(), entry, bytes);
    if (!texture) return false;
    stats.SetEntryTexture(entry, texture);
    return true;
}

} // namespace mponline


// ---- the online main menu ---------------------------------------------------------------

void GS_MPOnlineMain::Enter() {
    GameState::Enter();
    if (MpManager* mp = MpManager::GetInstance()) mp->m_bOnlineMode = true;
}

void GS_MPOnlineMain::Update(int dtMs) {
    GameState::Update(dtMs);
    mponline::Tick(dtMs);
    CheckOnlineConnection();
    const bool escape = mponline::EscapeSound();
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    if (!s) return;
    CLobbySkin* lobby = stateaccess::Lobby();
    // The back sprite works at once, but Escape counts only after more than 500 ms of page time,
    // so a release just after the clock was restarted does not leave the menu. Tick has to run
    // earlier in the frame for Elapsed to include it.
    if (stateaccess::Clicked(s->m_onlineMainBack) || (escape && mponline::Elapsed() > 500)) {
        mponline::ResetClock();
        mponline::EndAutoLogin();
        // The lobby is used here, before DropLobbyAndStats deletes the lobby objects. Nothing
        // after that call may use the pointer, and the return keeps the button handling below from
        // doing so.
        if (lobby) lobby->AcknowledgeError(true);
        if (MpManager* mp = MpManager::GetInstance()) mp->m_bOnlineMode = false;
        mponline::DropLobbyAndStats();
        if (MenuManager* menus = stateaccess::Menus()) menus->PopToPage(26);
        mponline::ChangeState(screenid::kOnlineLogin);
        return;
    }
    if (s->m_onlineMainQuickRace && s->m_onlineMainQuickRace->WasActivated()) {
        mponline::ResetClock();
        if (lobby) {
            // A new query replaces the one an earlier search may have left, so quick race starts
            // without its filters. Query and lobby state are both set before the list is
            // requested.
            lobby->GetListQuery().query = std::make_unique<CLobbyParameterAndQuery>();
            lobby->SetLobbyState(kLobbyListB, kLobbyIdle);
            lobby->GetLobbyList();
        }
        mponline::ChangeScreen(screenid::kOnlineQuickRace);
    }
    // The automatic test login creates or joins a game by itself.
    const bool autoLogin = mponline::AutoLoginRunning();
    // Under the automatic login g_bAutoLoginCreate picks exactly one of this branch and the join
    // branch below, without a button press.
    if ((s->m_onlineMainCreate && s->m_onlineMainCreate->WasActivated()) || (autoLogin && g_bAutoLoginCreate)) {
        mponline::ResetClock();
        mponline::GotoPage(41);
        mponline::ChangeScreen(screenid::kCreateDetails);
    }
    if ((s->m_onlineMainJoin && s->m_onlineMainJoin->WasActivated()) || (autoLogin && !g_bAutoLoginCreate)) {
        mponline::ResetClock();
        mponline::OpenPage(30);
        mponline::ChangeScreen(screenid::kOnlineSelectCondition);
    }
    if (s->m_onlineMainLeaderboard && s->m_onlineMainLeaderboard->WasActivated()) {
        mponline::ResetClock();
        mponline::GotoPage(29);
        mponline::ChangeScreen(screenid::kOnlineLeaderboard);
    }
}

// ---- the leaderboards ---------------------------------------------------------------------

namespace {

// Either state means entries can be read: RequestBoard sends one of two requests, with or without
// the player's own rank.
bool LeaderboardArrived(const GameStatsComponent& stats) {
    return stats.GetState() == kStatsOwnRankReceived || stats.GetState() == kStatsListReceived;
}

// A null item is ignored, so callers can pass the screen's pointers unchecked.
void ShowBoardItem(MenuItem* item, bool visible) {
    if (item) item->SetVisible(visible);
}

std::string BoardTitle(int board) {
    TextManager* texts = GetTextManager();
    // A missing text manager or text becomes an empty string, since a std::string must not be
    // built from null.
    auto text = [&](int id) {
        const char* t = texts ? texts->GetString(id) : nullptr;
        return std::string(t ? t : "");
    };
    switch (board) {
    case 0: return text(0x5009A);
    case 1: return text(0x5009B);
    case 2: return text(0x5009C);
    case 11: return text(0x5009E);
    case 12: return text(0x5009F);
    case 13: return text(0x500A0);
    case 14: return text(0x500A1);
    default: break;
    }
    Game* game = stateaccess::TheGame();
    TrackList* tracks = game ? game->GetTrackList() : nullptr;
    // Only the time boards get here: board 3 names track 0 and board 10 names track 7, after a
    // common prefix and a space.
    return text(0x5009D) + " " + (tracks ? std::string(tracks->GetTrackName(board - 3)) : std::string());
}

} // namespace

void GS_MPOnlineLeaderboard::RequestBoard() {
    // The arrows and the view button wait for the board.
    if (FrontEndMenuScreens* s = stateaccess::FrontScreens()) {
        ShowBoardItem(s->m_leaderboardPrev, false);
        ShowBoardItem(s->m_leaderboardNext, false);
        ShowBoardItem(s->m_leaderboardView, false);
    }
    // Avatar progress belongs to the entries of one board, so a new request starts again at entry
    // 0 and step 0, dropping an exchange that was still under way.
    m_bAvatarsDone = false;
    m_avatarsFetched = 0;
    if (CQVLive* account = mponline::Account()) account->SetAvatarStep(0);
    GameStatsComponent* stats = mponline::Stats();
    // Without statistics the buttons hidden above stay hidden, because Update shows them again
    // only when a board has arrived.
    if (!stats) return;
    if (m_bAroundPlayer)
        stats->SendGetScoresWithOwnRank(mponline::BoardOfPage(m_page), 10, 0);
    else
        stats->SendGetScores(mponline::BoardOfPage(m_page), 5);
}

void GS_MPOnlineLeaderboard::Enter() {
    GameState::Enter();
    m_page = 0;
    m_bAroundPlayer = true;
    RequestBoard();
}

// Runs once a frame and advances at most one step, for one entry at a time. m_avatarsFetched is
// both the number of entries finished and the index of the current one. An empty board is done at
// the first call.
void GS_MPOnlineLeaderboard::FetchAvatars(GameStatsComponent& stats) {
    if (m_bAvatarsDone || !LeaderboardArrived(stats)) return;
    if (m_avatarsFetched >= stats.GetEntryCount()) {
        m_bAvatarsDone = true;
        return;
    }
    CQVLive* account = mponline::Account();
    QVTovrinUser* user = account ? account->GetUser() : nullptr;
    if (!user) return;
    // Step 0 asks by player name, step 2 asks with the avatar id that came back, and step 4 loads
    // the received data. Steps 1 and 3 are waits: they land in the default case, and this method
    // does not move on until the account's step has changed.
    switch (account->GetAvatarStep()) {
    case 0: {
        const char* name = stats.GetEntryName(m_avatarsFetched);
        user->sendGetUserAvatar(name ? name : "", false);
        account->SetAvatarStep(1);
        break;
    }
    case 2: {
        const char* id = user->getOtherAvatarId();
        user->sendGetUserAvatar(id ? id : "");
        account->SetAvatarStep(3);
        break;
    }
    case 4:
        // The result is ignored on purpose of progress: a picture that fails to load still counts
        // as fetched, so the next entry gets its turn and FillList shows the default picture for
        // this one.
        mponline::LoadAvatar(stats, m_avatarsFetched, user->getOtherAvatarData());
        account->SetAvatarStep(0);
        ++m_avatarsFetched;
        break;
    default:
        break;
    }
}

void GS_MPOnlineLeaderboard::FillList(GameStatsComponent& stats) {
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    MenuSelector* list = s ? s->m_leaderboardTable : nullptr;
    if (!list) return;
    const int count = stats.GetEntryCount();
    const int board = mponline::BoardOfPage(m_page);
    MenuManager* menus = stateaccess::Menus();
    Sprite* flags = menus ? menus->GetSpriteForSet(4) : nullptr;
    CQVLive* account = mponline::Account();
    OnlineServices* online = GetOnlineServices();
    const char* own = online ? online->m_savedUserName : "";
    (void)account;
    // The whole table is rewritten each frame, so avatars appear as they load. The selection is
    // cleared first and set again only if a row matches the player.
    list->SetRowCount(count);
    list->SetSelected(-1);
    for (int row = 0; row < count; ++row) {
        list->SetCellText(row, 0, std::to_string(stats.GetEntryRank(row)));
        // A loaded picture wins; a row already passed by FetchAvatars without one gets the default
        // frame, and the rest show the loading animation. With m_avatarsFetched at 2, row 1
        // without a texture is final and row 2 is still loading.
        if (auto texture = stats.GetEntryTexture(row))
            list->SetCellTexture(row, 1, texture, true);
        else if (row < m_avatarsFetched)
            list->SetCellFrame(row, 1, mponline::kDefaultAvatarFrame, true);
        else
            list->SetCellAnimation(row, 1, mponline::kAvatarLoadingAnimation, true);
        const char* name = stats.GetEntryName(row);
        list->SetCellText(row, 2, name ? name : "");
        if (flags) list->SetCellSprite(row, 3, flags);
        list->SetCellFrame(row, 3, mponline::CountryFlagFrame(stats.GetEntryCountry(row)), true);
        list->SetCellText(row, 4, mponline::ScoreText(board, stats.GetEntryScore(row)));
        // The player's row is found by rank or by saved name; an empty saved name matches nothing.
        // If several rows match, the last one stays selected.
        if (stats.GetEntryRank(row) == stats.GetOwnRank() || (name && *own && std::strcmp(name, own) == 0))
            list->SetSelected(row);
    }
}

void GS_MPOnlineLeaderboard::Update(int dtMs) {
    GameState::Update(dtMs);
    CheckOnlineConnection();
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    GameStatsComponent* stats = mponline::Stats();
    if (stats) {
        // Fetching comes before filling so that a picture loaded in this frame is already in the
        // table.
        FetchAvatars(*stats);
        FillList(*stats);
        if (s && LeaderboardArrived(*stats)) {
            if (s->m_leaderboardTitle) s->m_leaderboardTitle->SetString(BoardTitle(mponline::BoardOfPage(m_page)).c_str());
            if (s->m_leaderboardView) s->m_leaderboardView->SetStringId(m_bAroundPlayer ? 0x500A2 : 0x500A3);
            ShowBoardItem(s->m_leaderboardPrev, m_page > 0);
            // Page 13 is the last one with a next arrow, leading to page 14; page 0 has no
            // previous arrow.
            ShowBoardItem(s->m_leaderboardNext, m_page <= 13);
            ShowBoardItem(s->m_leaderboardView, true);
        }
    }
    const bool escape = mponline::EscapeSound();
    if (!s) return;
    // Unlike the main menu, this screen accepts Escape without a delay.
    if (stateaccess::Clicked(s->m_leaderboardBack) || escape) {
        mponline::GotoPage(-1);
        mponline::ChangeState(screenid::kOnlineMain);
        return;
    }
    bool restart = false;
    // The page limits are tested again here, so m_page stays within 0..14 whatever the arrows'
    // visibility.
    if (stateaccess::Clicked(s->m_leaderboardPrev) && m_page > 0) {
        --m_page;
        restart = true;
    }
    if (stateaccess::Clicked(s->m_leaderboardNext) && m_page < 14) {
        ++m_page;
        restart = true;
    }
    if (s->m_leaderboardView && s->m_leaderboardView->WasActivated()) {
        // The view changes but the page is kept, so the same board is requested in its other form.
        m_bAroundPlayer = !m_bAroundPlayer;
        restart = true;
    }
    // One request covers all the changes made in this frame.
    if (restart) RequestBoard();
}
