/*
 * Runs the main menu by polling: each frame Update calls one method per group of pages, and each
 * method reads the clicks and list selections of its own widgets without first asking which page
 * is shown. A choice often moves two things together, the page held by MenuManager and the game's
 * screen through ChangeScreen, and paths that change both must keep them in step. Career choices
 * flow from the selected chapter to one of its events and on to a slot number, chapter * 5 plus
 * the event, which also indexes the medals. Return flags tell Enter and LeaveScreenFive which page
 * to take up again after a race or a network session. Clicks that start a career race end the
 * frame's page handling early.
 */
#include "states/MenuMainState.h"

#include "menuscreens/FrontEndMenuScreens.h"

#include <algorithm>
#include <cstdio>

#include "Network/LobbySkin.h"
#include "Network/MpManager.h"
#include "Network/NetworkSettings.h"
#include "Network/OnlineServices.h"
#include "Network/WLan/Reachability.h"
#include "application/Application.h"
#include "application/RaceType.h"
#include "application/ScreenIds.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "application/ShellCalls.h"
#include "objects/LevelObjectTypes.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "menus/MenuButton.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuManager.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSprite.h"
#include "menus/MenuStoryboard.h"
#include "menus/MenuText.h"
#include "menus/MenuToggle.h"
#include "objects/RaceMarkers.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/FrontEndAccess.h"
#include "states/GameStateHandler.h"
#include "states/MenuMainOptions.h"
#include "ui/TextManager.h"
#include "zorvex/video/IVideoDriver.h"

// Non-zero asks LeaveScreenFive to reopen the multiplayer screens; it is cleared as it is read, so
// one request is served once.
std::uint8_t MultiplayerReturnFlag = 0;
std::uint8_t CareerReturnFlag = 0;
std::uint8_t OpenMenusWithoutTransition = 0;
// Enter looks at this only while the menu is in 3D mode; otherwise the flag stays set and waits
// for a later entry.
std::uint8_t ChapterClosedFlag = 0;

// How many taps of the sequence have matched so far, 0 to 6. At 6 the next tap chooses an action
// instead of being a step.
int GS_MenuMain::s_tapStep = 0;
// GetTimeMs at the last matching tap; it has a meaning only while s_tapStep is above 0.
int GS_MenuMain::s_lastTapTime = 0;

namespace crosspromo {
bool IsOverlayActive() { return false; }
bool IsPageOpen() { return false; }
void ClosePage() {}
void BeginLongStep() {}
void EndLongStep() {}
} // namespace crosspromo

namespace mainmenu {

namespace {
// The result is cut at 511 characters. Formats with fewer than three %s may use this too, since
// printf ignores surplus arguments; the defaults of b and c exist for that.
std::string Format(const char* format, const char* a, const char* b = "", const char* c = "") {
    char out[512];
    std::snprintf(out, sizeof out, format, a, b, c);
    return out;
}
std::string Thousands(int value) {
    char out[32];
    TextManager::FormatThousands(value, out, sizeof out, false);
    return out;
}
void ReplaceEvery(std::string& text, const std::string& token, const std::string& value) {
    MenuManager::ReplaceAll(text, token, value);
}
} // namespace

// Medal 1 is the best: 1 gives 3/3, 2 gives 2/3, 3 gives 1/3, and 0 or any other value gives 0/3.
// The label is passed as an argument, so a percent sign in it is printed as it is.
std::string MedalLine(const char* label, int medal) {
    const char* format = medal == 1 ? "%s 3/3" : medal == 2 ? "%s 2/3" : medal == 3 ? "%s 1/3" : "%s 0/3";
    return Format(format, label ? label : "");
}

// The maximum is fixed at 12, so a fame of 7 reads "label 7/12". The strings from Thousands are
// temporaries, but they live until the whole return expression is done, so their c_str() pointers
// hold during Format.
std::string FameLine(const char* label, int fame) {
    return Format("%s %s/%s", label ? label : "", Thousands(fame).c_str(), Thousands(12).c_str());
}

// The doubled percent sign prints one: a value of 45 gives "label 45%".
std::string CompletionLabel(const char* label, std::uint32_t percent) {
    char out[512];
    std::snprintf(out, sizeof out, "%s %u%%", label ? label : "", percent);
    return out;
}

// Fills the placeholders of a locked cell's hint. The cell index counts from 0 and is printed
// unchanged, so the fourth cell, index 3, names chapter 3, the one before it in the chapter list.
std::string UnlockHint(const char* text, int cell) {
    std::string hint = text ? text : "";
    char number[16];
    // The 7 goes with the test for more than 699 points in ReturnToClosedChapter, as one fame is
    // 100 points. Changing one without the other makes the hint wrong.
    std::snprintf(number, sizeof number, "%d", 7);
    ReplaceEvery(hint, "%fame", number);
    std::snprintf(number, sizeof number, "%i", cell);
    ReplaceEvery(hint, "%chapter", number);
    return hint;
}

// Turns the game's language number into the account page's own numbering. Most are one lower, but
// 8 stays 8 while 9 becomes 7, so subtracting one would not do. Unlisted numbers, including the 0
// that Language gives without a text manager, fall to 0.
int AccountPageLanguage(int language) {
    switch (language) {
        case 2: return 1;  // French
        case 3: return 2;  // German
        case 4: return 3;  // Spanish
        case 5: return 4;  // Italian
        case 6: return 5;  // Japanese
        case 7: return 6;  // Brazilian Portuguese
        case 8: return 8;  // Chinese
        case 9: return 7;  // Korean
        default: return 0;
    }
}

} // namespace mainmenu

