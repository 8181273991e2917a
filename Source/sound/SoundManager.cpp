/*
 * Plays the game's sounds on the Qan engine by numeric id: the sound pack turns a label, file name
 * or event into an id and gives its load and play settings, and PlaySoundImpl loads the data on
 * demand and starts an emitter. The handle it returns is what callers later use to move, pitch,
 * pause or stop that emitter, singly or through the data of its sound. Group gains sit on top, and
 * a dim fades a list of groups to zero while a snapshot keeps the gains to restore. UpdateListener
 * has to run every frame, since it follows the camera and counts down timed dims. The free
 * functions at the end let the engine read sound files through the game's file system.
 */
#include "sound/SoundManager.h"

#include <cmath>
#include <string>

#include "Network/MpManager.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "qan/QanFileSystem.h"
#include "zorvex/IDevice.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/io/IReadFile.h"

using zorvex::core::vector3df;

namespace {

// Dim divides the gain of group 1 by this and Undim multiplies by it, so 0.8 goes to 0.4 and back
// to 0.8. Group 1 is therefore not in the list of groups that the snapshot restores.
constexpr float kDimGroupOneFactor = 2.0f;

// The order of the arguments sets the sign: a forward of (0, 0, -1) crossed with an up of (0, 1,
// 0) gives (1, 0, 0), the right-hand side that ToListenerSpace relies on.
vector3df Cross(const vector3df& a, const vector3df& b) {
    return vector3df(a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X);
}
float Dot(const vector3df& a, const vector3df& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
float Length(const vector3df& v) { return std::sqrt(Dot(v, v)); }
vector3df Scaled(const vector3df& v, float s) { return vector3df(v.X * s, v.Y * s, v.Z * s); }
vector3df Minus(const vector3df& a, const vector3df& b) { return vector3df(a.X - b.X, a.Y - b.Y, a.Z - b.Z); }

// Gives -1 while the game or its state manager does not exist yet, so callers need no null checks
// of their own.
int CurrentScreen() {
    Game* game = Game::GetInstance();
    StateManager* states = game ? game->GetStateManager() : nullptr;
    return states ? states->GetCurrentScreenId() : -1;
}

} // namespace

// ---- life and set-up ------------------------------------------------------------

SoundManager::SoundManager() : m_soundData(kSoundCount) {
    // The file system installs the stdio callbacks when first made; the game's
    // hooks replace them before anything opens a sound file.
    QanFileSystem::GetInstance();
    QanFileCallbacks.open = SoundFileOpen;
    QanFileCallbacks.close = SoundFileClose;
    QanFileCallbacks.read = SoundFileRead;
    QanFileCallbacks.write = SoundFileWrite;
    QanFileCallbacks.seek = SoundFileSeek;
    QanFileCallbacks.tell = SoundFileTell;
    m_engine = QanEngine::GetInstance();
    m_engine->Initialize();
    // Registered last, when the engine is already initialised; the destructor takes the
    // registration back.
    SetSoundSeam(this);
}

// The order matters: the sounds are stopped while their data handles can still be used, the
// handles are dropped while the engine still exists, and the engine goes last.
SoundManager::~SoundManager() {
    // Cleared only while it still refers to this object, so a manager registered in the meantime
    // keeps its place.
    if (&GetSoundSeam() == this) SetSoundSeam(nullptr);
    StopAllSounds(0.0f);
    m_soundData.clear();
    QanEngine::Destroy();
    m_engine = nullptr;
}

void SoundManager::Init() {
    m_pack.LoadXml("sounds.xml");
    SetMasterVolume(0.7f);
    // One bit stands for one group: 0x2 is group 1, 0x20008 is groups 3 and 17, and 0x5FFF4 is
    // groups 2, 4 to 16 and 18. The masks do not overlap, so the order of the calls does not
    // change the result.
    static constexpr std::pair<std::uint32_t, float> kChannels[] = {{0x2, 1.0f}, {0x20008, 0.85f}, {0x5FFF4, 1.0f}};
    for (const auto& [mask, volume] : kChannels) SetGroupVolume(mask, volume);
    // The base volume is stored under the whole mask, not per group. After this loop 0x20008 gives
    // 0.85, while a lookup of 0x8 alone finds no entry and gives the default of 1.0.
    for (const auto& [mask, volume] : kChannels) SetGroupBaseVolume(mask, volume);
    InitDimming();
}

// Takes a snapshot key of its own and creates an empty entry under it, so later lookups of the dim
// snapshot find a map even before the first dim. Groups not listed here, such as 2 and 14 to 16,
// keep their gain during a dim.
void SoundManager::InitDimming() {
    m_dimSnapshotKey = m_nextSnapshotKey++;
    m_snapshots[m_dimSnapshotKey];
    m_dimmedGroups = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 12, 17};
}

void SoundManager::SuspendOutput() {
    if (m_engine) QanEngine::SuspendDriver();
}

void SoundManager::ResumeOutput() {
    if (m_engine) QanEngine::ResumeDriver();
}

// ---- volumes ----------------------------------------------------------------------

void SoundManager::SetMasterVolume(float volume) { QanEngine::SetMasterGain(volume > 0.0f ? volume : 0.0f, 0.0f); }

