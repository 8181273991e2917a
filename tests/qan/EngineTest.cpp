// The internal sound engine: gains, suspension, factories, handles, data
// creation and loading, banks and listing.
#include <gtest/gtest.h>

#include <cmath>

#include "QanEngineFixture.h"
#include "qan/QanFileSystem.h"
#include "support/ZipWriter.h"

namespace {

using qantest::EngineFixture;
using testsupport::PcmWav;
using testsupport::TempDir;
using testsupport::TestSignal;
using testsupport::WriteFile;
using testsupport::ZipWriter;

class EngineGains : public EngineFixture {
protected:
    // An emitter's group gain after the next update shows group × master.
    float GroupGainAfter(float dt, std::uint32_t group)
    {
        QanDataHandle data = MonoWav(22050);
        QanEmitterHandle e = engine->CreateEmitter(data, 0, nullptr);
        engine->SetEmitterGroup(e, group);
        engine->Update(dt);
        return Emitter(e)->m_groupGain;
    }
};

TEST_F(EngineGains, TimeStepIsClampedToZeroAndATenthOfASecond)
{
    struct Case {
        float dt;
        float expected;
    };
    // The fade divides the time by its length plus 0.001, so a step of 0.05 gives 1 - 0.05 / 1.001
    // ≈ 0.95005. The step of 2 counts as 0.1 and gives about 0.9001, and -5 counts as 0 and leaves
    // 1.
    for (Case c : {Case{-5.0f, 1.0f}, Case{2.0f, 1.0f - 0.1f / 1.001f}, Case{0.05f, 1.0f - 0.05f / 1.001f}}) {
        SCOPED_TRACE(c.dt);
        engine->SetMasterGain(1.0f, 0.0f);
        engine->Update(0.1f);
        engine->SetMasterGain(0.0f, 1.0f);
        EXPECT_NEAR(GroupGainAfter(c.dt, 0), c.expected, 1e-5f);
    }
}

TEST_F(EngineGains, MasterGainIsClampedAndReachedAtTheNextUpdate)
{
    engine->SetMasterGain(0.5f, 0.0f);
    engine->Update(0.01f);
    // 1.5 is clamped to 1, and the getter shows the new target before a pass runs. With a zero
    // fade, even a step of 0.001 is enough to reach it.
    engine->SetMasterGain(1.5f, 0.0f);
    EXPECT_FLOAT_EQ(engine->GetMasterGain(), 1.0f);
    EXPECT_FLOAT_EQ(GroupGainAfter(0.001f, 3), 1.0f);
    engine->SetMasterGain(-2.0f, 10.0f);
    EXPECT_FLOAT_EQ(engine->GetMasterGain(), 0.0f);  // the target, not the value heard
}

TEST_F(EngineGains, GroupMaskChangesOnlyItsGroups)
{
    // Each bit of the mask names one group, so bits 0 and 31 are the two ends of the range. Group
    // 32 lies outside it and reads 0, and an empty mask changes nothing.
    engine->SetGroupGain((1u << 0) | (1u << 31), 0.25f, 0.0f);
    for (std::uint32_t group = 0; group < 32; ++group)
        EXPECT_FLOAT_EQ(engine->GetGroupGain(group), group == 0 || group == 31 ? 0.25f : 1.0f) << group;
    EXPECT_FLOAT_EQ(engine->GetGroupGain(32), 0.0f);
    engine->SetGroupGain(0, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(engine->GetGroupGain(5), 1.0f);
    EXPECT_FLOAT_EQ(GroupGainAfter(0.1f, 31), 0.25f);
}

TEST_F(EngineFixture, SuspendsNestAndPassesWaitMeanwhile)
{
    QanDataHandle data = MonoWav(1000);
    for (int i = 0; i < 3; ++i)
        engine->SuspendDriver();
    // Emitters can be made while the driver is suspended, but they enter the count in a pass, so
    // it stays at 0 until one gets through.
    QanEmitterHandle e = engine->CreateEmitter(data, 0, nullptr);
    for (int i = 0; i < 2; ++i) {
        engine->ResumeDriver();
        EXPECT_TRUE(engine->IsDriverSuspended());
    }
    engine->Update(0.1f);
    EXPECT_EQ(Info().emitterCount, 0);  // the pass returned at once
    engine->ResumeDriver();
    EXPECT_FALSE(engine->IsDriverSuspended());
    engine->ResumeDriver();
    EXPECT_FALSE(engine->IsDriverSuspended());
    engine->Update(0.1f);
    EXPECT_EQ(Info().emitterCount, 1);
}

TEST_F(EngineFixture, AThirtySecondFactoryIsRefused)
{
    // Six decoders and two streams are registered by the fixture.
    for (int i = 4; i < 31; ++i)
        EXPECT_EQ(engine->RegisterDecoderFactory(QanCreateRawDecoder), i);
    EXPECT_EQ(engine->RegisterDecoderFactory(QanCreateRawDecoder), -1);
    for (int i = 2; i < 31; ++i)
        EXPECT_EQ(engine->RegisterStreamFactory(QanCreateMemoryStream), i);
    EXPECT_EQ(engine->RegisterStreamFactory(QanCreateMemoryStream), -1);
}

TEST_F(EngineFixture, ListenerChangesReachTheDriverOnce)
{
    engine->SetListenerPosition(1, 2, 3);
    engine->SetListenerParameter(2, std::int32_t{7});
    engine->SetListenerParameter(5, 1.0f);
    float x = 0, y = 0, z = 0;
    engine->GetListenerPosition(x, y, z);
    EXPECT_EQ(z, 3.0f);
    std::int32_t model = 0;
    engine->GetListenerParameter(2, model);
    EXPECT_EQ(model, 7);
    float untouched = -9.0f;
    engine->GetListenerParameter(4, untouched);
    EXPECT_EQ(untouched, -9.0f);
    engine->Update(0.01f);
}

// ---- handles ----

TEST_F(EngineFixture, HandleCountsFollowCopiesAndAssignments)
{
    QanDataHandle data = MonoWav(100);
    QanEmitterHandle e = engine->CreateEmitter(data, 0, nullptr);
    QanEmitter* emitter = Emitter(e);
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->HandleCount(), 1);
    {
        QanEmitterHandle a(e);
        QanEmitterHandle b = a;
        EXPECT_EQ(emitter->HandleCount(), 3);
        // A handle assigned to itself keeps its count.
        const QanEmitterHandle& itself = b;
        b = itself;
        EXPECT_EQ(emitter->HandleCount(), 3);
        a = QanEmitterHandle();
        EXPECT_EQ(emitter->HandleCount(), 2);
    }
    EXPECT_EQ(emitter->HandleCount(), 1);
    // The emitter uses this data but is not counted as a handle to it.
    EXPECT_EQ(Data(data)->HandleCount(), 1);

    QanEmitterHandle empty;
    // An empty handle has no object to count, so copying and assigning it has to work without
    // touching one.
    QanEmitterHandle emptyCopy(empty);
    emptyCopy = empty;
    EXPECT_TRUE(emptyCopy.IsEmpty());
    EXPECT_EQ(emptyCopy.GetId(), -1);
    EXPECT_EQ(emitter->HandleCount(), 1);
}

TEST_F(EngineFixture, DestroyedEmitterHandlesGoStaleAndNeighboursRestamp)
{
    QanDataHandle data = MonoWav(100);  // slot 0
    std::vector<QanEmitterHandle> emitters;
    // Sixteen cache slots are dealt in turn and the data took slot 0, so these emitters get 1 to
    // 15 and then 0. The one made after them shares slot 1 with the victim.
    for (int i = 0; i < 16; ++i)
        emitters.push_back(engine->CreateEmitter(data, 0, nullptr));  // slots 1..15, 0
    QanEmitterHandle& victim = emitters[0];      // slot 1
    QanEmitterHandle& neighbour = emitters[15];  // slot 0
    ASSERT_EQ(Emitter(neighbour)->m_cacheSlot, 0);
    QanEmitterHandle other = engine->CreateEmitter(data, 0, nullptr);  // slot 1
    ASSERT_EQ(Emitter(other)->m_cacheSlot, 1);

    // Destroying an emitter changes the generation of its slot, so the stamp in other no longer
    // matches, although its emitter lives. The next validity check finds it by id and stamps it
    // afresh. The neighbour in slot 0 stays valid too.
    engine->DestroyEmitter(victim);
    EXPECT_FALSE(engine->IsEmitterValid(victim));
    // A stale handle keeps its old pointer, so a pointer that is not null proves nothing. Check
    // validity before using it.
    EXPECT_NE(victim.GetObject(), nullptr);
    std::int32_t generation = 0, slot = 0;
    other.GetCacheStamp(generation, slot);
    EXPECT_NE(generation, engine->CacheGeneration(1));
    EXPECT_TRUE(engine->IsEmitterValid(other));  // by id
    other.GetCacheStamp(generation, slot);
    EXPECT_EQ(generation, engine->CacheGeneration(1));
    EXPECT_TRUE(engine->IsEmitterValid(neighbour));
    EXPECT_TRUE(engine->IsEmitterDone(victim));
    EXPECT_FALSE(engine->IsEmitterPlaying(victim));
    EXPECT_EQ(engine->GetEmitterUserValue(victim), -1);
}

TEST_F(EngineFixture, CacheSlotsAreDealtInTurnAcrossKinds)
{
    QanDataHandle first = MonoWav(100);
    std::vector<QanEmitterHandle> more;
    for (int i = 0; i < 15; ++i)
        more.push_back(engine->CreateEmitter(first, 0, nullptr));
    EXPECT_EQ(Emitter(more[0])->m_id + 1, Emitter(more[1])->m_id);
    EXPECT_EQ(Emitter(more[0])->m_cacheSlot + 1, Emitter(more[1])->m_cacheSlot);
    // One data object and fifteen emitters fill a full turn of sixteen slots, so the seventeenth
    // object comes back to the first one's slot, whichever kind it is.
    QanDataHandle seventeenth = MonoWav(100);
    EXPECT_EQ(Data(seventeenth)->m_cacheSlot, Data(first)->m_cacheSlot);
}

TEST_F(EngineFixture, DataHandleReleasesQueueTheDataOnce)
{
    QanDataHandle data = MonoWav(100);
    engine->UpdateSources();
    QanData* d = Data(data);
    EXPECT_FALSE(d->m_queued);
    {
        // Three handles go, but m_queued already marks the data after the first release. The pass
        // then keeps the data, because the outer handle still refers to it.
        QanDataHandle a(data), b(data), c(data);
    }
    EXPECT_TRUE(d->m_queued);
    engine->UpdateSources();
    EXPECT_TRUE(engine->IsDataValid(data));
    EXPECT_EQ(Info().dataCount, 1);
}

TEST_F(EngineFixture, HandlesFromADestroyedEngineStayStaleInTheNext)
{
    QanDataHandle data = MonoWav(100);
    QanEmitterHandle e = engine->CreateEmitter(data, 0, nullptr);
    engine->Update(0.1f);
    QanEngineInternal::DestroyInstance();
    // These handles outlive their engine, so copying and assigning them must not reach into the
    // objects that it owned.
    QanEmitterHandle copy(e);
    copy = e;

    engine = QanEngineInternal::GetInstance();
    // The fixture set up the old engine, so the new one is fitted out by hand. The order matters:
    // the raw decoder takes index 0 and WAV index 1, the numbers by which data asks for them.
    engine->CreateDriver();
    engine->RegisterStreamFactory(QanCreateMemoryStream);
    engine->RegisterDecoderFactory(QanCreateRawDecoder);
    engine->RegisterDecoderFactory(QanCreateWavDecoder);
    QanDataHandle fresh = MonoWav(100);
    // The new engine makes data and then an emitter, just as the old one did. The old handles must
    // still not match these objects, and their copies must not add to the new emitter's count.
    QanEmitterHandle freshEmitter = engine->CreateEmitter(fresh, 0, nullptr);
    EXPECT_FALSE(engine->IsEmitterValid(e));
    EXPECT_FALSE(engine->IsDataValid(data));
    EXPECT_FALSE(engine->IsEmitterValid(copy));
    EXPECT_TRUE(engine->IsEmitterValid(freshEmitter));
    EXPECT_EQ(Emitter(freshEmitter)->HandleCount(), 1);
}

// ---- creating data ----

TEST(QanExtensions, FormatCodeFromTheLastExtension)
{
    struct Case {
        const char* name;
        int code;
    };
    // The last dot decides and case is ignored, so "x.b.ogg" gives 2. Without a dot, with an empty
    // or unknown extension, or for null the code is -1. The byte 0xC1 is 'A' (0x41) with its high
    // bit set and must not be folded into a match.
    for (Case c : {Case{"a.wav", 1}, Case{"A.WAV", 1}, Case{"x.b.ogg", 2}, Case{"m.MpC", 3}, Case{"s.qan", 4},
                   Case{"a.wave", -1}, Case{"a.mp3", -1}, Case{"a.", -1}, Case{"wav", -1}, Case{nullptr, -1},
                   Case{"a.w\xC1v", -1}}) {
        SCOPED_TRACE(c.name ? c.name : "null");
        EXPECT_EQ(QanFormatCodeFromExtension(c.name), c.code);
    }
}

class DataFiles : public EngineFixture {
protected:
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = dir.file(name);
        // A non-fatal check, because gtest's fatal assertions work only in functions that return
        // void.
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }
    TempDir dir;
};

