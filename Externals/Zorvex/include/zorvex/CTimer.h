#pragma once
// The timer implementation: no state of its own beyond the reference count;
// every operation forwards to the process-wide virtual timer.
#include "zorvex/ITimer.h"

namespace zorvex {

class CTimer : public ITimer
{
public:
	// Resets the virtual timer's real start and last tick to now, as the
	// device does when it creates its timer.
	CTimer();
	~CTimer() override = default;

	u32 getRealTime() const override;
	u32 getTime() const override;
	void setTime(u32 time) override;
	void stop() override;
	void start() override;
	void setSpeed(f32 speed = 1.0f) override;
	f32 getSpeed() const override;
	bool isStopped() const override;
	void tick() override;
};

} // namespace zorvex
