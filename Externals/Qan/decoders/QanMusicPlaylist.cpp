// Interactive music playlists: groups drawing entries in order or by
// weighted random choice with a no-repeat history.
#include <algorithm>
#include <cstdlib>

#include "qan/QanMusic.h"

namespace {

// Counts a positive counter down; a negative one never runs out.
void CountDown(std::int32_t& counter)
{
    // Zero stays at zero: stepping on to -1 would turn a used-up counter into one that never runs
    // out.
    if (counter > 0)
        --counter;
}

} // namespace

// ---------------------------------------------------------------- groups

void QanPlaylistGroup::CopyCounters(const QanPlaylistGroup& other)
{
    // Copies limits, what is left of them and the rollback values, but no positions or items. The
    // derived groups' CopyStateFrom builds on this and adds those.
    m_valid = other.m_valid;
    m_random = other.m_random;
    m_loops = other.m_loops;
    m_picks = other.m_picks;
    m_loopsLeft = other.m_loopsLeft;
    m_picksLeft = other.m_picksLeft;
    m_loopsBefore = other.m_loopsBefore;
    m_picksBefore = other.m_picksBefore;
}

std::int32_t QanSequentialGroup::Next()
{
    // A refused call changes nothing, so the rollback values still belong to the last item that
    // was given out. The playlist takes -1 as the sign to try another group.
    if (m_picksLeft == 0 || m_loopsLeft == 0 || m_items.empty())
        return -1;
    if (m_position < 0 || m_position >= static_cast<std::int32_t>(m_items.size()))
        m_position = 0;
    m_positionBefore = m_position;
    m_loopsBefore = m_loopsLeft;
    const std::int32_t item = m_items[static_cast<std::size_t>(m_position)];
    // A loop is used up together with the last item, not on the call after it. With three items
    // and two loops left, the call at position 2 returns the third item, sets the position to 0
    // and leaves one loop.
    if (++m_position >= static_cast<std::int32_t>(m_items.size())) {
        m_position = 0;
        CountDown(m_loopsLeft);
    }
    m_picksBefore = m_picksLeft;
    CountDown(m_picksLeft);
    return item;
}

std::int32_t QanSequentialGroup::Peek(bool force)
{
    // With force set, spent picks and loops are ignored and only an empty group gives -1.
    // GroupPeekAfterReset uses this to look at a group whose loops a wrap would refill.
    if (m_items.empty() || (!force && (m_picksLeft == 0 || m_loopsLeft == 0)))
        return -1;
    if (m_position < 0 || m_position >= static_cast<std::int32_t>(m_items.size()))
        return m_items[0];
    return m_items[static_cast<std::size_t>(m_position)];
}

// A playlist wrap passes keepPicks as true: the loops are refilled but the picks stay spent, so a
// picks limit holds across all loops of the playlist. Only a full playlist reset passes false and
// refills both.
void QanSequentialGroup::Reset(bool keepPicks)
{
    m_positionBefore = m_position;
    m_position = 0;
    m_loopsBefore = m_loopsLeft;
    m_loopsLeft = m_loops;
    if (!keepPicks) {
        m_picksBefore = m_picksLeft;
        m_picksLeft = m_picks;
    }
}

void QanSequentialGroup::Rollback()
{
    m_loopsLeft = m_loopsBefore;
    m_picksLeft = m_picksBefore;
    m_position = m_positionBefore;
}

// A source of the other group kind is ignored and leaves this group as it was. The items are not
// copied, so the position may lie beyond the end here; Next and Peek then use the first item.
void QanSequentialGroup::CopyStateFrom(const QanPlaylistGroup& other)
{
    if (const auto* source = dynamic_cast<const QanSequentialGroup*>(&other)) {
        CopyCounters(other);
        m_position = source->m_position;
        m_positionBefore = source->m_positionBefore;
    }
}

void QanRandomGroup::AddItem(std::int32_t entry, std::int32_t weight)
{
    // A negative weight counts as zero, which keeps the total from falling below the sum of the
    // other weights. Adding does not renew the choice in m_drawn; Draw runs from Next, Reset and
    // Clone.
    const Item item{entry, weight > 0 ? weight : 0};
    m_pool.push_back(item);
    m_totalWeight += item.weight;
    ++m_itemCount;
    ++m_itemsLeft;
}

