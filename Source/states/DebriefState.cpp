/*
 * Runs the screens after a race: the results, a page for each car or track won, and at times a
 * question page. Each press of the continue button moves one step along, from a due car to a due
 * track and then to LeaveDebrief, which picks the main menu, the question or the outro. Awards are
 * worked out from the career chapter, the last result and the profile, so an award already given
 * is no longer due at the next step. Three globals carry the state of the question between button
 * presses and frames. Enter freezes the race scene and pauses its sounds, and Exit releases both.
 */
#include "states/DebriefState.h"

#include <cstdio>
#include <string>

#include "cars/RaceCar.h"
#include "application/Application.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/GameUtils.h"
#include "application/StateManager.h"
#include "menuscreens/InGameMenuScreens.h"
#include "states/MenuMainState.h"
#include "states/OutroState.h"
#include "application/ShellCalls.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "data/CarDataFile.h"
#include "data/CareerData.h"
#include "data/TrackList.h"
#include "menus/MenuButton.h"
#include "menus/MenuManager.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/AchievementPopup.h"
#include "ui/SpriteFont.h"
#include "ui/TextManager.h"
#include "world/GameScene.h"
#include "world/RewindManager.h"
#include "world/SlowMotion.h"
#include "zorvex/video/IVideoDriver.h"

// Set by the no and later buttons. While it is set, LeaveDebrief passes the question by.
bool QuestionAskedThisRun = false;
// True while the question page is up; Render then leaves out the unlock banners.
bool QuestionShowing = false;
// Set by the yes button to put off leaving until the next Update.
bool QuestionLeavePending = false;

namespace {

constexpr int kResultsPage = 12;
constexpr int kUnlockPage = 13;
constexpr int kQuestionPage = 9;
constexpr int kOutroPage = 6;
// The chapter's event values 3 and 4: its reward car and track ids.
constexpr int kRewardCarValue = 2;
// These are zero-based indices, so the third value is read at 2 and the fourth at 3.
constexpr int kRewardTrackValue = 3;
// The banner line's colour and its vertical draw scale (the horizontal one
// is the application's).
const zorvex::video::SColor kBannerColour(255, 255, 220, 165);
constexpr float kBannerScaleY = 2.0f;

Game* TheGame() { return Game::GetInstance(); }

MenuManager* Menus() {
    Game* game = TheGame();
    return game ? game->GetMenuManager() : nullptr;
}

// Looked up again for each use, because Exit destroys the menu manager when the state is left and
// a stored pointer would dangle.
InGameMenuScreens* Pages() {
    MenuManager* menus = Menus();
    return menus ? menus->GetInGameScreens() : nullptr;
}

void GotoPage(int page) {
    if (MenuManager* menus = Menus()) menus->GotoScreen(page);
}

PlayerProfile* Profile() {
    Game* game = TheGame();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    return saves ? &saves->GetProfile() : nullptr;
}

void SaveProfile() {
    Game* game = TheGame();
    if (SaveManager* saves = game ? game->GetSaveManager() : nullptr) saves->Save();
}

void PlayAtOrigin(int uid) {
    Game* game = TheGame();
    if (SoundManager* sound = game ? game->GetSoundManager() : nullptr) {
        const zorvex::core::vector3df origin;
        sound->PlaySound(uid, &origin, 0.0f, 1.0f, 10.0f);
    }
}

// A missing text gives an empty string instead of null, so the result can go straight into a
// std::string.
const char* Text(int textId) {
    TextManager* texts = GetTextManager();
    const char* text = texts ? texts->GetString(textId) : nullptr;
    return text ? text : "";
}

// A label and a value joined by one space.
std::string Line(int labelId, const char* value) { return std::string(Text(labelId)) + " " + value; }

// The result is copied into a string because the buffer ends with the call. It starts zeroed, so
// it is a valid empty text even if nothing is written.
std::string Money(int amount) {
    char buffer[64] = {};
    TextManager::FormatMoney(amount, buffer, sizeof buffer, 2);
    return buffer;
}

// The award is kept, sounded and shown on its unlock screen.
void ShowUnlockPage(Game& game, int screen) {
    // Saves before the screen changes, so callers must have entered the award in the profile by
    // now.
    SaveProfile();
    PlayAtOrigin(GS_Debrief::kAwardSound);
    game.ChangeScreen(screen, false);
    GotoPage(kUnlockPage);
}

bool Clicked(MenuButton* button) { return button && button->WasActivated(); }

void EndRaceTime() {
    StopSlowMotion();
    if (RewindManager* rewind = RewindManager::GetInstance()) rewind->EndRewind();
}

int CurrentScreen() {
    Game* game = TheGame();
    StateManager* states = game ? game->GetStateManager() : nullptr;
    return states ? states->GetCurrentScreenId() : 0;
}

} // namespace

