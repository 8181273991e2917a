/*
 * Puts a public sound-engine object in front of the internal engine, which does the work.
 * GetInstance builds the QanEngine, whose constructor creates the internal engine; Initialize then
 * adds the driver, the factories and two QanUpdateThread workers, one for emitter passes and one
 * for data passes. The entry points fetch the internal engine through Internal on each call and
 * pass their arguments on, or return a fixed value when there is none. Teardown runs the other
 * way: the threads are joined first, because their callbacks use the internal engine, and it is
 * destroyed after that.
 */
#include "qan/QanEngine.h"

#include <cmath>
#include <cstring>

#include "Memory/Memory.h"
#include "qan/QanDecoder.h"
#include "qan/QanStream.h"

// ---- update thread ----

QanUpdateThread::QanUpdateThread(Callback callback, void* user, std::int32_t value, const char* name)
    : m_callback(callback), m_user(user), m_value(value)
{
    // Without a callback there is nothing to run, so no thread is started and the object stays
    // idle.
    if (!callback) {
        m_running = 0;
        return;
    }
    const char* text = name ? name : "QanThread";
    std::strncpy(m_name, text, sizeof(m_name) - 1);
    // strncpy writes no terminator when the text fills the space, so a long name is cut and closed
    // here.
    m_name[sizeof(m_name) - 1] = 0;
    // The thread starts last because Run uses this object at once. If creation fails, m_hasThread
    // is false and Stop skips the join.
    m_hasThread = pthread_create(&m_thread, nullptr, &QanUpdateThread::Run, this) == 0;
}

QanUpdateThread::~QanUpdateThread() { Stop(); }

// Clears both flags and waits for the thread to leave Loop. The wait can last for a callback in
// progress plus one sleep, since Loop tests the flags only at the top of a round. It must not be
// called from the callback itself, because a thread cannot join itself.
void QanUpdateThread::Stop()
{
    m_mutex.Lock();
    m_active = 0;
    m_running = 0;
    // The mutex is released before the join; Loop needs it to read the flags, so holding it here
    // would deadlock.
    m_mutex.Unlock();
    if (m_hasThread) {
        pthread_join(m_thread, nullptr);
        // A thread may be joined only once. Clearing this lets the destructor call Stop again
        // after an explicit Stop.
        m_hasThread = false;
    }
}

// Picks the pause that steers rounds towards 33 ms from start to start. The distance between the
// last two starts already contains the previous pause, so the budget is two rounds, 66. With
// starts 33 apart and 5 of work the result is 28, and 5 + 28 gives 33 again. After a slow round of
// 60 with 10 of work the gap is -4, so the result is 1.
int QanUpdateThread::SleepAfter(double lastStart, double t0, double t1)
{
    const double previous = std::trunc((t0 - lastStart) * 1000.0);
    const double work = std::trunc((t1 - t0) * 1000.0);
    const double gap = 66.0 - previous - work;
    if (gap <= 0.0)
        return 1;
    // Limits the pause after a short round: starts 20 apart with 5 of work leave 41, which becomes
    // 33.
    if (gap > 33.0)
        return 33;
    // Both terms were truncated to whole numbers, so the cast loses nothing and the result lies
    // between 1 and 33.
    return static_cast<int>(gap);
}

// pthread entry point; the argument is the object passed to pthread_create, which must outlive the
// thread. The join in Stop ensures that.
void* QanUpdateThread::Run(void* self)
{
    static_cast<QanUpdateThread*>(self)->Loop();
    return nullptr;
}

void QanUpdateThread::Loop()
{
    for (;;) {
        m_mutex.Lock();
        // The flags are copied under the mutex and the callback runs outside it, so Stop can set
        // them while a long callback is still busy. A callback whose flag was read just before
        // Stop still runs once, and the join waits for it.
        const bool active = m_active != 0;
        const bool running = m_running != 0;
        m_mutex.Unlock();
        if (!running)
            return;
        const double t0 = QanGetTime();
        if (active)
            m_callback(m_user, m_value);
        const double t1 = QanGetTime();
        const int sleep = SleepAfter(m_lastStart, t0, t1);
        // Stored after SleepAfter has used the old value; swapping the two would make the measured
        // distance zero.
        m_lastStart = t0;
        QanSleep(sleep);
    }
}