namespace {

// The profile byte that records an answer to the tutorial offer (and that
// the garage reads as "the tutorial was offered").
constexpr int kTutorialOfferAnsweredFlag = 0;
// The profile byte the in-game tutorial sets once it was shown.
constexpr int kInGameTutorialSeenFlag = 1;

constexpr int kMessageNoWifi = 0x5005B;
constexpr int kMessageNoWifiForWebPage = 0x500BD;
constexpr int kQuitQuestion = 0xA000E;
constexpr int kCareerLabel = 0x400DD;
// This hint and the chapter one go through UnlockHint before they are shown, as they may carry its
// placeholders.
constexpr int kLockedTrackHint = 0x40164;
constexpr int kLockedChapterHint = 0x40163;
constexpr int kMedalLabel = 0x4013A;
constexpr int kFameLabel = 0x40139;
constexpr int kLanguageChinese = 8;
// With the main race in front, these four make five career slots per chapter, which is where the
// factor 5 in the slot arithmetic comes from. It cannot change alone.
constexpr int kSideEvents = 4;
constexpr int kBonusLabel = 0x4014D;
constexpr int kLanguageFrench = 2;
// The race-type cell whose race has no reverse direction.
constexpr int kNoReverseRaceType = 0x4004B;
// A race-type cell's description is its text id plus this.
constexpr int kRaceTypeDescriptionOffset = 0xDB;
constexpr int kLanguageJapanese = 6;

using frontend::Menus;
using frontend::Profile;
using frontend::SaveProfile;
using frontend::FrontScreens;
using stateaccess::TheGame;
void ChangeScreen(int screen) {
    if (Game* game = TheGame()) game->ChangeScreen(screen, false);
}
void GotoPage(int page) {
    if (MenuManager* menus = Menus()) menus->GotoScreen(page);
}
void PlayMenuMusic() {
    if (SoundManager* sound = SoundManager::Peek()) {
        sound->PlayMusic(GS_MenuMain::kMenuMusic, 0.1f);
        sound->SetMusicPlaying(true, 0.1f);
    }
}
int Language() {
    TextManager* texts = GetTextManager();
    return texts ? texts->GetLanguage() : 0;
}
// Only a direct connection counts; with any other status the callers show a message page instead
// of opening an online page.
bool WifiUp() {
    return Reachability::sharedReachability().localWiFiConnectionStatus() == Reachability::kReachableDirectly;
}

// A null widget counts as not pressed, here and in Clicked, so the page methods can poll widgets
// without checking each pointer.
bool Activated(const MenuButton* button) { return button && button->WasActivated(); }
bool Clicked(const MenuSprite* sprite) { return sprite && sprite->WasClicked(); }

// The message page with that text; Escape waits for it afresh.
void Message(int textId) {
    if (FrontEndMenuScreens* screens = FrontScreens())
        if (screens->m_messageText) screens->m_messageText->SetStringId(textId);
    GotoPage(4);
    if (Application* app = Application::GetInstance()) app->ResetElapsedCounter();
}

// The profile saved, then the quit question.
void OpenQuitPage() {
    // Saving comes first because a Yes on the quit page goes straight to shell::RequestQuit, with
    // no further save on that path here.
    SaveProfile();
    GotoPage(3);
    if (FrontEndMenuScreens* screens = FrontScreens())
        if (screens->m_confirmText) screens->m_confirmText->SetStringId(kQuitQuestion);
}

// The tutorial offer answered: it is not made again before a career race.
void AnswerTutorialOffer() {
    if (PlayerProfile* profile = Profile()) profile->oneTimeFlags[kTutorialOfferAnsweredFlag] = 1;
}

// A single lesson leaves the offer of the whole tutorial standing.
void StartTutorial(int lessonMask) {
    // The mask has one bit per lesson, 1, 2, 4 and 8, so 15 asks for all four. The old lessons are
    // cleared before the new mask is added, so that a choice does not pile up on an earlier one.
    Game* game = TheGame();
    if (!game) return;
    game->ClearTutorialLessons();
    game->AddTutorialLesson(lessonMask);
    game->SetTutorialActive(true);
    game->ChangeScreen(screenid::kRaceLoad, false);
}

// Goes back one page; the game screen follows the page it leads to.
void BackFollowingThePage() {
    MenuManager* menus = Menus();
    if (!menus) return;
    // Read before GoBack, which changes what the previous page is.
    const int previous = menus->GetPreviousPageId();
    menus->GoBack();
    // Page 7, the chapter's events, belongs with the back screen of the main menu, and page 10
    // with the garage screen. For other pages the game's screen is left as it is.
    if (previous == 7) ChangeScreen(screenid::kMenuMainBack);
    if (previous == 10) ChangeScreen(screenid::kRaceGarage);
}

// The list selects its current cell again and scrolls to it.
void SelectAgain(MenuList* list) {
    if (!list) return;
    // With nothing selected the -1 is still written back, but the scroll is skipped because there
    // is no cell to scroll to.
    const int selected = list->GetSelectedIndex();
    list->SetSelectedIndex(selected);
    if (selected >= 0) list->ScrollToEntry(selected, true, false);
}

// The list's page arrows: the first scrolls toward the start, the second
// toward the end.
void ListArrows(MenuList* list, const MenuSprite* first, const MenuSprite* second) {
    if (!list) return;
    if (Clicked(first)) list->ScrollTowardStart();
    if (Clicked(second)) list->ScrollTowardEnd();
}

// The value of the selected cell; -1 with no selection.
int SelectedValue(const MenuList* list) {
    const MenuListEntry* entry = list ? list->GetEntry(list->GetSelectedIndex()) : nullptr;
    return entry ? entry->GetValue() : -1;
}

// The OK button clicked, or the selected cell tapped again, while OK is
// enabled: a locked cell is never confirmed.
bool ListConfirmed(const MenuList* list, const MenuSprite* ok) {
    // The lock rule rests on the callers: they must set the OK button's enabled state for the
    // current selection before asking here, as TrackHint and ChapterPage do.
    if (!list || !ok || !ok->IsEnabled() || list->GetSelectedIndex() < 0) return false;
    return ok->WasClicked() || list->WasReselected();
}

// Cell 0x4004A, for example, takes the text 0x4004A + 0xDB = 0x40125. A cell of -1 leaves the text
// shown before.
void ShowRaceTypeDescription(MenuScrollText* description, int cell) {
    if (description && cell >= 0) description->SetStringId(cell + kRaceTypeDescriptionOffset);
}

// Cells that are not a MenuListRow are passed over. The pages call this each frame, so a change of
// language is picked up without filling the list again.
void SetCellTextScale(MenuList* list, float scale) {
    for (int i = 0; list && i < list->GetEntryCount(); ++i)
        if (auto* row = dynamic_cast<MenuListRow*>(list->GetEntry(i)))
            for (int line = 0; line < static_cast<int>(row->GetTexts().size()); ++line) row->SetTextScale(line, scale);
}

// The chapter of the career, or null.
const CareerEvent* Chapter(int chapter) {
    // The result points into the game's own career list, so it is meant for use at once and not
    // for keeping.
    Game* game = TheGame();
    if (!game || chapter < 0 || chapter >= static_cast<int>(game->GetCareer().size())) return nullptr;
    return &game->GetCareer()[static_cast<std::size_t>(chapter)];
}
// Side event k (0 to 3) of the chapter, or null.
const RaceRecord* SideEvent(int chapter, int k) {
    const CareerEvent* record = Chapter(chapter);
    if (!record || k < 0 || k >= static_cast<int>(record->subEvents.size())) return nullptr;
    return &record->subEvents[static_cast<std::size_t>(k)];
}
// The item is a career slot, chapter * 5 plus 0 for the main race or 1 to 4 for a side event. A
// missing profile or a slot out of range gives 0, the same as no medal; chapter -1 asks for slot
// -5 and is covered by this.
int Medal(int item) {
    const PlayerProfile* profile = Profile();
    return profile && item >= 0 && item < PlayerProfile::kCareerItems ? profile->medals[item] : 0;
}
// Gives an empty string in place of null, because the results are handed to printf-style %s
// arguments.
const char* Text(int id) {
    TextManager* texts = GetTextManager();
    const char* text = texts ? texts->GetString(id) : nullptr;
    return text ? text : "";
}

// The chapter selected in the chapter list (-1 none).
int SelectedChapter() {
    FrontEndMenuScreens* screens = FrontScreens();
    return screens && screens->m_careerEvents ? screens->m_careerEvents->GetSelectedIndex() : -1;
}

// Locks every chapter cell whose chapter is not yet unlocked.
void LockChapters() {
    FrontEndMenuScreens* screens = FrontScreens();
    MenuList* list = screens ? screens->m_careerEvents : nullptr;
    const PlayerProfile* profile = Profile();
    for (int l = 0; list && l < list->GetEntryCount(); ++l) {
        // A chapter is unlocked when its main race is available, so chapter 3 is read from
        // availability[15]. Without a profile, or past the end of the table, the cell counts as
        // locked.
        const int item = l * 5;
        const bool unlocked = profile && item < PlayerProfile::kCareerItems && profile->availability[item] != 0;
        list->GetEntry(l)->SetAlternate(!unlocked);
    }
}

// The selection made here is also the menu's record of the current chapter: SelectedChapter reads
// it back for the intro and event pages.
void SelectChapter(int chapter) {
    FrontEndMenuScreens* screens = FrontScreens();
    if (MenuList* list = screens ? screens->m_careerEvents : nullptr) {
        list->SetSelectedIndex(chapter);
        list->ScrollToEntry(chapter, true, false);
    }
}

// The four event cells of the chapter's page: each event's title and icon,
// and its medal line.
void FillEventCells(int chapter) {
    FrontEndMenuScreens* screens = FrontScreens();
    MenuList* list = screens ? screens->m_eventRaces : nullptr;
    for (int k = 0; list && k < kSideEvents; ++k) {
        // A missing cell needs no check of its own: dynamic_cast turns a null pointer into null,
        // so the test below catches both cases.
        auto* row = dynamic_cast<MenuListRow*>(list->GetEntry(k));
        if (!row) continue;
        if (const RaceRecord* event = SideEvent(chapter, k)) {
            row->SetTextId(0, event->value1);
            row->SetIconFrame(0, event->value2);
        }
        // Slot 0 of a chapter is its main race, hence the + 1: event k = 1 of chapter 2 reads slot
        // 2 * 5 + 1 + 1 = 12. The line is written even when the event's record is missing.
        row->SetTextString(1, mainmenu::MedalLine(Text(kMedalLabel), Medal(chapter * 5 + k + 1)));
    }
}

// The car of a career race, then the race (or the tutorial offer first).
void StartCareerRace(const RaceRecord& event) {
    // BeginCareerEvent must have run before this, since only the car is set here and the event is
    // already with the game.
    Game* game = TheGame();
    PlayerProfile* profile = Profile();
    if (!game) return;
    int car = profile ? profile->selectedCar : 0;
    // A value3 of 1 or more is the id of a car the event forces, and FindCar turns it into a row
    // of the car table. A lower value leaves the player's selected car.
    if (event.value3 >= 1) {
        CarDataFile* cars = game->GetCarData();
        const int row = cars ? cars->FindCar(event.value3) : -1;
        // A forced car the car table lacks leaves the player's own.
        if (row >= 0) car = row;
    }
    game->SetRaceSetupValue(0, car);
    // Until the offer has been answered, page 46 comes between the choice and the race. The event
    // and car stay set in the game, so the buttons handled in TutorialPages only have to load the
    // race.
    if (profile && profile->oneTimeFlags[kTutorialOfferAnsweredFlag]) {
        game->ChangeScreen(screenid::kRaceLoad, false);
    } else {
        GotoPage(46);
        game->ChangeScreen(screenid::kTutorialOffer, false);
    }
}

// A career race chosen: the game plays that event at that career slot.
void BeginCareerEvent(const RaceRecord& event, int slot) {
    // The slot is chapter * 5 for the main race and chapter * 5 + 1 to + 4 for side events.
    // ReturnToClosedChapter takes the same numbering apart again, so both must agree.
    Game* game = TheGame();
    if (!game) return;
    game->StartCareerEvent(event);
    game->SetCareerRace(true);
    game->SetCareerSlot(slot);
}

int BonusCount(int bonus) {
    const PlayerProfile* profile = Profile();
    return profile && bonus >= 0 && bonus < Pickup::kKindCount ? profile->bonusCounts[bonus] : 0;
}

// Whether the bonus list has a cell of an owned bonus.
bool AnyBonusOwned(const MenuList* list) {
    // Reads the marks on the cells and not the profile, so it is right only after OpenBonusPage
    // has set them from the counts.
    for (int i = 0; list && i < list->GetEntryCount(); ++i)
        if (!list->GetEntry(i)->IsAlternate()) return true;
    return false;
}

// The active bonus with its name and description; empty with none.
void ShowActiveBonus(FrontEndMenuScreens& screens) {
    // With no active bonus both texts are emptied. With one, only the details are written, as
    // "label name" and the description on the next line; BonusPage writes the separate description
    // from the selected cell.
    const PlayerProfile* profile = Profile();
    const int active = profile ? profile->activeBonus : -1;
    if (active < 0 || active >= Pickup::kKindCount) {
        if (screens.m_bonusDetails) screens.m_bonusDetails->SetString("");
        if (screens.m_bonusDescription) screens.m_bonusDescription->SetString("");
        return;
    }
    const Pickup::Kind& kind = Pickup::kKinds[active];
    char line[1024];
    std::snprintf(line, sizeof line, "%s %s\n%s", Text(kBonusLabel), Text(kind.nameText), Text(kind.descriptionText));
    if (screens.m_bonusDetails) screens.m_bonusDetails->SetString(line);
}

// The bonus page filled from the profile's counts: an owned bonus's cell
// shows its count, the others are disabled.
void OpenBonusPage(FrontEndMenuScreens& screens) {
    MenuList* list = screens.m_bonusList;
    // French puts a space between the x and the count, giving "x 3" where other languages show
    // "x3".
    const char* space = Language() == kLanguageFrench ? " " : "";
    for (int m = 0; list && m < Pickup::kKindCount; ++m) {
        MenuListEntry* cell = list->GetEntry(m);
        if (!cell) continue;
        const int count = BonusCount(m);
        // The alternate state stands for a bonus the player does not own; AnyBonusOwned relies on
        // it.
        cell->SetAlternate(count == 0);
        auto* row = dynamic_cast<MenuListRow*>(cell);
        if (!row) continue;
        // Starts out empty so that a bonus used up since the last visit loses its old count.
        char text[32] = "";
        if (count != 0) std::snprintf(text, sizeof text, "x%s%u", space, static_cast<unsigned>(count));
        row->SetTextString(1, text);
    }
    const bool owned = AnyBonusOwned(list);
    // The note and the arrows exclude each other: the note shows when nothing is owned, the arrows
    // when there is something to scroll to.
    if (screens.m_bonusNote) screens.m_bonusNote->SetVisible(!owned);
    for (MenuSprite* arrow : {screens.m_bonusScrollPrev, screens.m_bonusScrollNext})
        if (arrow) arrow->SetVisible(owned);
    GotoPage(9);
    ChangeScreen(screenid::kEventBonus);
    ShowActiveBonus(screens);
}

// A car index from peer data: only a row of the car table.
bool ValidCar(int car) { return car >= 0 && car < PlayerProfile::kCarCount; }

} // namespace

