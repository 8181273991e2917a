// The race's car sounds: at load one engine sound model per racer built
// from its engine-sound set, the banks of the sets in use, the track's own
// sounds and the race sounds; every frame the engines, shifts, nitro, voice
// lines, impacts, scrapes, landings, surface loops and skids; and the stop of
// every car sound.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include "Network/MpManager.h"
#include "application/Application.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/GameUtils.h"
#include "application/StateManager.h"
#include "cars/RaceCar.h"
#include "Network/MpRaceManager.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "sound/EngineSound.h"
#include "sound/SoundManager.h"
#include "states/ScreenTable.h"
#include "world/RaceWorld.h"
#include "world/RewindManager.h"
#include "world/SlowMotion.h"
#include "world/TrackFiles.h"
#include "world/TrackScene.h"
#include "zorvex/IDevice.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/io/fast_atof.h"
#include "zorvex/scene/CCameraSceneNode.h"

namespace {

constexpr const char* kEngineSoundSetsFile = "EngineSoundSets.bin";

// With no multiplayer manager the game counts as single-player, so callers need no null test of
// their own.
bool IsMultiplayerGame() {
    MpManager* mp = MpManager::GetInstance();
    return mp && mp->IsMultiplayer();
}

// The local player's gear-shift event by engine-sound set, -1 none.
int ShiftEventOfSet(int set) {
    // The cases are the even sets 0 to 14, the ones a local car normally has; the caller passes
    // the local racer's set as it stands in the car data, before the fallback for a missing set is
    // applied. Set 4 gives event 30, set 5 gives -1 and therefore no shift sound.
    switch (set) {
    case 0: return 31;
    case 2: return 29;
    case 4: return 30;
    case 6: return 24;
    case 8: return 25;
    case 10: return 27;
    case 12: return 28;
    case 14: return 26;
    default: return -1;
    }
}

// Reads one set from the table; false (and empty lists) when it cannot.
bool ReadSet(int set, world::EngineSoundSetData& out) {
    // Each link of the chain down to the file may be null, and they all end in the one failure
    // branch, which empties `out` so that the caller does not go on with lists left from an
    // earlier read.
    Game* game = Game::GetInstance();
    zorvex::IDevice* device = game ? game->GetDevice() : nullptr;
    zorvex::io::IFileSystem* files = device ? device->getFileSystem().get() : nullptr;
    zorvex::io::IReadFile* file = files ? files->createAndOpenFile(kEngineSoundSetsFile) : nullptr;
    if (!file) {
        out = world::EngineSoundSetData();
        return false;
    }
    // The result is kept so that the file reference can be released whether or not the set was
    // found.
    const bool ok = world::ReadEngineSoundSet(file, set, out);
    file->drop();
    return ok;
}

// The bank must have no more layers than the list has records, since the index is unchecked;
// SetupEngineSound meets this by sizing the layer set from the same two lists. Without a sound
// manager the speeds are still filled in and the data pointers stay as they were.
void FillBank(EngineSoundBankSet& bank, const std::vector<world::EngineSoundRecord>& list, float gain,
              SoundManager* sound) {
    bank.gain = gain;
    for (int k = 0; k < bank.layerCount; ++k) {
        const world::EngineSoundRecord& r = list[static_cast<std::size_t>(k)];
        if (sound) {
            // Loading comes first, so that the data asked for on the next line belongs to a sound
            // that has been loaded.
            sound->LoadSound(r.soundId);
            bank.data[k] = sound->GetSoundData(r.soundId);
        }
        // A record holds the layer's low speed, the speed it was recorded at
        // (its pitch reference) and its high speed, in this order.
        bank.low[k] = r.a;
        bank.pitchReference[k] = r.b;
        bank.high[k] = r.c;
    }
}

// The manager is used without a null test here and in LoadSoundRange, so callers must have checked
// it.
void LoadSounds(SoundManager* sound, std::initializer_list<int> ids) {
    for (int id : ids) sound->LoadSound(id);
}

// Both ends are included: 335 to 339 loads five sounds. A range whose first number is above its
// last loads nothing.
void LoadSoundRange(SoundManager* sound, int first, int last) {
    for (int id = first; id <= last; ++id) sound->LoadSound(id);
}

} // namespace

// The count is 0 until LoadEngineSoundSets has run, so before that each index gives null. The
// scene owns the array, and a pointer taken from it ends when the sets are loaded again.
EngineSound* TrackScene::GetEngineSound(int racer) const {
    return racer >= 0 && racer < m_nEngineCount ? &m_pEngineSounds[static_cast<std::size_t>(racer)] : nullptr;
}

// The inputs are allocated with the same length as the models, so one count bounds both, and a
// racer with a model also has an input.
EngineSoundInput* TrackScene::GetEngineInput(int racer) const {
    return racer >= 0 && racer < m_nEngineCount ? &m_pEngineInputs[static_cast<std::size_t>(racer)] : nullptr;
}

