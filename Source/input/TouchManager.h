#pragma once
// Pointer input for the game states: raw touch events are queued as they
// arrive and handed out once per frame as begin, move and end notifications
// with a slot number 0 to 15 per finger or pointer.
#include <cstdint>
#include <deque>
#include <list>

struct TouchEvent {
    std::int32_t type = 0;  // 0 begin, 1 move, 2 end; -1 dropped
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t id = 0;
};

struct TouchPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t id = 0;
    std::int32_t slot = 0;
};

class TouchManager {
public:
    static constexpr int kSlotCount = 16;

    TouchManager();
    virtual ~TouchManager();
    TouchManager(const TouchManager&) = delete;
    TouchManager& operator=(const TouchManager&) = delete;

    // Receives each processed touch with its slot.
    virtual void OnTouch(int type, int x, int y, int slot) = 0;

    void PushTouch(int type, int x, int y, int id);
    // Hands every queued event to HandleTouch, oldest first.
    void ProcessTouches();
    void HandleTouch(TouchEvent event);
    TouchPoint* FindTouchById(int id);
    TouchPoint* AddTouch(const TouchEvent& event);
    void RemoveTouch(TouchPoint* point);
    void Clear();

    std::size_t GetQueuedCount() const { return m_queue.size(); }
    std::size_t GetActiveCount() const { return m_active.size(); }
    bool IsSlotFree(int slot) const { return slot >= 0 && slot < kSlotCount && m_slotFree[slot] != 0; }
    int GetCurrentX() const { return m_currentX; }
    int GetCurrentY() const { return m_currentY; }
    int GetPreviousX() const { return m_previousX; }
    int GetPreviousY() const { return m_previousY; }

private:
    int TakeFreeSlot();

    std::deque<TouchEvent> m_queue;
    std::list<TouchPoint*> m_active;
    std::uint8_t m_slotFree[kSlotCount];
    TouchPoint* m_slots[kSlotCount];
    std::int32_t m_currentX = 0;
    std::int32_t m_currentY = 0;
    std::int32_t m_previousX = 0;
    std::int32_t m_previousY = 0;
};
