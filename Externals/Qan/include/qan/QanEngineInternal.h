#pragma once
// The sound engine's internal object: sound data and emitters in id-ordered
// maps guarded by four read-write locks, handle resolution through sixteen
// cache generations, master and group gains, the listener, playback banks,
// stream and decoder factories and the output driver. Two passes run on the
// engine's update threads (or by hand in tools and tests): Update advances
// gains and emitters, UpdateSources merges, loads and releases data.
//
// Lock order: data lock, emitter lock, pending emitter lock; a map lock
// before the bank table mutex and before an object's mutex; the bank table
// mutex before an emitter's mutex; a data object's mutex before the
// check-queue mutex; the gain mutex before the driver's own locks.

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "qan/QanAllocated.h"
#include "qan/QanDecoder.h"
#include "qan/QanDriver.h"
#include "qan/QanHandle.h"
#include "qan/QanLock.h"
#include "qan/QanSoundFormat.h"
#include "qan/QanStream.h"

class QanEmitter;

// Base of emitters and data.
class QanObject : public QanAllocated {
public:
    virtual ~QanObject() = default;
    virtual void AddReference();
    // Never lowers the count below 0.
    virtual void ReleaseReference();

    std::int32_t HandleCount();

    std::int64_t m_id = 0;
    std::int32_t m_handleCount = 0;
    std::int32_t m_cacheSlot = 0;
    QanMutex m_mutex;
};

// A linear fade.
struct QanGainRamp {
    float start = 0.0f;
    float target = 1.0f;
    float elapsed = 0.0f;
    float duration = 0.0f;
    std::uint8_t done = 0;

    float Value() const
    {
        if (elapsed < duration)
            return duration > 0.0f ? start + (target - start) * elapsed / duration : start;
        return target;
    }
    void Advance(float dt)
    {
        if (elapsed < duration)
            elapsed += dt;
        else
            done = 1;
    }
    void Restart(float newTarget, float fade)
    {
        start = Value();
        target = newTarget;
        elapsed = 0.0f;
        duration = fade;
        done = 0;
    }
    void Reset() { *this = QanGainRamp{0.0f, 1.0f, 0.0f, 0.0f, 1}; }
};

// The cursor of interactive-music data: takes a state by name, applied at
// its next read.
class QanMusicStateCursor : public QanCursor {
public:
    using QanCursor::QanCursor;
    virtual void QueueState(const char* name) = 0;
};

// Load states.
enum : std::int32_t {
    kQanDataFailed = -1,
    kQanDataLoaded = 0,
    kQanDataPending = 3,
    kQanDataKilled = 4,
};

class QanData : public QanObject {
public:
    ~QanData() override;

    // Under the data's mutex.
    bool ShouldRelease() const;
    // The data pass (the only thread that destroys data): loads pending data
    // without holding the data lock or the data's mutex, which the game
    // thread takes; a pending data's stream, decoder and format are only
    // touched here until it is loaded.
    void LoadStep();
    void AddEmitterId(std::int64_t id);
    void RemoveEmitterId(std::int64_t id);
    bool InGroups(std::uint32_t mask);

    std::int32_t m_group = 0;
    std::atomic<std::int32_t> m_bankIndex{0};
    std::atomic<std::int32_t> m_userValue{-1};
    QanSoundFormat m_format{0, 0, 0, 0};
    QanStream* m_stream = nullptr;
    QanDecoder* m_decoder = nullptr;
    std::list<std::int64_t> m_emitters;
    std::int32_t m_userTag = -1;
    std::uint8_t m_queued = 0;
    std::uint8_t m_destroyRequested = 0;
    std::atomic<std::int32_t> m_loadState{kQanDataLoaded};
    std::uint32_t m_loadingFlags = 0;
    QanMutex m_stateMutex;

private:
    bool LoadIntoMemory();
    bool DecodeIntoMemory();
};

class QanEmitter : public QanObject {
public:
    ~QanEmitter() override;

