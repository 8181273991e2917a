/*
 * Runs the language page and carries out a language change. Enter lays out the title and the
 * flags, Update turns a click into a call of ChooseLanguage and handles leaving, and
 * ChooseLanguage passes the choice on to key bindings, texts, profile, sprites and fonts. While
 * the profile's languageUnknown is set, leaving is blocked; the first choice clears it and the
 * next Update leaves. On other visits the page stays open after a choice until the player goes
 * back.
 */
#include "states/LanguageState.h"

#include "application/Application.h"
#include "application/ScreenIds.h"
#include "application/Game.h"
#include "menus/MenuText.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "states/FrontEndAccess.h"
#include "ui/TextManager.h"
#include "zorvex/video/IVideoDriver.h"

using namespace frontend;

namespace {

constexpr int kOptionsPage = 11;
constexpr int kTitleText = 0x4010B;
// The title in the big white font of the other pages' titles: the page is
// drawn on the backdrop's quad a little smaller than the screen, where the
// small font's thin strokes fade to grey.
constexpr int kTitleFont = 0;
// The menus' language sprite row, which holds three frames per flag.
constexpr int kFlagSpriteSet = 1;
constexpr int kFlagSound = 347;
constexpr int kBackSound = 330;

} // namespace

void GS_Language::Enter() {
    GameState::Enter();
    MenuManager* menus = Menus();
    if (FrontEndMenuScreens* screens = FrontScreens()) {
        if (MenuSprite* back = screens->m_languageBack) {
            // Without an earlier page there is nothing to go back to, so the button is both hidden
            // and disabled.
            const bool below = menus && menus->GetPreviousPageId() >= 0;
            back->SetVisible(below);
            back->SetEnabled(below);
        }
        if (screens->m_languageTitle) screens->m_languageTitle->SetLayout(kTitleText, kFlagSpriteSet, 0, 0, 1, 1, kTitleFont, 0);
        for (int n = 1; n <= kLanguages; ++n) {
            MenuSprite* flag = screens->m_languageFlags[n - 1];
            if (!flag) continue;
            // Each flag owns three consecutive frames starting at 3 * (n - 1), so flag 2 uses 3, 4
            // and 5.
            const int first = 3 * (n - 1);
            flag->SetLayout(kFlagSpriteSet, 0, n, first, first, first + 1, first + 2, first, -1, 0, 0, 0, kFlagSound);
        }
    }
    m_bLeaveNextFrame = false;
}

void GS_Language::Update(int dtMs) {
    GameState::Update(dtMs);
    const bool escape = BackReleased();
    if (escape) PlaySound(kBackSound);
    FrontEndMenuScreens* screens = FrontScreens();
    PlayerProfile* profile = Profile();
    const bool pending = profile && profile->languageUnknown;
    if (!pending && ((screens && Clicked(screens->m_languageBack)) || escape || m_bLeaveNextFrame)) {
        m_bLeaveNextFrame = false;
        MenuManager* menus = Menus();
        // Read before GotoPage(-1) leaves the page, since the id is relative to the page shown
        // now.
        const int previous = menus ? menus->GetPreviousPageId() : -1;
        GotoPage(-1);
        if (previous == kOptionsPage) ChangeState(screenid::kMenuMainBack);
    }
    if (!screens) return;
    int language = 0;
    for (int n = 1; n <= kLanguages; ++n)
        if (Clicked(screens->m_languageFlags[n - 1])) language = n;
    if (language == 0) return;
    if (pending) {
        m_bLeaveNextFrame = true;
        // Cleared before ChooseLanguage saves the profile, so that the save does not happen with
        // the choice still marked as open.
        profile->languageUnknown = 0;
    }
    ChooseLanguage(language);
}

void GS_Language::ChooseLanguage(int language) {
    PlayerProfile* profile = Profile();
    if (profile) {
        // The driving keys that lie elsewhere on a French keyboard.
        if (language == kFrench) {
            profile->SetKeyBinding(12, 'Z');
            profile->SetKeyBinding(14, 'Q');
        } else {
            profile->SetKeyBinding(12, 'W');
            profile->SetKeyBinding(14, 'A');
            profile->SetKeyBinding(9, 'C');
        }
    }
    TextManager* texts = GetTextManager();
    if (texts) texts->SetLanguage(language);
    Game* game = Game::GetInstance();
    // Bindings and texts change without a save manager too; only storing the language depends on
    // one.
    if (game && game->GetSaveManager() && profile) {
        profile->SetLanguage(language);
        SaveProfile();
    }
    MenuManager* menus = Menus();
    if (menus) menus->UpdateLanguageSprites();
    if (texts) texts->ReloadLanguage();
    if (Application* app = Application::GetInstance()) app->LoadFonts(false);
    // Pages are redrawn only after sprites, texts and fonts have all been switched, so that they
    // do not mix two languages.
    if (menus) menus->SetRedrawPages(true);
    if (zorvex::video::IVideoDriver* driver = GetVideoDriver()) driver->releaseUnusedResources();
}