float SoundManager::GetMasterVolume() const { return QanEngine::GetMasterGain(); }

void SoundManager::SetGroupVolume(std::uint32_t mask, float volume) { QanEngine::SetGroupGain(mask, volume, 0.0f); }

void SoundManager::SetGroupBaseVolume(std::uint32_t mask, float volume) { m_baseVolumes[mask] = volume; }

// A mask for which no volume was recorded counts as full volume.
float SoundManager::GetGroupBaseVolume(std::uint32_t mask) const {
    auto it = m_baseVolumes.find(mask);
    return it == m_baseVolumes.end() ? 1.0f : it->second;
}

float SoundManager::GetGroupGain(int group) const { return QanEngine::GetGroupGain(static_cast<std::uint32_t>(group)); }

// Turns a group index into the mask that the engine expects, so group 3 becomes 8. An index
// outside 0 to 31 is ignored, because such a shift is undefined. It writes straight to the engine,
// even during a dim.
void SoundManager::FadeGroupGain(int group, float gain, float fade) {
    if (group < 0 || group > 31) return;
    QanEngine::SetGroupGain(1u << group, gain, fade);
}

// During a dim, a gain for a dimmed group must not become audible at once. With group 5 faded to
// 0, a call with 0.6 only replaces the recorded value, and Undim later fades the group to 0.6. A
// group without a recorded value is set immediately.
void SoundManager::SetGroupGain(int group, float gain) {
    if (m_dimmed) {
        auto snapshot = m_snapshots.find(m_dimSnapshotKey);
        if (snapshot != m_snapshots.end()) {
            auto recorded = snapshot->second.find(group);
            if (recorded != snapshot->second.end()) {
                recorded->second = gain;
                return;
            }
        }
    }
    FadeGroupGain(group, gain, 0.0f);
}

// Goes from the group to the name of its slider, from there to the slider's mask, and then to the
// base volume stored for that mask. A group without a slider, or a slider without a mask, gives 0.
float SoundManager::GetGroupSliderVolume(int group) const {
    const char* slider = m_pack.GetGroupVolumeSlider(group);
    if (!slider) return 0.0f;
    int mask = 0;
    if (!m_pack.GetGroupMask(slider, mask)) return 0.0f;
    return GetGroupBaseVolume(static_cast<std::uint32_t>(mask));
}

// Uses SetGroupGain rather than the engine, so a call during a dim changes only the recorded gain.
void SoundManager::RestoreGroupGain(int group) { SetGroupGain(group, GetGroupSliderVolume(group)); }

// During a dim the engine reports the faded gain, so the recorded one is returned instead; a group
// that is not in the snapshot still gives its current gain.
float SoundManager::GetGroupGainUndimmed(int group) const {
    return m_dimmed ? GetDimSnapshotGain(group) : GetGroupGain(group);
}

void SoundManager::SetGlobalPitch(float pitch) {
    if (pitch == m_globalPitch) return;
    m_globalPitch = pitch;
    // During a dim only the music emitter takes the new pitch.
    if (m_dimmed) {
        QanEngine::SetEmitterPitch(m_music, pitch, 0.0f);
        return;
    }
    std::vector<QanEmitterHandle> emitters;
    // The music is covered here as well, because its emitter was created from one of these data
    // handles.
    for (const QanDataHandle& data : m_soundData) {
        if (data.IsEmpty()) continue;
        emitters.clear();
        QanEngine::GetEmitters(data, emitters);
        for (const QanEmitterHandle& emitter : emitters) QanEngine::SetEmitterPitch(emitter, pitch, 0.0f);
    }
}

// ---- loading and lookup -------------------------------------------------------------

void SoundManager::LoadSound(int uid) {
    // Valid data means the sound is already loaded, so callers may ask as often as they like. When
    // the pack does not know the sound, the slot stays as it was, and PlaySoundImpl notices that
    // by checking the data again.
    if (!ValidUid(uid) || QanEngine::IsDataValid(m_soundData[uid])) return;
    const char* fileName = nullptr;
    int format = 0, group = 0, bank = 0, flags = 0;
    if (!m_pack.GetSoundLoadInfo(uid, fileName, format, group, bank, flags)) return;
    m_soundData[uid] = QanCreateDataWithFlags(fileName, format, static_cast<std::uint32_t>(flags), group);
}

// Loads the sounds of an event ahead of time; when one of them is played later, LoadSound finds
// valid data and returns at once.
void SoundManager::LoadEventSounds(int event) {
    std::vector<int> sounds;
    m_pack.GetEventSounds(event, sounds);
    for (int uid : sounds) LoadSound(uid);
}

QanDataHandle SoundManager::GetSoundData(int uid) const { return ValidUid(uid) ? m_soundData[uid] : QanDataHandle(); }

// The emitters have to be stopped before the slot is emptied, because EmittersOf finds them
// through the handle in that slot.
void SoundManager::UnloadSound(int uid) {
    if (!ValidUid(uid)) return;
    StopForSound(uid, 0.0f);
    m_soundData[uid] = QanDataHandle();
}