// Entries held back in the history still belong to the group, so both lists are joined. The order
// need not be that of adding, because Next moves items around in the pool.
std::vector<std::int32_t> QanRandomGroup::Items() const
{
    std::vector<std::int32_t> items;
    for (const Item& item : m_pool)
        items.push_back(item.entry);
    for (const Item& item : m_history)
        items.push_back(item.entry);
    return items;
}

// Chooses the pool index that the following Next will hand out, without removing anything. It must
// run again whenever the pool changes, since m_drawn is only an index into it. An empty pool gives
// -1, which Next and Peek pass on.
void QanRandomGroup::Draw()
{
    if (m_pool.empty()) {
        m_drawn = -1;
        return;
    }
    // A pool without weight draws uniformly.
    if (m_totalWeight <= 0) {
        m_drawn = std::rand() % static_cast<std::int32_t>(m_pool.size());
        return;
    }
    // Walks the running sum until it passes r. With weights 5, 0 and 3 the total is 8: r from 0 to
    // 4 picks index 0, r from 5 to 7 picks index 2, and index 1 is never picked because it does
    // not raise the sum.
    const std::int64_t r = std::rand() % m_totalWeight;
    std::int64_t sum = 0;
    m_drawn = static_cast<std::int32_t>(m_pool.size()) - 1;
    for (std::size_t i = 0; i < m_pool.size(); ++i) {
        sum += m_pool[i].weight;
        if (sum > r) {
            m_drawn = static_cast<std::int32_t>(i);
            break;
        }
    }
}

std::int32_t QanRandomGroup::Next()
{
    if (m_picksLeft == 0 || m_loopsLeft == 0 || m_drawn < 0 || m_drawn >= static_cast<std::int32_t>(m_pool.size()))
        return -1;
    // Taken by value, because the slot is overwritten below while the entry is still needed for
    // the return.
    const Item drawn = m_pool[static_cast<std::size_t>(m_drawn)];
    if (HistorySize() > 0) {
        m_history.push_back(drawn);
        m_totalWeight -= drawn.weight;
        // The last item fills the gap, so nothing has to be shifted. With pool A, B, C, a history
        // of one and A drawn, the pool becomes C, B. If B is drawn next, the history exceeds its
        // size and A returns: the pool is C, A and B is held back.
        m_pool[static_cast<std::size_t>(m_drawn)] = m_pool.back();
        m_pool.pop_back();
        if (static_cast<std::int32_t>(m_history.size()) > HistorySize()) {
            m_pool.push_back(m_history.front());
            m_totalWeight += m_history.front().weight;
            m_history.erase(m_history.begin());
            m_returned = 1;
        } else {
            m_returned = 0;
        }
    }
    m_picksBefore = m_picksLeft;
    CountDown(m_picksLeft);
    m_itemsLeftBefore = m_itemsLeft;
    m_loopsBefore = m_loopsLeft;
    if (--m_itemsLeft == 0)
        CountDown(m_loopsLeft);
    m_drawnBefore = m_drawn;
    // Draws only after the pool and history are updated, so the entry just given out is not a
    // candidate while the history holds it.
    Draw();
    return drawn.entry;
}

std::int32_t QanRandomGroup::Peek(bool)
{
    if (m_drawn < 0 || m_drawn >= static_cast<std::int32_t>(m_pool.size()))
        return -1;
    return m_pool[static_cast<std::size_t>(m_drawn)].entry;
}

void QanRandomGroup::Reset(bool keepPicks)
{
    // The held-back entries and their weights must be back in the pool before Draw runs, or they
    // could not be chosen. As the history is then empty, the last entry before a reset may come up
    // again right after it.
    for (const Item& item : m_history) {
        m_pool.push_back(item);
        m_totalWeight += item.weight;
    }
    m_history.clear();
    m_loopsBefore = m_loopsLeft;
    m_loopsLeft = m_loops;
    m_itemsLeftBefore = m_itemsLeft;
    m_itemsLeft = m_itemCount;
    m_drawnBefore = m_drawn;
    Draw();
    if (!keepPicks) {
        m_picksBefore = m_picksLeft;
        m_picksLeft = m_picks;
    }
}

