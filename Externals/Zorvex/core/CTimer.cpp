// Timer object forwarding to the process-wide virtual timer.
#include "zorvex/CTimer.h"

#include "zorvex/core/timer.h"

namespace zorvex {

// Forwards to the process-wide clock functions and keeps no state here, so all timer objects share
// one virtual time, stop count and speed.
CTimer::CTimer()
{
	// Constructing a timer restarts the shared real-time reference: a running clock falls back to
	// its stored virtual start, which is itself kept.
	core::resetVirtualTimer();
}

u32 CTimer::getRealTime() const { return core::getRealTime(); }
u32 CTimer::getTime() const { return core::getVirtualTime(); }
void CTimer::setTime(u32 time) { core::setVirtualTime(time); }
void CTimer::stop() { core::stopVirtualTimer(); }
void CTimer::start() { core::startVirtualTimer(); }
void CTimer::setSpeed(f32 speed) { core::setVirtualTimerSpeed(speed); }
f32 CTimer::getSpeed() const { return core::getVirtualTimerSpeed(); }
bool CTimer::isStopped() const { return core::isVirtualTimerStopped(); }
void CTimer::tick() { core::tickVirtualTimer(); }

} // namespace zorvex
