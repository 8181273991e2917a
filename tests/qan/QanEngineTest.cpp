// The public sound engine: its entry points with and without an engine, the
// update threads and their pacing, and sounds from a sound pack played end to
// end while the threads run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "QanTestUtil.h"
#include "support/SoundFileWriters.h"
#include "support/SoundPackWriter.h"
#include "support/TestSupport.h"
#include "qan/QanEngine.h"
#include "qan/QanFileSystem.h"
#include "qan/QanManualDriver.h"
#include "qan/QanSoundPack.h"

namespace {

using namespace std::chrono_literals;

// ---- a replaceable clock and sleep ----

struct FakeTime {
    // Guards the fields below, because the update thread moves the clock and records sleeps while
    // the test thread reads them.
    std::mutex mutex;
    // Stays well away from 0, which QanUpdateThread::SleepAfter takes to mean that no pass came
    // before.
    double now = 1000.0;      // seconds
    double workSeconds = 0.0; // what each callback takes
    std::vector<int> sleeps;
};
FakeTime g_time;

double FakeClock()
{
    std::lock_guard<std::mutex> lock(g_time.mutex);
    return g_time.now;
}

// Records the sleep and lets the clock run on by it (and 0.3 ms more, so
// that no length falls on a whole millisecond); past a few records it
// really waits, so a loop left running does not spin.
void FakeSleep(int ms)
{
    // Copied out under the lock, so that the real wait below happens with the mutex free and
    // Sleeps can go on polling.
    std::size_t recorded = 0;
    {
        std::lock_guard<std::mutex> lock(g_time.mutex);
        g_time.sleeps.push_back(ms);
        g_time.now += (ms + 0.3) / 1000.0;
        recorded = g_time.sleeps.size();
    }
    // The first eight sleeps return at once. The pacing cases look at five, so they finish without
    // real waiting.
    if (recorded > 8)
        std::this_thread::sleep_for(1ms);
}

// Stands in for the update callback: a pass appears to take workSeconds because the fake clock
// moves on by that much while it runs.
void FakeWork(void*, std::int32_t)
{
    std::lock_guard<std::mutex> lock(g_time.mutex);
    g_time.now += g_time.workSeconds;
}

// Sets an absolute time, which may also lie behind the present one; the step test uses this to
// turn the clock back.
void SetFakeNow(double seconds)
{
    std::lock_guard<std::mutex> lock(g_time.mutex);
    g_time.now = seconds;
}

// Puts the fake clock and sleep in place for one scope. Everything lives in g_time, so there can
// be only one at a time, and threads that use the fakes should be stopped before it goes.
class ReplacedClock {
public:
    explicit ReplacedClock(double workMs = 0.0)
    {
        // The shared state is reset before the functions are installed, so no pass can see the
        // time or the sleeps of an earlier test.
        std::lock_guard<std::mutex> lock(g_time.mutex);
        g_time.now = 1000.0;
        g_time.workSeconds = workMs / 1000.0;
        g_time.sleeps.clear();
        QanSetTimeFunctions(&FakeClock, &FakeSleep);
    }
    ~ReplacedClock() { QanSetTimeFunctions(nullptr, nullptr); }
    // A copy would take the fakes away in its destructor while the first object still counts on
    // them.
    ReplacedClock(const ReplacedClock&) = delete;
    ReplacedClock& operator=(const ReplacedClock&) = delete;

    // The first count sleeps, once that many were taken.
    std::vector<int> Sleeps(std::size_t count)
    {
        // The limit is measured on the real clock, as the fake one moves only when the thread
        // under test works or sleeps.
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard<std::mutex> lock(g_time.mutex);
                // Later sleeps are appended behind these, so the first count entries stay the same
                // however far the thread has run on.
                if (g_time.sleeps.size() >= count)
                    return std::vector<int>(g_time.sleeps.begin(), g_time.sleeps.begin() + count);
            }
            std::this_thread::sleep_for(1ms);
        }
        // A timeout gives an empty list, which fails the caller's comparison instead of hanging
        // the test.
        return {};
    }
};

// ---- update threads ----

