#include "support/SampleData.h"
#include "support/GameDataWriters.h"
#include "support/TestSupport.h"

#include <filesystem>

namespace testsupport {

bool WriteSampleData(const std::string& folder, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder + ": " + ec.message();
        return false;
    }
    if (!WriteGameDataSample(folder, error)) return false;
    return true;
}

} // namespace testsupport
