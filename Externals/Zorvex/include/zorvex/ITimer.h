#pragma once
// The engine's millisecond timer: real time and the process-wide virtual time.
#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/zorvexTypes.h"

namespace zorvex {

class ITimer : public virtual IReferenceCounted
{
public:
	~ITimer() override = default;

	// Wall-clock milliseconds.
	virtual u32 getRealTime() const = 0;
	// Virtual milliseconds (frozen while stopped; moves only on tick).
	virtual u32 getTime() const = 0;
	virtual void setTime(u32 time) = 0;
	// Nested stop and start.
	virtual void stop() = 0;
	virtual void start() = 0;
	virtual void setSpeed(f32 speed = 1.0f) = 0;
	virtual f32 getSpeed() const = 0;
	virtual bool isStopped() const = 0;
	// Advances virtual time to the current real time.
	virtual void tick() = 0;
};

} // namespace zorvex
