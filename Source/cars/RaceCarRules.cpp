// The race car's place in the race, its lap clock, checkpoint splits, finish
// and drag-race shift rating; the small queries other systems ask of it; and
// the services the race car's rule files share.
#include "cars/RaceCarRules.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Network/MpManager.h"
#include "application/Game.h"
#include "application/StateManager.h"
#include "cars/CarPaint.h"
#include "cars/RaceCar.h"
#include "Network/MpRaceManager.h"
#include "zorvex/core/vector3d.h"
#include "data/TrackList.h"
#include "objects/RaceMarkers.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/GameState.h"
#include "ui/TextManager.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"

using zorvex::core::vector3df;

namespace racerules {

// A missing manager counts as single player, so the rules that ask here take their single-player
// branch before the network is set up.
bool IsMultiplayerGame() {
    MpManager* mp = MpManager::GetInstance();
    return mp && mp->IsMultiplayer();
}

bool IsHostDevice() { return IsMultiplayerGame() && MpManager::GetInstance()->IsServer(); }

int LocalRacerIndex() { return GetLocalRacerIndex(); }

RaceCar* LocalPlayerCar() { return GetRacer(-1); }

PlayerProfile* Profile() {
    Game* game = Game::GetInstance();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    return saves ? &saves->GetProfile() : nullptr;
}

// The cast is unchecked, so IsTrackScene has to be asked first; any other scene, or no game at
// all, gives null, which callers test for.
TrackScene* CurrentTrack() {
    Game* game = Game::GetInstance();
    GameScene* scene = game ? game->GetScene() : nullptr;
    return scene && scene->IsTrackScene() ? static_cast<TrackScene*>(scene) : nullptr;
}

int RaceType() {
    Game* game = Game::GetInstance();
    return game ? game->GetRaceType() : 0;
}

bool CurrentStateNamed(const char* name) {
    Game* game = Game::GetInstance();
    GameState* state = game ? game->GetCurrentState() : nullptr;
    return state && state->IsNamed(name);
}

void PlayAtOrigin(int uid) {
    SoundManager* sound = SoundManager::Peek();
    if (!sound) return;
    const vector3df origin(0.0f, 0.0f, 0.0f);
    sound->PlaySound(uid, &origin, 0.0f, 1.0f, 10.0f);
}

// The colour is a plain number carried in a pointer-sized argument. It is widened through
// uintptr_t first, so nothing may dereference it; kRed, for instance, arrives as the value
// 0xFFFF0000.
void QueueTitledMessage(int titleId, const char* text, float seconds, int kind, std::uint32_t colour) {
    Game* game = Game::GetInstance();
    if (!game) return;
    game->QueueMessageById(titleId, text, "", seconds, kind,
                           reinterpret_cast<void*>(static_cast<std::uintptr_t>(colour)));
}

// The result is never null, so it can go straight into a %s, as ShowSplitGap does.
const char* Text(int id) {
    TextManager* texts = GetTextManager();
    const char* s = texts ? texts->GetString(id) : nullptr;
    return s ? s : "";
}

} // namespace racerules

namespace {

constexpr int kSplitTitle = 0x10045;
constexpr int kSplitBehindLabel = 0x10079;
constexpr int kSplitAheadLabel = 0x10078;
constexpr int kTimeUnit = 0x10041;
constexpr float kSplitSeconds = 3.0f;
constexpr int kSplitKind = 4;
constexpr int kFinishLap = 4;
constexpr int kOverRevLimitMs = 1500;

// "<label>: <gap> <unit>" shown three seconds, with its sound.
void ShowSplitGap(int gapMs, int labelId, std::uint32_t colour, int sound) {
    char time[64];
    TextManager::FormatTime(gapMs, time, sizeof time, false, true, true, true, 2, true);
    TextManager* texts = GetTextManager();
    // Language 2 puts a space before the colon, giving "label : gap". Other languages, and a
    // missing text manager, give "label: gap".
    const char* blank = texts && texts->GetLanguage() == 2 ? " " : "";
    char text[256];
    std::snprintf(text, sizeof text, "%s%s: %s %s", racerules::Text(labelId), blank, time, racerules::Text(kTimeUnit));
    racerules::QueueTitledMessage(kSplitTitle, text, kSplitSeconds, kSplitKind, colour);
    racerules::PlayAtOrigin(sound);
}

} // namespace

