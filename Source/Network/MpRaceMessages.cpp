// The race manager's incoming messages, the start countdown, finishing and
// leaving the race, and the connection quality with its kicks for lag.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Network/Comms.h"
#include "Network/MpMessageBuffer.h"
#include "Network/MpRaceManager.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "cars/RaceCar.h"
#include "objects/LevelObjectContainer.h"
#include "objects/RaceMarkers.h"
#include "ai/SplineManager.h"
#include "states/GameState.h"

namespace {
constexpr float kTwoPi = 6.2831853f;

// The sum is made in 64 bits and clamped to the 32-bit range, because signed overflow is undefined
// and a window of extreme lag samples could reach it. INT32_MAX - 10 plus 50 gives INT32_MAX, not
// a negative sum that would pass for a good connection.
std::int32_t AddSaturated(std::int32_t sum, int value) {
    const std::int64_t total = static_cast<std::int64_t>(sum) + value;
    if (total > INT32_MAX) return INT32_MAX;
    if (total < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(total);
}

// The loading state is recognised by its name alone, so the string must match what that state's
// GetName returns. With no game or no current state the race counts as not loading, and a departed
// player is then settled at once.
bool RaceIsLoading() {
    Game* game = Game::GetInstance();
    GameState* state = game ? game->GetCurrentState() : nullptr;
    return state && std::strcmp(state->GetName(), "GS_Race_Load") == 0;
}

// The rabbit's holder has left: nobody holds it, and the zone may be taken
// again (where it stood; it shows again at the next placing). Without this
// nobody could become the rabbit for the rest of the race.
void ReleaseRabbit(RaceCar& holder) {
    holder.m_isRabbit = 0;
    Game* game = Game::GetInstance();
    if (RabbitRaceZone* zone = game ? game->GetRabbitZone() : nullptr) zone->m_bTaken = 0;
}

} // namespace

// ---- start countdown ----------------------------------------------------------------------------

void MpRaceManager::MP_ServerSendStartGame(int device) {
    const int now = GetTimeMs();
    // The clock is any 32-bit value: its differences wrap as it does.
    const auto clock = static_cast<std::uint32_t>(now);
    // After the first send, repeats keep a gap of 90 ms, counted from the last send to any device.
    // The unsigned subtraction read as signed keeps the gap right across a wrap: from 0x7FFFFFF0
    // to 0x80000010 it is 32 ms.
    if (m_startSent && static_cast<std::int32_t>(clock - static_cast<std::uint32_t>(m_lastStartSendTime)) < 90) return;
    // Only the first send fixes the start moment. Later sends repeat that same moment with less
    // time left, so a client that missed the first message still starts with the others.
    if (!m_startSent) {
        m_startTime = now;
        Log(1, "MpManager: SyncStart all clients GO in %d!, time %d\n", kStartDelayMs, GetSharedTime());
    }
    m_startSent = true;
    MpMessageWriter writer(mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_STARTGAME));
    writer.WriteU8(mp::MP_MESSAGE_STARTGAME);
    // First the time left until the start, then the shared clock at sending. A repeat sent 200 ms
    // after the first one carries kStartDelayMs - 200, and the sum of both fields stays the same
    // from one send to the next.
    writer.WriteU32(static_cast<std::uint32_t>(m_startTime) + static_cast<std::uint32_t>(kStartDelayMs) - clock);
    writer.WriteU32(clock - static_cast<std::uint32_t>(m_syncBaseTime));
    Send(writer, device, false, false, "MP_ServerSendStartGame: sendStart memory overflow\n",
         "MP_ServerSendStartGame: sendStart message failed\n");
    m_lastStartSendTime = now;
}