TEST_F(DataFiles, CreationByExtensionAndFlags)
{
    const auto wav = PcmWav(1, 22050, TestSignal(1, 22050, 22050));
    const std::string upper = Write("one.WAV", wav);
    QanDataHandle byExtension = QanCreateDataByExtension(upper.c_str(), 3);
    ASSERT_TRUE(engine->IsDataValid(byExtension));
    EXPECT_EQ(Data(byExtension)->m_decoder->GetKind(), 1);
    EXPECT_EQ(Data(byExtension)->m_group, 3);
    EXPECT_EQ(Data(byExtension)->HandleCount(), 1);
    EXPECT_TRUE(Data(byExtension)->m_stream->IsFile());
    EXPECT_TRUE(QanCreateDataByExtension(Write("one.wave", wav).c_str(), 0).IsEmpty());
    EXPECT_TRUE(QanCreateDataByExtension(Write("one.", wav).c_str(), 0).IsEmpty());

    // Bit 0 wins over the value 2: the file is copied into memory.
    QanDataHandle ram = QanCreateDataWithFlags(upper.c_str(), 1, 3, 0);
    ASSERT_TRUE(engine->IsDataReady(ram));
    EXPECT_FALSE(Data(ram)->m_stream->IsFile());
    EXPECT_EQ(Data(ram)->m_decoder->GetKind(), 1);

    // Through the data pass with flags 2: decoded to raw PCM there.
    QanDataHandle async = QanCreateDataWithFlags(upper.c_str(), 1, 0x10002, 0);
    // The 0x10000 bit sends the load to the data pass and is not kept, which leaves 2. Until that
    // pass runs, the data is valid but has no duration and takes no emitter.
    EXPECT_EQ(Data(async)->m_loadingFlags, 2u);
    EXPECT_FALSE(engine->IsDataReady(async));
    EXPECT_FLOAT_EQ(engine->GetDataDuration(async), 0.0f);
    EXPECT_TRUE(engine->CreateEmitter(async, 0, nullptr).IsEmpty());
    engine->UpdateSources();
    ASSERT_TRUE(engine->IsDataReady(async));
    EXPECT_EQ(Data(async)->m_decoder->GetKind(), 0);
    EXPECT_EQ(Data(async)->m_stream->GetSize(), 44100);
    EXPECT_FLOAT_EQ(engine->GetDataDuration(async), 1.0f);
    EXPECT_FALSE(engine->CreateEmitter(async, 0, nullptr).IsEmpty());
}