    // Under the emitter's mutex, also while the cursor is opened or read.
    void Update(float dt);
    void Play(bool loop, float fade);
    void Stop(float fade);
    void Pause(float fade);
    void Resume(float fade);
    bool IsDone() const;
    bool IsPlaying() const;
    bool IsDueForRelease();
    std::int32_t Status() const;
    // Preparation of the cursor and the buffer ring; false marks failure.
    bool Prepare();
    void Feed();
    // Reads the next buffer's samples from the cursor and queues them.
    void ReadAndQueue(void*& slot);
    void FeedMusic();
    void Seek(float seconds);
    float PlayPosition();
    void SetLabel(const char* text);
    void FreeBuffers();

    std::atomic<std::uint8_t> m_preparationPending{0};
    std::int32_t m_bytesPerSecond = 1;
    std::int32_t m_totalBytes = 0;
    std::int32_t m_group = 0;
    std::int32_t m_priority = 0;
    std::int32_t m_bankIndex = 0;
    std::uint8_t m_inBank = 0;
    float m_gainSent = 1.0f;
    float m_outputGain = 1.0f;
    float m_gain = 1.0f;
    float m_groupGain = 1.0f;
    QanGainRamp m_gainRamp{0.0f, 1.0f, 0.0f, 0.0f, 1};
    QanGainRamp m_fadeRamp{0.0f, 1.0f, 0.0f, 0.0f, 1};
    float m_pitchSent = 1.0f;
    float m_pitch = 1.0f;
    QanGainRamp m_pitchRamp{0.0f, 1.0f, 0.0f, 0.0f, 1};
    std::uint8_t m_loopSent = 0;
    std::uint8_t m_loop = 0;
    std::int32_t m_state = kQanSourceIdle;
    std::int32_t m_requestedState = 0;
    std::uint8_t m_restart = 0;
    float m_position[3] = {0.0f, 0.0f, 0.0f};
    float m_direction[3] = {0.0f, 0.0f, 0.0f};
    float m_velocity[3] = {0.0f, 0.0f, 0.0f};
    // Parameter 0 is an int32 stored in the first word.
    std::uint32_t m_parameters[8] = {};
    std::uint8_t m_changed[11] = {};
    char* m_label = nullptr;
    char* m_pendingLabel = nullptr;
    std::vector<void*> m_buffers;
    std::int32_t m_nextBuffer = 0;
    std::int32_t m_bufferCount = 0;
    std::int32_t m_bufferSize = 0;
    QanSource* m_source = nullptr;
    QanCursor* m_cursor = nullptr;
    QanData* m_data = nullptr;
    std::uint8_t m_releaseRequested = 0;
    std::int32_t m_userValue = -1;
    // Kept for the caller; nothing reads it.
    std::uint8_t m_spareFlag = 0;
    std::uint8_t m_reverse = 0;
    std::uint8_t m_reversePending = 0;
    std::int32_t m_startPosition = 0;
    std::uint8_t m_startPending = 0;
    std::int32_t m_dataKind = 0;
    std::uint8_t m_musicStatePending = 0;
    std::uint8_t m_musicFromStart = 1;
    char m_musicState[32] = {};
    QanEngineInternal* m_engine = nullptr;
};

struct QanBank {
    std::int32_t threshold = -2147483647;
    std::int32_t maximumPlaybacks = 2147483647;
    std::int32_t behaviour = 3;
    std::vector<std::pair<QanEmitter*, std::int32_t>> entries;
};

class QanBankTable : public QanAllocated {
public:
    explicit QanBankTable(int count);
    bool Admit(int bank, QanEmitter* emitter);
    bool Remove(int bank, QanEmitter* emitter);
    void Purge();
    int AddBank(int threshold, int maximumPlaybacks, int behaviour);
    bool Configure(int index, int threshold, int maximumPlaybacks, int behaviour);
    // For tests: the emitters of a bank in admission order.
    std::vector<QanEmitter*> Entries(int bank);

private:
    std::int32_t m_count = 0;
    std::vector<QanBank> m_banks;
    QanMutex m_mutex;
};

struct QanEngineInfo {
    std::int32_t dataCount;
    std::int32_t emitterCount;
    std::int32_t playingCount;
    std::int32_t reserved;
};