void MpRaceManager::OnStartGameMessage(MpMessageReader& reader, int device) {
    if (IsServer() || device != 0) return;
    // The sum of both fields, less kStartDelayMs, is the server's m_startTime on the shared clock;
    // adding m_syncBaseTime moves it to the local clock. With 2800 left at shared time 1200 the
    // start falls at shared time 4000, and 4000 - kStartDelayMs + m_syncBaseTime is stored. The
    // stored value is thus the beginning of the countdown, as on the server, not its end.
    const std::uint32_t leftBits = reader.ReadU32();
    const std::uint32_t serverBits = reader.ReadU32();
    if (reader.HasOverflow()) return;
    const auto left = static_cast<std::int32_t>(leftBits);
    const auto serverTime = static_cast<std::int32_t>(serverBits);
    // While m_syncBaseTime is 0 the shared clock is not set up here, and the server's time cannot
    // be turned into a local one. The message is skipped in the hope of a repeat, but with under
    // 100 ms left this client drops its link to the server instead of starting out of step. A
    // negative time left counts as under 100 too.
    if (m_syncBaseTime == 0) {
        Log(1, "MpManager: STARTGAME in %d, SKIPPED!!!\n", left);
        if (left < 100) {
            Log(1, "MpManager: STARTGAME in less than 100, DISCONNECT!!!\n");
            RemovePlayer(0, 0);
        }
        return;
    }
    // A start time other than 0 is already set: the first usable message decides and the server's
    // repeats change nothing.
    if (m_startTime != 0) return;
    // The server's start moment on the shared clock, then on this machine's
    // own clock.
    // Clock values wrap like the clocks themselves; a peer's numbers never
    // overflow the sum.
    m_startTime = static_cast<std::int32_t>(serverBits + leftBits - static_cast<std::uint32_t>(kStartDelayMs) +
                                            static_cast<std::uint32_t>(m_syncBaseTime));
    Log(1, "MpManager: STARTGAME in %d, timeSent %d currtime: %d\n", left, serverTime, GetSharedTime());
}

// ---- incoming messages -------------------------------------------------------------------------

void MpRaceManager::MP_HandleIncomingMessages() {
    int length = 0;
    int device = 0;
    // The queue is drained until QueueGet returns null. m_pComms is read again before each
    // message, so the loop also ends if handling a message has cleared it.
    while (const std::uint8_t* bytes = m_pComms ? m_pComms->QueueGet(&length, &device) : nullptr) {
        MpMessageReader reader(bytes, length);
        const int type = reader.ReadU8();
        switch (type) {
        case mp::MP_MESSAGE_QUIT: {
            // Both roles are read before the base handler runs, so the tests below judge the
            // connection as it was when the message came in, whatever the handler changes.
            const bool local = IsLocalConnection();
            const bool server = IsServer();
            MP_HandleBaseMessage(type, reader, device);
            Log(1, "MpManager: Received MP_MESSAGE_QUIT from %d\n", device);
            // Flag 1 is set on a client when the quitting device is its server.
            if (local && !server && device == 0) m_quitFlag = 1;
            // Flag 2 is set on a server that has no connected device left. This is asked after the
            // base handler, so that the departure it has just dealt with can count.
            if (local && server && m_pComms && !m_pComms->HasConnectedDevices()) m_quitFlag = 2;
            break;
        }
        case mp::MP_MESSAGE_STARTGAME:
            OnStartGameMessage(reader, device);
            break;
        case mp::MP_MESSAGE_CARSTATE:
        case mp::MP_MESSAGE_CONNSTATUS:
        case mp::MP_MESSAGE_OBJECTEVENT:
        case mp::MP_MESSAGE_CARFINISHED:
        case mp::MP_MESSAGE_RABBIT:
        case mp::MP_MESSAGE_RABBITSCORE:
        case mp::MP_MESSAGE_OUTOFRACE:
        case mp::MP_MESSAGE_PLAYERFINISHED:
        case mp::MP_MESSAGE_SWITCHSPLINE:
        case mp::MP_MESSAGE_KICKPLAYER:
            HandleRaceMessage(type, reader, device);
            break;
        default:
            MP_HandleBaseMessage(type, reader, device);
            break;
        }
    }
}