// ---- engine object ----

namespace {

// Read without the mutex on the fast path of GetInstance; creation and removal go through
// g_engineMutex.
std::atomic<QanEngine*> g_engine{nullptr};
QanMutex g_engineMutex;

// Looks up the internal engine without creating it, so the result is null before the first
// QanEngine is built and after its teardown.
QanEngineInternal* Internal() { return QanEngineInternal::InstanceCell()->load(std::memory_order_acquire); }

} // namespace

// Double-checked creation: the acquire load pairs with the release store, so a caller that sees
// the pointer also sees the finished object.
QanEngine* QanEngine::GetInstance()
{
    QanEngine* engine = g_engine.load(std::memory_order_acquire);
    if (engine)
        return engine;
    g_engineMutex.Lock();
    // Another thread may have created the engine while this one waited for the mutex, hence the
    // second look.
    engine = g_engine.load(std::memory_order_acquire);
    if (!engine) {
        engine = new QanEngine();
        g_engine.store(engine, std::memory_order_release);
    }
    g_engineMutex.Unlock();
    return engine;
}

void QanEngine::Destroy()
{
    g_engineMutex.Lock();
    // The pointer is taken out under the mutex but deleted after it is released, so the thread
    // joins in the destructor do not hold up other users of the mutex. With no engine the delete
    // acts on null and does nothing.
    QanEngine* engine = g_engine.exchange(nullptr, std::memory_order_acq_rel);
    g_engineMutex.Unlock();
    delete engine;
}

QanEngine::QanEngine() { QanEngineInternal::GetInstance(); }

QanEngine::~QanEngine()
{
    // The order matters: both callbacks work on the internal engine, so they must have ended
    // before it is destroyed.
    StopThreads();
    QanEngineInternal::DestroyInstance();
}

// Prepares the internal engine for use and starts the workers. The driver and the factories come
// first because the passes begin as soon as the threads exist.
void QanEngine::Initialize()
{
    QanEngineInternal* engine = Internal();
    if (!engine)
        return;
    engine->CreateDriver();
    QanRegisterFileKinds(*engine);
    // Registration order fixes the index that callers use later, so new factories belong after the
    // existing ones. Counting from an empty table, the file kinds take decoder indexes 0 to 3 and
    // this one gets 4.
    engine->RegisterDecoderFactory(QanCreateMusicDecoder);
    // A null entry still takes up an index, so whatever is registered next lands one higher.
    engine->RegisterDecoderFactory(nullptr);
    // A second start must not leave running threads without an owner.
    if (!m_emitterThread)
        m_emitterThread = new QanUpdateThread(&QanEngine::UpdateEmittersThread, this, 0, "QanEngine::UpdateEmitters");
    if (!m_sourceThread)
        m_sourceThread = new QanUpdateThread(&QanEngine::UpdateSourcesThread, this, 0, "QanEngine::UpdateSources");
    // Moves the time base to now, and later emitter passes measure their elapsed time from here.
    m_lastUpdateTime.store(QanGetTime());
}

// Deleting a QanUpdateThread joins it, so no callback runs on return. The pointers are reset so
// that a repeated call does nothing and Initialize can start new threads. It must not be called
// from either callback.
void QanEngine::StopThreads()
{
    delete m_emitterThread;
    m_emitterThread = nullptr;
    delete m_sourceThread;
    m_sourceThread = nullptr;
}

// The user pointer is the QanEngine handed over in Initialize.
void QanEngine::UpdateEmittersThread(void* self, std::int32_t) { static_cast<QanEngine*>(self)->UpdateEmitters(); }

void QanEngine::UpdateSourcesThread(void*, std::int32_t) { UpdateSources(); }

