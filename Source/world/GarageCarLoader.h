#pragma once
// A job that builds one race car on a thread of its own (with the video
// driver's loading context active) and hands it to a listener. Cancelled
// before the hand-over, it deletes the car instead. The garage scene builds
// its cars on the main thread; nothing in the game starts this job.
#include <atomic>
#include <cstdint>

#include "application/GameThread.h"

class CarLoadListener;

class GarageCarLoader : public GameThread {
public:
    GarageCarLoader(CarLoadListener* listener, int carIndex);
    ~GarageCarLoader() override;

    // 0 with a null listener or a cleanly released loading context.
    int Run() override;
    void Cancel() { m_bCancelled = 1; }
    bool IsCancelled() const { return m_bCancelled != 0; }
    int GetCarIndex() const { return m_nCarIndex; }

private:
    std::int32_t m_nCarIndex;
    CarLoadListener* m_pListener;
    std::atomic<std::uint8_t> m_bCancelled{0};
};
