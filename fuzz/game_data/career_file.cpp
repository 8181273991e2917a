// "Career/Career.bin" from arbitrary bytes: counts checked against the size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "data/CareerData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CareerList list;
    const int result = CareerData::ParseBytes(list, data, size);
    if (result != 0 && !list.empty()) std::abort();
    std::size_t needed = 4;
    for (const CareerEvent& event : list)
        needed += CareerData::kMinEventBytes + event.subEvents.size() * CareerData::kSubEventBytes;
    if (result == 0 && needed > size) std::abort();
    GetCareerSignature(list);
    return 0;
}