// Measures the time since the last emitter pass and hands it to the internal engine. It can run on
// the worker and, through Update, on a caller's thread at once, which is why the stored time is
// atomic.
void QanEngine::UpdateEmitters()
{
    QanEngineInternal* engine = Internal();
    if (!engine)
        return;
    const double now = QanGetTime();
    const double last = m_lastUpdateTime.load();
    // Another thread may have stored a later time than this one read. With now at 4.99 and last at
    // 5.00 the step becomes 0 and the stored 5.00 stays, so time is not counted twice.
    double dt = now - last;
    if (dt < 0.0)
        dt = 0.0;
    // The base moves on even when the internal engine skips the pass because it is suspended, so a
    // suspended span does not return as one large step.
    if (now > last)
        m_lastUpdateTime.store(now);
    engine->Update(static_cast<float>(dt));
}

// Runs both passes on the calling thread, data first, so data that finishes a loading step is seen
// by the emitter pass that follows.
void QanEngine::Update()
{
    if (QanEngineInternal* engine = Internal())
        engine->UpdateSources();
    UpdateEmitters();
}

// ---- entry points ----
//
// Forward to the internal engine, or give the absent result without one.

#define QAN_FORWARD(absent, call)                                                                                    \
    QanEngineInternal* engine = Internal();                                                                          \
    if (!engine)                                                                                                     \
        return absent;                                                                                               \
    return engine->call

// An empty first macro argument turns into a plain return for void functions. The macro declares a
// local and returns, so it must be the whole function body.
void QanEngine::SuspendDriver() { QAN_FORWARD(, SuspendDriver()); }
void QanEngine::ResumeDriver() { QAN_FORWARD(, ResumeDriver()); }
// Reports suspended when there is no engine, since nothing can be playing then.
bool QanEngine::IsDriverSuspended() { QAN_FORWARD(true, IsDriverSuspended()); }
void QanEngine::UpdateSources() { QAN_FORWARD(, UpdateSources()); }
void QanEngine::SetMasterGain(float gain, float fade) { QAN_FORWARD(, SetMasterGain(gain, fade)); }
float QanEngine::GetMasterGain() { QAN_FORWARD(0.0f, GetMasterGain()); }
void QanEngine::SetGroupGain(std::uint32_t mask, float gain, float fade) { QAN_FORWARD(, SetGroupGain(mask, gain, fade)); }
float QanEngine::GetGroupGain(std::uint32_t group) { QAN_FORWARD(0.0f, GetGroupGain(group)); }
// Without an engine the caller's structure is left as it was, so it should be filled with defaults
// beforehand.
void QanEngine::GetEngineInfo(QanEngineInfo& info) { QAN_FORWARD(, GetEngineInfo(info)); }
void QanEngine::NotifyAllSources() { QAN_FORWARD(, NotifyAllSources()); }
bool QanEngine::QueryDriver(int value) { QAN_FORWARD(false, QueryDriver(value)); }
// -1 stands both for no engine and for an engine without a driver.
int QanEngine::GetDriverValue() { QAN_FORWARD(-1, GetDriverValue()); }
void QanEngine::SendDriverCommand(int a, bool b, int c) { QAN_FORWARD(, DriverCommand1(a, b, c)); }
void QanEngine::SetDriverSetting(int value) { QAN_FORWARD(, DriverCommand2(value)); }
void QanEngine::SetDriverOption(int value) { QAN_FORWARD(, DriverCommand3(value)); }
// -1 means no index was given out, either for want of an engine or because the table is full.
int QanEngine::RegisterStreamFactory(QanStreamFactory factory) { QAN_FORWARD(-1, RegisterStreamFactory(factory)); }
int QanEngine::RegisterDecoderFactory(QanDecoderFactory factory) { QAN_FORWARD(-1, RegisterDecoderFactory(factory)); }

