/*
 * Runs the garage page, where the player browses cars, buys them, fits upgrades, parts and paint,
 * and goes on to a race or back to where he came from. The free functions at the top hold the shop
 * rules and change a profile, while the state's methods move the widgets and the garage scene.
 * Update drives it all: a tap on a list previews or fits a row, a price opens the confirm page,
 * and the answer is stored as pending and carried out by ApplyAnswers in a later frame. Online,
 * ownership and fittings come from the unlock record instead of the profile, and the room may
 * limit the class of car.
 */
#include "states/GarageState.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Network/Comms.h"
#include "Network/LobbySkin.h"
#include "Network/MpManager.h"
#include "Network/MpRaceManager.h"
#include "Network/OnlineServices.h"
#include "application/Application.h"
#include "application/ScreenIds.h"
#include "application/Game.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "cars/RaceCar.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "menus/MenuContainer.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuManager.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menus/MenuTouchPad.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "profile/PlayerProfile.h"
#include "profile/ProgressionUnlocks.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/FrontEndAccess.h"
#include "states/FrontEndPushStates.h"
#include "states/GarageRoomMessages.h"
#include "states/RoomDescription.h"
#include "states/GameStateHandler.h"
#include "ui/TextManager.h"
#include "world/MenuGarageScene.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/ISceneNode.h"

namespace garage {

namespace {
// Indexed by level - 1, since level 0 is the stock car and has no price.
constexpr int kLevelPrices[kLevels] = {20000, 25000, 30000};
constexpr int kOptionPrices[2] = {20000, 30000};
constexpr float kTwoPi = 6.28318530718f;
constexpr float kQuarterTurn = 1.57079632679f;
constexpr float kFiveDegrees = 0.0873f;
// Stat values per car, stat and performance level 0 to 3.
constexpr float kStatValues[kCars][kStats][4] = {
    {{0.30f, 0.30f, 0.30f, 0.30f}, {0.19f, 0.27f, 0.33f, 0.38f}, {0.30f, 0.32f, 0.34f, 0.36f}},
    {{0.32f, 0.32f, 0.32f, 0.32f}, {0.23f, 0.29f, 0.36f, 0.40f}, {0.32f, 0.34f, 0.36f, 0.38f}},
    {{0.34f, 0.34f, 0.34f, 0.34f}, {0.25f, 0.33f, 0.38f, 0.43f}, {0.35f, 0.37f, 0.38f, 0.41f}},
    {{0.33f, 0.33f, 0.33f, 0.33f}, {0.26f, 0.33f, 0.39f, 0.43f}, {0.32f, 0.34f, 0.36f, 0.38f}},
    {{0.35f, 0.35f, 0.35f, 0.35f}, {0.20f, 0.27f, 0.34f, 0.39f}, {0.35f, 0.37f, 0.39f, 0.41f}},
    {{0.40f, 0.42f, 0.42f, 0.43f}, {0.35f, 0.43f, 0.49f, 0.54f}, {0.40f, 0.42f, 0.44f, 0.46f}},
    {{0.43f, 0.45f, 0.45f, 0.45f}, {0.39f, 0.45f, 0.49f, 0.52f}, {0.42f, 0.44f, 0.46f, 0.48f}},
    {{0.45f, 0.47f, 0.49f, 0.50f}, {0.44f, 0.52f, 0.58f, 0.61f}, {0.40f, 0.42f, 0.44f, 0.46f}},
    {{0.47f, 0.49f, 0.51f, 0.53f}, {0.42f, 0.50f, 0.55f, 0.59f}, {0.45f, 0.47f, 0.49f, 0.51f}},
    {{0.50f, 0.52f, 0.53f, 0.55f}, {0.48f, 0.54f, 0.59f, 0.62f}, {0.42f, 0.44f, 0.46f, 0.48f}},
    {{0.55f, 0.57f, 0.59f, 0.59f}, {0.56f, 0.62f, 0.64f, 0.67f}, {0.45f, 0.47f, 0.49f, 0.51f}},
    {{0.56f, 0.58f, 0.60f, 0.61f}, {0.50f, 0.53f, 0.56f, 0.59f}, {0.42f, 0.44f, 0.46f, 0.48f}},
    {{0.58f, 0.60f, 0.62f, 0.62f}, {0.57f, 0.62f, 0.65f, 0.68f}, {0.45f, 0.47f, 0.49f, 0.51f}},
    {{0.59f, 0.61f, 0.63f, 0.63f}, {0.60f, 0.65f, 0.68f, 0.71f}, {0.50f, 0.52f, 0.54f, 0.56f}},
    {{0.60f, 0.62f, 0.64f, 0.64f}, {0.64f, 0.67f, 0.70f, 0.74f}, {0.50f, 0.52f, 0.54f, 0.56f}},
};
bool ValidCar(int car) { return car >= 0 && car < kCars; }
void TakeCash(PlayerProfile& profile, int price) { profile.cash -= price; }
} // namespace

int LevelPrice(int level) { return level >= 1 && level <= kLevels ? kLevelPrices[level - 1] : 0; }

int OptionPrice(int option) { return option == 1 || option == 2 ? kOptionPrices[option - 1] : 0; }

// Counts forward from the car to the next owned one, wrapping at the end of the table. With cars 2
// and 5 owned and car 3 shown, it tests 4, then 5, and returns 2. A result of 0 means stay.
int StepsToOwned(const std::uint8_t* owned, int car) {
    if (!owned) return 0;
    // A full round ends the search: with no other car owned the car stays.
    for (int n = 1; n < kCars; ++n)
        if (owned[((car + n) % kCars + kCars) % kCars]) return n;
    return 0;
}

// Like StepsToOwned, but in either direction and by class. The remainder is taken twice because it
// can be negative in C++: from car 0 going back, -1 becomes kCars - 1. The result is a positive
// count in both directions, and kAnyClass gives 1 at once.
int StepsToClass(const int* classes, int car, int wanted, int direction) {
    if (!classes) return 0;
    const int step = direction < 0 ? -1 : 1;
    // Coming round to the car itself (or finding no car of the class) keeps it.
    for (int n = 1; n < kCars; ++n)
        if (wanted == kAnyClass || classes[((car + step * n) % kCars + kCars) % kCars] == wanted) return n;
    return 0;
}

// Levels are sold in order: level 3 needs the byte of level 2 set and 30000 in cash, while level 1
// has no level below it to check. A level already owned can't be bought again.
bool CanBuyLevel(const std::uint8_t* record, int level, int cash) {
    if (!record || level < 1 || level > kLevels) return false;
    if (record[kLevelOwnedByte + level - 1]) return false;
    if (level > 1 && !record[kLevelOwnedByte + level - 2]) return false;
    return cash >= LevelPrice(level);
}

// Picks the sound by how far the camera has to swing. From target 0, a preset of 1.6 is over a
// quarter turn and gives 407, 0.5 gives 408, and 0.05 is below five degrees and gives 0, which
// callers take as silence.
int TurnSound(float oldTarget, float preset) {
    const float change = std::fabs(std::fmod(preset, kTwoPi) - oldTarget);
    if (change > kQuarterTurn) return 407;
    if (change > kFiveDegrees) return 408;
    return 0;
}

// Scales a table value so that 0.8 fills the bar: 0.40 becomes 0.5 of its width. Level 0 is valid
// here, as each stat has a stock value beside those of the three levels. Bad indices give an empty
// bar.
float StatBar(int car, int stat, int level) {
    if (!ValidCar(car) || stat < 0 || stat >= kStats || level < 0 || level > kLevels) return 0.0f;
    return kStatValues[car][stat][level] * 100.0f / 80.0f;
}

// The cash is not tested here, so the caller must have done so; RefreshCarInfo enables the buy
// button only when the cash covers the price. A car already owned returns before anything is
// charged.
void BuyCar(PlayerProfile& profile, int car, int price) {
    if (!ValidCar(car) || profile.carOwned[car]) return;
    profile.carOwned[car] = 1;
    TakeCash(profile, price);
    profile.UnlockAchievement(kAchievementFirstCar);
    // Reaching the end of the loop means no car is left unowned; the first missing one returns
    // without the second achievement.
    for (int i = 0; i < kCars; ++i)
        if (!profile.carOwned[i]) return;
    profile.UnlockAchievement(kAchievementAllCars);
}

// Charges for the level, marks it owned and fits it in one go. The order of levels and the cash
// are left to CanBuyLevel, which sets whether the buy button answers.
void BuyLevel(PlayerProfile& profile, int car, int level) {
    if (!ValidCar(car) || level < 1 || level > kLevels) return;
    std::uint8_t* record = profile.carUpgrades[car];
    // Must come before the charge, or a repeated answer would take the price twice.
    if (record[kLevelOwnedByte + level - 1]) return;
    TakeCash(profile, LevelPrice(level));
    record[kLevelOwnedByte + level - 1] = 1;
    record[kFittedLevelByte] = static_cast<std::uint8_t>(level);
}

// Buys and fits one part. Option 0 is stock and has no price, so the OptionPrice test turns it
// away together with any option above 2, before the option is used as an index.
void BuyOption(PlayerProfile& profile, int car, int category, int option) {
    if (!ValidCar(car) || category < 0 || category >= kCategories || OptionPrice(option) == 0) return;
    std::uint8_t* record = profile.carUpgrades[car];
    // Two owned bytes per category, one for each option: category 1, option 2 lands at offset 2 *
    // 1 + 2 - 1 = 3 from kOptionOwnedByte. FillOptionList and PickedOption use the same formula,
    // so a change must be made in all three.
    std::uint8_t& owned = record[kOptionOwnedByte + 2 * category + option - 1];
    if (owned) return;
    TakeCash(profile, OptionPrice(option));
    owned = 1;
    record[kFittedOptionByte + category] = static_cast<std::uint8_t>(option);
}

} // namespace garage

