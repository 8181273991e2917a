#pragma once
// Helpers of the mixer and driver tests: voices over PCM held in memory and
// blocks pulled from a mixing driver.
#include <cstdint>
#include <memory>
#include <vector>

#include "qan/QanDriver.h"

namespace qantest {

// A constant 16-bit signal of frames frames (every channel the same value).
inline std::vector<std::int16_t> Constant(std::int32_t channels, std::int32_t frames, std::int16_t value)
{
    return std::vector<std::int16_t>(static_cast<std::size_t>(channels) * frames, value);
}

// A voice of driver created from a format, with the PCM it plays.
class Voice {
public:
    Voice(QanDriver& driver, std::int32_t channels, std::int32_t rate, std::int32_t ringSize = 3)
        : m_driver(driver)
    {
        const QanSoundFormat format{channels, rate, 16, 0};
        source = static_cast<QanDriverSource*>(driver.CreateSource(&format, &ringSize, 0));
    }
    ~Voice() { m_driver.DestroySource(source); }
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // Keeps the samples alive and queues them.
    void Queue(std::vector<std::int16_t> samples)
    {
        m_buffers.push_back(std::make_unique<std::vector<std::int16_t>>(std::move(samples)));
        const auto& b = *m_buffers.back();
        source->QueueBuffer(b.data(), static_cast<std::int32_t>(b.size() * 2));
    }
    void Place(float x, float y, float z)
    {
        const float p[3] = {x, y, z};
        source->SetParameter(8, p);
    }
    void Set(int type, float value) { source->SetParameter(type, &value); }
    void Set3(int type, float x, float y, float z)
    {
        const float v[3] = {x, y, z};
        source->SetParameter(type, v);
    }

    QanDriverSource* source = nullptr;

private:
    QanDriver& m_driver;
    std::vector<std::unique_ptr<std::vector<std::int16_t>>> m_buffers;
};

// One block of frames stereo frames from the driver, prefilled with fill.
inline std::vector<std::int16_t> Pull(QanMixingDriver& driver, std::int32_t frames = 512, std::int16_t fill = 0)
{
    std::vector<std::int16_t> block(static_cast<std::size_t>(frames) * 2, fill);
    driver.FillBuffer(block.data(), frames);
    return block;
}

} // namespace qantest
