/*
 * Fires named animation events through a callback when playback time passes their keys, and finds
 * the time of an event by its name. The constructor resolves key times and event records; the
 * searches then turn a span of time into a range of key indices for fire to walk. Keys of format 4
 * share the unit of the incoming times, while other formats are converted through kFrameMs. After
 * construction only the four-argument onUpdate changes state: it keeps the last key reached, so
 * the next call can skip it.
 */
#include "zorvex/collada/CEventsManager.h"

#include <algorithm>
#include <cstring>

#include "AnimationTime.h"
#include "zorvex/collada/SAnimationAccessor.h"

namespace zorvex::collada {

using detail::clampToInt;
using detail::truncToInt;

namespace {

std::uint32_t keyTimeBytes(std::int32_t format) {
    return format == 1 ? 1 : format == 3 ? 2 : format == 4 ? 4 : 0;
}

} // namespace

CEventsManager::CEventsManager(const RecordView<SEventTrack>& track, AnimationEventCallback callback, void* userData)
    : IEventsManager(callback, userData), m_track(track) {
    if (!track) return;
    m_format = track->keyTimeFormat;
    // A count of 0 or less is kept as it is: the key searches answer with it.
    if (track->keyCount <= 0) m_keyCount = track->keyCount;
    const std::uint32_t width = keyTimeBytes(m_format);
    const std::int64_t bytes = static_cast<std::int64_t>(track->keyCount) * width;
    if (width != 0 && track->keyCount > 0 && bytes <= INT32_MAX) {
        const ListView<std::uint8_t> times(followSlot(track.field(&SEventTrack::keyTimes)),
                                           static_cast<std::int32_t>(bytes));
        if (!times.empty()) {
            m_keyTimes = times[0].get();
            m_keyCount = track->keyCount;
        }
    }
    m_events = track.array(&SEventTrack::events, track->eventKeyCount);
}

float CEventsManager::keyTime(int i) const {
    switch (m_format) {
    case 1: return static_cast<float>(m_keyTimes[i]);
    case 3: {
        std::uint16_t v;
        // The key times are raw bytes without a promised alignment, so wider keys are copied out
        // instead of read through a cast pointer.
        std::memcpy(&v, m_keyTimes + 2 * static_cast<std::uint32_t>(i), 2);
        return static_cast<float>(v);
    }
    default: {
        std::int32_t v;
        std::memcpy(&v, m_keyTimes + 4 * static_cast<std::uint32_t>(i), 4);
        return static_cast<float>(v);
    }
    }
}

float CEventsManager::searchTime(std::int64_t t) const {
    return m_format == 4 ? static_cast<float>(t) : static_cast<float>(t) / kFrameMs;
}

// Relies on ascending keys. With keys 0, 10 and 20, x = 10 gives 2 here and 1 from upTo; for the
// same x the two always differ by one, so an empty span yields first > last.
int CEventsManager::after(float x) const {
    if (m_keyCount <= 0) return m_keyCount;
    if (keyTime(0) > x) return 0;
    for (int i = 1; i < m_keyCount; ++i)
        if (keyTime(i) > x) return i;
    return m_keyCount;
}

int CEventsManager::upTo(float x) const {
    if (m_keyCount <= 0) return m_keyCount - 1;
    if (keyTime(0) > x) return -1;
    for (int i = 1; i < m_keyCount; ++i)
        if (keyTime(i) > x) return i - 1;
    return m_keyCount - 1;
}

void CEventsManager::fire(int first, int last, int reference) const {
    // Keys without an event record fire nothing.
    last = std::min(last, static_cast<int>(m_events.size()) - 1);
    for (int k = std::max(first, 0); k <= last; ++k) {
        // The delay is how far the reference lies past the key: a format 4 key at 30 with
        // reference 50 reports 20.
        const float key = keyTime(k);
        const int delay = m_format == 4 ? truncToInt(static_cast<float>(reference) - key)
                                        : truncToInt(key * -kFrameMs + static_cast<float>(reference));
        const RecordView<SKeyEvents> record = m_events[static_cast<std::uint32_t>(k)];
        const ListView<Text32> names = record.array(&SKeyEvents::names, record->count);
        for (std::uint32_t j = 0; j < names.size(); ++j) {
            const char* name = textAt(names.addressOf(j));
            if (!name) continue;
            const SAnimationEvent event{delay, name};
            m_eventsCallback(&event, m_eventsCallbackData);
        }
    }
}

void CEventsManager::onUpdate(int oldTime, int newTime, int start, int end) {
    if (oldTime == newTime || !m_eventsCallback) return;
    if (!knownFormat()) {
        m_lastKey = 0;
        return;
    }
    // Searching from oldTime - 1 keeps a key exactly at oldTime in range; the m_lastKey test then
    // drops it if the previous update ended on it.
    int first = after(searchTime(static_cast<std::int64_t>(oldTime) - 1));
    const int last = upTo(searchTime(newTime));
    if (first == m_lastKey) ++first;
    if (oldTime <= newTime) {
        fire(first, last, newTime);
    } else {
        // Time has looped, so keys up to end are measured as if it had run on: with start 0, end
        // 100 and a step from 90 to 10 the reference is 110, and a format 4 key at 95 gets delay
        // 15.
        const int unwrapped = clampToInt(static_cast<std::int64_t>(end) - start + newTime);
        fire(first, upTo(searchTime(end)), unwrapped);
        fire(after(searchTime(static_cast<std::int64_t>(start) - 1)), last, newTime);
    }
    m_lastKey = last;
}

void CEventsManager::onUpdate(int from, int to) {
    if (!m_eventsCallback || !knownFormat()) return;
    // Leaves out a key at from and includes one at to, so adjoining spans do not fire a key twice.
    fire(after(searchTime(from)), upTo(searchTime(to)), to);
}

int CEventsManager::getEventTimeFromEventName(const char* name) {
    if (!knownFormat()) return 0;
    if (!name) return -1;
    int result = -1;
    const int count = std::min(m_keyCount, static_cast<int>(m_events.size()));
    for (int i = 0; i < count; ++i) {
        const RecordView<SKeyEvents> record = m_events[static_cast<std::uint32_t>(i)];
        const ListView<Text32> names = record.array(&SKeyEvents::names, record->count);
        for (std::uint32_t j = 0; j < names.size(); ++j) {
            const char* eventName = textAt(names.addressOf(j));
            // There is no early exit: when several keys carry the name, the last one wins.
            if (eventName && std::strcmp(eventName, name) == 0)
                result = m_format == 4 ? truncToInt(keyTime(i)) : truncToInt(keyTime(i) * kFrameMs);
        }
    }
    return result;
}

} // namespace zorvex::collada
