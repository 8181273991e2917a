// The output driver over the platform's audio: a fake output that fails on
// demand and whose fill callback the tests run by hand, then the real output
// headless (dummy and disk drivers, and one that cannot open).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "QanMixTestUtil.h"
#include "QanTestUtil.h"
#include "qan/QanSdlAudioDriver.h"
#include "support/TestSupport.h"

namespace {

using qantest::Constant;
using qantest::Voice;

// The fake output: counts calls, fails opens and starts while asked to, and
// keeps the fill callback.
struct FakeOutput {
    bool failOpen = false;
    bool failStart = false;
    // Handed to the driver when an open succeeds, so a test that wants another size sets it before
    // Create.
    std::uint32_t blockFrames = 512;
    int opens = 0, starts = 0, stops = 0, closes = 0;
    bool playing = false;
    // Stays null until an open succeeds, and Pull calls it unchecked, so a test can pull blocks
    // only once the driver has opened the fake.
    QanAudioOutput::Fill fill = nullptr;
    void* user = nullptr;

    // One block of frames frames pulled through the callback; the buffer is
    // dirty first, as the platform leaves it.
    std::vector<std::int16_t> Pull(std::int32_t frames = 512)
    {
        std::vector<std::int16_t> block(static_cast<std::size_t>(frames) * 2, 0x2222);
        // The callback takes its length in bytes. A stereo frame of 16-bit samples has 4, so 512
        // frames pass 2048 for a block of 1024 samples.
        fill(user, reinterpret_cast<std::uint8_t*>(block.data()), frames * 4);
        return block;
    }
};

// The lambdas of the table capture nothing, so they reach the running test's fake through this
// pointer. It must be set from before Create, which opens the output at once, until the driver is
// deleted.
FakeOutput* g_fake = nullptr;

// The entries open, start, stop and close the output, in that order. Open returns an id, with 0
// for failure; the other three ignore it, since one fake is in use at a time.
const QanAudioOutput kFakeTable{
    [](QanAudioOutput::Fill fill, void* user, std::uint32_t* blockFrames) -> std::uint32_t {
        ++g_fake->opens;
        // The attempt is already counted here, which lets the tests tell how often the driver
        // tried an output that keeps failing.
        if (g_fake->failOpen)
            return 0;
        g_fake->fill = fill;
        g_fake->user = user;
        *blockFrames = g_fake->blockFrames;
        return 7;
    },
    [](std::uint32_t) {
        ++g_fake->starts;
        g_fake->playing = !g_fake->failStart;
        return !g_fake->failStart;
    },
    [](std::uint32_t) {
        ++g_fake->stops;
        g_fake->playing = false;
    },
    [](std::uint32_t) { ++g_fake->closes; },
};

class QanSdlAudioDriverFakeTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_fake = &fake;
        QanSetAudioOutput(&kFakeTable);
    }
    void TearDown() override
    {
        // The voice goes first because its destructor calls DestroySource on the driver. The table
        // and g_fake outlive the driver, whose teardown may still stop or close the output through
        // them.
        voice.reset();
        delete driver;
        QanSetAudioOutput(nullptr);
        g_fake = nullptr;
    }
    // A driver with a stereo voice playing a constant 16384.
    void StartPlaying()
    {
        driver = QanSdlAudioDriver::Create();
        voice = std::make_unique<Voice>(*driver, 2, 44100);
        ASSERT_NE(voice->source, nullptr);
        // One second of sound covers 86 whole blocks of 512 frames, so the few blocks a test pulls
        // stay clear of the voice's end and differ from 16384 only through a fade or silence.
        voice->Queue(Constant(2, 44100, 16384));
        voice->source->Play();
    }

    FakeOutput fake;
    QanSdlAudioDriver* driver = nullptr;
    std::unique_ptr<Voice> voice;
};

