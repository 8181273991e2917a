#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Writes the whole sample data set under `folder` (created if missing), and
// the cursor image beside it. Each format's writer adds its files here as it
// arrives. The first call in a process writes the set into a folder of its
// own; every call copies those files (the same bytes each time).
bool WriteSampleData(const std::string& folder, std::string& error);

// The mouse cursor image (a 32x32 TGA: a white arrow outlined in black, its
// tip at the top left, on transparent pixels) that the
// shell reads as "../file287767.dat" from the game's archive folder.
std::vector<std::uint8_t> CursorImageFile();

} // namespace testsupport
