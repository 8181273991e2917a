/*
 * Reads a sound pack from XML into tables of sounds, groups, banks and events, and answers queries
 * on them by index or by name. LoadXml parses the file and hands the root element to the loader,
 * which writes straight into the pack's tables, where a record's position is its uid. The queries
 * check that index first, and the variants by name look up the index and pass it on. Text pointers
 * they return belong to the pack and end with the next load. Drawing a sound from an event changes
 * the event, so those calls depend on earlier ones.
 */
#include "qan/QanSoundPack.h"

#include <strings.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Memory/Memory.h"
#include "qan/QanFileSystem.h"

namespace {

// Sections larger than this are taken for damage and left empty.
constexpr int kMaximumSectionSize = 65536;

// A decimal integer, saturated to 32 bits; 0 for text without digits.
std::int32_t DecimalValue(const char* text)
{
    errno = 0;
    // strtol stops at the limits of long by itself, and the tests below narrow that to 32 bits:
    // "3000000000" gives 2147483647.
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<std::int32_t>(value);
}

std::int16_t Saturate16(std::int32_t value)
{
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

// Calls token(text) for every run of characters outside separators, in order.
template <class Token>
void SplitText(const char* text, const char* separators, Token token)
{
    std::string part;
    for (const char* p = text;; ++p) {
        // The end of the text is tested first, because strchr would also find the terminating
        // zero. Empty runs are dropped, so "1, 2,,3" split at blanks and commas gives 1, 2 and 3.
        if (*p == 0 || std::strchr(separators, *p)) {
            if (!part.empty())
                token(part.c_str());
            part.clear();
            if (*p == 0)
                return;
        } else {
            part.push_back(*p);
        }
    }
}

using tinyxml2::XMLElement;

// The first element named name below parent, or null.
const XMLElement* FirstElement(const XMLElement* parent, const char* name)
{
    return parent ? parent->FirstChildElement(name) : nullptr;
}

// An attribute read as a decimal integer (leading blanks skipped, the text
// after the number ignored); false when absent or not a number.
bool QueryInt(const XMLElement* element, const char* name, int& value)
{
    // The caller's value is written only on success, so a default put there beforehand survives.
    const char* text = element->Attribute(name);
    int read = 0;
    if (!text || std::sscanf(text, "%d", &read) != 1)
        return false;
    value = read;
    return true;
}

// The size of a section: −1 (leave it empty) when missing, not a number,
// negative or too large.
int SectionSize(const XMLElement* section)
{
    int size = -1;
    if (!section || !QueryInt(section, "size", size))
        return -1;
    return size >= 0 && size <= kMaximumSectionSize ? size : -1;
}

// The record index an element names, or −1 when it names none of count.
int RecordIndex(const XMLElement* element, int count)
{
    int uid = -1;
    if (!QueryInt(element, "uid", uid))
        return -1;
    return uid >= 0 && uid < count ? uid : -1;
}

// Integer attribute into field; absent or not a number leaves it.
void ReadInt(const XMLElement* element, const char* name, std::int32_t& field)
{
    int value = 0;
    if (QueryInt(element, name, value))
        field = value;
}

std::string TextOrEmpty(const XMLElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    return text ? text : "";
}

// Text among names (their index), or −1.
int Choice(const char* text, std::initializer_list<const char*> names)
{
    if (!text)
        return -1;
    int index = 0;
    for (const char* name : names) {
        if (std::strcmp(text, name) == 0)
            return index;
        ++index;
    }
    return -1;
}

} // namespace

// ---- loading ----

class QanSoundPackLoader {
public:
    explicit QanSoundPackLoader(QanSoundPack& pack) : m_pack(pack) {}

    // Each section may be missing, and with a null root all of them are, which leaves the tables
    // as they were.
    void Load(const XMLElement* root)
    {
        Sounds(FirstElement(root, "sounds"));
        Groups(FirstElement(root, "groups"));
        GroupMasks(FirstElement(root, "groupmasks"));
        Banks(FirstElement(root, "banks"));
        Events(FirstElement(root, "events"));
    }

private:
    // After the first element with this name the walk takes the following siblings whatever they
    // are called, so a section should hold one kind of record.
    template <class Record>
    static void ForRecords(const XMLElement* section, const char* name, Record record)
    {
        for (const XMLElement* e = FirstElement(section, name); e; e = e->NextSiblingElement())
            record(e);
    }