// The fade-in scales frame k of a 512-frame block by k/512. Frame 0 is silent, frame 256 gives
// 16384 * 256 / 512 = 8192 and frame 511 gives 16352. Index 2 * k is the left sample of frame k,
// and 2 * k + 1 the right one.
TEST_F(QanSdlAudioDriverFakeTest, ResumeFadesTheFirstBlockIn)
{
    StartPlaying();
    EXPECT_TRUE(driver->IsRunning());
    EXPECT_EQ(fake.Pull()[0], 16384);  // no fade after the first start
    driver->Suspend();
    EXPECT_FALSE(driver->IsRunning());
    EXPECT_EQ(fake.stops, 1);
    // The block arrives filled with 0x2222, so zeros show that a suspended driver writes silence
    // itself and does not just leave the buffer alone.
    for (std::int16_t s : fake.Pull())
        ASSERT_EQ(s, 0);
    driver->Resume();
    const auto block = fake.Pull();
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[2 * 256], 8192);
    EXPECT_EQ(block[2 * 511 + 1], 16384 * 511 / 512);
    EXPECT_EQ(fake.Pull()[0], 16384);

    // Resume without a suspend on a running output starts it again, faded.
    driver->Resume();
    EXPECT_EQ(fake.Pull()[0], 0);
}

// A failed start in Resume leaves the restart to Update, which waits until more than a second has
// gathered: 0.6 is too little, 1.2 is enough. The output then begins at full level, without the
// fade that a successful Resume gives.
TEST_F(QanSdlAudioDriverFakeTest, StartByUpdateHasNoFade)
{
    StartPlaying();
    driver->Suspend();
    fake.failStart = true;
    driver->Resume();
    EXPECT_EQ(driver->StartFailures(), 1);
    EXPECT_FALSE(driver->IsRunning());
    fake.failStart = false;
    driver->Update(0.6f);
    EXPECT_FALSE(driver->IsRunning());
    driver->Update(0.6f);
    EXPECT_TRUE(driver->IsRunning());
    EXPECT_EQ(fake.Pull()[0], 16384);
}

// The fade-out scales frame k by (512 - k)/512, from 16384 at frame 0 down to 16384 / 512 = 32 at
// frame 511. It does not mute the driver: the block after it is back at full level.
TEST_F(QanSdlAudioDriverFakeTest, FadesLastOneBlock)
{
    StartPlaying();
    driver->FadeOut();
    auto block = fake.Pull();
    EXPECT_EQ(block[0], 16384);
    EXPECT_EQ(block[2 * 511], 16384 / 512);
    EXPECT_EQ(fake.Pull()[2 * 511], 16384);

    // Both pending: only the fade-in, and both are consumed.
    driver->FadeOut();
    driver->FadeIn();
    block = fake.Pull();
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[2 * 511], 16384 * 511 / 512);
    block = fake.Pull();
    EXPECT_EQ(block[0], 16384);
    EXPECT_EQ(block[2 * 511], 16384);
}

TEST_F(QanSdlAudioDriverFakeTest, FailingOutputIsRetriedOnceASecondFiveTimes)
{
    fake.failOpen = true;
    driver = QanSdlAudioDriver::Create();
    EXPECT_EQ(fake.opens, 1);
    EXPECT_EQ(driver->BlockDuration(), 190);  // 512 frames
    const QanSoundFormat format{1, 44100, 16, 0};
    EXPECT_EQ(driver->CreateSource(&format, nullptr, 0), nullptr);

    driver->Update(0.5f);
    driver->Update(0.5f);  // 1.0 is not above one second
    EXPECT_EQ(fake.opens, 1);
    driver->Update(0.5f);
    EXPECT_EQ(fake.opens, 2);
    // The failed open inside Create is not counted here, only the retry made by Update. That is
    // why the totals further down are six opens but five failures.
    EXPECT_EQ(driver->StartFailures(), 1);
    // Far more time than the remaining four retries need, which shows that the driver gives up
    // after the fifth and stops calling open.
    for (int i = 0; i < 100; ++i)
        driver->Update(0.5f);
    EXPECT_EQ(fake.opens, 6);
    EXPECT_EQ(driver->StartFailures(), 5);
    EXPECT_FALSE(driver->IsRunning());
}

