#pragma once
// The sound engine as the game uses it. QanEngine::GetInstance makes the
// process-wide engine (and its internal object); Initialize creates the
// output driver, registers the stream and decoder kinds and starts the two
// update threads; QanEngine::Destroy stops the threads and tears it all down.
//
// The entry points are static: each reads the internal engine from its
// process-wide cell and, when there is none (before GetInstance or after
// Destroy), does nothing and gives its absent result. Operations through a
// handle that no longer resolves do nothing and give their not-found result
// (see QanEngineInternal). Entry points may be called from any thread while
// the update threads run; Destroy must not run while other threads still
// call them.

#include <cstdint>
#include <vector>

#include "qan/QanEngineInternal.h"
#include "qan/QanHandle.h"
#include "qan/QanLock.h"

// A thread that runs a callback about 30 times a second: after each pass it
// sleeps 66 ms minus the previous iteration's length minus this pass's work,
// clamped to 1..33 ms.
class QanUpdateThread : public QanAllocated {
public:
    using Callback = void (*)(void* user, std::int32_t value);

    // Starts the thread, unless callback is null. The name (cut to 63
    // characters; "QanThread" when null) stays with the object.
    QanUpdateThread(Callback callback, void* user, std::int32_t value, const char* name);
    // Stops the thread.
    ~QanUpdateThread();
    QanUpdateThread(const QanUpdateThread&) = delete;
    QanUpdateThread& operator=(const QanUpdateThread&) = delete;

    // Clears both flags and joins the thread; the loop notices within one
    // sleep plus the pass in progress. Stopping again does nothing.
    void Stop();

    const char* GetName() const { return m_name; }
    bool HasThread() const { return m_hasThread; }

    // The sleep after a pass: lastStart is the previous pass's start (0 for
    // none), t0 and t1 this pass's start and end, all in seconds.
    static int SleepAfter(double lastStart, double t0, double t1);

private:
    static void* Run(void* self);
    void Loop();

    Callback m_callback;
    void* m_user;
    std::int32_t m_value;
    QanMutex m_mutex;
    std::uint8_t m_active = 1;
    std::uint8_t m_running = 1;
    double m_lastStart = 0.0;
    char m_name[64] = {};
    pthread_t m_thread{};
    bool m_hasThread = false;
};

class QanEngine : public QanAllocated {
public:
    // The process-wide engine, created on first call (with a new internal
    // engine when there is none). After Destroy a later call makes a new
    // engine whose ids continue those of the last.
    static QanEngine* GetInstance();
    // Deletes the engine, if any: the threads stop, the internal engine goes,
    // and every entry point and handle turns inert.
    static void Destroy();

    virtual ~QanEngine();
    QanEngine(const QanEngine&) = delete;
    QanEngine& operator=(const QanEngine&) = delete;

    // The driver, stream factories (0 memory, 1 file), decoder factories
    // (0 raw PCM, 1 WAV, 2 Ogg Vorbis, 3 Musepack, 4 interactive music, 5
    // none) and the threads "QanEngine::UpdateEmitters" and
    // "QanEngine::UpdateSources". Once per engine; a second call starts no
    // further threads.
    virtual void Initialize();
    // Stops and frees the update threads; the host may then run the passes
    // itself with Update, UpdateEmitters and UpdateSources.
    virtual void StopThreads();

    // The emitter pass with the time since the last one (0 when the clock
    // stands or went back).
    void UpdateEmitters();
    // The data pass, then the emitter pass.
    void Update();

    QanUpdateThread* GetEmitterThread() const { return m_emitterThread; }
    QanUpdateThread* GetSourceThread() const { return m_sourceThread; }
    double GetLastUpdateTime() const { return m_lastUpdateTime.load(); }

    // ---- engine, output driver and gains ----
    static void SuspendDriver();
    static void ResumeDriver();
    static bool IsDriverSuspended();
    static void UpdateSources();
    static void SetMasterGain(float gain, float fade);
    static float GetMasterGain();
    static void SetGroupGain(std::uint32_t mask, float gain, float fade);
    static float GetGroupGain(std::uint32_t group);
    static void GetEngineInfo(QanEngineInfo& info);
    static void NotifyAllSources();
    static bool QueryDriver(int value);
    static int GetDriverValue();
    static void SendDriverCommand(int a, bool b, int c);
    static void SetDriverSetting(int value);
    static void SetDriverOption(int value);
    static int RegisterStreamFactory(QanStreamFactory factory);
    static int RegisterDecoderFactory(QanDecoderFactory factory);

