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
    // The counters and every group's whole draw state (sequential
    // positions, random pools and histories) from a set of the same shape.
    void CopyState(const QanPlaylistSet& other);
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

// One of the player's three voices. Roles: 1 main, 2 outgoing, 3 tail (0
// idle). States: 0 killed, 1 finished, 2 idle, 3 playing (may loop), 4
// playing to its end. Gains are fixed point with 0x40000000 = full level.
struct QanMusicVoice {
    std::int32_t segment = -1;
    std::int32_t role = 0;
    std::int64_t bytePosition = 0;
    std::int32_t framePosition = 0;
    std::int32_t startFrame = 0;
    std::int32_t endFrame = 0;
    std::int32_t loops = 1;
    std::int32_t loopsLeft = 1;
    std::int32_t playTail = 0;
    std::int32_t state = 2;
    std::int32_t delay = 0;
    std::int32_t rampLength = 0;
    std::int32_t rampLeft = 0;
    std::int32_t step = 0;
    std::int32_t gain = 0;
    std::int32_t decodeBuffer = -1;
    std::uint8_t needsPriming = 0;

    bool Active() const { return state == 3 || state == 4; }
    bool HasRamp() const { return rampLeft > 0 || delay > 0; }
    bool FadingIn() const { return HasRamp() && step > 0; }
    void ClearRamp() { delay = rampLength = rampLeft = step = gain = 0; }
};

enum : int { kQanTailVoice = 0, kQanOutgoingVoice = 1, kQanMainVoice = 2 };

// Everything of a player that a snapshot keeps.
struct QanMusicPlayState {
    std::int32_t previousState = -1;
    std::int32_t currentState = -1;
    std::int32_t targetState = -1;
    std::int32_t previousPlaylist = -1;
    std::int32_t currentPlaylist = -1;
    std::int32_t targetPlaylist = -1;
    std::int32_t restart = 1;
    QanMusicEntry previousEntry;
    QanMusicEntry currentEntry;
    QanMusicEntry nextEntry;
    std::int32_t previousRule = -1;
    std::int32_t pendingRule = -1;
    std::int32_t activeVoices = 0;
    // Tail, outgoing, main.
    QanMusicVoice voices[3];
    // The main voice's frame at which the next advance happens (−1 none).
    std::int32_t scheduledAdvance = -1;
    // Frames into the current output block at which an advance happened;
    // negative: the sync point was passed that many frames ago.
    std::int32_t pendingOffset = 0;
    std::uint8_t playing = 1;
};

class QanMusicSnapshot;

// Walks the current state's playlist, plays segments between their cues on
// up to three voices and applies the transition rules. Reads 16-bit output.
class QanMusicPlayer : public QanAllocated, protected QanMusicPlayState {
public:
    QanMusicPlayer(const QanMusicModel& model, QanPlaylistSet* playlists, QanStreamReader* reader);
    virtual ~QanMusicPlayer() = default;
    virtual bool IsPlaying() { return playing != 0; }
    virtual void Reset();
    // Valid format for this kind of audio.
    virtual bool HasFormat() const = 0;

    void SetState(std::int32_t state);
    void Advance();
    // Whole frames of output; gives the bytes produced.
    std::int32_t Read(void* buffer, std::int32_t bytes);
    // Read without output: positions, fades, loops and advances move on as
    // if the audio had been read. Gives the bytes skipped.
    std::int32_t Skip(std::int32_t bytes);

    virtual void Save(QanMusicSnapshot& snapshot) const;
    virtual void Restore(const QanMusicSnapshot& snapshot);

    std::int32_t Channels() const { return m_format.channels; }
    std::int32_t SampleRate() const { return static_cast<std::int32_t>(m_format.sampleRate); }
    const QanMusicPlayState& PlayState() const { return *this; }

protected:
    // Up to `frames` frames of the voice from its position, never past the
    // end of its pass; out null skips. Gives the frames taken, 0 at the end
    // of the audio.
    virtual std::int32_t Fetch(QanMusicVoice& voice, std::int16_t* out, std::int32_t frames) = 0;
    virtual std::int64_t BytePosition(std::int32_t frame) const = 0;
    virtual std::int32_t AcquireDecodeBuffer() { return -1; }
    virtual void ReleaseDecodeBuffer(std::int32_t) {}

    const QanMusicModel& m_model;
    QanMusicFormat m_format;
    QanPlaylistSet* m_playlists;
    QanStreamReader* m_reader;

private:
    void ResetVoices();
    const QanMusicRule* Rule(std::int32_t index) const;
    // Entry of the segment's cue list (the last one when index is past it).
    std::int32_t SegmentCue(std::int32_t segment, std::size_t index) const;
    std::int32_t LastCue(const QanMusicVoice& voice) const;
    std::int32_t CueAfter(const QanMusicVoice& voice, std::size_t from) const;
    // Seconds as frames at the sample rate.
    std::int32_t Frames(float seconds) const;
    std::int32_t CountActive() const;
    static std::int32_t EffectiveGain(const QanMusicVoice& voice);