void GS_MenuMain::Enter() {
    GameState::Enter();
    MenuManager* menus = Menus();
    // BonusPage plays its equip sound only when the selection differs from the saved one, so
    // clearing it lets the first choice after an entry sound.
    if (menus) menus->SetSavedSelection(-1);
    Game* game = TheGame();
    if (game) game->SetCareerRace(false);
    mainmenu::InitDisplayChoice();
    // Brings the reverse switch and the description in line with the race type already selected in
    // the list, before the first frame.
    RaceTypeToggle();
    bool music = true;
    if (ChapterClosedFlag && menus && menus->Is3DMode()) {
        ChapterClosedFlag = 0;
        const ChapterReturn back = ReturnToClosedChapter();
        // A chapter whose main race has no medal leaves the music and the
        // career slot alone.
        if (back == ChapterReturn::kNoMedal) return;
        // The intro's storyboard keeps the music that plays.
        music = back == ChapterReturn::kEvents;
    }
    if (SoundManager* sound = SoundManager::Peek()) {
        if (music) sound->PlayMusic(kMenuMusic, 0.1f);
        sound->SetMusicPlaying(true, 0.1f);
    }
    // A slot of -1 means a race outside the career; MainPage sets the same value for a single race
    // and for multiplayer.
    if (game) game->SetCareerSlot(-1);
}