// ---- place, laps and finish ------------------------------------------------------

void RaceCar::SetRacePosition(int position) {
    // The old place is kept before the equality test. Going from 3 to 2 leaves 3 as the previous
    // place, and the next call with 2 makes both equal, so a change can be seen only until the
    // following call.
    m_previousRacePosition = m_racePosition;
    if (position == m_racePosition) return;
    m_racePosition = position;
}

void RaceCar::OnNewLap() {
    if (!IsLocalPlayer()) return;
    Game* game = Game::GetInstance();
    if (game && game->GetNitroZone()) game->GetNitroZone()->SpawnAtRandomPoint();
    // ShouldShowDriftHint is silenced by this flag, so clearing it lets the hint return once each
    // lap. It is done before the test below so that multiplayer and the other race types get it
    // too.
    m_driftHintShown = 0;
    // Best times count in single-player normal races only, and from lap 2 on, when a whole lap
    // lies behind the car. The lap clock must still hold the finished lap's time when this runs. A
    // time of zero or less is refused below, as the cast to unsigned would turn a negative one
    // into a huge value.
    if (!game || racerules::IsMultiplayerGame() || game->GetRaceType() != ERACETYPE_NORMAL || GetLap() < 2) return;
    TrackList* tracks = game->GetTrackList();
    PlayerProfile* profile = racerules::Profile();
    if (!tracks || !profile || m_raceTimer.lapTime <= 0) return;
    // The profile keeps track ids 1 to 8 and ignores others.
    profile->RecordBestTime(tracks->GetValue(game->GetSelectedTrack(), 0),
                            static_cast<std::uint32_t>(m_raceTimer.lapTime));
}

void RaceCar::RecordSplit(int checkpointIndex) {
    if (checkpointIndex < 0 || checkpointIndex >= kSplitCount) return;
    const int i = checkpointIndex;
    const int t = m_raceTimer.elapsed;
    // Time and lap are stored for every car before any early return, because the cars that pass
    // later measure their gaps against them.
    m_splitTimes[i] = t;
    m_splitLaps[i] = GetLap();
    if (IsLocalPlayer()) {
        if (m_racePosition <= 1) return;
        RaceCar* ahead = GetRacerByPosition(m_racePosition - 1);
        if (!ahead) return;
        // If the car ahead last passed this checkpoint on an earlier lap, its stored time is a lap
        // old and the gap is shown as 0. Otherwise, with the player at 65000 ms and the car ahead
        // at 63500 ms, the gap is 1500 ms.
        const int gap = ahead->m_splitLaps[i] < GetLap() ? 0 : t - ahead->m_splitTimes[i];
        ShowSplitGap(gap, kSplitBehindLabel, racerules::kRed, racerules::kBehindSound);
        return;
    }
    RaceCar* player = racerules::LocalPlayerCar();
    // A rival's split is shown only when that rival is second and the local player leads. With the
    // player through at 40000 ms and the rival at 41200 ms, the lead shown is 1200 ms.
    if (m_racePosition != 2 || !player || player->m_racePosition != 1) return;
    ShowSplitGap(t - player->m_splitTimes[i], kSplitAheadLabel, racerules::kGreen, racerules::kAheadSound);
}

void RaceCar::FinishRace() {
    m_finishPending = 1;
    SetLap(kFinishLap);
    m_finished = true;
    SetRaceOver(true);
    // Everything above is applied on any device, but only the multiplayer host fixes the finish
    // time and place and queues them for the others.
    if (!racerules::IsHostDevice()) return;
    m_finishTime = m_raceTimer.elapsed;
    m_finishPosition = m_racePosition;
    if (MpRaceManager* race = GetRaceManager()) race->MP_QueuePlayerFinished(GetId(), m_finishTime, m_finishPosition);
    // On the host, its own player's car loses the finished flag again once the message is queued,
    // while the race-over state set above stays.
    if (GetId() == racerules::LocalRacerIndex()) m_finished = false;
}