void QanRandomGroup::Rollback()
{
    m_loopsLeft = m_loopsBefore;
    m_picksLeft = m_picksBefore;
    m_drawn = m_drawnBefore;
    m_itemsLeft = m_itemsLeftBefore;
    if (HistorySize() < 1 || m_history.empty())
        return;
    bool tookOff = false;
    Item returned{};
    // Next put the returned entry at the pool's end. It has to come off before the undone pick is
    // pushed there, otherwise the two could not be told apart by position.
    if (m_returned && !m_pool.empty()) {
        returned = m_pool.back();
        m_pool.pop_back();
        m_totalWeight -= returned.weight;
        tookOff = true;
    }
    m_pool.push_back(m_history.back());
    m_totalWeight += m_history.back().weight;
    m_history.pop_back();
    if (tookOff)
        m_history.push_back(returned);
}

void QanRandomGroup::CopyStateFrom(const QanPlaylistGroup& other)
{
    // Pool, history, weight total and drawn index only fit each other, so they are taken over
    // together. The entry indices then come from the source's playlist and replace this group's
    // own.
    if (const auto* source = dynamic_cast<const QanRandomGroup*>(&other)) {
        CopyCounters(other);
        m_pool = source->m_pool;
        m_totalWeight = source->m_totalWeight;
        m_history = source->m_history;
        m_drawn = source->m_drawn;
        m_itemsLeft = source->m_itemsLeft;
        m_drawnBefore = source->m_drawnBefore;
        m_itemsLeftBefore = source->m_itemsLeftBefore;
        m_returned = source->m_returned;
    }
}

// The copy keeps the pool, history and counters but makes its own choice for the next entry, so it
// may go on differently from the original. The caller owns the result.
QanPlaylistGroup* QanRandomGroup::Clone() const
{
    auto* copy = new QanRandomGroup(*this);
    copy->Draw();
    return copy;
}

// ---------------------------------------------------------------- playlists

QanPlaylist::QanPlaylist(std::int32_t interleave, std::int32_t loops)
    : m_interleave(interleave), m_loops(loops), m_loopsLeft(loops), m_loopsBefore(loops)
{
}

QanPlaylist::QanPlaylist(const QanPlaylist& other)
    : QanAllocated(other), m_valid(other.m_valid), m_interleave(other.m_interleave), m_loops(other.m_loops),
      m_loopsLeft(other.m_loopsLeft), m_loopsBefore(other.m_loopsBefore), m_group(other.m_group),
      m_groupBefore(other.m_groupBefore), m_entry(other.m_entry), m_entryBefore(other.m_entryBefore),
      m_entries(other.m_entries)
{
    // Groups are cloned rather than shared, so that drawing from one playlist does not move the
    // other.
    for (const auto& group : other.m_groups)
        m_groups.emplace_back(group->Clone());
}

// An index out of range gives the same -1 as a used-up group, so Next can step past the last group
// and handle both cases in one loop.
std::int32_t QanPlaylist::GroupNext(std::int32_t group)
{
    if (group < 0 || group >= static_cast<std::int32_t>(m_groups.size()))
        return -1;
    return m_groups[static_cast<std::size_t>(group)]->Next();
}

std::int32_t QanPlaylist::GroupPeek(std::int32_t group, bool force)
{
    if (group < 0 || group >= static_cast<std::int32_t>(m_groups.size()))
        return -1;
    return m_groups[static_cast<std::size_t>(group)]->Peek(force);
}

void QanPlaylist::ResetGroups(bool keepPicks)
{
    for (auto& group : m_groups)
        group->Reset(keepPicks);
}

