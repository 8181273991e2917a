#pragma once
// The race manager: the one concrete multiplayer manager. On top of the
// session, player table and start synchronisation of MpManager it runs what a
// race needs once the cars are on the track: the per-frame exchange of car
// states and race events through two command buffers, every incoming game
// message, the start countdown, finishing and leaving, rabbit scores, the
// connection quality with kicks for lag, players who drop while the race
// loads, and the positions shown for the other players' cars (interpolated
// between received states, or extrapolated and corrected beyond them).
#include <cstdint>

#include "Network/MpManager.h"
#include "zorvex/core/vector3d.h"

class RaceCar;
class MpMessageReader;
class MpMessageWriter;

// The states of one car, newest first; a time stamp of 0 marks an entry never
// filled (its position is the origin).
struct CarHistory {
    static constexpr int kEntries = 100;
    zorvex::core::vector3df position[kEntries];
    std::uint8_t respawn[kEntries] = {};
    std::uint32_t time[kEntries] = {};
    void Clear();
};

class MpRaceManager : public MpManager {
public:
    static constexpr int kMaxCars = 10;
    static constexpr int kCarStateGapLocalMs = 71;
    static constexpr int kCarStateGapOnlineMs = 50;
    static constexpr int kQualityWindowMs = 2000;
    static constexpr int kLagKickMs = 10000;
    static constexpr int kOwnLagWindowMs = 500;
    static constexpr int kOwnLagLimitMs = 252;
    static constexpr int kRabbitScoreGapMs = 300;
    static constexpr float kSpeedLimit = 0.18f;
    static constexpr std::uint32_t kLargestExtrapolationMs = 301;
    static constexpr float kSnapDistance = 10.0f;
    // The client's lag window in m_raceCounters.
    enum LagCounter { kLagAverage = 0, kLagSum = 1, kLagCount = 2, kLagWindowStart = 3, kLaggingSince = 4 };
    // The race settings bytes.
    enum RaceSetting { kSettingOption = 0, kSettingRaceType = 1, kSettingRacers = 2, kSettingPlayers = 3,
                       kSettingCarClass = 4, kSettingLocalRace = 5 };

    MpRaceManager();
    ~MpRaceManager() override;

    // ---- virtual operations ------------------------------------------------------
    // At GO on every machine: the race runs, its result is not pending, and
    // the previous frame's shared clock is now.
    void OnStartGo() override;
    void Reset() override;
    void FillServerInfo() override;
    using MpManager::SetServerInfo;
    // Device info bytes 0, 1 and 4.
    void SetServerInfo(int track, int raceType, int value);
    // Sends the start countdown to `device` (255: all), at most every 90 ms;
    // the first call fixes the start time.
    void MP_ServerSendStartGame(int device) override;
    // The game-wide messages, then the race messages, until the queue is empty.
    void MP_HandleIncomingMessages() override;
    void OnPlayerDisconnectedWhileLoading(int playerId) override;
    // The player id of the device, the second random seed, the race settings
    // and as many player records as the session has players.
    void MP_ServerSendStartLoading(int device) override;

    // ---- the frame cycle -----------------------------------------------------------
    void MP_BeginFrame();
    // The per-frame send work of a running race; ends with MP_SendAllData.
    void MP_UpdateRace();
    // Fresh, zeroed command buffers.
    void ResetCommandBuffers();
    // Sends what both buffers hold (unreliable, then reliable), then restarts them.
    void MP_SendAllData();

    // ---- queued messages ---------------------------------------------------------------
    void MP_QueueCarState(int car);
    void MP_QueueRaceEvent(int car);
    void MP_QueuePlayerFinished(int car, int timeMs, int status);
    void MP_QueueOutOfRace(int car);
    void MP_QueueSwitchSpline(int car, int spline);
    void MP_QueueObjectEvent(int id, int parameter, int timeMs);
    void MP_QueueConnectionStatus();
    // In its own reliable packet to all.
    void MP_SendPlayerFinished(int playerId, int status);

    // ---- players --------------------------------------------------------------------------
    // True when a player record with that id is in use.
    bool MP_IsPlayerActive(int playerId) const;
    // The players marked while loading leave now.
    void MP_DisconnectMarkedPlayers();