// The racers must be in the scene before this runs: the arrays are sized from the racer count
// once, and a racer added later would have no engine model. Models are built racer by racer, and
// the banks, the track's sounds and the race sounds are loaded after that.
void TrackScene::LoadEngineSoundSets() {
    const int n = GetRacerCount();
    m_nEngineCount = n;
    m_pEngineSounds = std::make_unique<EngineSound[]>(static_cast<std::size_t>(n));
    m_pEngineInputs = std::make_unique<EngineSoundInput[]>(static_cast<std::size_t>(n));
    // Mode 2 is the running engine, whose speed UpdateEngineSounds works out per frame; 1 is the
    // wind-down on a stop screen and 0 is silence.
    for (int i = 0; i < n; ++i) m_pEngineInputs[static_cast<std::size_t>(i)].mode = 2;
    m_pnIdleRpm.assign(static_cast<std::size_t>(n), 0);
    m_pnRevRpm.assign(static_cast<std::size_t>(n), 0);
    m_pnMaxRpm.assign(static_cast<std::size_t>(n), 0);
    m_vEngineSets.assign(static_cast<std::size_t>(n), world::kFallbackEngineSoundSet);

    Game* game = Game::GetInstance();
    SoundManager* sound = SoundManager::Peek();
    CarDataFile* cars = game ? game->GetCarData() : nullptr;
    const int local = GetLocalRacerIndex();
    // A set holds each number once, so a bank shared by several racers with the same engine-sound
    // set is requested once for that set.
    std::set<int> setsInUse;
    for (int i = 0; i < n; ++i) {
        // 2500 is also the floor RemoteEngineSpeed holds, so a network racer starts at its lowest
        // estimate. The fixed arrays end at kMaxRacers while the vectors follow the racer count,
        // hence the test.
        if (i < kMaxRacers) m_anRemoteRpm[i] = 2500;
        const RaceCar* car = GetCar(i);
        // A skipped racer keeps the fallback set number and zero engine speeds from the
        // assignments above.
        if (!car) continue;
        // Missing car data and a car without a set both come out as -1 and take the common set.
        int set = cars ? cars->GetCarValue(car->GetModelId(), 8) : -1;
        if (set == -1) set = world::kFallbackEngineSoundSet;
        // Counted wide: the set after the last int is one no table has.
        long long wanted = set;
        // The local car uses its set as it is and the other racers use the next number. With set 4
        // in the car data, the local car reads set 4 and an opponent in the same model reads set
        // 5.
        if (i == local) {
            m_nLocalShiftEvent = ShiftEventOfSet(set);
            if (m_nLocalShiftEvent != -1 && sound) sound->LoadEventSounds(m_nLocalShiftEvent);
        } else {
            ++wanted;
        }
        world::EngineSoundSetData lists;
        if (wanted > std::numeric_limits<int>::max() || !ReadSet(static_cast<int>(wanted), lists)) {
            // A set the table lacks falls back to the common one.
            std::fprintf(stderr, "%s: no engine-sound set %lld, set %d used\n", kEngineSoundSetsFile, wanted,
                         world::kFallbackEngineSoundSet);
            set = world::kFallbackEngineSoundSet;
            // The result is not tested. If the table file could not be opened, this read fails as
            // well and the lists stay empty, so the model is built without layers.
            ReadSet(set, lists);
        } else {
            set = static_cast<int>(wanted);
        }
        // What is stored is the set really used, after the step to the next number and the
        // fallback, so the banks loaded below match the models.
        m_vEngineSets[static_cast<std::size_t>(i)] = set;
        setsInUse.insert(set);
        SetupEngineSound(set, lists, i);
    }
    for (int set : setsInUse) LoadEngineSoundBank(set);
    TrackList* tracks = game ? game->GetTrackList() : nullptr;
    // The sounds of the row the scene was built from.
    const int row = TrackRow();
    // No track list or a negative row gives 0, which LoadTrackSounds takes as nothing to load.
    LoadTrackSounds(tracks && row >= 0 ? tracks->GetValue(row, 0) : 0);

    if (sound) {
        const bool career = game && game->IsCareerRace();
        LoadSounds(sound, {391, 390, 391, 392, 393, 389, 394, 284, 385, 382, 383, 384, 412, 413, 377, 378, 356,
                           357, 350, 351, 360, 354, 353, 352, 355});
        // One of three sounds is loaded by field size: 20 for a lone racer, 21 for two, 22 for
        // three or more.
        sound->LoadSound(n <= 1 ? 20 : n == 2 ? 21 : 22);
        LoadSounds(sound, {36, 38, 400, 401, 402, 403});
        if (career) LoadSounds(sound, {414, 415, 416, 587});
        sound->LoadSound(330);
        LoadSoundRange(sound, 335, 339);
        LoadSoundRange(sound, 341, 348);
        LoadSounds(sound, {358, 359});
        LoadSoundRange(sound, 555, 574);
        LoadSounds(sound, {577, 578});
        // Among these are the events the frame update plays by number: 22, 33 and 11 for impacts,
        // 19 to 21 for their strength, 32 for scrapes, 12 for landings, 34 for nitro, 42 and 43
        // for surface changes.
        for (int event : {32, 22, 11, 33, 19, 20, 21, 43, 12, 47, 42, 34, 13, 14, 17, 18}) sound->LoadEventSounds(event);
        if (career) sound->LoadEventSounds(41);
    }
    // The launch loop starts out as not playing, so UpdateLowSpeedLoop can start it at the first
    // launch of the race.
    m_bLowSpeedLoop = 0;
    m_nLowSpeedLoopTime = 0;
}

// Needs the arrays made by LoadEngineSoundSets, and lists that were read for this same set,
// because the decel layer and the engine speeds are looked up by the set number. A racer outside
// the arrays is ignored.
void TrackScene::SetupEngineSound(int set, const world::EngineSoundSetData& lists, int racer) {
    EngineSound* model = GetEngineSound(racer);
    EngineSoundInput* input = GetEngineInput(racer);
    if (!model || !input) return;
    // The audio clock restarts together with the scrape times cleared below. The scrape interval
    // is the difference of the two, so resetting one without the other would upset it.
    m_nAudioTime = 0;
    SoundManager* sound = SoundManager::Peek();
    const bool local = racer == GetLocalRacerIndex();
    const float gain = local ? 0.6f : 0.7f;

    EngineSoundSet layers(static_cast<int>(lists.first.size()), static_cast<int>(lists.second.size()));
    // Positions are relative to the listener. UpdateEngineSounds relies on this: it converts
    // opponents to listener space and leaves the local car at zero.
    layers.emitterParameters.relative = 1;
    layers.emitterParameters.referenceDistance = 10.0f;
    layers.emitterParameters.maximumDistance = std::numeric_limits<float>::max();
    layers.emitterParameters.rolloff = 0.33f;
    layers.initialGear = -1;
    layers.excludedGear1 = 0;
    layers.excludedGear2 = 1;
    layers.filterEnabled = true;
    layers.filterCutoff = 0.05f;
    layers.revDecay = 0.8f;
    layers.revTimeConstant = 5.0f;
    // The first list of the set is heard on the throttle and the second off it; swapping them
    // would make the engine sound loaded while coasting.
    FillBank(layers.onThrottle, lists.first, gain, sound);
    FillBank(layers.offThrottle, lists.second, gain, sound);
    // UpdateRaceAudio compares the local car's gear with this value, so a car that is in another
    // gear on its first frame counts as having shifted.
    input->gear = 1;

    // The decel layer is an extra that some sets have; for the others it stays as the layer set
    // was constructed.
    if (CarDataFile::HasEngineSoundSet(set)) {
        int soundId = 0, pitch = 0, low = 0, high = 0;
        float fadeStart = 0.0f, fadeEnd = 0.0f;
        CarDataFile::GetEngineSoundSet(set, soundId, pitch, low, high, fadeStart, fadeEnd);
        layers.decel.enabled = true;
        if (sound) {
            sound->LoadSound(soundId);
            layers.decel.data = sound->GetSoundData(soundId);
        }
        layers.decel.gain = 1.0f;
        layers.decel.pitchReference = pitch;
        layers.decel.fullGainRpm = low;
        layers.decel.low = low;
        layers.decel.high = high;
        layers.decel.loadFadeStart = fadeStart;
        layers.decel.loadFadeEnd = fadeEnd;
    }

    // These three speeds are kept because UpdateEngineSounds maps the car's own engine speed onto
    // the range from idle to rev, and uses the top speed for cars in the air and for nitro.
    const world::EngineSpeeds speeds = world::GetEngineSpeeds(lists, set);
    const std::size_t r = static_cast<std::size_t>(racer);
    m_pnIdleRpm[r] = speeds.idle;
    m_pnMaxRpm[r] = speeds.top;
    m_pnRevRpm[r] = speeds.rev;
    layers.minimumRpm = speeds.idle;
    layers.maximumRpm = speeds.top;
    layers.initialRpm = speeds.idle;
    // The layer set is handed over last, once its banks, decel layer and speed range are filled
    // in.
    model->SetParameters(layers);

    Game* game = Game::GetInstance();
    CarDataFile* cars = game ? game->GetCarData() : nullptr;
    const RaceCar* car = GetCar(racer);
    // The turbo sounds are for the local car alone, and need both setup level 3 and a model marked
    // as turbo.
    if (local && car && car->m_setupLevel == 3 && cars && cars->IsTurboModel(car->GetModelId())) {
        const int idle = speeds.idle;
        const int top = speeds.top;
        // A third of the engine's range. Idle 1000 and top 7000 give 2000 and the four bounds
        // 1000, 3000, 5000 and 7000, one band for each of the three one-shots. The upper inner
        // bound is counted down from the top, so a remainder of the division falls into the middle
        // band.
        const int d = (top - idle) / 3;
        EngineExtraSoundSet turbo(3);
        const int oneShots[3] = {197, 195, 193};
        for (int k = 0; k < 3; ++k) {
            if (!sound) break;
            sound->LoadSound(oneShots[k]);
            turbo.oneShotData[k] = sound->GetSoundData(oneShots[k]);
        }
        turbo.oneShotGain = 0.24f;
        turbo.oneShotRpm = {idle, idle + d, top - d, top};
        if (sound) {
            sound->LoadSound(200);
            turbo.risingData = sound->GetSoundData(200);
            sound->LoadSound(199);
            turbo.secondData = sound->GetSoundData(199);
        }
        turbo.risingGain = 0.12f;
        turbo.pitchFollow = 0.5f;
        turbo.secondLoopEnabled = true;
        turbo.secondGain = 0.12f;
        model->SetExtraParameters(turbo);
    }

    // These arrays hold kMaxRacers entries, so a racer beyond them gets an engine model but no
    // skid, surface or impact state.
    if (racer < kMaxRacers) {
        m_anSkidSound[racer] = -1;
        m_anSurfaceSound[racer] = -1;
        m_anImpactEvent[racer] = -1;
        m_afSkidVolume[racer] = 0.0f;
        m_anScrapeTime[racer] = 0;
        // The loop emitters share one array: 0 to 9 are the surface loops, 10 to 19 the skids and
        // 20 the local nitro. Racer 3 therefore owns slots 3 and 13. Changing kMaxRacers means
        // resizing the array to match.
        m_aLoopEmitters[racer] = QanEmitterHandle();
        m_aLoopEmitters[kMaxRacers + racer] = QanEmitterHandle();
        m_aImpactEmitters[racer] = QanEmitterHandle();
    }
    // -1 is a state in which nitro does not burn, so a race that begins without nitro makes no
    // sound on its first frame.
    m_nLocalNitroState = -1;
}

