#pragma once
#include <string>

namespace testsupport {

// Writes the whole sample data set under `folder` (created if missing).
// Each format's writer adds its files here as it arrives.
bool WriteSampleData(const std::string& folder, std::string& error);

} // namespace testsupport