struct QanListenerParameters {
    float dopplerFactor;
    float speedOfSound;
    std::int32_t distanceModel;
};

class QanEngineInternal : public QanAllocated {
public:
    using DriverFactory = QanDriver* (*)();

    static QanEngineInternal* GetInstance();
    // Destroys the instance, if any; handles of every kind then go inert.
    static void DestroyInstance();
    static QanEngineCell* InstanceCell();
    // The output driver CreateDriver makes: the SDL audio output unless
    // replaced (tests install the manual driver); null restores it.
    static void SetDriverFactory(DriverFactory factory);

    QanEngineInternal();
    virtual ~QanEngineInternal();
    QanEngineInternal(const QanEngineInternal&) = delete;
    QanEngineInternal& operator=(const QanEngineInternal&) = delete;

    virtual void CreateDriver();
    virtual void SuspendDriver();
    virtual void ResumeDriver();
    virtual bool IsDriverSuspended();
    virtual void UpdateSources();
    virtual void Update(float dt);
    virtual void ReleaseEmitter(QanEmitter* emitter);
    virtual void SetGroupGain(std::uint32_t mask, float gain, float fade);
    virtual void SetMasterGain(float gain, float fade);

    QanDriver* GetDriver() const { return m_driver; }

    // Resolution; the caller holds the emitter (data) lock for reading.
    QanEmitter* FindEmitter(const QanHandle& handle);
    QanData* FindData(const QanHandle& handle);
    // Under the emitter (data) lock held for writing.
    std::int64_t NewEmitterId();
    std::int64_t NewDataId();

    int RegisterStreamFactory(QanStreamFactory factory);
    int RegisterDecoderFactory(QanDecoderFactory factory);

    float GetMasterGain();
    float GetGroupGain(std::uint32_t group);

    // Listener.
    void SetListenerPosition(float x, float y, float z);
    void SetListenerVelocity(float x, float y, float z);
    void SetListenerOrientation(float fx, float fy, float fz, float ux, float uy, float uz);
    void SetListenerParameter(int id, float value);
    void SetListenerParameter(int id, std::int32_t value);
    void SetListenerParameters(const QanListenerParameters& values);
    void GetListenerPosition(float& x, float& y, float& z);
    void GetListenerVelocity(float& x, float& y, float& z);
    void GetListenerOrientation(float& fx, float& fy, float& fz, float& ux, float& uy, float& uz);
    void GetListenerParameter(int id, float& value);
    void GetListenerParameter(int id, std::int32_t& value);
    void GetListenerParameters(QanListenerParameters& values);

    // Driver pass-throughs.
    void DriverCommand1(int a, bool b, int c);
    void DriverCommand2(int value);
    void DriverCommand3(int value);
    int GetDriverValue();
    bool QueryDriver(int value);
    void UpdateDriver(float dt);

    // Sound data.
    QanDataHandle CreateData(int streamFactory, const void* streamArgument, int decoderFactory,
                             const void* decoderArgument, int group);
    QanDataHandle CreateDataAsync(int streamFactory, const void* streamArgument, int decoderFactory,
                                  const void* decoderArgument, int group, std::uint32_t loadingFlags);
    QanDataHandle LoadDataToMemory(const QanDataHandle& data);
    QanDataHandle DecodeData(const QanDataHandle& data);
    void DestroyDataObject(QanData* data);
    void DestroyAllData();
    bool IsDataValid(const QanDataHandle& data);
    bool IsDataReady(const QanDataHandle& data);
    float GetDataDuration(const QanDataHandle& data);
    void AddDataReference(const QanDataHandle& data);
    void ReleaseDataReference(const QanDataHandle& data);
    void DestroyData(const QanDataHandle& data);
    void DestroyDataGroups(std::uint32_t mask);
    void SetDataBank(const QanDataHandle& data, int bank);
    int GetDataUserValue(const QanDataHandle& data);
    void SetDataUserValue(const QanDataHandle& data, int value);
    int GetDataUserTag(const QanDataHandle& data);
    void SetDataUserTag(const QanDataHandle& data, const int* value);
    // Under the check-queue mutex, once per data until the data pass.
    void QueueCheck(QanData* data);