// An archive member whose data runs past the end of the archive reads short:
// the memory copy covers only the bytes that came, never the unread rest.
TEST_F(DataFiles, MemoryCopyOfAShortArchiveMemberHoldsWhatWasRead)
{
    const auto wav = PcmWav(1, 8000, TestSignal(1, 8000, 800));
    const std::string path = dir.file("cut.zip");
    ZipWriter().addStored("cut.wav", wav).writeTo(path);
    // Keeps the 30 bytes of a ZIP local header, the 7 characters of "cut.wav" and 1,000 bytes of
    // the member. The 800 samples alone take 1,600 bytes, so the cut falls inside the member's
    // data.
    const std::size_t kept = 30 + 7 + 1000;
    std::vector<std::uint8_t> archive;
    {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        archive.resize(kept);
        ASSERT_EQ(std::fread(archive.data(), 1, kept, f), kept);
        std::fclose(f);
    }
    ASSERT_TRUE(WriteFile(path, archive));
    QanFileSystem* fs = QanFileSystem::GetInstance();
    ASSERT_EQ(fs->AttachArchive(path.c_str(), true, true, true), 0);
    QanDataHandle ram = QanCreateMemoryDataFromFile("cut.wav", 1, 0);
    EXPECT_EQ(fs->AttachArchive(dir.file("none.zip").c_str(), true, true, true), -1);
    ASSERT_TRUE(engine->IsDataValid(ram));
    EXPECT_FALSE(Data(ram)->m_stream->IsFile());
    EXPECT_EQ(Data(ram)->m_stream->GetSize(), 1000);
}