TEST(QanUpdateThreadTest, SleepsMakeUpThePassesToAboutThirtyASecond)
{
    // The values fit 66 less the whole milliseconds since the previous pass and less those of the
    // work, held between 1 and 33. With 5.3 ms of work and a sleep of 33, passes start 5.3 + 33.3
    // = 38.6 ms apart, so 66 - 38 - 5 = 23; after that sleep it is 28.6 ms, so 66 - 28 - 5 = 33.
    // With 40.3 ms of work nothing is left and the sleep stays at 1.
    const struct {
        double workMs;
        std::vector<int> sleeps;
    } cases[] = {
        {0.0, {1, 33, 33, 33, 33}},
        // 38 ms before and 5 ms of work: 23; 28 and 5: 33.
        {5.3, {1, 33, 23, 33, 23}},
        {40.3, {1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workMs);
        // The clock has to be in place before the thread starts, since the first pass may run at
        // once. It is also destroyed after the thread.
        ReplacedClock clock(c.workMs);
        QanUpdateThread thread(&FakeWork, nullptr, 0, "pace");
        EXPECT_EQ(clock.Sleeps(c.sleeps.size()), c.sleeps);
        thread.Stop();
    }
}

TEST(QanUpdateThreadTest, NamesAndThreadsThatNeverStart)
{
    const std::string longName(80, 'n');
    QanUpdateThread named(&FakeWork, nullptr, 0, longName.c_str());
    // Names are cut to 63 characters, so the 80 given here lose their last 17.
    EXPECT_EQ(std::string(named.GetName()), longName.substr(0, 63));
    QanUpdateThread unnamed(&FakeWork, nullptr, 0, nullptr);
    EXPECT_STREQ(unnamed.GetName(), "QanThread");
    EXPECT_TRUE(unnamed.HasThread());
    unnamed.Stop();
    EXPECT_FALSE(unnamed.HasThread());
    // Stopping a thread that has already stopped has to be harmless, as owners may stop it by hand
    // and again on destruction.
    unnamed.Stop();

    // Without a callback there is nothing to run, so the object exists but starts no thread.
    QanUpdateThread idle(nullptr, nullptr, 0, "idle");
    EXPECT_FALSE(idle.HasThread());
}

TEST(QanUpdateThreadTest, SleepAfterTruncatesEachLengthOnItsOwn)
{
    // A previous time of 0 decides the result by itself; the huge other times play no part.
    EXPECT_EQ(QanUpdateThread::SleepAfter(0.0, 1e9, 1e9), 1);  // no previous pass
    EXPECT_EQ(QanUpdateThread::SleepAfter(1.0, 1.0389, 1.0439), 23);  // 38.9 → 38, 5.0 → 5
    EXPECT_EQ(QanUpdateThread::SleepAfter(1.0, 1.0659, 1.0659), 1);  // 65 → 1 left
    // Nothing has elapsed, so the full 66 would be left, but one sleep is limited to 33.
    EXPECT_EQ(QanUpdateThread::SleepAfter(1.0, 1.0, 1.0), 33);
}

// ---- the public engine ----

// The manual driver, counting the emitter passes that reach it.
class CountingDriver : public QanManualDriver {
public:
    // Only records the call and does not pass it on to the manual driver. The step is stored
    // before the count goes up, so a reader that sees the new count also finds its step.
    void Update(float dt) override
    {
        lastStep.store(dt);
        updates.fetch_add(1);
    }
    // Static, because the engine creates the driver itself through the factory and the counts must
    // be readable without reaching for that object. Atomic, because the emitter thread writes them
    // while tests read.
    static std::atomic<float> lastStep;
    static std::atomic<int> updates;
};
// No real step is negative, so -1 shows that no pass has come through yet.
std::atomic<float> CountingDriver::lastStep{-1.0f};
std::atomic<int> CountingDriver::updates{0};

QanDriver* MakeCountingDriver() { return new CountingDriver(); }

// Gives each test a fresh public engine on the counting driver with both update threads already
// running. Tests that check exact passes or look inside objects call ByHand first.
class PublicEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory must be set before the engine initializes, because that is when the driver
        // is made.
        QanEngineInternal::SetDriverFactory(&MakeCountingDriver);
        // Cleared before Initialize starts the threads, whose first passes would otherwise be lost
        // from the count.
        CountingDriver::updates.store(0);
        engine = QanEngine::GetInstance();
        engine->Initialize();
    }
    void TearDown() override
    {
        // Some tests have destroyed the engine themselves by now, so this also runs with none
        // left.
        QanEngine::Destroy();
        QanEngineInternal::SetDriverFactory(nullptr);
    }
    // Passes run by hand from here on.
    void ByHand() { engine->StopThreads(); }
    // The lock covers only the lookup, not the use of the returned pointer. Callers stop the
    // threads first, so no pass can remove the emitter under them.
    static QanEmitter* Emitter(const QanEmitterHandle& handle)
    {
        QanEngineInternal* internal = QanEngineInternal::GetInstance();
        internal->m_emitterLock.LockRead();
        QanEmitter* e = internal->FindEmitter(handle);
        internal->m_emitterLock.UnlockRead();
        return e;
    }
    // The cast holds only while MakeCountingDriver is the factory; the SDL test changes the
    // factory and does not call this.
    static CountingDriver* Driver()
    {
        return static_cast<CountingDriver*>(QanEngineInternal::GetInstance()->GetDriver());
    }
    static QanDataHandle Wav(const std::vector<std::int16_t>& samples, int channels = 2)
    {
        // These bytes end with the function while the returned data lives on, so the data has to
        // rest on a copy taken during CreateData. The const_cast is there only because the
        // descriptor has a non-const pointer.
        const auto bytes = testsupport::PcmWav(static_cast<std::uint16_t>(channels), 44100, samples);
        QanMemoryDescriptor descriptor{const_cast<std::uint8_t*>(bytes.data()),
                                       static_cast<std::int32_t>(bytes.size()), 1, 0};
        return QanEngine::CreateData(0, &descriptor, 1, nullptr, 0);
    }
    static QanDataHandle Tone(std::uint32_t frames) { return Wav(testsupport::TestSignal(2, 44100, frames)); }

    QanEngine* engine = nullptr;
};

