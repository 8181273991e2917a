// Reads arbitrary bytes as an attribute XML file into a container, then
// walks the container and writes it back out.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "CountingWriteFile.h"
#include "FuzzVideoDriver.h"

#include "zorvex/io/CAttributes.h"
#include "zorvex/io/CXMLAttributesReader.h"
#include "zorvex/io/CXMLAttributesWriter.h"
#include "zorvex/io/IWriteFile.h"
#include "zorvex/io/IXMLReader.h"
#include "zorvex/io/IXMLWriter.h"

namespace {

// Serves the input from memory without keeping a read position: every read copies from the first
// byte. A reader that asks for getSize() bytes gets the whole input in one call. The bytes are not
// copied on construction, so they must outlive this object.
class BytesSource : public zorvex::io::IFileReadCallBack {
public:
    BytesSource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    int read(void* buffer, int sizeToRead) override {
        std::size_t n = static_cast<std::size_t>(sizeToRead);
        if (n > m_size) n = m_size;
        // An empty input may come with a null pointer, so memcpy is skipped when there is nothing
        // to copy.
        if (n) std::memcpy(buffer, m_data, n);
        return static_cast<int>(n);
    }
    long getSize() const override { return static_cast<long>(m_size); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// Calls every getter on each attribute whatever its real type, so the conversions between types
// run too. The results are not needed. Groups are then visited depth first through the container's
// own current-group position.
void walk(zorvex::io::IAttributes* attributes, int depth) {
    // Bounds the recursion: groups down to depth 64 are read, and one at depth 65 is entered and
    // left unread.
    if (depth > 64) return;
    for (zorvex::s32 i = 0; i < static_cast<zorvex::s32>(attributes->getAttributeCount()); ++i) {
        attributes->getStringW(i);
        attributes->getString(i);
        attributes->getInt(i);
        attributes->getFloat(i);
        attributes->getBool(i);
        attributes->getMatrix(i);
        attributes->getQuaternion(i);
        attributes->getColor(i);
        attributes->getPlane(i);
        attributes->getRect(i);
        attributes->getArray(i);
        std::uint8_t bytes[8];
        // Passes the buffer's size as the limit, as a binary attribute may hold more than 8 bytes.
        attributes->getBinary(i, bytes, sizeof(bytes));
    }
    for (zorvex::s32 g = 0; g < static_cast<zorvex::s32>(attributes->getGroupCount()); ++g) {
        // Each enter needs its matching leave, because g and the group count refer to the current
        // group. Without it the next pass would index the child's groups instead.
        attributes->enterGroupAt(g);
        walk(attributes, depth + 1);
        attributes->leaveGroup();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BytesSource source(data, size);
    zorvex::io::IXMLReader* reader = zorvex::io::createIXMLReader(&source);
    // Texture attributes resolve their names through the driver's texture
    // manager and the engine file system.
    auto* attributes = new zorvex::io::CAttributes(fuzzsupport::VideoDriver());
    {
        zorvex::io::CXMLAttributesReader in(reader, false);
        in.read(attributes);
    }
    // The loop below returns to the outermost group, since the walk and the writer both start from
    // the current one.
    reader->drop();

    while (attributes->getGroupName().size()) attributes->leaveGroup();
    walk(attributes, 0);

    auto* file = new fuzzsupport::CountingWriteFile();
    zorvex::io::IXMLWriter* writer = zorvex::io::createIXMLWriter(file);
    {
        // The scope ends the attributes writer before the XML writer beneath it is dropped; the
        // file goes after both.
        zorvex::io::CXMLAttributesWriter out(writer, true);
        out.write(attributes);
    }
    writer->drop();
    file->drop();
    attributes->drop();
    fuzzsupport::ForgetInput();
    return 0;
}