// Asking for the duration loads the sound if needed, so the first call can cost a file access. An
// id out of range gives 0.
float SoundManager::GetSoundDuration(int uid) {
    if (!ValidUid(uid)) return 0.0f;
    LoadSound(uid);
    return QanEngine::GetDataDuration(m_soundData[uid]);
}

int SoundManager::GetSoundIdByName(const char* label) const {
    if (!label) return -1;
    int uid = -1;
    MpManager* mp = MpManager::GetInstance();
    // In multiplayer a mono variant is preferred: "horn" is first looked up as "horn_mono", and
    // the plain label is used only when that variant does not exist.
    if (mp && mp->IsMultiplayer()) uid = m_pack.GetSoundByLabel((std::string(label) + "_mono").c_str());
    if (uid < 0) uid = m_pack.GetSoundByLabel(label);
    return ValidUid(uid) ? uid : -1;
}

// Looks up exactly the given label, without the multiplayer variant that GetSoundIdByName tries
// first.
int SoundManager::FindSoundId(const char* label) const {
    if (!label) return -1;
    const int uid = m_pack.GetSoundByLabel(label);
    return ValidUid(uid) ? uid : -1;
}

int SoundManager::GetSoundIdByFileName(const char* name) const {
    if (!name) return -1;
    const int uid = m_pack.GetSoundByFilename(name);
    return ValidUid(uid) ? uid : -1;
}

// A label wins over a file name when both match. A null name gives -1, since both lookups check
// for it.
int SoundManager::GetSoundId(const char* name) const {
    const int uid = GetSoundIdByName(name);
    return uid >= 0 ? uid : GetSoundIdByFileName(name);
}

int SoundManager::GetEventIdByName(const char* name) const {
    if (!name) return -1;
    const int event = m_pack.GetEventIndex(name);
    return event >= 0 && event < kEventCount ? event : -1;
}

// ---- playing ------------------------------------------------------------------------

QanEmitterHandle SoundManager::PlaySound(int uid, const vector3df* position, float fadeIn, float rolloff,
                                         float referenceDistance) {
    if (uid < 0) return {};
    int priority = 0, group = 0, mode3d = 0;
    bool loop = false;
    const char* bus = nullptr;
    if (!m_pack.GetSoundInfo(uid, priority, group, loop, mode3d, bus)) return {};
    // Mode 0 plays at the listener and ignores position, rolloff and reference distance. Mode 2 is
    // relative to the listener, and any other value is placed in the world.
    if (mode3d == 0) return PlaySound2D(uid, fadeIn);
    if (mode3d == 2) return PlaySound3DRelative(uid, position, fadeIn, rolloff, referenceDistance);
    return PlaySound3D(uid, position, fadeIn, rolloff, referenceDistance);
}

// A flat sound is a listener-relative sound at the origin. PlaySoundImpl does not convert the zero
// vector, so the sound stays at the listener wherever the camera goes.
QanEmitterHandle SoundManager::PlaySound2D(int uid, float fadeIn) {
    const vector3df origin(0.0f, 0.0f, 0.0f);
    return PlaySound3DRelative(uid, &origin, fadeIn, 1.0f, 10.0f);
}

QanEmitterHandle SoundManager::PlaySound3D(int uid, const vector3df* position, float fadeIn, float rolloff,
                                           float referenceDistance) {
    return PlaySoundImpl(uid, position, fadeIn, rolloff, referenceDistance, false);
}

QanEmitterHandle SoundManager::PlaySound3DRelative(int uid, const vector3df* position, float fadeIn, float rolloff,
                                                   float referenceDistance) {
    return PlaySoundImpl(uid, position, fadeIn, rolloff, referenceDistance, true);
}

QanEmitterHandle SoundManager::PlaySoundEvent(int event, const vector3df* position, float fadeIn, float rolloff,
                                              float referenceDistance) {
    int uid = -1;
    if (!m_pack.GetEventSound(event, uid) || uid < 0) return {};
    return PlaySound(uid, position, fadeIn, rolloff, referenceDistance);
}

// Plays flat whatever 3D mode the pack gives the sound, unlike PlaySoundEvent, which goes through
// PlaySound and follows that mode.
QanEmitterHandle SoundManager::PlaySoundEvent2D(int event, float fadeIn) {
    int uid = -1;
    if (!m_pack.GetEventSound(event, uid) || uid < 0) return {};
    return PlaySound2D(uid, fadeIn);
}