// Puts the player back where the closed chapter leads: the chapter list when its main race has no
// medal, the next chapter's intro when that has just been earned, and the chapter's events
// otherwise. Page 6 is put in place first, so the chapter list lies under whichever page is opened
// on top of it.
GS_MenuMain::ChapterReturn GS_MenuMain::ReturnToClosedChapter() {
    Game* game = TheGame();
    MenuManager* menus = Menus();
    PlayerProfile* profile = Profile();
    if (!game || !menus || !profile) return ChapterReturn::kNoMedal;
    menus->ReplacePage(6);
    // Brought up to date before LockChapters reads the availability table, so the cells reflect
    // the race just finished.
    profile->UpdateCareerProgress();
    const int slot = game->GetCareerEventIndex();
    // Slot 13 gives chapter 13 / 5 = 2. A negative slot counts as chapter 0, and the clamp keeps
    // the result inside the chapter tables indexed below.
    int chapter = std::clamp(slot < 0 ? 0 : slot / 5, 0, kChapterCount - 1);
    LockChapters();
    SelectChapter(chapter);
    const int mainMedal = profile->medals[chapter * 5];
    // Only 1 to 3 are medals; anything else counts as none.
    if (mainMedal == 0 || mainMedal > 3) return ChapterReturn::kNoMedal;
    const int next = std::min(chapter + 1, kChapterCount - 1);
    // The next intro needs at least 700 points, a medal in the fourth side event, and a next main
    // race not yet won. For the last chapter, next is the chapter itself, whose main medal was
    // just found to be set, so the test fails and its events are shown.
    if (profile->GetEventPoints(chapter) > 699 && profile->medals[chapter * 5 + 4] != 0 &&
        profile->medals[next * 5] == 0) {
        chapter = next;
        if (FrontEndMenuScreens* screens = FrontScreens()) screens->SetupStoryboard(chapter);
        menus->GotoScreen(8);
        SelectChapter(chapter);
        return ChapterReturn::kIntro;
    }
    menus->GotoScreen(7);
    FillEventCells(chapter);
    // Selects the event just driven: slot 13 gives 13 % 5 - 1 = 2, the third cell. A main race
    // such as slot 10 gives -1, which is raised to the first cell.
    if (FrontEndMenuScreens* screens = FrontScreens())
        if (MenuList* events = screens->m_eventRaces) events->SetSelectedIndex(std::max(slot % 5 - 1, 0));
    return ChapterReturn::kEvents;
}

void GS_MenuMain::Exit(bool leaving) {
    if (MenuManager* menus = Menus()) menus->SetSavedSelection(-1);
    GameState::Exit(leaving);
}

void GS_MenuMain::Resume() {
    GameState::Resume();
    PlayMenuMusic();
}

void GS_MenuMain::Update(int dtMs) {
    GameState::Update(dtMs);
    Application* app = Application::GetInstance();
    // This counter is what Escape measures its delay with; Message resets it.
    if (app) app->AddElapsed(dtMs);
    Game* game = TheGame();
    // The key is read once, ahead of the pages, and handed to Escape at the end of the frame.
    const bool escape = game && game->CheckKeyState(KeyStateReceiver::kReleased,
                                                    static_cast<std::int32_t>(keybits::kPause), 0);
    if (escape)
        if (SoundManager* sound = SoundManager::Peek()) sound->PlaySound2D(330, 0.0f);
    // LeaveScreenFive begins by changing to another screen, so this runs on arrival at the screen
    // and not on each frame of the menu.
    StateManager* states = game ? game->GetStateManager() : nullptr;
    if (states && states->GetCurrentScreenId() == screenid::kMenuMain) LeaveScreenFive();
    MainPage();
    TrackPage();
    RaceTypePage();
    ChapterPage();
    // A career race started leaves the other pages for this frame.
    const bool started = IntroPage() || EventPage();
    // Handled even when a race has just started, unlike the pages after the return, which would
    // act on the same frame's clicks and key and could move the menu away from the race.
    QuitAndMessagePages();
    if (started) return;
    BonusPage();
    OptionsPages();
    TutorialPages();
    ExtrasPage();
    Escape(escape);
}

