/*
 * Runs one side of a two-car race inside a test process: a game on the generated track, two cars
 * and the application's race manager. Start has to succeed before anything that uses the manager
 * or the cars. Then the server sends the start of loading or the client takes it, and after the
 * synchronised start each Frame call moves the own car along a planned path and returns where both
 * cars are. Format and Parse are the two ends of the text line that carries such a position
 * between processes.
 */
#include "support/network/MpRaceSide.h"

#include <cmath>
#include <cstdio>

#include "Network/Comms.h"
#include "Network/MpMessageBuffer.h"
#include "Network/MpProtocol.h"
#include "Network/MpRaceManager.h"
#include "cars/RaceCar.h"
#include "support/network/DrawnCarCheck.h"
#include "world/RaceCarSetup.h"
#include "world/TrackScene.h"

using zorvex::core::vector3df;

namespace testsupport {

namespace {
// Shared by every side in the process. Planned positions depend on it, so changing it during a
// race would make the cars jump.
MpRaceSide::Pace g_pace = MpRaceSide::Pace::kSteady;
}

void MpRaceSide::SetPace(Pace pace) { g_pace = pace; }

// Undoes Start in reverse, the track before the kit it was built on. `m_mp` is null when Start
// failed early.
MpRaceSide::~MpRaceSide() {
    if (m_mp) m_mp->MP_Disconnect();
    m_track.Tear();
    m_kit.Stop();
}

bool MpRaceSide::Start() {
    if (!m_kit.Start()) {
        m_error = m_kit.error();
        return false;
    }
    if (!m_track.Build(m_kit)) {
        m_error = m_track.error();
        return false;
    }
    // The track row a hosted session names in its device info.
    m_kit.game().SetSelectedTrack(0);
    // The ids 0 and 1 match the player indices that Frame passes to car().
    for (int id = 0; id < 2; ++id)
        m_track.AddRacer(new RaceCar(0, RaceCarSetup(), 0, &m_track.scene(), id, Car::kRemote));
    m_mp = GetRaceManager();
    if (!m_mp) m_error = "the application made no race manager";
    return m_mp != nullptr;
}

RaceCar& MpRaceSide::car(int index) const { return *m_track.scene().GetCar(index); }

// Depends only on the player, the shared time and the pace, with no state kept from frame to
// frame, so uneven frame times cannot make the path drift.
vector3df MpRaceSide::PlannedPosition(int player, int sharedTimeMs) {
    const float lap = gametest::CarTestTrack::LapLength();
    const double seconds = static_cast<double>(sharedTimeMs) / 1000.0;
    double along = kSpeed * seconds;
    // A sine on the distance: the speed swings kSurgeSpeed either side.
    const double period = kSurgePeriodMs / 1000.0;
    if (g_pace == Pace::kSurging)
        along += kSurgeSpeed * period / (2.0 * M_PI) * std::sin(2.0 * M_PI * seconds / period);
    // fmod keeps the sign of its first operand, so a negative shared time gives a negative
    // distance: on a 400 m lap, -30 becomes 370 below.
    const float distance = static_cast<float>(std::fmod(along, static_cast<double>(lap)));
    return gametest::CarTestTrack::PoseAt(distance < 0.0f ? distance + lap : distance,
                                          player == 0 ? -kLaneOffset : kLaneOffset)
        .position;
}

void MpRaceSide::ServerStartLoading() {
    Comms* comms = m_mp->GetComms();
    if (!comms) return;
    const std::uint8_t params[6] = {};
    m_mp->m_nPlayerIdx = 0;
    m_mp->MP_AddPlayerDetails(comms->GetLocalDeviceName(), 0, 0, params);
    int player = 1;
    // Player numbers run on without gaps even when slots don't: devices 1 and 3 become players 1
    // and 2. Sending waits for a second loop so that the player list is complete before the first
    // message goes out.
    for (int device = 1; device < mp::kMaxDevices; ++device)
        if (comms->IsDeviceConnected(device))
            m_mp->MP_AddPlayerDetails(comms->GetDevice(device)->name, device, player++, params);
    for (int device = 1; device < mp::kMaxDevices; ++device)
        if (comms->IsDeviceConnected(device)) m_mp->MP_ServerSendStartLoading(device);
}

// Polls once without waiting, so the caller repeats it. Messages ahead of the start of loading are
// taken off the queue and dropped; false means either that none came from device 0 or that it was
// refused.
bool MpRaceSide::ClientTakeStartLoading() {
    Comms* comms = m_mp->GetComms();
    if (!comms) return false;
    comms->Update();
    int length = 0;
    int device = -1;
    while (const std::uint8_t* bytes = comms->QueueGet(&length, &device)) {
        MpMessageReader reader(bytes, length);
        if (reader.ReadU8() == mp::MP_MESSAGE_STARTLOADING && device == 0) return m_mp->OnStartLoading(reader);
    }
    return false;
}

MpRaceSide::Sample MpRaceSide::Frame(const std::function<void()>& world) {
    if (Comms* comms = m_mp->GetComms()) comms->Update();
    // The clock is read once per frame, so the own position, the lateness test and the sample all
    // refer to the same moment.
    m_mp->frameTime = m_mp->GetSharedTime();
    m_mp->MP_BeginFrame();
    const int own = m_mp->m_nPlayerIdx;
    const int other = own == 0 ? 1 : 0;
    Sample sample;
    sample.time = m_mp->frameTime;
    sample.own = PlannedPosition(own, sample.time);
    car(own).SetPosition(sample.own);
    // Runs after the own car is placed and before the race update, so whatever it queues is there
    // when the update runs.
    if (world) world();
    m_mp->MP_UpdateRace();
    sample.late = DrawnCarCheck::IsLate(*m_mp, other);
    sample.seen = m_mp->GetNetworkPosition(other);
    car(other).SetPosition(sample.seen);
    m_mp->prevFrameTime = m_mp->frameTime;
    return sample;
}

std::string MpRaceSide::Format(const char* tag, int time, const vector3df& at, bool late) {
    char line[160];
    std::snprintf(line, sizeof line, "%s %d %.4f %.4f %.4f%s", tag, time, static_cast<double>(at.X),
                  static_cast<double>(at.Y), static_cast<double>(at.Z), late ? " late" : "");
    return line;
}

// Five fields make a line without a flag, six one with it. The widths of 7 leave room for the
// terminator in the 8-byte buffers. On false, `time` and `at` may already be partly overwritten,
// while `tag` and `late` are unchanged.
bool MpRaceSide::Parse(const std::string& line, std::string& tag, int& time, vector3df& at, bool* late) {
    char name[8] = {};
    char flag[8] = {};
    const int read = std::sscanf(line.c_str(), "%7s %d %f %f %f %7s", name, &time, &at.X, &at.Y, &at.Z, flag);
    if (read < 5) return false;
    tag = name;
    if (late) *late = read == 6 && std::string(flag) == "late";
    return true;
}

} // namespace testsupport