void QanEngine::SetListenerPosition(float x, float y, float z) { QAN_FORWARD(, SetListenerPosition(x, y, z)); }
void QanEngine::SetListenerVelocity(float x, float y, float z) { QAN_FORWARD(, SetListenerVelocity(x, y, z)); }
void QanEngine::SetListenerOrientation(float fx, float fy, float fz, float ux, float uy, float uz)
{
    QAN_FORWARD(, SetListenerOrientation(fx, fy, fz, ux, uy, uz));
}
// This getter and the ones below write nothing without an engine; callers that may run that early
// must initialise the variables.
void QanEngine::GetListenerPosition(float& x, float& y, float& z) { QAN_FORWARD(, GetListenerPosition(x, y, z)); }
void QanEngine::GetListenerVelocity(float& x, float& y, float& z) { QAN_FORWARD(, GetListenerVelocity(x, y, z)); }
void QanEngine::GetListenerOrientation(float& fx, float& fy, float& fz, float& ux, float& uy, float& uz)
{
    QAN_FORWARD(, GetListenerOrientation(fx, fy, fz, ux, uy, uz));
}
// The type of value selects the overload: the float one accepts numbers 0 and 1, the integer one
// in SetListenerParameterInt accepts 2. Other numbers are ignored.
void QanEngine::SetListenerParameterFloat(int number, float value)
{
    QAN_FORWARD(, SetListenerParameter(number, value));
}
void QanEngine::SetListenerParameterInt(int number, std::int32_t value)
{
    QAN_FORWARD(, SetListenerParameter(number, value));
}
void QanEngine::GetListenerParameterFloat(int number, float& value)
{
    QAN_FORWARD(, GetListenerParameter(number, value));
}
void QanEngine::GetListenerParameterInt(int number, std::int32_t& value)
{
    QAN_FORWARD(, GetListenerParameter(number, value));
}
void QanEngine::SetListenerParameters(const QanListenerParameters& values) { QAN_FORWARD(, SetListenerParameters(values)); }
void QanEngine::GetListenerParameters(QanListenerParameters& values) { QAN_FORWARD(, GetListenerParameters(values)); }

// Without an engine the result is a default-constructed handle, as with the other functions here
// that return handles.
QanDataHandle QanEngine::CreateData(int streamFactory, const void* streamArgument, int decoderFactory,
                                    const void* decoderArgument, int group)
{
    QAN_FORWARD(QanDataHandle(), CreateData(streamFactory, streamArgument, decoderFactory, decoderArgument, group));
}
QanDataHandle QanEngine::CreateDataAsync(int streamFactory, const void* streamArgument, int decoderFactory,
                                         const void* decoderArgument, int group, std::uint32_t loadingFlags)
{
    QAN_FORWARD(QanDataHandle(),
                CreateDataAsync(streamFactory, streamArgument, decoderFactory, decoderArgument, group, loadingFlags));
}
QanDataHandle QanEngine::LoadDataToMemory(const QanDataHandle& data) { QAN_FORWARD(QanDataHandle(), LoadDataToMemory(data)); }
QanDataHandle QanEngine::DecodeData(const QanDataHandle& data) { QAN_FORWARD(QanDataHandle(), DecodeData(data)); }
bool QanEngine::IsDataValid(const QanDataHandle& data) { QAN_FORWARD(false, IsDataValid(data)); }
bool QanEngine::IsDataReady(const QanDataHandle& data) { QAN_FORWARD(false, IsDataReady(data)); }
float QanEngine::GetDataDuration(const QanDataHandle& data) { QAN_FORWARD(0.0f, GetDataDuration(data)); }
void QanEngine::DestroyData(const QanDataHandle& data) { QAN_FORWARD(, DestroyData(data)); }
void QanEngine::DestroyDataGroups(std::uint32_t mask) { QAN_FORWARD(, DestroyDataGroups(mask)); }
void QanEngine::SetDataBank(const QanDataHandle& data, int bank) { QAN_FORWARD(, SetDataBank(data, bank)); }
// -1 is also a value that SetDataUserValue accepts, so it does not prove that the engine is
// absent.
int QanEngine::GetDataUserValue(const QanDataHandle& data) { QAN_FORWARD(-1, GetDataUserValue(data)); }
void QanEngine::SetDataUserValue(const QanDataHandle& data, int value) { QAN_FORWARD(, SetDataUserValue(data, value)); }
int QanEngine::GetDataUserTag(const QanDataHandle& data) { QAN_FORWARD(-1, GetDataUserTag(data)); }
void QanEngine::SetDataUserTag(const QanDataHandle& data, const int* value) { QAN_FORWARD(, SetDataUserTag(data, value)); }

