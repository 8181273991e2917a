#include "support/SampleData.h"
#include "support/GameDataWriters.h"
#include "support/NameTableWriter.h"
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
    // The file-name table the game registers at start-up; without entries
    // every resource keeps its own name.
    if (!NameTableWriter().writeTo(folder + "/file000000.dat", NameTableWriter::GameKey())) {
        error = "cannot write " + folder + "/file000000.dat";
        return false;
    }
    return true;
}

} // namespace testsupport
