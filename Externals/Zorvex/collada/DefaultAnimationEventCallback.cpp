/*
 * Logs a fixed warning that an event went unhandled, then the event's name, or an empty text when
 * the event or its name is null.
 */
#include "zorvex/collada/SAnimationEvent.h"

#include "zorvex/core/log.h"

namespace zorvex::collada {

void defaultAnimationEventCallback(const SAnimationEvent* event, void* userData) {
    (void)userData;
    core::logText("Warning - Event not handled : See collada::CSceneNodeAnimator::setEventsCallback",
                  ELL_INFORMATION);
    core::logText(event && event->name ? event->name : "", ELL_INFORMATION);
}

} // namespace zorvex::collada