// A chapter has five events: events 5 to 9 belong to chapter 1, and event 45 opens chapter 9. Null
// outside a career race, for a negative event and past the end of the career list, and the award
// code takes null as no award.
const CareerEvent* GS_Debrief::Chapter() {
    Game* game = TheGame();
    if (!game || !game->IsCareerRace()) return nullptr;
    const int event = game->GetCareerEventIndex();
    if (event < 0) return nullptr;
    const std::size_t chapter = static_cast<std::size_t>(event / 5);
    const CareerList& career = game->GetCareer();
    return chapter < career.size() ? &career[chapter] : nullptr;
}

void GS_Debrief::Enter() {
    GameState::Enter();
    Game* game = TheGame();
    if (!game) return;
    game->SetPopupFlag(true);
    if (GameScene* scene = game->GetScene()) scene->SetFrozen(true);
    if (SoundManager* sound = game->GetSoundManager()) {
        // The pause comes before the enter sound, which it would otherwise silence too.
        sound->PauseAllSounds(0.0f);
        sound->PlaySound2D(kEnterSound, 0.0f);
        sound->ResumeMusic(0.1f);
    }
    GotoPage(kResultsPage);
    FillResultTexts();
    // -1 stands for nothing unlocked. AwardCar and AwardTrack store a row here, and Render draws a
    // banner only for a row of 0 or more.
    m_nUnlockedCar = -1;
    m_nUnlockedTrack = -1;
    // The results are shown without the race's bars.
    if (CameraManager* camera = game->GetCameraManager()) camera->HideLetterbox();
}

void GS_Debrief::FillResultTexts() {
    Game* game = TheGame();
    InGameMenuScreens* pages = Pages();
    if (!game || !pages) return;
    // The place names follow the label in the text table: a result of 1 takes the text one id
    // after the label, a result of 3 the text three ids after it.
    if (pages->m_debriefLine[0])
        pages->m_debriefLine[0]->SetString(Line(kPositionText, Text(kPositionText + game->m_lastResult)).c_str());
    if (pages->m_debriefLine[1])
        pages->m_debriefLine[1]->SetString(Line(kCashText, Money(game->m_raceEarnings).c_str()).c_str());
    // A bonus of zero shows a text of its own instead of a zero amount.
    if (MenuText* bonus = pages->m_debriefLine[2]) {
        if (game->m_positionBonus != 0) {
            bonus->SetString(Line(kBonusText, Money(game->m_positionBonus).c_str()).c_str());
        } else {
            bonus->SetString("");
            bonus->SetStringId(kNoBonusText);
        }
    }
}

// Needs a place in the first three, a chapter with a reward car, and a car the player does not own
// yet. The chapter stores a car id, while the profile is indexed by the row that FindCar returns,
// hence the range check.
bool GS_Debrief::IsCarAwardDue() const {
    Game* game = TheGame();
    const CareerEvent* chapter = Chapter();
    PlayerProfile* profile = Profile();
    CarDataFile* cars = game ? game->GetCarData() : nullptr;
    if (!chapter || !profile || !cars || game->m_lastResult > 3) return false;
    const int carId = chapter->eventValues[kRewardCarValue];
    if (carId < 0) return false;
    const int row = cars->FindCar(carId);
    return row >= 0 && row < PlayerProfile::kCarCount && !profile->carOwned[row];
}