TEST_F(PublicEngine, WithoutAnEngineEveryEntryPointGivesItsAbsentResult)
{
    // Real objects are made and one is played first, so the handles tested below once named
    // something and are not merely empty.
    QanDataHandle data = Tone(4410);
    QanEmitterHandle emitter = QanEngine::CreateEmitter(data, 0, nullptr);
    QanEngine::PlayEmitter(emitter, true, 0.0f, false, 1.0f);
    ASSERT_TRUE(QanEngine::IsEmitterValid(emitter));
    // The engine member points to nothing valid from here until GetInstance is called again, so
    // only static functions are used in between.
    QanEngine::Destroy();  // with handles still held

    EXPECT_TRUE(QanEngine::IsDriverSuspended());
    EXPECT_TRUE(QanEngine::IsEmitterDone(emitter));
    EXPECT_FALSE(QanEngine::IsEmitterPlaying(emitter));
    EXPECT_FALSE(QanEngine::IsEmitterValid(emitter));
    EXPECT_FALSE(QanEngine::IsDataValid(data));
    EXPECT_EQ(QanEngine::GetDriverValue(), -1);
    EXPECT_FALSE(QanEngine::QueryDriver(0));
    EXPECT_EQ(QanEngine::AddBank(0, 1, 0), -1);
    EXPECT_FALSE(QanEngine::ConfigureBank(0, 0, 1, 0));
    EXPECT_EQ(QanEngine::GetEmitterUserValue(emitter), -1);
    EXPECT_EQ(QanEngine::GetDataUserValue(data), -1);
    EXPECT_EQ(QanEngine::GetDataUserTag(data), -1);
    EXPECT_EQ(QanEngine::RegisterStreamFactory(QanCreateMemoryStream), -1);
    EXPECT_EQ(QanEngine::RegisterDecoderFactory(QanCreateWavDecoder), -1);
    EXPECT_EQ(QanEngine::GetMasterGain(), 0.0f);
    EXPECT_EQ(QanEngine::GetEmitterStatus(emitter), 0);
    EXPECT_TRUE(QanEngine::CreateEmitter(data, 0, nullptr).IsEmpty());
    EXPECT_TRUE(QanEngine::GetEmitterData(emitter).IsEmpty());
    QanMemoryDescriptor none{nullptr, 0, 0, 0};
    EXPECT_TRUE(QanEngine::CreateData(0, &none, 1, nullptr, 0).IsEmpty());
    // Calls that fill in a caller's variables leave them as they were, which the odd starting
    // values 7 and 5 make visible.
    QanEngineInfo info{7, 7, 7, 7};
    QanEngine::GetEngineInfo(info);
    EXPECT_EQ(info.dataCount, 7);
    float x = 5.0f, y = 5.0f, z = 5.0f;
    QanEngine::GetListenerPosition(x, y, z);
    EXPECT_EQ(x, 5.0f);
    QanEmitterHandle listed[2];
    EXPECT_EQ(QanEngine::GetAllEmitters(listed, 2), 0);
    // Setters and handles stay inert.
    QanEngine::StopEmitter(emitter, 0.0f);
    QanEngine::SetMasterGain(0.5f, 0.0f);
    QanEngine::UpdateSources();
    // Handles can still be copied, assigned over and destroyed when the engine they came from is
    // gone.
    QanEmitterHandle copy = emitter;
    copy = QanEmitterHandle();
    QanDataHandle dataCopy(data);

    // A later engine starts afresh and knows nothing of the old handles.
    engine = QanEngine::GetInstance();
    engine->Initialize();
    EXPECT_FALSE(QanEngine::IsDriverSuspended());
    EXPECT_FALSE(QanEngine::IsEmitterValid(emitter));
    EXPECT_FALSE(QanEngine::IsDataValid(dataCopy));
}