    void ChooseNext(const QanMusicRule& rule);
    void HandOver(const QanMusicRule* rule);
    void Retire(const QanMusicRule* rule);
    void StartMain(const QanMusicRule* rule);
    void Shift();

    std::int32_t Process(std::int16_t* out, std::int32_t frames);
    std::int32_t Mix(std::int16_t* out, std::int32_t frames);
    std::int32_t ReadVoice(std::int16_t* out, std::int32_t frames, QanMusicVoice& voice);
    std::int32_t ReadMain(std::int16_t* out, std::int32_t frames);
    void EndOfPass(QanMusicVoice& voice);
    void SeekVoice(QanMusicVoice& voice, std::int32_t frame);
    void AddVoice(std::int32_t* mix, const std::int16_t* samples, std::int32_t frames, QanMusicVoice& voice);
    void TakeScheduledAdvance(std::int32_t frames);
    void CleanUp();

    // One value per output sample while voices are mixed.
    std::vector<std::int32_t> m_mix;
};

class QanMusicPlayerPcm : public QanMusicPlayer {
public:
    using QanMusicPlayer::QanMusicPlayer;
    bool HasFormat() const override;

protected:
    std::int32_t Fetch(QanMusicVoice& voice, std::int16_t* out, std::int32_t frames) override;
    std::int64_t BytePosition(std::int32_t frame) const override { return std::int64_t{frame} * m_format.blockAlign; }
};

class QanMusicPlayerAdpcm : public QanMusicPlayer {
public:
    QanMusicPlayerAdpcm(const QanMusicModel& model, QanPlaylistSet* playlists, QanStreamReader* reader);
    bool HasFormat() const override { return m_samplesPerBlock > 0; }
    void Reset() override;
    void Save(QanMusicSnapshot& snapshot) const override;
    void Restore(const QanMusicSnapshot& snapshot) override;

protected:
    std::int32_t Fetch(QanMusicVoice& voice, std::int16_t* out, std::int32_t frames) override;
    std::int64_t BytePosition(std::int32_t frame) const override
    {
        return std::int64_t{frame / m_samplesPerBlock} * m_format.blockAlign;
    }
    std::int32_t AcquireDecodeBuffer() override;
    void ReleaseDecodeBuffer(std::int32_t index) override;

private:
    struct DecodeBuffer {
        std::vector<std::int16_t> frames;
        std::int32_t decoded = 0;
        std::int32_t consumed = 0;
        std::uint8_t inUse = 0;
    };
    // Decodes the block that holds the voice's frame into its buffer.
    bool Prime(QanMusicVoice& voice, DecodeBuffer& buffer);
    // Frames the segment's blocks and length give.
    std::int64_t SegmentFrames(const QanMusicSegment& segment) const;

    std::int32_t m_samplesPerBlock = 0;
    DecodeBuffer m_buffers[3];
    std::vector<std::uint8_t> m_block;
};

// A player's state at one moment, with its own copy of the playlist set.
class QanMusicSnapshot : public QanAllocated {
public:
    explicit QanMusicSnapshot(const QanPlaylistSet& playlists) : m_playlists(playlists) {}

    QanMusicPlayState m_state;
    QanPlaylistSet m_playlists;
    // IMA ADPCM: the decode buffers' in-use flags.
    std::uint8_t m_buffersInUse[3] = {0, 0, 0};
};

// The cursor of interactive music.
class QanMusicDecoder : public QanMusicStateCursor {
public:
    QanMusicDecoder(QanMusicData* data, QanStreamReader* reader);
    ~QanMusicDecoder() override;
    std::int32_t Read(void* dst, std::int32_t bytes) override;
    bool IsPlaying() override;
    // Starts over; drops the pending state requests.
    void Restart() override;
    std::int32_t GetRewindLimit() override;
    void Rewind(std::int32_t bytes) override { RewindBy(bytes); }
    int Seek(std::int32_t) override { return m_player ? 0 : -1; }
    void SetLooping(bool) override {}
    void QueueState(const char* name) override;

    // Goes back to the position `bytes` before the current one; gives the
    // bytes skipped forward from the snapshot used, 0 when no snapshot
    // reaches that far.
    std::int32_t RewindBy(std::int32_t bytes);
    const QanPlaylistSet* Playlists() const { return m_playlists; }
    const QanMusicPlayer* Player() const { return m_player; }
    // Pending state requests, oldest first.
    std::vector<std::int32_t> PendingStates();

private:
    QanMusicData* m_data;
    QanPlaylistSet* m_playlists = nullptr;
    std::vector<std::int32_t> m_requests;
    QanMusicPlayer* m_player = nullptr;
    QanMusicSnapshot* m_older = nullptr;
    QanMusicSnapshot* m_newer = nullptr;
    std::int64_t m_reads = 0;
    std::int64_t m_sinceOlder = 0;
    std::int64_t m_sinceNewer = 0;
    std::int64_t m_sinceRequest = 0;
    std::int64_t m_snapshotInterval = 0;
    QanMutex m_mutex;
};