// Two neighbouring sets share a bank: sets 4 and 5 both divide to 2 and load event 5. The local
// car and the opponents built on the same base set thus use one bank. Sets outside 0 to 15 have
// none.
void TrackScene::LoadEngineSoundBank(int set) {
    SoundManager* sound = SoundManager::Peek();
    if (!sound || set < 0 || set > 15) return;
    static const int kBanks[8] = {9, 4, 5, 2, 3, 6, 7, 8};
    sound->LoadEventSounds(kBanks[set / 2]);
}

// Takes the sound set number from the track's row, 1 to 10; 0 or a number outside that range loads
// nothing. Several sets have one group of sounds for multiplayer and another for single-player,
// and just the group for the current mode is loaded.
void TrackScene::LoadTrackSounds(int v) {
    SoundManager* sound = SoundManager::Peek();
    if (!sound || v <= 0 || v > 10) return;
    const bool mp = IsMultiplayerGame();
    switch (v) {
    case 1:
        LoadSounds(sound, {1, 3, 2});
        if (mp)
            LoadSounds(sound, {43, 44, 45, 46, 50, 51, 54});
        else
            LoadSounds(sound, {39, 40, 41, 42, 48, 49, 53});
        LoadSounds(sound, {52, 55, 56, 57, 581});
        break;
    case 2:
        LoadSounds(sound, {7, 8});
        // The type is spelled out on both sides because the conditional operator does not accept
        // bare braced lists.
        LoadSounds(sound, mp ? std::initializer_list<int>{58, 60} : std::initializer_list<int>{59, 61});
        sound->LoadSound(585);
        break;
    case 3:
        LoadSounds(sound, {17, 16});
        for (int event : {38, 39, 40}) sound->LoadEventSounds(event);
        LoadSounds(sound, mp ? std::initializer_list<int>{79, 80, 81} : std::initializer_list<int>{76, 77, 78});
        sound->LoadSound(583);
        break;
    case 4:
        LoadSounds(sound, {12, 19});
        sound->LoadSound(mp ? 75 : 74);
        sound->LoadSound(586);
        break;
    case 5:
        LoadSounds(sound, {9, 10, 11, 584});
        break;
    case 6:
        LoadSounds(sound, {4, 5, 6, 31});
        if (mp)
            LoadSoundRange(sound, 68, 73);
        else
            LoadSoundRange(sound, 62, 67);
        sound->LoadSound(582);
        break;
    case 7:
        LoadSounds(sound, {14, 15});
        if (mp)
            LoadSoundRange(sound, 89, 95);
        else
            LoadSoundRange(sound, 82, 88);
        sound->LoadSound(579);
        break;
    case 8:
        LoadSounds(sound, {13, 15, 580});
        break;
    default:  // 9 and 10
        // These two use the sounds of set 2 without its pair that depends on the game mode.
        LoadSounds(sound, {7, 8, 585});
        break;
    }
}

void TrackScene::StopAllCarSounds() {
    SoundManager* sound = SoundManager::Peek();
    if (sound) {
        // The slot after the surface and skid loops, which holds the local car's nitro sound.
        sound->StopSound(m_aLoopEmitters[2 * kMaxRacers], 0.0f);
        sound->StopSound(m_LowSpeedEmitter, 0.0f);
    }
    for (int i = 0; i < m_nEngineCount; ++i) {
        EngineSoundInput& input = m_pEngineInputs[static_cast<std::size_t>(i)];
        // The silence takes effect through the Update that follows. UpdateEngineSounds skips a
        // distant car whose mode is already 0, so setting the mode without this Update could leave
        // its engine running. A later frame update puts a nearby car back to mode 2.
        input.mode = 0;
        m_pEngineSounds[static_cast<std::size_t>(i)].Update(input);
        // Engine models are silenced even without a sound manager or for racers beyond the fixed
        // arrays; the emitters below need both.
        if (!sound || i >= kMaxRacers) continue;
        sound->StopSound(m_aLoopEmitters[i], 0.0f);
        sound->StopSound(m_aLoopEmitters[kMaxRacers + i], 0.0f);
        sound->StopSound(m_aImpactEmitters[i], 0.0f);
    }
}

