#pragma once
// Interactive music: the ".qan" file's model (segments with their cue lists,
// transition rules, named states, the transition table) shared by every
// playback of one file, and the playlists that pick the segments. Each
// playback works on its own deep copy of the playlist set.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qan/QanDecoder.h"
#include "qan/QanEngineInternal.h"
#include "qan/QanLock.h"

// ---------------------------------------------------------------- playlists

struct QanMusicEntry {
    std::int32_t segment = -1;
    // Set by the player in its own copy: the kind of the rule being applied
    // (1 = switch in place).
    std::int32_t keepPosition = 0;
    std::int32_t preRoll = 0;
    std::int32_t postRoll = 0;
    std::int32_t loops = 1;
};

// A "Grps" record.
struct QanGroupRecord {
    std::int32_t playlist = 0;
    std::int32_t number = 0;
    std::int32_t random = 0;
    std::int32_t history = 0;
    std::int32_t loops = 0;
    std::int32_t picks = 0;
};

// A "Grpe" record.
struct QanEntryRecord {
    std::int32_t playlist = 0;
    std::int32_t number = 0;
    std::int32_t group = 0;
    std::int32_t segment = 0;
    std::int32_t preRoll = 0;
    std::int32_t postRoll = 0;
    std::int32_t loops = 0;
    std::int32_t weight = 0;
};

class QanPlaylistGroup : public QanAllocated {
public:
    virtual ~QanPlaylistGroup() = default;
    // The entry index of the next draw, or −1 when the group has nothing left.
    virtual std::int32_t Next() = 0;
    // What Next would return; force makes a sequential group ignore its counters.
    virtual std::int32_t Peek(bool force) = 0;
    virtual void Reset(bool keepPicks) = 0;
    // The base counters and flags.
    virtual void CopyCounters(const QanPlaylistGroup& other);
    // Undoes the last Next.
    virtual void Rollback() = 0;
    // Takes over the whole draw state of a group of the same kind (nothing
    // for a group of the other kind).
    virtual void CopyStateFrom(const QanPlaylistGroup& other) = 0;
    virtual QanPlaylistGroup* Clone() const = 0;
    virtual void AddItem(std::int32_t entry, std::int32_t weight) = 0;
    // Entry indices the group can hand out.
    virtual std::vector<std::int32_t> Items() const = 0;

    std::uint8_t m_valid = 1;
    std::int32_t m_random = 0;
    std::int32_t m_loops = 1;
    std::int32_t m_picks = 1;
    std::int32_t m_loopsLeft = 1;
    std::int32_t m_picksLeft = 1;
    std::int32_t m_loopsBefore = 1;
    std::int32_t m_picksBefore = 1;
};

class QanSequentialGroup : public QanPlaylistGroup {
public:
    std::int32_t Next() override;
    std::int32_t Peek(bool force) override;
    void Reset(bool keepPicks) override;
    void Rollback() override;
    void CopyStateFrom(const QanPlaylistGroup& other) override;
    QanPlaylistGroup* Clone() const override { return new QanSequentialGroup(*this); }
    void AddItem(std::int32_t entry, std::int32_t) override { m_items.push_back(entry); }
    std::vector<std::int32_t> Items() const override { return m_items; }

    std::vector<std::int32_t> m_items;
    std::int32_t m_position = 0;
    std::int32_t m_positionBefore = 0;
};

class QanRandomGroup : public QanPlaylistGroup {
public:
    struct Item {
        std::int32_t entry;
        std::int32_t weight;
    };

    std::int32_t Next() override;
    std::int32_t Peek(bool force) override;
    void Reset(bool keepPicks) override;
    void Rollback() override;
    void CopyStateFrom(const QanPlaylistGroup& other) override;
    QanPlaylistGroup* Clone() const override;
    void AddItem(std::int32_t entry, std::int32_t weight) override;
    std::vector<std::int32_t> Items() const override;

    // Picks the item the next Next returns.
    void Draw();
    std::int32_t HistorySize() const
    {
        return m_historyConfigured == -1 ? m_itemCount : m_historyConfigured;
    }

    std::vector<Item> m_pool;
    std::int64_t m_totalWeight = 0;
    std::vector<Item> m_history;
    std::int32_t m_historyConfigured = 0;
    std::int32_t m_itemCount = 0;
    std::int32_t m_drawn = -1;
    std::int32_t m_itemsLeft = 0;
    std::int32_t m_drawnBefore = -1;
    std::int32_t m_itemsLeftBefore = 0;
    std::uint8_t m_returned = 0;
};

class QanPlaylist : public QanAllocated {
public:
    QanPlaylist(std::int32_t interleave, std::int32_t loops);
    QanPlaylist(const QanPlaylist& other);
    QanPlaylist& operator=(const QanPlaylist&) = delete;

    // The next entry, or null when the playlist has run out.
    const QanMusicEntry* Next();
    const QanMusicEntry* Peek();
    void Rollback();
    void Reset();
    // Everything but the groups and entries; the groups' base counters.
    void CopyCounters(const QanPlaylist& other);
    const QanMusicEntry* EntryAt(std::int32_t index) const;