bool GS_Debrief::IsTrackAwardDue() const {
    Game* game = TheGame();
    const CareerEvent* chapter = Chapter();
    PlayerProfile* profile = Profile();
    TrackList* tracks = game ? game->GetTrackList() : nullptr;
    if (!chapter || !profile || !tracks) return false;
    const int trackId = chapter->eventValues[kRewardTrackValue];
    if (trackId < 0) return false;
    const int row = tracks->FindTrack(trackId);
    // The place in this race does not count here, only the points of the whole chapter, which must
    // be above the limit and not just equal to it. Chapter has already ruled out a negative event
    // index.
    return row >= 0 && row < PlayerProfile::kTrackCount && !profile->trackUnlocked[row] &&
           profile->GetEventPoints(game->GetCareerEventIndex() / 5) > kTrackAwardPoints;
}

// Does not look at the place or the ownership again, so callers ask IsCarAwardDue first.
void GS_Debrief::AwardCar() {
    Game* game = TheGame();
    const CareerEvent* chapter = Chapter();
    PlayerProfile* profile = Profile();
    CarDataFile* cars = game ? game->GetCarData() : nullptr;
    if (!chapter || !profile || !cars) return;
    const int row = cars->FindCar(chapter->eventValues[kRewardCarValue]);
    if (row < 0 || row >= PlayerProfile::kCarCount) return;
    // The car is the player's without payment.
    profile->carOwned[row] = 1;
    // Keeps the row, not the car id, because Render looks up the name by row. It is set before the
    // unlock page is opened.
    m_nUnlockedCar = row;
    ShowUnlockPage(*game, screenid::kDebriefCarUnlock);
}

void GS_Debrief::AwardTrack() {
    Game* game = TheGame();
    const CareerEvent* chapter = Chapter();
    PlayerProfile* profile = Profile();
    TrackList* tracks = game ? game->GetTrackList() : nullptr;
    if (!chapter || !profile || !tracks) return;
    const int row = tracks->FindTrack(chapter->eventValues[kRewardTrackValue]);
    if (row < 0 || row >= PlayerProfile::kTrackCount) return;
    profile->trackUnlocked[row] = 1;
    // Achievement 15 needs the tracks with ids 1 to 8 unlocked. The check follows the unlock above
    // so that the new track counts, and a track missing from the list counts as locked. It also
    // comes before ShowUnlockPage, whose save then includes the achievement.
    bool all = true;
    for (int id = 1; id <= 8 && all; ++id) {
        const int r = tracks->FindTrack(id);
        all = r >= 0 && r < PlayerProfile::kTrackCount && profile->trackUnlocked[r];
    }
    if (all) profile->UnlockAchievement(15);
    m_nUnlockedTrack = row;
    ShowUnlockPage(*game, screenid::kDebriefTrackUnlock);
}

// Chooses the way out. Event 7 returns to the menu, as only multiples of 5 go on. Event 10 in
// second place asks the question if it is still open and otherwise goes to the outro. Event 10 in
// fourth place returns to the menu.
void GS_Debrief::LeaveDebrief() {
    PlayAtOrigin(kLeaveSound);
    Game* game = TheGame();
    if (!game || !game->IsCareerRace()) {
        ReturnToMenu();
        return;
    }
    const int event = game->GetCareerEventIndex();
    // Past the last chapter's main race, the final ending comes once its
    // four events all have medals, whatever this race's place.
    if (event > 45 && GS_Outro::ChooseKindFor(event, Profile()) == GS_Outro::kFinalKind) {
        GoToOutro();
        return;
    }
    if (event % 5 != 0 || game->m_lastResult > 3) {
        ReturnToMenu();
        return;
    }
    PlayerProfile* profile = Profile();
    // Event 0 skips the question and goes straight to the outro. The pending flag is tested as
    // well because the yes button does not set QuestionAskedThisRun.
    if (event != 0 && profile && !profile->questionFlag && !QuestionAskedThisRun && !QuestionLeavePending) {
        GotoPage(kQuestionPage);
        // The state stays where it is; the answer calls LeaveDebrief again, which then gets past
        // this point.
        QuestionShowing = true;
        DestroyAchievementPopup();
        return;
    }
    GoToOutro();
}