using namespace garage;

namespace {

constexpr int kTitleSelecting = 0x4002F;
constexpr int kTitleUpgrades = 0x40158;
constexpr int kTitleCustomise = 0x40159;
constexpr int kTitlePaint = 0x4015D;
constexpr int kTitleCategory[kCategories] = {0x4015A, 0x4015B, 0x4015C};
constexpr int kCategoryNames[kCategories] = {0x40102, 0x40103, 0x40104};
constexpr int kOptionNames[2] = {0x4013F, 0x40140};
constexpr int kLevelNames[kLevels] = {0x4013B, 0x4013C, 0x4013D};
constexpr int kClassFrames[3] = {210, 209, 208};
constexpr int kConfirmTemplate = 0x10072;
constexpr int kUpgradeWord = 0x10073;
constexpr int kPartWord = 0x10074;
constexpr int kPointsWord = 0x40040;
// The message when the price is out of reach, and its button's text.
constexpr int kNoCashMessageOffline = 0x4016F, kNoCashButtonOffline = 0x40165;
constexpr int kNoCashMessageOnline = 0x40170, kNoCashButtonOnline = 0x4016E;
// For this car RefreshCarInfo switches off customising: offline its row of the mode list, online
// the whole list.
constexpr int kCarNotCustomisable = 11;
constexpr int kPaintRows = 10;
// Colours lie in pairs from kFirstColourColumn on: swatch 1 of paint 3 is in column 17 + 2 * 3 + 1
// = 24.
constexpr int kPriceColumn = 5, kClassColumn = 11, kPaintCountColumn = 16, kFirstColourColumn = 17;
// The row of the customising list that opens the paints; the rows below kCategories open a part
// category.
constexpr int kPaintRow = 3;
// The shop's entry page.
constexpr int kShopPage = 21;

using frontend::Menus;
using frontend::Profile;
using frontend::SaveProfile;
using frontend::FrontScreens;
using stateaccess::TheGame;
// Null when the game, its camera manager or the node is missing, so callers test the result before
// they use it.
zorvex::scene::ICameraSceneNode* CameraNode() {
    Game* game = TheGame();
    CameraManager* camera = game ? game->GetCameraManager() : nullptr;
    return camera ? camera->GetCameraNode() : nullptr;
}
zorvex::scene::ISceneNode* FindNode(const char* name) {
    Game* game = TheGame();
    auto* manager = dynamic_cast<zorvex::scene::CSceneManager*>(game ? game->GetSceneManager() : nullptr);
    zorvex::scene::ISceneNode* root = manager ? manager->getRootSceneNode() : nullptr;
    return root ? root->getSceneNodeFromName(name) : nullptr;
}
// Null also when the current scene is of another type. The page then works without a model and
// keeps the car index in m_shownCar.
MenuGarageScene* Scene() {
    Game* game = TheGame();
    return game ? dynamic_cast<MenuGarageScene*>(game->GetScene()) : nullptr;
}
// Gives 0 for an unknown car or a missing table, which a caller can't tell from a real 0: the
// price reads as 0 and the class as class 0.
int CarValue(int car, int column) {
    Game* game = TheGame();
    const CarDataFile* cars = game ? game->GetCarData() : nullptr;
    return cars && car >= 0 && car < cars->GetCarCount() ? cars->GetCarValue(car, column) : 0;
}
// The car class the online room asks for (the fifth value of its
// description); any class when there is no room or it names none.
int RoomClass() {
    CLobbySkin* lobby = stateaccess::Lobby();
    const LobbyRoomInfo* room = lobby ? lobby->GetCurrentRoom() : nullptr;
    if (!room) return kAnyClass;
    Game* game = TheGame();
    const TrackList* tracks = game ? game->GetTrackList() : nullptr;
    return mproom::ParseRoomDescription(room->gameParameter, tracks ? tracks->GetTrackCount() : 0)
        .carClass.value_or(kAnyClass);
}
const char* CarName(int car) {
    Game* game = TheGame();
    const CarDataFile* cars = game ? game->GetCarData() : nullptr;
    const char* name = cars && car >= 0 && car < cars->GetCarCount() ? cars->GetCarString(car, 1, 1) : nullptr;
    return name ? name : "";
}
// An empty string stands in for missing text, so the result can go straight into snprintf or a
// std::string, neither of which accepts null.
const char* Text(int id) {
    TextManager* texts = GetTextManager();
    const char* text = texts ? texts->GetString(id) : nullptr;
    return text ? text : "";
}
std::string Money(int amount) {
    char out[64];
    TextManager::FormatMoney(amount, out, sizeof out, 2);
    return out;
}
std::string Points(int points) {
    char out[64];
    TextManager::FormatThousands(points, out, sizeof out, false);
    return std::string(out) + " " + Text(kPointsWord);
}
void Play(int sound) {
    if (SoundManager* sounds = SoundManager::Peek()) sounds->PlaySound2D(sound, 0.0f);
}
bool Clicked(const MenuSprite* sprite) { return sprite && sprite->WasClicked(); }
void Show(MenuItem* item, bool visible) {
    if (item) item->SetVisible(visible);
}
void Enable(MenuItem* item, bool enabled) {
    if (item) item->SetEnabled(enabled);
}
bool Visible(const MenuItem* item) { return item && item->IsVisible(); }
void Title(int textId) {
    if (FrontEndMenuScreens* s = FrontScreens())
        if (s->m_garageTextTop) s->m_garageTextTop->SetStringId(textId);
}
// The flag is inverted: a disabled row is one marked alternate. The shop lists use the same mark
// for rows not yet owned, which still answer taps because the code reading those lists does not
// ask RowEnabled.
void EnableRow(MenuList* list, int row, bool enabled) {
    if (MenuListEntry* entry = list ? list->GetEntry(row) : nullptr) entry->SetAlternate(!enabled);
}
// A missing list or row counts as disabled.
bool RowEnabled(const MenuList* list, int row) {
    const MenuListEntry* entry = list ? list->GetEntry(row) : nullptr;
    return entry && !entry->IsAlternate();
}
MenuListRow* Row(MenuList* list, int row) {
    return list ? dynamic_cast<MenuListRow*>(list->GetEntry(row)) : nullptr;
}
// The picked row of a list the player tapped this frame; -1 without a tap.
int Picked(const MenuList* list) {
    return list && list->IsVisible() && list->WasTapped() ? list->GetSelectedIndex() : -1;
}
bool PauseReleased() {
    Game* game = TheGame();
    return game && game->CheckKeyState(KeyStateReceiver::kReleased, static_cast<std::int32_t>(keybits::kPause), 0);
}
// Time gathered from Update's dtMs since the last ResetElapsed. It spaces out the pause key, so
// that one step back is not followed at once by another.
int Elapsed() {
    Application* app = Application::GetInstance();
    return app ? app->GetElapsedCounter() : 0;
}
void ResetElapsed() {
    if (Application* app = Application::GetInstance()) app->ResetElapsedCounter();
}
// Fits an option of a category on the displayed car (0 stock); models that
// lack the part keep theirs. The car's kit variants count from 1, the stock
// one.
void FitOption(int category, int option) {
    MenuGarageScene* scene = Scene();
    RaceCar* car = scene ? scene->GetCurrentCar() : nullptr;
    if (!car) return;
    // Options count from 0 and kit variants from 1, so option 0 asks for variant 1, the stock kit.
    // WornOption does the reverse.
    const int variant = option + 1;
    switch (category) {
        case 0: car->SetBodyKitChoice(0, variant); break;
        // This category covers two kit slots, which are set together so that they match;
        // WornOption therefore needs to read just one of them.
        case 1:
            car->SetBodyKitChoice(3, variant);
            car->SetBodyKitChoice(1, variant);
            break;
        case 2: car->SetBodyKitChoice(2, variant); break;
        default: break;
    }
}

// The option the displayed car wears in a category (0 stock), or -1
// without a car or a kit of that side.
int WornOption(int category) {
    static constexpr int kSides[kCategories] = {RaceCar::kFrontKit, RaceCar::kLeftKit, RaceCar::kBackKit};
    MenuGarageScene* scene = Scene();
    const RaceCar* car = scene ? scene->GetCurrentCar() : nullptr;
    if (!car || category < 0 || category >= kCategories) return -1;
    const int variant = car->GetSetup()[kSides[category]];
    // Variants 1 to 3 become options 0 to 2. Any other value gives -1, on which the caller falls
    // back to the fitted option in the record.
    return variant >= 1 && variant <= 3 ? variant - 1 : -1;
}

} // namespace

