// Emitters: the fade state machine, streaming from their data, seeking, the
// interactive-music feed, and playback end to end on the manual driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "QanEngineFixture.h"

namespace {

using qantest::EngineFixture;
using testsupport::FrameIndexSamples;
using testsupport::PcmWav;
using testsupport::TempDir;
using testsupport::WriteFile;

// WAV decoding that can be held inside a cursor's open and reads, as a slow
// or damaged stream holds a real decoder.
struct DecoderGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    // Counts the threads inside Pass. With the gate open, a thread raises and lowers it under one
    // hold of the mutex, so another holder of the mutex sees it above zero only if someone has
    // been blocked by a closed gate.
    int waiting = 0;

    // Announces the caller before blocking, so AwaitWaiter finds a thread that arrived earlier as
    // well as one that comes later. The wait releases the mutex while it sleeps, which lets Open
    // and AwaitWaiter in.
    void Pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [this] { return !closed; });
        --waiting;
    }
    void Close()
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = false;
        changed.notify_all();
    }
    bool AwaitWaiter()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return waiting > 0; });
    }
};

// One gate serves all gated decoders and cursors, since the factory below is a plain function that
// gets no test state. It starts open, so cursors run through it until a test closes it. That test
// has to open it again before joining the thread it holds.
DecoderGate g_gate;

class GatedCursor : public QanCursor {
public:
    GatedCursor(QanDecoder* decoder, QanCursor* inner) : QanCursor(decoder, inner->GetReader()), m_inner(inner)
    {
        SetFormat(inner->GetFormat());
    }
    std::int32_t Read(void* dst, std::int32_t bytes) override
    {
        g_gate.Pass();
        return m_inner->Read(dst, bytes);
    }
    bool IsPlaying() override { return m_inner->IsPlaying(); }
    int Seek(std::int32_t frame) override { return m_inner->Seek(frame); }
    void SetLooping(bool looping) override { m_inner->SetLooping(looping); }

    QanCursor* m_inner;
};

class GatedDecoder : public QanDecoder {
public:
    ~GatedDecoder() override { delete m_wav; }
    QanCursor* CreateCursor(QanStreamReader* reader) override
    {
        // Comes before the WAV cursor is made, which is how a test stops a pass in the middle of
        // an open. If the WAV decoder makes no cursor, null is passed on instead of a wrapper
        // around nothing.
        g_gate.Pass();
        QanCursor* inner = m_wav->CreateCursor(reader);
        return inner ? new GatedCursor(this, inner) : nullptr;
    }
    void DestroyCursor(QanCursor* cursor) override
    {
        // The cast holds because CreateCursor makes nothing but GatedCursor objects. The inner
        // cursor goes first, while the wrapper still has the pointer to it, and a null cursor is
        // ignored.
        if (auto* gated = static_cast<GatedCursor*>(cursor)) {
            m_wav->DestroyCursor(gated->m_inner);
            delete gated;
        }
    }
    std::int32_t GetKind() override { return 1; }
    const QanSoundFormat* GetFixedFormat() override { return nullptr; }

    QanDecoder* m_wav = QanCreateWavDecoder(nullptr);
};

QanDecoder* CreateGatedDecoder(const void*) { return new GatedDecoder(); }

class Emitters : public EngineFixture {
protected:
    // Returns an emitter that has settled at full gain, as the zero fade leaves nothing to ramp.
    // StopFadesShortenButNeverLengthen builds on this when it expects 0.9 after a tenth of a
    // one-second fade.
    QanEmitterHandle Started(const QanDataHandle& data, bool loop = true)
    {
        QanEmitterHandle e = engine->CreateEmitter(data, 0, nullptr);
        engine->PlayEmitter(e, loop, 0.0f);
        engine->Update(0.1f);
        engine->Update(0.1f);
        return e;
    }
};