QanEmitterHandle SoundManager::PlaySoundImpl(int uid, const vector3df* position, float fadeIn, float rolloff,
                                             float referenceDistance, bool relative) {
    if (!ValidUid(uid)) return {};
    // Loading here lets callers play a sound without preparing it. If the data is still not valid
    // afterwards, a default handle is returned and no emitter is created.
    LoadSound(uid);
    if (!QanEngine::IsDataValid(m_soundData[uid])) return {};
    int priority = 0, group = 0, mode3d = 0;
    bool loop = false;
    const char* bus = nullptr;
    m_pack.GetSoundInfo(uid, priority, group, loop, mode3d, bus);
    QanEmitterHandle emitter = QanEngine::CreateEmitter(m_soundData[uid], priority, nullptr);
    vector3df p(0.0f, 0.0f, 0.0f);
    // A relative position is converted once, at the start, and does not follow the camera
    // afterwards; SetSoundPositionRelative has to be called to update it. The zero vector means
    // "at the listener", so converting it as a world point would move the sound to the world
    // origin as seen from the camera.
    if (relative) {
        if (position && (position->X != 0.0f || position->Y != 0.0f || position->Z != 0.0f))
            p = ToListenerSpace(position);
    } else if (position) {
        p = *position;
    }
    // Position, distances and group are set before PlayEmitter, so the sound does not start with
    // default values. The parameter numbers follow the field order of EngineEmitterParameters: 0
    // is relative, 2 the reference distance and 3 the rolloff.
    QanEngine::SetEmitterPosition(emitter, p.X, p.Y, p.Z);
    QanEngine::SetEmitterParameterFloat(emitter, 3, rolloff);
    QanEngine::SetEmitterParameterFloat(emitter, 2, referenceDistance);
    QanEngine::SetEmitterParameterInt(emitter, 0, relative ? 1 : 0);
    QanEngine::SetEmitterGroup(emitter, static_cast<std::uint32_t>(group));
    QanEngine::PlayEmitter(emitter, loop, fadeIn, false, 1.0f);
    return emitter;
}

// ---- one emitter ----------------------------------------------------------------------

void SoundManager::StopSound(const QanEmitterHandle& emitter, float fade) {
    // An emitter that has already finished is left alone.
    if (!QanEngine::IsEmitterDone(emitter)) QanEngine::StopEmitter(emitter, fade);
}
void SoundManager::PauseEmitter(const QanEmitterHandle& emitter, float fade) { QanEngine::PauseEmitter(emitter, fade); }
void SoundManager::ResumeEmitter(const QanEmitterHandle& emitter, float fade) {
    QanEngine::ResumeEmitter(emitter, fade);
}
void SoundManager::SetSoundVolume(const QanEmitterHandle& emitter, float gain) {
    QanEngine::SetEmitterGain(emitter, gain, 0.0f);
}
void SoundManager::SetEmitterPitch(const QanEmitterHandle& emitter, float pitch) {
    QanEngine::SetEmitterPitch(emitter, pitch, 0.0f);
}
void SoundManager::SetEmitterOption(const QanEmitterHandle& emitter, bool loop) {
    QanEngine::SetEmitterOption(emitter, loop);
}
void SoundManager::SetSoundPosition(const QanEmitterHandle& emitter, const vector3df* position) {
    if (position && QanEngine::IsEmitterValid(emitter))
        QanEngine::SetEmitterPosition(emitter, position->X, position->Y, position->Z);
}
// Takes a world position and converts it with the camera of this moment, so it must be called
// again when the camera or the source moves.
void SoundManager::SetSoundPositionRelative(const QanEmitterHandle& emitter, const vector3df* position) {
    if (!position || !QanEngine::IsEmitterValid(emitter)) return;
    const vector3df p = ToListenerSpace(position);
    QanEngine::SetEmitterPosition(emitter, p.X, p.Y, p.Z);
}
void SoundManager::GetSoundPosition(const QanEmitterHandle& emitter, vector3df* out) const {
    if (out) QanEngine::GetEmitterPosition(emitter, out->X, out->Y, out->Z);
}
bool SoundManager::IsPlaying(const QanEmitterHandle& emitter) const { return QanEngine::IsEmitterPlaying(emitter); }
bool SoundManager::IsEmitterValid(const QanEmitterHandle& emitter) const {
    return QanEngine::IsEmitterValid(emitter);
}

// ---- one emitter of a sound --------------------------------------------------------------

bool SoundManager::OwnsEmitter(int uid, const QanEmitterHandle& emitter) const {
    // An emitter belongs to a sound when it was created from the data in that sound's slot. The
    // functions below use this test to ignore a handle that is dead or belongs to another sound.
    if (!ValidUid(uid) || !QanEngine::IsEmitterValid(emitter)) return false;
    const QanDataHandle data = QanEngine::GetEmitterData(emitter);
    // Empty handles are ruled out first, so that an unloaded slot does not match an emitter
    // without data.
    return !data.IsEmpty() && !m_soundData[uid].IsEmpty() && data == m_soundData[uid];
}

