#pragma once
// The binary container shared by the game's .car, .traffic and .track files:
// a uint16 section count N, N index entries of 6 bytes (a uint32 offset
// counted from the end of the index, then 2 unused bytes), then the section
// data. These functions work on a file's bytes held in memory and check every
// count, offset and length against the size of the file.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace sectioned {

constexpr int kValueCount = 47;   // int32 values of a record's values section
constexpr int kTextGroups = 10;   // texts section: 10 groups of 2 items
constexpr int kTextItems = 2;

using TextTable = std::unique_ptr<char[]>[kTextGroups][kTextItems];

// Finds where section `section` starts. False when the file is too small for
// its index, for the section's index entry, or its offset lies past the end.
// The index's count does not limit the sections that can be asked for.
bool FindSection(const std::uint8_t* data, std::size_t size, int section, std::size_t& start);

// Values section at `start`: one count byte (skipped) and 47 int32 values.
// All or nothing: false leaves `values` unchanged.
bool ReadValues(const std::uint8_t* data, std::size_t size, std::size_t start,
                std::int32_t (&values)[kValueCount]);

// Section 0 of a .track file: one skipped byte and `count` int32 values.
// All or nothing, like ReadValues.
bool ReadIntArray(const std::uint8_t* data, std::size_t size, std::size_t start,
                  std::int32_t* values, int count);

// Texts section at `start`: one unused int32, then 20 entries, each an int32
// length L and, when L is not 0, L + 1 bytes (text and NUL). The stored texts
// are always terminated by the reader. A negative length or one that runs
// past the end refuses the whole section: false leaves `texts` unchanged.
bool ReadTexts(const std::uint8_t* data, std::size_t size, std::size_t start, TextTable& texts);

} // namespace sectioned