// The scene's selection decides while there is a scene; m_shownCar stands in for it otherwise. The
// two can differ, since RefreshCarInfo does not move m_shownCar to a car the player doesn't own.
int GS_Garage::DisplayedCar() const {
    const MenuGarageScene* scene = Scene();
    return scene ? scene->GetSelectedCarIndex() : m_shownCar;
}

// Finds the bytes holding a car's owned and fitted parts, in the unlock record online and in the
// profile offline. Both are read with the same offsets, so the rest of the page needs no second
// case. Null for a bad index or without a profile. Some callers cast the const away to write
// fittings, so this must go on pointing at the live record and not at a copy.
const std::uint8_t* GS_Garage::CarRecord(int car) const {
    if (car < 0 || car >= kCars) return nullptr;
    if (m_online) return ProgressionUnlocks::GetRecord().carGroups[car];
    PlayerProfile* profile = Profile();
    return profile ? profile->carUpgrades[car] : nullptr;
}

bool GS_Garage::IsOwned(int car) const {
    if (car < 0 || car >= kCars) return false;
    if (m_online) return ProgressionUnlocks::GetRecord().carUnlocked[car] != 0;
    PlayerProfile* profile = Profile();
    return profile && profile->carOwned[car];
}

// Resets the page, remembers what Leave and the message box must put back, and settles on a first
// car. m_online has to be set before any call to CarRecord or IsOwned, as both choose their source
// by it.
void GS_Garage::Enter() {
    // Taken before OrbitCamera starts to overwrite the transformation; Leave puts it back.
    if (zorvex::scene::ICameraSceneNode* camera = CameraNode()) m_savedCamera = camera->getAbsoluteTransformation();
    GameState::Enter();
    m_raceStarted = 0;
    m_onlineErrorShown = 0;
    MpManager* mp = MpManager::GetInstance();
    m_online = mp && mp->m_bOnlineMode;
    // The page counts the player's cash offline, his online points online.
    if (FrontEndMenuScreens* s = FrontScreens(); s && s->m_garagePage) {
        s->m_garagePage->SetShowMoney(!m_online);
        s->m_garagePage->SetShowPoints(m_online);
    }
    m_roomPlayerCount = 0;
    m_roomDetailsChanged = 0;
    Title(kTitleSelecting);
    MenuManager* menus = Menus();
    const int page = menus ? menus->GetCurrentPageId() : -1;
    // Read from the page current on entry. The race button is offered only when the garage was
    // opened from one of these two.
    m_fromLobby = page == 45 || page == 46;
    m_pageWidgets.clear();
    m_savedEnabled.clear();
    if (FrontEndMenuScreens* s = FrontScreens()) {
        // Widgets that a message box disables. m_savedEnabled runs parallel to this list, index by
        // index, and a null widget keeps its slot with the value false.
        m_pageWidgets = {s->m_garageBack,       s->m_garageBuy,        s->m_garagePrevCar,   s->m_garageNextCar,
                         s->m_garageStart,      s->m_garageDragArea,   s->m_garageCategories, s->m_garageShopA,
                         s->m_garageOptions,    s->m_garageShopB,      s->m_garageColours,   s->m_garageHint,
                         s->m_garageIcon};
        for (MenuItem* widget : m_pageWidgets) m_savedEnabled.push_back(widget && widget->IsEnabled());
    }
    m_targetYaw = m_currentYaw = 0.0f;
    // -1 means no answer is waiting, 0 is a no and 1 a yes.
    m_pendingCarAnswer = m_pendingPartAnswer = m_pendingUpgradeAnswer = -1;
    m_partCategory = 0;
    m_mode = kSelecting;
    m_dialogMode = 0;
    m_confirmOpen = 0;
    if (MenuGarageScene* scene = Scene()) {
        scene->HideBackground();
        scene->StopServiceEffects();
        m_shownCar = scene->GetSelectedCarIndex();
    }
    if (FrontEndMenuScreens* s = FrontScreens()) {
        for (MenuItem* stat : std::initializer_list<MenuItem*>{s->m_garageRatingBackA, s->m_garageRatingBackB})
            Show(stat, true);
        for (int stat = 0; stat < kStats; ++stat) {
            Show(s->m_garageRatingLabels[stat], true);
            for (MenuItem* bar : s->m_garageRatingBars[stat]) Show(bar, true);
        }
    }
    // Online the page opens on the car chosen for player 0, owned or not; offline it moves on from
    // a car the player doesn't own.
    if (m_online) {
        Game* game = TheGame();
        const int wanted = game ? game->GetSelectedCar(0) : m_shownCar;
        // The scene is stepped forward only, so a negative distance is turned into the long way
        // round: from car 5 to car 2, -3 becomes kCars - 3 steps.
        const int steps = ((wanted - DisplayedCar()) % kCars + kCars) % kCars;
        if (steps)
            if (MenuGarageScene* scene = Scene()) scene->SelectNextCar(steps);
        // Without a scene there is nothing to step, so the index is taken directly.
        if (!Scene() && wanted >= 0 && wanted < kCars) m_shownCar = wanted;
    } else if (!IsOwned(DisplayedCar())) {
        NextCar(true);
    }
    // Read again because the steps above may have changed the car.
    m_shownCar = DisplayedCar();
    const std::uint8_t* record = CarRecord(m_shownCar);
    ShowStats(m_shownCar, record ? record[kFittedLevelByte] : 0);
    RefreshCarInfo();
    m_dialogMode = 0;
}