// ---- skids and surface loops --------------------------------------------------------------

namespace {

// Without a camera the origin is returned, so distances are then measured from there.
zorvex::core::vector3df CameraPosition(const TrackScene& scene) {
    CameraManager* cameras = scene.GetCameraManager();
    zorvex::scene::ICameraSceneNode* camera = cameras ? cameras->GetCameraNode() : nullptr;
    return camera ? camera->getAbsolutePosition() : zorvex::core::vector3df();
}

} // namespace

// Missing racers are left out, which lets the users of m_vSoundOrder dereference GetCar without a
// test. The indices also stay below kMaxRacers, so they fit the fixed arrays.
void TrackScene::SortRacersByCameraDistance() {
    const int n = std::min(GetRacerCount(), static_cast<int>(kMaxRacers));
    const zorvex::core::vector3df eye = CameraPosition(*this);
    m_vSoundOrder.clear();
    for (int i = 0; i < n; ++i)
        if (GetCar(i)) m_vSoundOrder.push_back(i);
    // Cars at equal distance keep their list order, so the choice of the nearest ones does not
    // depend on how the sort treats ties. Squared distances give the same order without a square
    // root.
    std::stable_sort(m_vSoundOrder.begin(), m_vSoundOrder.end(), [&](int a, int b) {
        return GetCar(a)->GetPosition().getDistanceFromSQ(eye) < GetCar(b)->GetPosition().getDistanceFromSQ(eye);
    });
}

void TrackScene::UpdateSkidSounds(int dtMs, bool /*others*/, bool /*local*/) {
    SoundManager* sound = SoundManager::Peek();
    const int n = std::min(GetRacerCount(), static_cast<int>(kMaxRacers));
    const zorvex::core::vector3df eye = CameraPosition(*this);
    // The frame's racers nearest the camera first: UpdateRaceAudio has sorted
    // them already; a call on its own sorts them here.
    const bool ownOrder = m_vSoundOrder.empty();
    // An order sorted here is cleared again at the end; left in place, it would be taken for the
    // current one by the next call.
    if (ownOrder) SortRacersByCameraDistance();
    std::vector<int>& chosen = m_setSkidding;
    chosen.clear();
    for (int r : m_vSoundOrder) {
        // The walk is nearest first, so stopping at two leaves the two closest racers that slide,
        // are still racing and are within 100 units.
        if (chosen.size() >= 2) break;
        RaceCar* car = GetCar(r);
        if (IsCarSliding(car) && !car->IsRaceOver() && car->GetPosition().getDistanceFrom(eye) < 100.0f)
            chosen.push_back(r);
    }
    // Runs over the whole list, not the sorted one, so that a racer who has just stopped sliding
    // is also found. Emptying the handle parts the racer from a sound that is still fading out.
    for (int r = 0; r < n; ++r) {
        if (std::find(chosen.begin(), chosen.end(), r) != chosen.end() || m_anSkidSound[r] == -1) continue;
        if (sound) sound->StopSound(m_aLoopEmitters[kMaxRacers + r], 0.1f);
        m_aLoopEmitters[kMaxRacers + r] = QanEmitterHandle();
        m_anSkidSound[r] = -1;
    }
    const int localIndex = GetLocalRacerIndex();
    for (int r : chosen) {
        const RaceCar* car = GetCar(r);
        QanEmitterHandle& emitter = m_aLoopEmitters[kMaxRacers + r];
        const bool idle = !sound || !sound->IsPlaying(emitter);
        const float kmh = std::fabs(car->GetSpeedKmh());
        // The sound is picked when a skid starts and not while it plays, so a skid begun at 140
        // km/h keeps sound 382 even if the car reaches 210. Speeds from 150 to 200, both included,
        // give 383.
        if (idle) m_anSkidSound[r] = kmh > 200.0f ? 384 : kmh < 150.0f ? 382 : 383;
        // A rear slip sum of 0.2 aims for volume 0.5, and from 0.4 on the volume is full.
        const float target = std::min(1.0f, 2.5f * (car->GetRearSlip(0) + car->GetRearSlip(1)));
        // Going from silent to full takes one second: a frame of 33 ms moves the volume by 0.033.
        // The min and max below keep it from passing the target.
        const float step = 0.001f * static_cast<float>(dtMs);
        float& stored = m_afSkidVolume[r];
        stored = stored < target ? std::min(target, stored + step) : std::max(target, stored - step);
        float volume = stored;
        // A car can slide with no rear slip to hear. Its volume then comes from the slide value:
        // 50 at 60 km/h gives 0.5 times 0.6, so 0.3, and at 20 km/h or less there is silence.
        if (stored == 0.0f) volume = car->GetSlideValue() / 100.0f * (kmh > 20.0f ? std::min(kmh / 100.0f, 1.0f) : 0.0f);
        if (!sound) continue;
        if (volume > 0.0f) {
            zorvex::core::vector3df position = car->GetPosition();
            if (idle) {
                emitter = r == localIndex ? sound->PlaySound2D(m_anSkidSound[r], 0.0f)
                                          : sound->PlaySound3D(m_anSkidSound[r], &position, 0.1f, 1.0f, 10.0f);
                sound->SetEmitterOption(emitter, true);
            } else if (r != localIndex) {
                // An opponent's skid is a 3D sound and must be moved along with the car; the local
                // one is 2D and has no place.
                sound->SetSoundPosition(emitter, &position);
            }
            sound->SetSoundVolume(emitter, volume);
        } else {
            // The skid number stays set, so the clean-up loop above still finds this slot once the
            // racer is no longer chosen.
            sound->StopSound(emitter, 0.1f);
        }
    }
    if (ownOrder) m_vSoundOrder.clear();
}

void TrackScene::PlaySurfaceLoop(int soundId, int racer, bool speedScaled) {
    // Surface loops belong to the local car, so UpdateSurfaceSound can call this for whichever
    // racer it handles and rely on the others being turned away.
    if (racer != GetLocalRacerIndex() || racer < 0 || racer >= kMaxRacers) return;
    const RaceCar* car = GetCar(racer);
    SoundManager* sound = SoundManager::Peek();
    if (!car || !sound) return;
    QanEmitterHandle& emitter = m_aLoopEmitters[racer];
    bool restart = false;
    if (m_anSurfaceSound[racer] != soundId) {
        // The old loop fades out over the same 0.3 in which the new one fades in, so a change of
        // surface blends.
        sound->StopSound(emitter, 0.3f);
        restart = true;
    }
    // At 100 km/h the volume is 0.5 when speed-scaled and already full when not.
    float volume = std::min(1.0f, std::fabs(car->GetSpeedKmh()) / (speedScaled ? 200.0f : 100.0f));
    if (speedScaled && IsCarSliding(car)) volume *= 0.5f;
    if (volume > 0.0f) {
        if (restart) {
            emitter = sound->PlaySound2D(soundId, 0.3f);
            sound->SetEmitterOption(emitter, true);
            // The number is stored when a loop really starts. A car at rest therefore leaves no
            // claim that the sound is playing.
            m_anSurfaceSound[racer] = soundId;
        }
        sound->SetSoundVolume(emitter, volume);
    } else {
        sound->StopSound(emitter, 0.1f);
        // Forgetting the number makes the next call with the car moving start the loop afresh.
        m_anSurfaceSound[racer] = -1;
    }
}

