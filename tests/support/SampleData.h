#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Writes the whole sample data set under `folder` (created if missing), and
// the cursor image beside it. Each format's writer adds its files to the set
// (SampleSetWriter.cpp) as it arrives. The first call in a process has the
// sample data program (drivon_sampledata) write the set into a folder of its
// own; every call links those files (the same bytes each time). With
// DRIVON_SAMPLE_SET set (ctest sets it for every test entry), the calls link
// the files of the set it names instead, which WriteSharedSampleSet wrote.
bool WriteSampleData(const std::string& folder, std::string& error);

// The environment variable that names a shared set.
inline constexpr const char* kSharedSetVariable = "DRIVON_SAMPLE_SET";
// A set written into `folder` becomes the set of a test run
// (WriteSharedSampleSet, SampleSetWriter.h): `link` a symbolic link to it,
// with the stamps of its files as written beside the link.
// RemoveSharedSampleSet removes the set and the link, and fails when a file
// of the set was changed since.
bool PublishSharedSampleSet(const std::string& link, const std::string& folder, std::string& error);
bool RemoveSharedSampleSet(const std::string& link, std::string& error);

// The mouse cursor image (a 32x32 TGA: a white arrow outlined in black, its
// tip at the top left, on transparent pixels) that the
// shell reads as "../file287767.dat" from the game's archive folder.
std::vector<std::uint8_t> CursorImageFile();

} // namespace testsupport