QanEmitterHandle QanEngine::CreateEmitter(const QanDataHandle& data, int priority, const std::int32_t* bufferCount)
{
    QAN_FORWARD(QanEmitterHandle(), CreateEmitter(data, priority, bufferCount));
}
QanEmitterHandle QanEngine::CreatePreparedEmitter(const QanDataHandle& data, int priority,
                                                  const std::int32_t* bufferCount)
{
    QAN_FORWARD(QanEmitterHandle(), CreatePreparedEmitter(data, priority, bufferCount));
}
void QanEngine::DestroyEmitter(const QanEmitterHandle& e) { QAN_FORWARD(, DestroyEmitter(e)); }
bool QanEngine::IsEmitterValid(const QanEmitterHandle& e) { QAN_FORWARD(false, IsEmitterValid(e)); }
bool QanEngine::IsEmitterAlive(const QanEmitterHandle& e) { QAN_FORWARD(false, IsEmitterAlive(e)); }
bool QanEngine::IsEmitterReady(const QanEmitterHandle& e) { QAN_FORWARD(false, IsEmitterReady(e)); }
QanDataHandle QanEngine::GetEmitterData(const QanEmitterHandle& e) { QAN_FORWARD(QanDataHandle(), GetEmitterData(e)); }
int QanEngine::GetEmitterUserValue(const QanEmitterHandle& e) { QAN_FORWARD(-1, GetEmitterUserValue(e)); }
void QanEngine::SetEmitterUserValue(const QanEmitterHandle& e, const int* value) { QAN_FORWARD(, SetEmitterUserValue(e, value)); }

// Starts from the beginning, or from the end when reversed, so a position set earlier is not kept.
// Direction, position and pitch are set before the play call so that playback begins with them in
// place. The fade goes to the play call alone; the pitch change gets a fade of 0.
void QanEngine::PlayEmitter(const QanEmitterHandle& e, bool loop, float fade, bool reverse, float pitch)
{
    // Written out because several calls need the same pointer, while the macro returns after one.
    QanEngineInternal* engine = Internal();
    if (!engine)
        return;
    engine->SetEmitterReverse(e, reverse);
    if (reverse)
        engine->GoToEmitterEnd(e);
    else
        engine->GoToEmitterStart(e);
    engine->SetEmitterPitch(e, pitch, 0.0f);
    engine->PlayEmitter(e, loop, fade);
}
void QanEngine::StopEmitter(const QanEmitterHandle& e, float fade) { QAN_FORWARD(, StopEmitter(e, fade)); }
void QanEngine::PauseEmitter(const QanEmitterHandle& e, float fade) { QAN_FORWARD(, PauseEmitter(e, fade)); }
void QanEngine::ResumeEmitter(const QanEmitterHandle& e, float fade) { QAN_FORWARD(, ResumeEmitter(e, fade)); }
bool QanEngine::IsEmitterPlaying(const QanEmitterHandle& e) { QAN_FORWARD(false, IsEmitterPlaying(e)); }
// True without an engine, so a caller that waits for the end of a sound does not wait forever.
bool QanEngine::IsEmitterDone(const QanEmitterHandle& e) { QAN_FORWARD(true, IsEmitterDone(e)); }
int QanEngine::GetEmitterStatus(const QanEmitterHandle& e) { QAN_FORWARD(0, GetEmitterStatus(e)); }
void QanEngine::SetEmitterPlayPosition(const QanEmitterHandle& e, float seconds)
{
    QAN_FORWARD(, SetEmitterPlayPosition(e, seconds));
}
float QanEngine::GetEmitterPlayPosition(const QanEmitterHandle& e) { QAN_FORWARD(0.0f, GetEmitterPlayPosition(e)); }
// Sets the loop flag, despite the general name.
void QanEngine::SetEmitterOption(const QanEmitterHandle& e, bool loop) { QAN_FORWARD(, SetEmitterLoop(e, loop)); }
void QanEngine::SetEmitterReverse(const QanEmitterHandle& e, bool reverse) { QAN_FORWARD(, SetEmitterReverse(e, reverse)); }
void QanEngine::SetEmitterMusicState(const QanEmitterHandle& e, const char* name)
{
    QAN_FORWARD(, SetEmitterMusicState(e, name));
}
void QanEngine::SetEmitterLabel(const QanEmitterHandle& e, int selector, const char* text)
{
    QAN_FORWARD(, SetEmitterLabel(e, selector, text));
}
void QanEngine::SetEmitterSpareFlag(const QanEmitterHandle& e, bool flag) { QAN_FORWARD(, SetEmitterSpareFlag(e, flag)); }