TEST_F(PublicEngine, InitializeRegistersTheKindsAndStartsBothThreads)
{
    ASSERT_NE(engine->GetEmitterThread(), nullptr);
    ASSERT_NE(engine->GetSourceThread(), nullptr);
    EXPECT_STREQ(engine->GetEmitterThread()->GetName(), "QanEngine::UpdateEmitters");
    EXPECT_STREQ(engine->GetSourceThread()->GetName(), "QanEngine::UpdateSources");
    EXPECT_FALSE(QanEngine::QueryDriver(3));
    EXPECT_EQ(QanEngine::GetDriverValue(), 1);
    // Streams 0 and 1, decoders 0 to 5 are taken.
    EXPECT_EQ(QanEngine::RegisterStreamFactory(QanCreateMemoryStream), 2);
    // Registration returns the next free number, and that number is what CreateData takes to
    // choose a decoder.
    EXPECT_EQ(QanEngine::RegisterDecoderFactory(QanCreateWavDecoder), 6);
    // Interactive music gives data that no emitter can play; 5 is empty.
    const std::vector<std::uint8_t> bytes(64, 1);
    QanMemoryDescriptor descriptor{const_cast<std::uint8_t*>(bytes.data()), 64, 1, 0};
    EXPECT_TRUE(QanEngine::CreateData(0, &descriptor, 5, nullptr, 0).IsEmpty());

    const auto until = std::chrono::steady_clock::now() + 5s;
    // The count is awaited with a limit, as the time the threads need to get going depends on the
    // machine.
    while (CountingDriver::updates.load() < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(CountingDriver::updates.load(), 3);
    // A second start leaves no thread without its owner.
    QanUpdateThread* emitterThread = engine->GetEmitterThread();
    engine->Initialize();
    EXPECT_EQ(engine->GetEmitterThread(), emitterThread);

    // Once stopped, no pass runs unless the host runs one; destruction then
    // stops nothing twice.
    ByHand();
    EXPECT_EQ(engine->GetEmitterThread(), nullptr);
    EXPECT_EQ(engine->GetSourceThread(), nullptr);
    // Read after StopThreads, so no pass is still under way. The 80 ms that follow would hold at
    // least two more passes if a thread were left.
    const int passes = CountingDriver::updates.load();
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(CountingDriver::updates.load(), passes);
    engine->Update();
    EXPECT_EQ(CountingDriver::updates.load(), passes + 1);
    engine->StopThreads();
}

TEST_F(PublicEngine, EmitterStepIsTheClockSinceTheLastStepAndNeverNegative)
{
    ByHand();
    // One second past the stored time, so the first fake pass moves forward whatever the real
    // clock said. The threads must be stopped before this is read, or they would change it.
    const double start = engine->GetLastUpdateTime() + 1.0;
    ReplacedClock clock;
    SetFakeNow(start);
    engine->UpdateEmitters();
    EXPECT_EQ(engine->GetLastUpdateTime(), start);
    engine->UpdateEmitters();  // the clock stands
    EXPECT_EQ(CountingDriver::lastStep.load(), 0.0f);
    SetFakeNow(start - 1.0);  // behind the stored time
    engine->UpdateEmitters();
    EXPECT_EQ(CountingDriver::lastStep.load(), 0.0f);
    // The stored time does not follow the clock backwards. If it did, the next pass would measure
    // 1.04 s instead of 0.04 s.
    EXPECT_EQ(engine->GetLastUpdateTime(), start);
    SetFakeNow(start + 0.04);
    engine->UpdateEmitters();
    EXPECT_NEAR(CountingDriver::lastStep.load(), 0.04f, 1e-5f);
}

TEST_F(PublicEngine, StatusFollowsTheFadeIn)
{
    ByHand();
    const double start = engine->GetLastUpdateTime() + 1.0;
    ReplacedClock clock;
    SetFakeNow(start);
    // Brings the stored time up to start before the sound is played. Without it the first step
    // below would be 1.1 s and skip the whole fade.
    engine->Update();
    QanDataHandle data = Tone(44100);
    QanEmitterHandle e = QanEngine::CreateEmitter(data, 0, nullptr);
    QanEngine::PlayEmitter(e, true, 0.25f, false, 1.0f);
    EXPECT_TRUE(QanEngine::IsEmitterPlaying(e));
    // No pass has seen the emitter yet, so it reports 4 although it already counts as playing.
    EXPECT_EQ(QanEngine::GetEmitterStatus(e), 4);
    EXPECT_FALSE(QanEngine::IsEmitterDone(e));
    std::vector<int> statuses;
    // Five passes of 0.1 s reach past the 0.25 s fade: the first, at 0.1 s, is still inside it and
    // the last, at 0.5 s, is well beyond.
    for (int i = 1; i <= 5; ++i) {
        SetFakeNow(start + 0.1 * i);
        engine->Update();
        statuses.push_back(QanEngine::GetEmitterStatus(e));
    }
    EXPECT_EQ(statuses.front(), 17);
    EXPECT_EQ(statuses.back(), 1);
    // Sorted when read backwards means the status never rises from one pass to the next, whatever
    // values lie between 17 and 1.
    EXPECT_TRUE(std::is_sorted(statuses.rbegin(), statuses.rend()));
    QanEngine::PauseEmitter(e, 0.0f);
    SetFakeNow(start + 1.0);
    engine->Update();
    EXPECT_EQ(QanEngine::GetEmitterStatus(e), 2);
}

TEST_F(PublicEngine, PlayTurnsAroundAndSetsThePitchAtOnce)
{
    ByHand();
    QanDataHandle data = Tone(4410);
    QanEmitterHandle e = QanEngine::CreateEmitter(data, 0, nullptr);
    QanEngine::PlayEmitter(e, false, 0.0f, true, 1.5f);
    QanEmitter* emitter = Emitter(e);
    ASSERT_NE(emitter, nullptr);
    // PlayEmitter writes these fields directly: no pass has run since the emitter was made, and
    // the start is still pending.
    EXPECT_EQ(emitter->m_reverse, 1);
    EXPECT_EQ(emitter->m_startPosition, 1);
    EXPECT_EQ(emitter->m_startPending, 1);
    EXPECT_EQ(QanEngine::GetEmitterPitch(e), 1.5f);
    // A ramp of no length means the pitch does not glide up from its old value.
    EXPECT_EQ(emitter->m_pitchRamp.duration, 0.0f);
    QanEngine::PlayEmitter(e, false, 0.0f, false, 1.0f);
    EXPECT_EQ(emitter->m_reverse, 0);
    EXPECT_EQ(emitter->m_startPosition, 0);
}

TEST_F(PublicEngine, PendingObjectsAreValidBeforeTheyAreCounted)
{
    ByHand();
    QanDataHandle data = Tone(4410);
    QanEngineInfo info{};
    QanEngine::GetEngineInfo(info);
    // New data waits until a source pass takes it in. It is missing from the count until then, but
    // its handle already works.
    EXPECT_EQ(info.dataCount, 0);
    EXPECT_TRUE(QanEngine::IsDataValid(data));
    QanEngine::UpdateSources();
    QanEmitterHandle e = QanEngine::CreateEmitter(data, 0, nullptr);
    QanEngine::PlayEmitter(e, true, 0.0f, false, 1.0f);
    QanEngine::GetEngineInfo(info);
    EXPECT_EQ(info.dataCount, 1);
    // The emitter waits in the same way, and only the Update below brings it into the counts.
    EXPECT_EQ(info.emitterCount, 0);
    EXPECT_TRUE(QanEngine::IsEmitterValid(e));
    engine->Update();
    QanEngine::GetEngineInfo(info);
    EXPECT_EQ(info.emitterCount, 1);
    EXPECT_EQ(info.playingCount, 1);
    EXPECT_EQ(info.reserved, -1);
}

TEST_F(PublicEngine, OutOfRangeNumbersLeaveOutputsAlone)
{
    ByHand();
    QanDataHandle data = Tone(4410);
    QanEmitterHandle e = QanEngine::CreateEmitter(data, 0, nullptr);
    QanEngine::SetEmitterParameterFloat(e, 3, 2.5f);
    for (int number : {0, 8}) {
        // The marker shows that the getter writes nothing; a stored 9 or a default of 0 would both
        // replace it.
        float value = -7.0f;
        QanEngine::SetEmitterParameterFloat(e, number, 9.0f);
        QanEngine::GetEmitterParameterFloat(e, number, value);
        EXPECT_EQ(value, -7.0f) << number;
    }
    float value = 0.0f;
    QanEngine::GetEmitterParameterFloat(e, 3, value);
    EXPECT_EQ(value, 2.5f);
    std::int32_t integer = -7;
    // This number was never set as an integer, and the output is left alone here too.
    QanEngine::GetEmitterParameterInt(e, 1, integer);
    EXPECT_EQ(integer, -7);
    float listener = -7.0f;
    QanEngine::GetListenerParameterFloat(2, listener);
    EXPECT_EQ(listener, -7.0f);

    EXPECT_EQ(QanEngine::GetGroupGain(32), 0.0f);
    // The setter takes a mask with one bit for each group, while the getter takes the group's
    // number: bit 5 is read back as group 5.
    QanEngine::SetGroupGain(1u << 5, 0.5f, 0.0f);
    EXPECT_EQ(QanEngine::GetGroupGain(5), 0.5f);
    QanEngine::SetEmitterGroup(e, 40);
    EXPECT_EQ(QanEngine::GetEmitterGroup(e), 0);

    // An empty label keeps the one waiting for the driver source.
    QanEngine::SetEmitterLabel(e, 0, "horn");
    QanEngine::SetEmitterLabel(e, 0, "");
    QanEngine::SetEmitterLabel(e, 1, "other");
    ASSERT_NE(Emitter(e)->m_pendingLabel, nullptr);
    EXPECT_STREQ(Emitter(e)->m_pendingLabel, "horn");
    QanEngine::SetEmitterSpareFlag(e, true);
    EXPECT_EQ(Emitter(e)->m_spareFlag, 1);
}

TEST_F(PublicEngine, DestroyedObjectsGiveTheirNotFoundResults)
{
    ByHand();
    QanDataHandle data = Tone(4410);
    QanEmitterHandle e = QanEngine::CreateEmitter(data, 0, nullptr);
    // Both handles name the same emitter, so destroying it through one has to show through the
    // other.
    QanEmitterHandle copy = e;
    const int value = 12;
    // The emitter's value is handed over by address and read back as an int, whereas the data's
    // value further down is passed directly.
    QanEngine::SetEmitterUserValue(e, &value);
    QanEngine::PlayEmitter(e, true, 0.0f, false, 1.0f);
    engine->Update();
    EXPECT_EQ(QanEngine::GetEmitterUserValue(copy), 12);
    QanEngine::DestroyEmitter(e);
    // No pass runs between the destruction and these checks, so the results must change at once.
    for (const QanEmitterHandle* h : {&e, &copy}) {
        EXPECT_FALSE(QanEngine::IsEmitterValid(*h));
        EXPECT_TRUE(QanEngine::IsEmitterDone(*h));
        EXPECT_FALSE(QanEngine::IsEmitterPlaying(*h));
        EXPECT_EQ(QanEngine::GetEmitterStatus(*h), 0);
        EXPECT_EQ(QanEngine::GetEmitterUserValue(*h), -1);
        EXPECT_TRUE(QanEngine::GetEmitterData(*h).IsEmpty());
    }
    QanEngine::SetDataUserValue(data, 4);
    EXPECT_EQ(QanEngine::GetDataUserValue(data), 4);
    QanEngine::DestroyData(data);
    engine->Update();
    EXPECT_FALSE(QanEngine::IsDataValid(data));
    EXPECT_EQ(QanEngine::GetDataUserValue(data), -1);
    EXPECT_EQ(QanEngine::GetDataDuration(data), 0.0f);
}

// ---- sounds from a pack, end to end ----

// A stereo tone without a zero sample, so that silence between blocks can
// be told apart and dropped.
std::vector<std::int16_t> NonZeroTone(std::uint32_t frames)
{
    // Left runs from 1000 to 20999 and right from -1000 to -20999. Frame 1 is 1037 and -1053; at
    // frame 541 the left product 20017 wraps to 17 and gives 1017. Neither channel repeats a value
    // within 20000 frames, so a match in the output can lie at one place only.
    std::vector<std::int16_t> tone(static_cast<std::size_t>(frames) * 2);
    for (std::uint32_t k = 0; k < frames; ++k) {
        tone[2 * k] = static_cast<std::int16_t>(1000 + (k * 37) % 20000);
        // The remainder is made an int before it is subtracted, since unsigned arithmetic would
        // not give a negative number.
        tone[2 * k + 1] = static_cast<std::int16_t>(-1000 - static_cast<int>((k * 53) % 20000));
    }
    return tone;
}

std::vector<std::int16_t> WithoutSilence(const std::vector<std::int16_t>& samples)
{
    // Zeros are dropped one by one without regard to channels. Left and right stay paired only
    // because the tone has no zero in either.
    std::vector<std::int16_t> out;
    for (std::int16_t s : samples)
        if (s != 0)
            out.push_back(s);
    return out;
}

// A pack naming the tone "Horn" and a WAV of it, in a folder of their own.
struct PackFolder {
    PackFolder()
    {
        // The folder and the tone are members with their own initializers, so both are ready
        // before this body runs.
        EXPECT_TRUE(testsupport::WriteFile(dir.file("Horn.wav"), testsupport::PcmWav(2, 44100, tone)));
        testsupport::SoundPackWriter pack;
        pack.group({{"uid", "1"}, {"bus", "fx"}, {"name", "effects"}});
        // Wind has no file on disk and comes first, so finding Horn proves that the label is
        // looked up rather than the first entry taken.
        pack.sound({{"uid", "0"}, {"label", "Wind"}, {"format", "ogg"}});
        pack.sound({{"uid", "1"}, {"group", "1"}, {"label", "Horn"}, {"format", "pcm"}, {"loadingflags", "none"}});
        EXPECT_TRUE(pack.writeTo(dir.file("sounds.xml")));
    }
    // Loads the pack through the engine's file system and starts the sound.
    QanEmitterHandle Play(QanSoundPack& pack)
    {
        // The pack and the WAV are both opened by bare name, so their folder must be known before
        // either is loaded.
        QanFileSystem::GetInstance()->PushDirectory(dir.file("").c_str());
        EXPECT_TRUE(pack.LoadXml("sounds.xml"));
        // The pack spells the label Horn; the lookup ignores case.
        const int uid = pack.GetSoundByLabel("horn");
        const char* file = nullptr;
        int format = 0, group = 0, bank = 0, flags = 0;
        EXPECT_TRUE(pack.GetSoundLoadInfo(uid, file, format, group, bank, flags));
        EXPECT_STREQ(file, "Horn.wav");  // the label and the format's extension
        // Kept in a member, so the data handle outlives this call while the emitter plays.
        data = QanCreateDataWithFlags(file, format, static_cast<std::uint32_t>(flags), group);
        QanEmitterHandle e = QanEngine::CreateEmitter(data, 0, nullptr);
        QanEngine::SetEmitterGroup(e, static_cast<std::uint32_t>(group));
        QanEngine::PlayEmitter(e, false, 0.0f, false, 1.0f);
        return e;
    }
    // The caller's function runs between checks and has to keep the sound moving: the manual
    // driver plays only when its buffer is pulled, while a real output needs nothing but time.
    // False means ten seconds passed.
    static bool WaitDone(const QanEmitterHandle& e, const std::function<void()>& meanwhile)
    {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until) {
            if (QanEngine::IsEmitterDone(e))
                return true;
            meanwhile();
        }
        return false;
    }
    // Everything but the faded last block.
    std::vector<std::int16_t> Head() const { return {tone.begin(), tone.end() - 2 * 1024}; }

    testsupport::TempDir dir;
    std::vector<std::int16_t> tone = NonZeroTone(11025);
    QanDataHandle data;
};

