#pragma once
// The multiplayer front end's set-up screens: the race details a host
// chooses (screen 9, for online, local Wi-Fi and Bluetooth games), the
// one-click online quick race (screen 17) and the Bluetooth pairing wait
// (screen 12).
#include <cstdint>
#include <string>

#include "states/GameState.h"
#include "states/RoomDescription.h"

// Set when the online lobby room was entered through the quick race, so
// that leaving the room returns to the online main menu.
extern std::uint8_t g_bQuickRaceLobby;

class GS_MPCreateDetails : public GameState {
public:
    static constexpr int kTrackNameText = 0x50080;
    static constexpr int kRabbitItem = 0x50082;
    static constexpr int kDragItem = 0x50084;
    static constexpr int kRaceTypeIconBase = 0x4FFB5;
    static constexpr int kClassIconBase = 0x4FFBE;

    const char* GetName() const override { return "GS_MPCreateDetails"; }
    void Enter() override;
    void Update(int dtMs) override;

    // The track list holds the tracks of kind 2 (flag set) or kind 1.
    void SetRabbitTracks(bool rabbit);
    // The players selector offers 2 to 4 (flag set) or 2 to 10 players.
    void SetFourPlayerLimit(bool limit);
    void UpdateTrackText();
    void UpdateTrackPicture();
    void StartLocalServer();

    // What the create button sends: the description of the chosen race and
    // this player's car.
    const std::string& GetLastDescription() const { return m_lastDescription; }

private:
    void Create();
    int CurrentTrackId() const;

    bool m_bRabbitTracks = false;
    bool m_bFourPlayers = false;
    std::string m_lastDescription;
};

class GS_MPOnlineQuickRace : public GameState {
public:
    const char* GetName() const override { return "GS_MPOnlineQuickRace"; }
    void Update(int dtMs) override;
};

// The transport's answers during a Bluetooth pairing; tests put their own.
struct BtPairingQueries {
    bool (*cancelled)();
    bool (*failed)();
    bool (*lost)();
    bool (*connected)();
    void (*close)();
};
BtPairingQueries& GetBtPairingQueries();

class GS_MPLocalBTPair : public GameState {
public:
    static constexpr int kHostFailedText = 0x5004E;
    static constexpr int kJoinFailedText = 0x5004F;

    const char* GetName() const override { return "GS_MPLocalBTPair"; }
    void Enter() override;
    void Update(int dtMs) override;
};

namespace mpsetup {
// This player's value for a room: its selected car and the car's look byte.
std::string PlayerValue();
}