void QanEngine::SetEmitterGain(const QanEmitterHandle& e, float gain, float fade) { QAN_FORWARD(, SetEmitterGain(e, gain, fade)); }
float QanEngine::GetEmitterGain(const QanEmitterHandle& e) { QAN_FORWARD(0.0f, GetEmitterGain(e)); }
void QanEngine::SetEmitterPitch(const QanEmitterHandle& e, float pitch, float fade)
{
    QAN_FORWARD(, SetEmitterPitch(e, pitch, fade));
}
float QanEngine::GetEmitterPitch(const QanEmitterHandle& e) { QAN_FORWARD(0.0f, GetEmitterPitch(e)); }
void QanEngine::SetEmitterGroup(const QanEmitterHandle& e, std::uint32_t group) { QAN_FORWARD(, SetEmitterGroup(e, group)); }
// 0 is also an ordinary group number, so it cannot serve as an error check.
int QanEngine::GetEmitterGroup(const QanEmitterHandle& e) { QAN_FORWARD(0, GetEmitterGroup(e)); }
void QanEngine::SetEmitterPosition(const QanEmitterHandle& e, float x, float y, float z)
{
    QAN_FORWARD(, SetEmitterPosition(e, x, y, z));
}
void QanEngine::SetEmitterVelocity(const QanEmitterHandle& e, float x, float y, float z)
{
    QAN_FORWARD(, SetEmitterVelocity(e, x, y, z));
}
void QanEngine::SetEmitterDirection(const QanEmitterHandle& e, float x, float y, float z)
{
    QAN_FORWARD(, SetEmitterDirection(e, x, y, z));
}
void QanEngine::GetEmitterPosition(const QanEmitterHandle& e, float& x, float& y, float& z)
{
    QAN_FORWARD(, GetEmitterPosition(e, x, y, z));
}
void QanEngine::GetEmitterVelocity(const QanEmitterHandle& e, float& x, float& y, float& z)
{
    QAN_FORWARD(, GetEmitterVelocity(e, x, y, z));
}
void QanEngine::GetEmitterDirection(const QanEmitterHandle& e, float& x, float& y, float& z)
{
    QAN_FORWARD(, GetEmitterDirection(e, x, y, z));
}
void QanEngine::SetEmitterParameterInt(const QanEmitterHandle& e, int number, std::int32_t value)
{
    QAN_FORWARD(, SetEmitterParameterInt(e, number, value));
}
void QanEngine::GetEmitterParameterInt(const QanEmitterHandle& e, int number, std::int32_t& value)
{
    QAN_FORWARD(, GetEmitterParameterInt(e, number, value));
}
void QanEngine::SetEmitterParameterFloat(const QanEmitterHandle& e, int number, float value)
{
    QAN_FORWARD(, SetEmitterParameterFloat(e, number, value));
}
void QanEngine::GetEmitterParameterFloat(const QanEmitterHandle& e, int number, float& value)
{
    QAN_FORWARD(, GetEmitterParameterFloat(e, number, value));
}
// The array bound is not enforced by the language: values is a plain pointer and the caller must
// supply eight words.
void QanEngine::SetEmitterParameters(const QanEmitterHandle& e, const std::uint32_t values[8])
{
    QAN_FORWARD(, SetEmitterParameters(e, values));
}
void QanEngine::GetEmitterParameters(const QanEmitterHandle& e, std::uint32_t values[8])
{
    QAN_FORWARD(, GetEmitterParameters(e, values));
}

