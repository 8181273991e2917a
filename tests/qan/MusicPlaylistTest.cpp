// Interactive music playlists: sequential and weighted random groups, loops,
// picks, interleaving, rollbacks, position copies and snapshots of counters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "QanTestUtil.h"
#include "qan/QanMusic.h"
#include "support/QanMusicWriter.h"

namespace {

using testsupport::QanEntryDesc;
using testsupport::QanGroupDesc;
using testsupport::QanMusicWriter;
using testsupport::QanPlaylistDesc;

// A music file with the given playlists, groups and entries over eight
// one-frame segments; entry i of a playlist plays segment i.
class Playlists {
public:
    Playlists& playlist(QanPlaylistDesc desc)
    {
        m_writer.playlist(desc);
        return *this;
    }
    // A group of n entries in playlist p, with weights when given.
    Playlists& group(QanGroupDesc desc, int n, std::vector<std::int32_t> weights = {})
    {
        // The writer returns the group's index in the file as a whole, which the entries below
        // need; the playlist index alone would not tell two groups of one playlist apart.
        const std::int32_t g = m_writer.group(desc);
        for (int i = 0; i < n; ++i) {
            QanEntryDesc e;
            e.playlist = desc.playlist;
            e.group = g;
            // The counter belongs to the playlist, not the group, and starts at 0 through
            // operator[]. Groups of 3 and then 2 entries in one playlist thus get segments 0 to 2
            // and 3 to 4, while the next playlist starts at 0 again. The expected lists in the
            // tests rest on this numbering.
            e.segment = m_entries[desc.playlist]++;
            // When weights are given there must be at least n of them, as they are read by the
            // entry's place in this group.
            e.weight = weights.empty() ? 1 : weights[static_cast<std::size_t>(i)];
            m_writer.entry(e);
        }
        return *this;
    }
    // The loaded set (the decoder's own copy).
    const QanPlaylistSet& Load()
    {
        // The entries refer to these segments by number, so a playlist may hold at most sixteen
        // entries. Each call appends another sixteen, so Load is meant to be called once per
        // object.
        for (int s = 0; s < 16; ++s)
            m_writer.segment({testsupport::MusicSegmentSamples(s % 8, 1, 1), {}});
        // The set returned below lives inside this decoder, so the reference lasts only as long as
        // this object keeps the cursor. The tests draw from copies, which leaves the loaded set at
        // its start position.
        m_cursor = std::make_unique<qantest::CursorOver>(m_writer.bytes(), QanCreateMusicDecoder);
        const auto* music = static_cast<QanMusicDecoder*>(m_cursor->cursor);
        EXPECT_NE(music->Playlists(), nullptr);
        return *music->Playlists();
    }

private:
    QanMusicWriter m_writer{1, 1, 8000};
    // Next segment number to hand out, by playlist.
    std::map<std::int32_t, std::int32_t> m_entries;
    std::unique_ptr<qantest::CursorOver> m_cursor;
};

// The segments of the next n draws of playlist p; −1 where it gives none.
std::vector<std::int32_t> Draw(QanPlaylistSet& set, std::int32_t p, int n)
{
    std::vector<std::int32_t> out;
    for (int i = 0; i < n; ++i) {
        // Mode 0 draws: it moves the playlist on, whereas mode 1 returns the current entry and
        // mode 2 the entry at a given index.
        const QanMusicEntry* e = set.GetEntry(p, 0);
        out.push_back(e ? e->segment : -1);
    }
    return out;
}

TEST(MusicPlaylist, PlaylistLoopsBoundTheDraws)
{
    Playlists lists;
    // The first field is 0 for sequential and 1 for interleaving, the second is the number of
    // passes: 0 gives nothing, −1 goes on without end, and 2 over two entries gives four draws.
    lists.playlist({0, 0}).playlist({0, -1}).playlist({0, 2});
    // After the playlist index come the group's kind (1 for random), history length, loops and
    // picks; −1 picks sets no limit.
    for (int p = 0; p < 3; ++p)
        lists.group({p, 0, 0, 1, -1}, 2);
    QanPlaylistSet set(lists.Load());
    EXPECT_EQ(Draw(set, 0, 2), (std::vector<std::int32_t>{-1, -1}));
    EXPECT_EQ(set.PeekEntry(0), nullptr);
    EXPECT_EQ(Draw(set, 1, 7), (std::vector<std::int32_t>{0, 1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(Draw(set, 2, 6), (std::vector<std::int32_t>{0, 1, 0, 1, -1, -1}));
    set.ResetPlaylist(2);
    EXPECT_EQ(Draw(set, 2, 1), (std::vector<std::int32_t>{0}));
}

TEST(MusicPlaylist, PicksAreRestoredOnlyByAReset)
{
    Playlists lists;
    lists.playlist({0, 2}).group({0, 0, 0, 1, 2}, 3).group({0, 0, 0, 1, -1}, 1);
    lists.playlist({1, 3}).group({1, 0, 0, 1, 1}, 2).group({1, 0, 0, 1, -1}, 1);
    QanPlaylistSet set(lists.Load());
    // The first group may be picked from once, so pass one gives 0 and 2, and passes two and three
    // give only 2 from the second group. An exhausted group is skipped without ending the pass.
    EXPECT_EQ(Draw(set, 1, 5), (std::vector<std::int32_t>{0, 2, 2, 2, -1}));
    // Two of the first group, the second group, and after the wrap the first
    // group stays silent while the second plays on.
    EXPECT_EQ(Draw(set, 0, 5), (std::vector<std::int32_t>{0, 1, 3, 3, -1}));
    // The reset gives back both the playlist's loops and the first group's two picks, so 0 and 1
    // can be drawn again.
    set.ResetPlaylist(0);
    EXPECT_EQ(Draw(set, 0, 2), (std::vector<std::int32_t>{0, 1}));
}

TEST(MusicPlaylist, InterleavingAlternatesBetweenGroups)
{
    // The groups hold segments 0 to 2 and 3 to 4. When the shorter one runs out after 4, the
    // longer one finishes the pass alone with 2, which makes five draws a pass and ten in all.
    Playlists lists;
    lists.playlist({1, 2}).group({0, 0, 0, 5, -1}, 3).group({0, 0, 0, 5, -1}, 2);
    QanPlaylistSet set(lists.Load());
    // Group loops are 1 in an interleaving playlist; the second pass starts
    // over with the first group.
    EXPECT_EQ(Draw(set, 0, 12), (std::vector<std::int32_t>{0, 3, 1, 4, 2, 0, 3, 1, 4, 2, -1, -1}));
}

TEST(MusicPlaylist, PeekShowsTheNextDraw)
{
    Playlists lists;
    lists.playlist({0, 2}).group({0, 0, 0, 1, -1}, 2).group({0, 0, 0, 1, -1}, 1);
    lists.playlist({1, 2}).group({1, 0, 0, 1, -1}, 1).group({1, 0, 0, 1, -1}, 1);
    // In this playlist and the next, the first group has a single pick. Both give 0, 2, 2, 2 and
    // then nothing, so the peek has to see past a group with no picks left and across the wrap to
    // the next pass.
    lists.playlist({1, 3}).group({2, 0, 0, 1, 1}, 2).group({2, 0, 0, 1, -1}, 1);
    lists.playlist({0, 3}).group({3, 0, 0, 1, 1}, 2).group({3, 0, 0, 1, -1}, 1);
    QanPlaylistSet set(lists.Load());
    for (std::int32_t p = 0; p < 4; ++p) {
        for (int i = 0; i < 6; ++i) {
            // The peek must come before the draw, since the draw moves the position. An exhausted
            // playlist has to give null from both, compared here as −1.
            const QanMusicEntry* peeked = set.PeekEntry(p);
            const QanMusicEntry* drawn = set.GetEntry(p, 0);
            ASSERT_EQ(peeked ? peeked->segment : -1, drawn ? drawn->segment : -1) << p << " " << i;
        }
    }
}

TEST(MusicPlaylist, SequentialRollbackRepeatsTheEntry)
{
    Playlists lists;
    lists.playlist({0, 2}).group({0, 0, 0, 1, -1}, 2).group({0, 0, 0, 1, -1}, 2);
    lists.playlist({1, 1}).group({1, 0, 0, 1, -1}, 1).group({1, 0, 0, 1, -1}, 1);
    QanPlaylistSet set(lists.Load());
    std::vector<std::int32_t> seen;
    for (int i = 0; i < 8; ++i) {
        const QanMusicEntry* e = set.GetEntry(0, 0);
        ASSERT_NE(e, nullptr);
        // Each step draws, takes the draw back and draws again, so eight steps use up exactly two
        // passes of four entries. At step 2 the undone draw had just entered the second group, and
        // at step 4 it had wrapped to the second pass.
        set.Rollback(0);
        const QanMusicEntry* again = set.GetEntry(0, 0);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->segment, e->segment) << i;
        seen.push_back(again->segment);
    }
    EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 1, 2, 3, 0, 1, 2, 3}));
    // Within an interleaving playlist too.
    EXPECT_EQ(set.GetEntry(1, 0)->segment, 0);
    // The playlist has one loop, so getting both entries afterwards shows that the undone draw
    // cost nothing.
    set.Rollback(1);
    EXPECT_EQ(Draw(set, 1, 3), (std::vector<std::int32_t>{0, 1, -1}));
}

