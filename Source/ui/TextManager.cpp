/*
 * Keeps the game's texts in two parallel arrays of sections, one read from the language's file and
 * one of identifiers read from ID.bar. An identifier and its text share section and index, so a
 * lookup by name finds the index among the identifiers and reads the text at the same place. The
 * language and the wanted flags are set first; a load then walks both files record by record,
 * storing wanted sections and passing over the others. The functions at the end own the one shared
 * manager and connect its seam.
 */
#include "ui/TextManager.h"

#include <cstring>
#include <new>
#include <vector>

#include "ui/UiHost.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"

namespace {

// The position in this list is the section number. It also selects the record in the files, the
// limit in kSectionTexts and the upper half of a string id: text 5 of "Dialogs", section 3, has
// the id 3 * 65536 + 5 = 196613. The order therefore cannot change on its own.
constexpr const char* kSectionNames[TextManager::kSectionCount] = {
    "Achievements", "InGame",   "QVLiveLoginMenu", "Dialogs",   "MenuTexts",
    "Multiplayer",  "TrackSelectionMenu", "GAMEPLAY_EVENTS", "Credits", "Unlock",
    "PauseMenu",    "UPGRADES", "Tutorials",       "Car_Models", "QVLiveTrophy"};
// The number of texts the game is built for, per section.
constexpr int kSectionTexts[TextManager::kSectionCount] = {49, 123, 11, 150, 517, 190, 24, 19,
                                                           83, 6,   15,  2,   31,  1,   24};

struct LanguageRow {
    int index;
    const char* name;
    const char* code;
    const char* file;
};
// Row 0 has no name or code and stays out of the constructor's maps. Language 0 can still be
// loaded, and its texts are then the identifiers themselves.
constexpr LanguageRow kLanguages[] = {
    {0, nullptr, nullptr, "ID.bar"},   {1, "english", "en", "UK.bar"},  {2, "french", "fr", "FR.bar"},
    {3, "german", "de", "DE.bar"},     {4, "spanish", "sp", "SP.bar"},  {5, "italian", "it", "IT.bar"},
    {6, "japanese", "jp", "JP.bar"},   {7, "brazilian", "br", "BR.bar"}, {8, "chinese", "sc", "SC.bar"},
    {9, "korean", "kr", "KR.bar"},
};

const LanguageRow* FindLanguage(int index) {
    for (const LanguageRow& row : kLanguages)
        if (row.index == index) return &row;
    return nullptr;
}

// Low byte first, whatever the host's byte order. After a short read the value means nothing, so
// ok has to be checked.
std::uint16_t ReadU16(zorvex::io::IReadFile* file, bool& ok) {
    std::uint8_t bytes[2] = {};
    ok = file->read(bytes, 2) == 2;
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

TextManager* s_textManager = nullptr;

} // namespace

// ---- StringSection ------------------------------------------------------------

StringSection::~StringSection() { Clear(); }

// Resetting the pointers allows a second call and lets Load fill the section again, which it
// refuses while text is present.
void StringSection::Clear() {
    delete[] m_offsets;
    delete[] m_text;
    m_offsets = nullptr;
    m_text = nullptr;
    m_count = 0;
}

// A record is a 16-bit count, that many 16-bit offsets and textSize bytes of text. Mode 1 stores
// it and other modes pass over it with result 0. A textSize of 0 means the file holds no record at
// all, so nothing is read, not even a count.
int StringSection::Load(zorvex::io::IReadFile* file, std::uint32_t textSize, int mode) {
    if (textSize == 0 || !file) return -1;
    const std::int64_t start = file->getPos();
    bool ok = false;
    const std::uint16_t count = ReadU16(file, ok);
    // In 64 bits, so a huge size from the file cannot wrap round. A record at 62 with 3 offsets
    // and 40 bytes of text ends at 62 + 2 + 6 + 40 = 110.
    const std::int64_t end = start + 2 + 2 * static_cast<std::int64_t>(count) + textSize;
    auto skipToEnd = [&] {
        if (end <= 0x7fffffff) file->seek(static_cast<std::int32_t>(end), false);
    };
    if (!ok || end > file->getSize()) {
        // The record does not fit: nothing after it can be trusted either.
        skipToEnd();
        return -1;
    }
    // A section that already has text is kept, not replaced; the caller clears it first when it
    // wants a fresh load.
    if (mode != 1 || m_text || count == 0) {
        skipToEnd();
        return 0;
    }
    auto* offsets = new (std::nothrow) std::uint16_t[count];
    auto* text = new (std::nothrow) char[textSize];
    int result = (!offsets || !text) ? -2 : 0;
    if (result == 0) {
        std::vector<std::uint8_t> raw(2 * static_cast<std::size_t>(count));
        if (file->read(raw.data(), static_cast<std::uint32_t>(raw.size())) != static_cast<std::int32_t>(raw.size()))
            result = -1;
        for (std::uint16_t k = 0; result == 0 && k < count; ++k) {
            offsets[k] = static_cast<std::uint16_t>(raw[2 * k] | (raw[2 * k + 1] << 8));
            if (offsets[k] >= textSize) result = -1;
        }
    }
    if (result == 0 && file->read(text, textSize) != static_cast<std::int32_t>(textSize)) result = -1;
    // With every offset below textSize and a NUL as the last byte, each string is sure to end
    // inside the block. Both checks are needed for that.
    if (result == 0 && text[textSize - 1] != '\0') result = -1;
    // Runs after a failure as well, so that the next section starts at its own record.
    skipToEnd();
    if (result != 0) {
        delete[] offsets;
        delete[] text;
        return result;
    }
    // The members are set only now, so a failed load leaves the section empty instead of half
    // filled.
    m_count = count;
    m_offsets = offsets;
    m_text = text;
    return 0;
}

// ---- TextManager ----------------------------------------------------------------

TextManager::TextManager() {
    for (const LanguageRow& row : kLanguages) {
        if (!row.name) continue;
        m_languageByName[row.name] = row.index;
        m_languageByCode[row.code] = row.index;
    }
}

TextManager::~TextManager() {
    delete[] m_texts;
    delete[] m_ids;
}

// Only notes the choice; texts already loaded stay in the old language until the next load.
void TextManager::SetLanguage(int language) { m_language = language; }

int TextManager::SetLanguageAndLoad(int language) {
    m_language = language;
    // All sections are wanted and flag 1 clears each before reading, or those already filled would
    // keep the former language.
    for (bool& wanted : m_wanted) wanted = true;
    return LoadSections(1) >= 0 ? 0 : -1;
}

int TextManager::ReloadLanguage() {
    for (bool& wanted : m_wanted) wanted = true;
    return LoadSections(1);
}

// Unloading goes through the loader: with nothing wanted, each section is cleared and its record
// passed over. Both files are therefore still opened, and the result can be an error.
int TextManager::UnloadAll() {
    ClearWantedFlags();
    return LoadSections(1);
}

void TextManager::SetSectionWanted(int section) {
    if (section >= 0 && section < kSectionCount) m_wanted[section] = true;
}

void TextManager::ClearSectionWanted(int section) {
    if (section >= 0 && section < kSectionCount) m_wanted[section] = false;
}

bool TextManager::IsSectionWanted(int section) const {
    return section >= 0 && section < kSectionCount && m_wanted[section];
}

void TextManager::ClearWantedFlags() {
    for (bool& wanted : m_wanted) wanted = false;
}

// A negative language means the current one. The pointer belongs to the manager's map and lives as
// long as the manager; a language outside the map gives null.
const char* TextManager::GetLanguageFileCode(int language) const {
    if (language < 0) language = m_language;
    for (const auto& [code, index] : m_languageByCode)
        if (index == language) return code.c_str();
    return nullptr;
}

const char* TextManager::GetLanguageName() const {
    for (const auto& [name, index] : m_languageByName)
        if (index == m_language) return name.c_str();
    return nullptr;
}

int TextManager::LoadSections(int flags) {
    if (!m_texts) m_texts = new (std::nothrow) StringSection[kSectionCount];
    if (!m_ids) m_ids = new (std::nothrow) StringSection[kSectionCount];
    if (!m_texts || !m_ids) return -1;
    const LanguageRow* row = FindLanguage(m_language);
    if (!row) return -2;
    int result = LoadFile(row->file, false, flags);
    // -1 means that some section failed while the rest may be usable, so the identifiers are still
    // loaded. Other errors end the load here.
    if (result != 0 && result != -1) return result;
    const int ids = LoadFile("ID.bar", true, flags);
    if (ids != 0 && ids != -1) return ids;
    return result == 0 && ids == 0 ? 0 : -1;
}

int TextManager::LoadFile(const char* fileName, bool identifiers, int flags) {
    zorvex::io::IFileSystem* files = uihost::FileSystem();
    zorvex::io::IReadFile* file = files ? files->createAndOpenFile(fileName) : nullptr;
    if (!file) return -2;
    const int result = LoadSectionsFrom(file, identifiers, flags);
    file->drop();
    return result;
}

int TextManager::LoadSectionsFrom(zorvex::io::IReadFile* file, bool identifiers, int flags) {
    if (!m_texts) m_texts = new (std::nothrow) StringSection[kSectionCount];
    if (!m_ids) m_ids = new (std::nothrow) StringSection[kSectionCount];
    if (!m_texts || !m_ids) return -1;
    if (!file) return -2;
    bool ok = false;
    const std::uint16_t sectionCount = ReadU16(file, ok);
    // The file opens with the section count and then one 32-bit size per section. Another count is
    // refused, because the arrays and the flags are laid out for exactly kSectionCount.
    if (!ok || sectionCount != kSectionCount) return -3;
    std::uint32_t sizes[kSectionCount] = {};
    std::uint8_t raw[4 * kSectionCount] = {};
    if (file->read(raw, sizeof(raw)) != static_cast<std::int32_t>(sizeof(raw))) return -3;
    for (int s = 0; s < kSectionCount; ++s)
        sizes[s] = static_cast<std::uint32_t>(raw[4 * s]) | (static_cast<std::uint32_t>(raw[4 * s + 1]) << 8) |
                   (static_cast<std::uint32_t>(raw[4 * s + 2]) << 16) |
                   (static_cast<std::uint32_t>(raw[4 * s + 3]) << 24);
    StringSection* sections = identifiers ? m_ids : m_texts;
    int result = 0;
    for (int s = 0; s < kSectionCount; ++s) {
        // Without flag 1 a wanted section is only filled when empty, so repeated calls add
        // sections and keep the loaded ones. An unwanted section always goes on to be cleared.
        if (m_wanted[s] && !(flags & 1)) {
            // Load answers -1 for a size of 0 too, but an empty section is no error here.
            if (sections[s].Load(file, sizes[s], 1) < 0 && sizes[s] != 0) result = -1;
            continue;
        }
        sections[s].Clear();
        if (sections[s].Load(file, sizes[s], m_wanted[s] ? 1 : 2) < 0 && sizes[s] != 0) result = -1;
    }
    return result;
}

// Problems come back as fixed texts, not null. The compiled-in limit is tested before the loaded
// state, so too high an index is reported as such even for a section that is not loaded. Index -1
// passes the checks and is left to the section's GetString.
const char* TextManager::LookupAt(const StringSection* sections, int section, int index) {
    if (section < 0 || section >= kSectionCount) return kTextError;
    if (index < -1 || index >= kSectionTexts[section]) return kTextOverLimit;
    if (!sections || !sections[section].IsLoaded()) return kTextNotLoaded;
    // The compiled-in count may exceed what the file holds.
    if (index >= sections[section].GetCount()) return kTextOverLimit;
    return sections[section].GetString(index);
}

const char* TextManager::GetStringAt(int section, int index) const { return LookupAt(m_texts, section, index); }
const char* TextManager::GetIdStringAt(int section, int index) const { return LookupAt(m_ids, section, index); }

int TextManager::FindSection(const char* sectionName) {
    if (!sectionName) return -1;
    for (int s = 0; s < kSectionCount; ++s)
        if (std::strcmp(kSectionNames[s], sectionName) == 0) return s;
    return -1;
}

// Counts the identifiers, not the texts, so it is 0 until the section has been loaded from ID.bar.
int TextManager::GetSectionSize(const char* sectionName) const {
    const int section = FindSection(sectionName);
    return section >= 0 && m_ids ? m_ids[section].GetCount() : 0;
}

// A linear, case-sensitive search; of two equal identifiers the first wins.
int TextManager::FindIdIndex(int section, const char* identifier) const {
    if (section < 0 || section >= kSectionCount || !identifier || !m_ids || !m_ids[section].IsLoaded()) return -1;
    const StringSection& ids = m_ids[section];
    for (int k = 0; k < ids.GetCount(); ++k)
        if (std::strcmp(ids.GetString(k), identifier) == 0) return k;
    return -1;
}

const char* TextManager::GetStringAtByName(const char* sectionName, int index) const {
    return GetStringAt(FindSection(sectionName), index);
}

const char* TextManager::GetIdStringAtByName(const char* sectionName, int index) const {
    return GetIdStringAt(FindSection(sectionName), index);
}

// Needs the section loaded in both arrays: the identifiers give the index, the texts the result.
// An unknown section or identifier gives null, unlike the lookups by index.
const char* TextManager::GetStringByName(const char* sectionName, const char* identifier) const {
    if (!identifier || !*identifier) return nullptr;
    const int section = FindSection(sectionName);
    const int index = FindIdIndex(section, identifier);
    if (index < 0) return nullptr;
    return GetString(section << 16 | index);
}

// Sections are searched in order, so an identifier found in two of them gives the id from the
// lower one.
int TextManager::GetStringIdByName(const char* name) const {
    for (int s = 0; s < kSectionCount; ++s) {
        const int index = FindIdIndex(s, name);
        if (index >= 0) return s << 16 | index;
    }
    return 0;
}

// ---- singleton ------------------------------------------------------------------

TextManager* CreateTextManager() {
    // A second call replaces the manager, and pointers to the former one are dead afterwards.
    DestroyTextManager();
    s_textManager = new TextManager();
    SetTextSeam(&s_textManager->Seam());
    return s_textManager;
}

void DestroyTextManager() {
    if (!s_textManager) return;
    // Disconnected while the manager still exists, and only when the current seam is its own, so a
    // seam set by other code stays.
    if (&GetTextSeam() == &s_textManager->Seam()) SetTextSeam(nullptr);
    delete s_textManager;
    s_textManager = nullptr;
}

TextManager* GetTextManager() { return s_textManager; }