void GS_MenuMain::LeaveScreenFive() {
    Game* game = TheGame();
    if (!game) return;
    game->ChangeScreen(screenid::kMenuMainBack, false);
    // Back from a career race that closed no chapter: the career page, as
    // the debriefing asked.
    if (CareerReturnFlag) {
        CareerReturnFlag = 0;
        if (MenuManager* menus = Menus()) {
            menus->GotoScreen(6);
            LockChapters();
        }
    }
    if (!MultiplayerReturnFlag) return;
    MultiplayerReturnFlag = 0;
    game->ChangeScreen(screenid::kMultiplayerMain, false);
    MpManager* mp = MpManager::GetInstance();
    if (mp && mp->m_bLocalMode && mp->m_bWifiMode) {
        game->ChangeScreen(screenid::kLocalWifi, false);
        return;
    }
    if (!mp || !mp->m_bOnlineMode) return;
    // The online screens are passed through in order and not jumped to. Without a current room the
    // last of them, the online main screen, is where the player stays.
    for (int screen : {screenid::kOnlineLogin, screenid::kOnlineLoginPanel, screenid::kOnlineMain})
        game->ChangeScreen(screen, false);
    OnlineServices* online = GetOnlineServices();
    CLobbySkin* lobby = online ? online->m_lobbySkin : nullptr;
    const LobbyRoomInfo* room = lobby ? lobby->GetCurrentRoom() : nullptr;
    if (!room) return;
    // The room's name carries the player's car first ("%d|%d").
    int car = -1;
    // One number read is enough for the car: "3|1" gives car 3, and so would "3". Text without a
    // leading number fails the count, and an index outside the car table is dropped, leaving the
    // race setup unchanged.
    int second = 0;
    if (std::sscanf(room->secondName.c_str(), "%d|%d", &car, &second) >= 1 && ValidCar(car))
        game->SetRaceSetupValue(0, car);
    // The player who created the room returns to its details, while one who joined goes through
    // the condition screen to the lobby room.
    if (lobby->GetRoomMode() == kRoomCreated) {
        game->ChangeScreen(screenid::kCreateDetails, false);
    } else {
        game->ChangeScreen(screenid::kOnlineSelectCondition, false);
        game->ChangeScreen(screenid::kOnlineLobbyRoom, false);
    }
}

void GS_MenuMain::MainPage() {
    FrontEndMenuScreens* screens = FrontScreens();
    Game* game = TheGame();
    MenuManager* menus = Menus();
    if (!screens || !game || !menus) return;
    if (Activated(screens->m_mainTracks)) {
        menus->GotoScreen(44);
        game->ChangeScreen(screenid::kTrackList, false);
        game->SetCareerSlot(-1);
        // The locks must be set before TrackHint, which reads the lock of the selected cell to
        // choose the hint and the state of the OK button.
        LockTracks();
        SelectAgain(screens->m_trackSelectList);
        TrackHint();
    }
    // The label is rebuilt on each frame, so the percentage follows the profile with no separate
    // refresh.
    if (MenuButton* career = screens->m_mainCareer) {
        TextManager* texts = GetTextManager();
        const PlayerProfile* profile = Profile();
        const std::uint32_t percent = profile ? static_cast<std::uint32_t>(profile->completionPercent) : 0;
        career->SetString(
            mainmenu::CompletionLabel(texts ? texts->GetString(kCareerLabel) : "", percent).c_str());
        if (career->WasActivated()) {
            menus->GotoScreen(6);
            SelectAgain(screens->m_careerEvents);
        }
    }
    // State 2 opens multiplayer without a click, whichever page is shown. The page is then
    // replaced, while a click on the button goes forward from the main page as usual.
    const bool invitation = g_invitation.state == 2;
    if (Activated(screens->m_mainMultiplayer) || invitation) {
        menus->SetMultiplayerChoice(0xFF);
        game->SetCareerSlot(-1);
        if (invitation)
            menus->ReplacePage(25);
        else
            menus->GotoScreen(25);
        game->ChangeScreen(screenid::kMultiplayerMain, false);
    }
    if (Clicked(screens->m_mainOnline)) {
        if (WifiUp())
            shell::OpenQvLive(mainmenu::AccountPageLanguage(Language()));
        else
            Message(kMessageNoWifi);
    }
    if (Clicked(screens->m_mainInfo)) menus->GotoScreen(19);
    if (Activated(screens->m_mainQzp)) {
        if (WifiUp())
            game->ChangeScreen(screenid::kPromo, false);
        else
            Message(kMessageNoWifi);
    }
    if (Clicked(screens->m_mainQuit)) OpenQuitPage();
}

void GS_MenuMain::LockTracks() {
    FrontEndMenuScreens* screens = FrontScreens();
    Game* game = TheGame();
    MenuList* list = screens ? screens->m_trackSelectList : nullptr;
    const PlayerProfile* profile = Profile();
    const TrackList* tracks = game ? game->GetTrackList() : nullptr;
    for (int i = 0; list && i < list->GetEntryCount(); ++i) {
        MenuListEntry* cell = list->GetEntry(i);
        // The cell carries a track id, while trackUnlocked is indexed by the row of the track
        // list, so the id is looked up first. A track that is not found counts as locked.
        const int row = tracks ? tracks->FindTrack(cell->GetValue()) : -1;
        const bool unlocked =
            profile && row >= 0 && row < PlayerProfile::kTrackCount && profile->trackUnlocked[row] == 1;
        cell->SetAlternate(!unlocked);
    }
}

void GS_MenuMain::TrackHint() {
    FrontEndMenuScreens* screens = FrontScreens();
    if (!screens || !screens->m_trackSelectList) return;
    MenuList* list = screens->m_trackSelectList;
    const bool locked = list->IsSelectedEntryAlternate();
    if (MenuScrollText* hint = screens->m_trackSelectDescription) {
        if (locked) {
            TextManager* texts = GetTextManager();
            hint->SetString(
                mainmenu::UnlockHint(texts ? texts->GetString(kLockedTrackHint) : "", list->GetSelectedIndex())
                    .c_str());
        } else {
            hint->SetString("");
        }
    }
    // This is what keeps a locked track from being started, since ListConfirmed refuses while the
    // button is disabled.
    if (screens->m_trackSelectNext) screens->m_trackSelectNext->SetEnabled(!locked);
}