// Works in two stages: the first switch holds the messages a server accepts as well, each with its
// own check of the sender, and the second one is reached by clients only. Each case reads all its
// fields before it asks HasOverflow, so a message that is too short is dropped before it changes
// anything.
void MpRaceManager::HandleRaceMessage(int type, MpMessageReader& reader, int device) {
    if (!m_pComms) return;
    const bool server = IsServer();
    // The race's authority is the server: a client takes its orders from
    // device 0 only, and a server takes from a client only what concerns
    // that client's own car.
    const bool fromServer = !server && device == 0;
    // Players and cars share one index, which is why comparing the car with senderPlayer is enough
    // to prove ownership. On a client the value stays -1 and the tests rest on fromServer instead.
    const int senderPlayer = server ? MP_GetPlayerIndexForDevice(device) : -1;
    switch (type) {
    case mp::MP_MESSAGE_CARSTATE:
        if (fromServer || server) OnCarState(reader, device);
        return;
    case mp::MP_MESSAGE_SWITCHSPLINE: {
        const int car = reader.ReadU8();
        const int spline = reader.ReadU8();
        if (reader.HasOverflow() || !ValidCar(car)) return;
        if (!fromServer && !(server && ValidPlayer(senderPlayer) && car == senderPlayer)) return;
        SplineManager* splines = SplineManager::Peek();
        RaceCar* racer = GetRaceCar(car);
        // The spline number comes from the message, so it is looked up first and the car switches
        // only to a spline that exists.
        if (racer && splines && splines->GetSpline(spline)) racer->SwitchSpline(spline);
        return;
    }
    case mp::MP_MESSAGE_OUTOFRACE: {
        const int car = reader.ReadU8();
        if (reader.HasOverflow()) return;
        if (fromServer || (server && ValidPlayer(senderPlayer) && car == senderPlayer)) OnOutOfRace(car);
        return;
    }
    default:
        break;
    }
    // The types below are orders of the server. A server that receives one from a client drops it
    // here, so no client can kick a player or set a result.
    if (!fromServer) return;
    switch (type) {
    case mp::MP_MESSAGE_KICKPLAYER: {
        const int playerId = reader.ReadU8();
        if (reader.HasOverflow()) return;
        // A kick of this player ends its own link to the server, device 0. For another player the
        // client only removes the device it holds for that player, if there is a valid one.
        if (playerId == m_nPlayerIdx) {
            RemovePlayer(0, 0);
            Log(1, "I was kicked by server!\n");
        } else if (ValidPlayer(playerId)) {
            const int playerDevice = MP_GetDeviceIndexForPlayer(playerId);
            if (ValidDevice(playerDevice)) RemovePlayer(playerDevice, 0);
        }
        return;
    }
    case mp::MP_MESSAGE_CONNSTATUS: {
        // One byte holds both values: the player in the low four bits, the status in the high
        // four. 0x32 sets status 3 for player 2, and no player above 15 can be named.
        const int value = reader.ReadU8();
        if (!reader.HasOverflow()) MP_SetPlayerConnectionStatus(value & 0xF, value >> 4);
        return;
    }
    case mp::MP_MESSAGE_OBJECTEVENT: {
        // The message has the order time, id, parameter, while AddReceivedEvent takes id,
        // parameter, time. The reads must keep the order of the message.
        const std::uint32_t time = reader.ReadU32();
        const std::uint32_t id = reader.ReadU32();
        const int parameter = reader.ReadU8();
        if (reader.HasOverflow()) return;
        if (LevelObjectContainer* container = LevelObjectContainer::Peek())
            container->AddReceivedEvent(static_cast<int>(id), parameter, static_cast<int>(time));
        return;
    }
    case mp::MP_MESSAGE_CARFINISHED: {
        const int car = reader.ReadU8();
        const auto time = static_cast<std::int32_t>(reader.ReadU32());
        const int status = reader.ReadU8();
        if (!reader.HasOverflow()) OnCarFinished(car, time, status);
        return;
    }
    case mp::MP_MESSAGE_RABBIT: {
        const int car = reader.ReadU8();
        if (reader.HasOverflow() || !ValidCar(car)) return;
        if (RaceCar* racer = GetRaceCar(car)) racer->TakeRabbit();
        return;
    }
    case mp::MP_MESSAGE_RABBITSCORE: {
        const int car = reader.ReadU8();
        const auto score = static_cast<std::int32_t>(reader.ReadU32());
        if (reader.HasOverflow() || !ValidCar(car)) return;
        if (RaceCar* racer = GetRaceCar(car)) racer->m_rabbitTime = score;
        return;
    }
    case mp::MP_MESSAGE_PLAYERFINISHED: {
        const int car = reader.ReadU8();
        const int status = reader.ReadU8();
        if (reader.HasOverflow() || !ValidCar(car)) return;
        if (RaceCar* racer = GetRaceCar(car)) racer->m_finishPosition = status;
        return;
    }
    default:
        return;
    }
}