// Hands the chosen car to the profile and the race setup, then undoes what Enter did to the scene.
// With a scene up, what is handed over is the last owned car shown, not one the player merely
// looked at.
void GS_Garage::Exit(bool leaving) {
    if (!m_online)
        if (PlayerProfile* profile = Profile()) profile->selectedCar = m_shownCar;
    if (Game* game = TheGame()) game->SetRaceSetupValue(0, m_shownCar);
    if (zorvex::scene::ICameraSceneNode* camera = CameraNode()) camera->setPosition(0.0f, 0.0f, 0.0f);
    m_pageWidgets.clear();
    m_savedEnabled.clear();
    m_dialogMode = 0;
    GameState::Exit(leaving);
    // When a race was started from here the menu background and service effects stay off; on any
    // other way out they return.
    if (!m_raceStarted)
        if (MenuGarageScene* scene = Scene()) {
            scene->ShowBackground();
            scene->StartServiceEffects();
        }
    // Saved last so that the selectedCar written above and the fittings picked on the page, which
    // are not saved when tapped, go into the same save.
    SaveProfile();
}

// Needs both the menu manager and the game before it touches either, so that the page and the
// state change together or not at all.
void GS_Garage::OpenShop() {
    MenuManager* menus = Menus();
    Game* game = TheGame();
    if (!menus || !game) return;
    menus->SetReturnFlag(1);
    menus->GotoScreen(kShopPage);
    game->ChangeScreen(screenid::kShop, false);
}

void GS_Garage::Pause() {
    GameState::Pause();
    if (zorvex::scene::ICameraSceneNode* camera = CameraNode()) camera->setPosition(0.0f, 0.0f, 0.0f);
}

// Puts the camera on a circle around the target node. The radius is the level distance between the
// two nodes, and the yaw picks the point on it: with radius 5 and the target at the origin, yaw 0
// gives x = 5, z = 0 and a quarter turn gives x = 0, z = 5. Without both nodes nothing moves, not
// even the yaw.
void GS_Garage::OrbitCamera() {
    zorvex::scene::ISceneNode* target = FindNode("Dummy01_garage_target_node");
    zorvex::scene::ISceneNode* dummy = FindNode("Dummy01_garage_camera_node");
    zorvex::scene::ICameraSceneNode* camera = CameraNode();
    if (!target || !dummy) return;
    const zorvex::core::vector3df at = target->getAbsolutePosition();
    const zorvex::core::vector3df from = dummy->getAbsolutePosition();
    zorvex::core::vector3df d = at - from;
    // Height is left out of the radius, so raising either node does not widen the circle.
    d.Y = 0.0f;
    const float r = d.getLength();
    const zorvex::core::vector3df p(r * std::cos(m_currentYaw) + at.X, from.Y + at.Y, r * std::sin(m_currentYaw) + at.Z);
    // A fifth of the remaining angle per call: from 0 towards 1 the yaw goes 0.2, 0.36, 0.488. The
    // position above was worked out first, so it shows the yaw of the previous call.
    m_currentYaw += (m_targetYaw - m_currentYaw) / 5.0f;
    if (!camera) return;
    zorvex::core::CMatrix4<float> transform = camera->getAbsoluteTransformation();
    // Elements 12 to 14 hold the translation. The others are left alone, which keeps the rotation
    // the camera already had.
    transform[12] = p.X;
    transform[13] = p.Y;
    transform[14] = p.Z;
    camera->setAbsoluteTransformation(transform);
}

// Brings the name, buttons, price and stat bars in line with the displayed car. In selecting mode
// Update calls it each frame, so widget changes made elsewhere for that mode last only until the
// next call. It can move to another car itself when the online room asks for a class.
void GS_Garage::RefreshCarInfo() {
    FrontEndMenuScreens* s = FrontScreens();
    if (!s) return;
    const int car = DisplayedCar();
    if (s->m_garageHint) s->m_garageHint->SetString(CarName(car));
    PlayerProfile* profile = Profile();
    if (IsOwned(car)) {
        if (!m_online) {
            Enable(s->m_garageCategories, true);
            EnableRow(s->m_garageCategories, 0, true);
            EnableRow(s->m_garageCategories, 1, car != kCarNotCustomisable);
        } else {
            // Online levels can't be fitted here, so the first row is off; for the car without
            // parts the second has no use either and the whole list is disabled.
            EnableRow(s->m_garageCategories, 0, false);
            EnableRow(s->m_garageCategories, 1, true);
            Enable(s->m_garageCategories, car != kCarNotCustomisable);
        }
        Show(s->m_garageBuy, false);
        // The mode list is hidden while one of the shop lists is open, so a refresh after a
        // purchase there brings up neither the race button nor the shop button.
        const bool race = m_fromLobby && Visible(s->m_garageCategories);
        Show(s->m_garageStart, race);
        // Where neither buy nor race is offered, the same place leads to the shop.
        Show(s->m_garageActionB, !race && Visible(s->m_garageCategories));
        HidePrice();
        if (const std::uint8_t* record = CarRecord(car))
            if (s->m_garageColours) s->m_garageColours->SetSelectedIndex(record[kPaintByte]);
        // Reached only for an owned car, which is how m_shownCar keeps the last owned one while
        // the scene shows others.
        m_shownCar = car;
        if (!m_online && profile) profile->selectedCar = car;
    } else {
        EnableRow(s->m_garageCategories, 0, false);
        EnableRow(s->m_garageCategories, 1, false);
        Show(s->m_garageBuy, true);
        Show(s->m_garageStart, false);
        Show(s->m_garageActionB, false);
        Show(s->m_garageIcon, true);
        Show(s->m_garageIconText, true);
        if (!m_online) {
            const int price = CarValue(car, kPriceColumn);
            if (s->m_garageIconText) s->m_garageIconText->SetString(Money(price).c_str());
            // The price tag stays enabled when the cash is short, because a tap on it then
            // explains why the car can't be bought.
            Enable(s->m_garageIcon, true);
            // This test guards BuyCar, which takes the price without looking at the cash.
            Enable(s->m_garageBuy, profile && profile->cash >= price);
        } else {
            if (s->m_garageIconText)
                s->m_garageIconText->SetString(Points(ProgressionUnlocks::GetCarThreshold(car)).c_str());
            // Online a car is unlocked by points and not sold, so the tag shows the threshold and
            // no buy button.
            Show(s->m_garageBuy, false);
        }
    }
    const std::uint8_t* record = CarRecord(car);
    ShowStats(car, record ? record[kFittedLevelByte] : 0);
    // Online the room may ask for one class of car.
    if (m_online) {
        const int wanted = RoomClass();
        // NextCar calls this method again for the car it moves to. That ends when the car has the
        // wanted class; if no other car has it, NextCar finds 0 steps and returns without a
        // refresh.
        if (wanted != kAnyClass && CarValue(car, kClassColumn) != wanted) NextCar(false);
    }
}