void SoundManager::SetSoundEmitterOption(int uid, const QanEmitterHandle& emitter, bool loop) {
    if (OwnsEmitter(uid, emitter)) QanEngine::SetEmitterOption(emitter, loop);
}
void SoundManager::SetSoundEmitterPitch(int uid, const QanEmitterHandle& emitter, float pitch) {
    if (OwnsEmitter(uid, emitter)) QanEngine::SetEmitterPitch(emitter, pitch, 0.0f);
}
void SoundManager::SetSoundEmitterVolume(int uid, const QanEmitterHandle& emitter, float gain) {
    if (OwnsEmitter(uid, emitter)) QanEngine::SetEmitterGain(emitter, gain, 0.0f);
}
bool SoundManager::IsSoundEmitterPlaying(int uid, const QanEmitterHandle& emitter) const {
    return OwnsEmitter(uid, emitter) && QanEngine::IsEmitterPlaying(emitter);
}
void SoundManager::StopSoundEmitter(int uid, const QanEmitterHandle& emitter, float fade) {
    if (OwnsEmitter(uid, emitter) && !QanEngine::IsEmitterDone(emitter)) QanEngine::StopEmitter(emitter, fade);
}
void SoundManager::PauseSoundEmitter(int uid, const QanEmitterHandle& emitter, float fade) {
    if (OwnsEmitter(uid, emitter)) QanEngine::PauseEmitter(emitter, fade);
}
void SoundManager::ResumeSoundEmitter(int uid, const QanEmitterHandle& emitter, float fade) {
    if (OwnsEmitter(uid, emitter)) QanEngine::ResumeEmitter(emitter, fade);
}
void SoundManager::SetSoundEmitterPosition(int uid, const QanEmitterHandle& emitter, const vector3df* position) {
    if (position && OwnsEmitter(uid, emitter))
        QanEngine::SetEmitterPosition(emitter, position->X, position->Y, position->Z);
}
void SoundManager::SetSoundEmitterPositionRelative(int uid, const QanEmitterHandle& emitter,
                                                   const vector3df* position) {
    if (!position || !OwnsEmitter(uid, emitter)) return;
    const vector3df p = ToListenerSpace(position);
    QanEngine::SetEmitterPosition(emitter, p.X, p.Y, p.Z);
}
// This getter and the next check only the id and pass the emitter to the engine without the
// ownership test.
float SoundManager::GetSoundEmitterPitch(int uid, const QanEmitterHandle& emitter) const {
    return ValidUid(uid) ? QanEngine::GetEmitterPitch(emitter) : 0.0f;
}
float SoundManager::GetSoundEmitterVolume(int uid, const QanEmitterHandle& emitter) const {
    return ValidUid(uid) ? QanEngine::GetEmitterGain(emitter) : 0.0f;
}

// ---- every emitter of a sound --------------------------------------------------------------

std::vector<QanEmitterHandle> SoundManager::EmittersOf(int uid) const {
    // Returns a list of its own, so callers can stop emitters while they walk it. An id that is
    // out of range or not loaded gives an empty list, which turns the functions below into no-ops.
    std::vector<QanEmitterHandle> emitters;
    if (ValidUid(uid) && !m_soundData[uid].IsEmpty()) QanEngine::GetEmitters(m_soundData[uid], emitters);
    return emitters;
}

void SoundManager::SetOptionForSound(int uid, bool loop) {
    for (const auto& emitter : EmittersOf(uid)) QanEngine::SetEmitterOption(emitter, loop);
}
void SoundManager::SetVolumeForSound(int uid, float gain) {
    for (const auto& emitter : EmittersOf(uid)) QanEngine::SetEmitterGain(emitter, gain, 0.0f);
}
void SoundManager::StopForSound(int uid, float fade) {
    for (const auto& emitter : EmittersOf(uid))
        if (!QanEngine::IsEmitterDone(emitter)) QanEngine::StopEmitter(emitter, fade);
}
void SoundManager::PauseForSound(int uid) {
    for (const auto& emitter : EmittersOf(uid)) QanEngine::PauseEmitter(emitter, 0.0f);
}
void SoundManager::ResumeForSound(int uid, float fade) {
    for (const auto& emitter : EmittersOf(uid)) QanEngine::ResumeEmitter(emitter, fade);
}
void SoundManager::SetPositionForSound(int uid, const vector3df* position) {
    for (const auto& emitter : EmittersOf(uid)) SetSoundPosition(emitter, position);
}
void SoundManager::SetRelativePositionForSound(int uid, const vector3df* position) {
    for (const auto& emitter : EmittersOf(uid)) SetSoundPositionRelative(emitter, position);
}
// The answer comes from the first emitter in the list alone; with no emitters it is false.
bool SoundManager::IsPlayingForSound(int uid) const {
    const std::vector<QanEmitterHandle> emitters = EmittersOf(uid);
    return !emitters.empty() && QanEngine::IsEmitterPlaying(emitters.front());
}

// ---- music, ambience and pausing ---------------------------------------------------------------

void SoundManager::PlayMusic(int uid, float fade) {
    // Asking for the current track again does nothing, so it keeps playing without a restart.
    // Otherwise the old track fades out over the same time as the new one fades in.
    if (uid == m_musicUid) return;
    StopSound(m_music, fade);
    m_musicUid = uid;
    // An id of -1 means no music and also switches the music off, so a track set afterwards waits
    // for SetMusicPlaying(true).
    if (uid == -1) {
        m_musicOn = false;
        return;
    }
    m_music = PlaySound2D(uid, fade);
    // With the music switched off, the track is still created but paused at once, which gives
    // SetMusicPlaying an emitter to resume.
    if (!m_musicOn) QanEngine::PauseEmitter(m_music, 0.0f);
}

// PlayMusic ignores the id it already holds, so the detour over -1 is needed to get a new emitter
// for the same track.
void SoundManager::RestartMusic(float fade) {
    const int previous = m_musicUid;
    PlayMusic(-1, fade);
    PlayMusic(previous, fade);
}

// The engine is called only when the state changes. The return value is the requested state, not a
// report from the engine.
bool SoundManager::SetMusicPlaying(bool on, float fade) {
    if (on != m_musicOn) {
        if (on)
            QanEngine::ResumeEmitter(m_music, fade);
        else
            QanEngine::PauseEmitter(m_music, fade);
        m_musicOn = on;
    }
    return on;
}