    // ---- listener ----
    static void SetListenerPosition(float x, float y, float z);
    static void SetListenerVelocity(float x, float y, float z);
    static void SetListenerOrientation(float fx, float fy, float fz, float ux, float uy, float uz);
    static void GetListenerPosition(float& x, float& y, float& z);
    static void GetListenerVelocity(float& x, float& y, float& z);
    static void GetListenerOrientation(float& fx, float& fy, float& fz, float& ux, float& uy, float& uz);
    static void SetListenerParameterFloat(int number, float value);
    static void SetListenerParameterInt(int number, std::int32_t value);
    static void GetListenerParameterFloat(int number, float& value);
    static void GetListenerParameterInt(int number, std::int32_t& value);
    static void SetListenerParameters(const QanListenerParameters& values);
    static void GetListenerParameters(QanListenerParameters& values);

    // ---- sound data ----
    static QanDataHandle CreateData(int streamFactory, const void* streamArgument, int decoderFactory,
                                    const void* decoderArgument, int group);
    static QanDataHandle CreateDataAsync(int streamFactory, const void* streamArgument, int decoderFactory,
                                         const void* decoderArgument, int group, std::uint32_t loadingFlags);
    static QanDataHandle LoadDataToMemory(const QanDataHandle& data);
    static QanDataHandle DecodeData(const QanDataHandle& data);
    static bool IsDataValid(const QanDataHandle& data);
    static bool IsDataReady(const QanDataHandle& data);
    static float GetDataDuration(const QanDataHandle& data);
    static void DestroyData(const QanDataHandle& data);
    static void DestroyDataGroups(std::uint32_t mask);
    static void SetDataBank(const QanDataHandle& data, int bank);
    static int GetDataUserValue(const QanDataHandle& data);
    static void SetDataUserValue(const QanDataHandle& data, int value);
    static int GetDataUserTag(const QanDataHandle& data);
    static void SetDataUserTag(const QanDataHandle& data, const int* value);

    // ---- emitter creation and lifetime ----
    static QanEmitterHandle CreateEmitter(const QanDataHandle& data, int priority, const std::int32_t* bufferCount);
    static QanEmitterHandle CreatePreparedEmitter(const QanDataHandle& data, int priority,
                                                  const std::int32_t* bufferCount);
    static void DestroyEmitter(const QanEmitterHandle& emitter);
    static bool IsEmitterValid(const QanEmitterHandle& emitter);
    static bool IsEmitterAlive(const QanEmitterHandle& emitter);
    static bool IsEmitterReady(const QanEmitterHandle& emitter);
    static QanDataHandle GetEmitterData(const QanEmitterHandle& emitter);
    static int GetEmitterUserValue(const QanEmitterHandle& emitter);
    static void SetEmitterUserValue(const QanEmitterHandle& emitter, const int* value);

    // ---- emitter playback ----
    // Reverse flag, then the cursor to the end (reverse) or the start, the
    // pitch at once, then play with the loop flag and the fade-in.
    static void PlayEmitter(const QanEmitterHandle& emitter, bool loop, float fade, bool reverse, float pitch);
    static void StopEmitter(const QanEmitterHandle& emitter, float fade);
    static void PauseEmitter(const QanEmitterHandle& emitter, float fade);
    static void ResumeEmitter(const QanEmitterHandle& emitter, float fade);
    static bool IsEmitterPlaying(const QanEmitterHandle& emitter);
    static bool IsEmitterDone(const QanEmitterHandle& emitter);
    // 4 stopped or idle; 1 playing, 17 fading in, 33 fading out; 2 paused.
    static int GetEmitterStatus(const QanEmitterHandle& emitter);
    static void SetEmitterPlayPosition(const QanEmitterHandle& emitter, float seconds);
    static float GetEmitterPlayPosition(const QanEmitterHandle& emitter);
    // The loop flag.
    static void SetEmitterOption(const QanEmitterHandle& emitter, bool loop);
    static void SetEmitterReverse(const QanEmitterHandle& emitter, bool reverse);
    static void SetEmitterMusicState(const QanEmitterHandle& emitter, const char* name);
    static void SetEmitterLabel(const QanEmitterHandle& emitter, int selector, const char* text);
    static void SetEmitterSpareFlag(const QanEmitterHandle& emitter, bool flag);

