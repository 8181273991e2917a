#pragma once
// The game's single entry to sound. It owns the sound pack "sounds.xml" and
// the loaded data of each of its 588 sounds (indexed by uid), plays sounds as
// 2D, world or listener-relative emitters of the sound engine, keeps one
// music track and one ambience loop, remembers the user's volume per group
// mask, counts nested pauses, dims the world's groups during special moments,
// follows the slow-motion time scale with the pitch of every sound, places
// the listener at the race camera, and routes the sound engine's file access
// through the game's engine file system.
//
// Every operation runs on the game thread. Without an engine (after it was
// destroyed) the forwarded calls do nothing and the queries give the sound
// engine's absent results.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "application/services/Singleton.h"
#include "profile/ProfileSeams.h"
#include "qan/QanEngine.h"
#include "qan/QanHandle.h"
#include "qan/QanSoundPack.h"
#include "zorvex/core/vector3d.h"

namespace zorvex::scene {
class ICameraSceneNode;
}

class SoundManager : public ManagerSingleton<SoundManager>, public SoundSeam {
public:
    static constexpr int kSoundCount = 588;
    static constexpr int kEventCount = 48;
    // The screen of the in-game menu, on which a resume leaves the music to
    // the group resume.

    // Installs the file hooks, then creates and starts the sound engine.
    SoundManager();
    // Stops everything, releases the data and destroys the engine.
    ~SoundManager() override;
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Loads "sounds.xml" and sets the default volumes and the dimmed groups.
    void Init();
    void SuspendOutput();
    void ResumeOutput();

    // ---- volumes ----
    void SetMasterVolume(float volume) override;
    float GetMasterVolume() const override;
    void SetGroupVolume(std::uint32_t mask, float volume) override;
    void SetGroupBaseVolume(std::uint32_t mask, float volume) override;
    float GetGroupBaseVolume(std::uint32_t mask) const override;
    float GetGroupGain(int group) const;
    void FadeGroupGain(int group, float gain, float fade);
    // Respects a dim in force: a dimmed group takes the gain when the dim ends.
    void SetGroupGain(int group, float gain);
    // The base volume of the mask named by the group's volume slider; 0 when
    // the group or its slider is unknown.
    float GetGroupSliderVolume(int group) const;
    void RestoreGroupGain(int group);
    float GetGroupGainUndimmed(int group) const;
    // Nothing when the pitch is unchanged.
    void SetGlobalPitch(float pitch);
    float GetGlobalPitch() const { return m_globalPitch; }
    // Told of every rewind step; the sounds have nothing to do with it.
    void OnRewindStep(int stepMs) { (void)stepMs; }

    // ---- loading and lookup ----
    void LoadSound(int uid);
    void LoadEventSounds(int event);
    QanDataHandle GetSoundData(int uid) const;
    void UnloadSound(int uid);
    float GetSoundDuration(int uid);
    // In multiplayer the label with "_mono" first; −1 when unknown.
    int GetSoundIdByName(const char* label) const;
    // The label itself, never its mono variant; −1 when unknown.
    int FindSoundId(const char* label) const;
    int GetSoundIdByFileName(const char* name) const;
    // By label, else by file name.
    int GetSoundId(const char* name) const;
    int GetEventIdByName(const char* name) const;
    QanSoundPack& GetPack() { return m_pack; }

    // ---- playing (an empty handle when nothing plays) ----
    QanEmitterHandle PlaySound(int uid, const zorvex::core::vector3df* position, float fadeIn, float rolloff,
                               float referenceDistance);
    QanEmitterHandle PlaySound2D(int uid, float fadeIn);
    QanEmitterHandle PlaySound3D(int uid, const zorvex::core::vector3df* position, float fadeIn, float rolloff,
                                 float referenceDistance);
    QanEmitterHandle PlaySound3DRelative(int uid, const zorvex::core::vector3df* position, float fadeIn,
                                         float rolloff, float referenceDistance);
    QanEmitterHandle PlaySoundEvent(int event, const zorvex::core::vector3df* position, float fadeIn, float rolloff,
                                    float referenceDistance);
    QanEmitterHandle PlaySoundEvent2D(int event, float fadeIn);

