#pragma once
// Timed animation events of .bdae files run as game commands: an event
// animator loaded for a node hands every text line of an event key it passes
// to ExecuteAnimationEventCommand, which reaches the sound manager, the
// screen fade, the camera, slow motion, the racers, the level objects and
// the music. Also the clip operations game code uses on such an animator.
#include "zorvex/collada/ISceneNodeAnimator.h"

namespace zorvex::io {
class IReadFile;
}
namespace zorvex::scene {
class ISceneNode;
}

// Builds the animator of a .bdae file, installs the command callback and
// attaches it to node; null (nothing attached) when the file has none. The
// caller keeps the construction reference.
zorvex::collada::ISceneNodeAnimator* LoadEventAnimator(zorvex::scene::ISceneNode* node, const char* fileName);
zorvex::collada::ISceneNodeAnimator* LoadEventAnimator(zorvex::scene::ISceneNode* node, zorvex::io::IReadFile* file);

// The event callback: runs the event's text as a command when userData is set.
void OnAnimationEvent(const zorvex::collada::SAnimationEvent* event, void* userData);
// Runs one event line: the first command name (in a fixed order) that occurs
// in the line decides; a line without one does nothing.
void ExecuteAnimationEventCommand(const char* line);
// The n-th argument (from 1) of a command line as a number: -1.0 when the
// line has fewer arguments, 0 for text that is no number; at most the first
// nine characters of an argument are read.
float ParseEventArgument(const char* line, int n);

// Clip operations on a collada animator and its timeline controller. The
// animator's user value holds the length of the selected clip's range (ms).
class AnimatedObject {
public:
    // Null name: nothing, true. Empty name: sets looping only. Unknown name:
    // nothing, false. Otherwise selects the clip, jumps to its start, stores
    // the range length and sets looping.
    static bool PlayAnimation(zorvex::collada::ISceneNodeAnimator* animator, const char* name, bool loop);
    static bool PlayAnimationByIndex(zorvex::collada::ISceneNodeAnimator* animator, int index, bool loop);
    // The current time stands at the clip's end (its start when played backwards).
    static bool IsAnimationFinished(zorvex::collada::ISceneNodeAnimator* animator);
    static bool HasAnimation(zorvex::collada::ISceneNodeAnimator* animator, const char* name);
    // Jumps to time, or to the range length when time lies beyond it (true then).
    static bool SetAnimationTime(zorvex::collada::ISceneNodeAnimator* animator, int timeMs);
    static void DetachFrom(zorvex::collada::ISceneNodeAnimator* animator, zorvex::scene::ISceneNode* node);
};

namespace AnimationController {
// The timeline controller's current time in ms (0 without one).
int GetCurrentFrame(zorvex::collada::ISceneNodeAnimator* animator);
// The length of the clip range stored when the animation was started (0
// without an animator).
int GetEndFrame(zorvex::collada::ISceneNodeAnimator* animator);
}
