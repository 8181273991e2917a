// Resource images from arbitrary bytes: the streamed reader and the in-place
// relocation, then every pointer slot followed through the checked accessors.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zorvex/io/ResourceImage.h"

using namespace zorvex::res;

namespace {

class BytesReader : public FileReader {
public:
    BytesReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::int32_t read(void* buffer, std::uint32_t count) override {
        const std::size_t n = count < m_size - m_pos ? count : m_size - m_pos;
        if (n) std::memcpy(buffer, m_data + m_pos, n);
        m_pos += n;
        return static_cast<std::int32_t>(n);
    }
    bool seek(std::int32_t offset) override {
        if (offset < 0 || static_cast<std::size_t>(offset) > m_size) return false;
        m_pos = static_cast<std::size_t>(offset);
        return true;
    }
    std::int32_t size() override { return static_cast<std::int32_t>(m_size); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

volatile std::uint8_t g_sink;

void touch(const SResourceImage& image) {
    for (std::uint32_t slot : image.slots)
        if (const std::uint8_t* target = image.pointerTarget(slot, 1)) g_sink = *target;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    // A base image stays registered across runs only while it lives: keep one
    // per input so that foreign references can resolve.
    SResourceImage streamed;
    BytesReader reader(data, size);
    if (readResourceImage(streamed, reader)) touch(streamed);

    std::vector<std::uint8_t> copy(data, data + size);
    SResourceImage inPlace;
    inPlace.image = copy.data();
    inPlace.bufferSize = static_cast<std::uint32_t>(copy.size());
    if (relocateResourceImage(inPlace) == 0) {
        touch(inPlace);
        relocateResourceImage(inPlace);
    }
    inPlace.reset();
    return 0;
}