void SoundManager::ToggleMusic(float fade) { SetMusicPlaying(!m_musicOn, fade); }

// Leaves m_musicOn as it is, unlike SetMusicPlaying, so the on or off setting is not touched by a
// temporary pause.
void SoundManager::PauseMusic(float fade) {
    if (QanEngine::IsEmitterPlaying(m_music)) QanEngine::PauseEmitter(m_music, fade);
}

void SoundManager::ResumeMusic(float fade) { QanEngine::ResumeEmitter(m_music, fade); }

// The old ambience fades out over 0.5 s while the new one fades in over 1 s. A negative id only
// stops the old one.
void SoundManager::SetAmbientSound(int uid) {
    if (uid == m_ambienceUid) return;
    StopSound(m_ambience, 0.5f);
    if (uid >= 0) m_ambience = PlaySound2D(uid, 1.0f);
    m_ambienceUid = uid;
}

// Pauses nest: only the first call reaches the engine and later ones just count. After two pauses
// the first ResumeAllSounds lowers the count to 1 and returns, and the second reaches 0 and
// resumes.
void SoundManager::PauseAllSounds(float fade) {
    if (m_pauseCount == 0) {
        PauseMusic(0.1f);
        QanEngine::PauseGroups(0xFFFFFFFFu, fade);
    }
    ++m_pauseCount;
}

void SoundManager::ResumeAllSounds(float fade) {
    // The count does not go below 0, so a surplus resume cannot cancel out a later pause.
    if (m_pauseCount > 0) --m_pauseCount;
    if (m_pauseCount != 0) return;
    // On the in-game menu the music is not resumed here; LeaveMenuAudio has its own call for that.
    if (CurrentScreen() != screenid::kInGameMenu) ResumeMusic(0.1f);
    QanEngine::ResumeGroups(0xFFFFFFFFu, fade);
}

void SoundManager::StopAllSounds(float fade) {
    // The dim is undone first, because otherwise the dimmed groups would stay at gain 0 for the
    // sounds played next.
    CancelDim(0.1f);
    // Music and ambience go through their own functions so that their stored ids become -1; with
    // the old ids kept, a request for the same track would be taken as already playing.
    PlayMusic(-1, 0.1f);
    SetAmbientSound(-1);
    QanEngine::StopGroups(0xFFFFFFFFu, fade);
    // Open pauses are forgotten, so the next PauseAllSounds pauses the engine again instead of
    // only counting.
    m_pauseCount = 0;
}

// The slots are emptied but the table keeps its size, so each id stays usable and LoadSound fills
// its slot again on demand.
void SoundManager::UnloadAllSounds(float fade) {
    StopAllSounds(fade);
    for (QanDataHandle& data : m_soundData) data = QanDataHandle();
}

void SoundManager::EnterMenuAudio() {
    StartDim(0.1f);
    PauseMusic(0.1f);
}

void SoundManager::LeaveMenuAudio() {
    ResumeMusic(0.1f);
    Undim(0.0f);
}

// ---- dimming ------------------------------------------------------------------------------------

void SoundManager::Dim(float fade) {
    // A second dim on top of the first would halve group 1 again, while one Undim doubles it only
    // once.
    if (m_dimmed) return;
    FadeGroupGain(1, GetGroupGain(1) / kDimGroupOneFactor, fade);
    std::map<int, float>& snapshot = m_snapshots[m_dimSnapshotKey];
    // All gains are recorded before any listed group is faded, since the snapshot is what Undim
    // restores from. A value already recorded is kept by emplace.
    for (int group : m_dimmedGroups) snapshot.emplace(group, GetGroupGain(group));
    for (int group : m_dimmedGroups) FadeGroupGain(group, 0.0f, fade);
    m_dimmed = true;
}

void SoundManager::Undim(float fade) {
    if (!m_dimmed) return;
    // Ending a dim early also ends its countdown, so the time left cannot run on into a later dim
    // without a limit.
    if (m_dimTimed) {
        m_dimTimeLeft = 0;
        m_dimTimed = false;
    }
    m_dimmed = false;
    auto snapshot = m_snapshots.find(m_dimSnapshotKey);
    if (snapshot != m_snapshots.end()) {
        for (const auto& [group, gain] : snapshot->second) FadeGroupGain(group, gain, fade);
        // Must be emptied, because Dim does not overwrite recorded values and would otherwise
        // bring back the gains of this dim after the next one.
        snapshot->second.clear();
    }
    FadeGroupGain(1, GetGroupGain(1) * kDimGroupOneFactor, fade);
}

void SoundManager::CancelDim(float fade) {
    if (!m_dimmed) return;
    Undim(fade);
    if (m_dimSuspended) {
        m_dimSuspended = false;
        m_suspendedTimed = false;
        m_suspendedTimeLeft = 0;
    }
}