// The pointer leads into m_entries and does not outlast a later AddEntry to this playlist, which
// may move the storage.
const QanMusicEntry* QanPlaylist::EntryAt(std::int32_t index) const
{
    if (index < 0 || index >= static_cast<std::int32_t>(m_entries.size()))
        return nullptr;
    return &m_entries[static_cast<std::size_t>(index)];
}

// After a wrap the playlist goes on through its groups until one gives an
// entry: a group that has used up its picks stays silent, the others play on.
const QanMusicEntry* QanPlaylist::Next()
{
    if (m_loopsLeft == 0)
        return nullptr;
    const auto groups = static_cast<std::int32_t>(m_groups.size());
    std::int32_t result = -1;
    bool wrapped = false;
    if (!m_interleave) {
        // Stays with one group until it runs dry. With groups holding entries 0, 1 and entry 2,
        // one loop each and two playlist loops, the calls give 0, 1, 2, 0, 1, 2 and then null.
        result = GroupNext(m_group);
        while (result == -1) {
            if (++m_group >= groups) {
                // Passing the end a second time means that a full round after the reset gave
                // nothing, for instance because every group's picks are spent. Without this stop,
                // a playlist with endless loops would never leave the while.
                if (wrapped)
                    break;
                wrapped = true;
                m_group = 0;
                m_loopsBefore = m_loopsLeft;
                CountDown(m_loopsLeft);
                ResetGroups(true);
                if (m_loopsLeft == 0)
                    return nullptr;
            }
            result = GroupNext(m_group);
        }
        // The group that gave the entry is the one a rollback undoes.
        m_groupBefore = m_group;
    } else {
        if (m_group < 0 || m_group >= groups)
            m_group = 0;
        // Each call takes one entry and moves on to the next group, skipping dry ones. Groups
        // holding 0, 1 and 5 give 0, 5, 1; only when no group has anything left is a playlist loop
        // used up.
        for (std::int32_t tried = 0; tried < groups && result == -1; ++tried) {
            result = GroupNext(m_group);
            m_groupBefore = m_group;
            m_group = (m_group + 1) % groups;
        }
        if (result == -1) {
            m_loopsBefore = m_loopsLeft;
            CountDown(m_loopsLeft);
            ResetGroups(true);
            if (m_loopsLeft == 0)
                return nullptr;
            for (std::int32_t g = 0; g < groups && result == -1; ++g) {
                result = GroupNext(g);
                m_groupBefore = g;
                m_group = (g + 1) % groups;
            }
        }
    }
    // A group may hold an index taken over from another playlist.
    if (result < 0 || result >= static_cast<std::int32_t>(m_entries.size()))
        return nullptr;
    m_entryBefore = m_entry;
    m_entry = result;
    return &m_entries[static_cast<std::size_t>(result)];
}

// Mirrors what a wrap does: spent loops do not matter, as they would be refilled, but spent picks
// still silence the group.
std::int32_t QanPlaylist::GroupPeekAfterReset(std::int32_t group)
{
    if (group < 0 || group >= static_cast<std::int32_t>(m_groups.size()) ||
        m_groups[static_cast<std::size_t>(group)]->m_picksLeft == 0)
        return -1;
    return m_groups[static_cast<std::size_t>(group)]->Peek(true);
}

const QanMusicEntry* QanPlaylist::Peek()
{
    if (m_loopsLeft == 0)
        return nullptr;
    const auto groups = static_cast<std::int32_t>(m_groups.size());
    std::int32_t result = -1;
    if (!m_interleave) {
        result = GroupPeek(m_group, false);
        bool wrapped = false;
        for (std::int32_t g = m_group; result == -1;) {
            if (++g >= groups) {
                // With one loop left, a wrap would use it up and Next would return null, so there
                // is nothing to look at beyond the last group.
                if (wrapped || m_loopsLeft == 1)
                    break;
                wrapped = true;
                g = 0;
            }
            result = wrapped ? GroupPeekAfterReset(g) : GroupPeek(g, false);
        }
    } else {
        // A negative group counts as 0, as in Next; it would otherwise make the remainder
        // negative.
        for (std::int32_t tried = 0; tried < groups && result == -1; ++tried)
            result = GroupPeek((std::max(m_group, 0) + tried) % groups, false);
        for (std::int32_t g = 0; g < groups && result == -1 && m_loopsLeft != 1; ++g)
            result = GroupPeekAfterReset(g);
    }
    return EntryAt(result);
}

