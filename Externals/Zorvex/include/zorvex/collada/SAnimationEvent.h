#pragma once
// An animation event as handed to an event callback (built for each call;
// the callback must not keep its address), and the callback the collada
// scene-node animator uses until the application installs its own.

namespace zorvex::collada {

struct SAnimationEvent {
    int delay;        // ms from the event's key time to the update's reference time
    const char* name; // the event's name text in the database
};

using AnimationEventCallback = void (*)(const SAnimationEvent* event, void* userData);

// Logs that the event went unhandled, then its name (both at level 1).
void defaultAnimationEventCallback(const SAnimationEvent* event, void* userData);

} // namespace zorvex::collada
