// The positions shown for the other players' cars: the histories of received
// states and of shown positions, interpolation inside the received states,
// extrapolation beyond them with a correction towards the received track,
// and the velocities read from the received states.
#include "Network/Comms.h"
#include "Network/MpRaceManager.h"
#include "cars/RaceCar.h"

using zorvex::core::vector3df;

// Keeps a history sorted from newest to oldest, with no stamp twice. A late sample is put in its
// place and the oldest entry drops off the end: 250 coming into 300, 200, 100 gives 300, 250, 200,
// and so on. The searches in the methods below rely on this order.
void MpRaceManager::StoreCarSample(CarHistory& history, int car, float x, float y, float z, std::uint8_t respawn,
                                   std::uint32_t time) {
    if (car < 0 || car >= kMaxCars) return;
    // A stamp of 0 marks an unfilled entry: such a sample could never be told apart.
    if (time == 0) return;
    int at = 0;
    if (time > history.time[0]) {
        m_newData[car] = true;
    } else if (time < history.time[0]) {
        at = -1;
        for (int i = 1; i < CarHistory::kEntries; ++i) {
            // An unfilled entry has stamp 0 and so counts as older, which lets a late sample take
            // the first free place. If no entry is older the sample is older than the whole
            // history and is dropped.
            if (history.time[i] < time) {
                at = i;
                break;
            }
        }
        if (at < 0) return;
        // A sample that is already stored is not stored twice.
        if (history.time[at - 1] == time) return;
    } else {
        return;
    }
    // The shift runs from the end towards the gap, so each entry is copied before it is
    // overwritten.
    for (int i = CarHistory::kEntries - 1; i > at; --i) {
        history.position[i] = history.position[i - 1];
        history.respawn[i] = history.respawn[i - 1];
        history.time[i] = history.time[i - 1];
    }
    history.position[at] = vector3df(x, y, z);
    history.respawn[at] = respawn;
    history.time[at] = time;
}

vector3df MpRaceManager::PhysicsPosition(int car) const {
    RaceCar* racer = GetRaceCar(car);
    return racer ? racer->GetPosition() : vector3df();
}

// Gives the movement per millisecond between the entries newer and newer + 1: 0 takes the latest
// pair, 1 the pair before it. Zero stands for unknown as well as for standing still, for example
// when an entry up to newer + 1 is unfilled.
vector3df MpRaceManager::Velocity(int car, int newer) const {
    if (car < 0 || car >= kMaxCars) return vector3df();
    const CarHistory& r = receivedStates[car];
    for (int i = 0; i <= newer + 1; ++i)
        if (r.time[i] == 0) return vector3df();
    // A respawn moves the car without driving, so the distance to the entry before it says nothing
    // about speed.
    if (r.respawn[newer]) return vector3df();
    const auto span = static_cast<float>(r.time[newer] - r.time[newer + 1]);
    if (span == 0.0f) return vector3df();
    vector3df v = (r.position[newer] - r.position[newer + 1]) / span;
    const float speed = v.getLength();
    // A jump too fast for driving is treated like a respawn even when the sample has no such mark.
    if (speed > kSpeedLimit) {
        Log(1, "MP_GetVelocity detected possible respawn, car %d speed %4.4f\n", car, static_cast<double>(speed));
        return vector3df();
    }
    return v;
}

vector3df MpRaceManager::MP_GetVelocity(int car) const { return Velocity(car, 0); }

vector3df MpRaceManager::MP_GetPreviousVelocity(int car) const { return Velocity(car, 1); }

// An unknown velocity has length 0 and gives false. Two equal speeds other than 0 count as
// accelerating.
bool MpRaceManager::MP_IsAccelerating(int car) const {
    const float a = MP_GetVelocity(car).getLength();
    const float b = MP_GetPreviousVelocity(car).getLength();
    return a != 0.0f && b != 0.0f && a - b >= 0.0f;
}