TEST_F(QanSdlAudioDriverFakeTest, OutputOpenedLaterByUpdateTakesSources)
{
    fake.failOpen = true;
    driver = QanSdlAudioDriver::Create();
    const QanSoundFormat format{2, 44100, 16, 0};
    EXPECT_EQ(driver->CreateSource(&format, nullptr, 0), nullptr);
    fake.failOpen = false;
    // A single step above one second is enough for a retry, which both opens and starts the
    // output.
    driver->Update(1.5f);
    EXPECT_TRUE(driver->IsRunning());
    QanSource* source = driver->CreateSource(&format, nullptr, 0);
    EXPECT_NE(source, nullptr);
    // TearDown destroys just the voice member, so this bare source has to be returned before the
    // driver is deleted.
    driver->DestroySource(source);
}

TEST_F(QanSdlAudioDriverFakeTest, BlockDurationComesFromTheDevice)
{
    fake.blockFrames = 1024;
    driver = QanSdlAudioDriver::Create();
    // The duration counts 16384 units to the second, rounded down: 1024 frames at 44100 Hz give
    // 380, and the 512 frames of a failed open give 190.
    EXPECT_EQ(driver->BlockDuration(), 16384 * 1024 / 44100);
    EXPECT_EQ(driver->OutputRate(), 44100);
}

TEST_F(QanSdlAudioDriverFakeTest, ShutdownClosesForGoodAndLeavesSilence)
{
    StartPlaying();
    // The callback is run once more after the close. The driver still exists at that point, so it
    // must answer with silence even though its voice has sound left.
    auto fill = fake.fill;
    void* user = fake.user;
    driver->Shutdown();
    EXPECT_EQ(fake.stops, 1);
    EXPECT_EQ(fake.closes, 1);
    EXPECT_FALSE(driver->IsOutputOpen());
    std::vector<std::int16_t> block(1024, 0x2222);
    fill(user, reinterpret_cast<std::uint8_t*>(block.data()), 2048);
    for (std::int16_t s : block)
        ASSERT_EQ(s, 0);
    // Each step is long enough for a retry after a failure, so an unchanged open count shows that
    // a shut down driver does not reopen.
    for (int i = 0; i < 10; ++i)
        driver->Update(1.5f);
    EXPECT_EQ(fake.opens, 1);
    voice.reset();
    delete driver;
    // Keeps TearDown from deleting the driver a second time.
    driver = nullptr;
    EXPECT_EQ(fake.closes, 1);  // destruction closes nothing twice
}

// The real output, headless.
class QanSdlAudioDriverDeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* current = std::getenv("SDL_AUDIODRIVER");
        // Unset and empty are both kept as empty text, and TearDown unsets the variable in either
        // case.
        m_saved = current ? current : "";
    }
    void TearDown() override
    {
        if (m_saved.empty())
            unsetenv("SDL_AUDIODRIVER");
        else
            setenv("SDL_AUDIODRIVER", m_saved.c_str(), 1);
        unsetenv("SDL_DISKAUDIOFILE");
    }

    // A stereo tone that changes every frame, distinguishable from silence.
    static std::vector<std::int16_t> Tone(std::int32_t frames)
    {
        // Left runs from 1000 to 20999 and right from -1000 to -20999, so no sample is zero and
        // swapped channels would not match. Frame 1, for example, is 1037 and -1053.
        std::vector<std::int16_t> tone(static_cast<std::size_t>(frames) * 2);
        for (std::int32_t k = 0; k < frames; ++k) {
            tone[2 * k] = static_cast<std::int16_t>(1000 + (k * 37) % 20000);
            tone[2 * k + 1] = static_cast<std::int16_t>(-1000 - (k * 53) % 20000);
        }
        return tone;
    }

    // Waits until the voice's ring ran empty.
    static bool Consumed(QanSource* source)
    {
        // The limit turns a device that consumes nothing into a failed expectation instead of a
        // hanging test. The tone of 4410 frames lasts a tenth of a second.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (source->GetState() == kQanSourceStopped)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    std::string m_saved;
};