TEST_F(DataFiles, DecodedCreationLeavesTheFileDataToTheNextPass)
{
    const std::string path = Write("d.wav", PcmWav(2, 44100, TestSignal(2, 44100, 1000)));
    // Decoding makes a second data object, and the file data it was decoded from stays listed
    // until the next data pass: two entries, then one.
    QanDataHandle decoded = QanCreateDataWithFlags(path.c_str(), 1, 2, 5);
    ASSERT_TRUE(engine->IsDataValid(decoded));
    EXPECT_EQ(Data(decoded)->m_decoder->GetKind(), 0);
    EXPECT_EQ(Data(decoded)->m_format.length, 1000);
    EXPECT_EQ(Data(decoded)->m_group, 5);
    std::vector<QanDataHandle> all;
    engine->GetAllData(all);
    EXPECT_EQ(all.size(), 2u);
    // The list holds handles of its own, which would keep the file data alive through the pass.
    all.clear();
    engine->UpdateSources();
    EXPECT_EQ(Info().dataCount, 1);
}

TEST_F(DataFiles, FailedDataStaysUntilItsLastHandleGoes)
{
    const std::string missing = dir.file("missing.wav");
    // With 0x10000 the file is not opened yet, so a handle comes back and the failure shows in the
    // data pass. The direct calls at the end give an empty handle at once.
    QanDataHandle data = QanCreateDataWithFlags(missing.c_str(), 1, 0x10000, 0);
    ASSERT_FALSE(data.IsEmpty());
    engine->UpdateSources();
    EXPECT_EQ(Data(data)->m_loadState.load(), kQanDataFailed);
    EXPECT_TRUE(engine->IsDataValid(data));
    EXPECT_FALSE(engine->IsDataReady(data));
    // A further pass does not throw failed data out while a handle refers to it, so callers can
    // still ask for its state.
    engine->UpdateSources();
    EXPECT_TRUE(engine->IsDataValid(data));
    data = QanDataHandle();
    engine->UpdateSources();
    EXPECT_EQ(Info().dataCount, 0);

    EXPECT_TRUE(QanCreateDataFromFile(missing.c_str(), 1, 0).IsEmpty());
    EXPECT_TRUE(QanCreateMemoryDataFromFile(missing.c_str(), 1, 0).IsEmpty());
    EXPECT_TRUE(QanCreateDataFromFile(missing.c_str(), 5, 0).IsEmpty());
}

