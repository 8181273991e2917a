// Feeds arbitrary bytes (any byte-order mark: ASCII, UTF-16 and UTF-32 in
// both byte orders) to the narrow and the wide XML reader and walks every node.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zorvex/io/IXMLReader.h"

namespace {

class BytesSource : public zorvex::io::IFileReadCallBack {
public:
    BytesSource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    // No read position is kept: each call copies from the first byte, at most m_size bytes, and
    // returns the number copied. Asked for 100 bytes of a 30-byte input, it gives 30.
    int read(void* buffer, int sizeToRead) override {
        std::size_t n = static_cast<std::size_t>(sizeToRead);
        if (n > m_size) n = m_size;
        // An empty input may come with a null data pointer, which memcpy must not receive even for
        // zero bytes.
        if (n) std::memcpy(buffer, m_data, n);
        return static_cast<int>(n);
    }
    long getSize() const override { return static_cast<long>(m_size); }

private:
    // Borrowed from the fuzzer and not copied, so the source must not outlive the call it was
    // built in.
    const std::uint8_t* m_data;
    std::size_t m_size;
};

template <class char_type>
void walk(zorvex::io::IZovXMLReader<char_type>* reader) {
    if (!reader) return;
    static const char_type name[] = {'n', 'a', 'm', 'e', 0};
    unsigned guard = 0;
    // The node limit ends the walk even if the reader keeps reporting nodes.
    while (reader->read() && guard++ < 100000) {
        const char_type* text = reader->getNodeName();
        while (*text) ++text;
        const unsigned count = reader->getAttributeCount();
        // Runs one index past the last attribute on purpose: with 2 attributes it asks for 0, 1
        // and 2, so the out-of-range answer is exercised too.
        for (unsigned i = 0; i <= count; ++i) {
            const int idx = static_cast<int>(i);
            const char_type* n = reader->getAttributeName(idx);
            const char_type* v = reader->getAttributeValue(idx);
            if (n) reader->getAttributeValueAsFloat(n);
            if (v) while (*v) ++v;
            reader->getAttributeValueAsInt(idx);
            reader->getAttributeValueAsFloat(idx);
        }
        reader->getAttributeValueSafe(name);
        reader->getAttributeValueAsInt(name);
        reader->isEmptyElement();
    }
    reader->drop();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BytesSource source(data, size);
    walk(zorvex::io::createIXMLReader(&source));
    walk(zorvex::io::createIXMLReaderUTF8(&source));
    return 0;
}
