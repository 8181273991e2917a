#pragma once
// The texture dependency lists that travel with a scene archive
// ("dependancies.txt"): one texture name a line. The track scene and the
// garage scene read them to preload the textures their sections need.
#include <cstdint>
#include <string>
#include <vector>

namespace zorvex::io {
class IReadFile;
}

namespace world {

// The longest line kept whole; the rest of a longer line reads as the next line.
constexpr int kDependencyLineLength = 511;

// Reads bytes until a line feed (consumed, not stored) or until size - 1
// characters are stored; carriage returns are dropped; the text is ended with
// a zero byte. Returns false when nothing was read (the file's end), so a final
// line without a line feed is still returned.
bool ReadTextLine(zorvex::io::IReadFile* file, char* buffer, int size);

// Appends every line of the list that contains ".tga" (case-sensitive), in
// file order, duplicates included.
void ReadDependencyLines(zorvex::io::IReadFile* file, std::vector<std::string>& names);

// Opens `archive` as a zip archive (names ignoring case and paths, with a
// reader pool of `poolSize`, 0 for none) and appends the ".tga" lines of its
// "dependancies.txt" member. A null or unreadable archive, or one without the
// member, appends nothing.
void ReadDependencyArchive(zorvex::io::IReadFile* archive, std::vector<std::string>& names,
                           std::uint32_t poolSize = 0);

} // namespace world