TEST_F(EngineFixture, CopiesIntoMemoryKeepTheFormat)
{
    QanDataHandle data = MonoWav(22050);
    QanDataHandle copy = engine->LoadDataToMemory(data);
    QanDataHandle decoded = engine->DecodeData(data);
    ASSERT_TRUE(engine->IsDataReady(copy));
    ASSERT_TRUE(engine->IsDataReady(decoded));
    // LoadDataToMemory keeps the encoding, so the copy still has the WAV decoder. DecodeData gives
    // raw PCM: 22,050 frames of 2 bytes.
    EXPECT_EQ(Data(copy)->m_decoder->GetKind(), 1);
    EXPECT_EQ(Data(decoded)->m_decoder->GetKind(), 0);
    EXPECT_EQ(Data(decoded)->m_stream->GetSize(), 44100);
    EXPECT_FLOAT_EQ(engine->GetDataDuration(copy), 1.0f);
    EXPECT_TRUE(engine->DecodeData(QanDataHandle()).IsEmpty());
}

TEST_F(EngineFixture, SizesBeyondASigned32BitCountFailInsteadOfWrapping)
{
    // Raw PCM whose stated length makes 4 GiB and 4 KiB of samples, which a
    // 32-bit count would wrap to 4,096 bytes.
    const QanSoundFormat huge{2, 44100, 16, 0x40000400};
    // The buffer is 4,096 bytes, exactly what a wrapped count would ask for, so a wrap would look
    // plausible. Loading succeeds; the size is refused where a decode or an emitter needs it.
    QanDataHandle data = MemoryData(std::vector<std::uint8_t>(4096, 0), 0, 0, &huge);
    ASSERT_TRUE(engine->IsDataReady(data));
    EXPECT_TRUE(engine->DecodeData(data).IsEmpty());
    EXPECT_TRUE(engine->CreateEmitter(data, 0, nullptr).IsEmpty());
    EXPECT_TRUE(engine->CreatePreparedEmitter(data, 0, nullptr).IsEmpty());
}