void QanEngine::PauseGroups(std::uint32_t mask, float fade) { QAN_FORWARD(, PauseGroups(mask, fade)); }
void QanEngine::ResumeGroups(std::uint32_t mask, float fade) { QAN_FORWARD(, ResumeGroups(mask, fade)); }
void QanEngine::StopGroups(std::uint32_t mask, float fade) { QAN_FORWARD(, StopGroups(mask, fade)); }
void QanEngine::PlayGroups(std::uint32_t mask, float fade) { QAN_FORWARD(, PlayGroups(mask, fade)); }
// Without an engine the vector is not even cleared, so old entries stay in it.
void QanEngine::GetEmitters(const QanDataHandle& data, std::vector<QanEmitterHandle>& out)
{
    QAN_FORWARD(, GetEmitters(data, out));
}
// The count returned is 0 without an engine, and the array is left untouched.
int QanEngine::GetEmitters(const QanDataHandle& data, QanEmitterHandle* out, int count)
{
    QAN_FORWARD(0, GetEmitters(data, out, count));
}
void QanEngine::GetAllEmitters(std::vector<QanEmitterHandle>& out) { QAN_FORWARD(, GetAllEmitters(out)); }
int QanEngine::GetAllEmitters(QanEmitterHandle* out, int count) { QAN_FORWARD(0, GetAllEmitters(out, count)); }
void QanEngine::GetAllData(std::vector<QanDataHandle>& out) { QAN_FORWARD(, GetAllData(out)); }
int QanEngine::GetAllData(QanDataHandle* out, int count) { QAN_FORWARD(0, GetAllData(out, count)); }
int QanEngine::AddBank(int threshold, int maximumPlaybacks, int behaviour)
{
    QAN_FORWARD(-1, AddBank(threshold, maximumPlaybacks, behaviour));
}
bool QanEngine::ConfigureBank(int index, int threshold, int maximumPlaybacks, int behaviour)
{
    QAN_FORWARD(false, ConfigureBank(index, threshold, maximumPlaybacks, behaviour));
}

#undef QAN_FORWARD

// Fills the factory tables in a fixed order. In empty tables the memory stream gets stream index 0
// and the file stream 1, while raw, WAV, Ogg and Musepack decoders get 0, 1, 2 and 3. Changing the
// order changes the meaning of indexes that callers hold.
void QanRegisterFileKinds(QanEngineInternal& engine)
{
    engine.RegisterStreamFactory(QanCreateMemoryStream);
    engine.RegisterStreamFactory(QanCreateFileStream);
    engine.RegisterDecoderFactory(QanCreateRawDecoder);
    engine.RegisterDecoderFactory(QanCreateWavDecoder);
    engine.RegisterDecoderFactory(QanCreateOggDecoder);
    engine.RegisterDecoderFactory(QanCreateMpcDecoder);
}

// ---- Musepack allocation hooks ----

void* QanMpcAlloc(std::size_t size, const char*, const char*, int) { return QanAllocDebug(size, nullptr, nullptr, 0); }

// Counterpart of QanMpcAlloc: blocks come from QanAllocDebug, so they have to go back through
// QanFree and not through free or delete.
void QanMpcFree(void* block) { QanFree(block); }
