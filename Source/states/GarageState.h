#pragma once
// The garage: the player browses the fifteen cars of the garage scene, buys
// cars, performance levels and visual parts, picks a paint, and leaves back
// to the page that opened the garage or into a race.
#include <cstdint>
#include <vector>

#include "states/GameState.h"
#include "zorvex/core/CMatrix4.h"

class MenuItem;
class PlayerProfile;

namespace garage {

constexpr int kCars = 15;
constexpr int kLevels = 3;
constexpr int kCategories = 3;
constexpr int kStats = 3;
// Bytes of a car's record.
constexpr int kLevelOwnedByte = 0;    // + level - 1
constexpr int kOptionOwnedByte = 3;   // + 2 x category + option - 1
constexpr int kFittedLevelByte = 11;
constexpr int kFittedOptionByte = 12;  // + category
constexpr int kRoomDetailsByte = 15;
constexpr int kPaintByte = 16;
// Bytes of the device information: the player details block (car, five
// car bytes, ready flag) and its ready flag.
constexpr int kDetailsInfoByte = 5;
constexpr int kReadyInfoByte = 11;
constexpr int kAchievementFirstCar = 13;
constexpr int kAchievementAllCars = 14;

// Price of performance level 1 to 3 and of part option 1 or 2; 0 otherwise.
int LevelPrice(int level);
int OptionPrice(int option);
// Steps forward from the car to the first owned car, at most a full round;
// 0 when no other car is owned (the car stays).
int StepsToOwned(const std::uint8_t* owned, int car);
// The car class that stands for any class.
constexpr int kAnyClass = 3;
// Steps from the car to the first car whose class (classes[c]) is the
// wanted one (the next car for any class), forward or (direction -1)
// backward, at most a full round; 0 when only the car itself or no car has
// it (the car stays).
int StepsToClass(const int* classes, int car, int wanted, int direction = 1);
// Whether performance level 1 to 3 can be bought: not owned yet, the level
// below owned (level 1 needs none) and the cash covers it.
bool CanBuyLevel(const std::uint8_t* record, int level, int cash);
// The sound of a camera turn from the old target yaw to a category's preset
// yaw: 407 for a turn above a quarter circle, 408 above 5 degrees, else 0.
int TurnSound(float oldTarget, float preset);
// A stat bar's length (0 to 1.25 of the bar) of stat 0 to 2 of a car at
// performance level 0 to 3; 0 out of range.
float StatBar(int car, int stat, int level);

// Purchases on the profile; each takes the price from the cash.
void BuyCar(PlayerProfile& profile, int car, int price);
void BuyLevel(PlayerProfile& profile, int car, int level);
void BuyOption(PlayerProfile& profile, int car, int category, int option);

} // namespace garage

class GS_Garage : public GameState {
public:
    const char* GetName() const override { return "GS_Garage"; }
    void Enter() override;
    void Exit(bool leaving) override;
    void Pause() override;
    void Update(int dtMs) override;

    void RefreshCarInfo();
    void NextCar(bool skipLocked);
    void PreviousCar();
    void ShowStats(int car, int previewLevel);
    void SetDialogMode(bool on);
    void OpenConfirm();
    void OnPriceTapped();
    // Into the shop, which returns to the garage: the shop-from-garage mark
    // set, the shop's entry page and its screen.
    void OpenShop();
    // Reads the local room's waiting messages: another player's car details
    // (the room's details are sent again) and quits. True when this machine
    // left the room.
    bool PumpLocalRoomMessages();

    enum Mode { kSelecting = 0, kCustomising = 1, kUpgrading = 2 };

    std::int32_t m_roomPlayerCount = 0;
    std::uint8_t m_roomDetailsChanged = 0;
    float m_targetYaw = 0.0f;
    float m_currentYaw = 0.0f;
    float m_partYaw[garage::kCategories] = {0.61087f, -0.26180f, -1.91986f};
    // The camera node's transformation on entry, put back on the way out.
    zorvex::core::CMatrix4<float> m_savedCamera;
    std::uint8_t m_fromLobby = 0;
    std::int32_t m_pendingCarAnswer = -1;
    std::int32_t m_pendingPartAnswer = -1;
    std::int32_t m_pendingUpgradeAnswer = -1;
    std::int32_t m_partCategory = 0;
    std::int32_t m_mode = kSelecting;
    std::uint8_t m_raceStarted = 0;
    std::uint8_t m_online = 0;
    std::uint8_t m_onlineErrorShown = 0;
    std::int32_t m_shownCar = 0;
    std::vector<MenuItem*> m_pageWidgets;
    std::vector<bool> m_savedEnabled;
    std::uint8_t m_dialogMode = 0;
    std::uint8_t m_confirmOpen = 0;

private:
    int DisplayedCar() const;
    bool IsOwned(int car) const;
    const std::uint8_t* CarRecord(int car) const;
    // Steps from the car to the next (direction 1) or previous (-1) car of
    // the online room's class.
    int StepsToRoomClass(int car, int direction) const;
    void FillUpgradeList();
    void FillOptionList();
    void FillPaintList();
    void BackToSelection();
    // Leaves for the page below the garage's; false when it is none the
    // garage goes back to (the frame goes on).
    bool Leave();
    // The shown car's details to the local room: as the room's details
    // when serving it, else as this player's own.
    void SendRoomDetails();
    void PickedUpgradeRow(int row);
    void PickedOption(int option);
    void ShowPrice(int price, bool buyable);
    void HidePrice();
    void ApplyAnswers();
    void OrbitCamera();
};
