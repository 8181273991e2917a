// "Career/Career.bin" from arbitrary bytes: a short file is read as far as it
// goes; counts above the bytes left are refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "data/CareerData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CareerList list;
    const int result = CareerData::ParseBytes(list, data, size);
    if (result != 0 && !list.empty()) std::abort();
    if (list.size() > size) std::abort();
    for (const CareerEvent& event : list)
        if (event.subEvents.size() > size) std::abort();
    GetCareerSignature(list);
    return 0;
}
