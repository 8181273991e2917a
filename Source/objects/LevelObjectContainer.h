#pragma once
// The owner of everything a track places besides the road: one type object
// for each of the thirty level-object types, filled from the track's level
// section, updated every race frame, reset on a restart and emptied on
// unload. Around them: the race-event rewards with their popup texts, three
// timed message texts, the open route tags, and the multiplayer cinematic
// activations waiting to be applied.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "application/services/Singleton.h"
#include "objects/LevelObject.h"

class CarCounterSet;
class RaceCar;
namespace zorvex::io {
class IReadFile;
}

class LevelObjectContainer : public ManagerSingleton<LevelObjectContainer> {
public:
    static constexpr int kTypeCount = 30;
    static constexpr int kRewardCount = 27;
    static constexpr int kTextCount = 6;
    static constexpr int kPopupMs = 2000;
    // A pending activation is re-sent while younger than this (or dated
    // ahead of the shared clock)...
    static constexpr int kResendMs = 150;
    // ...and applied once older than this; one dated more than this ahead of
    // the shared clock is dropped unapplied.
    static constexpr int kApplyMs = 300;
    // The race screen of the object-focus shot.

    struct PendingEvent {
        int key;    // cinematic instance id
        int value;  // racer index
        int timeMs; // shared multiplayer clock when it was raised
    };
    struct Reward {
        std::int32_t money;
        std::int32_t nitro;
        bool repeatable;
        const char* title;
    };
    static const Reward kRewards[kRewardCount];

    LevelObjectContainer();
    // Deletes every instance, then the type objects.
    ~LevelObjectContainer() override;
    LevelObjectContainer(const LevelObjectContainer&) = delete;
    LevelObjectContainer& operator=(const LevelObjectContainer&) = delete;

    // Null outside 0 to 29.
    LevelObject* GetTypeObject(int type) const {
        return type >= 0 && type < kTypeCount ? m_typeObjects[type] : nullptr;
    }
    // Reads the level section and builds the instances, then loads every
    // type. A short read or an unknown parameter kind ends the section (the
    // record being read is dropped, the others kept): false then.
    bool LoadLevelObjects(zorvex::io::IReadFile* section);
    // The race frame: popup and message timers, the racers' passes over the
    // types, the pending activations, the visibility pass.
    void Update(int dtMs);
    // The visibility pass of types 2 to 11 and 15.
    void UpdateVisibility();
    void ResetForRestart();
    void DeleteAllInstances();
    // The first instance (types in order, then instances) with that 16-bit id.
    bool FindInstanceById(int id, int* type, int* instance) const;

    // Rewards: only for the local player's car while the race runs; a
    // once-only row once per loaded track; amountOverride 0 takes the row's
    // money. Events outside the table are ignored.
    void AwardEventBonus(RaceCar* car, int event, float measure, int amountOverride);
    // Text 0 event title, 1 measure, 2 money, 3 to 5 messages.
    void SetText(int index, const std::string& text);
    const std::string& GetText(int index) const;
    // The countdown of text 3, 4 or 5; other numbers do nothing.
    void SetMessageTimer(int text, int ms);
    int GetMessageTimer(int text) const;
    std::uint32_t GetOnceMask() const { return m_nOnceMask; }
    int GetEventTotal(int event) const { return m_eventTotals[static_cast<std::size_t>(event)]; }
    int GetPopupTimer() const { return m_nPopupTimer; }
    int GetPopupMoney() const { return m_nPopupMoney; }
    const std::string& GetLastEventTitle() const { return m_sLastEventTitle; }

    // Route tags open for branch splines.
    bool HasRouteTag(const std::string& tag) const;
    void AddRouteTag(const std::string& tag);
    void RemoveRouteTag(const std::string& tag);
    // True for an empty tag, false while none is open, else whether it is.
    bool IsRouteOpen(const std::string& tag) const;

    // A cinematic activation a trigger zone raised in a multiplayer race.
    void AddPendingEvent(int key, int value, int timeMs);
    // One another player sent: not added (false) while an entry of that
    // cinematic id is listed.
    bool AddReceivedEvent(int key, int value, int timeMs);
    const std::vector<PendingEvent>& GetPendingEvents() const { return m_pendingEvents; }

    // An object event to be shown: the instance's position becomes the focus
    // position, then the object-focus shot (screen 56) is asked for, whose
    // camera looks at it.
    void FocusOnObject(const LevelObjectInstance& instance);
    const zorvex::core::vector3df& GetFocusPosition() const { return m_vFocusPosition; }

private:
    void CreateTypeObjects();
    // One instance record; null (nothing kept) on a short read or an unknown
    // parameter kind.
    static LevelObjectInstance* ReadRecord(zorvex::io::IReadFile* section);
    void UpdatePendingEvents();

    std::vector<PendingEvent> m_pendingEvents;
    std::array<std::string, kTextCount> m_texts;
    std::uint32_t m_nOnceMask = 0;
    std::array<std::int32_t, kRewardCount> m_eventTotals{};
    LevelObject* m_typeObjects[kTypeCount] = {};
    int m_nPopupTimer = 0;
    std::string m_sLastEventTitle;
    int m_nPopupMoney = 0;
    std::vector<std::string> m_routeTags;
    std::array<int, 3> m_messageTimers{-1, -1, -1};
    zorvex::core::vector3df m_vFocusPosition;
};

// Counter `index` of the car's counters plus delta, held to its range.
void AddRaceCounter(CarCounterSet* counters, int index, int delta);