    // ---- one emitter ----
    void StopSound(const QanEmitterHandle& emitter, float fade);
    void PauseEmitter(const QanEmitterHandle& emitter, float fade);
    void ResumeEmitter(const QanEmitterHandle& emitter, float fade);
    void SetSoundVolume(const QanEmitterHandle& emitter, float gain);
    void SetEmitterPitch(const QanEmitterHandle& emitter, float pitch);
    void SetEmitterOption(const QanEmitterHandle& emitter, bool loop);
    void SetSoundPosition(const QanEmitterHandle& emitter, const zorvex::core::vector3df* position);
    void SetSoundPositionRelative(const QanEmitterHandle& emitter, const zorvex::core::vector3df* position);
    void GetSoundPosition(const QanEmitterHandle& emitter, zorvex::core::vector3df* out) const;
    bool IsPlaying(const QanEmitterHandle& emitter) const;
    bool IsEmitterValid(const QanEmitterHandle& emitter) const;

    // ---- one emitter of a sound (nothing unless the emitter plays that sound) ----
    void SetSoundEmitterOption(int uid, const QanEmitterHandle& emitter, bool loop);
    void SetSoundEmitterPitch(int uid, const QanEmitterHandle& emitter, float pitch);
    void SetSoundEmitterVolume(int uid, const QanEmitterHandle& emitter, float gain);
    bool IsSoundEmitterPlaying(int uid, const QanEmitterHandle& emitter) const;
    void StopSoundEmitter(int uid, const QanEmitterHandle& emitter, float fade);
    void PauseSoundEmitter(int uid, const QanEmitterHandle& emitter, float fade);
    void ResumeSoundEmitter(int uid, const QanEmitterHandle& emitter, float fade);
    void SetSoundEmitterPosition(int uid, const QanEmitterHandle& emitter, const zorvex::core::vector3df* position);
    void SetSoundEmitterPositionRelative(int uid, const QanEmitterHandle& emitter,
                                         const zorvex::core::vector3df* position);
    float GetSoundEmitterPitch(int uid, const QanEmitterHandle& emitter) const;
    float GetSoundEmitterVolume(int uid, const QanEmitterHandle& emitter) const;

    // ---- every emitter of a sound ----
    void SetOptionForSound(int uid, bool loop);
    void SetVolumeForSound(int uid, float gain);
    void StopForSound(int uid, float fade);
    void PauseForSound(int uid);
    void ResumeForSound(int uid, float fade);
    void SetPositionForSound(int uid, const zorvex::core::vector3df* position);
    void SetRelativePositionForSound(int uid, const zorvex::core::vector3df* position);
    bool IsPlayingForSound(int uid) const;

    // ---- music, ambience and pausing ----
    // −1 stops the music; a new track stays paused while the music is off.
    void PlayMusic(int uid, float fade);
    int GetMusicId() const { return m_musicUid; }
    const QanEmitterHandle& GetMusic() const { return m_music; }
    bool IsMusicOn() const { return m_musicOn; }
    void RestartMusic(float fade);
    bool SetMusicPlaying(bool on, float fade);
    void ToggleMusic(float fade);
    void PauseMusic(float fade);
    void ResumeMusic(float fade);
    void SetAmbientSound(int uid);
    int GetAmbientId() const { return m_ambienceUid; }
    const QanEmitterHandle& GetAmbience() const { return m_ambience; }
    // Counted: only the first pause pauses, any resume back to 0 resumes.
    void PauseAllSounds(float fade);
    void ResumeAllSounds(float fade);
    int GetPauseCount() const { return m_pauseCount; }
    void StopAllSounds(float fade);
    void UnloadAllSounds(float fade);
    void EnterMenuAudio();
    void LeaveMenuAudio();