TEST(MusicPlaylist, CurrentAndIndexedEntries)
{
    Playlists lists;
    lists.playlist({0, 1}).group({0, 0, 0, 1, -1}, 3);
    QanPlaylistSet set(lists.Load());
    Draw(set, 0, 2);
    // Two draws gave 0 and 1, so the current entry is 1.
    EXPECT_EQ(set.GetEntry(0, 1)->segment, 1);
    EXPECT_EQ(set.GetEntry(0, 2, 2)->segment, 2);
    EXPECT_EQ(set.GetEntry(0, 2, 3), nullptr);
    EXPECT_EQ(set.GetEntry(0, 2, -1), nullptr);
    EXPECT_EQ(set.GetEntry(5, 0), nullptr);
    // The first of these draws takes the last entry and the second finds the only loop spent. From
    // then on even a valid index gives null.
    Draw(set, 0, 2);
    EXPECT_EQ(set.GetEntry(0, 2, 0), nullptr); // no loops left
}

class RandomGroupTest : public ::testing::TestWithParam<unsigned> {
protected:
    // Seeding before each test body starts std::rand from the same sequence on each run with the
    // same parameter.
    void SetUp() override { std::srand(GetParam()); }
};

TEST_P(RandomGroupTest, FullHistoryPlaysEachItemOncePerPass)
{
    Playlists lists;
    // A history of −1 keeps drawn items out of the pool until a reset, so the weights can change
    // the order within a pass but not which items come up.
    lists.playlist({0, -1}).group({0, 1, -1, 1, -1}, 4, {1, 5, 2, 9});
    QanPlaylistSet set(lists.Load());
    QanPlaylistGroup& group = *set.Get(0)->m_groups[0];
    for (int pass = 0; pass < 3; ++pass) {
        std::set<std::int32_t> drawn;
        for (int i = 0; i < 4; ++i)
            drawn.insert(group.Next());
        EXPECT_EQ(drawn, (std::set<std::int32_t>{0, 1, 2, 3}));
        // With all four items drawn, both the draw and the peek report −1 until Reset refills the
        // pool.
        EXPECT_EQ(group.Next(), -1);
        EXPECT_EQ(group.Peek(true), -1);
        group.Reset(false);
    }
}