void GS_MenuMain::TrackPage() {
    FrontEndMenuScreens* screens = FrontScreens();
    Game* game = TheGame();
    MenuManager* menus = Menus();
    if (!screens || !game || !menus) return;
    MenuList* list = screens->m_trackSelectList;
    ListArrows(list, screens->m_trackSelectUp, screens->m_trackSelectDown);
    if (Clicked(screens->m_trackSelectBack)) {
        game->ChangeScreen(screenid::kMenuMainBack, false);
        menus->GoBack();
    }
    if (!list) return;
    // The preview changes only on a tap. It is shown when the track's quick-race column holds 1,
    // and only then is a frame set, as the track id minus one: frames count from 0 and ids from 1.
    // An unknown track thus never asks for a negative frame.
    if (list->WasTapped()) {
        const int track = SelectedValue(list);
        if (MenuPicture* preview = screens->m_trackSelectImage) {
            const TrackList* tracks = game->GetTrackList();
            const int row = tracks ? tracks->FindTrack(track) : -1;
            const bool shown = row >= 0 && tracks->GetValue(row, FrontEndMenuScreens::kQuickRaceColumn) == 1;
            if (shown) preview->SetFrame(track - 1);
            preview->SetVisible(shown);
        }
        // Has to come before ListConfirmed below, so that a tap on a locked cell turns the button
        // off within the same frame.
        TrackHint();
        SelectAgain(screens->m_raceTypeList);
    }
    if (ListConfirmed(list, screens->m_trackSelectNext)) {
        if (SoundManager* sound = SoundManager::Peek()) sound->PlaySound2D(333, 0.0f);
        const TrackList* tracks = game->GetTrackList();
        // The game is given the row in the track list and not the track id.
        game->SetSelectedTrack(tracks ? tracks->FindTrack(SelectedValue(list)) : 0);
        game->ChangeScreen(screenid::kRaceTypeList, false);
        menus->GotoScreen(45);
    }
}

// The cell values are consecutive but the race types are not in the same order: the second cell is
// type 5 and the last is type 3. Unknown cells, including the -1 of no selection, become type 0.
int GS_MenuMain::RaceTypeOfCell(int cell) {
    switch (cell) {
        case 0x4004A: return 0;
        case 0x4004B: return 5;
        case 0x4004C: return 2;
        case 0x4004D: return 4;
        case 0x4004E: return 3;
        default: return 0;
    }
}

void GS_MenuMain::RaceTypeToggle() {
    FrontEndMenuScreens* screens = FrontScreens();
    if (!screens || !screens->m_raceTypeList) return;
    const int cell = SelectedValue(screens->m_raceTypeList);
    if (MenuToggle* reverse = screens->m_raceTypeOption) {
        reverse->SetVisible(cell != kNoReverseRaceType);
        // The switch is turned off as well, because its state is read when the race type is
        // confirmed and would otherwise carry an earlier reverse choice along.
        if (cell == kNoReverseRaceType) reverse->SetOn(false);
    }
    ShowRaceTypeDescription(screens->m_raceTypeDescription, cell);
}

void GS_MenuMain::RaceTypePage() {
    FrontEndMenuScreens* screens = FrontScreens();
    Game* game = TheGame();
    MenuManager* menus = Menus();
    if (!screens || !game || !menus) return;
    MenuList* list = screens->m_raceTypeList;
    ListArrows(list, screens->m_raceTypeUp, screens->m_raceTypeDown);
    if (Clicked(screens->m_raceTypeBack)) {
        game->ChangeScreen(screenid::kTrackList, false);
        menus->GoBack();
        SelectAgain(screens->m_trackSelectList);
    }
    if (!list) return;
    const int cell = SelectedValue(list);
    MenuToggle* reverse = screens->m_raceTypeOption;
    if (reverse) {
        reverse->SetEnabled(cell != kNoReverseRaceType);
        if (cell == kNoReverseRaceType) reverse->SetOn(false);
    }
    ShowRaceTypeDescription(screens->m_raceTypeDescription, cell);
    if (ListConfirmed(list, screens->m_raceTypeNext)) {
        if (SoundManager* sound = SoundManager::Peek()) sound->PlaySound2D(340, 0.0f);
        // The reverse choice travels through this flag; without the switch it is off.
        SetLocalRaceFlag(reverse && reverse->IsOn());
        game->SetRaceType(RaceTypeOfCell(cell));
        game->ChangeScreen(screenid::kRaceGarage, false);
        game->SetCareerRace(false);
        menus->GotoScreen(10);
    }
    SetCellTextScale(list, Language() == kLanguageJapanese ? 0.9f : 1.0f);
}

void GS_MenuMain::ChapterPage() {
    FrontEndMenuScreens* screens = FrontScreens();
    Game* game = TheGame();
    MenuManager* menus = Menus();
    MenuList* list = screens ? screens->m_careerEvents : nullptr;
    if (!list || !game || !menus) return;
    // The arrow named Next is passed first and so scrolls toward the start. The bonus and event
    // lists are wired the same way.
    ListArrows(list, screens->m_careerScrollNext, screens->m_careerScrollPrev);
    // Progress and locks are renewed on each frame, in this order, so an unlocked chapter can be
    // chosen without entering the menu again.
    if (PlayerProfile* profile = Profile()) profile->UpdateCareerProgress();
    LockChapters();
    const int chapter = list->GetSelectedIndex();
    const bool locked = chapter < 0 || list->IsSelectedEntryAlternate();
    // Set before ListConfirmed further down, which takes a disabled button to mean that the
    // chapter cannot be confirmed.
    if (screens->m_careerNext) screens->m_careerNext->SetEnabled(!locked);

    // The chapter's events: the garage, and the intro again.
    if (Clicked(screens->m_eventGarage)) {
        menus->GotoScreen(10);
        game->ChangeScreen(screenid::kRaceGarage, false);
    }
    if (Clicked(screens->m_eventStory)) {
        // The storyboard is prepared for the chapter before its page is opened.
        screens->SetupStoryboard(chapter);
        menus->GotoScreen(8);
    }
    if (Clicked(screens->m_eventBonus)) OpenBonusPage(*screens);
    ListArrows(screens->m_bonusList, screens->m_bonusScrollNext, screens->m_bonusScrollPrev);

    if (ListConfirmed(list, screens->m_careerNext)) {
        if (SoundManager* sound = SoundManager::Peek()) sound->PlaySound2D(340, 0.0f);
        // Once the main race has a medal the chapter opens on its events. Before that the intro
        // comes first, with its start button switched on, because the main race is started from
        // there.
        if (Medal(chapter * 5) != 0) {
            menus->GotoScreen(7);
            FillEventCells(chapter);
        } else {
            screens->SetupStoryboard(chapter);
            menus->GotoScreen(8);
            if (MenuSprite* start = screens->m_storyStart) {
                start->SetEnabled(true);
                start->SetVisible(true);
            }
        }
    }
    // A locked chapter shows the unlock hint in place of its own text, and no selection shows
    // nothing.
    if (MenuScrollText* description = screens->m_careerDescription) {
        const CareerEvent* record = Chapter(chapter);
        if (chapter < 0)
            description->SetString("");
        else if (list->IsSelectedEntryAlternate())
            description->SetString(mainmenu::UnlockHint(Text(kLockedChapterHint), chapter).c_str());
        else if (record)
            description->SetStringId(record->eventValues[1]);
    }
}