void QanPlaylist::Rollback()
{
    // The index can lie one past the last group after an in-order Next that found nothing, and
    // then there is no group to undo.
    if (m_groupBefore >= 0 && m_groupBefore < static_cast<std::int32_t>(m_groups.size()))
        m_groups[static_cast<std::size_t>(m_groupBefore)]->Rollback();
    m_group = m_groupBefore;
    m_entry = m_entryBefore;
    m_loopsLeft = m_loopsBefore;
}

void QanPlaylist::Reset()
{
    m_groupBefore = m_group;
    m_entryBefore = m_entry;
    m_group = 0;
    m_entry = 0;
    m_loopsLeft = m_loopsBefore = m_loops;
    // Unlike a wrap inside Next, this refills the picks too, so groups that had fallen silent play
    // again.
    ResetGroups(false);
}

void QanPlaylist::CopyCounters(const QanPlaylist& other)
{
    m_valid = other.m_valid;
    m_interleave = other.m_interleave;
    m_loops = other.m_loops;
    m_loopsLeft = other.m_loopsLeft;
    m_loopsBefore = other.m_loopsBefore;
    m_group = other.m_group;
    m_groupBefore = other.m_groupBefore;
    m_entry = other.m_entry;
    m_entryBefore = other.m_entryBefore;
    for (std::size_t g = 0; g < m_groups.size() && g < other.m_groups.size(); ++g)
        m_groups[g]->CopyCounters(*other.m_groups[g]);
}

// ---------------------------------------------------------------- the set

QanPlaylistSet::QanPlaylistSet(const QanPlaylistSet& other) : QanAllocated(other), m_valid(other.m_valid)
{
    // Empty slots are copied as empty ones, which keeps every playlist at its index.
    for (const auto& playlist : other.m_playlists)
        m_playlists.emplace_back(playlist ? new QanPlaylist(*playlist) : nullptr);
}

// Null stands for an index out of range as well as for a slot that CreatePlaylist has not filled,
// so callers have to check for it.
QanPlaylist* QanPlaylistSet::Get(std::int32_t playlist) const
{
    if (playlist < 0 || playlist >= Count())
        return nullptr;
    return m_playlists[static_cast<std::size_t>(playlist)].get();
}

const QanMusicEntry* QanPlaylistSet::GetEntry(std::int32_t playlist, int mode, std::int32_t index)
{
    QanPlaylist* p = Get(playlist);
    if (!p)
        return nullptr;
    // Mode 0 advances the playlist, mode 1 returns the current entry again and mode 2 looks one up
    // by index while loops are left. Only mode 0 changes state, and only mode 2 uses the index.
    switch (mode) {
    case 0:
        return p->Next();
    case 1:
        return p->EntryAt(p->m_entry);
    case 2:
        return p->m_loopsLeft != 0 ? p->EntryAt(index) : nullptr;
    default:
        return nullptr;
    }
}

const QanMusicEntry* QanPlaylistSet::PeekEntry(std::int32_t playlist)
{
    QanPlaylist* p = Get(playlist);
    return p ? p->Peek() : nullptr;
}

void QanPlaylistSet::Rollback(std::int32_t playlist)
{
    if (QanPlaylist* p = Get(playlist))
        p->Rollback();
}

void QanPlaylistSet::ResetPlaylist(std::int32_t playlist)
{
    if (QanPlaylist* p = Get(playlist))
        p->Reset();
}

void QanPlaylistSet::CopyPosition(std::int32_t source, std::int32_t destination)
{
    QanPlaylist* from = Get(source);
    QanPlaylist* to = Get(destination);
    if (!from || !to || from == to)
        return;
    // The destination keeps its own entry list, so the copied index may be out of range there;
    // EntryAt then gives null.
    to->m_group = from->m_group;
    to->m_entry = from->m_entry;
    to->m_loopsLeft = from->m_loopsLeft;
    to->m_groupBefore = from->m_groupBefore;
    to->m_entryBefore = from->m_entryBefore;
    to->m_loopsBefore = from->m_loopsBefore;
    for (std::size_t g = 0; g < from->m_groups.size() && g < to->m_groups.size(); ++g)
        to->m_groups[g]->CopyStateFrom(*from->m_groups[g]);
}