TEST_F(EngineFixture, DestroyingDataReleasesItsEmitters)
{
    QanDataHandle data = MonoWav(22050);
    std::vector<QanEmitterHandle> emitters;
    for (int i = 0; i < 3; ++i) {
        emitters.push_back(engine->CreateEmitter(data, 0, nullptr));
        engine->PlayEmitter(emitters.back(), true, 0.0f);
    }
    engine->Update(0.1f);
    // Asks for the data's destruction. The data pass then takes its emitters with it, even though
    // they loop and still have handles.
    engine->DestroyData(data);
    engine->UpdateSources();
    for (auto& e : emitters)
        EXPECT_FALSE(engine->IsEmitterValid(e));
    EXPECT_FALSE(engine->IsDataValid(data));
    EXPECT_EQ(Info().emitterCount, 0);
}

TEST_F(EngineFixture, DataWithAnEmitterOutlivesItsLastHandle)
{
    QanDataHandle data = MonoWav(100, 22050, 4);
    QanEmitterHandle e = engine->CreateEmitter(data, 0, nullptr);
    data = QanDataHandle();
    // The emitter still uses the data, so this pass keeps it. The order below matters for the same
    // reason: the emitter pass has to drop the emitter before the data pass can release the data.
    engine->UpdateSources();
    EXPECT_EQ(Info().dataCount, 1);
    e = QanEmitterHandle();
    engine->Update(0.1f);  // an idle emitter without handles goes
    engine->UpdateSources();
    EXPECT_EQ(Info().dataCount, 0);

    QanDataHandle grouped = MonoWav(100, 22050, 4);
    QanDataHandle other = MonoWav(100, 22050, 5);
    engine->DestroyDataGroups(1u << 4);
    engine->UpdateSources();
    EXPECT_FALSE(engine->IsDataValid(grouped));
    EXPECT_TRUE(engine->IsDataValid(other));
}

// ---- banks ----

class Banks : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        data = MonoWav(22050);
    }
    QanEmitterHandle Make(int priority, int bank)
    {
        engine->SetDataBank(data, bank);
        return engine->CreateEmitter(data, priority, nullptr);
    }
    std::vector<QanEmitter*> Entries(int bank) { return engine->GetBankTable()->Entries(bank); }
    QanDataHandle data;
};