// Builds the class table afresh from the car data on each call and leaves the search to
// StepsToClass. Direction 1 searches forward and -1 back; 0 steps means the car stays.
int GS_Garage::StepsToRoomClass(int car, int direction) const {
    int classes[kCars];
    for (int c = 0; c < kCars; ++c) classes[c] = CarValue(c, kClassColumn);
    return StepsToClass(classes, car, RoomClass(), direction);
}

// Moves forward by one car, or offline with skipLocked to the next owned one, which Enter uses.
// Online skipLocked has no effect and the room's class decides. The arrows pass false, so offline
// the player can also look at cars he might buy.
void GS_Garage::NextCar(bool skipLocked) {
    const int car = DisplayedCar();
    int steps = 1;
    if (m_online) {
        steps = StepsToRoomClass(car, 1);
        if (steps == 0) return;
    } else if (skipLocked) {
        PlayerProfile* profile = Profile();
        steps = profile ? StepsToOwned(profile->carOwned, car) : 0;
        // No other owned car, or no profile: the displayed car stays and the refresh is skipped.
        if (steps == 0) return;
    }
    if (MenuGarageScene* scene = Scene())
        scene->SelectNextCar(steps);
    else
        m_shownCar = (car + steps) % kCars;
    RefreshCarInfo();
}

void GS_Garage::PreviousCar() {
    // Online the search goes back to the previous car of the room's class,
    // as the next arrow goes forward to the next one.
    const int car = DisplayedCar();
    const int steps = m_online ? StepsToRoomClass(car, -1) : 1;
    // No other car of the room's class, so there is nowhere to go back to.
    if (steps == 0) return;
    if (MenuGarageScene* scene = Scene())
        scene->SelectPreviousCar(steps);
    else
        m_shownCar = (car - steps + kCars) % kCars;
    RefreshCarInfo();
}

// Sets the class badge and two bars per stat, so that a level can be compared with the fitted one
// before it is bought. For car 0 with level 1 fitted and level 3 looked at, the second stat clips
// bar 1 at 0.27 * 1.25 = 0.3375 and bar 2 at 0.475. With nothing to compare, callers pass the
// fitted level and the bars are equal.
void GS_Garage::ShowStats(int car, int previewLevel) {
    FrontEndMenuScreens* s = FrontScreens();
    if (!s) return;
    const int cls = CarValue(car, kClassColumn);
    // Classes 0, 1 and 2 map to frames 210, 209 and 208; for any other class the badge keeps its
    // frame.
    if (s->m_garageRatingBackB && cls >= 0 && cls < 3) s->m_garageRatingBackB->SetFrame(kClassFrames[cls]);
    const std::uint8_t* record = CarRecord(car);
    const int fitted = record ? record[kFittedLevelByte] : 0;
    for (int stat = 0; stat < kStats; ++stat) {
        // Bar 1 the fitted level, bar 2 the level looked at.
        if (MenuPicture* bar = s->m_garageRatingBars[stat][1])
            bar->SetClipFraction(0.0f, 0.0f, StatBar(car, stat, fitted), 1.0f);
        if (MenuPicture* bar = s->m_garageRatingBars[stat][2])
            bar->SetClipFraction(0.0f, 0.0f, StatBar(car, stat, previewLevel), 1.0f);
    }
}

// Shows or hides the message box and freezes the page behind it. Opening stores each widget's
// enabled state and switches it off; closing restores what was stored, so a button that was
// disabled before does not come back enabled.
void GS_Garage::SetDialogMode(bool on) {
    // A second opening would store the already disabled states over the real ones, and closing
    // would then leave the page dead.
    if (static_cast<bool>(m_dialogMode) == on) return;
    m_dialogMode = on;
    if (on) {
        m_savedEnabled.assign(m_pageWidgets.size(), false);
        for (std::size_t i = 0; i < m_pageWidgets.size(); ++i) {
            MenuItem* widget = m_pageWidgets[i];
            m_savedEnabled[i] = widget && widget->IsEnabled();
            Enable(widget, false);
        }
    } else {
        // Enter and Exit clear both lists, so the shorter length bounds the loop.
        for (std::size_t i = 0; i < m_pageWidgets.size() && i < m_savedEnabled.size(); ++i)
            Enable(m_pageWidgets[i], m_savedEnabled[i]);
    }
    if (FrontEndMenuScreens* s = FrontScreens()) {
        Show(s->m_garageMessageImage, on);
        Show(s->m_garageMessageText, on);
        Show(s->m_garageMessageOk, on);
        Show(s->m_garageMessageBack, false);
    }
}

// Fills in the yes or no page for whatever the current mode sells and opens it. The item and price
// come from the selected row: row 2 while upgrading names the second level and asks 25000. Nothing
// is bought here; Update reads the answer and ApplyAnswers acts on it.
void GS_Garage::OpenConfirm() {
    MenuManager* menus = Menus();
    FrontEndMenuScreens* s = FrontScreens();
    std::string item;
    int price = 0;
    const int car = DisplayedCar();
    char line[512];
    if (m_mode == kCustomising) {
        // Without the list the option is 0, the price 0 and the option name empty; BuyOption would
        // refuse such a purchase.
        const int option = s && s->m_garageShopB ? s->m_garageShopB->GetSelectedIndex() : 0;
        std::snprintf(line, sizeof line, "%s %s %s", Text(kCategoryNames[m_partCategory]), Text(kPartWord),
                      option == 1 || option == 2 ? Text(kOptionNames[option - 1]) : "");
        item = line;
        price = OptionPrice(option);
        // Each branch clears the pending answer of its own kind, so that an earlier one can't
        // settle the new question.
        m_pendingPartAnswer = -1;
    } else if (m_mode == kUpgrading) {
        const int level = s && s->m_garageShopA ? s->m_garageShopA->GetSelectedIndex() : 0;
        std::snprintf(line, sizeof line, "%s %s", Text(kUpgradeWord),
                      level >= 1 && level <= kLevels ? Text(kLevelNames[level - 1]) : "");
        item = line;
        price = LevelPrice(level);
        m_pendingUpgradeAnswer = -1;
    } else {
        item = CarName(car);
        price = CarValue(car, kPriceColumn);
        m_pendingCarAnswer = -1;
    }
    std::string text = Text(kConfirmTemplate);
    MenuManager::ReplaceAll(text, "%item", item);
    MenuManager::ReplaceAll(text, "%cash", Money(price));
    if (s && s->m_confirmText) s->m_confirmText->SetString(text.c_str());
    if (menus) menus->GotoScreen(3);
    // While this is set, Update reads the yes and no buttons, and the pause key counts as a no
    // instead of a step back.
    m_confirmOpen = 1;
}

// The price tag doubles as the buy button: while that button is shown and enabled a tap opens the
// confirm page, otherwise a message box says why not.
void GS_Garage::OnPriceTapped() {
    FrontEndMenuScreens* s = FrontScreens();
    if (s && s->m_garageBuy && s->m_garageBuy->IsEnabled() && s->m_garageBuy->IsVisible()) {
        OpenConfirm();
        return;
    }
    if (s && s->m_garageMessageText)
        s->m_garageMessageText->SetStringId(m_online ? kNoCashMessageOnline : kNoCashMessageOffline);
    if (s && s->m_garageMessageOk)
        s->m_garageMessageOk->SetStringId(m_online ? kNoCashButtonOnline : kNoCashButtonOffline);
    SetDialogMode(true);
}

// Shows the price tag of a row not yet owned. The flag greys the buy button alone; the tag answers
// in either case unless the caller disables it afterwards, as PickedUpgradeRow does.
void GS_Garage::ShowPrice(int price, bool buyable) {
    FrontEndMenuScreens* s = FrontScreens();
    if (!s) return;
    Show(s->m_garageIcon, true);
    // A price tag left disabled by a level whose lower level was missing
    // answers again: without the cash it tells the player so.
    Enable(s->m_garageIcon, true);
    Show(s->m_garageIconText, true);
    if (s->m_garageIconText) s->m_garageIconText->SetString(Money(price).c_str());
    Show(s->m_garageBuy, !m_online);
    Enable(s->m_garageBuy, buyable);
}