// Ends the dim but remembers it for ReapplyDim. If a dim of 2000 ms has 500 ms left, those 500 ms
// are stored and the dim later continues with DimFor(500). A dim without a limit comes back
// without one.
void SoundManager::SuspendDim(float fade) {
    if (!m_dimmed) return;
    if (m_dimTimed) {
        m_suspendedTimed = true;
        m_suspendedTimeLeft = m_dimTimeLeft > 0 ? m_dimTimeLeft : 0;
    }
    // The time left is read before this call, since Undim sets it to 0, and the suspended mark is
    // set after it, since CancelDim clears that mark.
    CancelDim(fade);
    m_dimSuspended = true;
}

void SoundManager::ReapplyDim(float fade) {
    if (!m_dimSuspended) return;
    if (m_suspendedTimed) {
        const int left = m_suspendedTimeLeft;
        m_suspendedTimed = false;
        m_suspendedTimeLeft = 0;
        DimFor(left, fade);
    } else {
        Dim(fade);
    }
    m_dimSuspended = false;
}

// Replaces a dim that is already active, where Dim would return without doing anything; a timed
// dim thus becomes one without a limit.
void SoundManager::StartDim(float fade) {
    if (m_dimmed || m_dimSuspended) CancelDim(0.1f);
    Dim(fade);
}

// UpdateListener counts the time down and ends the dim. A dim that is already active is left
// alone, so one without a limit does not gain a time limit here.
void SoundManager::DimFor(int ms, float fade) {
    if (m_dimmed) return;
    m_dimTimeLeft = ms;
    m_dimTimed = true;
    Dim(fade);
}

void SoundManager::StartDimFor(int ms, float fade) {
    if (m_dimmed || m_dimSuspended) CancelDim(0.1f);
    DimFor(ms, fade);
}

// Overwrites gains recorded earlier under the key, while groups that are not in the list keep
// their old entries.
void SoundManager::SnapshotGroupGains(int key, const std::vector<int>& groups) {
    std::map<int, float>& snapshot = m_snapshots[key];
    for (int group : groups) snapshot[group] = GetGroupGain(group);
}

// The snapshot stays filled, so it can be restored more than once; an unknown key does nothing.
void SoundManager::RestoreGroupSnapshot(int key, float fade) {
    auto snapshot = m_snapshots.find(key);
    if (snapshot == m_snapshots.end()) return;
    for (const auto& [group, gain] : snapshot->second) FadeGroupGain(group, gain, fade);
}

void SoundManager::ClearGroupSnapshot(int key) {
    auto snapshot = m_snapshots.find(key);
    if (snapshot != m_snapshots.end()) snapshot->second.clear();
}

float SoundManager::GetDimSnapshotGain(int group) const {
    auto snapshot = m_snapshots.find(m_dimSnapshotKey);
    if (snapshot == m_snapshots.end()) return 0.0f;
    auto recorded = snapshot->second.find(group);
    return recorded != snapshot->second.end() ? recorded->second : GetGroupGain(group);
}

// Changes only a group that has a recorded gain, and is not heard until Undim restores the group.
// Outside a dim the snapshot is empty, so the call has no effect.
void SoundManager::SetDimmedGroupGain(int group, float gain) {
    auto snapshot = m_snapshots.find(m_dimSnapshotKey);
    if (snapshot == m_snapshots.end()) return;
    auto recorded = snapshot->second.find(group);
    if (recorded != snapshot->second.end()) recorded->second = gain;
}

void SoundManager::FadeGroupsGain(const std::vector<int>& groups, float gain, float fade) {
    for (int group : groups) FadeGroupGain(group, gain, fade);
}

// ---- listener ------------------------------------------------------------------------------------

const zorvex::scene::ICameraSceneNode* SoundManager::GetCameraNode() const {
    Game* game = Game::GetInstance();
    CameraManager* cameras = game ? game->GetCameraManager() : nullptr;
    return cameras ? cameras->GetCameraNode() : nullptr;
}

// Projects the offset from the camera onto the camera's right, up and forward axes. With the
// camera at (10, 0, 0) looking along (0, 0, -1) with up (0, 1, 0), the point (13, 0, -4) has the
// offset (3, 0, -4) and becomes (3, 0, 4): 3 to the right and 4 ahead. Without a camera the world
// position is returned unchanged.
vector3df SoundManager::ToListenerSpace(const vector3df* world) const {
    if (!world) return vector3df(0.0f, 0.0f, 0.0f);
    const zorvex::scene::ICameraSceneNode* camera = GetCameraNode();
    if (!camera) return *world;
    const vector3df c = camera->getAbsolutePosition();
    const vector3df d = Minus(*world, c);
    const vector3df view = Minus(camera->getTarget(), c);
    const float viewLength = Length(view);
    // A target equal to the camera position gives no viewing direction, so the unrotated offset is
    // returned instead of dividing by zero.
    if (viewLength == 0.0f) return d;
    const vector3df f = Scaled(view, 1.0f / viewLength);
    const vector3df side = Cross(f, camera->getUpVector());
    const float sideLength = Length(side);
    // The same fallback when the up vector is parallel to the view and no right axis can be
    // formed.
    if (sideLength == 0.0f) return d;
    const vector3df r = Scaled(side, 1.0f / sideLength);
    // Up is derived again because the camera's up vector need not be perpendicular to the view. As
    // r and f are perpendicular unit vectors, the result has length 1 as well.
    const vector3df u = Cross(r, f);
    return vector3df(Dot(d, r), Dot(d, u), Dot(d, f));
}