TEST_F(Banks, AdmissionByBehaviour)
{
    struct Case {
        int behaviour;
        std::vector<int> held;
        int incoming;
        int victim;  // index into held, −1 refused
    };
    // In these cases behaviour 0 stops the first held emitter. Behaviour 1 needs a lower priority:
    // an incoming 5 stops the first 3, but is refused by 5, 5. Behaviour 2 also accepts an equal
    // one, so 5 replaces the first 5 but not a 6 or 7. Behaviour 3 refuses even 9 against 1.
    const Case cases[] = {
        {0, {1, 1}, 1, 0}, {1, {5, 3, 3}, 5, 1}, {1, {5, 5}, 5, -1}, {2, {5, 5}, 5, 0},
        {2, {7, 6}, 5, -1}, {3, {1, 1}, 9, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // Each case gets a new bank with room for just the held emitters, so it is full when the
        // newcomer arrives. The threshold of -100 lies below all priorities in the table.
        const int bank = engine->AddBank(-100, static_cast<int>(c.held.size()), c.behaviour);
        std::vector<QanEmitterHandle> held;
        for (int p : c.held) {
            held.push_back(Make(p, bank));
            engine->PlayEmitter(held.back(), false, 0.0f);
        }
        QanEmitterHandle incoming = Make(c.incoming, bank);
        engine->PlayEmitter(incoming, false, 0.0f);
        std::vector<QanEmitter*> expected;
        // Survivors keep their order and an admitted newcomer goes to the end. A victim of -1
        // matches no index, so all are kept. No pass runs here: PlayEmitter itself decides.
        for (std::size_t i = 0; i < held.size(); ++i) {
            const bool stopped = static_cast<int>(i) == c.victim;
            EXPECT_EQ(engine->IsEmitterPlaying(held[i]), !stopped) << i;
            if (!stopped)
                expected.push_back(Emitter(held[i]));
        }
        if (c.victim >= 0)
            expected.push_back(Emitter(incoming));
        EXPECT_EQ(engine->IsEmitterPlaying(incoming), c.victim >= 0);
        EXPECT_EQ(Entries(bank), expected);
    }
}

TEST_F(Banks, ThresholdPurgeAndConfiguration)
{
    EXPECT_EQ(engine->AddBank(10, 4, 3), 1);
    EXPECT_FALSE(engine->ConfigureBank(2, 0, 1, 0));
    EXPECT_TRUE(engine->ConfigureBank(0, -2147483647, 2147483647, 3));
    // Priority 9 lies below the bank's threshold of 10, so the emitter is refused although the
    // bank is empty.
    QanEmitterHandle low = Make(9, 1);
    engine->PlayEmitter(low, false, 0.0f);
    EXPECT_FALSE(engine->IsEmitterPlaying(low));

    QanEmitterHandle paused = Make(20, 1);
    engine->PlayEmitter(paused, true, 0.0f);
    engine->Update(0.1f);
    // A paused emitter gives up its place in the bank at the next pass, and resuming it does not
    // win the place back.
    engine->PauseEmitter(paused, 0.0f);
    engine->Update(0.1f);
    EXPECT_TRUE(Entries(1).empty());
    EXPECT_FALSE(Emitter(paused)->m_inBank);
    engine->ResumeEmitter(paused, 0.0f);
    engine->Update(0.1f);
    EXPECT_TRUE(Entries(1).empty());

    // The default bank admits everything.
    std::vector<QanEmitterHandle> many;
    for (int i = 0; i < 20; ++i) {
        many.push_back(Make(-2000000000, 0));
        engine->PlayEmitter(many.back(), false, 0.0f);
    }
    EXPECT_EQ(Entries(0).size(), 20u);
}

// ---- listing ----

TEST_F(EngineFixture, ListingIntoAnArrayStopsAtItsCount)
{
    QanDataHandle data = MonoWav(100);
    std::vector<QanEmitterHandle> made;
    for (int i = 0; i < 10; ++i)
        made.push_back(engine->CreateEmitter(data, 0, nullptr));
    // Makes the first ten live, while extra, created after the pass, is still pending.
    engine->Update(0.0f);
    QanEmitterHandle extra = engine->CreateEmitter(data, 0, nullptr);
    // The four slots start with handles to the last emitter, so its count is 1 + 4 = 5. The
    // listing overwrites the slots and has to release what they held, which brings the count back
    // to 1.
    QanEmitterHandle array[4] = {made[9], made[9], made[9], made[9]};
    EXPECT_EQ(Emitter(made[9])->HandleCount(), 5);
    EXPECT_EQ(engine->GetAllEmitters(array, 4), 4);
    EXPECT_EQ(Emitter(made[9])->HandleCount(), 1);
    EXPECT_EQ(array[0], made[0]);
    EXPECT_EQ(array[3], made[3]);
    EXPECT_EQ(engine->GetAllEmitters(array, 0), 0);

    std::vector<QanEmitterHandle> ofData;
    engine->GetEmitters(data, ofData);
    ASSERT_EQ(ofData.size(), 11u);
    EXPECT_EQ(ofData.back(), extra);  // pending after live
    QanDataHandle named = engine->GetEmitterData(extra);
    EXPECT_EQ(named, data);
    EXPECT_EQ(Data(data)->HandleCount(), 2);
    EXPECT_TRUE(engine->GetEmitterData(QanEmitterHandle()).IsEmpty());
}

} // namespace