void GS_Garage::HidePrice() {
    FrontEndMenuScreens* s = FrontScreens();
    if (!s) return;
    Show(s->m_garageBuy, false);
    Show(s->m_garageIcon, false);
    Show(s->m_garageIconText, false);
}

// Row 0 is the stock car and rows 1 to kLevels the levels. An owned level has an empty price
// column, any other shows its price and is marked alternate, though it can still be tapped for a
// preview.
void GS_Garage::FillUpgradeList() {
    FrontEndMenuScreens* s = FrontScreens();
    const std::uint8_t* record = CarRecord(DisplayedCar());
    if (!s || !s->m_garageShopA || !record) return;
    // Moves the selection to the fitted level, which after a purchase is the one just bought.
    s->m_garageShopA->SetSelectedIndex(record[kFittedLevelByte]);
    for (int level = 1; level <= kLevels; ++level) {
        const bool owned = record[kLevelOwnedByte + level - 1];
        if (MenuListRow* row = Row(s->m_garageShopA, level))
            row->SetTextString(1, owned ? std::string() : Money(LevelPrice(level)));
        EnableRow(s->m_garageShopA, level, owned);
    }
    ShowStats(DisplayedCar(), record[kFittedLevelByte]);
}

void GS_Garage::FillOptionList() {
    FrontEndMenuScreens* s = FrontScreens();
    const int car = DisplayedCar();
    const std::uint8_t* record = CarRecord(car);
    if (!s || !s->m_garageShopB || !record) return;
    // The unlock thresholds number the categories in another order: categories 0, 1 and 2 are
    // kinds 1, 0 and 2.
    static constexpr int kUnlockKinds[kCategories] = {1, 0, 2};
    for (int option = 1; option <= 2; ++option) {
        // m_partCategory must be set before this runs; Update stores the tapped row there first.
        const bool owned = record[kOptionOwnedByte + 2 * m_partCategory + option - 1];
        std::string price;
        if (!owned)
            price = m_online ? Points(ProgressionUnlocks::GetUpgradeThreshold(car, kUnlockKinds[m_partCategory],
                                                                              option == 1 ? 1 : 16))
                             : Money(OptionPrice(option));
        if (MenuListRow* row = Row(s->m_garageShopB, option)) row->SetTextString(1, price);
        EnableRow(s->m_garageShopB, option, owned);
    }
}

// Colours the two swatches of each paint the car has and disables the rows beyond its paint count,
// so that Update ignores taps on them.
void GS_Garage::FillPaintList() {
    FrontEndMenuScreens* s = FrontScreens();
    if (!s || !s->m_garageColours) return;
    const int car = DisplayedCar();
    const int paints = CarValue(car, kPaintCountColumn);
    for (int i = 0; i < kPaintRows; ++i) {
        const bool used = i < paints;
        if (used)
            if (MenuListRow* row = Row(s->m_garageColours, i))
                for (int swatch = 0; swatch < 2; ++swatch) {
                    const auto rgb = static_cast<std::uint32_t>(CarValue(car, kFirstColourColumn + 2 * i + swatch));
                    // The table packs a colour as 0xRRGGBB: 0xFF8000 gives red 255, green 128,
                    // blue 0, with the alpha fixed at 255.
                    row->SetSpriteLayerColour(swatch, zorvex::video::SColor(255, (rgb >> 16) & 0xFF,
                                                                             (rgb >> 8) & 0xFF, rgb & 0xFF));
                }
        EnableRow(s->m_garageColours, i, used);
    }
}

// Closes the upgrade or customising list and returns to browsing. The mode list has to be visible
// before RefreshCarInfo runs, as that method offers the race or shop button only while it is.
void GS_Garage::BackToSelection() {
    FrontEndMenuScreens* s = FrontScreens();
    if (!s) return;
    for (MenuItem* list : std::initializer_list<MenuItem*>{s->m_garageShopA, s->m_garageOptions, s->m_garageScrollPrev,
                                                           s->m_garageScrollNext})
        Show(list, false);
    Show(s->m_garagePrevCar, true);
    Show(s->m_garageNextCar, true);
    Show(s->m_garageCategories, true);
    // Clears the row picked last, so the list opens with nothing selected.
    if (s->m_garageCategories) s->m_garageCategories->SetSelectedIndex(-1);
    Show(s->m_garageStart, m_fromLobby);
    RefreshCarInfo();
    Title(kTitleSelecting);
    m_mode = kSelecting;
}

// Picks the way back by the page the garage was opened from. Returns true when a state change was
// asked for, on which Update stops for this frame, and false for an unlisted page or without menus
// or game, in which case the garage stays open.
bool GS_Garage::Leave() {
    MenuManager* menus = Menus();
    Game* game = TheGame();
    if (!menus || !game) return false;
    if (zorvex::scene::ICameraSceneNode* camera = CameraNode()) camera->setAbsoluteTransformation(m_savedCamera);
    // Back to the state the garage was pushed over, which resumes as it was.
    switch (menus->GetPreviousPageId()) {
        case 32:
            // The online lobby hears of the car and its paint.
            menus->GoBack();
            if (CLobbySkin* lobby = stateaccess::Lobby()) {
                lobby->SetLobbyState(kLobbySetUserParameter, kLobbyInRoom);
                const std::uint8_t* record = CarRecord(m_shownCar);
                lobby->SetUserParameter(mproom::FormatPlayerValue(m_shownCar, record ? record[kPaintByte] : 0).c_str());
            }
            frontend::ChangeState(screenid::kOnlineLobbyRoom);
            break;
        case 43:
            // The local room hears of the car, its paint and parts.
            menus->GoBack();
            SendRoomDetails();
            frontend::ChangeState(screenid::kLocalGameRoom);
            break;
        case 45:
            menus->GotoScreen(-1);
            frontend::ChangeState(screenid::kRaceTypeList);
            break;
        case 7:
            menus->GotoScreen(-1);
            frontend::ChangeState(screenid::kMenuMainBack);
            break;
        default: return false;
    }
    return true;
}

// Tells the local room which car, paint and parts were chosen. A server sends the details of its
// room; a client sends just its own block. Does nothing without a connection or a record for the
// car.
void GS_Garage::SendRoomDetails() {
    auto* mp = dynamic_cast<MpRaceManager*>(MpManager::GetInstance());
    Comms* comms = mp ? mp->GetComms() : nullptr;
    if (!comms) return;
    const std::uint8_t* record = CarRecord(m_shownCar);
    if (!record) return;
    // The order is fixed by the receivers: paint, the fitted option of categories 0, 1 and 2, then
    // the record's room byte. With the car before them and the ready flag after, they make up the
    // 7-byte details block.
    const std::uint8_t details[5] = {record[kPaintByte], record[kFittedOptionByte], record[kFittedOptionByte + 1],
                                     record[kFittedOptionByte + 2], record[kRoomDetailsByte]};
    // The player's ready flag stays as the room set it.
    mp->SetLocalPlayerDetails(m_shownCar, details, comms->m_deviceInfo[kReadyInfoByte]);
    if (mp->IsServer())
        mp->MP_ServerSendLocalLobbyDetails();
    else
        mp->MP_SendLobbyNames(comms->m_deviceInfo + kDetailsInfoByte);
}