TEST_F(Emitters, FadeInRisesOverFiveUpdates)
{
    QanDataHandle data = MonoWav(22050);
    QanEmitterHandle e = engine->CreateEmitter(data, 0, nullptr);
    engine->PlayEmitter(e, true, 0.5f);
    EXPECT_TRUE(engine->IsEmitterPlaying(e));
    EXPECT_EQ(engine->GetEmitterStatus(e), 4);
    for (int i = 1; i <= 5; ++i) {
        engine->Update(0.1f);
        // Each step adds 0.1 / 0.5 = 0.2, so i = 3 gives 0.6. At i = 5 the gain has reached 1.0
        // but the status still reads 17; it takes one more pass to move it to 1.
        EXPECT_NEAR(engine->GetEmitterGain(e), 0.2f * i, 1e-4f) << i;
        EXPECT_EQ(engine->GetEmitterStatus(e), 17) << i;
    }
    engine->Update(0.1f);
    EXPECT_EQ(engine->GetEmitterStatus(e), 1);
    EXPECT_FLOAT_EQ(engine->GetEmitterGain(e), 1.0f);
}

TEST_F(Emitters, StopFadesShortenButNeverLengthen)
{
    QanDataHandle data = MonoWav(22050);
    QanEmitterHandle e = Started(data);
    QanEmitter* emitter = Emitter(e);
    engine->StopEmitter(e, 1.0f);
    engine->Update(0.1f);
    EXPECT_EQ(engine->GetEmitterStatus(e), 33);
    engine->StopEmitter(e, 2.0f);
    EXPECT_FLOAT_EQ(emitter->m_fadeRamp.duration, 1.0f);
    // A shorter stop replaces the ramp, where the longer one above left it alone. It begins at the
    // gain reached so far, 1 - 0.1 / 1 = 0.9, because starting from full gain would make the sound
    // jump up.
    engine->StopEmitter(e, 0.2f);
    EXPECT_FLOAT_EQ(emitter->m_fadeRamp.duration, 0.2f);
    EXPECT_NEAR(emitter->m_fadeRamp.start, 0.9f, 1e-5f);
    for (int i = 0; i < 3; ++i)
        engine->Update(0.1f);
    EXPECT_TRUE(engine->IsEmitterDone(e));
    EXPECT_EQ(engine->GetEmitterStatus(e), 4);
}

TEST_F(Emitters, PauseBeforeStartKeepsItIdleUntilResumed)
{
    QanDataHandle data = MonoWav(22050);
    QanEmitterHandle e = engine->CreateEmitter(data, 0, nullptr);
    engine->PlayEmitter(e, true, 0.5f);
    // The pause arrives before any pass has acted on the play request and overrides it: the passes
    // leave the source idle and hold 2 as the state asked for.
    engine->PauseEmitter(e, 0.5f);
    engine->Update(0.1f);
    engine->Update(0.1f);
    EXPECT_EQ(Emitter(e)->m_state, kQanSourceIdle);
    EXPECT_EQ(Emitter(e)->m_requestedState, 2);
    // The resume brings its own zero fade in place of the half second given to PlayEmitter, so a
    // single pass reaches status 1 instead of a fading 17.
    engine->ResumeEmitter(e, 0.0f);
    engine->Update(0.1f);
    EXPECT_EQ(engine->GetEmitterStatus(e), 1);

    engine->PauseEmitter(e, 0.0f);
    engine->Update(0.1f);
    EXPECT_EQ(engine->GetEmitterStatus(e), 2);
    engine->ResumeEmitter(e, 0.0f);
    engine->Update(0.1f);
    EXPECT_EQ(engine->GetEmitterStatus(e), 1);
}

