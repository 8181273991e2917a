/*
 * Runs the text commands that animations carry as events, and starts, positions and queries
 * animation clips. LoadEventAnimator hooks OnAnimationEvent to each animator it loads; the
 * callback passes the event's name to ExecuteAnimationEventCommand, which finds the command by its
 * name and reads the arguments from the brackets. The clip functions work through the animator's
 * timeline controller and leave the length of the range in the animator's user value. GetEndFrame
 * reads that value back, so it depends on a clip having been started or a time having been set
 * before.
 */
#include "world/AnimationEvents.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "application/Game.h"
#include "cars/RaceCar.h"
#include "world/RaceWorld.h"
#include "world/SlowMotion.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CSceneNodeAnimator.h"
#include "zorvex/collada/CTimelineController.h"
#include "zorvex/scene/ISceneNode.h"

namespace {

// Characters of one argument that are read.
constexpr std::size_t kArgumentCapacity = 9;

// Toward zero, saturating; NaN gives 0 (event numbers are data).
int ToInt(float value) {
    // Has to be tested first: NaN fails both comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(value)) return 0;
    // 2147483520 is the largest float below 2 to the power 31. The next one no longer fits an int,
    // and casting it would be undefined.
    if (value >= 2147483520.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(value);
}

// Cuts the fraction off first, so 0.5 is false. A missing argument arrives as -1 and therefore
// counts as true.
bool ToFlag(float value) { return ToInt(value) != 0; }

// The text after the first "(" up to `end` (or the end of the line), as it
// stands; empty without a "(".
std::string Label(const char* line, char end) {
    // Nothing is trimmed: "play_sound(horn)" with the end ')' gives "horn", and spaces inside the
    // brackets would stay part of the name.
    const char* open = std::strchr(line, '(');
    if (!open) return {};
    const char* start = open + 1;
    std::size_t length = 0;
    while (start[length] && start[length] != end) ++length;
    return std::string(start, length);
}

// The decimal number at the start of text (leading spaces skipped, stopping
// at the first character that cannot continue it); 0 when there is none.
// Only plain decimal text counts: "nan", "inf" and hexadecimal forms are no
// number here, and a value beyond the float range is held at its edge.
float DecimalValue(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const char* start = p;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (*p == '+' || *p == '-') ++p;
    // Set by a digit on either side of the point, so "5." and ".5" are numbers, while "." or a
    // lone sign is not.
    bool digits = false;
    while (digit(*p)) ++p, digits = true;
    if (*p == '.') {
        ++p;
        while (digit(*p)) ++p, digits = true;
    }
    if (!digits) return 0.0f;
    // The exponent is taken only if at least one digit follows it; "2e" reads as 2.
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (digit(*q)) {
            while (digit(*q)) ++q;
            p = q;
        }
    }
    // strtod gets just the characters accepted above. Given the whole text it would also read
    // forms such as "0x10", which here ends after the 0.
    const std::string number(start, p);
    const double value = std::strtod(number.c_str(), nullptr);
    constexpr double kFloatMax = static_cast<double>(std::numeric_limits<float>::max());
    // Narrowing a double beyond the float range is undefined, so "1e39" is held at the largest
    // float. An overflow inside strtod gives infinity and ends here too.
    if (value > kFloatMax) return std::numeric_limits<float>::max();
    if (value < -kFloatMax) return -std::numeric_limits<float>::max();
    return static_cast<float>(value);
}

float Argument(const char* line, int n) { return ParseEventArgument(line, n); }

// Arguments are the name, x, y, z, fade, rolloff and reference distance. Event selects whether the
// name is looked up among the sound events or the single sounds.
void PlaySound3DCommand(const char* line, bool event) {
    SoundManager* sound = SoundManager::Peek();
    if (!sound) return;
    const std::string label = Label(line, ',');
    const zorvex::core::vector3df position(Argument(line, 2), Argument(line, 3), Argument(line, 4));
    const float fade = Argument(line, 5);
    float rolloff = Argument(line, 6);
    float reference = Argument(line, 7);
    // Missing arguments come back as -1, so these two tests also supply the defaults, 1 and 10.
    // Fade has no such default and is passed on as read.
    if (rolloff <= 0.0f) rolloff = 1.0f;
    if (reference <= 0.0f) reference = 10.0f;
    if (event)
        sound->PlaySoundEvent(sound->GetEventIdByName(label.c_str()), &position, fade, rolloff, reference);
    else
        sound->PlaySound(sound->GetSoundIdByName(label.c_str()), &position, fade, rolloff, reference);
}

// Looks up which type holds the object with this id and which instance of that type it is. The
// caller needs both, since the returned type object is told the instance in each call; instance is
// meaningful only when the result is not null.
LevelObject* FindLevelObject(int id, int* instance) {
    LevelObjectContainer* objects = LevelObjectContainer::Peek();
    int type = -1;
    if (!objects || !objects->FindInstanceById(id, &type, instance)) return nullptr;
    return objects->GetTypeObject(type);
}

CameraManager* Cameras() {
    Game* game = Game::GetInstance();
    return game ? game->GetCameraManager() : nullptr;
}

zorvex::collada::ISceneNodeAnimator* Attach(zorvex::scene::ISceneNode* node,
                                            zorvex::collada::CSceneNodeAnimator* animator) {
    // The animator passes itself as user data. OnAnimationEvent ignores events without user data,
    // so a null here would silence the commands.
    if (animator) animator->setEventsCallback(OnAnimationEvent, animator);
    if (node) node->addAnimator(animator);
    return animator;
}

// The clip range of the animator's timeline (the selected clip's, else the
// whole default range). The bounds come from the file: their difference is
// worked out wide and held to the int range.
int RangeLength(zorvex::scene::ITimelineController* controller) {
    std::int64_t start = 0;
    std::int64_t end = 0;
    // A CTimelineController knows its range even when no clip is selected; other controllers can
    // only be asked for the current clip's bounds.
    if (auto* timeline = dynamic_cast<zorvex::collada::CTimelineController*>(controller)) {
        start = timeline->getRangeStart();
        end = timeline->getRangeEnd();
    } else {
        start = controller->getCurrentClipStart();
        end = controller->getCurrentClipEnd();
    }
    // Bounds of -2000000000 and 2000000000 differ by 4000000000, which is held at 2147483647. A
    // range whose end lies before its start gives a negative length.
    return static_cast<int>(std::clamp<std::int64_t>(end - start, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// Jumps to the selected clip's start, keeps its range length and sets looping.
bool StartSelectedClip(zorvex::collada::ISceneNodeAnimator* animator, bool loop) {
    // Not tested for null, as both callers have already made sure that the animator has a
    // controller. They must also select the clip first, because the start and length read here are
    // those of the current one.
    zorvex::scene::ITimelineController* controller = animator->getTimeController();
    controller->jumpTo(controller->getCurrentClipStart());
    animator->setUserValue(RangeLength(controller));
    controller->setLoop(loop);
    return true;
}

} // namespace

// Without a node the animator is still created and returned with its callback set; it is just not
// added anywhere.
zorvex::collada::ISceneNodeAnimator* LoadEventAnimator(zorvex::scene::ISceneNode* node, const char* fileName) {
    if (!fileName) return nullptr;
    return Attach(node, zorvex::collada::CColladaDatabase::constructAnimatorFromFile(fileName));
}

zorvex::collada::ISceneNodeAnimator* LoadEventAnimator(zorvex::scene::ISceneNode* node, zorvex::io::IReadFile* file) {
    if (!file) return nullptr;
    return Attach(node, zorvex::collada::CColladaDatabase::constructAnimatorFromFile(file));
}

// Only checks that userData is there; the command needs nothing from the animator itself.
void OnAnimationEvent(const zorvex::collada::SAnimationEvent* event, void* userData) {
    if (userData && event && event->name) ExecuteAnimationEventCommand(event->name);
}

// Gives argument n, counted from 1, as a number. The result is -1 for a null line, n below 1 or
// too few arguments, so a caller cannot tell a missing argument from a written -1. An argument
// that is present but empty or not numeric gives 0.
float ParseEventArgument(const char* line, int n) {
    if (!line || n < 1) return -1.0f;
    const char* p = line;
    int found = 0;
    for (; *p; ++p) {
        // Until the opening bracket is found only '(' counts, afterwards only commas. For
        // "set_shake(0.5,200)" and n = 2 the bracket makes found 1, the comma makes it 2, and p
        // stops just before "200".
        if (*p == (found == 0 ? '(' : ',') && ++found == n) break;
    }
    if (found < n) return -1.0f;
    ++p;
    char text[kArgumentCapacity + 1];
    std::size_t length = 0;
    // Longer arguments are cut, not refused: "123456.789012" is read as "123456.78".
    while (p[length] && p[length] != ',' && p[length] != ')' && length < kArgumentCapacity) {
        text[length] = p[length];
        ++length;
    }
    text[length] = '\0';
    return DecimalValue(text);
}

// Runs at most one command per line, the first whose name occurs anywhere in the text, with case
// respected. The order of the tests therefore matters: a new command whose name contains an
// earlier one has to be tested before it. Text that matches none is ignored.
void ExecuteAnimationEventCommand(const char* line) {
    if (!line) return;
    const auto has = [line](const char* name) { return std::strstr(line, name) != nullptr; };
    Game* game = Game::GetInstance();
    SoundManager* sound = SoundManager::Peek();

    if (has("play_sound")) {
        if (sound) sound->PlaySound2D(sound->GetSoundIdByName(Label(line, ')').c_str()), 0.0f);
    } else if (has("set_fade")) {
        if (game) game->StartFadeEven(ToInt(Argument(line, 1)));
    } else if (has("set_fov_override")) {
        if (CameraManager* cameras = Cameras()) cameras->OverrideFov(Argument(line, 1), ToFlag(Argument(line, 2)));
    } else if (has("set_shake")) {
        // The line gives the values in the opposite order to Shake: its second argument, cut to a
        // whole number, goes first.
        if (CameraManager* cameras = Cameras()) cameras->Shake(ToInt(Argument(line, 2)), Argument(line, 1));
    } else if (has("set_slow_motion")) {
        // The order differs from the line here as well: "set_slow_motion(1.5,2,3,0.5)" calls
        // SetSlowMotion(3, 0.5, 1, 2). All but the fourth argument are cut to whole numbers.
        SetSlowMotion(static_cast<float>(ToInt(Argument(line, 3))), Argument(line, 4),
                      static_cast<float>(ToInt(Argument(line, 1))), static_cast<float>(ToInt(Argument(line, 2))));
    } else if (has("enable_driftingSmoke")) {
        GameScene* scene = game ? game->GetScene() : nullptr;
        if (RaceCar* car = scene ? scene->GetCar(ToInt(Argument(line, 1))) : nullptr)
            car->m_forcedDriftSmoke = Argument(line, 2);
    } else if (has("enable_nitro")) {
        // Consumed; nothing to do.
    } else if (has("Object_SetAnim")) {
        int instance = -1;
        if (LevelObject* object = FindLevelObject(ToInt(Argument(line, 1)), &instance))
            object->PlayAnimation(instance, ToInt(Argument(line, 2)), ToFlag(Argument(line, 3)));
    } else if (has("Object_SetEnabled")) {
        int instance = -1;
        if (LevelObject* object = FindLevelObject(ToInt(Argument(line, 1)), &instance))
            object->SetEnabled(instance, ToFlag(Argument(line, 2)));
    } else if (has("Object_SetCullingDistance")) {
        int instance = -1;
        if (LevelObject* object = FindLevelObject(ToInt(Argument(line, 1)), &instance)) {
            // The object keeps the square of the distance, so 50 is handed over as 2500.
            const float distance = Argument(line, 2);
            object->SetViewDistanceSq(instance, distance * distance);
        }
    } else if (has("Game_PlaySound3D")) {
        PlaySound3DCommand(line, false);
    } else if (has("Game_PlaySoundEvent")) {
        PlaySound3DCommand(line, true);
    } else if (has("SetMusicPlaying")) {
        if (sound) sound->SetMusicPlaying(ToFlag(Argument(line, 1)), Argument(line, 2));
    } else if (has("Game_SetAmbientalSound")) {
        if (sound) sound->SetAmbientSound(sound->GetSoundIdByName(Label(line, ')').c_str()));
    } else if (has("Game_StartIntroEngineReving")) {
        const int racers = GetRacerCount();
        if (racers <= 0 || !sound) return;
        // One racer selects sound 20, two select 21, three or more select 22. With no racers
        // nothing is played.
        const int id = racers == 1 ? 20 : racers == 2 ? 21 : 22;
        const zorvex::core::vector3df origin(0.0f, 0.0f, 0.0f);
        sound->PlaySound(id, &origin, 0.0f, 1.0f, 10.0f);
    }
}

// Returns whether the request could be met. A null name asks for nothing and succeeds even without
// an animator; an empty name keeps the current clip and changes only its looping.
bool AnimatedObject::PlayAnimation(zorvex::collada::ISceneNodeAnimator* animator, const char* name, bool loop) {
    if (!name) return true;
    zorvex::scene::ITimelineController* controller = animator ? animator->getTimeController() : nullptr;
    if (!controller) return false;
    if (!*name) {
        controller->setLoop(loop);
        return true;
    }
    // Checked before the clip is switched, so an unknown name leaves the running animation as it
    // was.
    if (controller->getClipIndex(name) < 0) return false;
    animator->setCurrentClip(name);
    return StartSelectedClip(animator, loop);
}

bool AnimatedObject::PlayAnimationByIndex(zorvex::collada::ISceneNodeAnimator* animator, int index, bool loop) {
    zorvex::scene::ITimelineController* controller = animator ? animator->getTimeController() : nullptr;
    if (index < 0 || !controller) return false;
    animator->setCurrentClip(index);
    return StartSelectedClip(animator, loop);
}

// The end to wait for depends on the direction: the clip's end for a positive scale, its start for
// a zero or negative one. Without a controller the answer is true, so a caller waiting for the end
// does not wait forever.
bool AnimatedObject::IsAnimationFinished(zorvex::collada::ISceneNodeAnimator* animator) {
    zorvex::scene::ITimelineController* controller = animator ? animator->getTimeController() : nullptr;
    if (!controller) return true;
    if (controller->getScale() > 0.0f) return controller->getCurrentTime() == controller->getCurrentClipEnd();
    return controller->getCurrentTime() == controller->getCurrentClipStart();
}

bool AnimatedObject::HasAnimation(zorvex::collada::ISceneNodeAnimator* animator, const char* name) {
    zorvex::scene::ITimelineController* controller = animator ? animator->getTimeController() : nullptr;
    return controller && name && controller->getClipIndex(name) >= 0;
}

// Returns true only when timeMs lies beyond the range length and was held there. With a length of
// 1000, a time of 1200 jumps to 1000 and gives true, while exactly 1000 gives false.
bool AnimatedObject::SetAnimationTime(zorvex::collada::ISceneNodeAnimator* animator, int timeMs) {
    zorvex::scene::ITimelineController* controller = animator ? animator->getTimeController() : nullptr;
    if (!controller) return false;
    const int length = RangeLength(controller);
    animator->setUserValue(length);
    if (length < timeMs) {
        controller->jumpTo(length);
        return true;
    }
    controller->jumpTo(timeMs);
    return false;
}

void AnimatedObject::DetachFrom(zorvex::collada::ISceneNodeAnimator* animator, zorvex::scene::ISceneNode* node) {
    if (node && animator) node->removeAnimator(animator);
}

int AnimationController::GetCurrentFrame(zorvex::collada::ISceneNodeAnimator* animator) {
    zorvex::scene::ITimelineController* controller = animator ? animator->getTimeController() : nullptr;
    return controller ? controller->getCurrentTime() : 0;
}

// This is the stored range length, not a position on the timeline: a started clip from 500 to 1500
// gives 1000.
int AnimationController::GetEndFrame(zorvex::collada::ISceneNodeAnimator* animator) {
    return animator ? static_cast<int>(animator->getUserValue()) : 0;
}
