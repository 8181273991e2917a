/*
 * Collects texture names from the text list inside a zip archive. The archive function opens the
 * list and passes it to a line loop, which fetches each line through a bytewise reader and appends
 * the matches, keeping what the vector already held.
 */
#include "world/DependencyList.h"

#include <cstring>

#include "zorvex/io/CZipReader.h"
#include "zorvex/io/IReadFile.h"

namespace world {

bool ReadTextLine(zorvex::io::IReadFile* file, char* buffer, int size) {
    if (!buffer || size <= 0) return false;
    int stored = 0;
    bool readAny = false;
    while (stored < size - 1) {
        char byte = 0;
        if (file->read(&byte, 1) != 1) break;
        // Set before the line feed test, so a blank line still returns true and does not end the
        // caller's loop.
        readAny = true;
        if (byte == '\n') break;
        if (byte == '\r') continue;
        buffer[stored++] = byte;
    }
    buffer[stored] = '\0';
    return readAny;
}

void ReadDependencyLines(zorvex::io::IReadFile* file, std::vector<std::string>& names) {
    if (!file) return;
    char line[kDependencyLineLength + 1];
    // Every pass reads at least one byte, so the loop ends at the file's end
    // whatever the last line looks like.
    while (file->getPos() < file->getSize() && ReadTextLine(file, line, sizeof line)) {
        if (std::strstr(line, ".tga")) names.emplace_back(line);
    }
}

void ReadDependencyArchive(zorvex::io::IReadFile* archive, std::vector<std::string>& names, std::uint32_t poolSize) {
    if (!archive) return;
    auto* zip = new zorvex::io::CZipReader(archive, true, true, poolSize);
    if (zorvex::io::IReadFile* member = zip->openFile("dependancies.txt")) {
        ReadDependencyLines(member, names);
        // The member is released before the reader it came from.
        member->drop();
    }
    zip->drop();
}

} // namespace world