void QanPlaylistSet::CopyCounters(const QanPlaylistSet& other)
{
    for (std::size_t p = 0; p < m_playlists.size() && p < other.m_playlists.size(); ++p)
        if (m_playlists[p] && other.m_playlists[p])
            m_playlists[p]->CopyCounters(*other.m_playlists[p]);
}

void QanPlaylistSet::CopyState(const QanPlaylistSet& other)
{
    // Reaches groups of differing kinds too, for which CopyStateFrom below does nothing; those end
    // up with the counters only.
    CopyCounters(other);
    for (std::size_t p = 0; p < m_playlists.size() && p < other.m_playlists.size(); ++p) {
        if (!m_playlists[p] || !other.m_playlists[p])
            continue;
        auto& groups = m_playlists[p]->m_groups;
        const auto& source = other.m_playlists[p]->m_groups;
        for (std::size_t g = 0; g < groups.size() && g < source.size(); ++g)
            groups[g]->CopyStateFrom(*source[g]);
    }
}

void QanPlaylistSet::Create(std::int32_t count)
{
    // Clearing first makes every slot empty after the resize, where resizing alone would keep old
    // playlists. Pointers obtained from Get earlier are dead after this. Building goes on in
    // order: CreatePlaylist, AddGroup, then AddEntry, each looking up what the one before it made.
    m_playlists.clear();
    m_playlists.resize(static_cast<std::size_t>(count > 0 ? count : 0));
    m_valid = 1;
}

void QanPlaylistSet::CreatePlaylist(std::int32_t index, std::int32_t interleave, std::int32_t loops)
{
    if (index < 0 || index >= Count()) {
        m_valid = 0;
        return;
    }
    m_playlists[static_cast<std::size_t>(index)].reset(new QanPlaylist(interleave, loops));
}

void QanPlaylistSet::AddGroup(const QanGroupRecord& record)
{
    QanPlaylist* p = Get(record.playlist);
    if (!p) {
        m_valid = 0;
        return;
    }
    QanPlaylistGroup* group;
    if (record.random) {
        auto* random = new QanRandomGroup();
        random->m_historyConfigured = record.history;
        group = random;
    } else {
        group = new QanSequentialGroup();
    }
    group->m_random = record.random;
    // Interleaved groups get a single loop, whatever the record says: a playlist loop ends only
    // when all groups are dry, and a group with endless loops and picks would prevent that.
    group->m_loops = p->m_interleave ? 1 : record.loops;
    group->m_picks = record.picks;
    // The rollback values start out equal to the counters, so a rollback before the first Next
    // leaves the counters unchanged.
    group->m_loopsLeft = group->m_loopsBefore = group->m_loops;
    group->m_picksLeft = group->m_picksBefore = group->m_picks;
    p->m_groups.emplace_back(group);
    m_valid = p->m_valid;
}

void QanPlaylistSet::AddEntry(const QanEntryRecord& record)
{
    QanPlaylist* p = Get(record.playlist);
    if (!p || record.group < 0 || record.group >= static_cast<std::int32_t>(p->m_groups.size())) {
        if (p)
            p->m_valid = 0;
        m_valid = 0;
        return;
    }
    QanMusicEntry entry;
    entry.segment = record.segment;
    entry.preRoll = record.preRoll;
    entry.postRoll = record.postRoll;
    entry.loops = record.loops;
    p->m_entries.push_back(entry);
    // The group stores the record's number, not the place the entry just took in m_entries. The
    // two must agree for Next to find this entry: the third one added needs number 2.
    p->m_groups[static_cast<std::size_t>(record.group)]->AddItem(record.number, record.weight);
    m_valid = p->m_valid;
}