void GS_Debrief::GoToOutro() {
    Game* game = TheGame();
    StateManager* states = game ? game->GetStateManager() : nullptr;
    if (!states) return;
    // The debriefing exits and the outro enters in this frame.
    states->ChangeState(screenid::kOutro);
    // Applies the change at once instead of leaving it pending, so the page below is chosen with
    // the outro already entered.
    states->ApplyPending();
    GotoPage(kOutroPage);
}

void GS_Debrief::ReturnToMenu() {
    Game* game = TheGame();
    if (!game) return;
    // Slow motion and a running rewind end before the screen changes, so neither carries over into
    // the menu.
    EndRaceTime();
    game->ReturnToScreen(screenid::kMenuMainLoad);
    CareerReturnFlag = game->IsCareerRace() ? 1 : 0;
}

void GS_Debrief::DestroyAchievementPopup() {
    // GetInstance only looks; GetOrCreate would build a popup just to release it.
    if (AchievementPopup::GetInstance()) AchievementPopup::Release();
}

// One press makes one step. With a car and a track both due, the first press opens the car page,
// the second the track page and the third leaves.
void GS_Debrief::OnContinue() {
    const int screen = CurrentScreen();
    if (screen == screenid::kDebrief) {
        if (IsCarAwardDue())
            AwardCar();
        else if (IsTrackAwardDue())
            AwardTrack();
        else
            LeaveDebrief();
    } else {
        OnUnlockOk();
    }
}

// After the car page a due track comes next. On a screen other than the two unlock screens this
// does nothing.
void GS_Debrief::OnUnlockOk() {
    const int screen = CurrentScreen();
    if (screen == screenid::kDebriefCarUnlock && IsTrackAwardDue())
        AwardTrack();
    else if (screen == screenid::kDebriefCarUnlock || screen == screenid::kDebriefTrackUnlock)
        LeaveDebrief();
}

void GS_Debrief::OnRetry() {
    Game* game = TheGame();
    if (!game) return;
    GotoPage(-1);
    EndRaceTime();
    game->ReturnToScreen(screenid::kRaceStartCamera);
    // FillResultTexts shows these two amounts, so the repeated race starts them from zero.
    game->m_raceEarnings = 0;
    game->m_positionBonus = 0;
}

// The codes do not simply follow the language numbers: languages 0 and 1 share code 0, language 2
// gives 1, and the last two are swapped, 8 giving 8 and 9 giving 7. A number outside 0 to 9 gives
// 0.
int GS_Debrief::QuestionLanguageCode(int language) {
    static constexpr int kCodes[10] = {0, 0, 1, 2, 3, 4, 5, 6, 8, 7};
    return language >= 0 && language < 10 ? kCodes[language] : 0;
}

// Button 1 is yes, 2 is no and 3 is later. Yes opens the outside page and leaves in the next
// Update, while the other two leave at once. No also marks the profile, so the question stays
// closed for that profile; later only holds it back for this run.
void GS_Debrief::OnQuestionButton(int button) {
    Game* game = TheGame();
    if (!game) return;
    if (button == 1) {
        std::printf("[QUESTION MENU]: Button YES.\n");
        if (SoundManager* sound = game->GetSoundManager()) sound->StopAllSounds(0.0f);
        TextManager* texts = GetTextManager();
        shell::OpenQZP(QuestionLanguageCode(texts ? texts->GetLanguage() : 0));
        QuestionLeavePending = true;
        QuestionShowing = false;
        return;
    }
    if (button != 2 && button != 3) return;
    std::printf(button == 2 ? "[QUESTION MENU]: Button NO.\n" : "[QUESTION MENU]: Button LATER.\n");
    if (button == 2)
        if (PlayerProfile* profile = Profile()) profile->questionFlag = 1;
    // Must be set before LeaveDebrief, which would otherwise bring up the question page again.
    QuestionAskedThisRun = true;
    QuestionShowing = false;
    LeaveDebrief();
}