    // ---- emitter gain, pitch, group and 3D values ----
    static void SetEmitterGain(const QanEmitterHandle& emitter, float gain, float fade);
    static float GetEmitterGain(const QanEmitterHandle& emitter);
    static void SetEmitterPitch(const QanEmitterHandle& emitter, float pitch, float fade);
    static float GetEmitterPitch(const QanEmitterHandle& emitter);
    static void SetEmitterGroup(const QanEmitterHandle& emitter, std::uint32_t group);
    static int GetEmitterGroup(const QanEmitterHandle& emitter);
    static void SetEmitterPosition(const QanEmitterHandle& emitter, float x, float y, float z);
    static void SetEmitterVelocity(const QanEmitterHandle& emitter, float x, float y, float z);
    static void SetEmitterDirection(const QanEmitterHandle& emitter, float x, float y, float z);
    static void GetEmitterPosition(const QanEmitterHandle& emitter, float& x, float& y, float& z);
    static void GetEmitterVelocity(const QanEmitterHandle& emitter, float& x, float& y, float& z);
    static void GetEmitterDirection(const QanEmitterHandle& emitter, float& x, float& y, float& z);
    static void SetEmitterParameterInt(const QanEmitterHandle& emitter, int number, std::int32_t value);
    static void GetEmitterParameterInt(const QanEmitterHandle& emitter, int number, std::int32_t& value);
    static void SetEmitterParameterFloat(const QanEmitterHandle& emitter, int number, float value);
    static void GetEmitterParameterFloat(const QanEmitterHandle& emitter, int number, float& value);
    static void SetEmitterParameters(const QanEmitterHandle& emitter, const std::uint32_t values[8]);
    static void GetEmitterParameters(const QanEmitterHandle& emitter, std::uint32_t values[8]);

    // ---- groups, listing and banks ----
    static void PauseGroups(std::uint32_t mask, float fade);
    static void ResumeGroups(std::uint32_t mask, float fade);
    static void StopGroups(std::uint32_t mask, float fade);
    static void PlayGroups(std::uint32_t mask, float fade);
    static void GetEmitters(const QanDataHandle& data, std::vector<QanEmitterHandle>& out);
    static int GetEmitters(const QanDataHandle& data, QanEmitterHandle* out, int count);
    static void GetAllEmitters(std::vector<QanEmitterHandle>& out);
    static int GetAllEmitters(QanEmitterHandle* out, int count);
    static void GetAllData(std::vector<QanDataHandle>& out);
    static int GetAllData(QanDataHandle* out, int count);
    static int AddBank(int threshold, int maximumPlaybacks, int behaviour);
    static bool ConfigureBank(int index, int threshold, int maximumPlaybacks, int behaviour);

protected:
    QanEngine();

private:
    static void UpdateEmittersThread(void* self, std::int32_t);
    static void UpdateSourcesThread(void* self, std::int32_t);

    QanUpdateThread* m_emitterThread = nullptr;
    QanUpdateThread* m_sourceThread = nullptr;
    // Written by Initialize on the game thread and by the emitter pass,
    // whose first run may come before Initialize sets it.
    std::atomic<double> m_lastUpdateTime{0.0};
    QanMutex m_mutex;
};

// Registers the memory and file streams (0, 1) and the decoders of sound
// files (0 raw PCM, 1 WAV, 2 Ogg Vorbis, 3 Musepack) with a new engine.
void QanRegisterFileKinds(QanEngineInternal& engine);

// The Musepack library's allocation hooks.
void* QanMpcAlloc(std::size_t size, const char* sourceFile, const char* function, int line);
void QanMpcFree(void* block);