// Empties the queue of the local room, since the room's own state is not running while the garage
// lies over it. Returns true when the server has quit and the connection was closed, so the caller
// must not go on with the frame.
bool GS_Garage::PumpLocalRoomMessages() {
    MpManager* mp = MpManager::GetInstance();
    Comms* comms = mp ? mp->GetComms() : nullptr;
    if (!comms) return false;
    const bool serving = mp->IsServer();
    int length = 0;
    int device = 0;
    std::uint32_t sequence = 0;
    while (const std::uint8_t* bytes = comms->QueueGet(&length, &device, &sequence)) {
        const garageroom::RoomMessage message =
            garageroom::ReadRoomMessage(bytes, length, device, comms->IsDeviceConnected(device), serving);
        if (message.kind == garageroom::RoomMessage::kDetails) {
            // The index is in range here: ReadRoomMessage reports details only for devices from 0
            // up to below mp::kMaxPlayers. The slot itself may still be empty.
            DeviceRecord* record = comms->m_devices[static_cast<std::size_t>(device)];
            // Details older than those the room holds change nothing.
            if (record && !record->TakeDetailsFrom(sequence)) continue;
            if (record) {
                std::memcpy(record->name, message.name, sizeof message.name);
                // The same place in the info bytes from which SendRoomDetails reads the local
                // player's block.
                std::memcpy(record->info + kDetailsInfoByte, message.details, sizeof message.details);
            }
            // On the server this makes the next Update send the details to the room again, so the
            // other players learn of the change.
            m_roomDetailsChanged = 1;
        } else if (message.kind == garageroom::RoomMessage::kQuit) {
            if (serving) {
                comms->Log(1, "GS_LocalServerGameRoom: Received QUIT from %d\n", device);
                mp->RemovePlayer(device, 0);
            } else {
                // On a client a quit is accepted from device 0 alone, the server, so the room is
                // over and the messages still queued no longer matter.
                comms->Log(1, "GS_LocalClientGameRoom: Received QUIT from %d\n", device);
                mp->RemovePlayer(device, 0);
                mp->MP_Disconnect();
                return true;
            }
        }
    }
    return false;
}

// An owned level, or row 0 for stock, is fitted at once. One not owned shows its price and its
// stats in the second bar, and the record stays unchanged until it is bought.
void GS_Garage::PickedUpgradeRow(int row) {
    FrontEndMenuScreens* s = FrontScreens();
    PlayerProfile* profile = Profile();
    const int car = DisplayedCar();
    std::uint8_t* record = const_cast<std::uint8_t*>(CarRecord(car));
    if (!s || !record || row < 0 || row > kLevels) return;
    if (row >= 1 && !record[kLevelOwnedByte + row - 1]) {
        const int cash = profile ? profile->cash : 0;
        const bool lowerOwned = row == 1 || record[kLevelOwnedByte + row - 2];
        // The button needs both the cash and the level below. For row 2 with 30000 in cash but
        // level 1 missing, it is disabled although 25000 would be covered.
        ShowPrice(LevelPrice(row), CanBuyLevel(record, row, cash));
        // Short only of the level below, the price tag has no message to
        // give (its message is the one of the missing cash).
        if (!lowerOwned && cash >= LevelPrice(row)) Enable(s->m_garageIcon, false);
        ShowStats(car, row);
        return;
    }
    HidePrice();
    // Written straight into the record and kept in memory; Exit or a later purchase saves it.
    record[kFittedLevelByte] = static_cast<std::uint8_t>(row);
    ShowStats(car, row);
}

// Puts the part on the model, and into the record as well if it is owned.
void GS_Garage::PickedOption(int option) {
    FrontEndMenuScreens* s = FrontScreens();
    PlayerProfile* profile = Profile();
    std::uint8_t* record = const_cast<std::uint8_t*>(CarRecord(DisplayedCar()));
    if (!s || !record || option < 0 || option > 2) return;
    // Done before the ownership test so that the player can see a part before he buys it. Going
    // back from the list refits the options in the record, which takes an unbought part off again.
    FitOption(m_partCategory, option);
    if (option >= 1 && !record[kOptionOwnedByte + 2 * m_partCategory + option - 1]) {
        ShowPrice(OptionPrice(option), profile && profile->cash >= OptionPrice(option));
        return;
    }
    HidePrice();
    record[kFittedOptionByte + m_partCategory] = static_cast<std::uint8_t>(option);
}

// Carries out the answers Update stored, one block for each kind of goods. A no is simply dropped,
// and each answer is set back to -1 whatever it was, so a yes is charged for once.
void GS_Garage::ApplyAnswers() {
    PlayerProfile* profile = Profile();
    const int car = DisplayedCar();
    FrontEndMenuScreens* s = FrontScreens();
    if (m_pendingCarAnswer != -1) {
        if (m_pendingCarAnswer == 1 && profile) {
            BuyCar(*profile, car, CarValue(car, kPriceColumn));
            RefreshCarInfo();
            SaveProfile();
        }
        m_pendingCarAnswer = -1;
    }
    if (m_pendingPartAnswer != -1) {
        if (m_pendingPartAnswer == 1 && profile && s && s->m_garageShopB) {
            // The option is read from the list again and not remembered from OpenConfirm, so the
            // selection must not change while the confirm page is open.
            BuyOption(*profile, car, m_partCategory, s->m_garageShopB->GetSelectedIndex());
            RefreshCarInfo();
            FillOptionList();
            SaveProfile();
        }
        m_pendingPartAnswer = -1;
    }
    if (m_pendingUpgradeAnswer != -1) {
        if (m_pendingUpgradeAnswer == 1 && profile && s && s->m_garageShopA) {
            BuyLevel(*profile, car, s->m_garageShopA->GetSelectedIndex());
            // Must follow the purchase, because it reads the owned bytes and the fitted level from
            // the record.
            FillUpgradeList();
            HidePrice();
            SaveProfile();
        }
        m_pendingUpgradeAnswer = -1;
    }
}

