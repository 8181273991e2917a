#pragma once
// The events manager over a database's event track: key times (8- or 16-bit
// frame numbers at 30 per second, or 32-bit milliseconds) and, per key, the
// names of its events. The track is checked once at construction: keys fire
// only below the smaller of the key-time count and the event-record count,
// and only the name lists and names that lie in the image.
#include <cstdint>

#include "zorvex/collada/IEventsManager.h"
#include "zorvex/collada/RecordView.h"

namespace zorvex::collada {

class CEventsManager : public IEventsManager {
public:
    // One reference for the creator; the track belongs to the database,
    // which must outlive the manager. An empty view is a track without keys.
    CEventsManager(const RecordView<SEventTrack>& track, AnimationEventCallback callback, void* userData);

    void onUpdate(int oldTime, int newTime, int start, int end) override;
    void onUpdate(int from, int to) override;
    int getEventTimeFromEventName(const char* name) override;

    // The last key the four-argument update reached (-1 before any).
    int getLastKey() const { return m_lastKey; }

private:
    bool knownFormat() const { return m_format == 1 || m_format == 3 || m_format == 4; }
    float keyTime(int i) const;     // K[i] as stored, in single precision
    float searchTime(std::int64_t t) const; // X(t)
    int after(float x) const;
    int upTo(float x) const;
    void fire(int first, int last, int reference) const;

    int m_lastKey = -1;
    RecordView<SEventTrack> m_track;
    std::int32_t m_format = 0;
    const std::uint8_t* m_keyTimes = nullptr;
    int m_keyCount = 0; // key times that lie in the image; the count word when 0 or less
    ListView<SKeyEvents> m_events;
};

} // namespace zorvex::collada