TEST_F(Emitters, SettersAndGetters)
{
    QanDataHandle data = MonoWav(22050);
    QanEmitterHandle e = Started(data);
    engine->SetEmitterGroup(e, 40);
    EXPECT_EQ(engine->GetEmitterGroup(e), 0);
    engine->SetEmitterGroup(e, 7);
    EXPECT_EQ(engine->GetEmitterGroup(e), 7);
    engine->SetEmitterGain(e, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(engine->GetEmitterGain(e), 1.0f);  // until the next update
    engine->Update(0.1f);
    EXPECT_FLOAT_EQ(engine->GetEmitterGain(e), 0.5f);
    // The value -3 marks an untouched output. Parameters 0 and 8 do not write through the float
    // getter, while 2 gives 10 although this test has not set it.
    float value = -3.0f;
    engine->GetEmitterParameterFloat(e, 0, value);
    engine->GetEmitterParameterFloat(e, 8, value);
    EXPECT_EQ(value, -3.0f);
    engine->GetEmitterParameterFloat(e, 2, value);
    EXPECT_EQ(value, 10.0f);
    // Labels wait in m_pendingLabel for the next pass. The second one overwrites the first before
    // a pass takes it, and the empty string is ignored instead of clearing what is pending.
    engine->SetEmitterLabel(e, 0, "first");
    engine->SetEmitterLabel(e, 0, "second");
    engine->SetEmitterLabel(e, 0, "");
    EXPECT_STREQ(Emitter(e)->m_pendingLabel, "second");
    engine->Update(0.1f);
    EXPECT_STREQ(Emitter(e)->m_label, "second");
    const int user = 12;
    engine->SetEmitterUserValue(e, &user);
    EXPECT_EQ(engine->GetEmitterUserValue(e), 12);
}

TEST_F(Emitters, ThreeDimensionalValuesReachOnlyMonoSources)
{
    QanDataHandle mono = MonoWav(22050);
    QanDataHandle stereo = MemoryData(PcmWav(2, 22050, FrameIndexSamples(2, 22050)));
    QanEmitterHandle a = engine->CreateEmitter(mono, 0, nullptr);
    QanEmitterHandle b = engine->CreateEmitter(stereo, 0, nullptr);
    engine->SetEmitterPosition(b, 4, 5, 6);
    engine->Update(0.1f);
    // The pass clears these change flags on the mono emitter and leaves them set on the stereo
    // one. The position can still be read back from the stereo emitter, as the getter below shows.
    for (int flag : {0, 1, 6, 8, 9, 10}) {
        EXPECT_EQ(Emitter(a)->m_changed[flag], 0) << flag;
        EXPECT_EQ(Emitter(b)->m_changed[flag], 1) << flag;
    }
    EXPECT_EQ(Emitter(a)->m_changed[7], 0);
    float x = 0, y = 0, z = 0;
    engine->GetEmitterPosition(b, x, y, z);
    EXPECT_EQ(y, 5.0f);
}

TEST_F(Emitters, ANaturalEndReleasesAnUnreferencedEmitter)
{
    QanDataHandle data = MonoWav(2000, 44100);
    QanEmitterHandle kept = engine->CreateEmitter(data, 0, nullptr);
    engine->PlayEmitter(kept, false, 0.0f);
    {
        // The block drops this emitter's handle before a pass has started it, so nothing but its
        // own playback keeps it from then on.
        QanEmitterHandle dropped = engine->CreateEmitter(data, 0, nullptr);
        engine->PlayEmitter(dropped, false, 0.0f);
    }
    // 2,000 frames last about 45 ms and each round mixes 882 frames, 20 ms at 44,100 Hz, so the
    // end falls in the third round and twenty merely bound the wait. New emitters are counted from
    // their first pass, so the count starts at 0 and the loop does not stop at once.
    for (int i = 0; i < 20 && Info().emitterCount != 1; ++i) {
        engine->Update(0.02f);
        Mix(882);
    }
    EXPECT_EQ(Info().emitterCount, 1);
    engine->Update(0.02f);
    EXPECT_TRUE(engine->IsEmitterDone(kept));
    EXPECT_TRUE(engine->IsEmitterValid(kept));
    kept = QanEmitterHandle();
    engine->Update(0.02f);
    EXPECT_EQ(Info().emitterCount, 0);
}

TEST_F(Emitters, ABankThatNeverStealsStopsTheNewcomer)
{
    QanDataHandle data = MonoWav(22050);
    // Bank 0 gets a threshold of 0, room for one emitter and behaviour 3, which refuses a newcomer
    // instead of stopping a held emitter. Both emitters have priority 0 and so meet the threshold.
    engine->ConfigureBank(0, 0, 1, 3);
    QanEmitterHandle first = Started(data);
    QanEmitterHandle second = engine->CreateEmitter(data, 0, nullptr);
    engine->PlayEmitter(second, true, 0.0f);
    engine->Update(0.1f);
    EXPECT_FALSE(engine->IsEmitterPlaying(second));
    EXPECT_TRUE(engine->IsEmitterPlaying(first));
    engine->DestroyEmitter(first);
    EXPECT_FALSE(engine->IsEmitterValid(first));
}

class Streaming : public EngineFixture {
protected:
    TempDir dir;
};

TEST_F(Streaming, QuarterSecondBuffersInWholeFrames)
{
    struct Case {
        std::uint16_t channels;
        std::uint32_t rate;
        std::uint16_t bits;
        std::int32_t bytes;
    };
    // A quarter second of 16-bit stereo at 44,100 Hz is 44,100 × 4 / 4 = 44,100 bytes. For 8-bit
    // mono at 11,025 Hz it is 2,756.25, cut down to 2,756 so that a buffer holds whole frames.
    for (Case c : {Case{2, 44100, 16, 44100}, Case{1, 11025, 8, 2756}}) {
        SCOPED_TRACE(c.bytes);
        const std::string path = dir.file("s" + std::to_string(c.bytes) + ".wav");
        ASSERT_TRUE(WriteFile(path, PcmWav(c.channels, c.rate, FrameIndexSamples(c.channels, c.rate), c.bits)));
        QanDataHandle data = QanCreateDataFromFile(path.c_str(), 1, 0);
        // CreateEmitter leaves the buffers to the next emitter pass. CreatePreparedEmitter, used
        // below, does that work before it returns, so its emitter is ready without a pass.
        QanEmitterHandle lazy = engine->CreateEmitter(data, 0, nullptr);
        EXPECT_FALSE(engine->IsEmitterReady(lazy));
        engine->Update(0.1f);
        EXPECT_TRUE(engine->IsEmitterReady(lazy));
        EXPECT_EQ(Emitter(lazy)->m_bufferSize, c.bytes);
        EXPECT_EQ(Emitter(lazy)->m_bufferCount, 4);
        QanEmitterHandle prepared = engine->CreatePreparedEmitter(data, 0, nullptr);
        EXPECT_TRUE(engine->IsEmitterReady(prepared));
        EXPECT_EQ(Emitter(prepared)->m_bufferSize, c.bytes);
    }
}

TEST_F(Streaming, SeekSetsPlayedBytesAndTheCursorFrame)
{
    const auto samples = FrameIndexSamples(2, 22050 * 3);
    QanDataHandle data = MemoryData(PcmWav(2, 22050, samples));
    QanEmitterHandle e = engine->CreatePreparedEmitter(data, 0, nullptr);
    engine->PauseEmitter(e, 0.0f);
    engine->SetEmitterPlayPosition(e, 2.5f);
    QanEmitter* emitter = Emitter(e);
    // The seek lands on 2.5 × 22,050 = 55,125 frames, and at 4 bytes each that is 220,500 bytes.
    // The cursor stands at the same frame, whose left sample has index 55,125 × 2.
    EXPECT_EQ(emitter->m_source->GetPlayedBytes(), 220500);
    std::int16_t frame[2] = {};
    ASSERT_EQ(emitter->m_cursor->Read(frame, 4), 4);
    EXPECT_EQ(frame[0], samples[55125 * 2]);
    // The position follows the played bytes, so the frame that the test read straight from the
    // cursor has not moved it.
    EXPECT_NEAR(engine->GetEmitterPlayPosition(e), 2.5f, 1e-5f);
    engine->SetEmitterPlayPosition(e, -1.0f);
    EXPECT_EQ(emitter->m_source->GetPlayedBytes(), 0);
    ASSERT_EQ(emitter->m_cursor->Read(frame, 4), 4);
    EXPECT_EQ(frame[0], samples[0]);
}

// ---- interactive music ----

class MusicCursor : public QanMusicStateCursor {
public:
    MusicCursor(QanDecoder* decoder, QanStreamReader* reader) : QanMusicStateCursor(decoder, reader)
    {
        SetFormat({2, 44100, 16, 0x7FFFFFF});
    }
    std::int32_t Read(void* dst, std::int32_t bytes) override
    {
        std::memset(dst, 1, static_cast<std::size_t>(bytes));
        position += bytes;
        return bytes;
    }
    bool IsPlaying() override { return true; }
    int Seek(std::int32_t) override { return 0; }
    void Restart() override { ++restarts; }
    // About a million bytes, more than four quarter-second buffers of 44,100 bytes can hold, so
    // this limit does not shorten a rewind.
    std::int32_t GetRewindLimit() override { return 1 << 20; }
    void Rewind(std::int32_t bytes) override
    {
        rewound += bytes;
        position -= bytes;
    }
    void QueueState(const char* name) override { states.emplace_back(name); }

    std::int64_t position = 0;
    std::int64_t rewound = 0;
    int restarts = 0;
    std::vector<std::string> states;
};

class MusicDecoder : public QanDecoder {
public:
    QanCursor* CreateCursor(QanStreamReader* reader) override { return new MusicCursor(this, reader); }
    void DestroyCursor(QanCursor* cursor) override { delete cursor; }
    std::int32_t GetKind() override { return 4; }
    const QanSoundFormat* GetFixedFormat() override { return nullptr; }
};

QanDecoder* CreateMusicDecoder(const void*) { return new MusicDecoder(); }

class Music : public EngineFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first because it provides the engine. The factory must then
        // land on index 4, the format that the data below asks for. The sixteen zero bytes are
        // mere filler: MusicCursor makes its own audio.
        EngineFixture::SetUp();
        ASSERT_EQ(engine->RegisterDecoderFactory(CreateMusicDecoder), 4);
        data = MemoryData(std::vector<std::uint8_t>(16, 0), 4);
        e = engine->CreatePreparedEmitter(data, 0, nullptr);
    }
    MusicCursor& Cursor() { return *static_cast<MusicCursor*>(Emitter(e)->m_cursor); }

    QanDataHandle data;
    QanEmitterHandle e;
};