    // ---- dimming ----
    void Dim(float fade);
    void Undim(float fade);
    void CancelDim(float fade);
    void SuspendDim(float fade);
    void ReapplyDim(float fade);
    void StartDim(float fade);
    void DimFor(int ms, float fade);
    void StartDimFor(int ms, float fade);
    bool IsDimmed() const { return m_dimmed; }
    bool IsDimTimed() const { return m_dimmed && m_dimTimed; }
    bool IsDimSuspended() const { return m_dimSuspended; }
    int GetDimTimeLeft() const { return m_dimTimeLeft; }
    void SnapshotGroupGains(int key, const std::vector<int>& groups);
    void RestoreGroupSnapshot(int key, float fade);
    void ClearGroupSnapshot(int key);
    float GetDimSnapshotGain(int group) const;
    void SetDimmedGroupGain(int group, float gain);
    void FadeGroupsGain(const std::vector<int>& groups, float gain, float fade);
    const std::vector<int>& GetDimmedGroups() const { return m_dimmedGroups; }

    // ---- listener ----
    void UpdateListener(int dtMs);
    void SetListener(const zorvex::core::vector3df& position, const zorvex::core::vector3df& velocity,
                     const zorvex::core::vector3df& forward, const zorvex::core::vector3df& up);
    zorvex::core::vector3df GetListenerPosition() const;
    // A world point in the active camera's frame (right, up, forward); the
    // point itself without a camera.
    zorvex::core::vector3df ToListenerSpace(const zorvex::core::vector3df* world) const;

    // ---- flags ----
    void SetFlags(std::uint32_t bits) { m_flags |= bits; }
    void ClearFlags(std::uint32_t bits) { m_flags &= ~bits; }
    std::uint32_t GetFlags() const { return m_flags; }

protected:
    // The active race camera (through the game's camera manager), or null.
    virtual const zorvex::scene::ICameraSceneNode* GetCameraNode() const;

private:
    QanEmitterHandle PlaySoundImpl(int uid, const zorvex::core::vector3df* position, float fadeIn, float rolloff,
                                   float referenceDistance, bool relative);
    void InitDimming();
    // The uid's slot when the emitter plays the uid's data.
    bool OwnsEmitter(int uid, const QanEmitterHandle& emitter) const;
    std::vector<QanEmitterHandle> EmittersOf(int uid) const;
    static bool ValidUid(int uid) { return uid >= 0 && uid < kSoundCount; }

    int m_pauseCount = 0;
    QanEngine* m_engine = nullptr;
    QanSoundPack m_pack;
    std::vector<QanDataHandle> m_soundData;
    std::uint32_t m_flags = 0;
    float m_globalPitch = 1.0f;
    int m_nextSnapshotKey = 0;
    std::map<int, std::map<int, float>> m_snapshots;
    bool m_dimmed = false;
    bool m_dimSuspended = false;
    bool m_suspendedTimed = false;
    int m_suspendedTimeLeft = 0;
    int m_dimTimeLeft = 0;
    bool m_dimTimed = false;
    std::vector<int> m_dimmedGroups;
    int m_dimSnapshotKey = -1;
    int m_ambienceUid = -1;
    QanEmitterHandle m_ambience;
    int m_musicUid = -1;
    QanEmitterHandle m_music;
    bool m_musicOn = false;
    std::map<std::uint32_t, float> m_baseVolumes;
};

// The sound engine's file hooks over the game's engine file system; a handle
// is a zorvex::io::IReadFile*.
std::size_t SoundFileRead(void* buffer, std::size_t size, std::size_t count, void* handle);
std::size_t SoundFileWrite(const void* buffer, std::size_t size, std::size_t count, void* handle);
int SoundFileSeek(void* handle, std::int32_t offset, int origin);
std::int32_t SoundFileTell(void* handle);
void* SoundFileOpen(const char* path, int mode);
int SoundFileClose(void* handle);