TEST_P(RandomGroupTest, HistoryOfOneNeverRepeatsAnEntry)
{
    Playlists lists;
    // A history of one holds back just the last item drawn. The weight of 6 would make the third
    // entry repeat often if it went straight back into the pool.
    lists.playlist({0, -1}).group({0, 1, 1, -1, -1}, 3, {1, 1, 6});
    QanPlaylistSet set(lists.Load());
    const std::vector<std::int32_t> drawn = Draw(set, 0, 300);
    std::set<std::int32_t> kinds(drawn.begin(), drawn.end());
    EXPECT_EQ(kinds, (std::set<std::int32_t>{0, 1, 2}));
    for (std::size_t i = 1; i < drawn.size(); ++i)
        ASSERT_NE(drawn[i], drawn[i - 1]) << i;
}

TEST_P(RandomGroupTest, WeightsBelowOneAreNeverDrawnUnlessAllAre)
{
    Playlists lists;
    // In the first playlist only the entry of weight 3 can come up. In the second no weight
    // reaches one, so the draw falls back to equal chances, and 200 draws are plenty to see all
    // three entries.
    lists.playlist({0, -1}).group({0, 1, 0, -1, -1}, 3, {-4, 0, 3});
    lists.playlist({0, -1}).group({1, 1, 0, -1, -1}, 3, {0, -2, 0});
    QanPlaylistSet set(lists.Load());
    for (const std::int32_t s : Draw(set, 0, 50))
        ASSERT_EQ(s, 2);
    const std::vector<std::int32_t> uniform = Draw(set, 1, 200);
    EXPECT_EQ(std::set<std::int32_t>(uniform.begin(), uniform.end()), (std::set<std::int32_t>{0, 1, 2}));
}