void TrackScene::StopSurfaceLoop(int racer) {
    // The -1 test matters because this is called frame after frame while no surface matches: a
    // loop already stopped is not stopped again.
    if (racer != GetLocalRacerIndex() || racer < 0 || racer >= kMaxRacers || m_anSurfaceSound[racer] == -1) return;
    if (SoundManager* sound = SoundManager::Peek()) sound->StopSound(m_aLoopEmitters[racer], 0.3f);
    m_anSurfaceSound[racer] = -1;
}

// ---- the per-frame update -----------------------------------------------------------------

namespace {

// Screens on which the engines wind down and the surface loops stop.
bool IsEngineStopScreen() {
    StateManager* states = StateManager::Peek();
    const int screen = states ? states->GetCurrentScreenId() : -1;
    return screen == screenid::kCrash || screen == screenid::kTakedown || screen == screenid::kTutorialCrash;
}

// The behaviour object of the multiplayer in-game menu.
constexpr int kInGameMenuBehaviour = 16;

// A pause or a rewind suspends the audio in both game modes, while the menu row counts in
// multiplayer alone. No row for the current screen means not suspended.
bool IsAudioSuspended() {
    Application* app = Application::GetInstance();
    if (app && app->IsPaused()) return true;
    RewindManager* rewind = RewindManager::Peek();
    if (rewind && rewind->IsRewinding()) return true;
    if (!IsMultiplayerGame()) return false;
    const ScreenInfo* row = GetCurrentScreenRow();
    return row && row->handlerIndex == kInGameMenuBehaviour;
}

// Nitro burns while the nitro state is 0 or more.
bool NitroBurns(RaceCar& car) { return car.GetNitroValue(false) >= 0; }

// The engine speed the dynamics clamp to, and the speed the simulated top
// gear and the network racers' engines aim for.
int RpmLimit(const CarPhysics& car) { return car.RawParam(carparam::MaxRpm); }
float TopRpm(const CarPhysics& car) { return car.Param(carparam::MaxRpmF); }

// The volume falls in a straight line, 0.3 at 50 km/h and nothing from 100 on. Below 1 km/h it is
// held at 0.594, the value the line has at 1, so there is no jump.
float LowSpeedLoopVolume(float kmh) {
    if (kmh <= 1.0f) return 0.594f;
    if (kmh >= 100.0f) return 0.0f;
    return 0.6f * (1.0f - kmh / 100.0f);
}

// Plays a sound (or an event) of a racer: 2D for the local car, else 3D at
// the car, distances 1 to 10.
QanEmitterHandle PlayCarSound(SoundManager& sound, int id, bool event, bool local, const RaceCar& car, float fade) {
    // Sound and event numbers are separate ranges: 22 is loaded above both as a sound and as an
    // event. The flag must therefore agree with the kind of number passed.
    if (local) return event ? sound.PlaySoundEvent2D(id, fade) : sound.PlaySound2D(id, fade);
    const zorvex::core::vector3df position = car.GetPosition();
    return event ? sound.PlaySoundEvent(id, &position, fade, 1.0f, 10.0f)
                 : sound.PlaySound3D(id, &position, fade, 1.0f, 10.0f);
}

struct DriverLine {
    int driver;
    int sound;
};

// A driver's voice line, 3D at the origin: the driver's own sound from the
// table, else one of the event's; both voice timers restart.
void PlayDriverLine(SoundManager& sound, RaceCar& listener, int driver, std::initializer_list<DriverLine> lines,
                    int fallbackEvent) {
    const zorvex::core::vector3df origin;
    const auto own = std::find_if(lines.begin(), lines.end(), [&](const DriverLine& l) { return l.driver == driver; });
    if (own != lines.end())
        sound.PlaySound3D(own->sound, &origin, 0.0f, 1.0f, 10.0f);
    else
        sound.PlaySoundEvent(fallbackEvent, &origin, 0.0f, 1.0f, 10.0f);
    // A position line needs over 40 seconds on its timer and a crash line over 50. Restarting both
    // means that a line of one kind also holds back the other kind.
    listener.m_positionSoundTimer = 0;
    listener.m_crashSoundTimer = 0;
}

} // namespace

// The order of steps matters: the gear test needs last frame's input, the engines, contacts and
// skids need the sorted racers, and both scratch lists are emptied at the end.
void TrackScene::UpdateRaceAudio(int dtMs) {
    if (IsAudioSuspended()) return;
    // Suspended frames have already returned, so the time between scrapes does not run on during a
    // pause or a rewind.
    m_nAudioTime += dtMs;
    SoundManager* sound = SoundManager::Peek();
    if (!sound) return;
    const int localIndex = GetLocalRacerIndex();
    RaceCar* local = GetCar(localIndex);
    EngineSoundInput* localInput = GetEngineInput(localIndex);
    if (local) UpdateLowSpeedLoop(*local, std::fabs(local->GetSpeedKmh()), dtMs);
    // Must come before UpdateEngineSounds, which writes the current gear into the input; after it
    // the two would be equal and real shifts would go unheard.
    bool gearChanged = local && localInput && local->GetGear() != localInput->gear;

    SortRacersByCameraDistance();
    // The call stands first in its own test so that it runs on each frame. Joined to gearChanged
    // with a short-circuiting "or", it would be skipped on a real shift and the engines would miss
    // an update.
    if (UpdateEngineSounds(dtMs)) gearChanged = true;

    if (local) {
        if (gearChanged) {
            if (m_nLocalShiftEvent != -1) {
                const zorvex::core::vector3df position = local->GetPosition();
                sound->PlaySoundEvent(m_nLocalShiftEvent, &position, 0.0f, 1.0f, 10.0f);
            }
            if (NitroBurns(*local)) sound->PlaySound2D(413, 0.0f);
        }
        UpdateNitroSound(*local);
        UpdateVoiceLines(*local, dtMs);
    }

    const zorvex::core::vector3df eye = CameraPosition(*this);
    // Nearest first, so when two racers hit each other the closer one is heard and its partner
    // finds it in m_vHitRacers.
    for (int r : m_vSoundOrder) {
        RaceCar* car = GetCar(r);
        if (car->GetPosition().getDistanceFrom(eye) > 200.0f) {
            StopSurfaceLoop(r);
            continue;
        }
        UpdateContactSounds(r, *car);
        UpdateSurfaceSound(r, *car);
    }
    UpdateSkidSounds(dtMs, true, true);
    // An empty list tells a separate call of UpdateSkidSounds to sort for itself. The hit list is
    // emptied with it, as it holds for one frame.
    m_vSoundOrder.clear();
    m_vHitRacers.clear();
}