TEST_F(Music, AStateFromTheStartRestartsAndClearsTheQueue)
{
    // The name reaches the cursor at the call and again in the pass, after the cursor has been
    // restarted, so the list holds it twice. The pending flag is clear once the pass has handed it
    // over.
    engine->SetEmitterMusicState(e, "race");
    EXPECT_EQ(Cursor().states, std::vector<std::string>{"race"});
    engine->Update(0.1f);
    EXPECT_EQ(Cursor().restarts, 1);
    EXPECT_EQ(Cursor().states, (std::vector<std::string>{"race", "race"}));
    EXPECT_EQ(Emitter(e)->m_musicStatePending, 0);
    EXPECT_EQ(Emitter(e)->m_nextBuffer, 1);  // back to 0, then one buffer fed
    // A name of 32 characters is refused outright: it is neither left pending nor passed to the
    // cursor, whose list stays at two.
    engine->SetEmitterMusicState(e, std::string(32, 'x').c_str());
    EXPECT_EQ(Emitter(e)->m_musicStatePending, 0);
    EXPECT_EQ(Cursor().states.size(), 2u);
}

TEST_F(Music, AStateWhilePlayingDropsQueuedAudioAndRewinds)
{
    engine->PlayEmitter(e, true, 0.0f);
    // Nothing is mixed in this test, so what these passes queue is not consumed and there is audio
    // left to take back.
    for (int i = 0; i < 4; ++i)
        engine->Update(0.1f);
    const std::int64_t before = Cursor().position;
    ASSERT_GT(before, 0);
    const std::int32_t indexBefore = Emitter(e)->m_nextBuffer;
    engine->SetEmitterMusicState(e, "calm");
    engine->Update(0.1f);
    EXPECT_GT(Cursor().rewound, 0);
    EXPECT_EQ(Cursor().restarts, 0);
    EXPECT_EQ(Emitter(e)->m_musicStatePending, 0);
    const std::int32_t buffers = static_cast<std::int32_t>(Cursor().rewound / Emitter(e)->m_bufferSize);
    // The index steps back by the buffers returned, then forward by the one fed in the same pass.
    // With an index of 0 and three buffers returned, (0 - 3 + 4) % 4 = 1, and the new one makes it
    // 2. The + 4 keeps the remainder from going negative.
    EXPECT_EQ(Emitter(e)->m_nextBuffer, ((indexBefore - buffers + 4) % 4 + 1) % 4);
    EXPECT_EQ(Cursor().position, before - Cursor().rewound + Emitter(e)->m_bufferSize);
    engine->SetEmitterPlayPosition(e, 1.0f);  // music does not seek
    EXPECT_EQ(Emitter(e)->m_source->GetPlayedBytes(), 0);
}