void RaceCar::UpdateDragShift(int dtMs) {
    // Rating 4 stands for top gear, where there is no shift left to rate. Below that, with an
    // over-rev limit of 8000, revs under 6400 rate 0, 6400 to 7439 rate 1, 7440 to 8000 rate 2 and
    // anything higher rates 3.
    int rating = 4;
    if (GetGear() < GetGearCount()) {
        const int rpm = GetRpm();
        const int overRev = GetOverRevRpm();
        if (rpm < static_cast<int>(0.8 * overRev))
            rating = 0;
        else if (rpm > overRev)
            rating = 3;
        else if (rpm < static_cast<int>(0.93 * overRev))
            rating = 1;
        else
            rating = 2;
    }
    m_shiftRating = rating;
    if (IsLocalPlayer())
        if (TrackScene* track = racerules::CurrentTrack()) track->GetOverRevFlag() = rating == 3 ? 1 : 0;
    // The over-rev time has to build up without a break: one update with another rating starts it
    // again from zero.
    if (rating != 3) {
        m_overRevTime = 0;
        return;
    }
    m_overRevTime += dtMs;
    // Exactly 1500 ms is still allowed. In steps of 50 ms the thirtieth passes and the
    // thirty-first puts the car out.
    if (m_overRevTime <= kOverRevLimitMs) return;
    if (!racerules::IsMultiplayerGame()) {
        m_outOfRace = true;
        return;
    }
    // In multiplayer each device judges only its own player's car. The host applies the result at
    // once and then queues the message; another device only queues it.
    if (m_outOfRace || GetId() != racerules::LocalRacerIndex()) return;
    if (racerules::IsHostDevice()) {
        m_outOfRace = true;
        if (TrackScene* track = racerules::CurrentTrack()) SetRacePosition(track->GetDropOutPlace(this));
        SetNameTagVisible(false);
        SetRaceOver(true);
    }
    if (MpRaceManager* race = GetRaceManager()) race->MP_QueueOutOfRace(GetId());
}

// ---- queries and small operations ---------------------------------------------

bool RaceCar::IsAlongside(Car* other) {
    // Builds a four-sided zone on each side of the other car and counts how many of this car's
    // corners fall in each. The zone's size comes from this car and its starting offset from the
    // other. With length 4, width 2 and h at 1, it runs from 1.5 to 6.1 sideways and from the
    // other car's centre to 5.2 ahead.
    if (!other) return false;
    const float length = Param(carparam::BodyLength);
    const float width = Param(carparam::BodyWidth);
    const float reach = 1.3f * length;
    const float depth = 2.3f * width;
    const vector3df c = other->GetPosition();
    vector3df f = other->GetForwardVector();
    vector3df r = other->GetRightVector();
    f.normalize();
    r.normalize();
    const float h = other->m_bodyBoxExtents[2];
    // Is p inside the quad a, b, c, d (taken as triangles a b c and a c d),
    // on the ground plane?
    auto inTriangle = [](const vector3df& p, const vector3df& a, const vector3df& b, const vector3df& c2) {
        auto cross = [](const vector3df& o, const vector3df& u, const vector3df& v) {
            return (u.X - o.X) * (v.Z - o.Z) - (u.Z - o.Z) * (v.X - o.X);
        };
        const float d1 = cross(p, a, b);
        const float d2 = cross(p, b, c2);
        const float d3 = cross(p, c2, a);
        // A point is outside only if the three signs disagree. This works for either winding, so
        // the mirrored left zone needs no test of its own, and a point exactly on an edge counts
        // as inside.
        const bool negative = d1 < 0.0f || d2 < 0.0f || d3 < 0.0f;
        const bool positive = d1 > 0.0f || d2 > 0.0f || d3 > 0.0f;
        return !(negative && positive);
    };
    auto inZone = [&](const vector3df& p, float side) {
        const vector3df a = c + r * (side * (0.5f + h));
        const vector3df b = c + r * (side * (0.5f + h + depth));
        const vector3df d = c + f * reach + r * (side * (0.5f + h + depth));
        const vector3df e = c + f * reach + r * (side * (0.5f + h));
        return inTriangle(p, a, b, d) || inTriangle(p, a, d, e);
    };
    vector3df myForward = GetForwardVector();
    vector3df myRight = GetRightVector();
    myForward.normalize();
    myRight.normalize();
    const vector3df centre = GetPosition();
    int left = 0;
    int right = 0;
    for (int corner = 0; corner < 4; ++corner) {
        // Bit 0 of the corner number picks front or back and bit 1 picks right or left, so corner
        // 3 is front right and corner 0 is back left.
        const float fs = corner & 1 ? 0.5f : -0.5f;
        const float rs = corner & 2 ? 0.5f : -0.5f;
        const vector3df p = centre + myForward * (fs * length) + myRight * (rs * width);
        if (inZone(p, -1.0f))
            ++left;
        else if (inZone(p, 1.0f))
            ++right;
    }
    // At least three of the four corners must lie in the same zone, and the headings may differ by
    // about 44 degrees at most, since cos 44 is roughly 0.72. Oncoming cars therefore never count.
    return (left > 2 || right > 2) && myForward.dotProduct(f) >= 0.72f;
}