// Unpacks one car's state and files its position in receivedStates, from which the shown position
// is worked out later. The flags hold the car in bits 0 to 3, its place in bits 4 to 7, the lap
// less one in bits 8 and 9, and single switches above: 0x0123 is car 3 in place 2 on lap 2.
void MpRaceManager::OnCarState(MpMessageReader& reader, int device) {
    const std::uint32_t time = reader.ReadU32();
    const std::uint32_t flags = reader.ReadU16();
    const std::uint32_t steer = reader.ReadU16();
    const float x = reader.ReadFloatLE();
    const float y = reader.ReadFloatLE();
    const float z = reader.ReadFloatLE();
    if (reader.HasOverflow()) return;
    const int index = static_cast<int>(flags & 0xF);
    if (!ValidCar(index)) return;
    // A server takes a client's state only for that client's own car.
    if (IsServer() && index != MP_GetPlayerIndexForDevice(device)) return;
    // A NaN or an infinity would enter the history and spread from there through velocity and
    // interpolation into the shown position.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
    RaceCar* car = GetRaceCar(index);
    if (!car) return;
    // Lap and place are taken from the server only; a server keeps its own values whatever a
    // client reports. Two bits give laps 1 to 4.
    if (!IsServer()) {
        car->SetLap(static_cast<int>((flags >> 8) & 0x3) + 1);
        car->SetRacePosition(static_cast<int>((flags >> 4) & 0xF));
    }
    car->m_remoteFlag11 = (flags & 0x800) ? 1 : 0;
    car->m_remoteDrifting = (flags & 0x8000) ? 1 : 0;
    // The low ten bits are the heading, 0 to 1023 for a full turn, and the high six bits the
    // steering, 0 to 63 for -1 to 1. A steering value of 31 gives about -0.016 and 32 gives about
    // 0.016, so exact zero does not occur.
    const float heading = static_cast<float>(steer & 0x3FF) * kTwoPi / 1023.0f;
    car->m_remoteSteer = static_cast<float>(steer >> 10) * 2.0f / 63.0f - 1.0f;

    std::uint8_t respawn = 0;
    // Only a state newer than the newest stored one may turn the car or change its effects, and
    // the player's own car is left to local control. Late states and those of the own car still go
    // to StoreCarSample below: the first fill gaps in the history, the second give
    // MP_MeasureOwnLag its stamps.
    if (index != m_nPlayerIdx && time > receivedStates[index].time[0]) {
        zorvex::core::vector3df rotation = car->GetRotation();
        rotation.Y = heading;
        car->SetPhysicRotation(rotation, true);
        const bool crashed = (flags & 0x400) != 0;
        // A respawn is the step from crashed to not crashed, so the old m_remoteCrashed must be
        // read before it is overwritten. The mark goes into the history with the sample and keeps
        // the jump from being shown as movement.
        respawn = car->m_remoteCrashed && !crashed ? 1 : 0;
        car->m_remoteCrashed = crashed;
        if (flags & 0x4000) car->SetFinished(true);
        if (flags & 0x1000) {
            // Successive states repeat the nitro flag, and this test keeps them from restarting
            // the effect until more than 5999 ms have been counted. When the flag is clear the
            // counter is put to 6001, past that limit, so the next state with the flag starts the
            // nitro at once.
            if (car->m_nitroElapsed > 5999) {
                car->m_nitroElapsed = 0;
                car->SetNitro(0);
            }
        } else {
            car->m_nitroElapsed = 6001;
            car->SetNitro(-1);
        }
        if (flags & 0x2000)
            car->SetLightBits(car->GetLightBits() | 0x6);
        else
            car->SetLightBits(car->GetLightBits() & ~0x6u);
    }
    StoreCarSample(receivedStates[index], index, x, y, z, respawn, time);
}