void GS_Debrief::Update(int dtMs) {
    // The flag is cleared only after LeaveDebrief has read it. Cleared first, the question could
    // come up again, since the yes button leaves no other mark here.
    if (QuestionLeavePending) {
        LeaveDebrief();
        QuestionLeavePending = false;
        return;
    }
    GameState::Update(dtMs);
    Game* game = TheGame();
    InGameMenuScreens* pages = Pages();
    if (!game || !pages) return;
    // A negative event index means there is no career event to go on to, so the button reads as a
    // plain continue.
    if (pages->m_debriefRight)
        pages->m_debriefRight->SetStringId(game->GetCareerEventIndex() < 0 ? kContinueText : kNextEventText);
    const int screen = CurrentScreen();
    // One way on per frame: each path may leave the state.
    if (Clicked(pages->m_debriefRight) && (screen == screenid::kDebrief || screen == screenid::kDebriefCarUnlock ||
                                               screen == screenid::kDebriefTrackUnlock)) {
        OnContinue();
    } else if (Clicked(pages->m_debriefNextContinue)) {
        OnUnlockOk();
    } else if (Clicked(pages->m_debriefLeft)) {
        OnRetry();
    } else {
        // The question page's buttons: yes, no, later.
        MenuSprite* const question[3] = {pages->m_promoYes, pages->m_promoNo, pages->m_promoLater};
        // The position in the array plus one is the button number that OnQuestionButton expects.
        // The loop stops at the first click, because the answer may leave the state.
        for (int i = 0; i < 3; ++i)
            if (question[i] && question[i]->WasClicked()) {
                OnQuestionButton(i + 1);
                break;
            }
    }
}

void GS_Debrief::Render() {
    GameState::Render();
    Game* game = TheGame();
    Application* app = Application::GetInstance();
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    MenuManager* menus = Menus();
    SpriteFont* font = menus ? menus->GetFont(2) : nullptr;
    if (!game || !app || !driver || !font) return;
    const int screen = CurrentScreen();
    const char* name = nullptr;
    // Zero means no banner; the name is used only together with one.
    int banner = 0;
    if (screen == screenid::kDebriefCarUnlock && m_nUnlockedCar >= 0) {
        CarDataFile* cars = game->GetCarData();
        name = cars ? cars->GetCarString(m_nUnlockedCar, 1, 1) : nullptr;
        banner = kCarBannerText;
    } else if (screen == screenid::kDebriefTrackUnlock && m_nUnlockedTrack >= 0) {
        TrackList* tracks = game->GetTrackList();
        name = tracks ? tracks->GetTrackName(m_nUnlockedTrack) : nullptr;
        banner = kTrackBannerText;
    }
    driver->beginScene2D();
    // The banners draw at their own scale; the font is left as it was found.
    const float savedScaleY = font->GetScaleY(), savedScaleX = font->GetScaleX();
    // Applied again around each draw, so a line starts from the banner scale whatever the draw
    // before it did to the font.
    const auto bannerScale = [&] {
        font->SetScaleY(kBannerScaleY);
        font->SetScaleX(app->GetScaleX());
    };
    bannerScale();
    if (banner && !QuestionShowing) {
        const int x = app->GetVirtualWidth() / 2;
        const zorvex::video::SColor ownColour = font->GetColor();
        font->SetColor(kBannerColour);
        // The height follows the screen scale: at a vertical scale of 2 the banner is drawn at 170
        // and the name at 220.
        font->DrawString(Text(banner), x, static_cast<int>(85 * app->GetScaleY()), 17, 255, 0, 0x10000, nullptr);
        // Only the banner line is tinted; the name below it uses the font's own colour.
        font->SetColor(ownColour);
        bannerScale();
        if (name) font->DrawString(name, x, static_cast<int>(110 * app->GetScaleY()), 17, 255, 0, 0x10000, nullptr);
        bannerScale();
    }
    font->SetScaleY(savedScaleY);
    font->SetScaleX(savedScaleX);
    driver->endScene2D();
}

void GS_Debrief::Exit(bool leaving) {
    Game* game = TheGame();
    if (game) {
        game->SetPopupFlag(false);
        if (GameScene* scene = game->GetScene()) scene->SetFrozen(false);
    }
    GameState::Exit(leaving);
    // Matches the PauseAllSounds of Enter, and runs whether or not the state is really being left.
    if (SoundManager* sound = game ? game->GetSoundManager() : nullptr) sound->ResumeAllSounds(0.0f);
    // Destroyed last and only when leaving; otherwise the menus stay in place for the state's
    // return.
    if (leaving && game) game->DestroyMenuManager();
}
