/*
 * Runs a playback clock over one clip at a time, chosen from a table or, without a table, given as
 * a single range. Choosing a clip or jumping places the clock and clears m_started, so the next
 * update only notes the caller's time and later ones add the scaled difference. At the clip's edge
 * the clock wraps or stops and the end callback may run. Clip edges are kept both as whole
 * milliseconds and as float seconds, and the two forms must change together.
 */
#include "zorvex/collada/CTimelineController.h"

#include <cmath>
#include <strings.h>
#include <utility>

#include "AnimationTime.h"

namespace zorvex::collada {

using detail::clampToInt;
using detail::truncToInt;

void CTimelineController::setClipTable(const ListView<SAnimationClip>& clips) {
    std::vector<SClip> table;
    table.reserve(clips.size());
    for (RecordView<SAnimationClip> clip : clips)
        table.push_back({clip.text(&SAnimationClip::name), clip->start, clip->end});
    setClipTable(std::move(table));
}

// Even an empty table counts as one and makes setRange ignore its range. The current clip's times
// are not refreshed here, so setCurrentClip has to follow.
void CTimelineController::setClipTable(std::vector<SClip> clips) {
    m_clips = std::move(clips);
    m_hasClipTable = true;
}

const CTimelineController::SClip* CTimelineController::clipAt(s32 index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_clips.size()) return nullptr;
    return &m_clips[static_cast<std::size_t>(index)];
}

s32 CTimelineController::update(s32 timeMs) {
    const f32 t = static_cast<f32>(timeMs) / 1000.f;
    f32 d = 0.f;
    if (!m_started) {
        m_started = true;
    } else {
        // From 1.0 s to 1.5 s at scale 2 the clock moves 1.0 s; a negative scale runs it
        // backwards.
        d = (t - m_lastAbsoluteTime) * m_scale;
        m_currentTime += d;
    }
    m_lastAbsoluteTime = t;

    f32 edge, base;
    bool passed;
    if (d >= 0.f) {
        edge = static_cast<f32>(m_clipEndMs) / 1000.f;
        base = m_clipStart;
        passed = m_currentTime > edge;
        m_lastDelta = d;
    } else {
        edge = static_cast<f32>(m_clipStartMs) / 1000.f;
        base = m_clipStart + m_clipLength;
        passed = edge > m_currentTime;
        m_lastDelta = -d;
    }

    if (passed) {
        if (m_loop) {
            // With a clip from 1 s to 3 s, 3.5 wraps to 1 + 0.5 = 1.5, and backwards 0.5 wraps to
            // 3 - 0.5 = 2.5. A length of zero is caught because fmod would give NaN.
            const f32 r = m_clipLength == 0.f ? 0.f : std::fmod(m_currentTime - edge, m_clipLength);
            m_currentTime = base + r;
            if (EndCallbackFunction) EndCallbackFunction(this, EndCallbackData);
        } else {
            m_currentTime = edge;
            // Without looping the callback runs once, until a jump or a clip change clears the
            // flag.
            if (!m_endReached) {
                m_endReached = true;
                if (EndCallbackFunction) EndCallbackFunction(this, EndCallbackData);
            }
        }
    }

    // Set after the callback, which therefore still sees the previous CurrentTimeMs.
    CurrentTimeMs = truncToInt(1000.f * m_currentTime);
    return CurrentTimeMs;
}

void CTimelineController::jumpTo(s32 timeMs) {
    CurrentTimeMs = timeMs;
    m_currentTime = static_cast<f32>(timeMs) / 1000.f;
    m_endReached = false;
    m_started = false;
}

void CTimelineController::setCurrentClip(s32 index) {
    if (!clipAt(index)) return;
    m_currentClipIndex = index;
    m_endReached = false;
    m_started = false;
    m_clipStartMs = getCurrentClipStart();
    m_clipEndMs = getCurrentClipEnd();
    m_clipStart = static_cast<f32>(m_clipStartMs) / 1000.f;
    // Subtracted in 64 bits, because the difference of two extreme times does not fit an s32.
    m_clipLength = static_cast<f32>(static_cast<std::int64_t>(m_clipEndMs) - m_clipStartMs) / 1000.f;
    m_currentTime = m_clipStart;
    CurrentTimeMs = m_clipStartMs;
}

s32 CTimelineController::setCurrentClip(const char* name) {
    const s32 index = getClipIndex(name);
    if (index >= 0) setCurrentClip(index);
    return index;
}

s32 CTimelineController::getClipIndex(const char* name) {
    if (!name) return -1;
    // Case is ignored, unnamed clips are skipped and the first match wins.
    for (std::size_t i = 0; i < m_clips.size(); ++i)
        if (m_clips[i].name && strcasecmp(m_clips[i].name, name) == 0) return static_cast<s32>(i);
    return -1;
}

s32 CTimelineController::getClipCount() { return static_cast<s32>(m_clips.size()); }

s32 CTimelineController::getClipStart(s32 index) {
    const SClip* clip = clipAt(index);
    return clip ? clip->start : 0;
}

s32 CTimelineController::getClipEnd(s32 index) {
    const SClip* clip = clipAt(index);
    return clip ? clip->end : 0;
}

s32 CTimelineController::getClipLength(s32 index) {
    return clampToInt(static_cast<std::int64_t>(getClipEnd(index)) - getClipStart(index));
}

s32 CTimelineController::getCurrentClipStart() { return getClipStart(m_currentClipIndex); }
s32 CTimelineController::getCurrentClipEnd() { return getClipEnd(m_currentClipIndex); }
s32 CTimelineController::getCurrentClipLength() { return getClipLength(m_currentClipIndex); }
s32 CTimelineController::getCurrentClipIndex() { return m_currentClipIndex; }

const char* CTimelineController::getClipName(s32 index) {
    const SClip* clip = clipAt(index);
    return clip ? clip->name : nullptr;
}

void CTimelineController::setLoop(bool loop) { m_loop = loop; }
bool CTimelineController::getLoop() { return m_loop; }
void CTimelineController::setScale(f32 scale) { m_scale = scale; }
f32 CTimelineController::getScale() { return m_scale; }

void CTimelineController::setRange(s32 start, s32 end, bool jump) {
    if (!m_hasClipTable) {
        m_clipStartMs = start;
        m_clipEndMs = end;
        m_clipStart = static_cast<f32>(start) / 1000.f;
        m_clipLength = static_cast<f32>(static_cast<std::int64_t>(end) - start) / 1000.f;
    }
    // With a clip table this jumps to the current clip's start, not to the start passed in.
    if (jump) jumpTo(m_clipStartMs);
}

} // namespace zorvex::collada
