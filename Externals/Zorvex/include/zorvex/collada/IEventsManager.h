#pragma once
// Animation events: an events manager is told every move of an animator's
// time and calls its callback once for every event name whose key time was
// passed, in key order, with how late the event is.
#include "zorvex/collada/SAnimationEvent.h"
#include "zorvex/core/IReferenceCounted.h"

namespace zorvex::collada {

class IEventsManager : public IReferenceCounted {
public:
    IEventsManager(AnimationEventCallback callback, void* userData)
        : m_eventsCallback(callback), m_eventsCallbackData(userData) {}
    ~IEventsManager() override = default;

    // The time moved from oldTime to newTime (ms) inside the range
    // [start, end]; a move backwards is a wrap through the range's end.
    virtual void onUpdate(int oldTime, int newTime, int start, int end) = 0;
    // Fires the events with key times in (from, to]; keeps no state.
    virtual void onUpdate(int from, int to) = 0;
    // The time (ms) of the last key carrying an event of that name
    // (case-sensitive); -1 when none does.
    virtual int getEventTimeFromEventName(const char* name) = 0;

    void setEventsCallback(AnimationEventCallback callback, void* userData) {
        m_eventsCallback = callback;
        m_eventsCallbackData = userData;
    }
    AnimationEventCallback getEventsCallback() const { return m_eventsCallback; }
    void* getEventsCallbackData() const { return m_eventsCallbackData; }

protected:
    AnimationEventCallback m_eventsCallback;
    void* m_eventsCallbackData;
};

} // namespace zorvex::collada
