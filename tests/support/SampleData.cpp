// drivon_sampledata <resource folder>: writes the sample data set the game
// starts with. Every file comes from the shared fixture writers; test
// processes have it write the set they link their folders from
// (testsupport::WriteSampleData).
// drivon_sampledata --shared <link>: writes the set a test run shares
// (testsupport::WriteSharedSampleSet); --remove-shared <link> removes it.
#include "support/SampleData.h"
#include "support/SampleSetWriter.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    std::string error;
    if (argc == 3 && std::strcmp(argv[1], "--shared") == 0) {
        if (!testsupport::WriteSharedSampleSet(argv[2], error)) {
            std::fprintf(stderr, "drivon_sampledata: %s\n", error.c_str());
            return 1;
        }
        std::printf("shared sample set written, linked as %s\n", argv[2]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--remove-shared") == 0) {
        if (!testsupport::RemoveSharedSampleSet(argv[2], error)) {
            std::fprintf(stderr, "drivon_sampledata: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resource folder> | --shared <link> | --remove-shared <link>\n", argv[0]);
        return 2;
    }
    if (!testsupport::WriteSampleSetFiles(argv[1], error)) {
        std::fprintf(stderr, "drivon_sampledata: %s\n", error.c_str());
        return 1;
    }
    std::printf("sample data written to %s\n", argv[1]);
    return 0;
}
