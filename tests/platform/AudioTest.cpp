// The platform's audio output on SDL's dummy driver: the format it opens
// with, the blocks it pulls once started and none while stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/Audio.h"
#include "platform/Platform.h"

namespace {

// SDL calls back from its audio thread while the test reads these values, hence the atomics.
struct Pulls {
    std::atomic<int> blocks{0};
    std::atomic<int> bytes{0};
};

void Count(void* user, std::uint8_t* stream, int bytes)
{
    auto* pulls = static_cast<Pulls*>(user);
    stream[0] = 0;
    // The size is stored before the block is counted, so a test that has seen the count rise also
    // sees a size.
    pulls->bytes = bytes;
    ++pulls->blocks;
}

bool WaitForBlocks(const Pulls& pulls, int count)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pulls.blocks < count && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The counter is read once more, so a block that arrives right at the deadline still counts.
    return pulls.blocks >= count;
}

TEST(PlatformAudioTest, OpensPausedAndPullsBlocksOnceStarted)
{
    Pulls pulls;
    std::uint32_t frames = 0;
    const std::uint32_t device = platform::OpenAudioOutput(&Count, &pulls, frames);
    ASSERT_NE(device, 0u) << platform::LastError();
    EXPECT_EQ(frames, 512u);
    // Gives a device that wrongly started by itself time to pull a block.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(pulls.blocks, 0);
    ASSERT_TRUE(platform::StartAudioOutput(device));
    ASSERT_TRUE(WaitForBlocks(pulls, 2));
    // Two channels of two bytes make 4 bytes a frame, so a block is 2048 bytes.
    EXPECT_EQ(pulls.bytes, 512 * 4);  // stereo 16-bit frames
    platform::StopAudioOutput(device);
    // The count is taken after the stop, since a block may still arrive before it takes effect.
    const int stopped = pulls.blocks;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(pulls.blocks, stopped);
    platform::CloseAudioOutput(device);
}

TEST(PlatformAudioTest, UnknownDriverDoesNotOpen)
{
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    // A copy is needed because setenv may invalidate the text that getenv returned.
    const std::string keep = saved ? saved : "";
    setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
    // The odd start value proves that a failed open sets the frame count to 0.
    std::uint32_t frames = 99;
    EXPECT_EQ(platform::OpenAudioOutput(&Count, nullptr, frames), 0u);
    EXPECT_EQ(frames, 0u);
    EXPECT_STRNE(platform::LastError(), "");
    EXPECT_FALSE(platform::StartAudioOutput(0));
    if (keep.empty())
        unsetenv("SDL_AUDIODRIVER");
    else
        setenv("SDL_AUDIODRIVER", keep.c_str(), 1);
}

} // namespace
