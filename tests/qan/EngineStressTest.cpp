// Game threads create, play and drop sounds while both passes and the mixer
// run on threads of their own.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "QanEngineFixture.h"

namespace {

using qantest::EngineFixture;

TEST_F(EngineFixture, GameThreadsAgainstBothPassesAndTheMixer)
{
    QanDataHandle shared = MonoWav(4000, 44100);
    std::atomic<bool> running{true};
    std::thread emitterPass([&] {
        while (running.load())
            engine->Update(0.01f);
    });
    std::thread dataPass([&] {
        while (running.load())
            engine->UpdateSources();
    });
    std::thread mixer([&] {
        std::vector<std::int16_t> block(1024);
        while (running.load())
            Driver()->FillBuffer(block.data(), 512);
    });
    std::vector<std::thread> game;
    for (int t = 0; t < 3; ++t) {
        game.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                // The data differs by thread in length and group: 500, 600 or 700 frames in group
                // 0, 1 or 2. Its handle goes at the end of each round, while an emitter may still
                // be using it.
                QanDataHandle own = MonoWav(500 + 100 * t, 44100, t);
                QanEmitterHandle a = engine->CreateEmitter(shared, i % 5, nullptr);
                QanEmitterHandle b = engine->CreatePreparedEmitter(own, 0, nullptr);
                engine->PlayEmitter(a, i % 2 == 0, 0.01f);
                engine->PlayEmitter(b, false, 0.0f);
                QanEmitterHandle copy = a;
                engine->SetEmitterGain(copy, 0.5f, 0.02f);
                if (i % 3 == 0)
                    engine->StopEmitter(a, 0.0f);
                if (i % 7 == 0)
                    engine->DestroyEmitter(b);
                if (i % 11 == 0)
                    engine->DestroyData(own);
                std::vector<QanEmitterHandle> listed;
                engine->GetAllEmitters(listed);
                engine->IsEmitterPlaying(b);
            }
        });
    }
    // The game threads are joined before running is cleared, so both passes and the mixer stay
    // active for all of their calls.
    for (auto& thread : game)
        thread.join();
    running.store(false);
    emitterPass.join();
    dataPass.join();
    mixer.join();
    // Emitters a with an even i loop and would not end by themselves. The mask covers all 32
    // groups.
    engine->StopGroups(0xFFFFFFFFu, 0.0f);
    // Several rounds are run because data can go only after the emitters on it have gone. What
    // remains is shared, whose handle is still held.
    for (int i = 0; i < 4; ++i) {
        engine->Update(0.1f);
        engine->UpdateSources();
    }
    EXPECT_EQ(Info().emitterCount, 0);
    EXPECT_EQ(Info().dataCount, 1);
}

} // namespace