float RaceCar::GetSteeringInput() {
    const float shown = m_displayedSteerAngle;
    // The local player's value is the steering ratio signed by the displayed angle, with zero
    // taken as positive. Other cars use the displayed angle as a share of their maximum, and a
    // zero maximum gives 0 instead of a division by zero.
    if (IsLocalPlayer()) return (shown >= 0.0f ? 1.0f : -1.0f) * GetSteerRatio();
    const float maximum = GetMaxSteeringAngle();
    return maximum != 0.0f ? shown / maximum : 0.0f;
}

bool RaceCar::ShouldShowDriftHint() {
    Game* game = Game::GetInstance();
    if (!game || game->IsRaceHalted()) return false;
    return IsLocalPlayer() && IsPlayerDrifting() && !m_driftBonus && !m_driftExit && GetSpeedKmh() > 100.0f &&
           std::fabs(GetDriftAngle()) > 10.0f && !m_driftHintShown;
}

void RaceCar::DebugPrint(int kind) {
    if (kind == 4) DrawDebugLine();
}

std::uint32_t RaceCar::BlendPaintPixel(std::uint32_t argb, const std::uint8_t weights[3],
                                       const std::uint8_t colours[6]) {
    return carpaint::BlendPaintPixel(argb, weights, colours);
}

bool RaceCar::ReadPaintRecord(int group, int index, PaintLayerRecord& out) const {
    const std::size_t header = static_cast<std::size_t>(group) * 4;
    // A negative group has already wrapped in the line above, but it is turned away here before
    // the offset is used. On a false return the output record is left untouched.
    if (group < 0 || index < 0 || header + 4 > m_decalGroups.size()) return false;
    // A group header: layer count, one byte unused, first layer record (16 bits).
    const std::size_t first = m_decalGroups[header + 2] | static_cast<std::size_t>(m_decalGroups[header + 3]) << 8;
    // Records are six bytes long and counted across all groups. Header bytes 0x05 and 0x01 give a
    // first record of 261, so index 2 is record 263 at byte 1578. The group's layer count is not
    // consulted, so the caller must keep the index below it.
    const std::size_t record = (first + static_cast<std::size_t>(index)) * 6;
    if (record + 6 > m_paintRecords.size()) return false;
    const std::uint8_t* bytes = &m_paintRecords[record];
    // The top two bits of byte 5 become bits 8 and 9 of the id: 0x12 with 0x40 gives 0x112. The
    // flags below keep the whole byte, those two bits included.
    out.id = bytes[0] | ((bytes[5] & 0xC0) << 2);
    out.x = static_cast<std::int16_t>(bytes[1] | (bytes[2] << 8));
    out.y = static_cast<std::int16_t>(bytes[3] | (bytes[4] << 8));
    out.flags = bytes[5];
    return true;
}

void RaceCar::SetPaintIndex(int i) {
    const int groups = static_cast<int>(m_decalLayers.size());
    // An index past the end goes back to the first group, or to -1 when there are none. With three
    // groups, 3 becomes 0 and 2 stays; a negative index is kept as given.
    m_paintIndex = i >= groups ? (groups > 0 ? 0 : -1) : i;
}

void RaceCar::ClearAwardFlags() { std::memset(m_awardGiven, 0, sizeof m_awardGiven); }

// Times and laps are cleared together because RecordSplit reads them as a pair: a stored lap of 0
// is below any lap from 1 up, so a time left from the last race is not taken for a gap.
void RaceCar::ClearSplits() {
    std::memset(m_splitTimes, 0, sizeof m_splitTimes);
    std::memset(m_splitLaps, 0, sizeof m_splitLaps);
}

void RaceCar::ClearRabbitState() {
    m_isRabbit = 0;
    m_rabbitContactTime = 0;
    m_rabbitTime = 0;
    m_nitroChargeTime = 0;
    m_rabbitImmunity = 0;
}
