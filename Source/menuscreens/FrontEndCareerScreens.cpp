// The front-end screens of the career: the events, one event's races, a
// chapter's story intro and the bonus to take into a race.
#include "application/Game.h"
#include "data/CareerData.h"
#include "menus/MenuContainer.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSprite.h"
#include "menus/MenuStoryboard.h"
#include "menus/MenuText.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/ScreenKit.h"
#include "objects/RaceMarkers.h"

using namespace menuscreens;

namespace {

constexpr int kRow = kFrontEndRow;
// The career pages' layout frame.
constexpr int kCareerFrame = 59;
constexpr int kBonusFrame = 58;
// The event page gets this many rows whichever event it is opened for.
constexpr int kEventRaceCount = 4;

// BuildCareer and BuildEvent both use this helper and its counterpart, which keeps the scroll
// controls on modules 20 and 21 of the shared frame on both pages.
MenuSprite* MakeScrollNext(MenuItem* root) {
    return MakeSprite(root, {kRow, kCareerFrame, 20, 106, 106, 107, 107, 106, -1, 0, 0, 0, 347});
}

MenuSprite* MakeScrollPrev(MenuItem* root) {
    return MakeSprite(root, {kRow, kCareerFrame, 21, 108, 108, 109, 109, 108, -1, 0, 0, 0, 347});
}

// The hidden control that moves on from an event page.
MenuSprite* MakeHiddenNext(MenuItem* root) {
    // Frame 19, module 4 is also where the story and bonus pages put their control for moving on,
    // so it keeps one place across the career screens.
    MenuSprite* next = MakeSprite(root, {kRow, 19, 4, 10, 10, 11, 12, 10, 0x40000, 2, 1, 2, -1});
    next->SetVisible(false);
    return next;
}

MenuSprite* MakeEventButton(MenuItem* root, int module, int textId) {
    return MakeSprite(root, {kRow, kCareerFrame, module, 37, 74, 75, 76, 74, textId, 2, 1, 0, 347});
}

} // namespace

// The list is filled from the career data as it stands at this moment, so that data has to be
// loaded before the screen is built.
void FrontEndMenuScreens::BuildCareer() {
    auto [root, page] = MakeFrontEndScreen(6, 51, {.background = 2});
    m_careerRoot = root;
    m_careerPage = page;
    m_careerDescription = MakeScrollText(root, {-1, kRow, kCareerFrame, 15, 16, 0, 0, 4, 0, 4, 0, 0, 0, 0, 0, 0});
    m_careerEvents = MakeChoiceList(root, kCareerFrame);
    Game* game = Game::GetInstance();
    // A pointer is used so that null can stand for having no game. The count is then 0 and the
    // page is still built, with an empty list.
    const CareerList* events = game ? &game->GetCareer() : nullptr;
    const std::size_t count = events ? events->size() : 0;
    // Rows follow the order of the career list, so a row's index is also the index of its event.
    // The first of an event's values serves as the text id of its name, so each event needs at
    // least one.
    for (std::size_t i = 0; i < count; ++i) {
        MenuListRow* row = NewListRow(m_careerEvents, 42, 43);
        row->AddTextById((*events)[i].eventValues[0], 4, 2, 1, 1, 1.0f, -1);
        m_careerEvents->AddEntry(row);
    }
    MakePicture(root, {kRow, kCareerFrame, 14, 30});
    m_careerTitle = MakeText(root, {0x40122, kRow, kCareerFrame, 9, 1, 0, 0, 0});
    m_careerScrollNext = MakeScrollNext(root);
    m_careerScrollPrev = MakeScrollPrev(root);
    m_careerBack = MakeBackSprite(root);
    m_careerBack->SetTarget(-1, false);
    m_careerNext = MakeHiddenNext(root);
}

void FrontEndMenuScreens::BuildEvent() {
    auto [root, page] = MakeFrontEndScreen(7, 52, {.background = 2});
    m_eventRoot = root;
    m_eventPage = page;
    m_eventDescription = MakeScrollText(root, {-1, kRow, kCareerFrame, 1, 2, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0});
    m_eventInfoText = MakeScrollText(root, {-1, kRow, kCareerFrame, 10, 11, 0, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0});
    m_eventStars = MakeScrollText(root, {-1, kRow, kCareerFrame, 12, 13, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0});
    m_eventRaces = MakeChoiceList(root, kCareerFrame);
    // The race names and star counts are the state's to write.
    for (int i = 0; i < kEventRaceCount; ++i) {
        MenuListRow* row = NewListRow(m_eventRaces, 42, 43);
        // Both cells are made now with the id -1, so the row already has its two columns when the
        // state fills them in.
        row->AddTextById(-1, 9, 2, 1, 0, 1.0f, -1);
        row->AddTextById(-1, 8, 5, 1, 2, 1.0f, -1);
        m_eventRaces->AddEntry(row);
    }
    MakePicture(root, {kRow, kCareerFrame, 14, 30});
    m_eventTitle = MakeText(root, {0x40121, kRow, kCareerFrame, 9, 1, 0, 0, 0});
    // The three buttons differ only in module and text; their frames, font and sound come from
    // MakeEventButton.
    m_eventBonus = MakeEventButton(root, 7, 0x400EF);
    m_eventGarage = MakeEventButton(root, 8, 0x400F0);
    m_eventStory = MakeEventButton(root, 17, 0x400F1);
    m_eventScrollNext = MakeScrollNext(root);
    m_eventScrollPrev = MakeScrollPrev(root);
    m_eventBack = MakeBackSprite(root);
    m_eventStart = MakeHiddenNext(root);
}