    // Emitters.
    QanEmitterHandle CreateEmitter(const QanDataHandle& data, int priority, const std::int32_t* bufferCount);
    QanEmitterHandle CreatePreparedEmitter(const QanDataHandle& data, int priority, const std::int32_t* bufferCount);
    void DestroyEmitter(const QanEmitterHandle& emitter);
    void GetAllEmitters(std::vector<QanEmitterHandle>& out);
    int GetAllEmitters(QanEmitterHandle* out, int count);
    void GetAllData(std::vector<QanDataHandle>& out);
    int GetAllData(QanDataHandle* out, int count);
    void GetEmitters(const QanDataHandle& data, std::vector<QanEmitterHandle>& out);
    int GetEmitters(const QanDataHandle& data, QanEmitterHandle* out, int count);
    QanDataHandle GetEmitterData(const QanEmitterHandle& emitter);
    int AddBank(int threshold, int maximumPlaybacks, int behaviour);
    bool ConfigureBank(int index, int threshold, int maximumPlaybacks, int behaviour);
    QanBankTable* GetBankTable() const { return m_banks; }

    void PlayEmitter(const QanEmitterHandle& e, bool loop, float fade);
    void StopEmitter(const QanEmitterHandle& e, float fade);
    void PauseEmitter(const QanEmitterHandle& e, float fade);
    void ResumeEmitter(const QanEmitterHandle& e, float fade);
    void SetEmitterGain(const QanEmitterHandle& e, float gain, float fade);
    float GetEmitterGain(const QanEmitterHandle& e);
    void SetEmitterPitch(const QanEmitterHandle& e, float pitch, float fade);
    float GetEmitterPitch(const QanEmitterHandle& e);
    void SetEmitterLoop(const QanEmitterHandle& e, bool loop);
    void SetEmitterGroup(const QanEmitterHandle& e, std::uint32_t group);
    int GetEmitterGroup(const QanEmitterHandle& e);
    void SetEmitterPosition(const QanEmitterHandle& e, float x, float y, float z);
    void SetEmitterVelocity(const QanEmitterHandle& e, float x, float y, float z);
    void SetEmitterDirection(const QanEmitterHandle& e, float x, float y, float z);
    void GetEmitterPosition(const QanEmitterHandle& e, float& x, float& y, float& z);
    void GetEmitterVelocity(const QanEmitterHandle& e, float& x, float& y, float& z);
    void GetEmitterDirection(const QanEmitterHandle& e, float& x, float& y, float& z);
    void SetEmitterParameterInt(const QanEmitterHandle& e, int number, std::int32_t value);
    void GetEmitterParameterInt(const QanEmitterHandle& e, int number, std::int32_t& value);
    void SetEmitterParameterFloat(const QanEmitterHandle& e, int number, float value);
    void GetEmitterParameterFloat(const QanEmitterHandle& e, int number, float& value);
    void SetEmitterParameters(const QanEmitterHandle& e, const std::uint32_t values[8]);
    void GetEmitterParameters(const QanEmitterHandle& e, std::uint32_t values[8]);
    void SetEmitterReverse(const QanEmitterHandle& e, bool reverse);
    void GoToEmitterStart(const QanEmitterHandle& e);
    void GoToEmitterEnd(const QanEmitterHandle& e);
    void SetEmitterMusicState(const QanEmitterHandle& e, const char* name);
    void SetEmitterLabel(const QanEmitterHandle& e, int selector, const char* text);
    void SetEmitterPlayPosition(const QanEmitterHandle& e, float seconds);
    float GetEmitterPlayPosition(const QanEmitterHandle& e);
    int GetEmitterStatus(const QanEmitterHandle& e);
    bool IsEmitterDone(const QanEmitterHandle& e);
    bool IsEmitterPlaying(const QanEmitterHandle& e);
    bool IsEmitterValid(const QanEmitterHandle& e);
    bool IsEmitterReady(const QanEmitterHandle& e);
    bool IsEmitterAlive(const QanEmitterHandle& e);
    void SetEmitterUserValue(const QanEmitterHandle& e, const int* value);
    void SetEmitterSpareFlag(const QanEmitterHandle& e, bool flag);
    int GetEmitterUserValue(const QanEmitterHandle& e);
    void AddEmitterReference(const QanEmitterHandle& e);
    void ReleaseEmitterReference(const QanEmitterHandle& e);
    void PauseGroups(std::uint32_t mask, float fade);
    void ResumeGroups(std::uint32_t mask, float fade);
    void StopGroups(std::uint32_t mask, float fade);
    void PlayGroups(std::uint32_t mask, float fade);
    void GetEngineInfo(QanEngineInfo& out);
    void NotifyAllSources();