// ---- end to end ----

class EndToEnd : public Streaming {
protected:
    // Plays data to its end (or for at most maxBlocks blocks of 512 frames).
    std::vector<std::int16_t> PlayOut(QanEmitterHandle& e, int maxBlocks = 400)
    {
        std::vector<std::int16_t> out;
        for (int i = 0; i < maxBlocks && !engine->IsEmitterDone(e); ++i) {
            // 512 frames at 44,100 Hz last about 0.0116 s, so fades and audio advance together.
            // The pass runs before the mix so that a new emitter is fed in time for the first
            // block.
            engine->Update(0.0116f);
            const auto block = Mix(512);
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }
};

TEST_F(EndToEnd, StereoComesOutBitExactWithEveryLoadingFlag)
{
    const std::uint32_t frames = 44100 * 2;
    const auto samples = FrameIndexSamples(2, frames);
    const std::string path = dir.file("stereo.wav");
    ASSERT_TRUE(WriteFile(path, PcmWav(2, 44100, samples)));
    for (std::uint32_t flags : {0u, 1u, 2u, 0x10000u, 0x10002u}) {
        SCOPED_TRACE(flags);
        QanDataHandle data = QanCreateDataWithFlags(path.c_str(), 1, flags, 0);
        // Flags with 0x10000 leave loading to the data pass, and CreateEmitter gives an empty
        // handle for data that is not ready yet.
        engine->UpdateSources();
        QanEmitterHandle e = engine->CreateEmitter(data, 0, nullptr);
        ASSERT_FALSE(e.IsEmpty());
        engine->PlayEmitter(e, false, 0.0f);
        const auto out = PlayOut(e);
        EXPECT_TRUE(engine->IsEmitterDone(e));
        ASSERT_GE(out.size(), samples.size());
        // 1,024 values are one block of 512 stereo frames, so 176,400 - 1,024 = 175,376 values
        // have to match exactly.
        const std::size_t compared = samples.size() - 1024;  // the last block fades out
        EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(compared), out.begin()));
        EXPECT_EQ(Emitter(e)->m_source->GetPlayedBytes() % Emitter(e)->m_totalBytes, 0);
    }
}