// Relies on the caller having checked the sound manager. The loop ends after three seconds, at 100
// km/h, or when the throttle is released or the brake pressed. If the car is still launching at 50
// km/h or less, the next frame starts it again.
void TrackScene::UpdateLowSpeedLoop(RaceCar& local, float kmh, int dtMs) {
    SoundManager* sound = SoundManager::Peek();
    const bool launching = local.IsThrottleRequested() && !local.IsBrakeRequested();
    const zorvex::core::vector3df position = local.GetPosition();
    if (!m_bLowSpeedLoop) {
        // The start limit lies well below the stop limit of 100 km/h, so a loop stopped for speed
        // does not start again at once.
        if (!launching || kmh > 50.0f) return;
        m_LowSpeedEmitter = sound->PlaySound3D(385, &position, 0.0f, 1.0f, 10.0f);
        sound->SetEmitterOption(m_LowSpeedEmitter, false);
        sound->SetSoundVolume(m_LowSpeedEmitter, LowSpeedLoopVolume(kmh));
        m_bLowSpeedLoop = 1;
        m_nLowSpeedLoopTime = 0;
        return;
    }
    if (launching) {
        sound->SetSoundPosition(m_LowSpeedEmitter, &position);
        sound->SetSoundVolume(m_LowSpeedEmitter, LowSpeedLoopVolume(kmh));
        m_nLowSpeedLoopTime += dtMs;
    } else {
        // Sets the time to its limit, so the test below stops the loop in this same frame;
        // reaching 100 km/h does likewise.
        m_nLowSpeedLoopTime = 3000;
    }
    if (kmh >= 100.0f) m_nLowSpeedLoopTime = 3000;
    if (m_nLowSpeedLoopTime > 2999) {
        sound->StopSound(m_LowSpeedEmitter, 0.1f);
        m_bLowSpeedLoop = 0;
        m_nLowSpeedLoopTime = 0;
    }
}

// Works through m_vSoundOrder, so the racers must have been sorted this frame. The nearest four
// are kept running and the rest are silenced.
bool TrackScene::UpdateEngineSounds(int dtMs) {
    SoundManager* sound = SoundManager::Peek();
    const int localIndex = GetLocalRacerIndex();
    const bool stopScreen = IsEngineStopScreen();
    const zorvex::core::vector3df eye = CameraPosition(*this);
    // The whole part alone scales the engine speed: 2.7 counts as 2, and a factor from 0 up to 1
    // makes the speed 0.
    const float slowMotion = std::trunc(GetSlowMotionFactor());
    bool localShifted = false;
    int counter = 0;
    for (int r : m_vSoundOrder) {
        RaceCar& car = *GetCar(r);
        EngineSound* model = GetEngineSound(r);
        EngineSoundInput* input = GetEngineInput(r);
        if (!model || !input) continue;
        const bool far = car.IsRaceOver() || car.GetPosition().getDistanceFrom(eye) > 150.0f;
        // Written before the distance test, so that the gear stays current for silent cars too and
        // UpdateRaceAudio does not see an old shift later.
        input->gear = car.GetGear();
        // The count rises before the distance is considered, so a nearby car whose race is over
        // still uses one of the four places. A car without a model was skipped earlier and uses
        // none.
        if (counter++ >= 4 || far) {
            // Silence is sent once; after that a distant car costs no model update.
            if (input->mode != 0) {
                input->mode = 0;
                model->Update(*input);
            }
            continue;
        }
        const bool playerFlag = r == 0 && car.GetControllerType() == Car::kPlayer;
        // The flag must cover just this car's update. No path leaves the loop body between here
        // and the matching ClearFlags.
        if (playerFlag) sound->SetFlags(1);
        if (!stopScreen) input->mode = 2;
        const std::size_t i = static_cast<std::size_t>(r);
        if (input->mode == 2) {
            if (car.GetAirborneTime() > 400) {
                input->rpm = m_pnMaxRpm[i];
            } else {
                MpManager* mp = MpManager::GetInstance();
                const bool multiplayer = mp && mp->IsMultiplayer();
                MpRaceManager* race = GetRaceManager();
                // The engine speed is computed for everyone in single-player. In multiplayer it is
                // computed for the local car and, on the server, for racers with no active player;
                // the others are estimated. The manager is known to be non-null once `multiplayer`
                // is true.
                const bool computed = !multiplayer || r == localIndex ||
                                      (mp->IsServer() && !(race && race->MP_IsPlayerActive(r)));
                bool shifted = false;
                int j = computed ? LocalEngineSpeed(r, car, dtMs, shifted) : RemoteEngineSpeed(r, car);
                // An opponent's simulated shift changes its engine speed but plays no shift event.
                if (shifted && r == localIndex) localShifted = true;
                // A level may set any slow-motion factor: the scaled speed
                // and the rpm mapped from it are held to the int range.
                const auto toInt = [](long long v) {
                    return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(),
                                                                  std::numeric_limits<int>::max()));
                };
                j = toInt(static_cast<long long>(j) * zorvex::io::truncateToInt(slowMotion));
                const int idle = m_pnIdleRpm[i];
                const int rev = m_pnRevRpm[i];
                const int limit = RpmLimit(car);
                // A limit of exactly 2000 gives no range to map: the engine
                // idles. A lower limit maps the other way; the engine sound
                // holds what it gets to its own range.
                int rpm = limit != 2000 ? toInt(idle + (static_cast<long long>(j) - 2000) *
                                                           (static_cast<long long>(rev) - idle) / (limit - 2000))
                                        : idle;
                if (rpm > rev && NitroBurns(car)) rpm = m_pnMaxRpm[i];
                input->rpm = rpm;
            }
        }
        // While a shift is under way the throttle reads as released, so the engine is heard easing
        // off during the gear change.
        input->throttle = car.GetShiftTimer() != 0 ? 0 : static_cast<int>(car.GetThrottle());
        if (r == localIndex) {
            input->position = input->velocity = zorvex::core::vector3df();
        } else {
            const zorvex::core::vector3df world = car.GetPosition();
            const zorvex::core::vector3df position = sound->ToListenerSpace(&world);
            const float dt = static_cast<float>(dtMs != 0 ? dtMs : 33);
            // The velocity is taken before the stored position is replaced, because it needs last
            // frame's place. It is a distance per millisecond, and a frame of 0 ms counts as 33 so
            // that the division holds.
            input->velocity = (position - input->position) / dt;
            input->position = position;
        }
        if (stopScreen) input->mode = 1;
        const bool stopping = input->mode == 1;
        model->Update(*input);
        // Leaving 0 behind means the speed block above runs at most on the first frame of a stop
        // screen, and later frames wind down from the speed held. Once the screen is gone, mode 2
        // is set again.
        if (stopping) input->mode = 0;
        if (playerFlag) sound->ClearFlags(1);
    }
    return localShifted;
}