TEST_P(RandomGroupTest, RollbackReturnsTheItemToThePool)
{
    Playlists lists;
    lists.playlist({0, -1}).group({0, 1, 2, -1, -1}, 4);
    QanPlaylistSet set(lists.Load());
    auto& group = static_cast<QanRandomGroup&>(*set.Get(0)->m_groups[0]);
    for (int i = 0; i < 10; ++i) {
        // The first round starts with an empty history and four items in the pool. Later rounds
        // start with two in each, where a draw also returns the oldest history item to the pool
        // and the rollback has to take it out again.
        const std::vector<QanRandomGroup::Item> poolBefore = group.m_pool;
        const std::int32_t picked = set.GetEntry(0, 0)->segment;
        set.Rollback(0);
        EXPECT_EQ(group.m_pool.size(), poolBefore.size());
        // The item goes back at the end of the pool, so the order may differ from before; only the
        // size is compared.
        EXPECT_EQ(group.m_pool.back().entry, picked);
        std::int64_t total = 0;
        for (const auto& item : group.m_pool)
            total += item.weight;
        // The group keeps the pool's weight as a running total, which must follow each item moved
        // in or out.
        EXPECT_EQ(total, group.m_totalWeight);
        // The draw still names an item of the pool.
        EXPECT_GE(group.Peek(false), 0);
        set.GetEntry(0, 0);
        set.GetEntry(0, 0);
    }
}