TEST_F(QanSdlAudioDriverDeviceTest, DummyDeviceConsumesAQueuedTone)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    QanSdlAudioDriver* driver = QanSdlAudioDriver::Create();
    ASSERT_TRUE(driver->IsRunning());
    {
        // The inner scope destroys the voice while the driver it refers to is still alive.
        Voice voice(*driver, 2, 44100);
        ASSERT_NE(voice.source, nullptr);
        voice.Queue(Tone(4410));
        voice.source->Play();
        EXPECT_TRUE(Consumed(voice.source));
        EXPECT_EQ(voice.source->GetPlayedBytes(), 4410 * 4);
        driver->Suspend();
        driver->Resume();
    }
    delete driver;
}

// The audio thread mixes while other threads make, change and destroy
// voices and suspend, resume and fade the output.
TEST_F(QanSdlAudioDriverDeviceTest, VoicesChangeWhileTheDeviceMixes)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    QanSdlAudioDriver* driver = QanSdlAudioDriver::Create();
    ASSERT_TRUE(driver->IsRunning());
    const auto tone = Tone(2048);
    std::thread voices([&] {
        for (int i = 0; i < 40; ++i) {
            // Alternates mono and stereo, and gives every third voice half the output rate, so
            // that mixing with and without rate conversion runs against the changes made here.
            Voice voice(*driver, i % 2 + 1, i % 3 == 0 ? 22050 : 44100);
            voice.Queue(tone);
            voice.Place(static_cast<float>(i), 0, -1);
            voice.source->SetGain(0.5f);
            voice.source->Play();
            voice.source->SetPitch(1.5f);
            const float position[3] = {0, static_cast<float>(i), 0};
            driver->SetListenerParameter(3, position);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            voice.source->GetState();
            voice.source->Stop();
        }
    });
    for (int i = 0; i < 10; ++i) {
        driver->Suspend();
        driver->Resume();
        driver->FadeOut();
        driver->Update(0.1f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The thread uses driver and tone by reference, so it must end before the driver is deleted.
    voices.join();
    EXPECT_TRUE(driver->IsRunning());
    delete driver;
}

TEST_F(QanSdlAudioDriverDeviceTest, DiskDeviceWritesTheToneToItsFile)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("out.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    const auto tone = Tone(4410);
    QanSdlAudioDriver* driver = QanSdlAudioDriver::Create();
    ASSERT_TRUE(driver->IsRunning());
    {
        Voice voice(*driver, 2, 44100);
        voice.Queue(tone);
        voice.source->Play();
        EXPECT_TRUE(Consumed(voice.source));
    }
    delete driver;

    // Read only after the driver is deleted, when the output no longer writes to the file.
    const auto bytes = testsupport::ReadFile(file);
    const auto written = qantest::AsSamples(bytes);
    // The tone passes unchanged apart from its faded last 132 frames.
    const std::vector<std::int16_t> head(tone.begin(), tone.begin() + 2 * (4410 - 132));
    // The tone's position in the file depends on how many silent blocks the device took before
    // Play, so it is searched for as one unbroken run.
    const auto at = std::search(written.begin(), written.end(), head.begin(), head.end());
    EXPECT_NE(at, written.end()) << "file of " << bytes.size() << " bytes";
}

TEST_F(QanSdlAudioDriverDeviceTest, DeviceThatCannotOpenGoesSilentAfterFiveTries)
{
    setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
    QanSdlAudioDriver* driver = QanSdlAudioDriver::Create();
    EXPECT_FALSE(driver->IsRunning());
    for (int i = 0; i < 20; ++i)
        driver->Update(1.5f);
    EXPECT_EQ(driver->StartFailures(), 5);
    EXPECT_FALSE(driver->IsOutputOpen());
    std::vector<std::int16_t> block(1024, 0x2222);
    // No device calls back here, so the test pulls a block directly; without an output the driver
    // must still overwrite the 0x2222 fill with silence.
    driver->FillBuffer(block.data(), 512);
    for (std::int16_t s : block)
        ASSERT_EQ(s, 0);
    delete driver;
}

} // namespace
