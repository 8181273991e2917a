#pragma once
// An internal sound engine on the manual driver with the standard stream
// and decoder factories; tests run the passes by hand and pull mixed blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/SoundFileWriters.h"
#include "support/TestSupport.h"
#include "qan/QanEngine.h"
#include "qan/QanEngineInternal.h"
#include "qan/QanManualDriver.h"

namespace qantest {

inline QanDriver* MakeManualDriver() { return new QanManualDriver(); }

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QanEngineInternal::SetDriverFactory(MakeManualDriver);
        engine = QanEngineInternal::GetInstance();
        engine->CreateDriver();
        QanRegisterFileKinds(*engine);
    }
    void TearDown() override
    {
        // The free creation functions make the public engine as well.
        QanEngine::Destroy();
        QanEngineInternal::DestroyInstance();
        QanEngineInternal::SetDriverFactory(nullptr);
    }

    QanManualDriver* Driver() const { return static_cast<QanManualDriver*>(engine->GetDriver()); }

    // Data over a copy of bytes in memory, decoded by the given factory.
    QanDataHandle MemoryData(const std::vector<std::uint8_t>& bytes, int decoder = 1, int group = 0,
                             const void* argument = nullptr)
    {
        QanMemoryDescriptor descriptor{const_cast<std::uint8_t*>(bytes.data()),
                                       static_cast<std::int32_t>(bytes.size()), 1, 0};
        return engine->CreateData(0, &descriptor, decoder, argument, group);
    }
    QanDataHandle MonoWav(std::uint32_t frames, std::uint32_t rate = 22050, int group = 0)
    {
        return MemoryData(testsupport::PcmWav(1, rate, testsupport::TestSignal(1, rate, frames)), 1, group);
    }
    QanEmitter* Emitter(const QanEmitterHandle& handle)
    {
        engine->m_emitterLock.LockRead();
        QanEmitter* e = engine->FindEmitter(handle);
        engine->m_emitterLock.UnlockRead();
        return e;
    }
    QanData* Data(const QanDataHandle& handle)
    {
        engine->m_dataLock.LockRead();
        QanData* d = engine->FindData(handle);
        engine->m_dataLock.UnlockRead();
        return d;
    }
    QanEngineInfo Info()
    {
        QanEngineInfo info{};
        engine->GetEngineInfo(info);
        return info;
    }
    // Mixes frames stereo frames.
    std::vector<std::int16_t> Mix(std::int32_t frames)
    {
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2, 0);
        Driver()->FillBuffer(out.data(), frames);
        return out;
    }

    QanEngineInternal* engine = nullptr;
};

} // namespace qantest
