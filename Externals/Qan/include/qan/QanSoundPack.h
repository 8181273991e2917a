#pragma once
// The sound pack: the catalogue "sounds.xml" of every sound the game plays,
// with its groups, group masks, playback banks and events. It answers which
// file holds a sound, how to load and play it, and which sound an event
// plays this time (a random choice that withholds recent ones, or the next
// of a playlist, subject to a play probability drawn with C rand).
//
// Index i names a record ("valid") when 0 ≤ i < table size and the record's
// uid is i; records the file leaves out keep uid 0 and fail, except record 0
// of each table. The pack has no lock: it is loaded and queried on one
// thread; strings it returns stay valid until the next load.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "qan/QanAllocated.h"

struct QanSoundPlayDesc {
    std::int32_t uid;
    const char* label;
    std::int32_t priority;
    std::int32_t group;
    bool loop;
    std::int32_t mode3d;
    const char* bus;
};

struct QanSoundLoadDesc {
    std::int32_t uid;
    const char* label;
    const char* filename;
    std::int32_t format;
    std::int32_t group;
    std::int32_t bank;
    std::int32_t loadingFlags;
};

struct QanGroupDesc {
    std::int32_t uid;
    const char* bus;
    const char* name;
    std::int32_t mode3d;
};

struct QanBankDesc {
    std::int32_t uid;
    std::int32_t behaviour;
    std::int32_t maximumPlaybacks;
    std::int32_t threshold;
    const char* name;
};

struct QanEventDesc {
    std::int32_t uid;
    const char* label;
    // Borrowed: the current candidates in their current order.
    const std::int32_t* candidates;
    std::int32_t candidateCount;
    std::int32_t type;
    std::int32_t noRepeatDepth;
    std::int32_t probability;
    std::int32_t customParamCount;
    const char* const* customParams;
};

class QanSoundPack : public QanAllocated {
public:
    QanSoundPack() = default;
    // Loads path at once (see LoadXml).
    explicit QanSoundPack(const char* path);
    QanSoundPack(const QanSoundPack&) = delete;
    QanSoundPack& operator=(const QanSoundPack&) = delete;

    // Replaces the sounds, groups, banks and events with the file's, read
    // through the sound engine's file system; group masks of an earlier
    // load that the file does not name stay. False, with the pack empty,
    // when the file cannot be read or is not XML.
    bool LoadXml(const char* path);

    // ---- sounds ----
    bool GetSoundInfo(int uid, int& priority, int& group, bool& loop, int& mode3d, const char*& bus) const;
    bool GetSoundPlayDesc(int uid, QanSoundPlayDesc& desc) const;
    bool GetSoundLoadInfo(int uid, const char*& filename, int& format, int& group, int& bank, int& loadingFlags) const;
    bool GetSoundLoadDesc(int uid, QanSoundLoadDesc& desc) const;
    const char* GetSoundFilename(int uid) const;
    // Ignoring case; −1 when unknown.
    int GetSoundByLabel(const char* label) const;
    int GetSoundByFilename(const char* filename) const;
    bool GetSoundInfoByLabel(const char* label, int& uid, int& priority, int& group, bool& loop, int& mode3d,
                             const char*& bus) const;
    bool GetSoundPlayDescByLabel(const char* label, QanSoundPlayDesc& desc) const;
    bool GetSoundLoadInfoByLabel(const char* label, int& uid, const char*& filename, int& format, int& group,
                                 int& bank, int& loadingFlags) const;
    bool GetSoundLoadDescByLabel(const char* label, QanSoundLoadDesc& desc) const;

    // ---- groups and group masks ----
    bool GetGroupInfo(int group, const char*& bus, int& mode3d) const;
    bool GetGroupDesc(int group, QanGroupDesc& desc) const;
    const char* GetGroupVolumeSlider(int group) const;
    // The first group whose name matches exactly; −1 when none.
    int GetGroupIndex(const char* name) const;
    bool GetGroupInfoByName(const char* name, int& index, const char*& bus, int& mode3d) const;
    bool GetGroupDescByName(const char* name, QanGroupDesc& desc) const;
    // Exact label; mask 0 and false when absent.
    bool GetGroupMask(const char* label, int& mask) const;

