#pragma once
// The localised texts: one string table per language (".bar" files) and the
// identifier table "ID.bar", fifteen sections each, held by one singleton.
// A text id is section << 16 | index; -1 is no text. The static operations
// at the end write numbers, times and money amounts the way the current
// language writes them.
#include <cstdint>
#include <map>
#include <string>

#include "data/TextSeam.h"

namespace zorvex::io {
class IReadFile;
}

// The texts a lookup shows in place of a text it cannot give.
inline constexpr char kTextError[] = "ERR!!";
inline constexpr char kTextNotLoaded[] = "!!NOT LOADED!!";
inline constexpr char kTextOverLimit[] = "ERR: INDEX OVER LIMIT!!!";

// One section of one table: a block of NUL-terminated texts and the offset
// of each text in it. A section without a block is not loaded.
class StringSection {
public:
    StringSection() = default;
    virtual ~StringSection();
    StringSection(const StringSection&) = delete;
    StringSection& operator=(const StringSection&) = delete;

    // Mode 1 reads the section's record at the file's position, mode 2 skips
    // it; the file is left at the record's end either way. A section that
    // still holds texts skips the record. -1 for an empty section (no record
    // is read) and for a record that cannot be used (it does not fit the
    // file, an offset lies outside the block, the block is not terminated,
    // or memory ran out): the section then stays not loaded.
    int Load(zorvex::io::IReadFile* file, std::uint32_t textSize, int mode);
    void Clear();
    bool IsLoaded() const { return m_text != nullptr; }
    int GetCount() const { return m_count; }
    // "!!NOT LOADED!!" without a block; -1 gives the block's start.
    const char* GetString(int index) const {
        if (!m_text) return kTextNotLoaded;
        return index == -1 ? m_text : m_text + m_offsets[index];
    }

private:
    std::uint16_t m_count = 0;
    std::uint16_t* m_offsets = nullptr;
    char* m_text = nullptr;
};

class TextManager {
public:
    static constexpr int kSectionCount = 15;
    static constexpr int kCurrencyTextId = 0x400DB;

    TextManager();
    ~TextManager();
    TextManager(const TextManager&) = delete;
    TextManager& operator=(const TextManager&) = delete;

    // ---- language ----
    void SetLanguage(int language);
    int GetLanguage() const { return m_language; }
    // Loads every section of the language; 0, or -1 when the load failed.
    int SetLanguageAndLoad(int language);
    int ReloadLanguage();
    int UnloadAll();
    void SetSectionWanted(int section);
    void ClearSectionWanted(int section);
    bool IsSectionWanted(int section) const;
    void ClearWantedFlags();
    // The code of a language ("en", "fr", ...); the current one for a
    // negative index; null for an unknown index.
    const char* GetLanguageFileCode(int language) const;
    const char* GetLanguageName() const;

    // ---- loading ----
    // Loads the wanted sections of the current language's file and of
    // "ID.bar" (flags bit 0: empty each wanted section first). 0; -1 when the
    // section arrays could not be made or a section record was unusable; -2
    // a file is missing; -3 a file does not hold 15 sections; -4 no memory.
    int LoadSections(int flags);
    // The same for one open file, into the texts or the identifiers.
    int LoadSectionsFrom(zorvex::io::IReadFile* file, bool identifiers, int flags);

    // ---- lookups ----
    // Inline: the whole game looks texts up every frame.
    const char* GetString(int textId) const { return Lookup(m_texts, textId); }
    const char* GetIdString(int textId) const { return Lookup(m_ids, textId); }
    const char* GetStringAt(int section, int index) const;
    const char* GetIdStringAt(int section, int index) const;
    static int FindSection(const char* sectionName);
    int GetSectionSize(const char* sectionName) const;
    int FindIdIndex(int section, const char* identifier) const;
    const char* GetStringAtByName(const char* sectionName, int index) const;
    const char* GetIdStringAtByName(const char* sectionName, int index) const;
    const char* GetStringByName(const char* sectionName, const char* identifier) const;
    // The id of the text whose identifier is `name`, searched through every
    // identifier section; 0 when no section holds it.
    int GetStringIdByName(const char* name) const;

    // ---- formatting (every `out` is a caller's buffer of `outSize` bytes;
    // results are cut to fit and always terminated) ----
    static void FormatThousands(int value, char* out, std::size_t outSize, bool absolute);
    static void FormatDecimal(float value, int decimals, char* out, std::size_t outSize, bool absolute);
    static void FormatMoney(int amount, char* out, std::size_t outSize, int signMode);
    static void FormatMoneyDecimal(float amount, int decimals, char* out, std::size_t outSize, int signMode);
    // Each part buffer (null: not wanted) holds `partSize` bytes.
    static void SplitTime(int ms, char* hoursOut, char* minutesOut, char* secondsOut, char* fractionOut,
                          std::size_t partSize, int fractionDigits, bool withSeparators);
    static void FormatTime(int ms, char* out, std::size_t outSize, bool showHours, bool showMinutes,
                           bool showSeconds, bool showFraction, int fractionDigits, bool withSeparators);
    // In place: `text` is a buffer of `textSize` bytes.
    static void AppendUnit(char* text, std::size_t textSize, const char* unit);
    static void AppendUnitText(char* text, std::size_t textSize, int unitTextId);
    static void FormatThousandsWithUnit(int value, char* out, std::size_t outSize, int unitTextId);
    static void AddColorMarkup(char* text, std::size_t textSize, int colour);

    // The texts as the data tables and the save manager reach them.
    TextSeam& Seam() { return m_seam; }

private:
    class SeamAdapter final : public TextSeam {
    public:
        explicit SeamAdapter(TextManager& owner) : m_owner(owner) {}
        int GetLanguage() const override { return m_owner.GetLanguage(); }
        void SetLanguage(int language) override { m_owner.SetLanguage(language); }
        void ReloadLanguage() override { m_owner.ReloadLanguage(); }
        const char* GetString(int textId) const override { return m_owner.GetString(textId); }

    private:
        TextManager& m_owner;
    };

    static const char* Lookup(const StringSection* sections, int textId) {
        if (textId == -1) return nullptr;
        const int section = textId >> 16;
        if (section < 0 || section >= kSectionCount) return kTextError;
        if (!sections || !sections[section].IsLoaded()) return kTextNotLoaded;
        const int index = textId & 0xffff;
        if (index >= sections[section].GetCount()) return kTextOverLimit;
        return sections[section].GetString(index);
    }
    static const char* LookupAt(const StringSection* sections, int section, int index);
    int LoadFile(const char* fileName, bool identifiers, int flags);

    int m_language = 0;
    bool m_wanted[kSectionCount] = {};
    StringSection* m_texts = nullptr;
    StringSection* m_ids = nullptr;
    std::map<std::string, int> m_languageByName;
    std::map<std::string, int> m_languageByCode;
    SeamAdapter m_seam{*this};
};

// The singleton: CreateTextManager replaces an existing one and installs
// it as the game's text service.
TextManager* CreateTextManager();
void DestroyTextManager();
TextManager* GetTextManager();