// A WAV file of rate 0 is read: its data reports the file's format and a
// duration of 0, its emitter cannot make a buffer of a quarter second and
// plays nothing, and the engine goes on playing the next sound.
TEST_F(EndToEnd, AWavOfRateZeroIsReadAndPlaysNothing)
{
    QanDataHandle silent = MemoryData(PcmWav(1, 0, std::vector<std::int16_t>(4000, 10000)));
    engine->UpdateSources();
    EXPECT_EQ(engine->GetDataDuration(silent), 0.0f);
    QanEmitterHandle e = engine->CreateEmitter(silent, 0, nullptr);
    engine->PlayEmitter(e, false, 0.0f);
    for (std::int16_t s : PlayOut(e, 10))
        ASSERT_EQ(s, 0);

    QanDataHandle heard = MemoryData(PcmWav(1, 44100, std::vector<std::int16_t>(44100, 10000)));
    QanEmitterHandle next = engine->CreateEmitter(heard, 0, nullptr);
    engine->PlayEmitter(next, false, 0.0f);
    const auto out = PlayOut(next, 20);
    ASSERT_GE(out.size(), 20000u);
    EXPECT_NEAR(out[10000], 7071, 80);
}

TEST_F(EndToEnd, MonoIsSpreadOverBothChannels)
{
    std::vector<std::int16_t> samples(44100, 10000);
    QanDataHandle data = MemoryData(PcmWav(1, 44100, samples));
    QanEmitterHandle e = engine->CreateEmitter(data, 0, nullptr);
    engine->PlayEmitter(e, false, 0.0f);
    const auto out = PlayOut(e, 20);
    ASSERT_GE(out.size(), 20000u);
    // Each side gets 10,000 × √½ ≈ 7,071, which keeps the total power of the mono signal. Even
    // indices are left and odd ones right, so these two values belong to frame 5,000.
    EXPECT_NEAR(out[10000], 7071, 80);
    EXPECT_NEAR(out[10001], 7071, 80);
}

