// drivon_sampledata <resource folder>: writes the sample data set the game
// starts with. Every file comes from the shared fixture writers.
#include "support/SampleData.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resource folder>\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!testsupport::WriteSampleData(argv[1], error)) {
        std::fprintf(stderr, "drivon_sampledata: %s\n", error.c_str());
        return 1;
    }
    std::printf("sample data written to %s\n", argv[1]);
    return 0;
}