    // ---- banks ----
    bool GetBankInfo(int bank, int& threshold, int& maximumPlaybacks, int& behaviour) const;
    bool GetBankDesc(int bank, QanBankDesc& desc) const;
    int GetBankIndex(const char* name) const;
    bool GetBankInfoByName(const char* name, int& index, int& threshold, int& maximumPlaybacks,
                           int& behaviour) const;
    bool GetBankDescByName(const char* name, QanBankDesc& desc) const;

    // ---- events ----
    // The first event whose label matches ignoring case; −1 when none.
    int GetEventIndex(const char* name) const;
    // False for an unknown event or one without candidates; true with −1
    // when the probability says no sound this time; an event of no known
    // type leaves sound as it was.
    bool GetEventSound(int event, int& sound);
    bool GetEventSoundByName(const char* name, int& sound);
    // Appends the candidates, then the withheld sounds oldest first.
    void GetEventSounds(int event, std::vector<int>& sounds) const;
    int GetEventSoundCount(int event) const;
    int GetEventSoundCountByName(const char* name) const;
    bool GetEventDesc(int event, QanEventDesc& desc) const;
    bool GetEventDescByName(const char* name, QanEventDesc& desc) const;
    bool GetEventCustomParam(int event, int index, const char*& text) const;
    bool GetEventCustomParamByName(const char* name, int index, const char*& text) const;
    // Returns the withheld sounds to the candidates and restarts the playlist.
    bool ResetEvent(int event);
    bool ResetEventByName(const char* name);

    int GetSoundCount() const { return static_cast<int>(m_sounds.size()); }
    int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
    int GetBankCount() const { return static_cast<int>(m_banks.size()); }
    int GetEventCount() const { return static_cast<int>(m_events.size()); }

private:
    // A text the file may leave out (then null, unlike an empty text).
    struct Text {
        std::string value;
        bool present = false;
        const char* Get() const { return present ? value.c_str() : nullptr; }
        void Set(const char* text)
        {
            value = text ? text : "";
            present = true;
        }
    };
    struct Sound {
        std::int32_t uid = 0;
        std::int32_t priority = 0;
        Text label;
        Text filename;
        std::int32_t loadingFlags = 0;
        std::uint8_t format = 255;
        std::int8_t bank = 0;
        std::int8_t group = 0;
        bool loop = false;
    };
    struct Group {
        std::int32_t uid = 0;
        std::string bus;
        std::string name;
        std::int32_t mode3d = 0;
        std::string volumeSlider;
    };
    struct Bank {
        std::int32_t uid = 0;
        std::int32_t behaviour = 3;
        std::int32_t maximumPlaybacks = 2147483647;
        std::int32_t threshold = -2147483647;
        std::string name;
    };
    struct Event {
        std::int32_t uid = 0;
        Text label;
        std::deque<std::int32_t> history;
        std::vector<std::int32_t> candidates;
        std::int16_t type = -1;
        std::int16_t noRepeatDepth = 0;
        std::int16_t probability = 100;
        std::int32_t playlistPosition = -1;
        // One copy of the text, cut into the parts that customParams name.
        std::vector<char> customText;
        std::vector<const char*> customParams;
    };
    struct CaseLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    void Clear();
    bool ValidSound(int uid) const;
    bool ValidGroup(int group) const;
    bool ValidBank(int bank) const;
    bool ValidEvent(int event) const;
    int FindEvent(const char* name) const;
    void FillEventDesc(int event, QanEventDesc& desc) const;

    friend class QanSoundPackLoader;

    std::vector<Sound> m_sounds;
    std::vector<Group> m_groups;
    std::vector<Bank> m_banks;
    std::vector<Event> m_events;
    std::map<std::string, std::int32_t, CaseLess> m_labels;
    std::map<std::string, std::int32_t, CaseLess> m_filenames;
    std::map<std::string, std::int32_t> m_groupMasks;
};
