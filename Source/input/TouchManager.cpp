/*
 * Turns queued touch events into OnTouch calls that carry a slot number per finger. PushTouch only
 * stores; ProcessTouches drains the queue through HandleTouch, which looks the id up among the
 * active points, takes or frees a slot and then notifies the subclass. The TouchPoint objects are
 * allocated once and reused, and m_active merely borrows pointers to them.
 */
#include "input/TouchManager.h"

#include <algorithm>

TouchManager::TouchManager() {
    for (int i = 0; i < kSlotCount; ++i) {
        m_slotFree[i] = 1;
        m_slots[i] = new TouchPoint();
    }
}

TouchManager::~TouchManager() { Clear(); }

void TouchManager::PushTouch(int type, int x, int y, int id) { m_queue.push_back(TouchEvent{type, x, y, id}); }

void TouchManager::ProcessTouches() {
    while (!m_queue.empty()) {
        // Copied before the pop, which destroys the queued element. Events pushed from inside
        // OnTouch are handled by this same loop.
        TouchEvent event = m_queue.front();
        m_queue.pop_front();
        HandleTouch(event);
    }
}

void TouchManager::HandleTouch(TouchEvent event) {
    if (event.type == -1) return;
    TouchPoint* point = FindTouchById(event.id);
    // Read before the switch because an end event frees the slot, yet OnTouch still has to report
    // it.
    int slot = point ? point->slot : -1;
    switch (event.type) {
    case 1:
        if (!point) return;
        point->x = event.x;
        point->y = event.y;
        break;
    case 2:
        if (!point) return;
        RemoveTouch(point);
        break;
    case 0:
        if (point) {
            // A begin for an id that is already active is reported as a move and keeps its slot.
            event.type = 1;
            point->x = event.x;
            point->y = event.y;
        } else {
            TouchPoint* added = AddTouch(event);
            // A 17th simultaneous touch finds no slot and is dropped; its moves and end are then
            // ignored because its id is not active.
            if (!added) return;
            slot = added->slot;
        }
        break;
    default:
        return;
    }
    m_previousX = m_currentX;
    m_previousY = m_currentY;
    m_currentX = event.x;
    m_currentY = event.y;
    OnTouch(event.type, event.x, event.y, slot);
}

TouchPoint* TouchManager::FindTouchById(int id) {
    for (TouchPoint* point : m_active)
        if (point->id == id) return point;
    return nullptr;
}

int TouchManager::TakeFreeSlot() {
    // The lowest free slot wins: with 0 and 2 taken, the next touch gets 1.
    for (int i = 0; i < kSlotCount; ++i) {
        if (m_slotFree[i] == 1) {
            m_slotFree[i] = 0;
            return i;
        }
    }
    return -1;
}

TouchPoint* TouchManager::AddTouch(const TouchEvent& event) {
    const int slot = TakeFreeSlot();
    if (slot < 0 || !m_slots[slot]) return nullptr;
    TouchPoint* point = m_slots[slot];
    point->x = event.x;
    point->y = event.y;
    point->id = event.id;
    point->slot = slot;
    m_active.push_back(point);
    return point;
}

void TouchManager::RemoveTouch(TouchPoint* point) {
    auto it = std::find(m_active.begin(), m_active.end(), point);
    if (it == m_active.end()) return;
    if (point->slot >= 0 && point->slot < kSlotCount) m_slotFree[point->slot] = 1;
    m_active.erase(it);
}

void TouchManager::Clear() {
    m_queue.clear();
    m_active.clear();
    for (int i = 0; i < kSlotCount; ++i) {
        m_slotFree[i] = 1;
        delete m_slots[i];
        m_slots[i] = nullptr;
    }
}