// The storyboard made here is still empty. SetupStoryboard fills it and returns without effect
// while m_storyboard is null, so this builder has to run first.
void FrontEndMenuScreens::BuildStory() {
    auto [root, page] = MakeSkeleton(8, 53, kRow, 587, 575);
    m_storyRoot = root;
    m_storyPage = page;
    page->SetBackgroundMode(1);
    // Its panels and caption boxes come with the storyboard it loads.
    m_storyboard = new MenuStoryboard(root, -1, kKindStoryboard);
    m_storyBack = MakeBackSprite(root);
    // The layout matches MakeHiddenNext except for the sound, 341 in place of -1, and the control
    // stays visible.
    m_storyStart = MakeSprite(root, {kRow, 19, 4, 10, 10, 11, 12, 10, 0x40000, 2, 1, 2, 341});
}

// Like the story page, this one starts from MakeSkeleton and so sets its background mode itself,
// where the career and event pages pass theirs to MakeFrontEndScreen.
void FrontEndMenuScreens::BuildBonus() {
    auto [root, page] = MakeSkeleton(9, 54, kRow, 576, 575);
    m_bonusRoot = root;
    m_bonusPage = page;
    page->SetBackgroundMode(0);
    MakePicture(root, {kRow, kBonusFrame, 1, 33});
    m_bonusImageA = MakePicture(root, {kRow, kBonusFrame, 12, 223});
    m_bonusImageA->SetVisible(true);
    m_bonusImageB = MakePicture(root, {kRow, kBonusFrame, 13, 223});
    // The two pictures use the same frame on neighbouring modules, and just the first is visible
    // at the start.
    m_bonusImageB->SetVisible(false);
    m_bonusList = MakeList(root, {0, 0, kRow, kBonusFrame, 4, 5, 2, 3, 2, 3, 347});
    m_bonusList->SetFadeLength(100);
    m_bonusList->SetKeepSelection(true);
    // No row has the index -1, so no bonus counts as chosen when the page opens.
    m_bonusSelection = -1;
    // The owned counts are the state's to write.
    for (const Pickup::Kind& bonus : Pickup::kKinds) {
        MenuListRow* row = NewListRow(m_bonusList, 270, 270);
        row->AddTextById(bonus.nameText, 10, 4, 0, 1, 1.0f, -1);
        row->AddText("", 8, 5, 1, 2, 1.0f, -1);
        m_bonusList->AddEntry(row);
    }
    m_bonusScrollPrev = MakeSprite(root, {kRow, kBonusFrame, 17, 67, 69, 70, 70, 69, -1, 0, 0, 0, 347});
    m_bonusScrollNext = MakeSprite(root, {kRow, kBonusFrame, 16, 67, 67, 68, 68, 67, -1, 0, 0, 0, 347});
    // Of the two scroll controls only the one on module 17 shows at first.
    m_bonusScrollNext->SetVisible(false);
    m_bonusDescription = MakeScrollText(root, {0x40000, kRow, kBonusFrame, 6, 7, 0, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0});
    m_bonusDetails = MakeScrollText(root, {0x40000, kRow, kBonusFrame, 8, 9, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0});
    m_bonusBack = MakeBackSprite(root);
    // MakeHiddenNext cannot be used here because it passes the text id 0x40000, while this control
    // is given -1. Place, frames and sound are the same.
    m_bonusNext = MakeSprite(root, {kRow, 19, 4, 10, 10, 11, 12, 10, -1, 2, 1, 2, -1});
    m_bonusNext->SetVisible(false);
    m_bonusTitle = MakeText(root, {0x400EF, kRow, kBonusFrame, 14, 1, 0, 0, 0});
    m_bonusNote = MakeText(root, {0x40171, kRow, kBonusFrame, 15, 1, 1, 2, 0});
    m_bonusNote->SetVisible(false);
}