// ---- finishing and leaving --------------------------------------------------------------------

void MpRaceManager::OnCarFinished(int index, int timeMs, int status) {
    if (!ValidCar(index)) return;
    RaceCar* car = GetRaceCar(index);
    if (!car) return;
    car->m_finishTime = timeMs;
    car->m_finishPosition = status;
    car->SetFinished(true);
    const int raceType = GameRaceType();
    if (raceType == ERACETYPE_LAST_MAN) car->FinishRace();
    // In a rabbit race the number sent as the finish time is also the car's rabbit time.
    if (raceType == ERACETYPE_RABBIT) car->m_rabbitTime = timeMs;
}

void MpRaceManager::OnOutOfRace(int index) {
    if (!ValidCar(index)) return;
    RaceCar* car = GetRaceCar(index);
    // A car that is already out is left alone, so a repeated message cannot give it a second place
    // or be passed on again.
    if (!car || car->IsOutOfRace()) return;
    car->m_outOfRace = true;
    // A client only marks the car. The place is decided by the server and reaches the clients
    // through MP_SendPlayerFinished.
    if (!IsServer()) return;
    car->SetRacePosition(DropOutPlace(*car));
    car->SetNameTagVisible(false);
    car->SetRaceOver(true);
    MP_QueueOutOfRace(index);
    // The place set above is read back here, so SetRacePosition has to come first. The same value
    // is then kept and sent.
    car->m_finishPosition = car->GetRacePosition();
    MP_SendPlayerFinished(index, car->m_finishPosition);
}

void MpRaceManager::OnPlayerDisconnectedWhileLoading(int playerId) {
    if (playerId < 0) return;
    MpPlayerDetails* record = nullptr;
    for (MpPlayerDetails& player : m_players)
        if (player.playerId == playerId && player.status != 0) record = &player;
    // The notice is shown for an active player or one without a record. A player already marked
    // with status 3 gets no second notice.
    if (!record || record->status == 1) MP_AddNotice(record ? record->name : nullptr, playerId);
    // While the race loads and the clock is not synchronised, the player is only marked with
    // status 3. MP_DisconnectMarkedPlayers does the settling later; in other cases it happens
    // right here.
    if (RaceIsLoading() && m_syncBaseTime == 0) {
        if (record) record->status = 3;
        Log(1, "Player %d disconnected on loading - mark him for later disconnect\n", playerId);
        return;
    }
    SettleDepartedPlayer(playerId, true);
}