TEST_F(EndToEnd, ReverseLoopAndSeek)
{
    const std::uint32_t frames = 8000;
    const auto samples = FrameIndexSamples(2, frames);
    QanDataHandle data = MemoryData(PcmWav(2, 44100, samples));

    QanEmitterHandle reverse = engine->CreateEmitter(data, 0, nullptr);
    engine->SetEmitterReverse(reverse, true);
    // Reverse playback has to be placed at the end first, since nothing lies before frame 0. The
    // output then begins with frame 7,999, and out[2] is the left sample of 7,998.
    engine->GoToEmitterEnd(reverse);
    engine->PlayEmitter(reverse, false, 0.0f);
    auto out = PlayOut(reverse, 8);
    ASSERT_GE(out.size(), 2000u);
    EXPECT_EQ(out[0], samples[(frames - 1) * 2]);
    EXPECT_EQ(out[2], samples[(frames - 2) * 2]);
    engine->DestroyEmitter(reverse);

    QanEmitterHandle loop = engine->CreateEmitter(data, 0, nullptr);
    engine->PlayEmitter(loop, true, 0.0f);
    // 40 blocks are 20,480 frames, a little over two and a half rounds of 8,000. Frame 8,000 of
    // the output has to be frame 0 of the sound again, with no gap or repeat at the seam.
    out = PlayOut(loop, 40);
    EXPECT_FALSE(engine->IsEmitterDone(loop));
    EXPECT_EQ(out[frames * 2], samples[0]);
    EXPECT_EQ(out[(frames + 5) * 2 + 1], samples[5 * 2 + 1]);
    engine->DestroyEmitter(loop);

    QanEmitterHandle seek = engine->CreateEmitter(data, 0, nullptr);
    engine->PlayEmitter(seek, false, 0.0f);
    // Starts the emitter, so the seek meets a running one. Audio from the start may be queued by
    // now, yet the first sample mixed has to come from frame 4,000.
    engine->Update(0.01f);
    engine->SetEmitterPlayPosition(seek, 4000.0f / 44100.0f);
    out = PlayOut(seek, 4);
    EXPECT_EQ(out[0], samples[4000 * 2]);
}

TEST_F(EndToEnd, PlayingAPlayingEmitterStartsItAgain)
{
    const auto samples = FrameIndexSamples(2, 20000);
    QanDataHandle data = MemoryData(PcmWav(2, 44100, samples));
    QanEmitterHandle e = engine->CreateEmitter(data, 0, nullptr);
    engine->PlayEmitter(e, false, 0.0f);
    PlayOut(e, 6);
    engine->PlayEmitter(e, false, 0.0f);
    engine->Update(0.0116f);  // restarts the cursor and clears the voice
    const auto out = PlayOut(e, 2);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[0], samples[0]);
    EXPECT_EQ(out[3], samples[3]);
    EXPECT_TRUE(engine->IsEmitterAlive(e));
}

// The update pass runs with the emitter lock held for reading and opens and
// reads a cursor under its emitter's mutex: while one cursor is held in its
// open and then in a read, the game thread seeks, stops and asks about other
// emitters; creating and destroying emitters (the lock for writing) and a
// call on the held emitter wait for the pass.
TEST_F(Emitters, UpdatePassHoldsTheReadLockAndEachEmittersMutex)
{
    const int gated = engine->RegisterDecoderFactory(&CreateGatedDecoder);
    ASSERT_GE(gated, 0);
    const auto wav = PcmWav(1, 22050, testsupport::TestSignal(1, 22050, 22050));
    // Created while the gate is open, because loading data opens a cursor as well and a closed
    // gate would hold this thread.
    const QanDataHandle slow = MemoryData(wav, gated);
    const QanDataHandle plain = MonoWav(22050);
    ASSERT_FALSE(slow.IsEmpty());
    for (const bool inOpen : {true, false}) {
        const QanEmitterHandle other = Started(plain);
        const QanEmitterHandle held = engine->CreateEmitter(slow, 0, nullptr);
        engine->PlayEmitter(held, true, 0.0f);
        // In the first round the cursor is still unopened, so the pass is held in CreateCursor.
        // The second round runs one pass before the gate closes, so the next pass is held in Read.
        if (!inOpen)
            engine->Update(0.1f);
        g_gate.Close();
        std::thread pass([&] { engine->Update(0.1f); });
        // The calls below prove something only while the pass has its locks, and a thread waiting
        // at the gate shows that it does.
        ASSERT_TRUE(g_gate.AwaitWaiter());
        auto others = std::async(std::launch::async, [&] {
            engine->SetEmitterPlayPosition(other, 0.25f);
            engine->StopEmitter(other, 0.0f);
            engine->GetEmitterStatus(other);
            return engine->IsEmitterValid(other);
        });
        const bool finished = others.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
        const auto pause = std::chrono::milliseconds(100);
        // Starts after the calls on the other emitter have had their time, since a waiting writer
        // can keep later readers out under some lock implementations. Here a timeout is the
        // expected result.
        auto structural = std::async(std::launch::async, [&] {
            const QanEmitterHandle made = engine->CreateEmitter(plain, 0, nullptr);
            engine->DestroyEmitter(made);
            return !made.IsEmpty();
        });
        const bool structuralWaited = structural.wait_for(pause) == std::future_status::timeout;
        auto onHeld = std::async(std::launch::async, [&] { engine->SetEmitterGain(held, 0.5f, 0.0f); });
        const bool heldWaited = onHeld.wait_for(pause) == std::future_status::timeout;
        // Has to come before the join and the get calls, which would otherwise wait for a pass
        // that cannot go on.
        g_gate.Open();
        pass.join();
        onHeld.get();
        const char* where = inOpen ? "open" : "read";
        EXPECT_TRUE(finished) << where << ": a call on another emitter waited for the cursor";
        EXPECT_TRUE(others.get());
        EXPECT_TRUE(structuralWaited) << where << ": the emitter map changed during the pass";
        EXPECT_TRUE(structural.get());
        EXPECT_TRUE(heldWaited) << where << ": the held emitter was changed during the pass";
        engine->DestroyEmitter(other);
        engine->DestroyEmitter(held);
        EXPECT_FALSE(engine->IsEmitterValid(held));
        engine->Update(0.1f);
        EXPECT_EQ(Info().emitterCount, 0) << where;
    }
}

