// Interactive music through the sound engine: a ".qan" file played by an
// emitter into the manual driver, state changes heard after the few blocks
// the driver keeps instead of after every queued buffer, and music
// decoders read on several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "MusicTestFile.h"
#include "QanEngineFixture.h"

namespace {

using qantest::MusicFile;

constexpr std::int32_t kBlock = 512;

// "calm" loops a long segment; "race" plays a short one; calm → race
// switches at once without fades.
void CalmAndRace(MusicFile& m, std::int32_t calmFrames)
{
    const std::int32_t calm = m.segment(calmFrames);
    const std::int32_t race = m.segment(44100);
    qantest::TwoStates(m.writer(), calm, race, {0, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f}, -1, "calm", "race");
}

class MusicThroughTheEngine : public qantest::EngineFixture, public ::testing::WithParamInterface<std::uint16_t> {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_EQ(engine->RegisterDecoderFactory(QanCreateMusicDecoder), 4);
    }
};

INSTANTIATE_TEST_SUITE_P(PcmAndIma, MusicThroughTheEngine, ::testing::Values(1, 17),
                         [](const auto& info) { return info.param == 1 ? std::string("Pcm") : std::string("Ima"); });

TEST_P(MusicThroughTheEngine, AStateChangeIsHeardAfterTheKeptBlocksNotAfterTheQueue)
{
    MusicFile m(GetParam(), 2, 44100);
    CalmAndRace(m, 44100 * 3);
    QanDataHandle data = MemoryData(m.bytes(), 4);
    QanEmitterHandle e = engine->CreatePreparedEmitter(data, 0, nullptr);
    ASSERT_FALSE(e.IsEmpty());
    engine->PlayEmitter(e, false, 0.0f);

    // Left channel of everything mixed.
    std::vector<std::int32_t> heard;
    auto run = [&](int blocks) {
        for (int i = 0; i < blocks; ++i) {
            engine->Update(0.0116f);
            const auto out = Mix(kBlock);
            for (std::size_t k = 0; k < out.size(); k += 2)
                heard.push_back(out[k]);
        }
    };
    run(60);
    // A second of audio lies queued ahead by now.
    const std::size_t asked = heard.size();
    engine->SetEmitterMusicState(e, "race");
    run(40);

    std::size_t change = 0;
    while (change < heard.size() && heard[change] == m.at(0, static_cast<std::int32_t>(change)))
        ++change;
    ASSERT_LT(change, heard.size());
    EXPECT_GE(change, asked);
    // The three blocks the driver keeps (at most a block more), not the
    // second of queued audio.
    EXPECT_LE(change, asked + 4 * kBlock);
    for (std::size_t k = change; k < heard.size(); ++k)
        ASSERT_EQ(heard[k], m.at(1, static_cast<std::int32_t>(k - change))) << k - change;
}

// Two cursors over one file read at once on their own threads while a
// third thread queues states to both.
TEST(MusicThreads, TwoCursorsOfOneFileReadAtOnce)
{
    MusicFile m(17, 2, 22050);
    CalmAndRace(m, 22050);
    const auto& bytes = m.bytes();
    QanMemoryDescriptor descriptor{const_cast<std::uint8_t*>(bytes.data()), static_cast<std::int32_t>(bytes.size()),
                                   1, 0};
    QanStream* stream = QanCreateMemoryStream(&descriptor);
    QanDecoder* data = QanCreateMusicDecoder(nullptr);
    QanStreamReader* readers[2] = {stream->CreateReader(), stream->CreateReader()};
    std::atomic<QanMusicDecoder*> cursors[2] = {nullptr, nullptr};
    std::atomic<bool> reading{true};
    std::vector<std::thread> threads;
    std::int64_t frames[2] = {0, 0};
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            cursors[t].store(static_cast<QanMusicDecoder*>(data->CreateCursor(readers[t])));
            std::vector<std::int16_t> block(2 * 700);
            for (int i = 0; i < 400; ++i) {
                const std::int32_t n = cursors[t].load()->Read(block.data(), 2 * 700 * 2);
                frames[t] += n / 4;
                if (i % 50 == 49)
                    cursors[t].load()->Rewind(cursors[t].load()->GetRewindLimit() / 2);
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; reading.load() && i < 2000; ++i) {
            for (auto& c : cursors)
                if (QanMusicDecoder* cursor = c.load())
                    cursor->QueueState(i % 2 ? "race" : "calm");
            std::this_thread::yield();
        }
    });
    threads[0].join();
    threads[1].join();
    reading.store(false);
    threads[2].join();
    for (int t = 0; t < 2; ++t) {
        EXPECT_GT(frames[t], 22050);
        data->DestroyCursor(cursors[t].load());
        stream->DestroyReader(readers[t]);
    }
    delete data;
    delete stream;
}

// The engine's update work reads two music emitters while the game thread
// changes their states and a mixer pulls the output.
class MusicEmittersAndThreads : public qantest::EngineFixture {};

TEST_F(MusicEmittersAndThreads, StatesChangeWhileTheEngineReads)
{
    ASSERT_EQ(engine->RegisterDecoderFactory(QanCreateMusicDecoder), 4);
    MusicFile m(1, 2, 44100);
    CalmAndRace(m, 44100);
    QanDataHandle data = MemoryData(m.bytes(), 4);
    QanEmitterHandle e[2] = {engine->CreatePreparedEmitter(data, 0, nullptr),
                             engine->CreatePreparedEmitter(data, 0, nullptr)};
    for (const auto& h : e)
        engine->PlayEmitter(h, false, 0.0f);
    std::atomic<bool> running{true};
    std::thread updates([&] {
        while (running.load()) {
            engine->Update(0.0116f);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    std::thread mixer([&] {
        std::vector<std::int16_t> out(2 * kBlock);
        while (running.load()) {
            Driver()->FillBuffer(out.data(), kBlock);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    for (int i = 0; i < 200; ++i) {
        engine->SetEmitterMusicState(e[i % 2], i % 3 ? "race" : "calm");
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    running.store(false);
    updates.join();
    mixer.join();
    for (const auto& h : e)
        EXPECT_TRUE(engine->IsEmitterValid(h));
}

} // namespace