    // Makes the table of a section with "size" (plus extra) default records,
    // then applies each record element to the record its "uid" names.
    template <class Table, class Apply>
    static void ReadTable(const XMLElement* section, const char* name, int extra, Table& table, Apply apply)
    {
        // Without a usable size the table is not touched and the section's records are ignored.
        const int size = SectionSize(section);
        if (size < 0)
            return;
        // With extra = 1 a section of size 3 gets four records, so uids 0 to 3 are accepted.
        table.assign(static_cast<std::size_t>(size + extra), {});
        ForRecords(section, name, [&](const XMLElement* e) {
            const int uid = RecordIndex(e, size + extra);
            if (uid < 0)
                return;
            auto& record = table[static_cast<std::size_t>(uid)];
            // Marks the record as present, since the Valid functions compare this with the index.
            // A uid that occurs twice is applied twice to the same record, and attributes missing
            // the second time mostly keep their first values.
            record.uid = uid;
            apply(e, record);
        });
    }

    void Sounds(const XMLElement* section)
    {
        ReadTable(section, "sound", 0, m_pack.m_sounds, [&](const XMLElement* e, QanSoundPack::Sound& s) {
            const int uid = s.uid;
            std::int32_t value = 0;
            // Bank and group are kept in 8 signed bits, so their indexes must not go above 127.
            if (QueryInt(e, "bank", value))
                s.bank = static_cast<std::int8_t>(value);
            if (QueryInt(e, "group", value))
                s.group = static_cast<std::int8_t>(value);
            ReadInt(e, "priority", s.priority);
            // Only the first letter counts: "yes" and "y" loop, and anything else does not.
            if (const char* loop = e->Attribute("loop"))
                s.loop = loop[0] == 'y';
            s.label.Set(e->Attribute("label"));
            // Format codes in the order of the names below: the three PCM and ADPCM names share 1,
            // "ogg" is 2, both "mpc" names are 3 and "qan" is 4. An unknown name leaves the
            // default.
            static const int kFormats[] = {1, 1, 1, 2, 3, 3, 4};
            const int format = Choice(e->Attribute("format"), {"pcm", "adpcm", "ima adpcm", "ogg", "mpc8", "mpc", "qan"});
            if (format >= 0)
                s.format = static_cast<std::uint8_t>(kFormats[format]);
            const int flags = Choice(e->Attribute("loadingflags"), {"none", "load to ram", "load and decode"});
            if (flags >= 0)
                s.loadingFlags = flags;
            if (const char* filename = e->Attribute("filename")) {
                s.filename.Set(filename);
            } else if (s.format >= 1 && s.format <= 4) {
                // Without a filename the label and the extension for the format make one, with
                // code 1 at index 0: label "step" with format "ogg" becomes "step.ogg". Label and
                // format must therefore be read before this.
                static const char* const kExtensions[] = {".wav", ".ogg", ".mpc", ".qan"};
                s.filename.Set((s.label.value + kExtensions[s.format - 1]).c_str());
            }
            // A label or file name seen before keeps its key and takes this uid.
            if (s.label.present)
                m_pack.m_labels[s.label.value] = uid;
            if (s.filename.present)
                m_pack.m_filenames[s.filename.value] = uid;
        });
    }

    void Groups(const XMLElement* section)
    {
        ReadTable(section, "group", 1, m_pack.m_groups, [](const XMLElement* e, QanSoundPack::Group& g) {
            // Mode 1 stands for a value starting with "y", 2 for one starting with "r" and 0 for
            // other text. A missing attribute keeps the default.
            if (const char* mode = e->Attribute("pos3d"))
                g.mode3d = mode[0] == 'y' ? 1 : mode[0] == 'r' ? 2 : 0;
            g.bus = TextOrEmpty(e, "bus");
            g.name = TextOrEmpty(e, "name");
            g.volumeSlider = TextOrEmpty(e, "volumeslider");
        });
    }