bool GS_MenuMain::IntroPage() {
    FrontEndMenuScreens* screens = FrontScreens();
    MenuManager* menus = Menus();
    if (!screens || !menus) return false;
    MenuStoryboard* storyboard = screens->m_storyboard;
    // Runs on each frame, so the voices stop however the intro page was left, by Escape as well as
    // by its own button.
    if (storyboard && menus->GetCurrentPageId() != 8) storyboard->StopVoices();
    if (Clicked(screens->m_storyBack)) {
        menus->GoBack();
        if (storyboard) storyboard->StopVoices();
    }
    if (!Clicked(screens->m_storyStart)) return false;
    const int chapter = SelectedChapter();
    const CareerEvent* record = Chapter(chapter);
    if (!record) return false;
    // The main race takes the chapter's first slot. The event is given to the game before
    // StartCareerRace, which changes the screen.
    BeginCareerEvent(record->record, chapter * 5);
    if (SoundManager* sound = SoundManager::Peek()) sound->PlayMusic(kMenuMusic, 0.1f);
    if (storyboard) storyboard->PauseVoices();
    StartCareerRace(record->record);
    return true;
}

bool GS_MenuMain::EventPage() {
    FrontEndMenuScreens* screens = FrontScreens();
    MenuManager* menus = Menus();
    MenuList* list = screens ? screens->m_eventRaces : nullptr;
    if (!list || !menus) return false;
    ListArrows(list, screens->m_eventScrollNext, screens->m_eventScrollPrev);
    if (Clicked(screens->m_eventBack)) {
        menus->GoBack();
        SelectAgain(screens->m_careerEvents);
    }
    // The chapter comes from the selection in the chapter list, which stays in force while this
    // page is open.
    const int chapter = SelectedChapter();
    const int event = list->GetSelectedIndex();
    const RaceRecord* record = SideEvent(chapter, event);
    if (record && screens->m_eventDescription) screens->m_eventDescription->SetStringId(record->value1);
    const int language = Language();
    SetCellTextScale(list, language == kLanguageJapanese ? 0.8f : language == kLanguageChinese ? 0.92f : 1.0f);
    if (screens->m_eventStars) {
        const PlayerProfile* profile = Profile();
        // One fame is a full hundred points and the division drops the rest, so 750 points show as
        // 7.
        const int fame = profile && chapter >= 0 ? profile->GetEventPoints(chapter) / 100 : 0;
        screens->m_eventStars->SetString(mainmenu::FameLine(Text(kFameLabel), fame).c_str());
    }
    if (!record || !ListConfirmed(list, screens->m_eventStart)) return false;
    if (SoundManager* sound = SoundManager::Peek()) sound->PlaySound2D(341, 0.0f);
    // The cell index counts from 0 and slot 0 is the main race: the third cell of chapter 1 is
    // slot 1 * 5 + 2 + 1 = 8.
    BeginCareerEvent(*record, chapter * 5 + event + 1);
    StartCareerRace(*record);
    return true;
}

void GS_MenuMain::BonusPage() {
    FrontEndMenuScreens* screens = FrontScreens();
    Game* game = TheGame();
    MenuManager* menus = Menus();
    MenuList* list = screens ? screens->m_bonusList : nullptr;
    PlayerProfile* profile = Profile();
    if (!list || !game || !menus || !profile) return;
    const bool owned = AnyBonusOwned(list);
    if (screens->m_bonusImageA) screens->m_bonusImageA->SetVisible(owned);
    if (screens->m_bonusDescription) screens->m_bonusDescription->SetVisible(owned);
    if (Clicked(screens->m_bonusBack)) {
        menus->GoBack();
        game->ChangeScreen(screenid::kMenuMainBack, false);
    }
    const int selected = list->GetSelectedIndex();
    // The equip button, or the selected cell tapped again while it could be
    // equipped.
    MenuSprite* equip = screens->m_bonusNext;
    // The button is disabled for the bonus already active, so tapping that cell again does
    // nothing.
    if (Clicked(equip) || (list->WasReselected() && equip && equip->IsEnabled())) {
        if (selected != menus->GetSavedSelection()) {
            if (SoundManager* sound = SoundManager::Peek()) sound->PlaySound2D(341, 0.0f);
            menus->SetSavedSelection(selected);
        }
        if (selected >= 0) {
            if (screens->m_bonusImageB) screens->m_bonusImageB->SetVisible(true);
            // Only a bonus with a count can become active; choosing one that is not owned leaves
            // the active bonus alone.
            if (BonusCount(selected) != 0) {
                profile->activeBonus = selected;
                ShowActiveBonus(*screens);
            }
        }
    }
    if (selected >= 0 && selected < Pickup::kKindCount) {
        if (screens->m_bonusDescription)
            screens->m_bonusDescription->SetStringId(Pickup::kKinds[selected].descriptionText);
        // Comes after the equip step, so the button goes off in the same frame in which the bonus
        // becomes active.
        if (screens->m_bonusNext) screens->m_bonusNext->SetEnabled(selected != profile->activeBonus);
    }
}

void GS_MenuMain::QuitAndMessagePages() {
    FrontEndMenuScreens* screens = FrontScreens();
    MenuManager* menus = Menus();
    if (!screens || !menus) return;
    // Stands before the return below, so a message can be closed even while another state waits
    // for an answer to its question.
    if (Clicked(screens->m_messageBack)) menus->GoBack();
    // The question page is the quit question unless another state waits for
    // its answer.
    if (screens->m_confirmResult) return;
    if (Clicked(screens->m_confirmNo)) menus->GoBack();
    if (Clicked(screens->m_confirmYes)) shell::RequestQuit();
}