// Picks the position for the current frame: a received state as it is, a point between two of
// them, or an extrapolation when the frame is later than all of them. Where the history decides,
// the result is also stored in displayedPositions, which the correction needs later on.
vector3df MpRaceManager::GetNetworkPosition(int car, bool* snapped) {
    if (car < 0 || car >= kMaxCars) return PhysicsPosition(car);
    const CarHistory& r = receivedStates[car];
    const auto now = static_cast<std::uint32_t>(frameTime);
    if (r.time[0] == 0) return PhysicsPosition(car);
    vector3df p;
    if (now == r.time[0]) {
        p = r.position[0];
    } else if (now < r.time[0]) {
        int older = -1;
        for (int i = 1; i < CarHistory::kEntries; ++i) {
            // The list runs from new to old, so the first entry before this frame and its
            // neighbour at older - 1 enclose the frame.
            if (r.time[i] != 0 && r.time[i] < now) {
                older = i;
                break;
            }
        }
        if (older < 0) {
            // Every received state is later than this frame: show the oldest.
            int oldest = 0;
            for (int i = 1; i < CarHistory::kEntries && r.time[i] != 0; ++i) oldest = i;
            p = r.position[oldest];
        } else {
            const int newer = older - 1;
            // Between a crash and a respawn there is no path to show. The car goes straight to the
            // newer position, and the caller learns of it through snapped.
            if (r.respawn[newer]) {
                Log(1, "GNP future isRespawn !!!\n");
                p = r.position[newer];
                if (snapped) *snapped = true;
            } else {
                // Each end is weighted by the time to the opposite end. For states at 100 and 200
                // and a frame at 175 the weights are 25 and 75, so the result lies three quarters
                // of the way to the newer state.
                const auto toNewer = static_cast<float>(r.time[newer] - now);
                const auto fromOlder = static_cast<float>(now - r.time[older]);
                const auto span = static_cast<float>(r.time[newer] - r.time[older]);
                p = (r.position[older] * toNewer + r.position[newer] * fromOlder) / span;
            }
        }
    } else {
        p = PredictAndCorrectPositon(car, now, m_newData[car], snapped);
    }
    m_newData[car] = false;
    StoreCarSample(displayedPositions[car], car, p.X, p.Y, p.Z, 0, now);
    return p;
}

vector3df MpRaceManager::PredictAndCorrectPositon(int car, std::uint32_t time, bool newData, bool* snapped) {
    if (car < 0 || car >= kMaxCars) return PhysicsPosition(car);
    const CarHistory& r = receivedStates[car];
    CarHistory& d = displayedPositions[car];
    const std::uint32_t lag = time - r.time[0];
    // GetNetworkPosition calls this only for frames later than the newest state, so the unsigned
    // difference does not wrap. Beyond the limit the last velocity says too little, and the car
    // stays where its physics has it.
    if (lag > kLargestExtrapolationMs) {
        Log(1, "PredictAndCorrectPositon: Lag too large %d , carTime %d\n", static_cast<int>(lag), static_cast<int>(time));
        return PhysicsPosition(car);
    }
    if (d.time[0] == 0) return PhysicsPosition(car);
    const vector3df v = MP_GetVelocity(car);
    // The car moves on from its present position by the time since the last shown one, for
    // instance 16 ms worth of velocity.
    const vector3df predicted = PhysicsPosition(car) + v * static_cast<float>(static_cast<std::int32_t>(time - d.time[0]));
    if (!newData) return predicted;
    // The re-run starts from the second newest received state; with only
    // one received there is nothing to correct towards.
    if (r.time[1] == 0) return predicted;

    int from = -1;
    // Finds the latest shown position that is older than the newest received state. From there on
    // the shown track was a guess that the new state can now correct.
    for (int i = 0; i < CarHistory::kEntries; ++i) {
        if (d.time[i] != 0 && d.time[i] < r.time[0]) {
            from = i;
            break;
        }
    }
    if (from < 0) {
        Log(2, "PredictAndCorrectPositon error! pos not found car: %d, recvFrame: %d, carframe: %d\n", car,
            static_cast<int>(r.time[0]), static_cast<int>(time));
        return predicted;
    }
    // Re-run the shown positions from the newest received state on.
    d.position[from] = r.position[1] + v * static_cast<float>(static_cast<std::int32_t>(d.time[from] - r.time[1]));
    // The entry at from was set on the line through the two newest received states; each later one
    // now continues along it at the same velocity. The loop goes towards index 0, since each
    // position builds on the older one after it.
    for (int k = from - 1; k >= 0; --k)
        d.position[k] = d.position[k + 1] + v * static_cast<float>(static_cast<std::int32_t>(d.time[k] - d.time[k + 1]));
    const vector3df corrected = d.position[0] + v * static_cast<float>(static_cast<std::int32_t>(time - d.time[0]));
    // A gap above kSnapDistance is too wide to blend without the car visibly sliding, so the
    // corrected position is then used whole.
    const float distance = (corrected - predicted).getLength();
    if (r.respawn[0] || distance > kSnapDistance) {
        Log(1, "Respawn detected - snap!!! car %d _distNorm %4.4f, b %d. nX %4.4f, oX %4.4f, aX %4.4f\n", car,
            static_cast<double>(distance), r.respawn[0], static_cast<double>(corrected.X),
            static_cast<double>(predicted.X), static_cast<double>(d.position[0].X));
        if (snapped) *snapped = true;
        return corrected;
    }
    // The equal weights give the midpoint: 10 predicted and 14 corrected make 12. The error is
    // taken out in part instead of in one visible jump.
    return (predicted * 5.0f + corrected * 5.0f) / 10.0f;
}