// The data pass loads pending data with the data lock held for reading and
// the data's mutex held throughout: while a load is held in its cursor's open,
// lookups and emitters on loaded data go on, while a new data id (the lock
// for writing) and a destruction request (the data's mutex) wait for it.
TEST_F(Emitters, DataLoadingHoldsTheReadLockAndTheDataMutex)
{
    const int gated = engine->RegisterDecoderFactory(&CreateGatedDecoder);
    ASSERT_GE(gated, 0);
    const auto wav = PcmWav(1, 22050, testsupport::TestSignal(1, 22050, 2205));
    QanMemoryDescriptor descriptor{const_cast<std::uint8_t*>(wav.data()), static_cast<std::int32_t>(wav.size()), 1, 0};
    const QanDataHandle loaded = MonoWav(100);
    g_gate.Close();
    // Returns although the gate is closed, which shows that this call leaves the opening of the
    // cursor to UpdateSources.
    const QanDataHandle pending = engine->CreateDataAsync(0, &descriptor, gated, nullptr, 0, 0);
    ASSERT_FALSE(pending.IsEmpty());
    std::thread pass([&] { engine->UpdateSources(); });
    ASSERT_TRUE(g_gate.AwaitWaiter());
    auto lookups = std::async(std::launch::async, [&] {
        const QanEmitterHandle emitter = engine->CreateEmitter(loaded, 0, nullptr);
        const bool ok = engine->IsDataValid(pending) && !engine->IsDataReady(pending) && !emitter.IsEmpty() &&
                        engine->GetDataDuration(pending) == 0.0f;
        engine->DestroyEmitter(emitter);
        return ok;
    });
    const bool finished = lookups.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    auto creation = std::async(std::launch::async, [&] { return !MonoWav(100).IsEmpty(); });
    auto destruction = std::async(std::launch::async, [&] { engine->DestroyData(pending); });
    const auto pause = std::chrono::milliseconds(100);
    const bool creationWaited = creation.wait_for(pause) == std::future_status::timeout;
    const bool destructionWaited = destruction.wait_for(pause) == std::future_status::timeout;
    g_gate.Open();
    pass.join();
    EXPECT_TRUE(finished) << "a lookup waited for the load";
    EXPECT_TRUE(lookups.get());
    EXPECT_TRUE(creationWaited) << "a new data id was taken during the load";
    EXPECT_TRUE(destructionWaited) << "a destruction request took the data's mutex during the load";
    EXPECT_TRUE(creation.get());
    // DestroyData is a request that a data pass carries out, so the id stays valid until the
    // UpdateSources below.
    destruction.get();
    engine->UpdateSources();
    EXPECT_FALSE(engine->IsDataValid(pending));
}

} // namespace
