#pragma once
// A set of numbered lobby game parameters, each a text with a type byte, sent
// inside several lobby requests both as a lobby's description and as a search
// query. How many there are and their types come from "oconf.bar"
// ("GAME_PARAM_COUNT", then "GAME_PARAM_TYPE" as numbers separated by '|').
#include <cstddef>
#include <cstdint>
#include <string>

class CLobbyParameterAndQuery {
public:
    static constexpr int kMaxParameters = 10;
    static constexpr int kExtraIndex = 11;
    static constexpr int kExtraDefaultType = 7;

    // Reads "oconf.bar" from the resource folder.
    CLobbyParameterAndQuery();
    // Configured from the text of an "oconf.bar" (null: as when the file is missing).
    CLobbyParameterAndQuery(const char* oconf, std::size_t length);
    virtual ~CLobbyParameterAndQuery();
    CLobbyParameterAndQuery(const CLobbyParameterAndQuery&) = delete;
    CLobbyParameterAndQuery& operator=(const CLobbyParameterAndQuery&) = delete;

    virtual void setParameter(int index, const char* text);
    virtual void setParameter(int index, int type, const char* text);
    virtual void setParameterInt(int index, int type, int value);
    virtual void setExtraParameter(int type, int value);
    // The encoded set (new[]; the caller frees it with delete[]), or null
    // with length 0 when nothing is set.
    virtual std::uint8_t* encode(int& length);

    int getCount() const { return m_count; }
    int getType(int index) const { return index >= 0 && index < kMaxParameters ? m_types[index] : 0; }

private:
    void Configure(const char* oconf, std::size_t length);

    int m_count = 0;
    std::uint8_t m_types[kMaxParameters] = {};
    std::uint8_t** m_entries = nullptr;
    int m_entryLengths[kMaxParameters] = {};
    int m_extraType = 0;
    int m_extraValue = 0;
};

// Reads a file of the resource folder whole (at most 1 MiB); false when missing.
bool QVTovrinReadResource(const char* name, std::string* out);