// Closes the race for a player who has gone. The server gives an unfinished car its final place
// and sends it out, while a finished car keeps its result; a client just ends the car's race and
// leaves the place to the server's message. Connection status, player record and lag timer are
// brought up to date even when there is no car.
void MpRaceManager::SettleDepartedPlayer(int playerId, bool clearRabbitScore) {
    RaceCar* car = ValidCar(playerId) ? GetRaceCar(playerId) : nullptr;
    if (car) {
        if (IsServer()) {
            if (!car->HasFinished()) {
                car->SetRacePosition(DropOutPlace(*car));
                car->m_finishPosition = car->GetRacePosition();
                MP_SendPlayerFinished(playerId, car->m_finishPosition);
                car->SetRaceOver(true);
                if (GameRaceType() == ERACETYPE_RABBIT) {
                    // The score is cleared for a player settled at once, but kept for one who was
                    // marked while loading, since MP_DisconnectMarkedPlayers passes false.
                    if (clearRabbitScore) car->m_rabbitTime = 0;
                    if (car->m_isRabbit) ReleaseRabbit(*car);
                }
            }
        } else {
            car->SetRaceOver(true);
        }
        car->SetNameTagVisible(false);
        car->m_markerIcon = -1;
    }
    MP_SetPlayerConnectionStatus(playerId, 1);
    MP_MarkPlayerDisconnected(playerId);
    // The lag timer goes back to 0, so that old lag is not counted against a later player with the
    // same index.
    if (ValidPlayer(playerId)) m_playerRaceCounters[playerId] = 0;
}

void MpRaceManager::MP_DisconnectMarkedPlayers() {
    if (!m_pComms || !m_pComms->HasConnectedDevices()) return;
    for (MpPlayerDetails& player : m_players) {
        if (player.status != 3) continue;
        Log(1, "Player %d marked for later disconnect disc NOW\n", player.playerId);
        SettleDepartedPlayer(player.playerId, false);
    }
}

// ---- connection quality ------------------------------------------------------------------------

int MpRaceManager::LagSince(std::uint32_t stamp) const {
    // A peer's stamp can be anything: one sample stays within what a window
    // of samples can add up without overflowing.
    const std::int64_t lag = static_cast<std::int64_t>(frameTime) - static_cast<std::int32_t>(stamp);
    // With frameTime 1000 and a stamp of 900 the lag is 100. Before any state has come in the
    // stamp is 0, and the lag is the whole frameTime up to the limit.
    return static_cast<int>(lag < -kLagSampleLimit ? -kLagSampleLimit : lag > kLagSampleLimit ? kLagSampleLimit : lag);
}

// Rates each active player by the average age of the newest state received for its car. Samples
// gather in the car's own window until kQualityWindowMs has passed; the next call turns them into
// a status and opens a new window. Status 3 is what MP_KickLaggingPlayers acts on.
void MpRaceManager::MP_UpdateConnectionQuality() {
    const int now = GetTimeMs();
    for (MpPlayerDetails& player : m_players) {
        if (player.status != 1 || !ValidCar(player.playerId)) continue;
        RaceCar* car = GetRaceCar(player.playerId);
        if (!car) continue;
        if (now - car->m_latencyWindowStart <= kQualityWindowMs) {
            const bool own = player.playerId == m_nPlayerIdx && IsLocalConnection();
            // On a local connection the player's own car counts a flat 50 for each sample. That
            // averages below 170 and keeps its status at 1.
            car->m_latencySum = AddSaturated(car->m_latencySum, own ? 50 : LagSince(receivedStates[player.playerId].time[0]));
            ++car->m_latencySamples;
            continue;
        }
        // A window without samples leaves the old status in place and avoids a division by zero.
        // An average of 169 gives status 1, 170 gives 2 and 250 gives 3.
        if (car->m_latencySamples > 0) {
            const int average = car->m_latencySum / car->m_latencySamples;
            player.connectionStatus = average < 170 ? 1 : average < 250 ? 2 : 3;
        }
        car->m_latencySum = 0;
        car->m_latencySamples = 0;
        car->m_latencyWindowStart = now;
    }
}