void SoundManager::UpdateListener(int dtMs) {
    // A frame time of 0 counts as 33 ms, which avoids a division by zero below and keeps a timed
    // dim running.
    const int dt = dtMs != 0 ? dtMs : 33;
    if (const zorvex::scene::ICameraSceneNode* camera = GetCameraNode()) {
        const vector3df c = camera->getAbsolutePosition();
        const vector3df t = camera->getTarget();
        const vector3df u = camera->getUpVector();
        float ox = 0.0f, oy = 0.0f, oz = 0.0f;
        // The old position has to be read before the next line overwrites it, as the velocity is
        // computed from the difference.
        QanEngine::GetListenerPosition(ox, oy, oz);
        QanEngine::SetListenerPosition(c.X, c.Y, c.Z);
        QanEngine::SetListenerOrientation(t.X - c.X, t.Y - c.Y, t.Z - c.Z, u.X, u.Y, u.Z);
        const float step = static_cast<float>(dt);
        // Previous minus current position, per millisecond.
        QanEngine::SetListenerVelocity((ox - c.X) / step, (oy - c.Y) / step, (oz - c.Z) / step);
    }
    // Runs even without a camera. At 33 ms a frame, a dim of 100 ms goes through 67, 34 and 1 and
    // ends in the fourth frame at -32.
    if (m_dimmed && m_dimTimed) {
        m_dimTimeLeft -= dt;
        if (m_dimTimeLeft <= 0) CancelDim(0.1f);
    }
}

// Holds only until the next UpdateListener that finds a camera, which sets all of these values
// again.
void SoundManager::SetListener(const vector3df& position, const vector3df& velocity, const vector3df& forward,
                               const vector3df& up) {
    QanEngine::SetListenerPosition(position.X, position.Y, position.Z);
    QanEngine::SetListenerVelocity(velocity.X, velocity.Y, velocity.Z);
    QanEngine::SetListenerOrientation(forward.X, forward.Y, forward.Z, up.X, up.Y, up.Z);
}

vector3df SoundManager::GetListenerPosition() const {
    vector3df p(0.0f, 0.0f, 0.0f);
    QanEngine::GetListenerPosition(p.X, p.Y, p.Z);
    return p;
}

// ---- file hooks ----------------------------------------------------------------------------------

std::size_t SoundFileRead(void* buffer, std::size_t size, std::size_t count, void* handle) {
    // A size of 0 must return here, because both the overflow test and the result divide by it.
    if (!handle || size == 0 || count == 0) return 0;
    // size × count in 64 bits, capped at what one read can report.
    const std::uint64_t wanted = static_cast<std::uint64_t>(size) * static_cast<std::uint64_t>(count);
    const bool overflows = count > UINT64_MAX / size;
    const std::uint64_t bytes = overflows || wanted > 0x7FFFFFFFu ? 0x7FFFFFFFu : wanted;
    const std::int32_t got = static_cast<zorvex::io::IReadFile*>(handle)->read(buffer, static_cast<std::uint32_t>(bytes));
    // Reports whole items, as fread does: with a size of 4, a read of 3998 bytes counts as 999
    // items. An error or the end of the file gives 0.
    return got > 0 ? static_cast<std::size_t>(got) / size : 0;
}

// Sound files are only read, so every write reports 0 items.
std::size_t SoundFileWrite(const void*, std::size_t, std::size_t, void*) { return 0; }

// Follows fseek: origin 0 counts from the start, 1 from the current position and 2 from the end,
// with 0 returned for success. In a file of 1000 bytes, origin 2 with an offset of -128 leads to
// position 872.
int SoundFileSeek(void* handle, std::int32_t offset, int origin) {
    if (!handle) return 1;
    auto* file = static_cast<zorvex::io::IReadFile*>(handle);
    bool done = true;
    switch (origin) {
    case 0: done = file->seek(offset, false); break;
    case 1: done = file->seek(offset, true); break;
    case 2: done = file->seek(file->getSize() + offset, false); break;
    default: return 0;
    }
    return done ? 0 : 1;
}

std::int32_t SoundFileTell(void* handle) {
    return handle ? static_cast<zorvex::io::IReadFile*>(handle)->getPos() : -1;
}

// The returned pointer is an IReadFile that the other hooks cast back, and SoundFileClose has to
// release it. Null reports that the file could not be opened, also when the game has no device or
// file system yet.
void* SoundFileOpen(const char* path, int) {
    // Names come from "sounds.xml": only files inside the resource tree open.
    if (!path || !zorvex::io::isResourceTreePath(path)) return nullptr;
    Game* game = Game::GetInstance();
    zorvex::IDevice* device = game ? game->GetDevice() : nullptr;
    if (!device || !device->getFileSystem()) return nullptr;
    return device->getFileSystem()->createAndOpenFile(path);
}

int SoundFileClose(void* handle) {
    // Gives up the reference obtained from createAndOpenFile, after which the handle must not be
    // used again.
    if (handle) static_cast<zorvex::io::IReadFile*>(handle)->drop();
    return 0;
}
