#pragma once
// The fuzz targets that the sanitizer build joins into one replay program
// (cmake/DrivonFuzzReplay.cmake generates the table), found by name.
#include <cstddef>
#include <cstdint>

namespace fuzzreplay {

struct Target {
    const char* name;
    int (*run)(const std::uint8_t* data, std::size_t size);
    int (*init)(int* argc, char*** argv); // null: the target has none
};

extern const Target targets[];
extern const std::size_t targetCount;

} // namespace fuzzreplay