// Returns the real engine speed below top gear. In top gear it returns a simulated one that climbs
// past the limit and drops back, so that a car at full speed still seems to change gear. It sets
// `shifted` at a drop and leaves it alone otherwise.
int TrackScene::LocalEngineSpeed(int racer, RaceCar& car, int dtMs, bool& shifted) {
    const std::size_t i = static_cast<std::size_t>(racer);
    const int rpm = car.GetRpm();
    const bool nitro = NitroBurns(car);
    const bool topGear = car.GetGear() >= car.GetGearCount();
    int& nitroTime = m_anTopGearNitroTime[i];
    // Nitro time gathers in top gear alone. Burning in a lower gear leaves the count as it is, and
    // the end of the nitro clears it.
    if (!nitro)
        nitroTime = 0;
    else if (topGear)
        nitroTime += dtMs;
    // The first two seconds of nitro in top gear keep the real engine speed.
    const bool suppressed = nitroTime >= 1 && nitroTime <= 2000;
    Game* game = Game::GetInstance();
    const bool dragRace = game && game->GetRaceType() == ERACETYPE_DRAG;
    // Drag races and cars with a single gear keep their real engine speed throughout.
    if (car.GetGearCount() < 2 || dragRace) return rpm;
    int& simulated = m_anShiftRpm[i];
    if (!topGear) {
        // 0 marks the simulation as not begun, so the next top-gear frame starts from the real
        // speed.
        simulated = 0;
        return rpm;
    }
    // Held, not dropped, while the nitro's first two seconds keep the real speed.
    if (suppressed) return rpm;
    // Falls back to the real speed when that is both below the simulated one and dropping since
    // the last simulated frame, as when the driver slows down.
    if (simulated == 0 || (rpm < simulated && rpm < m_anLastRpm[i])) {
        simulated = rpm;
    } else if (simulated > RpmLimit(car)) {
        // The random part makes the drops differ. With a simulated speed of 8100, a draw of 1500
        // and a drop parameter of 3000, the speed falls to 6600.
        simulated = simulated + RandomInt(1000, 1999) - car.RawParam(carparam::ShiftRpmDrop);
        shifted = true;
    } else {
        static const float kLevelRise[4] = {0.0f, 0.001f, 0.002f, 0.003f};
        const int level = car.m_setupLevel;
        // The share of the way to the top covered per call. Setup level 3 with nitro gives 0.005 +
        // 0.003 + 0.002, so 0.01; levels outside 1 to 3 add nothing and do not index the table.
        float k = 0.005f + (level >= 1 && level <= 3 ? kLevelRise[level] : 0.0f);
        if (nitro) k += 0.002f;
        // With top 8000, speed 6000 and k 0.005 this gives 40 + 5970 + 1, so 6011. The added 1
        // makes up for the truncation, which would end the climb about 200 short of the top at
        // that k. The rise is per call and does not depend on the frame time.
        simulated = static_cast<int>(TopRpm(car) * k + (1.0f - k) * static_cast<float>(simulated)) + 1;
    }
    m_anLastRpm[i] = rpm;
    return simulated;
}

// Returns the estimate as it stood before this call and moves it on for the next frame. Nothing is
// read from the car's own engine, just its limits and whether the player's speed is holding.
int TrackScene::RemoteEngineSpeed(int racer, const RaceCar& car) {
    int& remote = m_anRemoteRpm[static_cast<std::size_t>(racer)];
    const int speed = remote;
    const int limit = RpmLimit(car);
    MpRaceManager* race = GetRaceManager();
    // The two bounds are handled first, so a frame that corrects the estimate does not also move
    // it. Otherwise it rises by 0.5% of the gap to the top speed, 2500 to 2527 with top 8000, or
    // falls by about 22 a frame. Without a race manager it falls.
    if (remote > limit)
        remote = limit;
    else if (remote < 2500)
        remote = 2500;
    else if (race && race->MP_IsPlayerSpeedNotDecreasing(racer))
        remote = static_cast<int>(0.995f * static_cast<float>(remote) + 0.005f * TopRpm(car));
    else
        remote = static_cast<int>(static_cast<float>(remote) - 22.5f);
    return speed;
}

void TrackScene::UpdateNitroSound(RaceCar& local) {
    const int state = local.GetNitroValue(false);
    // Sounds belong to a change of state, so a state that holds for many frames starts nothing
    // new.
    if (state == m_nLocalNitroState) return;
    SoundManager* sound = SoundManager::Peek();
    QanEmitterHandle& nitro = m_aLoopEmitters[2 * kMaxRacers];
    if (local.IsNitroPushing(false)) {
        nitro = sound->PlaySoundEvent2D(34, 0.0f);
        sound->PlaySound2D(385, 0.0f);
    } else if (m_nLocalNitroState != -2) {
        sound->PlaySound2D(412, 0.0f);
    }
    // State 0 is the one that keeps the nitro sound; a change to another state fades it out,
    // including one started just above.
    if (state != 0) sound->StopSound(nitro, 0.2f);
    m_nLocalNitroState = state;
}

// The timers advance on each call, whether or not a line is due, because UpdateContactSounds reads
// the crash timer later in the same frame.
void TrackScene::UpdateVoiceLines(RaceCar& local, int dtMs) {
    local.m_positionSoundTimer += dtMs;
    local.m_crashSoundTimer += dtMs;
    const int place = local.GetRacePosition();
    const int previous = local.GetPreviousRacePosition();
    if (local.m_positionSoundTimer <= 40000 || place == previous) return;
    // Looks up whoever now holds the place the player had. After a drop from 3 to 4 that is the
    // racer now in 3, the one who got past. If nobody holds it there is no line and the timers run
    // on.
    const RaceCar* other = GetCarById(previous);
    if (!other) return;
    SoundManager* sound = SoundManager::Peek();
    const int driver = other->GetDriverIndex();
    // A larger number is a worse place, so this branch is the player being overtaken and the other
    // is the player gaining.
    if (place > previous)
        PlayDriverLine(*sound, local, driver, {{1, 559}, {5, 555}, {7, 558}, {8, 556}, {9, 557}}, 46);
    else
        PlayDriverLine(*sound, local, driver, {{8, 569}, {9, 570}}, 45);
}