// The returned flag stays with the last draw, so a second rollback without a
// draw in between moves the same two items again.
TEST(MusicPlaylist, ASecondRollbackSwapsTheReturnedItemAgain)
{
    Playlists lists;
    // The weights fix the order without any chance: entry 0 is the only one with a positive
    // weight, then entry 1 is alone in the pool. The second draw pushes 0 out of the one-item
    // history, back into the pool.
    lists.playlist({0, -1}).group({0, 1, 1, -1, -1}, 2, {1, 0});
    QanPlaylistSet set(lists.Load());
    auto& group = static_cast<QanRandomGroup&>(*set.Get(0)->m_groups[0]);
    const auto entries = [](const std::vector<QanRandomGroup::Item>& items) {
        std::vector<std::int32_t> out;
        for (const auto& item : items)
            out.push_back(item.entry);
        return out;
    };
    ASSERT_EQ(Draw(set, 0, 2), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(entries(group.m_pool), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(entries(group.m_history), (std::vector<std::int32_t>{1}));
    group.Rollback();
    EXPECT_EQ(entries(group.m_pool), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(entries(group.m_history), (std::vector<std::int32_t>{0}));
    group.Rollback();
    EXPECT_EQ(entries(group.m_pool), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(entries(group.m_history), (std::vector<std::int32_t>{1}));
    // Only entry 0, of weight 1, is in the pool again, and the total has followed both swaps.
    EXPECT_EQ(group.m_totalWeight, 1);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomGroupTest, ::testing::Values(1u, 7u, 12345u));

TEST(MusicPlaylist, CopiesDrawIndependently)
{
    Playlists lists;
    lists.playlist({0, 1}).group({0, 0, 0, 1, -1}, 4);
    const QanPlaylistSet& loaded = lists.Load();
    QanPlaylistSet a(loaded);
    Draw(a, 0, 3);
    // The copy takes over the position after three draws but must have groups of its own; with
    // shared ones, drawing 3 from b would use it up for a.
    QanPlaylistSet b(a);
    EXPECT_EQ(Draw(b, 0, 2), (std::vector<std::int32_t>{3, -1}));
    EXPECT_EQ(Draw(a, 0, 1), (std::vector<std::int32_t>{3}));
    QanPlaylistSet c(loaded);
    EXPECT_EQ(Draw(c, 0, 1), (std::vector<std::int32_t>{0}));
}

TEST(MusicPlaylist, PositionMovesBetweenPlaylistsOfTheSameShape)
{
    Playlists lists;
    lists.playlist({0, 3}).group({0, 0, 0, 1, -1}, 3);
    lists.playlist({0, 3}).group({1, 0, 0, 1, -1}, 3);
    lists.playlist({0, 1}).group({2, 1, 0, 1, -1}, 1);
    QanPlaylistSet set(lists.Load());
    Draw(set, 0, 5);
    set.CopyPosition(0, 1);
    // Five draws gave 0, 1, 2, 0, 1: one of three passes is finished, and the current entry is 1.
    // The target therefore has five draws left, 2 and then a full last pass.
    EXPECT_EQ(set.Get(1)->m_loopsLeft, 2);
    EXPECT_EQ(set.GetEntry(1, 1)->segment, 1);
    EXPECT_EQ(Draw(set, 1, 5), (std::vector<std::int32_t>{2, 0, 1, 2, -1}));
    // A group of the other kind keeps its own state; an index it does not
    // hold gives none rather than a foreign entry.
    set.CopyPosition(0, 2);
    EXPECT_EQ(Draw(set, 2, 1), (std::vector<std::int32_t>{0}));
}

TEST(MusicPlaylist, CountersRoundTripThroughASnapshot)
{
    Playlists lists;
    lists.playlist({0, 2}).group({0, 0, 0, 2, 3}, 2).group({0, 0, 0, 1, -1}, 1);
    QanPlaylistSet set(lists.Load());
    QanPlaylistSet snapshot(set);
    Draw(set, 0, 2);
    // The object called on is the destination, so this saves the counters of set and the call
    // further down restores them.
    snapshot.CopyCounters(set);
    const std::vector<std::int32_t> after = Draw(set, 0, 4);
    set.CopyCounters(snapshot);
    const QanPlaylist& p = *set.Get(0);
    // The state is that after drawing 0 and 1: the playlist is still in its first pass, the group
    // has used one of its two loops and two of its three picks. The later draws spent the third
    // pick on 0, which left only segment 2 for the second pass.
    EXPECT_EQ(p.m_loopsLeft, 2);
    EXPECT_EQ(p.m_group, 0);
    EXPECT_EQ(p.m_entry, 1);
    EXPECT_EQ(p.m_groups[0]->m_picksLeft, 1);
    EXPECT_EQ(p.m_groups[0]->m_loopsLeft, 1);
    EXPECT_EQ(after, (std::vector<std::int32_t>{0, 2, 2, -1}));
}

} // namespace