void GS_MenuMain::TutorialPages() {
    FrontEndMenuScreens* screens = FrontScreens();
    Game* game = TheGame();
    MenuManager* menus = Menus();
    if (!screens || !game || !menus) return;
    if (Clicked(screens->m_lessonsBack)) menus->GoBack();
    if (Activated(screens->m_lessonsRace)) {
        // A drag race, in which the race opens the in-game tutorial.
        if (PlayerProfile* profile = Profile()) profile->oneTimeFlags[kInGameTutorialSeenFlag] = 0;
        game->SetRaceType(ERACETYPE_DRAG);
        game->SetSelectedTrack(0);
        game->SetRaceSetupValue(0, 0);
        game->ChangeScreen(screenid::kRaceLoad, false);
    }
    if (Activated(screens->m_lessonsAll)) {
        // Taking the whole tutorial from this page also answers the offer, so the next career race
        // starts without it.
        AnswerTutorialOffer();
        StartTutorial(15);
    }
    const std::pair<MenuButton*, int> lessons[] = {
        {screens->m_lessonsMask1, 1}, {screens->m_lessonsMask8, 8}, {screens->m_lessonsMask2, 2},
        {screens->m_lessonsMask4, 4}};
    for (const auto& [button, mask] : lessons)
        if (Activated(button)) StartTutorial(mask);

    // Going back leaves the offer unanswered, so it is made again before the next career race. The
    // game's screen was changed for the offer and has to follow the page back.
    if (Clicked(screens->m_tutorialOfferBack)) BackFollowingThePage();
    if (Activated(screens->m_tutorialOfferPlay)) {
        AnswerTutorialOffer();
        StartTutorial(15);
    }
    if (Activated(screens->m_tutorialOfferSkip)) {
        AnswerTutorialOffer();
        // The event and the car were set before the offer was shown, so loading the race is all
        // that is left.
        game->ChangeScreen(screenid::kRaceLoad, false);
    }
}

void GS_MenuMain::ExtrasPage() {
    FrontEndMenuScreens* screens = FrontScreens();
    Game* game = TheGame();
    MenuManager* menus = Menus();
    if (!screens || !game || !menus) return;
    if (Clicked(screens->m_extrasBack)) menus->GoBack();
    if (Activated(screens->m_extrasAbout)) {
        menus->GotoScreen(20);
        game->ChangeScreen(screenid::kAbout, false);
    }
    if (Clicked(screens->m_extrasWebLink)) {
        if (WifiUp())
            shell::OpenSocialPageAndQuit();
        else
            Message(kMessageNoWifiForWebPage);
    }
}

void GS_MenuMain::Escape(bool released) {
    Application* app = Application::GetInstance();
    MenuManager* menus = Menus();
    // A release counts only when more than kEscapeDelayMs have built up since the counter was
    // reset, so the key cannot close a message at the moment it appears.
    if (!released || !app || !menus || app->GetElapsedCounter() <= kEscapeDelayMs) return;
    // Page 5 has nothing to go back to, so there the key asks about quitting.
    if (menus->GetCurrentPageId() == 5)
        OpenQuitPage();
    else
        BackFollowingThePage();
}

void GS_MenuMain::OnTouch(int type, int x, int y, int id) {
    GameState::OnTouch(type, x, y, id);
    if (type == 2) HandleTap(x, y);
}

// Follows a sequence of six taps on set areas of the screen, after which a seventh tap picks an
// action. The areas are fractions of the render target, so they hold at any resolution.
void GS_MenuMain::HandleTap(int x, int y) {
    Application* app = Application::GetInstance();
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    Game* game = TheGame();
    if (!app || !driver || !game) return;
    // Touch positions are scaled first, because the areas are compared in pixels of the render
    // target.
    const int px = static_cast<int>(static_cast<float>(x) * app->GetScale());
    const int py = static_cast<int>(static_cast<float>(y) * app->GetScale());
    const auto& size = driver->getCurrentRenderTargetSize();
    const float w = static_cast<float>(size.Width);
    const float h = static_cast<float>(size.Height);
    const auto inside = [&](const mainmenu::TapRect& r) {
        return px >= r.x0 * w && px <= r.x1 * w && py >= r.y0 * h && py <= r.y1 * h;
    };
    const int now = GetTimeMs();
    // A pause that is too long drops the progress, but the tap itself still counts and may be the
    // first step of a new try.
    if (s_tapStep > 0 && now - s_lastTapTime > mainmenu::kTapTimeoutMs) s_tapStep = 0;
    // The first area toggles the performance overlay, the second unlocks the career, and the third
    // does nothing by itself. A tap outside all three ends the sequence here.
    if (s_tapStep == 6) {
        if (inside(mainmenu::kActions[0])) {
            game->SetPerformanceOverlay(!game->IsPerformanceOverlayOn());
        } else if (inside(mainmenu::kActions[1])) {
            UnlockWholeCareer();
        } else if (!inside(mainmenu::kActions[2])) {
            s_tapStep = 0;
            return;
        }
        // Back to 0 before the sequence is indexed below, where the step must be 0 to 5. The same
        // tap is then also tested as the first step of a new sequence.
        s_tapStep = 0;
    }
    if (inside(mainmenu::kSequence[s_tapStep])) {
        s_lastTapTime = now;
        // The sixth match switches the status light on, the sign that the next tap selects an
        // action.
        if (++s_tapStep == 6) game->SetStatusLight(true);
    } else {
        // A wrong tap starts over and is not itself tried as the first step.
        s_tapStep = 0;
    }
}

void GS_MenuMain::UnlockWholeCareer() {
    PlayerProfile* profile = Profile();
    Game* game = TheGame();
    if (!profile || !game) return;
    // Medal 1 is the best one, shown as 3/3 by MedalLine.
    std::fill(std::begin(profile->medals), std::end(profile->medals), std::uint8_t{1});
    if (TrackList* tracks = game->GetTrackList()) {
        for (int id = 1; id <= 8; ++id) {
            // The loop runs over track ids 1 to 8, but the unlock table is indexed by row, so each
            // id is looked up and those not in the list are passed over.
            const int row = tracks->FindTrack(id);
            if (row >= 0 && row < PlayerProfile::kTrackCount) profile->trackUnlocked[row] = 1;
        }
    }
    // Each count becomes exactly 1, so a larger stock is lowered as well.
    std::fill(std::begin(profile->bonusCounts), std::end(profile->bonusCounts), 1);
    // Comes last, so that progress is worked out from the new medals.
    profile->UpdateCareerProgress();
}