    std::uint8_t m_valid = 1;
    std::int32_t m_interleave = 0;
    std::int32_t m_loops = 1;
    std::int32_t m_loopsLeft = 1;
    std::int32_t m_loopsBefore = 1;
    std::int32_t m_group = 0;
    std::int32_t m_groupBefore = 0;
    std::int32_t m_entry = 0;
    std::int32_t m_entryBefore = 0;
    std::vector<std::unique_ptr<QanPlaylistGroup>> m_groups;
    std::vector<QanMusicEntry> m_entries;

private:
    std::int32_t GroupNext(std::int32_t group);
    std::int32_t GroupPeek(std::int32_t group, bool force);
    // What a group would give once reset with its picks kept.
    std::int32_t GroupPeekAfterReset(std::int32_t group);
    void ResetGroups(bool keepPicks);
};

class QanPlaylistSet : public QanAllocated {
public:
    QanPlaylistSet() = default;
    QanPlaylistSet(const QanPlaylistSet& other);
    QanPlaylistSet& operator=(const QanPlaylistSet&) = delete;
    QanPlaylistSet& operator=(QanPlaylistSet&&) = default;

    // Mode 0 draws the next entry, 1 gives the current one, 2 the one at index.
    const QanMusicEntry* GetEntry(std::int32_t playlist, int mode, std::int32_t index = 0);
    const QanMusicEntry* PeekEntry(std::int32_t playlist);
    void Rollback(std::int32_t playlist);
    void ResetPlaylist(std::int32_t playlist);
    void CopyPosition(std::int32_t source, std::int32_t destination);
    // Counters of every playlist and group from a set of the same shape.
    void CopyCounters(const QanPlaylistSet& other);
    QanPlaylist* Get(std::int32_t playlist) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(m_playlists.size()); }

    // Building, in record order; a failed step clears the valid flags.
    void Create(std::int32_t count);
    void CreatePlaylist(std::int32_t index, std::int32_t interleave, std::int32_t loops);
    void AddGroup(const QanGroupRecord& record);
    void AddEntry(const QanEntryRecord& record);

    std::uint8_t m_valid = 1;
    std::vector<std::unique_ptr<QanPlaylist>> m_playlists;
};

// ---------------------------------------------------------------- the model

#pragma pack(push, 1)
struct QanMusicFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

struct QanMusicSegment {
    std::int32_t dataOffset = 0;
    std::int32_t dataSize = 0;
    std::int32_t length = 0;
    std::int32_t unused[3] = {0, 0, 0};
};

struct QanMusicRule {
    std::int32_t kind = 0;
    std::int32_t sync = 0;
    std::int32_t fromStart = 0;
    std::int32_t playTail = 0;
    float fadeInTime = 0.0f;
    float transitionTime = 0.0f;
    float fadeOutTime = 0.0f;
    float fadeOutDelay = 0.0f;
    std::int32_t spare = 0;
};
#pragma pack(pop)

struct QanMusicTransition {
    std::int32_t rule = -1;
    std::uint8_t restart = 0;
};

struct QanMusicModel {
    char magic[4] = {0, 0, 0, 0};
    std::int32_t headerSize = 0;
    std::int32_t audioOffset = 0;
    QanMusicFormat format;
    std::vector<QanMusicSegment> segments;
    // Per segment: 0, entry cue, exit cue, further sync cues ..., last frame.
    std::vector<std::vector<std::int32_t>> cues;
    std::vector<QanMusicRule> rules;
    // Per state: its playlist (−1 none).
    std::vector<std::int32_t> states;
    std::map<std::string, std::int32_t> stateNames;
    // Per from-state, indexed by to-state.
    std::vector<std::vector<QanMusicTransition>> transitions;
    QanPlaylistSet playlists;
};

class QanMusicDecoder;

// The decoder object of kind 4: one per music file, parsed by the first
// cursor created over it.
class QanMusicData : public QanDecoder {
public:
    QanCursor* CreateCursor(QanStreamReader* reader) override;
    void DestroyCursor(QanCursor* cursor) override { delete cursor; }
    std::int32_t GetKind() override { return 4; }
    const QanSoundFormat* GetFixedFormat() override { return nullptr; }

    // Parses the file through the decoder's stream reader; a failure leaves
    // the data unloaded and empty.
    bool Load(QanMusicDecoder* decoder);
    bool IsUnloaded() const { return m_unloaded; }
    const QanMusicModel& Model() const { return m_model; }
    // Loads when needed and copies the playlist set, under the data's lock;
    // null when the data cannot be loaded.
    QanPlaylistSet* LoadAndCopyPlaylists(QanMusicDecoder* decoder);

private:
    QanMusicModel m_model;
    bool m_unloaded = true;
    std::mutex m_loadMutex;
};

// The cursor of interactive music.
class QanMusicDecoder : public QanMusicStateCursor {
public:
    QanMusicDecoder(QanMusicData* data, QanStreamReader* reader);
    ~QanMusicDecoder() override;
    std::int32_t Read(void* dst, std::int32_t bytes) override;
    bool IsPlaying() override;
    // Drops the pending state requests.
    void Restart() override;
    int Seek(std::int32_t) override { return -1; }
    void SetLooping(bool) override {}
    void QueueState(const char* name) override;

    const QanPlaylistSet* Playlists() const { return m_playlists; }
    // Pending state requests, oldest first.
    std::vector<std::int32_t> PendingStates();

private:
    QanMusicData* m_data;
    QanPlaylistSet* m_playlists = nullptr;
    std::vector<std::int32_t> m_requests;
    QanMutex m_mutex;
};
