// The front-end screens of a quick race: the track and the race type.
#include "application/Game.h"
#include "data/TrackList.h"
#include "menus/MenuContainer.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menus/MenuToggle.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/ScreenKit.h"

using namespace menuscreens;

namespace {

constexpr int kRow = kFrontEndRow;

// Both quick race screens share background mode 2, so it is fixed here and not passed in.
Skeleton Screen(int screenId, int rootId) {
    Skeleton made = MakeSkeleton(screenId, rootId, kRow);
    made.page->SetBackgroundMode(2);
    return made;
}

// Appends one line to the list. The value stored in the row is what identifies the choice
// afterwards, so it must not depend on the row's position; text and value are set before the row
// joins the list.
void AddChoice(MenuList* list, int textId, int value) {
    MenuListRow* row = NewListRow(list, 42, 43);
    row->AddTextById(textId, 4, 2, 1, 1, 1.0f, -1);
    row->SetValue(value);
    list->AddEntry(row);
}

// The hidden "next" control of both screens, without a click sound.
MenuSprite* MakeNextSprite(MenuItem* root) {
    MenuSprite* next = MakeSprite(root, {kRow, 19, 4, 10, 10, 11, 12, 10, 0x40000, 2, 1, 2, -1});
    // Both builders leave it hidden, so it has to be made visible before the player can use it.
    next->SetVisible(false);
    return next;
}

} // namespace

void FrontEndMenuScreens::BuildTrackSelect() {
    auto [root, page] = Screen(44, 88);
    m_trackSelectRoot = root;
    m_trackSelectPage = page;
    m_trackSelectImage = MakePicture(root, {kRow, 54, 9, 0});
    // Has to follow MakePicture, whose layout names the front-end row; this then switches the
    // image to the row of the track pictures.
    m_trackSelectImage->SetSprite(kTrackPictureRow);
    m_trackSelectList = MakeChoiceList(root, 54);
    Game* game = Game::GetInstance();
    const TrackList* tracks = game ? game->GetTrackList() : nullptr;
    // Walks the track ids with both ends included, so the entries appear in id order whatever the
    // order of the table. Without a track list the loop ends at once and the screen is built with
    // an empty list.
    for (int track = kFirstTrackId; tracks && track <= kLastTrackId; ++track) {
        const int row = tracks->FindTrack(track);
        // A negative row means the id is not in the table and must be ruled out before GetValue
        // uses it as an index. Of the tracks found, only those with exactly 1 in the quick race
        // column are offered.
        if (row < 0 || tracks->GetValue(row, kQuickRaceColumn) != 1) continue;
        // Stores the track id, not the table row. If id 7 sat in row 2, the name would come from
        // row 2 and the entry's value would be 7.
        AddChoice(m_trackSelectList, tracks->GetNameTextId(row), track);
    }
    m_trackSelectDescription = MakeScrollText(root, {-1, kRow, 59, 15, 16, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0});
    MakePicture(root, {kRow, 59, 14, 30});
    m_trackSelectTitle = MakeText(root, {0x40123, kRow, 59, 9, 1, 0, 0, 0});
    m_trackSelectUp = MakeSprite(root, {kRow, 59, 20, 106, 106, 107, 107, 106, -1, 0, 0, 0, 347});
    m_trackSelectDown = MakeSprite(root, {kRow, 59, 21, 108, 108, 109, 109, 108, -1, 0, 0, 0, 347});
    m_trackSelectBack = MakeBackSprite(root);
    m_trackSelectNext = MakeNextSprite(root);
}

void FrontEndMenuScreens::BuildRaceType() {
    auto [root, page] = Screen(45, 89);
    m_raceTypeRoot = root;
    m_raceTypePage = page;
    m_raceTypeList = MakeChoiceList(root, 55);
    // The text id doubles as the value. The third entry, i = 2, carries kFirstRaceTypeText + 2, so
    // subtracting kFirstRaceTypeText gives back the index. This relies on the race type texts
    // having consecutive ids.
    for (int i = 0; i < kRaceTypeCount; ++i) AddChoice(m_raceTypeList, kFirstRaceTypeText + i, kFirstRaceTypeText + i);
    MakePicture(root, {kRow, 59, 14, 30});
    m_raceTypeTitle = MakeText(root, {0x40124, kRow, 59, 9, 1, 0, 0, 0});
    m_raceTypeUp = MakeSprite(root, {kRow, 55, 7, 106, 106, 107, 107, 106, -1, 0, 0, 0, 347});
    m_raceTypeDown = MakeSprite(root, {kRow, 55, 8, 108, 108, 109, 109, 108, -1, 0, 0, 0, 347});
    // Created bare; the SetLayout call below gives it its place, sprites and three text ids in one
    // go.
    m_raceTypeOption = new MenuToggle(root, -1, kKindToggle);
    m_raceTypeOption->SetLayout(false, kRow, 55, 9, 10, 30, 31, 32, 33, 0x4004F, 0x40014, 0x40015, 2, 4, 4, 347);
    m_raceTypeDescription = MakeScrollText(root, {-1, kRow, 55, 1, 2, 0, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0});
    m_raceTypeBack = MakeBackSprite(root);
    m_raceTypeNext = MakeNextSprite(root);
}