TEST_F(PublicEngine, PackSoundPlaysIntoTheManualDriverWhileTheThreadsRun)
{
    PackFolder folder;
    QanSoundPack pack;
    QanEmitterHandle e = folder.Play(pack);
    ASSERT_TRUE(QanEngine::IsEmitterValid(e));
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> block(1024);
    EXPECT_TRUE(PackFolder::WaitDone(e, [&] {
        // Pulls 512 stereo frames into the 1024 samples, then gives the update threads time to
        // prepare more. Blocks pulled too early hold silence, which is removed before the
        // comparison.
        Driver()->FillBuffer(block.data(), 512);
        out.insert(out.end(), block.begin(), block.end());
        std::this_thread::sleep_for(2ms);
    }));
    const auto heard = WithoutSilence(out);
    const auto head = folder.Head();
    // The comparison below reads head.size() samples from heard without checking its end, so a
    // shorter result must stop the test here.
    ASSERT_GE(heard.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), heard.begin()));
}

TEST_F(PublicEngine, PackSoundReachesTheSdlDiskOutput)
{
    // The engine from SetUp already holds the counting driver, so it has to go before another
    // driver can be chosen.
    QanEngine::Destroy();
    testsupport::TempDir out;
    const std::string file = out.file("out.raw");
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    // Copied into a string, because the pointer from getenv may no longer hold once setenv changes
    // the variable.
    const std::string savedDriver = saved ? saved : "";
    // Both variables must be set before Initialize, as SDL reads them when it opens the audio
    // output.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    QanEngineInternal::SetDriverFactory(nullptr);
    engine = QanEngine::GetInstance();
    engine->Initialize();
    {
        PackFolder folder;
        QanSoundPack pack;
        QanEmitterHandle e = folder.Play(pack);
        EXPECT_TRUE(PackFolder::WaitDone(e, [] { std::this_thread::sleep_for(5ms); }));
        // The emitter can be done before its last samples are written, so the output gets a little
        // longer. Destroying the engine then ends the writing before the file is read.
        std::this_thread::sleep_for(100ms);
        QanEngine::Destroy();
        const auto written = WithoutSilence(qantest::AsSamples(testsupport::ReadFile(file)));
        const auto head = folder.Head();
        // Searches the whole output, as the tone need not be its first sound. An EXPECT rather
        // than an ASSERT, so that the environment is still restored below.
        EXPECT_NE(std::search(written.begin(), written.end(), head.begin(), head.end()), written.end())
            << written.size() << " samples written";
    }
    if (savedDriver.empty())
        unsetenv("SDL_AUDIODRIVER");
    else
        setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
    unsetenv("SDL_DISKAUDIOFILE");
}

