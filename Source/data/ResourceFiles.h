#pragma once
// Small helpers the data readers share: entering the resource folder and
// reading a whole resource file into memory for checked parsing.
#include <cstdint>
#include <vector>

namespace zorvex::io {
class IFileSystem;
class IReadFile;
} // namespace zorvex::io

namespace resourcefiles {

// Largest data file the readers accept (the shipped ones are a few KiB to a
// few MiB); anything larger is treated as unreadable.
constexpr std::int32_t kMaxDataFileSize = 64 * 1024 * 1024;

// Makes the application's resource folder the file system's working
// directory, so relative names resolve there as well as in the archives.
void EnterResourceFolder(zorvex::io::IFileSystem& fs);

// The file's bytes from position 0 to its end. False when the file's size is
// negative or too large or a read comes up short.
bool ReadAll(zorvex::io::IReadFile& file, std::vector<std::uint8_t>& bytes);

// Opens the name through the file system and reads it whole; false when it
// cannot be opened or read.
bool ReadWholeFile(zorvex::io::IFileSystem& fs, const char* name, std::vector<std::uint8_t>& bytes);

// Moves a sectioned container file to the start of a section after checking
// the index entry and the section's offset against the file's size. False
// (position unspecified) when the index, the section's index entry or the
// section lies past the end of the file; the index's count does not limit
// the sections that can be asked for.
bool PositionAtSection(zorvex::io::IReadFile& file, int section);

} // namespace resourcefiles