    // ---- game room ---------------------------------------------------------------------------
    void MP_ServerSendLocalLobbyDetails();
    // The own device name and the 7-byte player details block, to all.
    void MP_SendLobbyNames(const std::uint8_t* details);
    // Device info byte 2 = player count, bytes 5..11 = car, five profile bytes, ready.
    void SetLocalPlayerDetails(int car, const std::uint8_t* profileBytes, int ready);
    // A client's start of loading from a start-loading message (reader after
    // the type byte): player id, second random seed, race settings, player
    // records, then the game's track, race type and local-race flag. False
    // (nothing changed) for a message that names impossible players or track.
    bool OnStartLoading(MpMessageReader& reader);

    // ---- connection quality -------------------------------------------------------------------
    void MP_UpdateConnectionQuality();
    void MP_KickLaggingPlayers();
    void MP_MeasureOwnLag();
    void MP_CheckLagDisconnect();
    void MP_ServerSendRabbitScore();
    int GetLagAverage() const { return m_raceCounters[kLagAverage]; }

    // ---- remote cars -------------------------------------------------------------------------
    void StoreCarSample(CarHistory& history, int car, float x, float y, float z, std::uint8_t respawn,
                        std::uint32_t time);
    // Where to show the car this frame; `snapped` (may be null) is set when
    // the car jumps instead of easing.
    zorvex::core::vector3df GetNetworkPosition(int car, bool* snapped = nullptr);
    zorvex::core::vector3df PredictAndCorrectPositon(int car, std::uint32_t time, bool newData, bool* snapped);
    // Units per millisecond from the two newest received states (zero when
    // unknown or faster than a car can go).
    zorvex::core::vector3df MP_GetVelocity(int car) const;
    zorvex::core::vector3df MP_GetPreviousVelocity(int car) const;
    bool MP_IsAccelerating(int car) const;
    bool MP_IsPlayerSpeedNotDecreasing(int car) const { return MP_IsAccelerating(car); }

    // The race's cars by index (the track scene's racers); null outside.
    virtual RaceCar* GetRaceCar(int index) const;
    virtual int GetRaceCarCount() const;

    // ---- fields -----------------------------------------------------------------------------
    std::int32_t lastCarStateTime = 0;
    std::int32_t lastRabbitScoreTime = 0;
    CarHistory receivedStates[kMaxCars];
    CarHistory displayedPositions[kMaxCars];
    bool raceStarted = false;
    bool resultPending = false;
    std::int32_t lowestPlayerValue = 2147483647;
    // Local time at which the race began.
    std::int32_t raceStartTime = 0;
    // Shared clock of the previous and of the current frame.
    std::int32_t prevFrameTime = 0;
    std::int32_t frameTime = 0;
    // Per car index: a state newer than the shown position arrived.
    bool m_newData[kMaxCars] = {};

private:
    void HandleRaceMessage(int type, MpMessageReader& reader, int device);
    void OnCarState(MpMessageReader& reader, int device);
    void OnStartGameMessage(MpMessageReader& reader, int device);
    void OnCarFinished(int car, int timeMs, int status);
    void OnOutOfRace(int car);
    // A removed player's car leaves the race (steps shared with the race start).
    void SettleDepartedPlayer(int playerId, bool clearRabbitScore);
    // The frame's reliable or unreliable command buffer, built when missing.
    MpMessageWriter& Command(bool reliable);
    void EnsureCommandBuffers();
    // The place of a car that drops out of the race now (see TrackScene).
    int DropOutPlace(const RaceCar& car) const;
    // frameTime minus a received stamp, within +-kLagSampleLimit.
    int LagSince(std::uint32_t stamp) const;
    static constexpr int kLagSampleLimit = 1000000;
    int GameRaceType() const;
    zorvex::core::vector3df PhysicsPosition(int car) const;
    zorvex::core::vector3df Velocity(int car, int newer) const;
    bool ValidCar(int car) const { return car >= 0 && car < kMaxCars && car < GetRaceCarCount(); }

    bool m_startSent = false;
};

// The run's multiplayer manager as the race manager, or null.
MpRaceManager* GetRaceManager();