// Two game threads use the public calls while both update threads and a
// mixer run; the engine then goes with handles still held.
TEST_F(PublicEngine, GameThreadsAgainstTheUpdateThreads)
{
    // Both game threads make emitters over this one data object, while each round also makes data
    // of its own.
    QanDataHandle shared = Tone(2000);
    std::atomic<bool> mixing{true};
    std::thread mixer([&] {
        std::vector<std::int16_t> block(1024);
        while (mixing.load()) {
            Driver()->FillBuffer(block.data(), 512);
            std::this_thread::sleep_for(1ms);
        }
    });
    std::vector<QanEmitterHandle> kept[2];
    std::vector<std::thread> game;
    for (int t = 0; t < 2; ++t) {
        // The thread number is captured by value, since the loop changes t while the threads run.
        game.emplace_back([&, t] {
            for (int i = 0; i < 30; ++i) {
                QanDataHandle own = Tone(300 + 50 * t);
                QanEmitterHandle a = QanEngine::CreateEmitter(shared, i % 4, nullptr);
                QanEmitterHandle b = QanEngine::CreatePreparedEmitter(own, 0, nullptr);
                QanEngine::PlayEmitter(a, i % 2 == 0, 0.01f, i % 3 == 0, 1.0f + 0.1f * t);
                // Played without any pass in between, so the update threads may meet this emitter
                // at any stage of its setup.
                QanEngine::PlayEmitter(b, false, 0.0f, false, 1.0f);
                QanEngine::SetEmitterGain(a, 0.5f, 0.02f);
                QanEngine::SetEmitterPosition(b, 1.0f, 0.0f, static_cast<float>(i));
                QanEngine::SetGroupGain(1u << t, 0.8f, 0.05f);
                QanEngine::SetListenerPosition(0.0f, static_cast<float>(i), 0.0f);
                if (i % 3 == 0)
                    QanEngine::StopEmitter(a, 0.0f);
                if (i % 5 == 0)
                    QanEngine::PauseGroups(1u << t, 0.0f);
                // Each pause is undone one round later: rounds 0, 5 and so on pause the thread's
                // own group and rounds 1, 6 and so on resume it.
                if (i % 5 == 1)
                    QanEngine::ResumeGroups(1u << t, 0.0f);
                if (i % 7 == 0)
                    QanEngine::DestroyEmitter(b);
                // In rounds 11 and 22 the emitter b was not destroyed above, so its data is
                // destroyed while b may still be playing it.
                if (i % 11 == 0)
                    QanEngine::DestroyData(own);
                std::vector<QanEmitterHandle> listed;
                QanEngine::GetAllEmitters(listed);
                QanEngineInfo info{};
                QanEngine::GetEngineInfo(info);
                // In every seventh round b is already destroyed, so this also asks about a dead
                // handle.
                QanEngine::IsEmitterPlaying(b);
                QanEngine::GetEmitterStatus(a);
                // Rounds 0, 10 and 20 keep a handle, three for each thread. Each thread writes
                // only to its own list, so no lock is needed.
                if (i % 10 == 0)
                    kept[t].push_back(a);
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    for (auto& thread : game)
        thread.join();
    // The mixer goes on until the game threads are done and is joined before Destroy, because it
    // uses the driver that belongs to the engine.
    mixing.store(false);
    mixer.join();
    QanEngine::Destroy();
    for (auto& handles : kept)
        for (const auto& h : handles) {
            EXPECT_FALSE(QanEngine::IsEmitterValid(h));
            QanEngine::StopEmitter(h, 0.0f);
        }
    EXPECT_FALSE(QanEngine::IsDataValid(shared));
}

} // namespace