// Impacts are handled for each racer in range; scrapes and the opponent's crash line, further
// down, are for the local car.
void TrackScene::UpdateContactSounds(int racer, RaceCar& car) {
    SoundManager* sound = SoundManager::Peek();
    const std::size_t i = static_cast<std::size_t>(racer);
    const bool isLocal = racer == GetLocalRacerIndex();
    bool busy = false;
    // A racer has one impact sound at a time. A finished one frees the slot here, and a new hit
    // before that stays silent.
    if (m_anImpactEvent[i] != -1) {
        if (sound->IsPlaying(m_aImpactEmitters[i]))
            busy = true;
        else
            m_anImpactEvent[i] = -1;
    }
    const std::uint32_t flags = car.GetDamageFlags();
    // Bits set now but not in the previous flags, so a lasting contact counts once: 0x1040 after
    // 0x1000 leaves 0x40.
    const std::uint32_t fresh = flags & ~car.GetPrevContactFlags();
    // The car-contact zone bits: 0x10/0x20 ahead and behind, 0x40/0x80 the sides.
    const bool wall = (fresh & 0x1000) != 0;
    const bool carHit = (fresh & 0xF0) != 0;
    const bool side = (fresh & 0xC0) != 0;
    Car* contact = car.GetContactCar();
    if (wall || carHit) {
        // When a wall and a car are hit in the same frame the wall decides, both for the strength
        // and for the event.
        const float strength = wall ? car.m_lastImpactSeverity : car.m_carHitIntensity;
        if (strength > 0.01f) {
            bool repeat = false;
            // The traffic test guards the cast below, as only racers are RaceCar objects here. The
            // same collision is reported by both racers, so a partner already in the list means it
            // has been dealt with.
            if (!wall && contact && !contact->IsTrafficCar()) {
                const int other = GetRacerIndex(static_cast<const RaceCar*>(contact));
                repeat = other >= 0 && std::find(m_vHitRacers.begin(), m_vHitRacers.end(), other) != m_vHitRacers.end();
            }
            if (!busy && !repeat) {
                const int event = wall ? 22 : side ? 33 : 11;
                // Three strength bands pick the second event: below 0.1 it is 19, below 1 it is
                // 20, and from 1 on it is 21. A strength of 0.5 therefore gives 20. Each band has
                // its own volume range.
                int strengthEvent = 21;
                float volume = InterpolateInRange(0.6f, 1.0f, 1.0f, strength, 1.3f);
                if (strength < 0.1f) {
                    strengthEvent = 19;
                    volume = InterpolateInRange(0.1f, 1.0f, 0.01f, strength, 0.1f);
                } else if (strength < 1.0f) {
                    strengthEvent = 20;
                    volume = InterpolateInRange(0.3f, 1.0f, 0.1f, strength, 1.0f);
                }
                m_aImpactEmitters[i] = PlayCarSound(*sound, event, true, isLocal, car, 0.0f);
                m_anImpactEvent[i] = event;
                sound->SetSoundVolume(m_aImpactEmitters[i], volume);
                // Its handle is not kept, so the racer counts as busy for as long as the first
                // event plays, whatever this one does.
                const QanEmitterHandle loudness = PlayCarSound(*sound, strengthEvent, true, isLocal, car, 0.0f);
                sound->SetSoundVolume(loudness, volume);
            }
            // Noted even when this racer's own sound was held back as busy or repeated, so the
            // partner still stays quiet. Wall hits have no partner and are not noted.
            if (!wall) m_vHitRacers.push_back(racer);
        }
    }
    if (!isLocal) return;
    const float kmh = std::fabs(car.GetSpeedKmh());
    if (flags & 0x10000) {
        // The faster the car, the closer the scrapes: 300 ms apart at 15 km/h and 100 ms at 150. A
        // scrape that has just begun does not wait for the interval.
        const float interval = InterpolateInRange(0.3f, 0.1f, 15.0f, kmh, 150.0f) * 1000.0f;
        if (static_cast<float>(m_nAudioTime - m_anScrapeTime[i]) >= interval || (fresh & 0x10000)) {
            float volume = std::min(kmh / 50.0f, 1.0f);
            // Squaring makes slow scrapes much quieter: 25 km/h gives 0.5 and then 0.25.
            volume *= volume;
            sound->SetSoundVolume(sound->PlaySoundEvent2D(32, 0.0f), volume);
            m_anScrapeTime[i] = m_nAudioTime;
        }
    }
    // The opponent who hit the player has its say, unless its AI keeps it quiet.
    if (car.m_crashSoundTimer > 50000 && !(flags & 0x1000) && (fresh & 0xD0) && contact && !contact->IsTrafficCar()) {
        // Traffic cars were ruled out by the condition above, so the contact is a racer and the
        // cast holds.
        const auto* other = static_cast<const RaceCar*>(contact);
        if (!other->m_voiceBlocked)
            PlayDriverLine(*sound, car, other->GetDriverIndex(), {{5, 562}, {7, 563}, {1, 564}}, 44);
    }
}

// The tests run in order of priority and the first that matches returns: landing, wall contact,
// stop screen or slide, then the surface bits. One slot holds the loop, so two must not be chosen
// in one frame.
void TrackScene::UpdateSurfaceSound(int racer, RaceCar& car) {
    SoundManager* sound = SoundManager::Peek();
    const bool isLocal = racer == GetLocalRacerIndex();
    const std::uint32_t state = car.GetStateFlags();
    // Hops of 300 ms or less make no landing sound. The landing event is played for opponents as
    // well, in 3D.
    if ((state & 0x100000) && car.GetLastAirTime() > 300) {
        StopSurfaceLoop(racer);
        PlayCarSound(*sound, 12, true, isLocal, car, 0.0f);
        return;
    }
    if (car.GetDamageFlags() & 0x1000) {
        PlaySurfaceLoop(284, racer, false);
        return;
    }
    // While the car slides the skid sound takes over from the surface loop.
    if (IsEngineStopScreen() || IsCarSliding(&car)) {
        StopSurfaceLoop(racer);
        return;
    }
    // The surface events go with the loops, which only the local car has.
    const int loop = GetSurfaceSound(racer);
    if (state & 4) {
        // Event 42 marks the move from one of the loops 389 to 392 onto this surface. The call
        // below then changes the stored loop, so the event does not repeat on the next frame.
        if (isLocal && loop >= 389 && loop <= 392) {
            const float kmh = std::fabs(car.GetSpeedKmh());
            const float volume = kmh > 15.0f ? std::min(kmh / 200.0f, 1.0f) : 0.0f;
            sound->SetSoundVolume(sound->PlaySoundEvent2D(42, 0.0f), volume);
        }
        PlaySurfaceLoop(394, racer, true);
        return;
    }
    // The first state bit that matches picks the loop.
    static const struct {
        std::uint32_t bits;
        int loop;
    } kSurfaceLoops[] = {{0x20, 389}, {0x10, 391}, {0x400, 393}, {8, 390}, {0x4000, 392}};
    // The table order settles states with several bits: 0x28 contains 0x20 and 8 and gets loop
    // 389, not 390.
    for (const auto& surface : kSurfaceLoops) {
        if (!(state & surface.bits)) continue;
        PlaySurfaceLoop(surface.loop, racer, true);
        return;
    }
    if (state & 0x1800) {
        // Event 43 marks the arrival on this surface. It is left out when coming from the 0x20
        // surface, which has the same loop 389.
        if (isLocal && loop != 389) sound->PlaySoundEvent2D(43, 0.0f);
        PlaySurfaceLoop(389, racer, true);
    } else {
        StopSurfaceLoop(racer);
    }
}
