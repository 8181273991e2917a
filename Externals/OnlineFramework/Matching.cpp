#include "online/Matching.h"

#include <atomic>

namespace {
std::atomic<CMatching*> s_matching{nullptr};
std::atomic<int> s_matchingMode{1};
// Built at program start, destroyed at exit.
CEventQueue<CMatching::EVENTS_INTERNAL, 20> s_internalEvents;
CEventQueue<CMatching::EVENTS, 20> s_events;
} // namespace

CEventQueue<CMatching::EVENTS, 20>& CMatching::GetEvents() { return s_events; }
CEventQueue<CMatching::EVENTS_INTERNAL, 20>& CMatching::GetInternalEvents() { return s_internalEvents; }

int CMatching::GetMemberSlot(int memberId) {
    const std::uint32_t mask = GetMemberMask(memberId);
    if (mask == 0) return -1;
    int slot = 0;
    while ((mask & (1u << slot)) == 0) ++slot;
    return slot;
}

CMatching* GetMatchingInstance() { return s_matching.load(); }

CMatching* InstallMatchingInstance(CMatching* matching) { return s_matching.exchange(matching); }

int GetMatchingMode() { return s_matchingMode.load(); }

void SetMatchingMode(int mode) { s_matchingMode.store(mode); }