// One frame of the page. A closed lobby or room is dealt with first, as both can end the frame;
// then come the lists, the back key, the camera and the buttons. Purchases are applied before the
// confirm page is read, so an answer given in this frame takes effect in the next one.
void GS_Garage::Update(int dtMs) {
    GameState::Update(dtMs);
    if (Application* app = Application::GetInstance()) app->AddElapsed(dtMs);
    const bool pause = PauseReleased();
    if (pause) Play(330);
    // A closed online lobby: its message, then back to the multiplayer menus.
    bool lobbyMessage = m_onlineErrorShown != 0;
    const bool waiting = WatchClosedLobby(lobbyMessage, pause && Elapsed() > 400, true);
    // Stored back before the return, so that the next frame knows whether the message is already
    // up.
    m_onlineErrorShown = lobbyMessage;
    if (waiting) return;
    // A local room: the room's details follow its players while this
    // machine serves it, and its messages are read.
    if (MpManager* mp = MpManager::GetInstance(); mp && mp->m_bLocalMode && mp->GetComms()) {
        if (auto* race = dynamic_cast<MpRaceManager*>(mp); race && race->IsServer()) {
            // The connected devices plus this machine.
            const int players = mp->GetComms()->CountConnectedDevices() + 1;
            // The details go out when the number of players changes or one of them has sent new
            // ones, not in each frame.
            if (players != m_roomPlayerCount || m_roomDetailsChanged) {
                m_roomPlayerCount = players;
                m_roomDetailsChanged = 0;
                race->MP_ServerSendLocalLobbyDetails();
            }
        }
        // The connection is closed, so the rest of the page is left alone.
        if (PumpLocalRoomMessages()) return;
    }
    FrontEndMenuScreens* s = FrontScreens();
    MenuManager* menus = Menus();
    if (!s || !menus) return;

    // Done each frame so that the price, the buttons and the room's class limit follow the car. It
    // stops in the other modes, where the shop lists set the price tag themselves.
    if (m_mode == kSelecting) RefreshCarInfo();

    // Mode list: performance upgrades or customising.
    if (MenuList* modes = s->m_garageCategories; modes && Visible(modes) && modes->WasTapped()) {
        const int row = modes->GetSelectedIndex();
        // A tap on a greyed row opens nothing and has its selection taken away again.
        if ((row == 0 || row == 1) && RowEnabled(modes, row) && modes->IsEnabled()) {
            // Hiding the list first matters: its visibility is what RefreshCarInfo goes by when it
            // offers the race and shop buttons.
            Show(modes, false);
            Show(s->m_garageScrollPrev, true);
            Show(s->m_garageScrollNext, true);
            Show(s->m_garagePrevCar, false);
            Show(s->m_garageNextCar, false);
            Show(s->m_garageStart, false);
            Show(s->m_garageActionB, false);
            if (row == 0) {
                Show(s->m_garageShopA, true);
                FillUpgradeList();
                Title(kTitleUpgrades);
                m_mode = kUpgrading;
            } else {
                Show(s->m_garageOptions, true);
                Title(kTitleCustomise);
                m_mode = kCustomising;
            }
        } else {
            modes->SetSelectedIndex(-1);
        }
    }

    if (const int row = Picked(s->m_garageShopA); row >= 0) PickedUpgradeRow(row);

    if (const int row = Picked(s->m_garageOptions); row >= 0) {
        if (row == kPaintRow) {
            Title(kTitlePaint);
            Show(s->m_garageOptions, false);
            Show(s->m_garageColours, true);
            FillPaintList();
        } else if (row < kCategories) {
            m_partCategory = row;
            Title(kTitleCategory[row]);
            Show(s->m_garageOptions, false);
            Show(s->m_garageShopB, true);
            // The row of the option the car wears, else of the fitted one.
            const std::uint8_t* record = CarRecord(DisplayedCar());
            const int worn = WornOption(row);
            if (s->m_garageShopB && (worn >= 0 || record))
                s->m_garageShopB->SetSelectedIndex(worn >= 0 ? worn : record[kFittedOptionByte + row]);
            const float preset = m_partYaw[row];
            // Chosen before the target is overwritten, since the size of the swing is measured
            // from the old one.
            if (const int sound = TurnSound(m_targetYaw, preset)) Play(sound);
            m_targetYaw = std::fmod(preset, 6.28318530718f);
            // Whole turns gathered by dragging are dropped, or the camera would unwind them on its
            // way to the part: a yaw of 13.0 becomes about 0.434, which looks the same.
            m_currentYaw = std::fmod(m_currentYaw, 6.28318530718f);
            FillOptionList();
        }
    }

    // The pause key works as back only when more than 400 has gathered on the counter since its
    // last reset, and not while the confirm page is open, where it means no.
    const bool back = Clicked(s->m_garageBack) || (pause && Elapsed() > 400 && !m_confirmOpen);
    // An open message box blocks going back. The test comes before the box is closed further down,
    // so the press that closes it does not also leave the page.
    if (back && !m_dialogMode) {
        ResetElapsed();
        // Goes back one level at a time: from the upgrade or customising list to browsing, from
        // the parts or paints to the customising list, and from browsing out of the garage.
        if (Visible(s->m_garageShopA) || Visible(s->m_garageOptions)) {
            BackToSelection();
        } else if (Visible(s->m_garageShopB)) {
            Show(s->m_garageShopB, false);
            Show(s->m_garageOptions, true);
            // Returns the model to the fitted options, which removes a part that was tried on but
            // not bought.
            if (const std::uint8_t* record = CarRecord(DisplayedCar()))
                for (int category = 0; category < kCategories; ++category)
                    FitOption(category, record[kFittedOptionByte + category]);
            HidePrice();
            if (s->m_garageOptions) s->m_garageOptions->SetSelectedIndex(-1);
            Title(kTitleCustomise);
        } else if (Visible(s->m_garageColours)) {
            Show(s->m_garageColours, false);
            Show(s->m_garageOptions, true);
            if (s->m_garageOptions) s->m_garageOptions->SetSelectedIndex(-1);
            Title(kTitleCustomise);
        } else if (Leave()) {
            return;
        }
    }

    if (const int option = Picked(s->m_garageShopB); option >= 0) PickedOption(option);

    if (MenuTouchPad* drag = s->m_garageDragArea; drag && drag->HasMoved()) {
        float dx = 0.0f, dy = 0.0f;
        drag->GetDelta(&dx, &dy);
        // A drag of 40 units turns the target by one radian, so 20 gives 0.5. OrbitCamera then
        // eases towards it.
        m_targetYaw += dx / 40.0f;
    }

    if (Clicked(s->m_garageIcon)) {
        OnPriceTapped();
        // Restarts the wait, so that the pause key can't close the message box until the counter
        // has passed 500.
        ResetElapsed();
    }

    OrbitCamera();

    // Paint has no price and is applied at once. Rows beyond the car's paint count are disabled
    // and skipped here.
    if (const int row = Picked(s->m_garageColours); row >= 0 && RowEnabled(s->m_garageColours, row)) {
        // Into the record the garage reads the car from: online that is the
        // one the lobby hears the paint from.
        if (auto* record = const_cast<std::uint8_t*>(CarRecord(DisplayedCar())))
            record[kPaintByte] = static_cast<std::uint8_t>(row);
        if (MenuGarageScene* scene = Scene())
            if (RaceCar* car = scene->GetCurrentCar()) car->SetColours(row);
    }

    for (MenuList* list : {s->m_garageShopA, s->m_garageOptions, s->m_garageShopB, s->m_garageColours}) {
        // The four lists share one pair of scroll buttons, so the arrows move the list on show and
        // leave the hidden ones where they are.
        if (!Visible(list)) continue;
        if (Clicked(s->m_garageScrollPrev)) list->ScrollTowardStart();
        if (Clicked(s->m_garageScrollNext)) list->ScrollTowardEnd();
    }

    if (Clicked(s->m_garageNextCar)) NextCar(false);
    if (Clicked(s->m_garagePrevCar)) PreviousCar();

    if (Clicked(s->m_garageStart)) {
        PlayerProfile* profile = Profile();
        Game* game = TheGame();
        // With the flag not yet set the player is offered the tutorial instead of the race.
        if (profile && profile->oneTimeFlags[0]) {
            // Tells Exit to leave the background and the service effects off.
            m_raceStarted = 1;
            if (game) game->ChangeScreen(screenid::kRaceLoad, false);
        } else {
            menus->GotoScreen(46);
            if (game) game->ChangeScreen(screenid::kTutorialOffer, false);
        }
    }

    if (Clicked(s->m_garageBuy)) OpenConfirm();

    if (Clicked(s->m_garageActionB)) OpenShop();

    // Runs before this frame's answer is read below, and while m_mode and the list selection are
    // still those the question was asked about.
    ApplyAnswers();

    if (m_dialogMode && (Clicked(s->m_garageMessageOk) || (pause && Elapsed() > 500))) SetDialogMode(false);

    if (m_confirmOpen) {
        int answer = -1;
        if (Clicked(s->m_confirmYes))
            answer = 1;
        else if (Clicked(s->m_confirmNo) || pause)
            answer = 0;
        // No button was used, so the page stays open and the question is asked again next frame.
        if (answer != -1) {
            m_confirmOpen = 0;
            menus->GotoScreen(-1);
            // The mode has not changed since OpenConfirm, so it routes the answer to the kind of
            // goods the question was about.
            if (m_mode == kCustomising)
                m_pendingPartAnswer = answer;
            else if (m_mode == kUpgrading)
                m_pendingUpgradeAnswer = answer;
            else
                m_pendingCarAnswer = answer;
        }
    }
}
