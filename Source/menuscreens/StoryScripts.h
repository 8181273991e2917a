#pragma once
// The intro storyboards of the story chapters: per storyboard the modules of
// frame 1 that hold its caption boxes and the cues in the order they play.
#include <vector>

namespace menuscreens {

struct StoryCue {
    enum Kind { kCaption, kPanel };
    Kind kind;
    // Seconds since the storyboard started.
    float time;
    // Caption: the box; panel: the camera panel.
    int target;
    // Caption only.
    int textId = -1;
    float duration = 0.0f;
    int voiceSound = -1;
};

struct StoryScript {
    int firstBoxModule;
    int lastBoxModule;
    std::vector<StoryCue> cues;
};

constexpr int kStoryboardCount = 10;
// The end cue of every intro storyboard.
constexpr float kStoryEndTime = 23.0f;
// The first caption box of storyboard 0 hangs from its top-left corner and
// wraps at this width; every other box is centred and as wide as its module.
constexpr int kFirstBoxWrapWidth = 300;

// Storyboard index 0 to 9.
const StoryScript& GetStoryScript(int index);

} // namespace menuscreens