    // Masks are stored by label and need neither a size nor a uid. An element without a label or a
    // numeric mask is skipped, and a repeated label takes the later mask.
    void GroupMasks(const XMLElement* section)
    {
        ForRecords(section, "groupmask", [&](const XMLElement* e) {
            const char* label = e->Attribute("label");
            int mask = 0;
            if (label && QueryInt(e, "mask", mask))
                m_pack.m_groupMasks[label] = mask;
        });
    }

    void Banks(const XMLElement* section)
    {
        ReadTable(section, "bank", 1, m_pack.m_banks, [](const XMLElement* e, QanSoundPack::Bank& b) {
            ReadInt(e, "maxplaybacks", b.maximumPlaybacks);
            ReadInt(e, "threshold", b.threshold);
            b.name = TextOrEmpty(e, "name");
            // The stored behaviour is the position in this list: 0 for the oldest, 1 for the
            // lowest priority and 2 for the combined rule.
            const int behaviour = Choice(e->Attribute("behaviour"),
                                         {"steal oldest", "steal lowest priority", "steal low. prio. or old. same prio"});
            if (behaviour >= 0)
                b.behaviour = behaviour;
        });
    }

    void Events(const XMLElement* section)
    {
        ReadTable(section, "event", 0, m_pack.m_events, [](const XMLElement* e, QanSoundPack::Event& v) {
            v.label.Set(e->Attribute("label"));
            const int type = Choice(e->Attribute("type"), {"random", "playlist"});
            if (type >= 0)
                v.type = static_cast<std::int16_t>(type);
            // Has to come before "params", whose first number is limited by how many candidates
            // there are.
            if (const char* value = e->Attribute("value"))
                SplitText(value, " ,", [&](const char* token) { v.candidates.push_back(DecimalValue(token)); });
            // The first number is the no-repeat depth and the second the probability in percent.
            // With five candidates "2;80" gives depth 2 and probability 80; with three candidates
            // a depth of 9 becomes 3. Further numbers are ignored.
            if (const char* params = e->Attribute("params")) {
                int index = 0;
                SplitText(params, " ;", [&](const char* token) {
                    const std::int32_t number = DecimalValue(token);
                    if (index == 0)
                        v.noRepeatDepth = Saturate16(std::min(number, static_cast<std::int32_t>(v.candidates.size())));
                    else if (index == 1)
                        v.probability = Saturate16(std::min(number, 100));
                    ++index;
                });
            }
            if (const char* custom = e->Attribute("customparam"))
                CustomParams(e, custom, v);
            // One past the end, which GetEventSound wraps to 0, so the first draw takes the first
            // entry.
            v.playlistPosition = static_cast<std::int32_t>(v.candidates.size());
        });
    }

    // The copy is cut at its first count − 1 semicolons; a count that is
    // missing, below 1 or above the parts present takes all of them.
    static void CustomParams(const XMLElement* e, const char* custom, QanSoundPack::Event& v)
    {
        // The terminating zero is copied too, because the last part has no semicolon to be cut at.
        v.customText.assign(custom, custom + std::strlen(custom) + 1);
        const int present = 1 + static_cast<int>(std::count(v.customText.begin(), v.customText.end(), ';'));
        int count = 0;
        if (!QueryInt(e, "customparamqty", count) || count < 1 || count > present)
            count = present;
        v.customParams.clear();
        // The parameters point into customText. That text must not change afterwards, and a copy
        // of the event would still point into the original.
        char* token = v.customText.data();
        v.customParams.push_back(token);
        // For "a;b;c" with a count of 2 the parts are "a" and "b;c".
        while (static_cast<int>(v.customParams.size()) < count) {
            // Cannot be null: count is at most the number of semicolons plus one, and one
            // semicolon is used up per turn.
            token = std::strchr(token, ';');
            *token++ = 0;
            v.customParams.push_back(token);
        }
    }

