/*
 * Keeps two timed tracks of one car, where it was driven and where it was drawn, and turns their
 * differences into figures for gtest. Both tracks are appended in call order and must be fed in
 * ascending time, since the lookups take the last point as the latest and search between
 * neighbours. Measuring walks the drawn frames once, carrying the time of the last late frame
 * along, and asks for the interpolated driven position at each frame it compares.
 */
#include "support/network/DrawnCarCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "Network/MpRaceManager.h"

using zorvex::core::vector3df;

namespace testsupport {

// A newest time of 0 counts as no state and is late whatever the clock says. The unsigned
// difference is read as signed, so a state stamped ahead of the frame (1010 against 1000) gives
// -10 and is not late.
bool DrawnCarCheck::IsLate(const MpRaceManager& race, int car) {
    const std::uint32_t newest = race.receivedStates[car].time[0];
    const auto lag = static_cast<std::int32_t>(static_cast<std::uint32_t>(race.frameTime) - newest);
    return newest == 0 || lag > static_cast<std::int32_t>(MpRaceManager::kLargestExtrapolationMs);
}

void DrawnCarCheck::Driven(int time, const vector3df& at) { m_driven.push_back({time, at, false}); }

void DrawnCarCheck::Drawn(int time, const vector3df& at, bool late) { m_drawn.push_back({time, at, late}); }

bool DrawnCarCheck::ReportsCoverDrawn() const {
    return !m_drawn.empty() && !m_driven.empty() && m_driven.back().time >= m_drawn.back().time;
}

// Takes the first pair of neighbouring reports that encloses `time`, both ends included, so it
// needs at least two reports. `at` is left untouched when it returns false.
bool DrawnCarCheck::DrivenAt(int time, vector3df& at) const {
    for (std::size_t i = 1; i < m_driven.size(); ++i) {
        const Point& a = m_driven[i - 1];
        const Point& b = m_driven[i];
        if (a.time > time || b.time < time) continue;
        const float span = static_cast<float>(b.time - a.time);
        // Reports at 100 and 200 ms asked for 125 give 0.25. Two reports with the same time would
        // divide by zero, so the earlier one is taken.
        const float f = b.time == a.time ? 0.0f : static_cast<float>(time - a.time) / span;
        at = a.at + (b.at - a.at) * f;
        return true;
    }
    return false;
}

// Needs no reports, unlike the compared count in Measure. With the first frame at 1000 ms and a
// late one at 1200, frames count from 1700 on.
int DrawnCarCheck::Settled() const {
    int count = 0;
    int since = m_drawn.empty() ? 0 : m_drawn.front().time;
    for (const Point& d : m_drawn) {
        if (d.late) since = d.time;
        else if (d.time >= since + kSettleMs) ++count;
    }
    return count;
}

DrawnCarCheck::Figures DrawnCarCheck::Measure() const {
    Figures f;
    if (m_drawn.empty()) return f;
    double sum = 0.0;
    int since = m_drawn.front().time;
    // The frames before the first recent state have nothing to hold.
    bool fromStates = false;
    for (std::size_t i = 0; i < m_drawn.size(); ++i) {
        const Point& d = m_drawn[i];
        vector3df driven;
        if (!fromStates && d.late) {
            since = d.time;
            continue;
        }
        // Keeps the first frame drawn from a state out of the fresh figures: the late frames
        // before it held no position that a snap could be judged by.
        const bool first = !fromStates;
        fromStates = true;
        if (d.late) {
            since = d.time;
            ++f.late;
            // Measured against the frame just before, so a run of late frames is judged step by
            // step and not by its total drift.
            if (i > 0) f.farthestHeldMove = std::max(f.farthestHeldMove, (d.at - m_drawn[i - 1].at).getLength());
            continue;
        }
        if (!DrivenAt(d.time, driven)) continue;
        const float miss = (d.at - driven).getLength();
        if (!first && m_drawn[i - 1].late) {
            const float held = (m_drawn[i - 1].at - driven).getLength();
            const bool snap = held > MpRaceManager::kSnapDistance;
            // A car held 1 m away, if that is within the snap distance, may still be 0.75 m off:
            // half the way plus the tolerance. After a snap only 0.25 m is allowed.
            const float allowed = snap ? kFreshTolerance : held * 0.5f + kFreshTolerance;
            ++f.fresh;
            if (snap) ++f.snaps;
            f.farthestHeld = std::max(f.farthestHeld, held);
            f.worstFresh = std::max(f.worstFresh, miss);
            f.freshOverAllowed = std::max(f.freshOverAllowed, miss - allowed);
        }
        // `since` is the last late frame, or the first drawn one if none was late. A fresh frame
        // inside the settling time has already been judged above and stays out of the mean and the
        // worst.
        if (d.time < since + kSettleMs) continue;
        ++f.compared;
        sum += miss;
        f.worst = std::max(f.worst, miss);
    }
    if (f.compared > 0) f.mean = static_cast<float>(sum / f.compared);
    return f;
}

// The EXPECT checks don't end the function, so the figures are printed for a failing race too.
void DrawnCarCheck::Expect(const std::string& who, int frames, bool lateFrames) const {
    const Figures f = Measure();
    EXPECT_GE(f.compared, frames) << who;
    EXPECT_LE(f.worst, kTolerance) << who;
    EXPECT_LE(f.farthestHeldMove, kTolerance) << who << ": moved in a frame without a recent state";
    EXPECT_LE(f.freshOverAllowed, 0.0f) << who << ": the first frame with a fresh state after late ones, "
                                         << f.worstFresh << " m from where the car was driven";
    if (lateFrames) {
        EXPECT_GT(f.late, 0) << who << ": no frame without a recent state";
        EXPECT_GT(f.snaps, 0) << who << ": no snap after the late frames";
    }
    std::printf("%s: %d frames compared, at most %.4f m and on average %.4f m from where it was driven; %d frames "
                "without a recent state, held within %.4f m; %d first frames with a fresh state (%d snaps, held up to "
                "%.2f m away), at most %.4f m from where it was driven\n",
                who.c_str(), f.compared, static_cast<double>(f.worst), static_cast<double>(f.mean), f.late,
                static_cast<double>(f.farthestHeldMove), f.fresh, f.snaps, static_cast<double>(f.farthestHeld),
                static_cast<double>(f.worstFresh));
}

} // namespace testsupport
