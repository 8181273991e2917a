// The account page (screen 15) and the login steps (screen 14), with what
// the online screens share.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "Network/GameStatsComponent.h"
#include "Network/LobbySkin.h"
#include "Network/OnlineServices.h"
#include "Network/QVLive.h"
#include "application/Application.h"
#include "application/ScreenIds.h"
#include "application/Game.h"
#include "application/StateManager.h"
#include "application/ShellCalls.h"
#include "menus/MenuManager.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSprite.h"
#include "menus/MenuToggle.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "platform/Platform.h"
#include "profile/PlayerProfile.h"
#include "profile/ProgressionUnlocks.h"
#include "states/KeyNames.h"
#include "states/MenuMainState.h"
#include "states/MpLocalStates.h"
#include "states/MpOnlineShared.h"
#include "states/MpOnlineStates.h"
#include "states/StateAccess.h"
#include "ui/TextManager.h"

namespace mponline {

namespace {
// Null means that no replacement query is installed, and FrenchLayout() then asks the platform
// layer.
bool (*s_frenchLayout)() = nullptr;
} // namespace

// Passing null puts the platform's own answer back. The pointer is called at each FrenchLayout()
// query, so the function must stay callable for as long as it is installed.
void SetFrenchLayoutQuery(bool (*query)()) { s_frenchLayout = query; }

bool FrenchLayout() { return s_frenchLayout ? s_frenchLayout() : platform::KeyboardLayoutIsFrench(); }

void Tick(int dtMs) {
    if (Application* app = GetApplication()) app->AddElapsed(dtMs);
}
// Without an application this gives 0, so a test such as Elapsed() > 500 fails and escape is
// ignored.
int Elapsed() {
    Application* app = GetApplication();
    return app ? app->GetElapsedCounter() : 0;
}
void ResetClock() {
    if (Application* app = GetApplication()) app->ResetElapsedCounter();
}
// The sound plays on each release of back, even when the caller then ignores the result because
// too little time has passed.
bool EscapeSound() {
    const bool escape = stateaccess::BackReleased();
    if (escape) stateaccess::PlayBackSound();
    return escape;
}
void SetErrorText(int textId) {
    MenuManager* menus = stateaccess::Menus();
    if (FrontEndMenuScreens* s = stateaccess::FrontScreens())
        if (s->m_messageBoxText) s->m_messageBoxText->SetStringId(textId);
    if (menus) menus->ProcessCommands();
}
// The button closes the page at once, but escape counts only after more than 500 ms on the clock.
// Callers reset the clock at the action before, so one press can't also dismiss the page that
// follows it.
bool ErrorPageClosed(bool escape) {
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    return (s && stateaccess::Clicked(s->m_messageBoxBack)) || (escape && Elapsed() > 500);
}
void ChangeScreen(int screen) {
    if (Game* game = stateaccess::TheGame()) game->ChangeScreen(screen);
}
// The value 2 marks a running automatic login, and EndAutoLogin() puts it back to 0. OpenPage()
// picks its way of changing the page by this.
bool AutoLoginRunning() { return g_nAutoLoginState == 2; }
void EndAutoLogin() { g_nAutoLoginState = 0; }
void OpenPage(int page) {
    MenuManager* menus = stateaccess::Menus();
    if (!menus) return;
    if (AutoLoginRunning())
        menus->SetTargetPage(page);
    else
        menus->GotoScreen(page);
}
// Callers only test the sign: below 0 leads to the multiplayer screens, 0 or more back to the
// shop. Without a menu manager the answer is the multiplayer one.
int ShopReturnMode() {
    MenuManager* menus = stateaccess::Menus();
    return menus ? menus->GetSavedSelection() : -1;
}
CQVLive* Account() {
    OnlineServices* online = GetOnlineServices();
    return online ? online->m_pQVLive : nullptr;
}
GameStatsComponent* Stats() {
    OnlineServices* online = GetOnlineServices();
    return online && online->m_statsObserver ? online->m_statsObserver->GetStats() : nullptr;
}
// The services hold both objects by raw pointer. Clearing the pointers makes Stats() return null
// afterwards and lets this run twice in a row, since deleting null does nothing.
void DropLobbyAndStats() {
    OnlineServices* online = GetOnlineServices();
    if (!online) return;
    delete online->m_statsObserver;
    online->m_statsObserver = nullptr;
    delete online->m_lobbySkin;
    online->m_lobbySkin = nullptr;
}

// Applies one released key to the field. The key code decides whether and how something is added,
// while keyText supplies the characters in most cases. Only passwords have their case set from
// shift; names keep the text as it comes, because Login() lower-cases them later.
void ApplyTypedKey(std::string& field, int key, const std::string& keyText, bool shift, bool frenchLayout,
                   bool password) {
    // Delete comes before the length test, so a full field can still be shortened. On an empty
    // field it does nothing.
    if (key == 127) {
        if (!field.empty()) field.pop_back();
        return;
    }
    // A field that holds more than 30 characters takes no more.
    if (static_cast<int>(field.size()) >= kAccountFieldMax) return;
    // Without shift, a text of two or more characters is dropped whole, so such a key can't put
    // several characters into the field at once.
    if (keyText.size() >= 2 && !shift) return;
    const bool digit = key >= '0' && key <= '9';
    const bool letter = key >= 'A' && key <= 'Z';
    // For example, key 65 with text "A" and no shift adds "a" to a password, but "A" to a name.
    auto cased = [&](std::string text) {
        if (password)
            for (char& c : text)
                c = static_cast<char>(shift ? std::toupper(static_cast<unsigned char>(c))
                                            : std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    // On the French layout the letter M arrives as code 186, outside the range 'A' to 'Z', so the
    // letter test below would miss it.
    if (frenchLayout && key == 186) {
        field += password ? (shift ? "M" : "m") : keyText;
    } else if (letter || (digit && !frenchLayout)) {
        field += cased(keyText);
    } else if (frenchLayout && digit && shift) {
        // French keyboards give digits only with shift, so the digit is taken from the key code
        // itself: code 55 adds '7'. Without shift a digit key adds nothing here.
        field += static_cast<char>(key);
    } else if (frenchLayout && key == 187 && shift) {
        field += '_';
    } else if (!frenchLayout && key == 135) {
        field += '_';
    }
    // The length was tested before adding, and a shifted key may bring a text of several
    // characters, so the end is cut back to the limit.
    if (static_cast<int>(field.size()) > kAccountFieldMax) field.resize(kAccountFieldMax);
}

// Gives only the text to display: the last 13 characters in capitals, so that the end being typed
// stays visible. A name of 15 characters shows its 3rd to 15th. The stored name is not changed.
std::string NameFieldText(const std::string& name) {
    std::string shown = name.size() > 13 ? name.substr(name.size() - 13) : name;
    for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return shown;
}

} // namespace mponline


namespace {

std::string LowerCased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
void SetLoginField(MenuSprite* field, const std::string& text) {
    if (field) field->SetText(text.c_str());
}
void SetLoginFieldState(MenuSprite* field, int state) {
    if (field) field->SetState(state);
}
// State 3 marks the field that receives typed keys, and state 2 is set when it stops doing so.
bool LoginFieldEditing(const MenuSprite* field) { return field && field->GetState() == 3; }
// Clearing the whole buffer first removes the rest of a longer old text and provides the final
// zero, which std::string::copy does not write. The size must be at least 1, or size - 1 wraps
// around.
void CopyLoginField(char* to, std::size_t size, const std::string& text) {
    std::memset(to, 0, size);
    text.copy(to, std::min(size - 1, static_cast<std::size_t>(mponline::kAccountFieldMax)));
}

} // namespace

// ---- the account page ------------------------------------------------------------------

void GS_MPOnlineLogin::FillFields() {
    // The remember box decides which way the data goes: when on, the saved account fills the typed
    // strings; when off, the typed strings and the saved account are both wiped.
    OnlineServices* online = GetOnlineServices();
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    const bool remember = s && s->m_onlineLoginRemember && s->m_onlineLoginRemember->IsOn();
    if (remember && online) {
        // strnlen bounds the read, so a buffer filled up to the limit without a zero is not read
        // past it.
        m_userName.assign(online->m_savedUserName, strnlen(online->m_savedUserName, mponline::kAccountFieldMax));
        m_password.assign(online->m_savedPassword, strnlen(online->m_savedPassword, mponline::kAccountFieldMax));
    } else {
        m_userName.clear();
        m_password.clear();
        if (online) {
            std::memset(online->m_savedUserName, 0, sizeof online->m_savedUserName);
            std::memset(online->m_savedPassword, 0, sizeof online->m_savedPassword);
        }
    }
    if (!s) return;
    std::string upper = m_userName;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    SetLoginField(s->m_onlineLoginName, upper);
    // The password is shown as one dash for each character, so the menu field never holds the real
    // text.
    SetLoginField(s->m_onlineLoginPassword, std::string(m_password.size(), '-'));
}

void GS_MPOnlineLogin::Enter() {
    GameState::Enter();
    m_bErrorShown = false;
    // The saved credentials are read in the first Update() rather than here, where the shortcut to
    // the login steps is also decided.
    m_bFirstFrame = true;
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    if (OnlineServices* online = GetOnlineServices())
        online->m_rememberLogin = s && s->m_onlineLoginRemember && s->m_onlineLoginRemember->IsOn() ? 1 : 0;
    FillFields();
}

void GS_MPOnlineLogin::Resume() {
    m_bFirstFrame = false;
    FillFields();
}

void GS_MPOnlineLogin::ShowError(int textId) {
    mponline::SetErrorText(textId);
    mponline::GotoPage(38);
    m_bErrorShown = true;
}

// The services' account from the typed one; false (with the error shown)
// for a missing name or password.
bool GS_MPOnlineLogin::Login() {
    // This only checks and stores the input; the request itself is sent by step 1 of the login
    // panel. The name is copied here in lower case, while the password is already in the services'
    // buffer, because Update() copies it after each batch of keys.
    OnlineServices* online = GetOnlineServices();
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    if (!online || !s) return false;
    CopyLoginField(online->m_savedUserName, sizeof online->m_savedUserName, LowerCased(m_userName));
    const std::size_t name = strnlen(online->m_savedUserName, sizeof online->m_savedUserName);
    const std::size_t password = strnlen(online->m_savedPassword, sizeof online->m_savedPassword);
    // The visible field must hold text too, so a stored account alone is not enough when the field
    // on the page is blank.
    const bool nameField = s->m_onlineLoginName && !s->m_onlineLoginName->GetText().empty();
    const bool passwordField = s->m_onlineLoginPassword && !s->m_onlineLoginPassword->GetText().empty();
    if (name == 0 || !nameField) {
        ShowError(mponline::kTextNoUserName);
        return false;
    }
    if (password == 0 || !passwordField) {
        ShowError(mponline::kTextNoPassword);
        return false;
    }
    return true;
}

void GS_MPOnlineLogin::Update(int dtMs) {
    GameState::Update(dtMs);
    mponline::Tick(dtMs);
    const bool escape = mponline::EscapeSound();
    Application* app = GetApplication();
    OnlineServices* online = GetOnlineServices();
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    MenuManager* menus = stateaccess::Menus();
    Game* game = stateaccess::TheGame();
    // The services are left out of this test on purpose of the code below, which checks online
    // separately wherever it is used.
    if (!app || !s || !menus || !game) return;

    // While the message is up nothing else on the page reacts, so clicks and keys can't change the
    // fields behind it.
    if (m_bErrorShown) {
        if (mponline::ErrorPageClosed(escape)) {
            mponline::ResetClock();
            m_bErrorShown = false;
            mponline::GotoPage(-1);
        }
        return;
    }
    if (m_bFirstFrame) {
        if (online && online->LoadCredentials() && online->m_rememberLogin == 1) {
            if (s->m_onlineLoginRemember) s->m_onlineLoginRemember->SetOn(true);
            // With remembered credentials and 7 in the previous-screen slot, the page is skipped
            // and the login starts directly. This bypasses Login(), which is why the panel checks
            // name and password again. The flag stays set on this path, and Resume() clears it.
            if (game->GetRaceSetupValue(Game::kPreviousScreenSlot) == 7) {
                menus->SetTargetPage(27);
                game->ChangeScreen(screenid::kOnlineLoginPanel);
                return;
            }
        }
        m_bFirstFrame = false;
    }
    if (s->m_onlineLoginRemember && s->m_onlineLoginRemember->WasToggled() && online)
        online->m_rememberLogin = s->m_onlineLoginRemember->IsOn() ? 1 : 0;

    if (stateaccess::Clicked(s->m_onlineLoginBack) || escape) {
        // Without the remember box the fields are blanked on leaving, so the typed account is not
        // left on the page.
        if (!s->m_onlineLoginRemember || !s->m_onlineLoginRemember->IsOn()) {
            SetLoginField(s->m_onlineLoginName, "");
            SetLoginField(s->m_onlineLoginPassword, "");
        }
        mponline::EndAutoLogin();
        mponline::GotoPage(-1);
        mponline::ChangeState(mponline::ShopReturnMode() < 0 ? screenid::kMultiplayerMain : screenid::kShop);
        return;
    }
    // Selecting one field always takes the other out of state 3, so only one of the two blocks
    // below consumes the typed keys. If both clicks came in one frame, the password would win.
    if (stateaccess::Clicked(s->m_onlineLoginName)) {
        SetLoginFieldState(s->m_onlineLoginPassword, 2);
        SetLoginFieldState(s->m_onlineLoginName, 3);
        app->ClearKeyReleased();
    }
    if (stateaccess::Clicked(s->m_onlineLoginPassword)) {
        SetLoginFieldState(s->m_onlineLoginName, 2);
        SetLoginFieldState(s->m_onlineLoginPassword, 3);
        app->ClearKeyReleased();
    }
    // Asked once per frame, so the text lookup and ApplyTypedKey() use the same layout for all
    // keys of the batch.
    const bool french = mponline::FrenchLayout();
    auto keyText = [&](int key) {
        TextManager* texts = GetTextManager();
        const char* text = texts ? texts->GetString(KeyCharToTextId(key, french)) : nullptr;
        // A missing text becomes an empty string, as building a std::string from null is not
        // allowed. Such a key then adds nothing, apart from the characters that ApplyTypedKey()
        // takes from the code itself.
        return std::string(text ? text : "");
    };
    // Every key released since the last frame goes into the field, in the
    // order typed: a quick typist releases several keys within one frame.
    if (LoginFieldEditing(s->m_onlineLoginName) && app->GetFlag()) {
        for (const TypedKey& key : app->TakeTypedKeys())
            mponline::ApplyTypedKey(m_userName, key.code, keyText(key.code), key.shift, french, false);
        // m_userName keeps the full name; the field gets only the shortened capitals.
        SetLoginField(s->m_onlineLoginName, mponline::NameFieldText(m_userName));
        app->ClearKeyReleased();
    }
    if (LoginFieldEditing(s->m_onlineLoginPassword) && app->GetFlag()) {
        for (const TypedKey& key : app->TakeTypedKeys())
            mponline::ApplyTypedKey(m_password, key.code, keyText(key.code), key.shift, french, true);
        // Login() and the panel read the password from this buffer and not from m_password, so it
        // must follow each change.
        if (online) CopyLoginField(online->m_savedPassword, sizeof online->m_savedPassword, m_password);
        SetLoginField(s->m_onlineLoginPassword, std::string(m_password.size(), '-'));
        app->ClearKeyReleased();
    }
    if (stateaccess::Clicked(s->m_onlineLoginSubmit)) {
        SetLoginFieldState(s->m_onlineLoginName, 2);
        SetLoginFieldState(s->m_onlineLoginPassword, 2);
        // The clock restarts before Login(), so escape has to wait its 500 ms both on an error
        // page and on the login panel.
        mponline::ResetClock();
        if (Login()) {
            mponline::GotoPage(27);
            game->ChangeScreen(screenid::kOnlineLoginPanel);
        }
    }
    if (stateaccess::Clicked(s->m_onlineLoginLinkA) || stateaccess::Clicked(s->m_onlineLoginLinkB)) {
        TextManager* texts = GetTextManager();
        shell::OpenQvLive(mainmenu::AccountPageLanguage(texts ? texts->GetLanguage() : 0));
    }
    // Runs at the end of each full frame, so a key released while no field was being edited does
    // not wait for a later one.
    app->ClearKeyReleased();
}

// ---- the login steps ---------------------------------------------------------------------

void GS_MPOnlineLoginPanel::Enter() {
    GameState::Enter();
    m_step = 1;
    m_bErrorShown = false;
    OnlineServices* online = GetOnlineServices();
    // Error 101 is kept because step 1 looks for it to decide whether to leave the message text
    // alone. Other old errors are cleared before the new attempt.
    if (online && online->m_configObserver && online->m_configObserver->m_lastError != 101)
        online->m_configObserver->m_lastError = 0;
}

// A textId of 0 opens the error page with the text that the message box already holds.
void GS_MPOnlineLoginPanel::ShowError(int textId) {
    if (textId) mponline::SetErrorText(textId);
    if (MenuManager* menus = stateaccess::Menus()) menus->ChangeScreen(38);
    m_bErrorShown = true;
}

// Signs out only when the services are ready and have an account, but drops the lobby and
// statistics objects in either case, so a new attempt starts without them.
void GS_MPOnlineLoginPanel::Abandon() {
    OnlineServices* online = GetOnlineServices();
    if (online && online->IsReady() && online->m_pQVLive) online->m_pQVLive->SignOut(true);
    mponline::DropLobbyAndStats();
}

void GS_MPOnlineLoginPanel::Update(int dtMs) {
    GameState::Update(dtMs);
    mponline::Tick(dtMs);
    const bool escape = mponline::EscapeSound();
    // The steps stand still while an error is shown. Closing it ends the attempt as a whole: there
    // is no retry from here, only the way back to the account page.
    if (m_bErrorShown) {
        if (mponline::ErrorPageClosed(escape)) {
            mponline::ResetClock();
            mponline::EndAutoLogin();
            Abandon();
            mponline::GotoPage(-1);
            mponline::ChangeState(screenid::kOnlineLogin);
        }
        return;
    }
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    if ((s && stateaccess::Clicked(s->m_loginPanelBack)) || (escape && mponline::Elapsed() > 500)) {
        mponline::ResetClock();
        Abandon();
        mponline::EndAutoLogin();
        if (MenuManager* menus = stateaccess::Menus()) menus->PopToPage(26);
        mponline::ChangeState(screenid::kOnlineLogin);
        return;
    }
    RunStep();
}

// Called once per frame and never blocks: a step that is still waiting returns with m_step
// unchanged and is tried again next frame. The order is login and lobby server (1 and 2), lobby
// connection (3), sending the statistics (4) and reading the own rank (5). Step 0 does nothing and
// marks the end.
void GS_MPOnlineLoginPanel::RunStep() {
    OnlineServices* online = GetOnlineServices();
    if (!online) return;
    CQVLive* account = online->m_pQVLive;
    switch (m_step) {
    case 1: {
        if (!online->IsReady() || !account) {
            ServerConfigObserver* config = online->m_configObserver;
            // Not being ready is no failure while the configuration is still being fetched. Once
            // the fetch is over without an account, the error is shown.
            if (config && config->m_fetchState == kConfigFetching) return;
            ShowError(config && config->m_lastError == 101 ? 0 : mponline::kTextLoginFailed);
            return;
        }
        const std::size_t name = strnlen(online->m_savedUserName, sizeof online->m_savedUserName);
        const std::size_t password = strnlen(online->m_savedPassword, sizeof online->m_savedPassword);
        if (name == 0) {
            ShowError(mponline::kTextNoUserName);
            return;
        }
        if (password == 0) {
            ShowError(mponline::kTextNoPassword);
            return;
        }
        account->SetUserName(online->m_savedUserName);
        account->SetPassword(online->m_savedPassword);
        // Recorded before the request so that step 2 can tell whether a success belongs to the
        // login or to the lobby server request.
        account->SetOperation(kQVLiveLogin, kQVLiveNone);
        account->Login();
        if (Application* app = GetApplication())
            app->SaveQVLiveAccount(online->m_savedUserName, online->m_savedPassword, online->m_rememberLogin != 0);
        m_step = 2;
        return;
    }
    case 2: {
        if (!account) return;
        const std::uint32_t status = account->GetRequestStatus();
        // The error number is read only once the request is no longer busy.
        if (status == kQVLiveBusy) return;
        const int result = account->GetErrorID();
        if (result == 49) {
            ShowError(mponline::kTextLoginRefused49);
            return;
        }
        if (result == 67) {
            ShowError(mponline::kTextLoginRefused67);
            return;
        }
        // A failed request that gave no reason fails like any other.
        if (result != 0 || status == kQVLiveFailed) {
            ShowError(mponline::kTextLoginFailed);
            return;
        }
        if (status != kQVLiveSucceeded) return;
        // Two requests end in this step. After the login succeeds, m_step stays 2, so the lobby
        // server's answer passes through the same status and error checks and then goes on below.
        if (account->GetOperation() == kQVLiveLogin) {
            online->SaveCredentials();
            // A login that came from the shop needs no lobby: it goes straight to the purchase
            // screen, and step 0 stops the sequence.
            if (mponline::ShopReturnMode() < 0) {
                account->RequestLobbyServer();
            } else {
                if (MenuManager* menus = stateaccess::Menus()) menus->ChangeScreen(22);
                mponline::ChangeScreen(screenid::kShopBuy);
                m_step = 0;
            }
            return;
        }
        if (account->GetOperation() != kQVLiveLobbyServer) return;
        // The old objects are deleted before their pointers are overwritten, or a repeated login
        // would leak them. Both new ones take their data from the account, so they can be built
        // only after the lobby server request has succeeded.
        delete online->m_statsObserver;
        online->m_statsObserver =
            new StatsObserver(account->GetAccountUser(), static_cast<int>(account->GetAccountGameID()));
        delete online->m_lobbySkin;
        online->m_lobbySkin =
            new CLobbySkin(account->GetFriendList(), account->GetLobbyAddress(), account->GetAccountUser(),
                           static_cast<int>(account->GetAccountGameID()), account->GetUserNumber());
        // Step 3 reads the sub-state, so the connecting state is set before Connect() starts the
        // work.
        online->m_lobbySkin->SetLobbyState(kLobbyConnecting, kLobbyNotConnected);
        online->m_lobbySkin->Connect();
        m_step = 3;
        return;
    }
    case 3: {
        CLobbySkin* lobby = online->m_lobbySkin;
        if (!lobby) return;
        if (lobby->GetOnlineSubState() == kLobbyFailed) {
            m_step = 0;
            ShowError(mponline::kTextLoginFailed);
            return;
        }
        if (lobby->GetOnlineSubState() != kLobbyDone) return;
        GameStatsComponent* stats = mponline::Stats();
        PlayerProfile* profile = stateaccess::Profile();
        if (stats && profile) {
            int medals = 0;
            // Counts the events with a medal, not their values: entries 3, 0 and 1 give 2.
            for (std::uint8_t medal : profile->medals) medals += medal != 0 ? 1 : 0;
            int laps[PlayerProfile::kBestTimes];
            for (int i = 0; i < PlayerProfile::kBestTimes; ++i) {
                const std::uint32_t time = profile->bestTimes[i];
                // A time of 0 or one too large for a signed int is sent as "no lap time". A stored
                // 65000 goes through unchanged, while 0x80000000 would turn negative in the cast.
                laps[i] = time == 0 || time > 0x7fffffffu ? kStatsNoLapTime : static_cast<int>(time);
            }
            stats->SendSinglePlayerStats(profile->cash, medals, profile->GetBestDrift(), laps);
        }
        m_step = 4;
        return;
    }
    case 4: {
        GameStatsComponent* stats = mponline::Stats();
        if (!stats) return;
        // A failed record also lets the sequence go on, so refused statistics don't keep the
        // player offline. Any other state means waiting.
        if (stats->GetState() != kStatsRecordAccepted && stats->GetState() != kStatsFailed) return;
        stats->SendGetScoresWithOwnRank(11, 1, 0);
        m_step = 5;
        return;
    }
    case 5: {
        GameStatsComponent* stats = mponline::Stats();
        if (!stats) return;
        const bool received = stats->GetState() == kStatsOwnRankReceived;
        // A refused board is never asked for again: the player goes online
        // at the level the profile already holds instead of waiting here.
        if (!received && stats->GetState() != kStatsFailed) return;
        // Set before the page changes, so further updates of this state can't open the online
        // screen a second time.
        m_step = 0;
        // The profile's level is replaced only by a score that really arrived; after a failure
        // GetOwnScore() is not used.
        if (received) ProgressionUnlocks::SetLevel(ProgressionUnlocks::GetRecord(), stats->GetOwnScore());
        mponline::OpenPage(28);
        mponline::ChangeScreen(screenid::kOnlineMain);
        return;
    }
    default:
        return;
    }
}