    QanSoundPack& m_pack;
};

// The result is not kept, so after a failed load the pack simply has no sounds, groups, banks or
// events.
QanSoundPack::QanSoundPack(const char* path) { LoadXml(path); }

void QanSoundPack::Clear()
{
    m_sounds.clear();
    m_groups.clear();
    m_banks.clear();
    m_events.clear();
    m_labels.clear();
    m_filenames.clear();
}

// The sound, group, bank and event tables are emptied before anything can fail, so a failed load
// does not bring the earlier ones back. A document that parses but has no "soundpack" element
// still counts as loaded.
bool QanSoundPack::LoadXml(const char* path)
{
    Clear();
    if (!path)
        return false;
    QanFileSystem* fileSystem = QanFileSystem::GetInstance();
    QanFile* file = fileSystem->Open(path, 6);
    if (!file)
        return false;
    // The size is found by seeking to the end and back. An empty file is treated as a failure.
    file->Seek(0, 2);
    const int size = file->Tell();
    file->Seek(0, 0);
    if (size <= 0) {
        fileSystem->Close(file);
        return false;
    }
    char* text = static_cast<char*>(QanAllocBuffer(static_cast<std::size_t>(size) + 1));
    if (!text) {
        fileSystem->Close(file);
        return false;
    }
    text[size] = 0;
    // The text is read as a single item, so a result other than 1 means it did not arrive in full.
    const int read = file->Read(text, size, 1);
    fileSystem->Close(file);
    if (read != 1) {
        QanFree(text);
        return false;
    }
    bool loaded = false;
    {
        // The document ends with this scope, so the loader has to copy out the text that the
        // records keep.
        tinyxml2::XMLDocument document;
        if (document.Parse(text, static_cast<std::size_t>(size)) == tinyxml2::XML_SUCCESS) {
            QanSoundPackLoader(*this).Load(document.FirstChildElement("soundpack"));
            loaded = true;
        }
    }
    QanFree(text);
    return loaded;
}

// ---- validity ----

bool QanSoundPack::CaseLess::operator()(const std::string& a, const std::string& b) const
{
    // Two keys that differ only in case are the same key to a map ordered by this.
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

bool QanSoundPack::ValidSound(int uid) const
{
    // The range is tested before the table is indexed. The uid comparison then rejects a slot
    // whose stored number does not match its place; the same test serves groups, banks and events.
    return uid >= 0 && uid < GetSoundCount() && m_sounds[static_cast<std::size_t>(uid)].uid == uid;
}

bool QanSoundPack::ValidGroup(int group) const
{
    return group >= 0 && group < GetGroupCount() && m_groups[static_cast<std::size_t>(group)].uid == group;
}

bool QanSoundPack::ValidBank(int bank) const
{
    return bank >= 0 && bank < GetBankCount() && m_banks[static_cast<std::size_t>(bank)].uid == bank;
}

bool QanSoundPack::ValidEvent(int event) const
{
    return event >= 0 && event < GetEventCount() && m_events[static_cast<std::size_t>(event)].uid == event;
}

// ---- sounds ----

bool QanSoundPack::GetSoundInfo(int uid, int& priority, int& group, bool& loop, int& mode3d, const char*& bus) const
{
    if (!ValidSound(uid))
        return false;
    const Sound& s = m_sounds[static_cast<std::size_t>(uid)];
    // Written before the group is checked, so it changes even when the call then fails; the other
    // results are set only on success. A sound without a valid group cannot be described here,
    // though GetSoundLoadInfo still accepts it.
    group = s.group;
    if (!ValidGroup(group))
        return false;
    const Group& g = m_groups[static_cast<std::size_t>(group)];
    bus = g.bus.c_str();
    mode3d = g.mode3d;
    priority = s.priority;
    loop = s.loop;
    return true;
}

bool QanSoundPack::GetSoundPlayDesc(int uid, QanSoundPlayDesc& desc) const
{
    // Filled in a local copy first, so the caller's descriptor is left alone on failure.
    QanSoundPlayDesc d{uid, nullptr, 0, 0, false, 0, nullptr};
    if (!GetSoundInfo(uid, d.priority, d.group, d.loop, d.mode3d, d.bus))
        return false;
    d.label = m_sounds[static_cast<std::size_t>(uid)].label.Get();
    desc = d;
    return true;
}

bool QanSoundPack::GetSoundLoadInfo(int uid, const char*& filename, int& format, int& group, int& bank,
                                    int& loadingFlags) const
{
    if (!ValidSound(uid))
        return false;
    const Sound& s = m_sounds[static_cast<std::size_t>(uid)];
    filename = s.filename.Get();
    // The code is stored unsigned and read back signed, so a stored 255 comes out as -1.
    format = static_cast<std::int8_t>(s.format);
    group = s.group;
    bank = s.bank;
    loadingFlags = s.loadingFlags;
    return true;
}

bool QanSoundPack::GetSoundLoadDesc(int uid, QanSoundLoadDesc& desc) const
{
    if (!ValidSound(uid))
        return false;
    desc.uid = uid;
    desc.label = m_sounds[static_cast<std::size_t>(uid)].label.Get();
    return GetSoundLoadInfo(uid, desc.filename, desc.format, desc.group, desc.bank, desc.loadingFlags);
}

const char* QanSoundPack::GetSoundFilename(int uid) const
{
    return ValidSound(uid) ? m_sounds[static_cast<std::size_t>(uid)].filename.Get() : nullptr;
}

int QanSoundPack::GetSoundByLabel(const char* label) const
{
    if (!label)
        return -1;
    // When several sounds share a label, this finds the one loaded last.
    auto it = m_labels.find(label);
    return it != m_labels.end() ? it->second : -1;
}

int QanSoundPack::GetSoundByFilename(const char* filename) const
{
    if (!filename)
        return -1;
    auto it = m_filenames.find(filename);
    return it != m_filenames.end() ? it->second : -1;
}

bool QanSoundPack::GetSoundInfoByLabel(const char* label, int& uid, int& priority, int& group, bool& loop,
                                       int& mode3d, const char*& bus) const
{
    // An unknown label leaves uid at -1, which callers can tell from a known sound that has no
    // valid group.
    uid = GetSoundByLabel(label);
    return uid >= 0 && GetSoundInfo(uid, priority, group, loop, mode3d, bus);
}

bool QanSoundPack::GetSoundPlayDescByLabel(const char* label, QanSoundPlayDesc& desc) const
{
    // An unknown label becomes -1, which ValidSound rejects, so no separate test is needed.
    return GetSoundPlayDesc(GetSoundByLabel(label), desc);
}

bool QanSoundPack::GetSoundLoadInfoByLabel(const char* label, int& uid, const char*& filename, int& format,
                                           int& group, int& bank, int& loadingFlags) const
{
    uid = GetSoundByLabel(label);
    return uid >= 0 && GetSoundLoadInfo(uid, filename, format, group, bank, loadingFlags);
}

bool QanSoundPack::GetSoundLoadDescByLabel(const char* label, QanSoundLoadDesc& desc) const
{
    return GetSoundLoadDesc(GetSoundByLabel(label), desc);
}

// ---- groups ----

bool QanSoundPack::GetGroupInfo(int group, const char*& bus, int& mode3d) const
{
    if (!ValidGroup(group))
        return false;
    const Group& g = m_groups[static_cast<std::size_t>(group)];
    bus = g.bus.c_str();
    mode3d = g.mode3d;
    return true;
}

bool QanSoundPack::GetGroupDesc(int group, QanGroupDesc& desc) const
{
    if (!ValidGroup(group))
        return false;
    const Group& g = m_groups[static_cast<std::size_t>(group)];
    // The bus and name pointers lead into the pack's own strings and must be copied if they are to
    // outlast a reload.
    desc = QanGroupDesc{g.uid, g.bus.c_str(), g.name.c_str(), g.mode3d};
    return true;
}

const char* QanSoundPack::GetGroupVolumeSlider(int group) const
{
    return ValidGroup(group) ? m_groups[static_cast<std::size_t>(group)].volumeSlider.c_str() : nullptr;
}

int QanSoundPack::GetGroupIndex(const char* name) const
{
    if (!name)
        return -1;
    // Linear search with an exact comparison, so case matters here, unlike in FindEvent. If a name
    // occurs twice, the lower index wins.
    for (const Group& g : m_groups)
        if (g.name == name)
            return g.uid;
    return -1;
}

bool QanSoundPack::GetGroupInfoByName(const char* name, int& index, const char*& bus, int& mode3d) const
{
    index = GetGroupIndex(name);
    return index >= 0 && GetGroupInfo(index, bus, mode3d);
}

bool QanSoundPack::GetGroupDescByName(const char* name, QanGroupDesc& desc) const
{
    return GetGroupDesc(GetGroupIndex(name), desc);
}

bool QanSoundPack::GetGroupMask(const char* label, int& mask) const
{
    // A null or unknown label sets the mask to 0 and returns false, so a mask of 0 with true is
    // one that the pack really defines.
    auto it = label ? m_groupMasks.find(label) : m_groupMasks.end();
    mask = it != m_groupMasks.end() ? it->second : 0;
    return it != m_groupMasks.end();
}

// ---- banks ----

bool QanSoundPack::GetBankInfo(int bank, int& threshold, int& maximumPlaybacks, int& behaviour) const
{
    if (!ValidBank(bank))
        return false;
    // The results come out in the order threshold, playbacks, behaviour, which differs from the
    // order in QanBankDesc.
    const Bank& b = m_banks[static_cast<std::size_t>(bank)];
    threshold = b.threshold;
    maximumPlaybacks = b.maximumPlaybacks;
    behaviour = b.behaviour;
    return true;
}

bool QanSoundPack::GetBankDesc(int bank, QanBankDesc& desc) const
{
    if (!ValidBank(bank))
        return false;
    const Bank& b = m_banks[static_cast<std::size_t>(bank)];
    desc = QanBankDesc{b.uid, b.behaviour, b.maximumPlaybacks, b.threshold, b.name.c_str()};
    return true;
}

int QanSoundPack::GetBankIndex(const char* name) const
{
    if (!name)
        return -1;
    // As with groups, the comparison respects case and the first match wins.
    for (const Bank& b : m_banks)
        if (b.name == name)
            return b.uid;
    return -1;
}

bool QanSoundPack::GetBankInfoByName(const char* name, int& index, int& threshold, int& maximumPlaybacks,
                                     int& behaviour) const
{
    // Receives -1 for an unknown name; the other results are then left as they were.
    index = GetBankIndex(name);
    return index >= 0 && GetBankInfo(index, threshold, maximumPlaybacks, behaviour);
}

bool QanSoundPack::GetBankDescByName(const char* name, QanBankDesc& desc) const
{
    return GetBankDesc(GetBankIndex(name), desc);
}

// ---- events ----

int QanSoundPack::FindEvent(const char* name) const
{
    if (!name)
        return -1;
    // Ignores case and skips events without a label. The first match wins, whereas a repeated
    // sound label leads to the last one.
    for (const Event& v : m_events)
        if (v.label.present && strcasecmp(v.label.value.c_str(), name) == 0)
            return v.uid;
    return -1;
}

int QanSoundPack::GetEventIndex(const char* name) const { return FindEvent(name); }

// Draws the event's next sound and updates its state. False means there is nothing to draw from;
// true with sound -1 means the event stays silent this time.
bool QanSoundPack::GetEventSound(int event, int& sound)
{
    if (event < 0 || event >= GetEventCount())
        return false;
    Event& v = m_events[static_cast<std::size_t>(event)];
    const int count = static_cast<int>(v.candidates.size());
    if (count == 0)
        return false;
    // The remainder is 0 to 99, so probability 100 passes every time and 0 never does. A silent
    // result leaves the candidates, the history and the playlist position unchanged.
    if (std::rand() % 100 >= v.probability) {
        sound = -1;
        return true;
    }
    if (v.type == 0) {
        // A drawn sound moves from the candidates to the history, and the last candidate fills its
        // place, which is cheap but changes their order.
        const int k = std::rand() % count;
        sound = v.candidates[static_cast<std::size_t>(k)];
        v.history.push_back(sound);
        v.candidates[static_cast<std::size_t>(k)] = v.candidates.back();
        v.candidates.pop_back();
        // The oldest sound returns once the history is longer than the depth. With 10, 11, 12 and
        // depth 1, drawing 11 leaves 10 and 12 for the next draw, after which 11 is available
        // again. The test for no candidates covers a depth as large as the list, which would
        // otherwise leave nothing to draw.
        if (static_cast<int>(v.history.size()) > v.noRepeatDepth || v.candidates.empty()) {
            v.candidates.push_back(v.history.front());
            v.history.pop_front();
        }
    } else if (v.type == 1) {
        // Wraps to the start after the last entry. The playlist does not use the no-repeat depth
        // and leaves the candidates in order.
        if (v.playlistPosition < 0 || v.playlistPosition >= count)
            v.playlistPosition = 0;
        sound = v.candidates[static_cast<std::size_t>(v.playlistPosition++)];
    }
    return true;
}

bool QanSoundPack::GetEventSoundByName(const char* name, int& sound)
{
    const int event = FindEvent(name);
    return event >= 0 && GetEventSound(event, sound);
}

void QanSoundPack::GetEventSounds(int event, std::vector<int>& sounds) const
{
    if (event < 0 || event >= GetEventCount())
        return;
    const Event& v = m_events[static_cast<std::size_t>(event)];
    // Adds to the caller's list without clearing it. Candidates and history together make up the
    // event's full set, whatever has been drawn so far, but the order may differ from the file.
    sounds.insert(sounds.end(), v.candidates.begin(), v.candidates.end());
    sounds.insert(sounds.end(), v.history.begin(), v.history.end());
}

int QanSoundPack::GetEventSoundCount(int event) const
{
    if (event < 0 || event >= GetEventCount())
        return -1;
    // Counts what can be drawn now; sounds held back in the history are not included. An index out
    // of range gives -1, which differs from an event with 0 candidates.
    return static_cast<int>(m_events[static_cast<std::size_t>(event)].candidates.size());
}

int QanSoundPack::GetEventSoundCountByName(const char* name) const { return GetEventSoundCount(FindEvent(name)); }

// Does not check the index, so the caller has to. The candidate and parameter pointers lead into
// the event's own arrays, and a later draw or reset can change or move the candidates.
void QanSoundPack::FillEventDesc(int event, QanEventDesc& desc) const
{
    const Event& v = m_events[static_cast<std::size_t>(event)];
    desc.uid = v.uid;
    desc.label = v.label.Get();
    desc.candidates = v.candidates.data();
    desc.candidateCount = static_cast<std::int32_t>(v.candidates.size());
    desc.type = v.type;
    desc.noRepeatDepth = v.noRepeatDepth;
    desc.probability = v.probability;
    desc.customParamCount = static_cast<std::int32_t>(v.customParams.size());
    desc.customParams = v.customParams.data();
}

bool QanSoundPack::GetEventDesc(int event, QanEventDesc& desc) const
{
    if (!ValidEvent(event))
        return false;
    FillEventDesc(event, desc);
    return true;
}

bool QanSoundPack::GetEventDescByName(const char* name, QanEventDesc& desc) const
{
    return GetEventDesc(FindEvent(name), desc);
}

bool QanSoundPack::GetEventCustomParam(int event, int index, const char*& text) const
{
    if (event < 0 || event >= GetEventCount())
        return false;
    const Event& v = m_events[static_cast<std::size_t>(event)];
    if (index >= 0 && index < static_cast<int>(v.customParams.size())) {
        text = v.customParams[static_cast<std::size_t>(index)];
        return true;
    }
    // An index out of range clears text, while an unknown event above leaves it untouched.
    text = nullptr;
    return false;
}

bool QanSoundPack::GetEventCustomParamByName(const char* name, int index, const char*& text) const
{
    const int event = FindEvent(name);
    return event >= 0 && GetEventCustomParam(event, index, text);
}

bool QanSoundPack::ResetEvent(int event)
{
    if (event < 0 || event >= GetEventCount())
        return false;
    Event& v = m_events[static_cast<std::size_t>(event)];
    // Sounds held back return to the candidates before the history is emptied, so none is lost.
    // They go to the end, so the file's order is not restored for a random event.
    v.candidates.insert(v.candidates.end(), v.history.begin(), v.history.end());
    v.history.clear();
    v.playlistPosition = 0;
    return true;
}

bool QanSoundPack::ResetEventByName(const char* name)
{
    const int event = FindEvent(name);
    // An unknown name gives -1 and ends the test before ResetEvent is called.
    return event >= 0 && ResetEvent(event);
}