// A player is removed only after status 3 has been seen for more than kLagKickMs without a break.
// A single better rating sets the timer back to 0 and the wait starts over.
void MpRaceManager::MP_KickLaggingPlayers() {
    const int now = GetTimeMs();
    for (MpPlayerDetails& player : m_players) {
        if (player.status != 1 || !ValidPlayer(player.playerId)) continue;
        std::int32_t& since = m_playerRaceCounters[player.playerId];
        if (player.connectionStatus != 3) {
            since = 0;
            continue;
        }
        if (since == 0) {
            // 0 means "not lagging": a start at local time 0 counts from 1.
            since = now != 0 ? now : 1;
            continue;
        }
        if (now - since <= kLagKickMs) continue;
        Log(1, "Kick player %.20s for lag\n", player.name);
        // Both numbers are copied first because removing the player may change the record that the
        // loop variable refers to.
        const int playerId = player.playerId;
        const int device = player.device;
        since = 0;
        // The kick is announced before the device is removed, while the player concerned can still
        // be reached.
        MP_SendKickPlayer(playerId, 0);
        RemovePlayer(device, 0);
    }
}

// Measures this player's own lag as the age of the newest state received for its own car. The sums
// live in slots of m_raceCounters, and the finished average stays in kLagAverage for
// MP_CheckLagDisconnect to read.
void MpRaceManager::MP_MeasureOwnLag() {
    const int now = GetTimeMs();
    std::int32_t* lag = m_raceCounters;
    if (now - lag[kLagWindowStart] <= kOwnLagWindowMs) {
        if (ValidPlayer(m_nPlayerIdx) && MP_IsPlayerActive(m_nPlayerIdx)) {
            for (const MpPlayerDetails& player : m_players) {
                if (player.playerId != m_nPlayerIdx || player.status != 1) continue;
                lag[kLagSum] = AddSaturated(lag[kLagSum], LagSince(receivedStates[m_nPlayerIdx].time[0]));
                ++lag[kLagCount];
                break;
            }
        }
        return;
    }
    // Without samples in the window the previous average stands.
    if (lag[kLagCount] > 0) lag[kLagAverage] = lag[kLagSum] / lag[kLagCount];
    lag[kLagSum] = 0;
    lag[kLagCount] = 0;
    lag[kLagWindowStart] = now;
}

// The counterpart of the server's kick, run on the player's own side: an average that stays at
// kOwnLagLimitMs or above for more than kLagKickMs ends the link to device 0. An average below the
// limit resets the timer.
void MpRaceManager::MP_CheckLagDisconnect() {
    if (!IsLocalConnection()) return;
    const int now = GetTimeMs();
    std::int32_t& since = m_raceCounters[kLaggingSince];
    if (m_raceCounters[kLagAverage] < kOwnLagLimitMs) {
        since = 0;
        return;
    }
    if (since == 0) {
        since = now != 0 ? now : 1;
        return;
    }
    if (now - since > kLagKickMs) {
        since = 0;
        RemovePlayer(0, 0);
    }
}

// Sends each other active player the rabbit time of that player's own car, not a table of all
// scores. Sending stops once the local player's car has finished, and otherwise runs at intervals
// longer than kRabbitScoreGapMs.
void MpRaceManager::MP_ServerSendRabbitScore() {
    RaceCar* own = ValidCar(m_nPlayerIdx) ? GetRaceCar(m_nPlayerIdx) : nullptr;
    if (own && own->HasFinished()) return;
    const int now = GetTimeMs();
    if (now - lastRabbitScoreTime <= kRabbitScoreGapMs) return;
    lastRabbitScoreTime = now;
    for (const MpPlayerDetails& player : m_players) {
        if (player.status != 1 || player.playerId == m_nPlayerIdx || !ValidCar(player.playerId)) continue;
        RaceCar* car = GetRaceCar(player.playerId);
        if (!car) continue;
        MpMessageWriter writer(mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_RABBITSCORE));
        writer.WriteU8(mp::MP_MESSAGE_RABBITSCORE);
        writer.WriteU8(static_cast<std::uint32_t>(player.playerId));
        writer.WriteU32(static_cast<std::uint32_t>(car->m_rabbitTime));
        Send(writer, player.device, false, false, "MP_ServerSendRabbitScore: rabbitMessage memory overflow\n",
             "MP_ServerSendRabbitScore: rabbitMessage message failed\n");
    }
}
