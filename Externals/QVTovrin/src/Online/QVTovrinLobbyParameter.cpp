/*
 * Holds the lobby parameters in their wire form and joins them into one block on request.
 * Configure runs once, from a constructor, and fixes how many slots exist and their default types.
 * The setters then store each value as a ready-made entry, and encode copies the filled slots
 * together behind a count byte. Slots that were never set stay null and are left out.
 */
#include "Online/QVTovrinLobbyParameter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Online/QVTovrinSereverConfig.h"
#include "Online/QVTovrinSettings.h"
#include "Online/QVX.h"

bool QVTovrinReadResource(const char* name, std::string* out) {
    const std::string& folder = QVTovrinGetSettings().resourceFolder;
    // The name is appended directly to the folder, so the folder setting must end with its own
    // separator.
    if (folder.empty()) return false;
    std::FILE* file = std::fopen((folder + name).c_str(), "rb");
    if (!file) return false;
    out->clear();
    char chunk[4096];
    // The size is tested after each read, so reading stops at 1 MiB, or 256 full chunks. A longer
    // file is cut there and still returns true.
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && out->size() < (1u << 20)) out->append(chunk, n);
    std::fclose(file);
    return true;
}

CLobbyParameterAndQuery::CLobbyParameterAndQuery() {
    std::string text;
    // Without the file the count stays 0, so every index is out of range and setParameter does
    // nothing.
    if (!QVTovrinReadResource(kQVOconfFile, &text)) {
        QVXDebugLog("[CLobbyParameterAndQuery] not found \n");
        return;
    }
    Configure(text.data(), text.size());
}

CLobbyParameterAndQuery::CLobbyParameterAndQuery(const char* oconf, std::size_t length) {
    if (!oconf) {
        QVXDebugLog("[CLobbyParameterAndQuery] not found \n");
        return;
    }
    Configure(oconf, length);
}

void CLobbyParameterAndQuery::Configure(const char* oconf, std::size_t length) {
    QVTovrinForEachKeyValue(oconf, length, [this](const char* key, const char* value) {
        if (std::strcmp(key, "GAME_PARAM_COUNT") == 0) {
            const int count = QVXAtoi(value);
            // The limit matches the fixed arrays m_types and m_entryLengths, which are indexed up
            // to m_count.
            m_count = count < 0 ? 0 : (count > kMaxParameters ? kMaxParameters : count);
        } else if (std::strcmp(key, "GAME_PARAM_TYPE") == 0) {
            const char* p = value;
            // Uses m_count, so the count line must come before the type line in the text. With
            // count 3, "1|2|7" gives types 1, 2 and 7; a shorter list leaves the remaining types
            // at 0.
            for (int i = 0; i < m_count && p; ++i) {
                m_types[i] = static_cast<std::uint8_t>(QVXAtoi(p));
                p = std::strchr(p, '|');
                if (p) ++p;
            }
        }
    });
    // The trailing () sets the pointers to null, which marks a slot as unset for encode and lets
    // setParameter delete the old entry without a check.
    if (m_count > 0) m_entries = new std::uint8_t*[static_cast<std::size_t>(m_count)]();
    m_extraType = kExtraDefaultType;
    m_extraValue = 0;
}

CLobbyParameterAndQuery::~CLobbyParameterAndQuery() {
    for (int i = 0; i < m_count && m_entries; ++i) delete[] m_entries[i];
    delete[] m_entries;
}

void CLobbyParameterAndQuery::setParameter(int index, const char* text) {
    if (index < 0 || index >= m_count) return;
    setParameter(index, m_types[index], text);
}

// Stores index, type, a two-byte length with the high byte first, then the text without a
// terminator. Index 2, type 1 and "300" take 7 bytes: 2, 1, 0, 3 and the three digits. Text over
// 65535 bytes would not fit the length field, so it is refused and the earlier value stays.
void CLobbyParameterAndQuery::setParameter(int index, int type, const char* text) {
    if (index < 0 || index >= m_count || !text || !m_entries) return;
    const std::size_t length = std::strlen(text);
    if (length > 0xFFFF) return;
    delete[] m_entries[index];
    auto* entry = new std::uint8_t[length + 4];
    entry[0] = static_cast<std::uint8_t>(index);
    entry[1] = static_cast<std::uint8_t>(type);
    entry[2] = static_cast<std::uint8_t>(length >> 8);
    entry[3] = static_cast<std::uint8_t>(length);
    std::memcpy(entry + 4, text, length);
    m_entries[index] = entry;
    m_entryLengths[index] = static_cast<int>(length) + 4;
}

void CLobbyParameterAndQuery::setParameterInt(int index, int type, int value) {
    char digits[34];
    setParameter(index, type, QVXItoa(value, digits, 10));
}

void CLobbyParameterAndQuery::setExtraParameter(int type, int value) {
    m_extraType = type;
    m_extraValue = value;
}

// The block is a count byte followed by the entries in index order. The 7-byte entry above plus an
// extra value of 25, which needs 4 + 2 bytes, gives a total of 13, a length of 14 and a first byte
// of 2. Stored entries are only copied, so encode can be called again.
std::uint8_t* CLobbyParameterAndQuery::encode(int& length) {
    length = 0;
    char digits[34] = {};
    int extraLength = 0;
    // The extra value takes part only when above 0. Its digits are written here and copied into
    // the block further down.
    if (m_extraValue > 0) extraLength = static_cast<int>(std::strlen(QVXItoa(m_extraValue, digits, 10))) + 4;
    int total = extraLength;
    for (int i = 0; i < m_count; ++i)
        if (m_entries && m_entries[i]) total += m_entryLengths[i];
    if (total == 0) return nullptr;
    auto* block = new std::uint8_t[static_cast<std::size_t>(total) + 2]();
    int at = 1;
    int written = 0;
    for (int i = 0; i < m_count; ++i) {
        if (!m_entries || !m_entries[i]) continue;
        std::memcpy(block + at, m_entries[i], static_cast<std::size_t>(m_entryLengths[i]));
        at += m_entryLengths[i];
        ++written;
    }
    if (extraLength > 0) {
        const int n = extraLength - 4;
        // Index 11 cannot clash with a normal parameter, whose index is at most 9.
        block[at] = kExtraIndex;
        block[at + 1] = static_cast<std::uint8_t>(m_extraType);
        block[at + 2] = static_cast<std::uint8_t>(n >> 8);
        block[at + 3] = static_cast<std::uint8_t>(n);
        std::memcpy(block + at + 4, digits, static_cast<std::size_t>(n));
        ++written;
    }
    block[0] = static_cast<std::uint8_t>(written);
    length = total + 1;
    return block;
}
