#pragma once
// Where a game drew another machine's car, frame by frame, beside where that
// machine reports driving it (both on the shared clock): the check the
// two-process races share.
//
// A frame whose newest state of the car is older than the game extrapolates
// from (MpRaceManager::kLargestExtrapolationMs: the other machine stalled,
// or its states were held back) is late: it holds the car where the frame
// before drew it. The first frame after such frames has a fresh state: when
// the held car is more than MpRaceManager::kSnapDistance from where it was
// driven it snaps there, otherwise it goes at least half the way there.
// From a late frame on the drawn
// car is otherwise not compared with the reports until the settling time has
// passed, in which the car catches up with its states; every other frame is.
#include <string>
#include <vector>

#include "zorvex/core/vector3d.h"

class MpRaceManager;

namespace testsupport {

class DrawnCarCheck {
public:
    // The drawn car within a few centimetres of where it was driven, half a
    // second after a late frame; a snap in the first frame after late frames
    // within a quarter of a metre (the car then has one fresh state).
    static constexpr float kTolerance = 0.05f;
    static constexpr float kFreshTolerance = 0.25f;
    static constexpr int kSettleMs = 500;

    // Whether the race's newest state of `car` is too old to extrapolate
    // from in the frame the race manager last ran.
    static bool IsLate(const MpRaceManager& race, int car);

    // Where the other machine reports it drove the car at shared time `time`.
    void Driven(int time, const zorvex::core::vector3df& at);
    // Where this frame drew the car.
    void Drawn(int time, const zorvex::core::vector3df& at, bool late);

    // The reports reach past the last drawn position.
    bool ReportsCoverDrawn() const;
    // How many positions were drawn the settling time or more after the
    // first one and after the last late frame.
    int Settled() const;

    struct Figures {
        // Settled frames within the reports, their largest and mean distance
        // from where the car was driven then (linear between two reports).
        int compared = 0;
        float worst = 0.0f;
        float mean = 0.0f;
        // Late frames (but those before the first recent state, which have
        // nothing to hold), and the farthest such a frame moved the car from
        // where the frame before drew it.
        int late = 0;
        float farthestHeldMove = 0.0f;
        // The first frames after late frames that fall within the reports,
        // how many of them were held farther than the snap distance from
        // where the car was driven, the farthest that was, the largest
        // distance of these frames from where the car was driven, and by how
        // much the worst missed what the rule allows (above 0: too far).
        int fresh = 0;
        int snaps = 0;
        float farthestHeld = 0.0f;
        float worstFresh = 0.0f;
        float freshOverAllowed = -1.0f;
    };
    Figures Measure() const;

    // Expects the figures within the tolerances, at least `frames` settled
    // frames compared and, with `lateFrames`, late frames and a snap in a
    // fresh frame after them; prints the figures on a line that begins with `who`.
    void Expect(const std::string& who, int frames, bool lateFrames) const;

private:
    struct Point {
        int time = 0;
        zorvex::core::vector3df at;
        bool late = false;
    };
    // Where the car was driven at `time`; false outside the reports.
    bool DrivenAt(int time, zorvex::core::vector3df& at) const;
    std::vector<Point> m_driven, m_drawn;
};

} // namespace testsupport
