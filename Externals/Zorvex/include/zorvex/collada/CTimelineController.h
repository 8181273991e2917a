#pragma once
// The timeline every collada animator installs: it turns the scene's
// absolute time into the animation's own time, playing either one clip of the
// database's clip table or, without clips, a plain range. The time is kept in
// seconds (single precision) and published in whole milliseconds (truncated).
// It advances by the difference between successive scene times times the
// speed factor; leaving the range wraps inside it (loop on) or stops at its
// edge (loop off), calling the end callback.
#include <vector>

#include "zorvex/collada/RecordView.h"
#include "zorvex/scene/ITimelineController.h"

namespace zorvex::collada {

class CTimelineController : public scene::ITimelineController {
public:
    // One clip of a clip table: a name and a time range in ms.
    struct SClip {
        const char* name = nullptr;
        s32 start = 0;
        s32 end = 0;
    };

    // No clip table, an empty range, loop on, scale 1, not started.
    CTimelineController() = default;

    // Hands over a clip table: the database's clip list (its names stay in
    // the database, which must outlive the timeline), or clips given
    // directly. Callers then select a clip with setCurrentClip(0).
    void setClipTable(const ListView<SAnimationClip>& clips);
    void setClipTable(std::vector<SClip> clips);
    bool hasClipTable() const { return m_hasClipTable; }

    s32 update(s32 timeMs) override;
    void jumpTo(s32 timeMs) override;

    // An index outside the clip table (or any index without one) is ignored.
    void setCurrentClip(s32 index) override;
    s32 setCurrentClip(const char* name) override;
    s32 getClipIndex(const char* name) override;
    s32 getClipCount() override;
    // Per-clip queries answer 0 (null for the name) for an index outside the
    // clip table and without a table.
    s32 getClipStart(s32 index) override;
    s32 getClipEnd(s32 index) override;
    s32 getClipLength(s32 index) override;
    s32 getCurrentClipStart() override;
    s32 getCurrentClipEnd() override;
    s32 getCurrentClipLength() override;
    s32 getCurrentClipIndex() override;
    const char* getClipName(s32 index) override;
    void setLoop(bool loop) override;
    bool getLoop() override;
    void setScale(f32 scale) override;
    f32 getScale() override;
    // Without a clip table the range becomes [start, end]; with one it stays
    // the current clip's. A jump then moves to the range's start.
    void setRange(s32 start, s32 end, bool jump) override;

    // The playing range (ms) and the magnitude of the last step (seconds).
    s32 getRangeStart() const { return m_clipStartMs; }
    s32 getRangeEnd() const { return m_clipEndMs; }
    f32 getLastDelta() const { return m_lastDelta; }
    bool isEndReached() const { return m_endReached; }

private:
    const SClip* clipAt(s32 index) const;

    s32 m_clipStartMs = 0;
    s32 m_clipEndMs = 0;
    bool m_loop = true;
    f32 m_lastDelta = 0.f;
    f32 m_clipStart = 0.f;
    f32 m_clipLength = 0.f;
    f32 m_lastAbsoluteTime = 0.f;
    f32 m_currentTime = 0.f;
    f32 m_scale = 1.f;
    std::vector<SClip> m_clips;
    bool m_hasClipTable = false;
    s32 m_currentClipIndex = 0;
    bool m_endReached = false;
    bool m_started = false;
};

} // namespace zorvex::collada