    // For tests: the current generation of a cache slot.
    std::int32_t CacheGeneration(int slot) const { return m_generations[slot & 15].load(); }

    // Map locks; handles take them while resolving.
    QanRWLock m_dataLock;
    QanRWLock m_pendingDataLock;
    QanRWLock m_emitterLock;
    QanRWLock m_pendingEmitterLock;

private:
    friend class QanEmitter;
    template <class Action>
    void ForEmitter(const QanEmitterHandle& handle, Action action);
    template <class Action>
    void ForGroups(std::uint32_t mask, Action action);
    template <class Action>
    void ForData(const QanDataHandle& handle, Action action);
    QanEmitter* TakeEmitter(std::int64_t id);
    QanDataHandle RegisterData(QanData* data);
    // A data object under a new id, not yet registered.
    QanData* NewData(QanStream* stream, QanDecoder* decoder, int group);
    // Under the data lock for reading: a reader on loaded data, or null.
    QanStreamReader* OpenLoadedReader(const QanDataHandle& handle, QanData*& data);
    // Runs both factories; on failure nothing is left made.
    bool MakeStreamAndDecoder(int streamFactory, const void* streamArgument, int decoderFactory,
                              const void* decoderArgument, QanStream*& stream, QanDecoder*& decoder);
    QanEmitterHandle RegisterEmitter(QanEmitter* emitter);
    int NextCacheSlot();
    QanEmitterHandle MakeEmitter(const QanDataHandle& data, int priority, const std::int32_t* bufferCount,
                                 bool prepared);
    void PlayUnderLocks(QanEmitter& emitter, bool loop, float fade);

    std::map<std::int64_t, QanData*> m_data;
    std::int64_t m_nextDataId;
    std::map<std::int64_t, QanData*> m_pendingData;
    std::list<QanData*> m_checkQueue;
    QanMutex m_checkQueueMutex;
    std::map<std::int64_t, QanEmitter*> m_emitters;
    std::int64_t m_nextEmitterId;
    std::map<std::int64_t, QanEmitter*> m_pendingEmitters;
    // Ids, not emitters: the sources thread may release a queued emitter
    // (with its data) before this thread takes the write lock.
    std::vector<std::int64_t> m_releaseQueue;
    // Held through an emitter pass and a data pass respectively (the game
    // thread never takes them).
    QanMutex m_emitterPassMutex;
    QanMutex m_dataPassMutex;
    QanBankTable* m_banks = nullptr;
    QanGainRamp m_masterRamp;
    QanGainRamp m_groupRamps[32];
    float m_groupOutputGains[32];
    QanMutex m_gainMutex;
    QanListenerParameters m_listenerParameters{1.0f, 343.3f, 2};
    float m_listenerPosition[3] = {0.0f, 0.0f, 0.0f};
    float m_listenerVelocity[3] = {0.0f, 0.0f, 0.0f};
    float m_listenerOrientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    std::uint8_t m_listenerChanged[6] = {};
    QanStreamFactory m_streamFactories[32] = {};
    std::atomic<std::int32_t> m_streamFactoryCount{0};
    QanDecoderFactory m_decoderFactories[32] = {};
    std::atomic<std::int32_t> m_decoderFactoryCount{0};
    QanDriver* m_driver = nullptr;
    std::atomic<std::int32_t> m_generations[16];
    std::atomic<std::int32_t> m_nextCacheSlot{0};
    std::int32_t m_suspendCount = 0;
    std::atomic<std::int32_t> m_suspended{0};
};
